#!/usr/bin/env bash
# Takes a picture of the window after a run under Xvfb: docs/screenshot.png,
# or the file given. Builds quorva and the grab helper first.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$here/docs/screenshot.png}
build_dir=${QUORVA_BUILD_DIR:-$here/build}
[[ $build_dir = /* ]] || build_dir=$here/$build_dir
cmake -S "$here" -B "$build_dir" >/dev/null
cmake --build "$build_dir" -j"${QUORVA_JOBS:-$(nproc)}" --target quorva window_grab >/dev/null
mkdir -p "$(dirname "$out")"

source "$here/tests/e2e/xvfb_session.sh"
cd "$here"
"$build_dir/bin/quorva" README.md packaging >"$session_dir/app.log" 2>&1 &
app_pid=$!
window=$(main_window "$app_pid") || { echo "screenshot.sh: no window appeared" >&2; exit 1; }
copy_after_run "$window" || { echo "screenshot.sh: the run did not end" >&2; exit 1; }
sleep 0.3
"$build_dir/bin/window_grab" "$window" "$out"
echo "screenshot.sh: wrote $out"
