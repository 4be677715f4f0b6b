#!/usr/bin/env bash
# quorva without a display it can reach says so in plain words and exits 1
# (Qt alone would abort with its platform plugin's message, status 134);
# --help and --version need no display.
# Usage: no_display_test.sh QUORVA
set -uo pipefail
quorva=$1
failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
err=$(mktemp)
trap 'rm -f "$err"' EXIT

# A display number no X server serves here.
free=900
while [[ -e /tmp/.X11-unix/X$free ]]; do free=$((free + 1)); done

plain='quorva: no display is available'
while IFS='|' read -r what settings status printed said; do
  # shellcheck disable=SC2086  # settings are words for env
  out=$(env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM $settings "$quorva" ${printed:+"$printed"} 2>"$err")
  got=$?
  ((got == status)) || fail "$what: exit $got, not $status; standard error: $(cat "$err")"
  if [[ -n $said ]]; then
    grep -qF "$said" "$err" || fail "$what: standard error lacks '$said': $(cat "$err")"
    [[ -z $out ]] || fail "$what: printed '$out'"
  else
    [[ -n $out && ! -s $err ]] || fail "$what: printed '$out', standard error: $(cat "$err")"
  fi
done <<TABLE
nothing set||1||$plain (DISPLAY and WAYLAND_DISPLAY are unset)
empty values|DISPLAY= WAYLAND_DISPLAY=|1||$plain (DISPLAY and WAYLAND_DISPLAY are unset)
no X server at DISPLAY|DISPLAY=:$free|1||$plain: the window system cannot be reached (DISPLAY=:$free)
no Wayland compositor|QT_QPA_PLATFORM=wayland WAYLAND_DISPLAY=quorva-none-$free|1||$plain: the window system cannot be reached (QT_QPA_PLATFORM=wayland)
--help||0|--help|
--version||0|--version|
TABLE
((failures == 0)) || exit 1
echo "PASS: no display said plainly with exit 1; --help and --version without one"
