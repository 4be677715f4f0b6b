#!/usr/bin/env bash
# Debian's own checker finds no error in the package, and nothing at warning
# level or above about its manual pages (troff messages included: a source
# line that troff takes for a request loses text); its other tags are shown.
# Usage: deb_lintian.sh DEB_DIR
set -euo pipefail
deb=$(echo "$1"/quorva_*.deb)
[[ -f $deb ]] || { echo "FAIL: no package in $1" >&2; exit 1; }
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (scripts/deps.sh)" >&2; exit 1; }
status=0
report=$(lintian --fail-on error --display-info --tag-display-limit 0 "$deb" 2>&1) || status=$?
printf '%s\n' "$report"
(( status == 0 )) || { echo "FAIL: lintian reports an error" >&2; exit 1; }
if manual=$(grep -E '^[EW]: [^ ]+ (groff-message|manpage-[^ ]*|[^ ]+ .*usr/share/man/)' <<<"$report"); then
  printf 'FAIL: lintian warns about a manual page:\n%s\n' "$manual" >&2
  exit 1
fi
echo "PASS: lintian reports no error and no warning about the manual pages"
