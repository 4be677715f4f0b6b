# Qt Test binaries for the main window, one per test file, run offscreen.
# The window tests of other parts come with fragments of their own.
file(GLOB window_qt_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/window/*_test.cpp)
foreach(source IN LISTS window_qt_tests)
  quorva_window_qt_test(window ${source})
endforeach()
