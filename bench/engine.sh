#!/usr/bin/env bash
# Engine benchmark: quorva-cli against rhash and OpenSSL's MD5 speed, and the
# window against quorva-cli.
#   bash bench/engine.sh [--only CASES] [--rounds N] [--pin CPUS] [--compete CPU] [--throttle BPS] [BUILD_DIR]
# Needs rhash, openssl, GNU time and taskset (apt-get install rhash openssl time util-linux).
# CASES, comma-separated (default big,small,tiny):
#   big     1 GiB, --lines md5,sha1,crc32, against rhash and MD5 alone
#   small   20,000 files of 4 KiB in 20 folders: default lines and md5,sha1,crc32
#   tiny    200,000 files of 1 KiB in 200 folders: default lines and md5,sha1,crc32
#   window  20,000 files of 4 KiB dropped on the window against quorva-cli (window_bench)
#   cold    1 GiB from a cold page cache, every digest choice (--lines and --sums),
#           against `cat` of the cold file and the same choice on the warm file;
#           needs root (not in the default list)
#   fuse    1,000 files of 4 KiB in 10 folders on a FUSE store that answers each
#           request after $FUSE_DELAY_MS ms (default 1), many at once
#           (bench/slow_storage.sh): default lines against rhash and against the
#           store's limit, 32 `cat`s at once; needs root and libfuse3 (not default)
#   rotating  two 192 MiB files on an ext4 loop device marked rotational, cold:
#           default lines against `cat` of both, and how often the reads switched
#           between the files (strace); needs root (not in the default list)
# The cold case drops the page cache before each cold run (echo 3 >
# /proc/sys/vm/drop_caches) and, where the system allows it, runs it in a
# blkio cgroup that throttles reads from the file's disk to --throttle BYTES a
# second (default 524288000, 500 MiB/s; 0: none), with the disk's read-ahead
# set to 128 KiB; both are put back when it ends.
# --pin CPUS runs every command on those cores only (taskset -c CPUS); --compete
# CPU keeps `yes > /dev/null` busy on that core meanwhile. For example:
#   bash bench/engine.sh --only window --pin 0       both pinned to one core
#   bash bench/engine.sh --only window --compete 0   another process busy on core 0
# The files (up to about 1.5 GiB) go under $QUORVA_BENCH_DIR (default
# /tmp/quorva-bench) and are removed when it ends, unless QUORVA_BENCH_KEEP=1
# keeps them for the next run to reuse.
# Runs each pair alternately, N rounds (default $ROUNDS or 5), and reports medians.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
cases=big,small,tiny rounds=${ROUNDS:-5} pin= compete= throttle=524288000 build=$here/build
while (($#)); do
  case $1 in
    --only) cases=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --pin) pin=$2; shift 2 ;;
    --compete) compete=$2; shift 2 ;;
    --throttle) throttle=$2; shift 2 ;;
    *) build=$1; shift ;;
  esac
done
cli=$build/bin/quorva-cli
work=${QUORVA_BENCH_DIR:-/tmp/quorva-bench}
keep=${QUORVA_BENCH_KEEP:-0}

# Everything it needs is checked before anything is written.
missing=()
for tool in rhash openssl /usr/bin/time taskset head split stat find awk sort; do
  command -v "$tool" >/dev/null || missing+=("$tool")
