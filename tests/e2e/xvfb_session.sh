# The one X harness, sourced by the end-to-end scripts and scripts/screenshot.sh:
# a clean per-session home and config folder and an Xvfb of its own. Xvfb picks
# a free display itself and reports it through -displayfd, so sessions started
# side by side (ctest -j2) never race for a display number. Exits 77 (skipped)
# when no X server can be started. Leaves session_dir and DISPLAY; app_pid,
# once set to the program under test, is ended on exit.

skip() { echo "SKIPPED: $*" >&2; exit 77; }

for tool in Xvfb xdotool xclip; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

session_dir=$(mktemp -d)
export HOME=$session_dir/home XDG_CONFIG_HOME=$session_dir/config XDG_RUNTIME_DIR=$session_dir/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM

app_pid=""
xvfb_pid=""
cleanup() {
  local pid
  for pid in $app_pid $xvfb_pid; do
    kill "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  rm -rf "$session_dir"
}
trap cleanup EXIT

# -noreset: an X server resets when its last client leaves and refuses
# connections meanwhile, so a program started just after another one ended
# (the scripts start the window several times) could find no display.
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$session_dir/display" >"$session_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
# Xvfb writes the number once the display accepts clients.
for _ in $(seq 400); do
  [[ -s $session_dir/display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || skip "Xvfb could not start: $(tail -1 "$session_dir/xvfb.log")"
  sleep 0.05
done
[[ -s $session_dir/display ]] || skip "Xvfb reported no display"
export DISPLAY=:$(head -n 1 "$session_dir/display")

# Waits for the main window of the program with pid $1; prints its id.
main_window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --pid "$1" --name 'Hash校验工具' 2>/dev/null | tail -1) || true
    if [[ -n $id ]]; then echo "$id"; return 0; fi
    sleep 0.05
  done
  return 1
}

# Waits for a visible window of the program with pid $1 other than window $2,
# such as a dialog; prints its id.
dialog_window() {
  local id
  for _ in $(seq 200); do
    id=$(xdotool search --onlyvisible --pid "$1" --name '.' 2>/dev/null | grep -vx "$2" | tail -1) || true
    if [[ -n $id ]]; then echo "$id"; return 0; fi
    sleep 0.05
  done
  return 1
}

# True once no window of the program with pid $1 other than window $2 is shown.
no_dialog() {
  for _ in $(seq 100); do
    xdotool search --onlyvisible --pid "$1" --name '.' 2>/dev/null | grep -qvx "$2" || return 0
    sleep 0.05
  done
  return 1
}

# Presses Copy (Alt+C) in window $1 until the clipboard holds text: Copy is
# disabled while a run goes on, so that happens once the run is over. 20 s at most.
copy_after_run() {
  xdotool windowfocus --sync "$1"
  for _ in $(seq 200); do
    xdotool key --clearmodifiers alt+c
    sleep 0.1
    [[ -n $(xclip -o -selection clipboard 2>/dev/null) ]] && return 0
  done
  return 1
}

# Waits up to 10 s for the program with pid $1 to end, then returns its status.
program_end() {
  for _ in $(seq 200); do kill -0 "$1" 2>/dev/null || break; sleep 0.05; done
  kill -0 "$1" 2>/dev/null && return 124
  wait "$1"
}
