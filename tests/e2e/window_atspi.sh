#!/usr/bin/env bash
# What a screen reader is told of the real window, over the real AT-SPI bus
# (at-spi2-core) of a private session bus: after a run the pane's text is
# the text Copy gives; the bars and the compare field carry their labels'
# names; a selection made with the keyboard and a Clear are reported; the
# Browse dialog speaks Chinese; Alt+R after a run toggles CB_CRC32 and starts
# no run; Shift+F10, the Menu key and the ShowMenu action open the pane's menu.
# Usage: window_atspi.sh QUORVA ATSPI_PROBE
set -euo pipefail
quorva=$1
probe=$2
source "$(dirname "$0")/xvfb_session.sh"
export LC_ALL=C.UTF-8
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x /usr/libexec/at-spi-bus-launcher ]] || fail "at-spi2-core is not installed (scripts/deps.sh installs it)"

# A session bus of this test's own; it starts the accessibility bus on demand.
bus_pid=""
read -r DBUS_SESSION_BUS_ADDRESS bus_pid < <(dbus-daemon --session --fork --print-address=1 --print-pid=1 | paste -sd' ')
export DBUS_SESSION_BUS_ADDRESS
trap '[[ -n $bus_pid ]] && kill "$bus_pid" 2>/dev/null; cleanup' EXIT
export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1

work=$session_dir/files
mkdir -p "$work"
printf 'first file\n' >"$work/one.txt"
printf 'second file, a little longer\n' >"$work/中文.txt"
"$quorva" "$work/one.txt" "$work/中文.txt" >"$session_dir/app.log" 2>&1 &
app_pid=$!
window=$(main_window "$app_pid") || fail "no window appeared: $(cat "$session_dir/app.log")"

tree() { "$probe" tree "$app_pid"; }
# A run is over once Btn_Stop offers to start one; leaves the tree in tree.txt.
tree_shows() {  # an extended regular expression for a line of the tree
  tree >"$session_dir/tree.txt"
  grep -Eq "$1" "$session_dir/tree.txt"
}
wait_for_run_end() {
  until_true tree_shows '^ *push button "开始\(R\)"( focused)?$' && return 0
  cat "$session_dir/tree.txt" >&2
  fail "the run did not end"
}
wait_for_run_end
for expected in 'progress bar "进度："' 'progress bar "完成："' 'text "比较："' 'text "校验结果"'; do
  grep -q "^ *$expected\$" "$session_dir/tree.txt" || { cat "$session_dir/tree.txt" >&2; fail "no $expected"; }
done

# The pane's text is what Copy puts on the clipboard, line breaks aside.
"$probe" text "$app_pid" 校验结果 >"$session_dir/pane.txt"
xdotool windowfocus --sync "$window"
xdotool key --clearmodifiers alt+c
pane_copied() {
  clipboard | tr -d '\r' >"$session_dir/copied.txt"
  cmp -s "$session_dir/pane.txt" "$session_dir/copied.txt"
}
until_true pane_copied || true
grep -q '^MD5' "$session_dir/pane.txt" || fail "the pane's text holds no digest: $(cat "$session_dir/pane.txt")"
cmp -s "$session_dir/pane.txt" "$session_dir/copied.txt" ||
  { diff "$session_dir/pane.txt" "$session_dir/copied.txt" >&2; fail "the pane's text differs from the copied text"; }

