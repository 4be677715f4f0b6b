# Sourced by the end-to-end scripts: starts Xvfb on a free display and a clean
# per-test home. Exits 77 (skipped) when no X server can be started.

skip() { echo "SKIPPED: $*" >&2; exit 77; }

for tool in Xvfb xdotool xclip; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done

session_dir=$(mktemp -d)
export HOME=$session_dir/home XDG_CONFIG_HOME=$session_dir/config XDG_RUNTIME_DIR=$session_dir/runtime
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY QT_QPA_PLATFORM

display=""
for n in $(seq 91 160); do
  if [[ ! -e /tmp/.X$n-lock && ! -e /tmp/.X11-unix/X$n ]]; then display=$n; break; fi
done
[[ -n $display ]] || skip "no free X display number"
Xvfb ":$display" -screen 0 1024x768x24 -nolisten tcp >"$session_dir/xvfb.log" 2>&1 &
xvfb_pid=$!
app_pid=""
cleanup() {
  [[ -n $app_pid ]] && kill "$app_pid" 2>/dev/null
  kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$session_dir"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [[ -e /tmp/.X11-unix/X$display ]] && break
  kill -0 "$xvfb_pid" 2>/dev/null || skip "Xvfb could not start: $(tail -1 "$session_dir/xvfb.log")"
  sleep 0.05
done
[[ -e /tmp/.X11-unix/X$display ]] || skip "Xvfb did not open display :$display"
export DISPLAY=:$display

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
