# The window's taskbar progress against a real session bus that each test starts
# for itself; a binary of its own, apart from the main window's tests.
if(TARGET quorva_dbus)
  add_executable(window_taskbar_progress_test
    ${PROJECT_SOURCE_DIR}/tests/window/taskbar/taskbar_progress_test.cpp
    ${PROJECT_SOURCE_DIR}/tests/window/window_fixture.h)
  target_include_directories(window_taskbar_progress_test PRIVATE ${PROJECT_SOURCE_DIR}/tests/window)
  target_link_libraries(window_taskbar_progress_test PRIVATE quorva_window Qt6::DBus Qt6::Test quorva_warnings)
  add_test(NAME window.taskbar_progress_test COMMAND window_taskbar_progress_test)
  set_tests_properties(window.taskbar_progress_test PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=/usr/share/fonts/truetype"
    TIMEOUT 300)
endif()
