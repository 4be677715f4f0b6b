# Qt Test binaries for the results pane, one per test file in pane/, run offscreen.
file(GLOB pane_qt_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/window/pane/*_test.cpp)
foreach(source IN LISTS pane_qt_tests)
  quorva_window_qt_test(pane ${source})
endforeach()

# End to end: save through the real dialog of the real window under Xvfb.
if(TARGET quorva)
  add_test(NAME pane.save_e2e
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/window/pane/save_e2e.sh $<TARGET_FILE:quorva>)
  set_tests_properties(pane.save_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()
