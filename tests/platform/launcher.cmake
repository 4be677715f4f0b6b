# The taskbar progress service talks to a real session bus that each test starts
# for itself; it needs Qt DBus and an event loop, so it has a binary and main() of its own.
if(TARGET quorva_dbus)
  add_executable(launcher_entry_tests ${PROJECT_SOURCE_DIR}/tests/platform/launcher/launcher_entry_test.cpp)
  target_link_libraries(launcher_entry_tests PRIVATE quorva_dbus Qt6::DBus GTest::gtest quorva_warnings)
  gtest_discover_tests(launcher_entry_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
endif()