# A selection of the first two lines, made with the keyboard.
xdotool mousemove --window "$window" 100 30 click 1
xdotool key --clearmodifiers ctrl+Home shift+Down shift+End
first=$(sed -n 1p "$session_dir/pane.txt")
second=$(sed -n 2p "$session_dir/pane.txt")
end=$((${#first} + 1 + ${#second}))
pane_selection() { "$probe" selection "$app_pid" 校验结果 | paste -sd' '; }
until_true eval '[[ $(pane_selection) == "caret $end selection 0 $end" ]]' || true
selection=$(pane_selection)
[[ $selection == "caret $end selection 0 $end" ]] || fail "keyboard selection reported as '$selection', not 0 to $end"

# The popup menu from the keyboard and from the screen reader's ShowMenu
# action: a screen reader hears the menu take the focus and its items as the
# arrows move through them (with the selection above, Copy comes first).
watch_menu() {
  "$probe" focus "$app_pid" 10 >"$session_dir/focus.txt" &
  local watch_pid=$!
  until_true grep -q ready "$session_dir/focus.txt" || fail "the probe did not start listening"
  sleep 0.5
  "$@"
  sleep 0.3
  xdotool key --clearmodifiers Down
  wait "$watch_pid" || fail "no menu item took the focus after $*: $(cat "$session_dir/focus.txt")"
  grep -qx 'menu item "复制(C)"' "$session_dir/focus.txt" || fail "the menu after $* read $(cat "$session_dir/focus.txt")"
  xdotool key --clearmodifiers Escape
  sleep 0.3
}
watch_menu xdotool key --clearmodifiers shift+F10
watch_menu xdotool key --clearmodifiers Menu
watch_menu "$probe" action "$app_pid" 校验结果 ShowMenu
# The menu closed again and left the selection as it was.
selection=$("$probe" selection "$app_pid" 校验结果 | paste -sd' ')
[[ $selection == "caret $end selection 0 $end" ]] || fail "the menu changed the selection to '$selection'"

# Reports the first text change of the pane after the action "$@" into events.txt.
watch_text_change() {
  "$probe" watch "$app_pid" 校验结果 10 >"$session_dir/events.txt" &
  local watch_pid=$!
  until_true grep -q ready "$session_dir/events.txt" || fail "the probe did not start listening"
  sleep 0.5  # the program learns of the new listener from the registry
  "$@"
  wait "$watch_pid" || fail "no text change was reported after $*: $(cat "$session_dir/events.txt")"
}

# Clear is reported as the removal of the whole text.
watch_text_change xdotool key --clearmodifiers alt+e
chars=$(wc -m <"$session_dir/pane.txt")
grep -qx "delete 0 $chars" "$session_dir/events.txt" || fail "Clear was reported as $(tail -1 "$session_dir/events.txt"), not delete 0 $chars"

# Alt+R after a run: CB_CRC32 takes the focus and toggles; no run starts, so
# the cleared pane stays empty.
xdotool key --clearmodifiers alt+r
until_true tree_shows '^ *check box "CRC32\(R\)" focused$' ||
  { grep 'CRC32\|开始' "$session_dir/tree.txt" >&2; fail "Alt+R did not give CB_CRC32 the focus and clear it"; }
grep -q 'push button "开始(R)"' "$session_dir/tree.txt" || fail "Alt+R started a run"
[[ -z $("$probe" text "$app_pid" 校验结果) ]] || fail "Alt+R added text to the pane"

# Start, clicked, runs the list again: its first block is reported as inserted.
watch_text_change xdotool mousemove --window "$window" 370 337 click 1
grep -q '^insert 0 [1-9]' "$session_dir/events.txt" || fail "the new block was reported as $(tail -1 "$session_dir/events.txt")"
wait_for_run_end

# Browse opens Qt's file dialog in Chinese.
xdotool key --clearmodifiers alt+b
dialog=$(until_true shown_window "$app_pid" '^打开$') || fail "Browse opened no dialog titled 打开"
# The dialog's window can be mapped before its accessible objects reach the
# bus, so the tree is read again until the dialog is in it.
dialog_lines=('push button "打开(O)" disabled' 'push button "取消"' 'label "查找范围："' 'label "文件名称(N)："')
dialog_in_tree() {
  tree >"$session_dir/tree.txt"
  missing=""
  for expected in "${dialog_lines[@]}"; do
    grep -q "^ *$expected\$" "$session_dir/tree.txt" || { missing=$expected; return 1; }
  done
}
until_true dialog_in_tree || { cat "$session_dir/tree.txt" >&2; fail "the dialog has no $missing"; }
xdotool key --clearmodifiers Escape
echo "PASS: the pane's $chars characters, names, selection, its menu, Clear, Alt+R, a new run and the dialog reach AT-SPI"
