#!/usr/bin/env bash
# The folder walk, by hand:
#   bash bench/walk.sh [BUILD_DIR]        (needs: python3, time)
# - Peak memory in chains of folders 2,500 to 10,000 deep (a file every 500
#   levels): quorva-cli --sums md5, blocks and -c --tree, beside find and du.
#   The walk's memory grows with the depth (goal: under 20 MiB at 10,000).
# - The walk alone (walk_bench) over 1,000 folders of 1,000 empty files, with
#   no reader thread and with the readers the cores and the storage allow.
# The trees go under $QUORVA_BENCH_DIR (default /tmp/quorva-walk-bench) and
# are removed at the end unless QUORVA_BENCH_KEEP=1. ROUNDS=N (default 5).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
cli=$build/bin/quorva-cli
walk=$build/bin/walk_bench
rounds=${ROUNDS:-5}
[[ -x $cli && -x $walk ]] || { echo "build first: $cli or $walk is missing" >&2; exit 1; }
work=${QUORVA_BENCH_DIR:-/tmp/quorva-walk-bench}
mkdir -p "$work"
cd "$work"
[[ ${QUORVA_BENCH_KEEP:-0} == 1 ]] || trap 'cd / && rm -rf "$work"' EXIT

# A chain deeper than a path can name is made through folder descriptors.
make_chain() {  # dir depth
  [[ -d $1 ]] && return
  python3 - "$1" "$2" <<'PY'
import os, sys
root, depth = sys.argv[1], int(sys.argv[2])
os.makedirs(root)
fd = os.open(root, os.O_RDONLY | os.O_DIRECTORY)
for i in range(1, depth + 1):
    os.mkdir("d", dir_fd=fd)
    below = os.open("d", os.O_RDONLY | os.O_DIRECTORY, dir_fd=fd)
    os.close(fd)
    fd = below
    if i % 500 == 0 or i == depth:
        f = os.open("f", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=fd)
        os.write(f, b"%d\n" % i)
        os.close(f)
PY
}
peak() { /usr/bin/time -f %M -o peak.txt "$@" > /dev/null 2>&1 || true; tail -1 peak.txt; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

printf 'load before: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-8s %10s %10s %10s %8s %8s  (peak KiB)\n' depth --sums blocks --tree find du
for depth in 2500 5000 7500 10000; do
  make_chain "chain$depth" "$depth"
  "$cli" --sums md5 "chain$depth" > "chain$depth.md5"
  printf '%-8s %10s %10s %10s %8s %8s\n' "$depth" \
    "$(peak "$cli" --sums md5 "chain$depth")" "$(peak "$cli" "chain$depth")" \
    "$(peak "$cli" -c "chain$depth.md5" --tree "chain$depth")" \
    "$(peak find "chain$depth")" "$(peak du -s "chain$depth")"
done

if [[ ! -d wide ]]; then
  for d in $(seq -w 0 999); do mkdir -p "wide/d$d" && (cd "wide/d$d" && touch f{000..999}); done
fi
for readers in 0 auto; do
  for style in list manifest; do
    args=(); [[ $readers == auto ]] || args=(--readers "$readers")
    for ((r = 0; r < rounds; r++)); do "$walk" "$style" "${args[@]}" wide | awk '{print $(NF-1)}'; done > times.txt
    printf 'walk of 1,000 x 1,000 empty files, %-8s readers %-4s: %ss (median of %d)\n' "$style" "$readers" "$(median < times.txt)" "$rounds"
  done
done
rm -f times.txt peak.txt
