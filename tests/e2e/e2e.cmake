# End-to-end tests: the real programs under an Xvfb of their own (exit 77: skipped).
if(TARGET quorva AND TARGET quorva-cli)
  add_test(NAME e2e.window_copy
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/window_copy.sh $<TARGET_FILE:quorva> $<TARGET_FILE:quorva-cli>)
  set_tests_properties(e2e.window_copy PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()

# Takes the window's picture for scripts/screenshot.sh.
add_executable(window_grab ${PROJECT_SOURCE_DIR}/tests/e2e/window_grab.cpp)
target_link_libraries(window_grab PRIVATE Qt6::Gui quorva_warnings)

# An assistive technology's view over the AT-SPI bus, for the end-to-end tests.
add_executable(atspi_probe ${PROJECT_SOURCE_DIR}/tests/e2e/atspi_probe.cpp)
target_link_libraries(atspi_probe PRIVATE Qt6::DBus quorva_warnings)
if(TARGET quorva)
  add_test(NAME e2e.window_atspi
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/window_atspi.sh $<TARGET_FILE:quorva> $<TARGET_FILE:atspi_probe>)
  add_test(NAME e2e.window_desktop
           COMMAND bash ${PROJECT_SOURCE_DIR}/tests/e2e/window_desktop.sh $<TARGET_FILE:quorva>)
  set_tests_properties(e2e.window_atspi e2e.window_desktop PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
