#!/usr/bin/env bash
# Installs what is needed, builds, and starts Quorva on the given paths.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh"
# Only the two programs: the tests and benchmarks are for scripts/test.sh.
QUORVA_BUILD_TARGETS="quorva quorva-cli" bash "$here/scripts/build.sh"
build_dir=${QUORVA_BUILD_DIR:-$here/build}
[[ $build_dir = /* ]] || build_dir=$here/$build_dir
if [[ -x $build_dir/bin/quorva ]]; then
  if [[ -z ${DISPLAY:-} && -z ${WAYLAND_DISPLAY:-} ]]; then
    echo "run.sh: no display is available (DISPLAY and WAYLAND_DISPLAY are unset);" >&2
    echo "run.sh: start it from a desktop session, or use $build_dir/bin/quorva-cli PATH..." >&2
    exit 1
  fi
  exec "$build_dir/bin/quorva" "$@"
fi
exec "$build_dir/bin/quorva-cli" "$@"
