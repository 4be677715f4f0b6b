#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
bash "$here/scripts/deps.sh"
bash "$here/scripts/build.sh"
build_dir=${QUORVA_BUILD_DIR:-$here/build}
[[ $build_dir = /* ]] || build_dir=$here/$build_dir
cd "$build_dir"
ctest --output-on-failure -j2 --timeout 600
