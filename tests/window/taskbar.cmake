# The window's taskbar progress against a real session bus that each test starts
# for itself; a binary of its own, apart from the main window's tests.
if(TARGET quorva_dbus)
  quorva_window_qt_test(window ${PROJECT_SOURCE_DIR}/tests/window/taskbar/taskbar_progress_test.cpp Qt6::DBus)
endif()
