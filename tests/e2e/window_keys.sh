#!/usr/bin/env bash
# Runs window_keys_test against an X server of its own (Xvfb), so that the
# keys, the focus and the clipboard are the real X ones.
# Usage: window_keys.sh WINDOW_KEYS_TEST
set -euo pipefail
test_binary=$1
source "$(dirname "$0")/xvfb_session.sh"
status=0
QT_QPA_PLATFORM=xcb "$test_binary" || status=$?
exit "$status"
