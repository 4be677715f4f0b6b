#!/usr/bin/env bash
# The real window under a real X server: paths on the command line start a run;
# once it has ended the Copy accelerator puts exactly the blocks on the
# clipboard (the console front-end's blocks with CR LF line ends), and the Exit
# accelerator ends the program.
# Usage: window_copy.sh QUORVA QUORVA_CLI
set -euo pipefail
quorva=$1
cli=$2
source "$(dirname "$0")/xvfb_session.sh"

work=$session_dir/files
mkdir -p "$work/folder/sub" "$work/folder/.hidden"
printf 'first file\n' >"$work/one.txt"
head -c 7000000 /dev/urandom >"$work/folder/sub/two chunks.bin"
printf '' >"$work/folder/empty"
printf 'hidden\n' >"$work/folder/.hidden/skipped"
printf 'dot\n' >"$work/folder/.dotfile"
paths=("$work/one.txt" "$work/folder" "$work/missing")

expected=$session_dir/expected.txt
"$cli" "${paths[@]}" | sed 's/$/\r/' >"$expected" || true
[[ -s $expected ]] || { echo "FAIL: the console front-end gave nothing" >&2; exit 1; }

"$quorva" "${paths[@]}" >"$session_dir/app.log" 2>&1 &
app_pid=$!
window=$(main_window "$app_pid") || { echo "FAIL: no window appeared" >&2; cat "$session_dir/app.log" >&2; exit 1; }
xdotool windowfocus --sync "$window"

# Copy is disabled until the run has ended, so the accelerator does nothing before.
actual=$session_dir/actual.txt
copy_after_run "$window" || true
xclip -o -selection clipboard -target UTF8_STRING >"$actual" 2>/dev/null || true
if ! cmp -s "$expected" "$actual"; then
  echo "FAIL: the clipboard differs from the blocks" >&2
  diff <(cat -A "$expected") <(cat -A "$actual") >&2 || true
  exit 1
fi
md5=$(md5sum "$work/folder/sub/two chunks.bin" | cut -c1-32 | tr a-f A-F)
grep -q "MD5     ：$md5" "$actual" || { echo "FAIL: md5sum's value is not on the clipboard" >&2; exit 1; }

xdotool key --clearmodifiers alt+x
program_end "$app_pid" || { echo "FAIL: Exit did not end the program, or it ended with status $?" >&2; exit 1; }
app_pid=""
echo "PASS: clipboard holds the $(grep -c '^文件名称\|^打开失败' "$actual") blocks"
