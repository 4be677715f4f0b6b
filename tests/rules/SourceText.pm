# What the rules' scans read of a C++ source: its text with comments, string
# and character literals (and, when asked, preprocessor lines) blanked, line
# breaks kept so that line numbers stay right.
package SourceText;
use strict;
use warnings;
use Exporter 'import';
our @EXPORT_OK = qw(Code);

# Code(TEXT) or Code(TEXT, preprocessor => 1).
sub Code {
  my ($text, %blank) = @_;
  my $preprocessor = $blank{preprocessor} ? qr/(^[ \t]*\#(?:[^\n]*\\\n)*[^\n]*)/m : qr/(?!)/;
  $text =~ s{
      (//[^\n]*)
    | (/\*.*?\*/)
    | (R"([^(\s]*)\(.*?\)\4")
    | ("(?:\\.|[^"\\\n])*")
    | ('(?:\\.|[^'\\\n])*')
    | $preprocessor
  }{ my $m = $&; $m =~ s/[^\n]/ /g; $m }gsex;
  return $text;
}

1;
