#!/usr/bin/env bash
# Lists that keep up with a tree, by hand:
#   bash bench/tree.sh [BUILD_DIR]        (needs: strace, time)
# A tree of 20,000 files of 4 KiB in 20 folders under $QUORVA_BENCH_DIR
# (default /tmp/quorva-tree-bench), removed at the end unless
# QUORVA_BENCH_KEEP=1. ROUNDS=N rounds (default 5), medians reported.
# - --update of the tree's list after 100 files were added, against writing
#   the whole list again with --sums; strace counts the files it opens to hash.
# - --check --tree of the list against a copy of the tree in which 100 files
#   were added, 100 renamed and 100 removed, against a plain --check.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
cli=$build/bin/quorva-cli
rounds=${ROUNDS:-5}
[[ -x $cli ]] || { echo "build first: $cli is missing" >&2; exit 1; }
for tool in strace /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "tree.sh: needs $tool (apt-get install strace time)" >&2; exit 1; }
done
work=${QUORVA_BENCH_DIR:-/tmp/quorva-tree-bench}
mkdir -p "$work"
cd "$work"
cleanup() {
  rm -rf tree moved full.sha256 partial.sha256 list.sha256 moved.sha256 trace.txt time.txt
  cd / && rmdir "$work" 2>/dev/null || true
}
[[ ${QUORVA_BENCH_KEEP:-0} == 1 ]] || trap cleanup EXIT

if [[ ! -d tree || $(find tree -type f | wc -l) -ne 20000 ]]; then
  rm -rf tree
  for d in $(seq -w 1 20); do
    mkdir -p "tree/d$d"
    head -c 4096000 /dev/urandom | split -b 4096 -a 4 -d - "tree/d$d/f"
  done
fi
"$cli" --sums sha256 tree > full.sha256
# The list as it stood before 100 of the files were added: every 200th line out.
awk 'NR % 200 != 0' full.sha256 > partial.sha256
# The copy that moved on: 100 files renamed, 100 removed, 100 added.
rm -rf moved && cp -r tree moved
sed 's/^\([0-9a-f]*  \)tree\//\1moved\//' full.sha256 > moved.sha256
for i in $(seq -w 1 100); do
  mv "moved/d01/f0$i" "moved/d02/renamed$i"
  rm "moved/d03/f0$i"
  head -c 4096 /dev/urandom > "moved/d04/new$i"
done
find tree moved -type f -exec cat {} + > /dev/null

measure() { /usr/bin/time -f '%e %M' -o time.txt "$@" > /dev/null 2>&1 || true; tail -1 time.txt; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
declare -A times=() peaks=()
record() { times[$1]+="${2% *} "; peaks[$1]+="${2#* } "; }

for ((r = 0; r < rounds; r++)); do
  record sums "$(measure "$cli" --sums sha256 tree)"
  cp partial.sha256 list.sha256
  record update "$(measure "$cli" --update list.sha256 tree)"
  cmp -s <(sort list.sha256) <(sort full.sha256) || { echo "tree.sh: the updated list differs from the whole one" >&2; exit 1; }
  record check "$(measure "$cli" -c moved.sha256)"
  record reconcile "$(measure "$cli" -c moved.sha256 --tree moved)"
done

cp partial.sha256 list.sha256
# -j 1: every open is a system call of its own (batch reads go through
# io_uring, which strace does not see).
strace -f -qq -e trace=openat -o trace.txt "$cli" -j 1 --update list.sha256 tree
hashed=$(grep -c 'tree/d[0-9]*/f[0-9]*", O_RDONLY|O_NOCTTY|O_NONBLOCK' trace.txt || true)
counts=$("$cli" -c moved.sha256 --tree moved 2>&1 >/dev/null | tail -1 || true)

show() { printf '%-34s %8.2f s %8d KiB\n' "$1" "$(tr ' ' '\n' <<<"${times[$2]}" | grep . | median)" \
                                               "$(tr ' ' '\n' <<<"${peaks[$2]}" | grep . | median)"; }
echo "20,000 files of 4 KiB, SHA-256, medians of $rounds rounds"
show "--sums (the whole list)" sums
show "--update after 100 were added" update
echo "  files --update opened to hash: $hashed"
show "--check (100 moved, 100 missing)" check
show "--check --tree (and 100 new)" reconcile
echo "  $counts"
