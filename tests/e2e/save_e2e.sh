#!/usr/bin/env bash
# End to end under Xvfb: run quorva on a small folder, press Save with its
# accelerator Alt+S, type a path into the real save dialog, press Enter, and
# check the saved file byte for byte against the pane's copied text in
# GB18030 and against md5sum.
#   save_e2e.sh QUORVA_BINARY
# Exit status 77 (skipped) only when Xvfb cannot start (xvfb_session.sh).
set -euo pipefail
quorva=$1
source "$(dirname "$0")/xvfb_session.sh"
work=$session_dir/files
fail() { echo "FAIL: $*" >&2; exit 1; }


for tool in iconv md5sum; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/deps.sh installs it)"
done

mkdir -p "$work/in" "$work/out"
printf 'hello\n' >"$work/in/a.txt"
printf '\x00\x01binary' >"$work/in/中文.bin"
printf 'cert\n' >"$work/in/Főtanúsítvány.crt"
saved=$work/out/saved.txt

"$quorva" "$work/in" >"$work/app.log" 2>&1 &
app_pid=$!
window=$(main_window "$app_pid") ||
  fail "the main window did not appear: $(cat "$work/app.log")"

# Save is enabled once the run has ended: press Alt+S until a dialog shows
# (a while after each press, so that the next cannot reach the dialog).
dialog_shown() {
  xdotool windowfocus --sync "$window" 2>/dev/null || true
  xdotool key --clearmodifiers alt+s
  local shown_by=$((SECONDS + 2))
  while ((SECONDS < shown_by)); do
    dialog=$(shown_window "$app_pid" . "$window") && return 0
    sleep 0.05
  done
  return 1
}
until_true dialog_shown || fail "Alt+S opened no save dialog"

# The name field has the focus with the proposed name: replace it and confirm.
xdotool windowfocus --sync "$dialog" 2>/dev/null || true
xdotool key --clearmodifiers ctrl+a
xdotool type --delay 20 "$saved"
xdotool key Return
# The file is put in place whole, once written.
until_true test -s "$saved" || fail "nothing was saved at $saved"
no_dialog "$app_pid" "$window" || fail "the save dialog stayed"

# The same characters through Copy (Alt+C), in GB18030.
xdotool windowfocus --sync "$window" 2>/dev/null || true
xdotool key --clearmodifiers alt+c
until_true sh -c 'xclip -o -selection clipboard >/dev/null 2>&1' || fail "Copy put nothing on the clipboard"
xclip -o -selection clipboard | iconv -f UTF-8 -t GB18030 >"$work/copied.gb18030"
cmp "$saved" "$work/copied.gb18030" || fail "saved bytes differ from the copied text in GB18030"

# Facts that do not depend on the program: GBK label first (no byte-order
# mark), the upper-case MD5 of a.txt, the Chinese name in GBK, CR LF only,
# and the empty line after the last block.
[[ $(head -c 10 "$saved" | od -An -tx1 | tr -d ' \n') == cec4bcfec3fbb3c6a3ba ]] ||
  fail "the file does not start with 文件名称： in code page 936"
md5=$(md5sum "$work/in/a.txt" | cut -c1-32 | tr a-f A-F)
grep -q "$md5" "$saved" || fail "MD5 $md5 of a.txt missing"
grep -q "$(printf '\xd6\xd0\xce\xc4.bin')" "$saved" || fail "中文.bin missing in code page 936"
# ő is no character of code page 936: GB18030's four bytes for it, not "?".
grep -q "$(printf 'F\x81\x30\x93\x32tan\xa8\xb2s\xa8\xaatv\xa8\xa2ny.crt')" "$saved" ||
  fail "Főtanúsítvány.crt missing in GB18030"
LC_ALL=C sed 's/\r$//; s/$/\r/' "$saved" | cmp -s - "$saved" || fail "a line break is not CR LF"
[[ $(tail -c 4 "$saved" | od -An -tx1 | tr -d ' \n') == 0d0a0d0a ]] || fail "the file does not end with CR LF CR LF"
echo "PASS: $(wc -c <"$saved") bytes saved through the dialog"
