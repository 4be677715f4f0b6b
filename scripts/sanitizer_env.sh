# Sourced by test.sh. sanitizer_run BUILD_DIR COMMAND... runs COMMAND in
# BUILD_DIR with the sanitizers set so that no finding can pass: each one ends
# the process that made it with abort() (status 134, which no test expects
# where it expects a failure's exit 1), and each report is also written to
# BUILD_DIR/sanitizer-logs, so a finding in a program that a test script runs
# in the background, or whose output a test does not read, still fails the
# run. The reports are printed at the end.
sanitizer_run() {
  local dir=$1
  shift
  local logs
  logs=$(cd "$dir" && pwd)/sanitizer-logs
  rm -rf "$logs"
  mkdir -p "$logs"
  local common="halt_on_error=1:abort_on_error=1:disable_coredump=1:print_stacktrace=1:log_path=$logs/report"
  local status=0
  (
    cd "$dir"
    export ASAN_OPTIONS="$common:detect_leaks=1:check_initialization_order=1:fast_unwind_on_malloc=0"
    export UBSAN_OPTIONS="$common"
    export TSAN_OPTIONS="$common:second_deadlock_stack=1:suppressions=$here/tests/tsan.supp"
    export LSAN_OPTIONS="suppressions=$here/tests/lsan.supp:print_suppressions=0"
    "$@"
  ) || status=$?
  local reports=("$logs"/report*)
  if [[ -e ${reports[0]} ]]; then
    for report in "${reports[@]}"; do
      echo "==== sanitizer report $report"
      cat "$report"
    done
    echo "test.sh: the sanitizers reported ${#reports[@]} finding(s) above" >&2
    status=1
  fi
  return "$status"
}
