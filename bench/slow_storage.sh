# Slow and rotating storage for the benchmarks, sourced by bench/engine.sh and
# bench/sums.sh (needs root):
#   slow_store_mount SOURCE MOUNTPOINT DELAY_MS   SOURCE shown by <build>/bin/slow_store,
#                                                 each request answered after DELAY_MS, many at once
#   rotating_mount IMAGE MIB MOUNTPOINT           an ext4 loop device of MIB MiB marked rotational
#   slow_storage_cleanup                          unmounts both, detaches the loop device
#   store_limit LISTFILE                          every listed file read by 32 `cat`s at once:
#                                                 what the store gives with 32 requests in flight
#   drop_caches                                   writes back, then empties the page cache
# The caller puts slow_storage_cleanup in its EXIT trap. SLOW_STORE=PATH names
# the slow_store program to use when the build measured has none.

slow_store_pid= slow_store_mnt= rotating_dev= rotating_mnt= rotating_image=

slow_store_mount() {  # source mountpoint delay_ms
  local bin=${SLOW_STORE:-$build/bin/slow_store}
  [[ -x $bin ]] || { echo "slow_storage: $bin is missing (install libfuse3-dev, then build)" >&2; return 1; }
  [[ -e /dev/fuse ]] || { echo "slow_storage: no /dev/fuse here" >&2; return 1; }
  mkdir -p "$2"
  "$bin" --delay-ms "$3" "$1" "$2" >/dev/null 2>&1 &
  slow_store_pid=$! slow_store_mnt=$2
  for _ in $(seq 100); do mountpoint -q "$2" && return 0; sleep 0.05; done
  echo "slow_storage: the FUSE store did not come up on $2" >&2
  return 1
}

rotating_mount() {  # image mib mountpoint
  truncate -s "$2M" "$1"
  rotating_image=$1
  # Direct I/O, where the kernel allows it: reads reach the disk below, not
  # the backing file's page cache.
  rotating_dev=$(losetup --find --show --direct-io=on "$1" 2>/dev/null || losetup --find --show "$1")
  echo 1 > "/sys/block/${rotating_dev#/dev/}/queue/rotational"
  mkfs.ext4 -q -F "$rotating_dev"
  mkdir -p "$3"
  mount "$rotating_dev" "$3"
  rotating_mnt=$3
}

slow_storage_cleanup() {
  if [[ -n $slow_store_mnt ]]; then
    fusermount3 -u "$slow_store_mnt" 2>/dev/null || umount -l "$slow_store_mnt" 2>/dev/null || true
  fi
  [[ -z $slow_store_pid ]] || { kill "$slow_store_pid" 2>/dev/null; wait "$slow_store_pid" 2>/dev/null; } || true
  [[ -z $rotating_mnt ]] || umount "$rotating_mnt" 2>/dev/null || umount -l "$rotating_mnt" 2>/dev/null || true
  [[ -z $rotating_dev ]] || losetup -d "$rotating_dev" 2>/dev/null || true
  [[ -z $rotating_image ]] || rm -f "$rotating_image"
  slow_store_pid= slow_store_mnt= rotating_dev= rotating_mnt= rotating_image=
}

store_limit() {  # listfile: 32 cats, an equal share each
  local count; count=$(wc -l < "$1")
  xargs -d '\n' -P 32 -n $(( (count + 31) / 32 )) cat < "$1" > /dev/null
}

drop_caches() { sync; echo 3 > /proc/sys/vm/drop_caches; }

# How often a run switched from one file to another between reads of the
# files whose names match PATTERN, from strace's record of its reads (files
# read through io_uring are not seen):
#   read_switches PATTERN COMMAND...
read_switches() {
  local pattern=$1 log; shift
  log=$(mktemp)
  strace -f -qq -y -e trace=read,pread64,preadv,preadv2 -o "$log" "$@" > /dev/null 2>&1 || true
  sed -n 's/^[0-9]* *p\{0,1\}readv\{0,1\}2\{0,1\}\(64\)\{0,1\}([0-9]*<\([^>]*\)>.*/\2/p' "$log" |
    grep -E -- "$pattern" | awk '$0 != last { if (last != "") n++; last = $0 } END { print n + 0 }'
  rm -f "$log"
}
