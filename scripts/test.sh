#!/usr/bin/env bash
# Installs what is needed, builds, and runs every test, in stages:
#   plain  the RelWithDebInfo build (build/) and its whole suite
#   asan   a clang build with ASan, UBSan and libFuzzer (build-asan/): the tests
#          but the end-to-end scripts, and a short run of each fuzzer
#   tsan   a clang build with TSan (build-tsan/): the threading tests
# QUORVA_TEST_STAGES="plain tsan" runs some of them (default: all three, in
# that order). A sanitizer's finding fails the run. Each stage says how long it
# took and how much CPU time it used. Builds and tests use every core they may
# (nproc, which taskset narrows), or $QUORVA_JOBS.
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build_dir=${QUORVA_BUILD_DIR:-$here/build}
[[ $build_dir = /* ]] || build_dir=$here/$build_dir
stages=${QUORVA_TEST_STAGES:-plain asan tsan}
source "$here/scripts/sanitizer_env.sh"
jobs=${QUORVA_JOBS:-$(nproc)}

# ccache (from deps.sh) makes a second run cheap; a fresh machine's cache is empty.
launcher=()
command -v ccache >/dev/null && launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)

stage_plain() {
  QUORVA_BUILD_DIR=$build_dir QUORVA_JOBS=$jobs bash "$here/scripts/build.sh" "${launcher[@]}"
  (cd "$build_dir" && ctest --output-on-failure -j"$jobs" --timeout 600)
}

# The sanitizer builds make only what their tests run, at -O1 with line tables
# (cmake/sanitizers.cmake).
configure_sanitizer_build() {
  local dir=$1
  shift
  cmake -S "$here" -B "$dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
    "${launcher[@]}" "$@" >/dev/null
}

stage_asan() {
  local dir=$build_dir-asan
  configure_sanitizer_build "$dir" -DQUORVA_FUZZ=ON -DQUORVA_FUZZ_SECONDS="${QUORVA_FUZZ_SECONDS:-30}"
  cmake --build "$dir" -j"$jobs" --target quorva_tests quorva_fuzzers
  # The end-to-end scripts drive the real programs under Xvfb for minutes
  # each under ASan; the window's own Qt tests cover the same code.
  sanitizer_run "$dir" ctest --output-on-failure -j"$jobs" --timeout 600 -E '^e2e\.'
}

# The threading tests: the engine's (the run, the lanes, the hand-off channel,
# the walk, the ordered hasher) and quorva-cli's, which start it as a program
# by fork and exec (tests/support/child_process.h).
stage_tsan() {
  local dir=$build_dir-tsan
  configure_sanitizer_build "$dir" -DQUORVA_TSAN=ON
  cmake --build "$dir" -j"$jobs" --target engine_tests cli_tests
  sanitizer_run "$dir" ctest --output-on-failure -j"$jobs" --timeout 600 -L '^(engine_tests|cli_tests)$'
}

bash "$here/scripts/deps.sh"
for stage in $stages; do
  declare -F "stage_$stage" >/dev/null || { echo "test.sh: no stage $stage (plain, asan, tsan)" >&2; exit 2; }
  echo "test.sh: stage $stage"
  TIMEFORMAT="test.sh: stage $stage took %0R s (CPU: %0U s user, %0S s sys)"
  time "stage_$stage"
done
