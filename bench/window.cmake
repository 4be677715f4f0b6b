# The window's run against quorva-cli's on the same files, run by hand:
#   <build>/bin/window_bench [--files N] [--big-mib M] [--dir D] [--keep]
# QUORVA_BENCH_HIDDEN=1 runs the window unshown, to tell painting from the rest.
add_executable(window_bench ${PROJECT_SOURCE_DIR}/bench/window_bench.cpp)
target_link_libraries(window_bench PRIVATE quorva_window quorva_warnings)
