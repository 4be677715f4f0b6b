#!/usr/bin/env bash
# Checksum-file benchmark: quorva-cli --sums and --check against openssl,
# sha256sum and rhash, by hand:
#   bash bench/sums.sh [BUILD_DIR]        (needs: openssl, sha256sum, sha384sum, b2sum, rhash, time)
# Writes one 1 GiB file, 20,000 files of 4 KiB in 20 folders and checksum lists
# (about 1.2 GiB) under $QUORVA_BENCH_DIR (default /tmp/quorva-sums-bench) and
# removes them when it ends, unless QUORVA_BENCH_KEEP=1 keeps them for the next
# run to reuse. ROUNDS=N sets the rounds (default 5); the commands run
# alternately and the medians are reported. ONLY=core skips the newer
# algorithms (each on 1 GiB against `openssl dgst`, and b2sum and sha384sum
# lists), ONLY=new runs only them. ONLY=slow (root, libfuse3; never by
# default) runs only the slow-storage cases of bench/slow_storage.sh: 1,000
# files of 4 KiB in 10 folders on a FUSE store answering each request after
# $FUSE_DELAY_MS ms (default 1), many at once, --sums sha256 and -c against
# sha256sum, rhash and the store's limit (32 `cat`s at once); and two 192 MiB
# files on an ext4 loop device marked rotational, cold, against `cat` of both,
# with how often the reads switched between the files. ONLY=tree (never by
# default) runs only a tree of 1,000,000 empty files in 1,000 folders on tmpfs
# ($QUORVA_TREE_DIR, default /dev/shm/quorva-million-tree; kept for the next
# run with QUORVA_BENCH_KEEP=1): --sums sha256's peak memory and how soon its
# first line comes out, the walk feeding the hashing as it goes.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)  # absolute: the script changes folder later
cli=$build/bin/quorva-cli
rounds=${ROUNDS:-5}
[[ -x $cli ]] || { echo "build first: $cli is missing" >&2; exit 1; }
for tool in openssl sha256sum sha384sum b2sum rhash /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "sums.sh: needs $tool (apt-get install openssl coreutils rhash time)" >&2; exit 1; }
done
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "sums.sh: ROUNDS must be a whole number above 0" >&2; exit 1; }
work=${QUORVA_BENCH_DIR:-/tmp/quorva-sums-bench}
mkdir -p "$work"
cd "$work"
source "$here/bench/slow_storage.sh"
export -f store_limit
# Removes only what the benchmark writes, then the folder if that empties it.
cleanup() {
  slow_storage_cleanup
  rm -rf fuse_src fuse.names fuse.sha256 rotating.sha256
  rmdir fuse rotating 2>/dev/null || true
  rm -rf tree.txt big.bin small small.names small.sha256 small.sha384 small.b2 million.sha256 time.txt
  cd / && rmdir "$work" 2>/dev/null || true
}
if [[ ${QUORVA_BENCH_KEEP:-0} == 1 ]]; then trap slow_storage_cleanup EXIT; else trap cleanup EXIT; fi
trap 'exit 130' INT TERM
only=${ONLY:-all}
if [[ $only == tree ]]; then
  tree=${QUORVA_TREE_DIR:-/dev/shm/quorva-million-tree}
  if [[ ! -d $tree || $(find "$tree" -type f | wc -l) -ne 1000000 ]]; then
    rm -rf "$tree"
    for d in $(seq -w 0 999); do mkdir -p "$tree/d$d" && (cd "$tree/d$d" && touch f{000..999}); done
  fi
  [[ ${QUORVA_BENCH_KEEP:-0} == 1 ]] || trap 'rm -rf "$tree"; cleanup' EXIT
  for ((r = 0; r < rounds; r++)); do
    /usr/bin/time -f '%e %M' -o time.txt "$cli" --sums sha256 "$tree" > /dev/null
    read -r s m < time.txt
    start=$(date +%s%N)
    first=$("$cli" --sums sha256 "$tree" | { IFS= read -r _; echo $(( ($(date +%s%N) - start) / 1000000 )); cat > /dev/null; })
    echo "$s $m $first"
  done > tree.txt
  col() { awk -v c="$1" '{print $c}' tree.txt | sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
  seconds=$(col 1); peak=$(col 2); first=$(col 3)
  printf 'rounds: %d (medians), load before: %s\n' "$rounds" "$(cut -d' ' -f1-3 /proc/loadavg)"
  printf '%-44s %6ss, peak memory %d MiB (goal < 64: %s), first line after %d ms (goal < 1000: %s)\n' \
    '1,000,000 empty files --sums sha256' "$seconds" "$((peak / 1024))" \
    "$( ((peak < 65536)) && echo meets || echo MISSES)" "$first" "$( ((first < 1000)) && echo meets || echo MISSES)"
  rm -f tree.txt
  exit 0
fi
if [[ $only == slow ]]; then
  [[ -w /proc/sys/vm/drop_caches ]] || { echo "sums.sh: ONLY=slow needs root" >&2; exit 1; }
  for tool in losetup mkfs.ext4 strace; do
    command -v "$tool" >/dev/null || { echo "sums.sh: ONLY=slow needs $tool" >&2; exit 1; }
  done
fi

if [[ $only != slow ]]; then
if [[ ! -f big.bin || $(stat -c %s big.bin) -ne 1073741824 ]]; then
  head -c 1073741824 /dev/urandom > big.bin
fi
if [[ ! -d small || $(find small -type f | wc -l) -ne 20000 ]]; then
  rm -rf small
  for d in $(seq -w 1 20); do
    mkdir -p "small/d$d"
    for f in $(seq -w 1 1000); do head -c 4096 /dev/urandom > "small/d$d/f$f"; done
  done
fi
find small -type f | sort > small.names
[[ -f small.sha256 ]] || xargs -d '\n' sha256sum < small.names > small.sha256
[[ -f small.sha384 ]] || xargs -d '\n' sha384sum < small.names > small.sha384
[[ -f small.b2 ]] || xargs -d '\n' b2sum < small.names > small.b2
if [[ ! -f million.sha256 ]]; then  # 1,000,000 lines: the small files 50 times over
  for _ in $(seq 50); do cat small.sha256; done > million.sha256
fi
cat big.bin > /dev/null
xargs -d '\n' cat < small.names > /dev/null
fi

# seconds and peak KiB of one run; standard output is dropped
measure() { /usr/bin/time -f '%e %M' -o time.txt "$@" > /dev/null; cat time.txt; }
median() { sort -n | awk '{v[NR]=$1} END {print v[int((NR+1)/2)]}'; }
declare -A times=() peaks=()
# run_set NAME1 'CMD1' NAME2 'CMD2' ...: every command once per round, in turn
run_set() {
  local -a names=() commands=()
  while (($#)); do names+=("$1"); commands+=("$2"); shift 2; done
  for ((r = 0; r < rounds; r++)); do
    for i in "${!names[@]}"; do
      read -r s m < <(measure bash -c "${commands[$i]}")
      times[${names[$i]}]+="$s "
      peaks[${names[$i]}]=$(( m > ${peaks[${names[$i]}]:-0} ? m : ${peaks[${names[$i]}]:-0} ))
    done
  done
}
export cli

if [[ $only == slow ]]; then
  delay=${FUSE_DELAY_MS:-1}
  for d in $(seq 0 9); do
    [[ -d fuse_src/d$d ]] && continue
    mkdir -p "fuse_src/d$d"
    head -c $((100 * 4096)) /dev/urandom | split -b 4096 -a 3 -d - "fuse_src/d$d/f"
  done
  slow_store_mount "$work/fuse_src" "$work/fuse" "$delay"
  find fuse -type f | sort > fuse.names
  xargs -d '\n' sha256sum < fuse.names > fuse.sha256
  run_set q_fsums '"$cli" --sums sha256 fuse' q_fcheck '"$cli" -c --quiet fuse.sha256' \
          r_fsums 'rhash -r --sha256 fuse' s_fsums 'xargs -d "\n" sha256sum < fuse.names' \
          s_fcheck 'sha256sum -c --quiet fuse.sha256' limit 'store_limit fuse.names'
  slow_storage_cleanup
  rotating_mount "$work/rotating.img" 512 "$work/rotating"
  head -c 192M /dev/urandom > rotating/big1
  head -c 192M /dev/urandom > rotating/big2
  sha256sum rotating/big1 rotating/big2 > rotating.sha256
  for ((r = 0; r < rounds; r++)); do  # each from a cold cache, the drop not timed
    drop_caches; read -r s _ < <(measure cat rotating/big1 rotating/big2); times[rot_cat]+="$s "
    drop_caches; read -r s _ < <(measure "$cli" --sums sha256 rotating/big1 rotating/big2); times[rot_sums]+="$s "
    drop_caches; read -r s _ < <(measure "$cli" -c --quiet rotating.sha256); times[rot_check]+="$s "
  done
  drop_caches
  sums_switches=$(read_switches '/big[12]$' "$cli" --sums sha256 rotating/big1 rotating/big2)
  drop_caches
  check_switches=$(read_switches '/big[12]$' "$cli" -c --quiet rotating.sha256)
  slow_storage_cleanup
fi
if [[ $only != new && $only != slow ]]; then
  run_set q_big '"$cli" --sums sha256 big.bin' o_big 'openssl sha256 big.bin' s_big 'sha256sum big.bin'
  run_set q_small '"$cli" --sums sha256 small' r_small 'rhash -r --sha256 small' \
          s_small 'xargs -d "\n" sha256sum < small.names'
  run_set q_check '"$cli" -c --quiet small.sha256' r_check 'rhash -c --skip-ok small.sha256' \
          s_check 'sha256sum -c --quiet small.sha256'
  saved=$rounds; rounds=1
  run_set q_million '"$cli" -c --quiet million.sha256'
  rounds=$saved
fi
# The digests that came with other tools' lists: quorva-cli's name, openssl's.
new_algorithms=(sha224:sha224 sha384:sha384 sha3-256:sha3-256 sha3-512:sha3-512 blake2b:blake2b512)
if [[ $only != core && $only != slow ]]; then
  for pair in "${new_algorithms[@]}"; do
    run_set "q_${pair%%:*}" "\"\$cli\" --sums ${pair%%:*} big.bin" "o_${pair%%:*}" "openssl dgst -${pair#*:} big.bin"
  done
  # As a user types them (each tool writing its OK lines), the goal; and with
  # --quiet on both sides, where the peers skip 20,000 writes of their own.
  run_set q_b2check '"$cli" -c small.b2' s_b2check 'b2sum -c small.b2' \
          q_384check '"$cli" -c small.sha384' s_384check 'sha384sum -c small.sha384' \
          q_b2quiet '"$cli" -c --quiet small.b2' s_b2quiet 'b2sum -c --quiet small.b2' \
          q_384quiet '"$cli" -c --quiet small.sha384' s_384quiet 'sha384sum -c --quiet small.sha384'
fi

med() { tr ' ' '\n' <<< "${times[$1]}" | grep . | median; }
ratio() { awk -v a="$(med "$1")" -v b="$(med "$2")" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v v="$1" -v g="$2" 'BEGIN {print (v <= g) ? "meets" : "MISSES"}'; }
line() {  # label, ours, theirs, goal
  local r; r=$(ratio "$2" "$3")
  printf '%-44s %6ss vs %6ss -> %s x (goal <= %s: %s)\n' "$1" "$(med "$2")" "$(med "$3")" "$r" "$4" "$(verdict "$r" "$4")"
}
compare() {  # label, ours, theirs: a figure without a goal
  printf '%-44s %6ss vs %6ss -> %s x\n' "$1" "$(med "$2")" "$(med "$3")" "$(ratio "$2" "$3")"
}
printf 'rounds: %d (median wall time, alternating runs), load before: %s\n' "$rounds" "$(cut -d' ' -f1-3 /proc/loadavg)"
if [[ $only == slow ]]; then
  label="FUSE store at $delay ms, 1,000 x 4 KiB"
  line "$label --sums sha256 / 32 cats" q_fsums limit 1.50
  line "$label --check / 32 cats" q_fcheck limit 1.50
  line "$label --sums sha256 / rhash -r" q_fsums r_fsums 0.15
  line "$label --sums sha256 / sha256sum" q_fsums s_fsums 0.15
  line "$label --check / sha256sum -c" q_fcheck s_fcheck 0.15
  line 'rotating, cold, 2 x 192 MiB --sums sha256 / cat' rot_sums rot_cat 1.15
  line 'rotating, cold, 2 x 192 MiB --check / cat' rot_check rot_cat 1.15
  printf 'rotating, cold: reads switched between the files: --sums %s times, --check %s times (goal 1, the move from the first file to the second)\n' \
    "$sums_switches" "$check_switches"
fi
if [[ $only != new && $only != slow ]]; then
  line '1 GiB --sums sha256 / openssl sha256' q_big o_big 1.05
  line '1 GiB --sums sha256 / sha256sum' q_big s_big 0.30
  line '20,000 x 4 KiB --sums sha256 / rhash -r' q_small r_small 0.50
  line '20,000 x 4 KiB --sums sha256 / sha256sum' q_small s_small 0.50
  line '20,000 x 4 KiB --check / rhash -c' q_check r_check 0.50
  line '20,000 x 4 KiB --check / sha256sum -c' q_check s_check 0.50
  printf '%-44s %6ss, peak memory %d MiB (goal < 64: %s)\n' '1,000,000-line --check' "$(med q_million)" \
    "$(( peaks[q_million] / 1024 ))" "$( (( peaks[q_million] < 65536 )) && echo meets || echo MISSES)"
fi
if [[ $only != core && $only != slow ]]; then
  for pair in "${new_algorithms[@]}"; do
    line "1 GiB --sums ${pair%%:*} / openssl dgst -${pair#*:}" "q_${pair%%:*}" "o_${pair%%:*}" 1.05
  done
  line '20,000 x 4 KiB b2sum list --check / b2sum -c' q_b2check s_b2check 0.50
  line '20,000 x 4 KiB sha384sum list --check / sha384sum -c' q_384check s_384check 0.50
  compare 'same, both --quiet / b2sum -c --quiet' q_b2quiet s_b2quiet
  compare 'same, both --quiet / sha384sum -c --quiet' q_384quiet s_384quiet
fi
