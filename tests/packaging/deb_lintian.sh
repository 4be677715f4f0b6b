#!/usr/bin/env bash
# Debian's own checker finds no error in the package; its other tags are shown.
# Usage: deb_lintian.sh DEB_DIR
set -euo pipefail
deb=$(echo "$1"/quorva_*.deb)
[[ -f $deb ]] || { echo "FAIL: no package in $1" >&2; exit 1; }
command -v lintian >/dev/null || { echo "FAIL: lintian is not installed (scripts/deps.sh)" >&2; exit 1; }
lintian --fail-on error --display-info --tag-display-limit 0 "$deb"
echo "PASS: lintian reports no error"
