#!/usr/bin/env bash
# The packaged window, unpacked into a scratch root, has no INI file beside it,
# so the option boxes go to the per-user store: a box changed before Exit is
# in registry.reg afterwards, nothing is written beside the program, and the
# program prints no warning. Exits 77 (skipped) when no X server can be started.
# Usage: deb_installed_options.sh DEB_DIR XVFB_SESSION_SH
set -euo pipefail
deb=$(echo "$1"/quorva_*.deb)
[[ -f $deb ]] || { echo "FAIL: no package in $1" >&2; exit 1; }
source "$2"
root=$session_dir/root
dpkg -x "$deb" "$root"
quorva=$root/usr/bin/quorva

"$quorva" >"$session_dir/app.log" 2>&1 &
app_pid=$!
window=$(main_window "$app_pid") || { echo "FAIL: no window appeared" >&2; cat "$session_dir/app.log" >&2; exit 1; }
xdotool windowfocus --sync "$window"
# Alt+M clears the MD5 box; Alt+X is Exit, which saves the changed boxes.
# The keys are taken in the order typed.
xdotool key --clearmodifiers alt+m
xdotool key --clearmodifiers alt+x
program_end "$app_pid" || { echo "FAIL: Exit did not end the program, or it ended with status $?" >&2; exit 1; }
app_pid=""

hive=$XDG_CONFIG_HOME/Quorva/registry.reg
[[ -f $hive ]] || { echo "FAIL: no $hive" >&2; exit 1; }
# A registry export: UTF-16 with CR LF line ends.
values=$(iconv -f UTF-16 -t UTF-8 "$hive" | tr -d '\r')
grep -qx '"MD5"=dword:00000000' <<<"$values" || { echo "FAIL: MD5 is not cleared in the hive:" >&2; echo "$values" >&2; exit 1; }
grep -qx '"SHA1"=dword:00000001' <<<"$values" || { echo "FAIL: SHA1 is not kept in the hive:" >&2; echo "$values" >&2; exit 1; }
leftovers=$(ls -A "$root/usr/bin" | grep -vxE 'quorva|quorva-cli' || true)
[[ -z $leftovers ]] || { echo "FAIL: written beside the program: $leftovers" >&2; exit 1; }
[[ ! -s $session_dir/app.log ]] || { echo "FAIL: the program printed:" >&2; cat "$session_dir/app.log" >&2; exit 1; }
echo "PASS: the options went to $hive, silently"
