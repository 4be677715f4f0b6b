#!/usr/bin/env bash
# The real window under Xvfb, keys pressed with the focus in the compare field.
# Before the first run Copy, Clear, Save, Stop and Find are disabled: their
# Alt+letters, and one that no control has, type nothing into the field. The
# enabled accelerators act: Alt+B opens the open dialog, Alt+N finds the field's
# text once a run has enabled Find, Alt+X ends the program.
# Usage: window_accelerators.sh QUORVA
set -euo pipefail
quorva=$1
source "$(dirname "$0")/xvfb_session.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

# Clicks into the compare field (left 56, top 287, 361 x 20 in the window).
focus_compare_field() {
  xdotool windowfocus --sync "$1"
  xdotool mousemove --window "$1" 200 297 click 1
  sleep 0.2
}

field_text() {  # the field's whole text, through its own select-all and copy
  xdotool key --clearmodifiers ctrl+a ctrl+c
  sleep 0.2
  xclip -o -selection clipboard 2>/dev/null || true
}

"$quorva" >"$session_dir/app.log" 2>&1 &
app_pid=$!
window=$(main_window "$app_pid") || fail "no window appeared: $(cat "$session_dir/app.log")"
focus_compare_field "$window"
xdotool type --delay 20 abc
for key in alt+c alt+e alt+s alt+a alt+n alt+q; do
  xdotool key --clearmodifiers "$key"
  sleep 0.1
done
xdotool type --delay 20 def
text=$(field_text)
[[ $text == abcdef ]] || fail "the compare field holds '$text' after disabled accelerators, not 'abcdef'"

xdotool key --clearmodifiers alt+b
dialog=$(dialog_window "$app_pid" "$window") || fail "Alt+B opened no dialog"
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key Escape
no_dialog "$app_pid" "$window" || fail "Escape left the open dialog shown"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+x
program_end "$app_pid" || fail "Alt+X did not end the program (status $?)"
app_pid=""

# After the run Copy and Find are enabled and answer their letters from the
# field: Alt+C copies the block, Alt+N finds the checksum typed in lower case
# and selects it in the pane, from where Ctrl+C copies it.
file=$session_dir/file.bin
head -c 100000 /dev/urandom >"$file"
md5=$(md5sum "$file" | cut -c1-32)
"$quorva" "$file" >"$session_dir/app.log" 2>&1 &
app_pid=$!
window=$(main_window "$app_pid") || fail "no window appeared: $(cat "$session_dir/app.log")"
focus_compare_field "$window"
copied=""
for _ in $(seq 100); do
  xdotool key --clearmodifiers alt+c
  sleep 0.1
  copied=$(xclip -o -selection clipboard 2>/dev/null || true)
  [[ $copied == *"${md5^^}"* ]] && break
done
[[ $copied == *"${md5^^}"* ]] || fail "Alt+C never copied the run's block"
xdotool type --delay 10 "$md5"
xdotool key --clearmodifiers alt+n
sleep 0.3
xdotool key --clearmodifiers ctrl+c
sleep 0.2
found=$(xclip -o -selection clipboard 2>/dev/null || true)
[[ $found == "${md5^^}" ]] || fail "Alt+N did not select the MD5 in the pane (clipboard: '$found')"
# Clear and Copy typed back to back (12 ms apart): Clear has disabled Copy
# by the time Copy is typed, so the clipboard keeps what the user put there.
printf 'kept by the user' | xclip -selection clipboard
xdotool key --clearmodifiers alt+e alt+c
sleep 0.5
kept=$(xclip -o -selection clipboard 2>/dev/null || true)
[[ $kept == 'kept by the user' ]] || fail "Alt+E, Alt+C replaced the clipboard with '$kept'"
xdotool key --clearmodifiers alt+x
program_end "$app_pid" || fail "Alt+X did not end the program (status $?)"
app_pid=""
echo "PASS: disabled accelerators typed nothing; Browse, Copy, Find and Exit answered theirs"
