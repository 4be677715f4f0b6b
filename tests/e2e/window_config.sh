#!/usr/bin/env bash
# The real window under Xvfb writes nothing to the user's config folder unless
# an option box changed: a run, Browse, Save and Exit leave it empty (Qt's file
# dialogs keep their history in memory, no QtProject.conf). A changed box is
# saved at Exit to Quorva/registry.reg alone: a registry export in UTF-16LE
# with a byte order mark and CR LF line ends.
# Usage: window_config.sh QUORVA
set -euo pipefail
source "$(dirname "$0")/xvfb_session.sh"
fail() { echo "FAIL: $*" >&2; exit 1; }

# A copy of the program, so that no quorva.ini can stand beside it.
quorva=$session_dir/bin/quorva
mkdir -p "$session_dir/bin" "$session_dir/in" "$session_dir/out"
cp "$1" "$quorva"
printf 'first\n' >"$session_dir/in/a.txt"
printf 'second\n' >"$session_dir/in/b.txt"

config_files() { (cd "$XDG_CONFIG_HOME" && find . -mindepth 1 | sort); }

# Presses $2 in window $1 until a dialog of the program shows (the button is
# enabled once the run has ended); prints the dialog's id.
press_for_dialog() {
  local dialog
  for _ in $(seq 50); do
    xdotool windowfocus --sync "$1" 2>/dev/null || true
    xdotool key --clearmodifiers "$2"
    # Wait before pressing again: the dialog's own buttons answer Alt+letters too.
    for _ in $(seq 10); do
      sleep 0.1
      if dialog=$(xdotool search --onlyvisible --pid "$app_pid" --name '.' 2>/dev/null | grep -vx "$1" | tail -1); then
        echo "$dialog"
        return 0
      fi
    done
  done
  return 1
}

# Types a path into the dialog's name field and confirms it; the first Return
# may only take the name field's completion.
answer_dialog() {
  local dialog=$1
  xdotool windowfocus --sync "$dialog" 2>/dev/null || true
  # The dialog's name field has the focus once the dialog has it.
  until_true eval '[[ $(xdotool getwindowfocus 2>/dev/null) == "$dialog" ]]' || return 1
  xdotool key --clearmodifiers ctrl+a
  xdotool type --delay 10 "$2"
  local gone
  for _ in $(seq 5); do
    xdotool key Return
    gone=$(( SECONDS + 5 ))
    while ((SECONDS < gone)); do
      xdotool search --onlyvisible --pid "$app_pid" --name '.' 2>/dev/null | grep -qx "$1" || return 0
      sleep 0.05
    done
  done
  return 1
}

"$quorva" "$session_dir/in/a.txt" >"$session_dir/app.log" 2>&1 &
app_pid=$!
window=$(main_window "$app_pid") || fail "no window appeared: $(cat "$session_dir/app.log")"
dialog=$(press_for_dialog "$window" alt+b) || fail "Alt+B opened no dialog"
answer_dialog "$dialog" "$session_dir/in/b.txt" || fail "the open dialog stayed"
saved=$session_dir/out/saved.txt
dialog=$(press_for_dialog "$window" alt+s) || fail "Alt+S opened no dialog"
answer_dialog "$dialog" "$saved" || fail "the save dialog stayed"
until_true test -s "$saved" || fail "nothing was saved at $saved"
grep -qa 'b\.txt' "$saved" || fail "the run on the file chosen with Browse is not in the saved text"
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers alt+x
program_end "$app_pid" || fail "Alt+X did not end the program (status $?)"
app_pid=""
[[ -z $(config_files) ]] || fail "unchanged boxes, yet the config folder holds: $(config_files | tr '\n' ' ')"

# Alt+P clears the path box; Exit saves the states, and nothing else.
"$quorva" >"$session_dir/app.log" 2>&1 &
app_pid=$!
window=$(main_window "$app_pid") || fail "no window appeared: $(cat "$session_dir/app.log")"
xdotool windowfocus --sync "$window"
# Taken in the order typed: Alt+P before Alt+X.
xdotool key --clearmodifiers alt+p
xdotool key --clearmodifiers alt+x
program_end "$app_pid" || fail "Alt+X did not end the program (status $?)"
app_pid=""
[[ $(config_files | tr '\n' ' ') == './Quorva ./Quorva/registry.reg ' ]] ||
  fail "a changed box should write Quorva/registry.reg alone, found: $(config_files | tr '\n' ' ')"
expected=$session_dir/expected.reg
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_LOCAL_MACHINE\SOFTWARE\Quorva]' '"Ver"=dword:00000001' '"Time"=dword:00000001' \
  '"MD5"=dword:00000001' '"SHA1"=dword:00000001' '"CRC32"=dword:00000001' \
  '"Path"=dword:00000000' '"Size"=dword:00000001' '' |
  iconv -f UTF-8 -t UTF-16LE | { printf '\xff\xfe'; cat; } >"$expected"
cmp "$expected" "$XDG_CONFIG_HOME/Quorva/registry.reg" || {
  od -c "$XDG_CONFIG_HOME/Quorva/registry.reg" | head -20 >&2
  fail "registry.reg differs from the expected export"
}
echo "PASS: the config folder stayed empty; a changed box wrote registry.reg alone"
