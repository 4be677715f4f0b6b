#!/usr/bin/env bash
# Engine benchmark: quorva-cli against rhash and OpenSSL's MD5 speed.
#   bash bench/engine.sh [BUILD_DIR]      (default: build/ beside bench/)
# Needs rhash, openssl and GNU time (apt-get install rhash openssl time).
# Writes one 1 GiB file and 20,000 files of 4 KiB in 20 folders (about 1.1 GiB)
# under $QUORVA_BENCH_DIR (default /tmp/quorva-bench) and removes them when it
# ends, unless QUORVA_BENCH_KEEP=1 keeps them for the next run to reuse.
# Runs each command alternately, $ROUNDS rounds (default 5), and reports medians.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$here/build}
cli=$build/bin/quorva-cli
work=${QUORVA_BENCH_DIR:-/tmp/quorva-bench}
rounds=${ROUNDS:-5}
keep=${QUORVA_BENCH_KEEP:-0}

# Everything it needs is checked before anything is written.
missing=()
for tool in rhash openssl /usr/bin/time head stat find awk sort seq; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "engine.sh: missing ${missing[*]} (apt-get install rhash openssl time)" >&2
  exit 1
fi
[[ -x $cli ]] || { echo "engine.sh: build first: $cli is missing" >&2; exit 1; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "engine.sh: ROUNDS must be a whole number above 0" >&2; exit 1; }

# Removes only what the benchmark writes, then the folder if that empties it.
cleanup() {
  if [[ $keep == 1 ]]; then
    echo "kept the benchmark files in $work" >&2
    return
  fi
  rm -rf "$work/big.bin" "$work/small" "$work/time.txt"
  rmdir "$work" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work"

big=$work/big.bin
if [[ ! -f $big || $(stat -c %s "$big") -ne 1073741824 ]]; then
  head -c 1073741824 /dev/urandom > "$big"
fi
small=$work/small
if [[ ! -d $small || $(find "$small" -type f | wc -l) -ne 20000 ]]; then
  rm -rf "$small"
  for d in $(seq -w 1 20); do
    mkdir -p "$small/d$d"
    for f in $(seq -w 1 1000); do head -c 4096 /dev/urandom > "$small/d$d/f$f"; done
  done
fi
cat "$big" > /dev/null
find "$small" -type f -exec cat {} + > /dev/null

# seconds and peak KiB of one run
measure() { /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" > /dev/null; cat "$work/time.txt"; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }

declare -A times=() peaks=()
run_pair() {  # name1 cmd1... -- name2 cmd2...
  local name1=$1; shift
  local cmd1=() cmd2=()
  while [[ $1 != -- ]]; do cmd1+=("$1"); shift; done; shift
  local name2=$1; shift
  cmd2=("$@")
  for ((r = 0; r < rounds; r++)); do
    read -r s1 m1 < <(measure "${cmd1[@]}")
    read -r s2 m2 < <(measure "${cmd2[@]}")
    times[$name1]+="$s1 "; times[$name2]+="$s2 "
    peaks[$name1]=$(( m1 > ${peaks[$name1]:-0} ? m1 : ${peaks[$name1]:-0} ))
  done
}

run_pair cli_big "$cli" --lines md5,sha1,crc32 "$big" -- rhash_big rhash --md5 --sha1 --crc32 "$big"
run_pair cli_small "$cli" "$small" -- rhash_small rhash -r --md5 --sha1 --crc32 "$small"

med() { tr ' ' '\n' <<< "${times[$1]}" | grep . | median; }
md5_rate=$(openssl speed -bytes 16384 -seconds 3 md5 2>/dev/null | awk '/^md5/ {sub("k","",$2); print $2 * 1000}')
md5_alone=$(awk -v r="$md5_rate" 'BEGIN {printf "%.3f", 1073741824 / r}')

cli_big=$(med cli_big); rhash_big=$(med rhash_big); cli_small=$(med cli_small); rhash_small=$(med rhash_small)
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v v="$1" -v g="$2" 'BEGIN {print (v <= g) ? "meets" : "MISSES"}'; }

printf 'rounds: %d (median wall time, alternating runs)\n' "$rounds"
printf '1 GiB, md5+sha1+crc32: quorva-cli %ss, rhash %ss -> %s x rhash (goal <= 0.60: %s)\n' \
  "$cli_big" "$rhash_big" "$(ratio "$cli_big" "$rhash_big")" "$(verdict "$(ratio "$cli_big" "$rhash_big")" 0.60)"
printf '1 GiB: MD5 alone at OpenSSL speed (%.0f MB/s) %ss -> %s x (goal <= 1.15: %s)\n' \
  "$(awk -v r="$md5_rate" 'BEGIN {print r / 1e6}')" "$md5_alone" "$(ratio "$cli_big" "$md5_alone")" \
  "$(verdict "$(ratio "$cli_big" "$md5_alone")" 1.15)"
printf '1 GiB: peak memory %d MiB (goal < 64: %s)\n' "$(( peaks[cli_big] / 1024 ))" \
  "$( (( peaks[cli_big] < 65536 )) && echo meets || echo MISSES)"
printf '20,000 x 4 KiB: quorva-cli %ss, rhash -r %ss -> %s x (goal <= 1.50: %s)\n' \
  "$cli_small" "$rhash_small" "$(ratio "$cli_small" "$rhash_small")" "$(verdict "$(ratio "$cli_small" "$rhash_small")" 1.50)"
