#!/usr/bin/env bash
# Every "$ " example of one Markdown file, run: an indented line that starts
# with "$ " is a command, and the indented lines under it, up to the next "$ "
# line or the end of the block, are what it prints. Each command runs with bash
# in one scratch folder that starts as a copy of tests/docs/fixtures (the
# file's examples run in order and share it), with the build's programs first
# on PATH, and what it prints (standard output, then standard error) must equal
# the lines shown. Trailing empty lines are not compared; the exit status is
# not looked at (an example shows it with `; echo "exit $?"`). A file without
# examples passes, but for the README.
#   markdown_examples.sh FILE.md BIN_DIR FIXTURES
# The fixtures' times are set to one moment and TZ to UTC, so the 修改时间
# lines are fixed too; LC_ALL=C.UTF-8 gives the system's reasons in English.
set -euo pipefail
doc=$1
name=$(basename "$doc")
bin=$(cd "$2" && pwd)
fixtures=$3

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp -R "$fixtures/." "$scratch/work"
find "$scratch/work" -exec touch -h -d '2026-12-15 23:04:47 UTC' {} +
export PATH=$bin:$PATH TZ=UTC LC_ALL=C.UTF-8 HOME=$scratch/home XDG_CONFIG_HOME=$scratch/config
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
mkdir -p "$HOME" "$XDG_CONFIG_HOME"

# Splits the file into examples: N.command holds the command of the Nth,
# N.expected the lines shown under it (an empty line inside the block is kept).
count=$(awk -v out="$scratch" '
  /^    \$ / { n++; open = 1
             print substr($0, 7) > (out "/" n ".command")
             printf "" > (out "/" n ".expected"); next }
  open && /^    / { print substr($0, 5) > (out "/" n ".expected"); next }
  open && /^[ \t]*$/ { print "" > (out "/" n ".expected"); next }
  { open = 0 }
  END { print n + 0 }
' "$doc")

# Drops trailing empty lines.
trim() { sed -e :a -e '/^\n*$/{$d;N;ba' -e '}' "$1"; }

failed=0
for ((n = 1; n <= count; n++)); do
  command=$(cat "$scratch/$n.command")
  (cd "$scratch/work" && bash -c "$command" >"$scratch/$n.stdout" 2>"$scratch/$n.stderr") || true
  cat "$scratch/$n.stdout" "$scratch/$n.stderr" >"$scratch/$n.actual"
  if ! diff -u --label "$name: \$ $command" --label "what it printed" \
      <(trim "$scratch/$n.expected") <(trim "$scratch/$n.actual"); then
    failed=$((failed + 1))
  fi
done
# The README shows the programs at work: none found there means the split broke.
[[ $name != README.md ]] || ((count > 0)) || { echo "FAIL: no \"\$ \" example found in $name" >&2; exit 1; }
((failed == 0)) || { echo "FAIL: $failed of $count examples in $name print something else" >&2; exit 1; }
echo "PASS: $count examples in $name print what it shows"
