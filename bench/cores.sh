#!/usr/bin/env bash
# Cores benchmark: every kind of run pinned to 2 cores and on every core the
# machine has, each beside its peer run as N processes at once (xargs -P N
# over the same files), page cache warm:
#   bash bench/cores.sh [BUILD_DIR]     (needs: rhash, openssl, sha256sum, taskset)
# Cases: 50,000 files of 4 KiB in 50 folders (--sums sha256 against rhash -r
# --sha256, -c against sha256sum -c, block lines md5,sha1,crc32 against rhash
# --md5 --sha1 --crc32), 24 files of 64 MiB (--sums sha256 and md5 against
# openssl dgst, block lines against rhash) and one file of 4 bytes against
# sha256sum; and on N cores -j 2N against the default. On N cores the peer
# runs as N processes (a list cut in N parts for -c); on 2 cores the peer is
# the one process, as the targets are set.
# Files (about 1.8 GiB) go under $QUORVA_BENCH_DIR (default /tmp/quorva-cores)
# and are removed at the end unless QUORVA_BENCH_KEEP=1. ROUNDS=N (default 5):
# the pair runs alternately, medians reported with their ratio.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
cli=$build/bin/quorva-cli
rounds=${ROUNDS:-5}
[[ -x $cli ]] || { echo "cores.sh: build first: $cli is missing" >&2; exit 1; }
for tool in rhash openssl sha256sum taskset split; do
  command -v "$tool" >/dev/null || { echo "cores.sh: needs $tool (apt-get install rhash openssl coreutils util-linux)" >&2; exit 1; }
done
work=${QUORVA_BENCH_DIR:-/tmp/quorva-cores}
mkdir -p "$work" && cd "$work"
[[ ${QUORVA_BENCH_KEEP:-0} == 1 ]] || trap 'cd / && rm -rf "$work"' EXIT
if [[ ! -f small.names ]]; then
  for d in $(seq -w 0 49); do
    mkdir -p small/d$d
    head -c $((1000 * 4096)) /dev/urandom | split -b 4096 -a 3 -d - small/d$d/f
  done
  find small -type f | sort > small.names
fi
if [[ ! -f big.names ]]; then
  mkdir -p big
  for i in $(seq -w 0 23); do head -c 64M /dev/urandom > big/b$i; done
  find big -type f | sort > big.names
fi
printf 'abcd' > four
"$cli" --sums sha256 small > small.sha256
cat small/*/* big/* > /dev/null
all=$(nproc)

# The median of a command's wall seconds over the rounds, A and B in turn.
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
wall() {  # seconds, to the microsecond (a one-file run takes milliseconds)
  local start end
  start=$(date +%s%N)
  "$@" > /dev/null 2>&1 || true
  end=$(date +%s%N)
  awk -v n=$((end - start)) 'BEGIN {printf "%.4f\n", n / 1e9}'
}
pair() {  # label pin ours peer cores
  local label=$1 pin=$2 ours=$3 peer=$4 a=() b=()
  for ((r = 0; r < rounds; r++)); do
    a+=("$(wall taskset -c "$pin" sh -c "$ours")")
    b+=("$(wall taskset -c "$pin" sh -c "$peer")")
  done
  local ma mb
  ma=$(printf '%s\n' "${a[@]}" | median); mb=$(printf '%s\n' "${b[@]}" | median)
  printf '%-36s %5s cores  quorva %7ss  peer %7ss  ratio %5.2f\n' "$label" "$5" "$ma" "$mb" "$(awk -v a="$ma" -v b="$mb" 'BEGIN {print (b > 0 ? a / b : 0)}')"
}
case_pair() {  # label ours peer-on-2 peer-on-N (N in it as @N@)
  local label=$1 ours=$2 peer2=$3 peerN=$4
  pair "$label" 0,1 "$ours" "$peer2" 2
  pair "$label" "0-$((all - 1))" "$ours" "${peerN//@N@/$all}" "$all"
}
split -n l/"$all" -d small.sha256 part.
printf 'rounds: %d (medians), %d cores, load before: %s\n' "$rounds" "$all" "$(cut -d' ' -f1-3 /proc/loadavg)"
case_pair '50,000 x 4 KiB --sums sha256' "$cli --sums sha256 small" 'rhash -r --sha256 small' \
  'xargs -P @N@ -n 1000 sha256sum < small.names'
case_pair '50,000 x 4 KiB -c' "$cli -c small.sha256" 'sha256sum -c small.sha256' \
  'ls part.* | xargs -P @N@ -n 1 sha256sum -c'
case_pair '50,000 x 4 KiB block lines' "$cli --lines md5,sha1,crc32 small" 'rhash -r --md5 --sha1 --crc32 small' \
  'xargs -P @N@ -n 1000 rhash --md5 --sha1 --crc32 < small.names'
case_pair '24 x 64 MiB --sums sha256' "$cli --sums sha256 big" 'xargs -n 1 openssl dgst -sha256 < big.names' \
  'xargs -P @N@ -n 1 openssl dgst -sha256 < big.names'
case_pair '24 x 64 MiB --sums md5' "$cli --sums md5 big" 'xargs -n 1 openssl dgst -md5 < big.names' \
  'xargs -P @N@ -n 1 openssl dgst -md5 < big.names'
case_pair '24 x 64 MiB block lines' "$cli --lines md5,sha1,crc32 big" 'rhash --md5 --sha1 --crc32 -r big' \
  'xargs -P @N@ -n 1 rhash --md5 --sha1 --crc32 < big.names'
case_pair 'one 4-byte file --sums sha256' "$cli --sums sha256 four" 'sha256sum four' 'sha256sum four'
# More files at once than cores (as for a slow store), against the default:
# the extra requests in flight must cost cached files little.
pair '50,000 x 4 KiB --sums, -j 2N / default' "0-$((all - 1))" "$cli --sums sha256 -j $((2 * all)) small" \
  "$cli --sums sha256 small" "$all"
pair '50,000 x 4 KiB block lines, -j 2N / default' "0-$((all - 1))" "$cli --lines md5,sha1,crc32 -j $((2 * all)) small" \
  "$cli --lines md5,sha1,crc32 small" "$all"
rm -f part.*
