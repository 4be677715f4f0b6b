# Qt Test binaries for the results pane, one per test file in pane/, run offscreen.
file(GLOB pane_qt_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/window/pane/*_test.cpp)
foreach(source IN LISTS pane_qt_tests)
  get_filename_component(name ${source} NAME_WE)
  add_executable(pane_${name} ${source} ${PROJECT_SOURCE_DIR}/tests/window/pane/pane_fixture.h)
  target_include_directories(pane_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/window/pane)
  target_link_libraries(pane_${name} PRIVATE quorva_window Qt6::Test quorva_warnings)
  add_test(NAME pane.${name} COMMAND pane_${name})
  set_tests_properties(pane.${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=/usr/share/fonts/truetype"
    TIMEOUT 300)
endforeach()

# End to end: save through the real dialog of the real window under Xvfb.
if(TARGET quorva)
  add_test(NAME pane.save_e2e
    COMMAND bash ${PROJECT_SOURCE_DIR}/tests/window/pane/save_e2e.sh $<TARGET_FILE:quorva>)
  set_tests_properties(pane.save_e2e PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 180)
endif()
