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
}

field_text() { copied_by ctrl+a ctrl+c; }  # the field's whole text, through its own select-all and copy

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
# Copy is enabled once the run has ended.
block_copied() {
  xdotool key --clearmodifiers alt+c
  sleep 0.1
  [[ $(clipboard) == *"${md5^^}"* ]]
}
until_true block_copied || fail "Alt+C never copied the run's block: '$(clipboard)'"
xdotool type --delay 10 "$md5"
found=$(copied_by alt+n ctrl+c)
[[ $found == "${md5^^}" ]] || fail "Alt+N did not select the MD5 in the pane (clipboard: '$found')"
# Clear and Copy typed back to back (12 ms apart): Clear has disabled Copy
# by the time Copy is typed, so the clipboard keeps what the user put there.
# Looked at once Alt+X after them has ended the program: a clipboard the
# program had taken would be empty then.
printf 'kept by the user' | xclip -selection clipboard
until_true clipboard_is 'kept by the user'
xdotool key --clearmodifiers alt+e alt+c alt+x
program_end "$app_pid" || fail "Alt+X did not end the program (status $?)"
app_pid=""
kept=$(clipboard)
[[ $kept == 'kept by the user' ]] || fail "Alt+E, Alt+C replaced the clipboard with '$kept'"
echo "PASS: disabled accelerators typed nothing; Browse, Copy, Find and Exit answered theirs"
