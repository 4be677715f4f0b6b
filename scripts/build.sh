#!/usr/bin/env bash
# Configures and builds into build/ (or $QUORVA_BUILD_DIR), on every core the
# build may use (or $QUORVA_JOBS). Arguments go to CMake. QUORVA_BUILD_TARGETS
# names the targets to build (default: all of them).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${QUORVA_BUILD_DIR:-build}
read -r -a targets <<<"${QUORVA_BUILD_TARGETS:-}"
cmake -S . -B "$build_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build_dir" -j"${QUORVA_JOBS:-$(nproc)}" ${targets[@]+--target "${targets[@]}"}
