#!/bin/bash
# The memory --update holds for a list of LINES lines (default 2,000,000, about
# 190 MB), beside rhash -u of the same list: peak resident set and time of one
# file added, each run on a fresh copy.
#   bash bench/update_memory.sh BUILD_DIR [LINES]
set -eu
build=$(cd "${1:?usage: update_memory.sh BUILD_DIR [LINES]}" && pwd)
lines=${2:-2000000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
hex=$(printf x | sha256sum | cut -c1-64)
seq -f "$hex  some/folder/name_%09g.dat" 0 $((lines - 1)) > base
printf abc > new
ls -l base | awk '{print "list:", $5, "bytes"}'
for run in 1 2 3; do
  cp base L.sha256
  /usr/bin/time -f "quorva-cli --update: %M KB, %e s" "$build/bin/quorva-cli" --update L.sha256 new
  if command -v rhash > /dev/null; then
    cp base L.sha256
    /usr/bin/time -f "rhash --sha256 -u:     %M KB, %e s" rhash --sha256 -u L.sha256 new > /dev/null
  fi
done
