#!/usr/bin/env bash
# BLAKE3 benchmark: quorva-cli --sums blake3 against b3sum on the same cores,
# by hand:
#   bash bench/blake3.sh [BUILD_DIR]      (needs: b3sum, sha256sum, taskset, dd; bash 5)
# Writes one 2 GiB file and 20,000 files of 4 KiB in 20 folders under
# $QUORVA_BENCH_DIR (default /var/tmp/quorva-blake3-bench: a disk, not tmpfs,
# for the cold case) and removes them at the end unless QUORVA_BENCH_KEEP=1.
# ROUNDS=N rounds (default 7); the commands of a case run alternately and the
# medians of wall seconds are printed with their ratio. The cases:
#   cached 2 GiB, all cores:      --sums blake3      vs b3sum
#   cached 2 GiB, 2 cores:        taskset -c 0,1 both
#   cached 2 GiB, one thread:     -j 1               vs b3sum --num-threads 1
#   cached small files:           --sums blake3      vs --sums sha256 (20,000 x 4 KiB)
#   cold 2 GiB:                   --sums blake3      vs cat, the file's pages dropped from the
#                                 cache before each run (dd iflag=nocache: no root, the rest
#                                 of the machine's cache kept)
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
cli=$build/bin/quorva-cli
rounds=${ROUNDS:-7}
[[ -x $cli ]] || { echo "build first: $cli is missing" >&2; exit 1; }
for tool in b3sum sha256sum taskset dd; do
  command -v "$tool" >/dev/null || { echo "blake3.sh: needs $tool (apt-get install b3sum coreutils util-linux)" >&2; exit 1; }
done
dir=${QUORVA_BENCH_DIR:-/var/tmp/quorva-blake3-bench}
mkdir -p "$dir"
[[ ${QUORVA_BENCH_KEEP:-0} == 1 ]] || trap 'rm -rf "$dir"' EXIT
cd "$dir"
[[ -f big && $(stat -c %s big) == 2147483648 ]] || head -c 2147483648 /dev/urandom > big
if [[ ! -d small ]]; then
  for f in $(seq 0 19); do
    mkdir -p small/$f
    for i in $(seq 0 999); do head -c 4096 /dev/urandom > small/$f/$i; done
  done
fi

# Wall seconds to the tenth of a millisecond (GNU time's %e gives hundredths,
# a sixth of the all-core case).
seconds() {
  local start=$EPOCHREALTIME
  "$@" >/dev/null 2>&1
  awk -v a="$start" -v b="$EPOCHREALTIME" 'BEGIN {printf "%.4f", b - a}'
}
median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
# case NAME PREPARE A... -- B...: the two commands in turn, PREPARE before each.
case_() {
  local name=$1 prepare=$2; shift 2
  local a=() b=(); while [[ $1 != -- ]]; do a+=("$1"); shift; done; shift; b=("$@")
  local as=() bs=()
  for _ in $(seq "$rounds"); do
    eval "$prepare"; as+=("$(seconds "${a[@]}")")
    eval "$prepare"; bs+=("$(seconds "${b[@]}")")
  done
  local ma mb; ma=$(printf '%s\n' "${as[@]}" | median); mb=$(printf '%s\n' "${bs[@]}" | median)
  printf '%-34s %8s s  vs %8s s  ratio %s\n' "$name" "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN {printf "%.3f", a / b}')"
}

echo "load average: $(cut -d" " -f1-3 /proc/loadavg)"
cat big > /dev/null
case_ "2 GiB cached, all cores" : "$cli" --sums blake3 big -- b3sum big
case_ "2 GiB cached, taskset -c 0,1" : taskset -c 0,1 "$cli" --sums blake3 big -- taskset -c 0,1 b3sum big
case_ "2 GiB cached, -j 1 / --num-threads 1" : "$cli" -j 1 --sums blake3 big -- b3sum --num-threads 1 big
cat small/*/* > /dev/null
case_ "20,000 x 4 KiB cached, vs sha256" : "$cli" --sums blake3 small -- "$cli" --sums sha256 small
case_ "20,000 x 4 KiB, vs b3sum" : "$cli" --sums blake3 small -- sh -c 'b3sum small/*/*'
sync big
case_ "2 GiB cold, vs cat" "dd if=big iflag=nocache count=0 status=none" "$cli" --sums blake3 big -- cat big
echo "storage of $dir: $(lsblk -no ROTA "$(df --output=source "$dir" | tail -1)" 2>/dev/null | head -1) (1: rotating)"
