# The results pane's append, Copy and Save figures, run by hand:
#   <build>/bin/pane_bench [--widget pane|plain] [--blocks N] [--hidden]
add_executable(pane_bench ${PROJECT_SOURCE_DIR}/bench/pane_bench.cpp)
target_link_libraries(pane_bench PRIVATE quorva_window quorva_warnings)
