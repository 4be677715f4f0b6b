#!/usr/bin/perl
# The rule "the system is called only from platform/": scans the program's
# own sources outside platform/ (engine/, cli/, window/) for direct calls of
# the POSIX and libc functions that reach the kernel, and fails on any call
# that is not one of the exceptions below, which docs/ARCHITECTURE.md names
# with their reasons. bench/, fuzz/ and tests/ are not the program and are
# not scanned.
#   system_calls.pl SOURCE_DIR
use strict;
use warnings;
use FindBin;
use lib $FindBin::Bin;
use SourceText qw(Code);

my $root = shift // die "usage: system_calls.pl SOURCE_DIR\n";

# The functions looked for: file, descriptor, folder (the current one too),
# signal, terminal and process calls, and stdio's own opens.
my @calls = qw(
  open openat creat close read readv pread write writev pwrite lseek
  stat lstat fstat fstatat statx access faccessat readlink readlinkat
  mkdir mkdirat rename renameat unlink unlinkat rmdir chmod fchmod ftruncate truncate
  fsync fdatasync mkstemp mkostemp fcntl ioctl dup dup2 dup3 pipe pipe2
  poll ppoll select fdopendir opendir readdir closedir getdents64
  getcwd get_current_dir_name chdir fchdir realpath
  isatty ttyname sigaction signal sigprocmask pthread_sigmask raise kill
  syscall sched_getaffinity posix_fadvise mmap munmap fork execve execvp waitpid
  fopen freopen fdopen
);
my $callPattern = join '|', @calls;

# Where a layer above platform/ calls the system itself, and which calls.
my %allowed = (
  # The futex: the engine's sleeping waits.
  'engine/futex_word.cpp' => [qw(syscall)],
  # The Ctrl-C handler, installed before anything else runs.
  'cli/main.cpp' => [qw(sigaction)],
);


my @files;
for my $folder (qw(engine cli window)) {
  open(my $list, '-|', 'find', "$root/$folder", '-type', 'f', '(', '-name', '*.cpp', '-o', '-name', '*.h', ')')
    or die "find: $!\n";
  while (my $path = <$list>) { chomp $path; push @files, $path; }
  close $list;
}
die "FAIL: no source found under $root\n" unless @files;

my $found = 0;
for my $path (sort @files) {
  (my $name = $path) =~ s{^\Q$root\E/}{};
  open(my $in, '<', $path) or die "$path: $!\n";
  my $code = Code(do { local $/; <$in> });
  close $in;
  my %ok = map { $_ => 1 } @{ $allowed{$name} // [] };
  while ($code =~ /(?<![\w.])(::)?\b($callPattern)\s*\((\s*\))?/g) {
    my ($global, $call, $noArguments, $at) = ($1, $2, $3, $-[0]);
    my $before = substr($code, 0, $at);
    # A member, or a name qualified by anything but std:: (std::fopen counts).
    next if !$global && $before =~ /(?:->|\b(?!std::)\w+::)\s*\z/;
    # A declaration or definition (a type before the name), not a call.
    next if !$global && $before =~ /(?:\w|\w\s*[*&])\s*\z/ && $before !~ /\b(?:return|throw|else|case|co_return)\s*\z/;
    # A call without arguments is a member's (QWidget::close()): every
    # function above but fork takes some.
    next if !$global && $noArguments && $call ne 'fork';
    next if $ok{$call};
    my $line = 1 + ($before =~ tr/\n//);
    print "$name:$line: $call() called outside platform/\n";
    ++$found;
  }
}
if ($found) {
  print "FAIL: $found direct system call(s) outside platform/: call the platform/ unit that wraps it ",
        "(posix_io.h, folders.h, file_reader.h, standard_streams.h, ...), or add one there\n";
  exit 1;
}
printf "PASS: %d sources outside platform/ call the system only through it, but for the named exceptions\n",
       scalar @files;