done
if ((${#missing[@]})); then
  echo "engine.sh: missing ${missing[*]} (apt-get install rhash openssl time util-linux)" >&2
  exit 1
fi
[[ -x $cli ]] || { echo "engine.sh: build first: $cli is missing" >&2; exit 1; }
[[ $rounds =~ ^[1-9][0-9]*$ ]] || { echo "engine.sh: the rounds must be a whole number above 0" >&2; exit 1; }
has() { [[ ,$cases, == *,$1,* ]]; }
if (has cold || has fuse || has rotating) && [[ ! -w /proc/sys/vm/drop_caches ]]; then
  echo "engine.sh: the cold, fuse and rotating cases need root" >&2
  exit 1
fi
if has rotating; then
  for tool in losetup mkfs.ext4 strace; do
    command -v "$tool" >/dev/null || { echo "engine.sh: rotating needs $tool (apt-get install mount e2fsprogs strace)" >&2; exit 1; }
  done
fi
source "$here/bench/slow_storage.sh"
export -f store_limit
[[ $throttle =~ ^[0-9]+$ ]] || { echo "engine.sh: --throttle takes bytes a second (0: none)" >&2; exit 1; }

competitor=
stop_competitor() { [[ -z $competitor ]] || kill "$competitor" 2>/dev/null || true; }
# What the cold case changed, to be put back: the throttling cgroup, and the
# disk's read-ahead and what it was.
cold_cgroup= cold_queue= cold_readahead=
restore_disk() {
  if [[ -n $cold_queue ]]; then echo "$cold_readahead" > "$cold_queue/read_ahead_kb" || true; fi
  if [[ -n $cold_cgroup ]]; then rmdir "$cold_cgroup" 2>/dev/null || true; fi
  cold_cgroup= cold_queue=
}
# Removes only what the benchmark writes, then the folder if that empties it.
cleanup() {
  stop_competitor
  restore_disk
  slow_storage_cleanup
  if [[ $keep == 1 ]]; then
    echo "kept the benchmark files in $work" >&2
    return
  fi
  rm -rf "$work/big.bin" "$work/small4k" "$work/tiny1k" "$work/window" "$work/time.txt" "$work/fuse_src" \
    "$work/fuse.names"
  rmdir "$work/fuse" "$work/rotating" 2>/dev/null || true
  rmdir "$work" 2>/dev/null || true
}
trap cleanup EXIT
trap 'exit 130' INT TERM
mkdir -p "$work"

if [[ -n $compete ]]; then
  taskset -c "$compete" yes > /dev/null &
  competitor=$!
fi
pinned=()
[[ -z $pin ]] || pinned=(taskset -c "$pin")
printf 'rounds: %d, pinned to: %s, competing yes on core: %s, load before: %s\n' \
  "$rounds" "${pin:--}" "${compete:--}" "$(cut -d' ' -f1-3 /proc/loadavg)"

# count folders of files of size bytes each, below dir (split makes them fast)
make_files() {  # dir folders per_folder size
  local dir=$1 folders=$2 per=$3 size=$4
  if [[ -d $dir && $(find "$dir" -type f | wc -l) -eq $((folders * per)) ]]; then return; fi
  rm -rf "$dir"
  for ((d = 1; d <= folders; d++)); do
    local sub=$dir/$(printf 'd%03d' "$d")
    mkdir -p "$sub"
    head -c $((per * size)) /dev/urandom | split -b "$size" -a 4 -d - "$sub/f"
  done
}

# seconds and peak KiB of one run
measure() { "${pinned[@]}" /usr/bin/time -f '%e %M' -o "$work/time.txt" "$@" > /dev/null; cat "$work/time.txt"; }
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
med() { tr ' ' '\n' <<< "${times[$1]}" | grep . | median; }
ratio() { awk -v a="$1" -v b="$2" 'BEGIN {printf "%.2f", a / b}'; }
verdict() { awk -v v="$1" -v g="$2" 'BEGIN {print (v <= g) ? "meets" : "MISSES"}'; }
report() {  # what name reference-name goal
  local a b; a=$(med "$2"); b=$(med "$3")
  printf '%s: quorva-cli %ss, reference %ss -> %s x (goal <= %s: %s)\n' "$1" "$a" "$b" "$(ratio "$a" "$b")" "$4" \
    "$(verdict "$(ratio "$a" "$b")" "$4")"
}

big=$work/big.bin
make_big() {
  if [[ ! -f $big || $(stat -c %s "$big") -ne 1073741824 ]]; then
    head -c 1073741824 /dev/urandom > "$big"
  fi
}

if has big; then
  make_big
  cat "$big" > /dev/null
  run_pair cli_big "$cli" --lines md5,sha1,crc32 "$big" -- rhash_big rhash --md5 --sha1 --crc32 "$big"
  md5_rate=$("${pinned[@]}" openssl speed -bytes 16384 -seconds 3 md5 2>/dev/null |
    awk '/^md5/ {sub("k","",$2); print $2 * 1000}')
  md5_alone=$(awk -v r="$md5_rate" 'BEGIN {printf "%.3f", 1073741824 / r}')
  report '1 GiB, md5+sha1+crc32, against rhash' cli_big rhash_big 0.60
  cli_big=$(med cli_big)
  printf '1 GiB: MD5 alone at OpenSSL speed (%.0f MB/s) %ss -> %s x (goal <= 1.05: %s)\n' \
    "$(awk -v r="$md5_rate" 'BEGIN {print r / 1e6}')" "$md5_alone" "$(ratio "$cli_big" "$md5_alone")" \
    "$(verdict "$(ratio "$cli_big" "$md5_alone")" 1.05)"
  printf '1 GiB: peak memory %d MiB (goal < 64: %s)\n' "$(( peaks[cli_big] / 1024 ))" \
    "$( (( peaks[cli_big] < 65536 )) && echo meets || echo MISSES)"
fi

# many_files CASE FOLDERS FILES_EACH BYTES LABEL DEFAULT_GOAL THREE_GOAL: default
# lines and md5,sha1,crc32 on a tree of small files, each against rhash.
many_files() {
  local name=$1 tree=$work/$1
  make_files "$tree" "$2" "$3" "$4"
  find "$tree" -type f -exec cat {} + > /dev/null
  run_pair "cli_$name" "$cli" "$tree" -- "rhash_$name" rhash -r --md5 --sha1 --crc32 "$tree"
  run_pair "cli_${name}3" "$cli" --lines md5,sha1,crc32 "$tree" -- "rhash_${name}3" rhash -r --md5 --sha1 --crc32 "$tree"
  report "$5, default lines" "cli_$name" "rhash_$name" "$6"
  report "$5, --lines md5,sha1,crc32" "cli_${name}3" "rhash_${name}3" "$7"
}

has small && many_files small4k 20 1000 4096 '20,000 x 4 KiB' 1.50 0.60
has tiny && many_files tiny1k 200 1000 1024 '200,000 x 1 KiB' 1.00 0.70

# Throttles reads from the disk that holds $big, where the system allows it:
# a blkio (cgroup v1) group, 128 KiB read-ahead. Says what it could do.
setup_cold_disk() {
  local mm queue
  mm=$(stat -c '%Hd:%Ld' "$big")
  queue=/sys/dev/block/$mm/queue
  [[ -d $queue ]] || queue=/sys/dev/block/$mm/../queue  # a partition: its disk's queue
  if ((throttle == 0)); then
    echo "cold: not throttled (--throttle 0)"
    return
  fi
  local cg=/sys/fs/cgroup/blkio/quorva-bench-$$
  if [[ -d /sys/fs/cgroup/blkio ]] && mkdir "$cg" 2>/dev/null &&
    echo "$mm $throttle" > "$cg/blkio.throttle.read_bps_device" 2>/dev/null; then
    cold_cgroup=$cg
  else
    [[ -d $cg ]] && rmdir "$cg" 2>/dev/null
    echo "cold: this system gives no blkio throttle: cold runs are not throttled"
  fi
  if [[ -w $queue/read_ahead_kb ]]; then
    cold_readahead=$(cat "$queue/read_ahead_kb")
    cold_queue=$queue
    echo 128 > "$queue/read_ahead_kb"
  fi
  local limit=none
  [[ -z $cold_cgroup ]] || limit="$throttle B/s"
  printf 'cold: disk %s, throttle %s, read-ahead %s KiB (was %s)\n' "$mm" "$limit" \
    "$(cat "$queue/read_ahead_kb" 2>/dev/null || echo '?')" "${cold_readahead:-?}"
}
# One run from a cold cache, in the throttling group when there is one.
cold() {
  sync
  echo 3 > /proc/sys/vm/drop_caches
  if [[ -n $cold_cgroup ]]; then
    measure bash -c 'echo $$ > "$1/cgroup.procs" && shift && exec "$@"' _ "$cold_cgroup" "$@"
  else
    measure "$@"
  fi
}

if has cold; then
  make_big
  setup_cold_disk
  # name|arguments: every digest choice on the one file, one digest included
  choices=("md5|--lines md5" "sha1|--lines sha1" "crc32|--lines crc32" "sha256|--lines sha256"
           "md5,sha1,crc32|--lines md5,sha1,crc32" "sums md5|--sums md5" "sums sha256|--sums sha256")
  for ((r = 0; r < rounds; r++)); do
    read -r s _ < <(cold cat "$big")
    times[cold_cat]+="$s "
    for choice in "${choices[@]}"; do
      name=${choice%%|*}
      read -ra args <<< "${choice#*|}"
      read -r s _ < <(cold "$cli" "${args[@]}" "$big")
      times["cold $name"]+="$s "
      cat "$big" > /dev/null
      read -r s _ < <(measure "$cli" "${args[@]}" "$big")
      times["warm $name"]+="$s "
    done
  done
  restore_disk
  cat_cold=$(med cold_cat)
  printf 'cold 1 GiB: cat %ss\n' "$cat_cold"
  for choice in "${choices[@]}"; do
    name=${choice%%|*}
    c=$(med "cold $name") w=$(med "warm $name")
    bound=$(awk -v a="$cat_cold" -v b="$w" 'BEGIN {print (a > b) ? a : b}')
    printf 'cold 1 GiB, %-15s cold %ss, warm %ss -> %s x max(cat, warm) (goal <= 1.10: %s)\n' "$name:" "$c" "$w" \
      "$(ratio "$c" "$bound")" "$(verdict "$(ratio "$c" "$bound")" 1.10)"
  done
fi

if has fuse; then
  make_files "$work/fuse_src" 10 100 4096
  slow_store_mount "$work/fuse_src" "$work/fuse" "${FUSE_DELAY_MS:-1}"
  find "$work/fuse" -type f | sort > "$work/fuse.names"
  for ((r = 0; r < rounds; r++)); do
    read -r s _ < <(measure "$cli" "$work/fuse"); times[cli_fuse]+="$s "
    read -r s _ < <(measure rhash -r --md5 --sha1 --crc32 "$work/fuse"); times[rhash_fuse]+="$s "
    read -r s _ < <(measure bash -c 'store_limit "$1"' _ "$work/fuse.names"); times[limit_fuse]+="$s "
  done
  slow_storage_cleanup
  report "FUSE store at ${FUSE_DELAY_MS:-1} ms, 1,000 x 4 KiB, default lines, against 32 cats" cli_fuse limit_fuse 1.50
  report "FUSE store at ${FUSE_DELAY_MS:-1} ms, 1,000 x 4 KiB, default lines, against rhash" cli_fuse rhash_fuse 0.15
fi

if has rotating; then
  rotating_mount "$work/rotating.img" 512 "$work/rotating"
  head -c 192M /dev/urandom > "$work/rotating/big1"
  head -c 192M /dev/urandom > "$work/rotating/big2"
  for ((r = 0; r < rounds; r++)); do
    drop_caches; read -r s _ < <(measure cat "$work/rotating/big1" "$work/rotating/big2"); times[rot_cat]+="$s "
    drop_caches; read -r s _ < <(measure "$cli" "$work/rotating/big1" "$work/rotating/big2"); times[rot_cli]+="$s "
  done
  drop_caches
  switches=$(read_switches '/big[12]$' "$cli" "$work/rotating/big1" "$work/rotating/big2")
  slow_storage_cleanup
  report 'rotating loop device, cold, 2 x 192 MiB, default lines, against cat' rot_cli rot_cat 1.15
  printf 'rotating loop device, cold: reads switched between the two files %s times (goal 0)\n' "$switches"
fi

if has window; then
  mkdir -p "$work/window"
  # window_bench pins itself (and its quorva-cli runs) and starts its own competitor.
  stop_competitor
  competitor=
  QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen} "$build/bin/window_bench" --only many --dir "$work/window" \
    --rounds "$rounds" ${pin:+--pin "$pin"} ${compete:+--compete "$compete"}
fi
printf 'load after: %s\n' "$(cut -d' ' -f1-3 /proc/loadavg)"
