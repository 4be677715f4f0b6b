#!/usr/bin/env bash
# What the window's taskbar progress costs the session bus, by hand:
#   bash bench/taskbar_bus.sh [BUILD_DIR]        (needs: dbus-daemon, dbus-monitor)
# Starts a private dbus-daemon and a dbus-monitor on it, standing in for a dock
# that reads every launcher-entry signal, then runs the real window (offscreen)
# on FILES small files (default 20,000 of 4 KiB in 20 folders) until the bar's
# last value reaches the bus. Prints the Update signals sent and the CPU time
# the daemon and the listener spent meanwhile (from /proc/PID/schedstat).
# ROUNDS=N repeats it (default 3) and reports every round. Its files go to
# $QUORVA_BENCH_DIR (default /tmp/quorva-taskbar-bench) and are removed at the
# end unless QUORVA_BENCH_KEEP=1.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(cd "${1:-$here/build}" && pwd)
window=$build/bin/quorva
files=${FILES:-20000}
rounds=${ROUNDS:-3}
[[ -x $window ]] || { echo "build first: $window is missing" >&2; exit 1; }
for tool in dbus-daemon dbus-monitor; do
  command -v "$tool" >/dev/null || { echo "taskbar_bus.sh: needs $tool (apt-get install dbus)" >&2; exit 1; }
done
work=${QUORVA_BENCH_DIR:-/tmp/quorva-taskbar-bench}
mkdir -p "$work"
daemon_pid="" monitor_pid="" window_pid=""
cleanup() {
  local pid
  for pid in $window_pid $monitor_pid $daemon_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$work/config" "$work/signals.txt"
  [[ ${QUORVA_BENCH_KEEP:-0} == 1 ]] || rm -rf "$work/small"
  rmdir "$work" 2>/dev/null || true
}
trap cleanup EXIT

per_folder=$(( (files + 19) / 20 ))
if [[ ! -d $work/small || $(find "$work/small" -type f | wc -l) -ne $((per_folder * 20)) ]]; then
  rm -rf "$work/small"
  for d in $(seq -w 1 20); do
    mkdir -p "$work/small/d$d"
    for f in $(seq -w 1 "$per_folder"); do head -c 4096 /dev/urandom > "$work/small/d$d/f$f"; done
  done
fi
find "$work/small" -type f -exec cat {} + > /dev/null

# CPU seconds a process has spent so far (nanoseconds on a CPU, from the scheduler).
cpu_ns() { cut -d' ' -f1 "/proc/$1/schedstat"; }

coproc daemon { exec dbus-daemon --session --nofork --print-address 2>/dev/null; }
daemon_pid=$daemon_PID
read -r address <&"${daemon[0]}"
export DBUS_SESSION_BUS_ADDRESS=$address XDG_CONFIG_HOME=$work/config QT_QPA_PLATFORM=offscreen
mkdir -p "$XDG_CONFIG_HOME"

printf '%-6s %8s %14s %16s %10s\n' round signals 'daemon CPU s' 'listener CPU s' 'wall s'
for ((r = 1; r <= rounds; r++)); do
  : > "$work/signals.txt"
  dbus-monitor "type='signal',interface='com.canonical.Unity.LauncherEntry'" > "$work/signals.txt" &
  monitor_pid=$!
  # The monitor is in place once it has printed its own NameAcquired.
  for _ in $(seq 200); do grep -q NameAcquired "$work/signals.txt" && break; sleep 0.05; done
  daemon_before=$(cpu_ns "$daemon_pid")
  monitor_before=$(cpu_ns "$monitor_pid")
  start=$(date +%s.%N)
  "$window" "$work/small" >/dev/null 2>&1 &
  window_pid=$!
  # The run is over once the full bar has reached the bus.
  until grep -q 'variant  *double 1$' "$work/signals.txt"; do
    kill -0 "$window_pid" 2>/dev/null || { echo "the window ended before its run did" >&2; exit 1; }
    sleep 0.02
  done
  end=$(date +%s.%N)
  sleep 0.2  # a signal too many would still be on its way
  daemon_after=$(cpu_ns "$daemon_pid")
  monitor_after=$(cpu_ns "$monitor_pid")
  signals=$(grep -c 'member=Update' "$work/signals.txt" || true)
  kill "$window_pid"; wait "$window_pid" 2>/dev/null || true; window_pid=""
  kill "$monitor_pid"; wait "$monitor_pid" 2>/dev/null || true; monitor_pid=""
  awk -v r="$r" -v s="$signals" -v d=$((daemon_after - daemon_before)) -v m=$((monitor_after - monitor_before)) \
      -v w="$(echo "$end - $start" | bc)" 'BEGIN { printf "%-6s %8d %14.4f %16.4f %10.2f\n", r, s, d / 1e9, m / 1e9, w }'
done
