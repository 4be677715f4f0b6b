#!/usr/bin/env bash
# The real window as a desktop shows it, under a real X server: its icon is
# set for task bars (_NET_WM_ICON) without any installation, and a triple
# click in the pane selects a whole line and offers it as the X11 primary
# selection, for a middle-click paste elsewhere.
# Usage: window_desktop.sh QUORVA
set -euo pipefail
quorva=$1
source "$(dirname "$0")/xvfb_session.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v xprop >/dev/null || fail "xprop is not installed (scripts/deps.sh installs x11-utils)"

work=$session_dir/files
mkdir -p "$work"
printf 'first file\n' >"$work/one.txt"
# One block: the pane shows it whole, from its first row.
"$quorva" "$work/one.txt" >"$session_dir/app.log" 2>&1 &
app_pid=$!
window=$(main_window "$app_pid") || fail "no window appeared: $(cat "$session_dir/app.log")"

icons=$(xprop -id "$window" _NET_WM_ICON | grep -o 'Icon ([0-9]* x [0-9]*)' | paste -sd' ')
for size in 16 24 32 48 64; do
  [[ $icons == *"Icon ($size x $size)"* ]] || fail "_NET_WM_ICON lacks the $size-pixel picture (has: ${icons:-nothing})"
done

copy_after_run "$window" || true
first_line=$(xclip -o -selection clipboard | head -1 | tr -d '\r')
[[ -n $first_line ]] || fail "the run gave no text"

# Three clicks on the pane's first row (the pane starts 8 pixels in).
xdotool mousemove --window "$window" 60 15 click --repeat 3 --delay 80 1
until_true eval '[[ $(clipboard primary) == "$first_line" ]]' || true
xclip -o -selection primary >"$session_dir/primary.txt" 2>/dev/null || fail "the triple click set no primary selection"
printf '%s\n' "$first_line" | cmp -s - "$session_dir/primary.txt" ||
  fail "the primary selection is '$(cat -A "$session_dir/primary.txt")', not the first line '$first_line' with its line break"
echo "PASS: icon sizes ${icons//Icon /}; the triple click offered '$first_line'"
