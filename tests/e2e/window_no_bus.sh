#!/usr/bin/env bash
# End to end under Xvfb with no session bus at all (no DBUS_SESSION_BUS_ADDRESS,
# no bus socket in XDG_RUNTIME_DIR): the window opens, runs and closes without
# starting one. Left behind there must be no process that the window started
# (no dbus-launch, no dbus-daemon: found by a mark in the environment they
# inherit from it) and no file in HOME, XDG_RUNTIME_DIR or the config folder
# (~/.dbus/ is what an autolaunched bus writes).
#   window_no_bus.sh QUORVA_BINARY
# Exit status 77 (skipped) only when Xvfb cannot start (xvfb_session.sh).
set -euo pipefail
quorva=$1
source "$(dirname "$0")/xvfb_session.sh"

mark=QUORVA_E2E_NO_BUS=$session_dir
# Processes other than $1 that carry the mark the window was started with.
marked_processes() {
  local environ pid
  for environ in /proc/[0-9]*/environ; do
    pid=${environ#/proc/}; pid=${pid%/environ}
    [[ $pid == "$1" ]] && continue
    { tr '\0' '\n' <"$environ"; } 2>/dev/null | grep -qxF "$mark" || continue
    echo "$pid $({ tr '\0' ' ' <"/proc/$pid/cmdline"; } 2>/dev/null)"
  done
}
# A failure ends what the window left running, too.
fail() {
  echo "FAIL: $*" >&2
  local pid
  for pid in $(marked_processes "${app_pid:-none}" | cut -d' ' -f1); do kill "$pid" 2>/dev/null || true; done
  exit 1
}
leftovers() {
  find "$HOME" "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" -mindepth 1 2>/dev/null
  marked_processes "$1"
}

mkdir -p "$session_dir/files"
printf 'hello\n' >"$session_dir/files/a.txt"
env "$mark" "$quorva" "$session_dir/files" >"$session_dir/app.log" 2>&1 &
app_pid=$!
window=$(main_window "$app_pid") || fail "the main window did not appear: $(cat "$session_dir/app.log")"
copy_after_run "$window" >/dev/null || fail "the run did not end"

# A bus would have been launched by now, while the window is up.
found=$(leftovers "$app_pid")
[[ -z $found ]] || fail "left while the window is open: $found"

# Exit acts on the key's press: the window is gone before the release, which
# xdotool then cannot send to it (the check below sees the program end).
xdotool key --window "$window" --clearmodifiers alt+x 2>/dev/null || true
program_end "$app_pid" || (($? != 124)) || fail "Exit did not end the program"
app_pid=""
found=$(leftovers none)
[[ -z $found ]] || fail "left after the window closed: $found"
[[ ! -s $session_dir/app.log ]] || fail "the window printed: $(cat "$session_dir/app.log")"
echo "PASS: no bus started, nothing left"
