#!/usr/bin/perl
# The naming rules of docs/ARCHITECTURE.md "Names" that a scan can check:
# - every type a header of platform/, engine/, cli/ or window/ declares at
#   namespace scope (class, struct, union, enum, a using alias) is inside
#   namespace quorva; a forward declaration of one of Qt's classes (QWidget)
#   is the one exception;
# - every constant of those folders' sources (constexpr or const, at
#   namespace scope or static in a class or function) is named kName, but
#   for the window's established names below.
# bench/, fuzz/ and tests/ are not the program and are not scanned.
#   names.pl SOURCE_DIR
use strict;
use warnings;
use FindBin;
use lib $FindBin::Bin;
use SourceText qw(Code);

my $root = shift // die "usage: names.pl SOURCE_DIR\n";

# Constants that keep the names the window has always given them, like its
# controls (CB_MD5) and its form (TFormMain).
my %establishedConstants = map { $_ => 1 } qw(
  ReadChunkSize ClientWidth ClientHeight Crc32Table HexDigits
);


# The tokens of a text, each [text, line].
sub Tokens {
  my ($code) = @_;
  my @tokens;
  my $line = 1;
  while ($code =~ /(\n)|([A-Za-z_]\w*)|(\d[\w.']*)|(::|->|\S)/g) {
    if (defined $1) { ++$line; next; }
    push @tokens, [$+, $line];
  }
  return @tokens;
}

# A statement's tokens without a leading template head (template <...>).
sub WithoutTemplateHead {
  my @words = @_;
  while (@words && $words[0] eq 'template') {
    shift @words;
    next unless @words && $words[0] eq '<';
    my $depth = 0;
    while (@words) {
      my $word = shift @words;
      ++$depth if $word eq '<';
      --$depth if $word eq '>';
      last if $depth == 0;
    }
  }
  return @words;
}

my @faults;

# Whether the statement so far is the head of a type: its keyword, and the
# type's name.
sub TypeHead {
  my @words = WithoutTemplateHead(@_);
  shift @words while @words && $words[0] =~ /^(?:typedef|friend)$/;
  return () unless @words && $words[0] =~ /^(?:class|struct|union|enum)$/;
  my $keyword = shift @words;
  shift @words if $keyword eq 'enum' && @words && $words[0] =~ /^(?:class|struct)$/;
  while (@words && ($words[0] eq 'alignas' || $words[0] eq '[')) {
    my ($open, $close) = $words[0] eq '[' ? ('[', ']') : ('(', ')');
    shift @words if $words[0] eq 'alignas';
    my $depth = 0;
    while (@words) {
      my $word = shift @words;
      ++$depth if $word eq $open;
      --$depth if $word eq $close;
      last if $depth == 0;
    }
  }
  return () unless @words && $words[0] =~ /^[A-Za-z_]\w*$/;
  return ($keyword, $words[0]);
}

# The statement's declared name if it declares a constant, else undef.
sub ConstantName {
  my ($static, @words) = @_;
  @words = WithoutTemplateHead(@words);
  return undef unless @words;
  return undef if $words[0] =~ /^(?:using|typedef|friend|return|static_assert|namespace|operator)$/;
  return undef if grep { $_ eq 'operator' || $_ eq '(' } @words;
  my $constexpr = grep { $_ eq 'constexpr' } @words;
  my $lastPointer = -1;
  my $lastConst = -1;
  my $angles = 0;  # a template's arguments are not the object's type
  for my $i (0 .. $#words) {
    ++$angles if $words[$i] eq '<';
    --$angles if $words[$i] eq '>';
    next if $angles;
    $lastPointer = $i if $words[$i] eq '*';
    $lastConst = $i if $words[$i] eq 'const';
  }
  return undef unless $constexpr || $lastConst > $lastPointer;
  return undef if $static && !grep { $_ eq 'static' } @words;
  # The name: the last identifier, before any array bounds.
  while (@words && $words[-1] eq ']') {
    my $depth = 0;
    while (@words) {
      my $word = pop @words;
      ++$depth if $word eq ']';
      --$depth if $word eq '[';
      last if $depth == 0;
    }
  }
  return undef unless @words && $words[-1] =~ /^[A-Za-z_]\w*$/;
  return undef if @words >= 2 && $words[-2] eq '::';  # a member defined out of its class
  return $words[-1];
}

sub Scan {
  my ($name, $code, $isHeader) = @_;
  my @tokens = Tokens($code);
  # The scopes the scan is in: [kind, name, the statement that opened it,
  # whether that statement was looked at]. Kinds: namespace, class, enum,
  # body (a function's, a lambda's or an initialiser's braces). A constant
  # made with parentheses (const T name(...)) reads as a function and is not
  # looked at.
  my @scopes;
  my @statement;
  my $checked = 0;    # the statement's declaration is looked at once
  my $parens = 0;
  my $atNamespaceScope = sub { !grep { $_->[0] ne 'namespace' } @scopes };
  my $inQuorva = sub { @scopes && $scopes[0][1] eq 'quorva' };
  my $look = sub {
    my ($line) = @_;
    return if $checked++;
    my @words = map { $_->[0] } @statement;
    my $scope = @scopes ? $scopes[-1][0] : 'namespace';
    return if $scope eq 'enum';
    if ($isHeader && $atNamespaceScope->()) {
      my ($keyword, $type) = TypeHead(@words);
      my @head = WithoutTemplateHead(@words);
      if (!defined $type && @head >= 3 && $head[0] eq 'using' && $head[2] eq '=') {
        ($keyword, $type) = ('using', $head[1]);
      }
      if (defined $type && !$inQuorva->()) {
        my $qtForward = $type =~ /^Q[A-Z]\w*$/ && $keyword =~ /^(?:class|struct)$/ && $words[-1] eq ';';
        push @faults, "$name:$line: $keyword $type is declared outside namespace quorva" unless $qtForward;
      }
    }
    my $constant = ConstantName($scope ne 'namespace', @words[0 .. $#words - 1]);
    if (defined $constant && $constant !~ /^k[A-Z0-9]/ && !$establishedConstants{$constant}) {
      push @faults, "$name:$line: constant $constant is not named kName";
    }
  };
  for (my $i = 0; $i < @tokens; ++$i) {
    my ($word, $line) = @{ $tokens[$i] };
    # Qt's macros: Q_OBJECT alone, Q_PROPERTY(...) with its arguments.
    if ($word =~ /^Q_[A-Z_]+$/ && !@statement) {
      if ($i + 1 < @tokens && $tokens[$i + 1][0] eq '(') {
        my $depth = 0;
        for (++$i; $i < @tokens; ++$i) {
          ++$depth if $tokens[$i][0] eq '(';
          --$depth if $tokens[$i][0] eq ')';
          last if $depth == 0;
        }
      }
      next;
    }
    # An access label, Qt's signals and slots included.
    if ($word eq ':' && @statement && $statement[-1][0] =~ /^(?:public|private|protected|signals|slots|Q_SIGNALS|Q_SLOTS)$/
        && (@statement == 1 || $statement[-2][0] =~ /^(?:public|private|protected)$/)) {
      @statement = (); $checked = 0;
      next;
    }
    push @statement, [$word, $line];
    ++$parens if $word eq '(';
    --$parens if $word eq ')';
    next if $parens > 0;
    if ($word eq '=' || $word eq ';' || $word eq '{') {
      $look->($line) unless $word eq '{' && @statement == 1;
    }
    if ($word eq ';') {
      @statement = (); $checked = 0;
    } elsif ($word eq '{') {
      my @words = WithoutTemplateHead(map { $_->[0] } @statement);
      my ($kind, $scopeName) = ('body', '');
      if (@words && $words[0] eq 'namespace') {
        ($kind, $scopeName) = ('namespace', @words > 2 ? $words[1] : '');
      } elsif (@words && $words[0] eq 'extern' && @words == 2) {
        ($kind, $scopeName) = ('namespace', @scopes ? $scopes[-1][1] : '');
      } elsif (!grep { $_ eq '=' || $_ eq '(' } @words) {
        my ($keyword) = TypeHead(map { $_->[0] } @statement);
        $kind = $keyword eq 'enum' ? 'enum' : 'class' if defined $keyword;
      }
      push @scopes, [$kind, $scopeName, [@statement], $checked];
      @statement = (); $checked = 0;
    } elsif ($word eq '}') {
      pop @statement;
      my $scope = pop @scopes or die "$name:$line: unbalanced braces\n";
      my ($kind, undef, $opened, $wasChecked) = @$scope;
      my $openedWords = join ' ', map { $_->[0] } @$opened;
      # A namespace, or a function's body, ends its statement; a type or an
      # initialiser goes on to its declarators and the semicolon.
      if ($kind eq 'namespace' || ($kind eq 'body' && $openedWords =~ /\)/ && $openedWords !~ /=/)) {
        @statement = (); $checked = 0;
      } else {
        @statement = (@$opened, ['}', $line]);
        $checked = $wasChecked;
      }
    }
  }
}

my @files;
for my $folder (qw(platform engine cli window)) {
  next unless -d "$root/$folder";
  open(my $list, '-|', 'find', "$root/$folder", '-type', 'f', '(', '-name', '*.cpp', '-o', '-name', '*.h', ')')
    or die "find: $!\n";
  while (my $path = <$list>) { chomp $path; push @files, $path; }
  close $list;
}
die "FAIL: no source found under $root\n" unless @files;

for my $path (sort @files) {
  (my $name = $path) =~ s{^\Q$root\E/}{};
  open(my $in, '<', $path) or die "$path: $!\n";
  my $code = Code(do { local $/; <$in> }, preprocessor => 1);
  close $in;
  Scan($name, $code, $name =~ /\.h$/);
}
if (@faults) {
  print "$_\n" for @faults;
  printf "FAIL: %d name(s) break docs/ARCHITECTURE.md \"Names\": put types in namespace quorva, name constants kName\n",
         scalar @faults;
  exit 1;
}
printf "PASS: %d sources keep their types in namespace quorva and name their constants kName\n", scalar @files;
