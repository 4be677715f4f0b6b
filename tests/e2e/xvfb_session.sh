# The one X harness, sourced by the end-to-end scripts and scripts/screenshot.sh:
# a clean per-session home and config folder and an Xvfb of its own. Xvfb picks
# a free display itself and reports it through -displayfd, so sessions started
# side by side (ctest -j2) never race for a display number. Exits 77 (skipped)
# when no X server can be started. Leaves session_dir and DISPLAY; app_pid,
# once set to the program under test, is ended on exit.

skip() { echo "SKIPPED: $*" >&2; exit 77; }

# How long a wait below lasts at most: only a failure waits that long, so it
# can be generous on a busy machine.
wait_seconds=${QUORVA_E2E_WAIT_SECONDS:-60}

# Runs a command every 0.05 s until it succeeds, for wait_seconds at most;
# false if it never did.
until_true() {
  local deadline=$((SECONDS + wait_seconds))
  until "$@"; do
    ((SECONDS < deadline)) || return 1
    sleep 0.05
  done
}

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
xvfb_ready() {
  [[ -s $session_dir/display ]] && return 0
  kill -0 "$xvfb_pid" 2>/dev/null || skip "Xvfb could not start: $(tail -1 "$session_dir/xvfb.log")"
  return 1
}
until_true xvfb_ready || skip "Xvfb reported no display"
export DISPLAY=:$(head -n 1 "$session_dir/display")

# The newest visible window of the program with pid $1 named like $2 and other
# than window $3, if any; prints its id.
shown_window() {
  local id
  id=$(xdotool search --onlyvisible --pid "$1" --name "$2" 2>/dev/null | grep -vx "${3:-none}" | tail -1) || true
  [[ -n $id ]] && echo "$id"
}

# Waits for the main window of the program with pid $1; prints its id.
main_window() { until_true shown_window "$1" 'Hash校验工具'; }

# Waits for a visible window of the program with pid $1 other than window $2,
# such as a dialog; prints its id.
dialog_window() { until_true shown_window "$1" '.' "$2"; }

# True once no window of the program with pid $1 other than window $2 is shown.
no_dialog() { until_true no_window_but "$1" "$2"; }
no_window_but() { ! shown_window "$1" . "$2" >/dev/null; }

# Presses Copy (Alt+C) in window $1 until the clipboard holds text: Copy is
# disabled while a run goes on, so that happens once the run is over.
copy_after_run() {
  xdotool windowfocus --sync "$1"
  local deadline=$((SECONDS + wait_seconds))
  while ((SECONDS < deadline)); do
    xdotool key --clearmodifiers alt+c
    sleep 0.1
    [[ -n $(xclip -o -selection clipboard 2>/dev/null) ]] && return 0
  done
  return 1
}

# The clipboard's text (selection $1, default the clipboard), or nothing.
clipboard() { xclip -o -selection "${1:-clipboard}" 2>/dev/null || true; }

# Puts a text on the clipboard that the program never writes, presses the keys
# given in the window with the focus, and waits until the clipboard holds
# something else; prints it. The program takes keys in the order typed, so
# the keys before (a copy last) have all been taken by then.
copied_by() {
  local unset='nothing copied yet'
  printf '%s' "$unset" | xclip -selection clipboard
  until_true clipboard_is "$unset"
  xdotool key --clearmodifiers "$@"
  until_true eval '! clipboard_is "$unset"' || true
  clipboard
}
clipboard_is() { [[ $(clipboard) == "$1" ]]; }

# Waits for the program with pid $1 to end, then returns its status (124:
# it did not end).
program_end() {
  until_true program_gone "$1" || return 124
  wait "$1"
}
program_gone() { ! kill -0 "$1" 2>/dev/null
}
