# Qt Test binaries for the main window, one per test file, run offscreen.
# The window tests of other parts come with fragments of their own.
file(GLOB window_qt_tests CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/tests/window/form_main*_test.cpp)
foreach(source IN LISTS window_qt_tests)
  get_filename_component(name ${source} NAME_WE)
  add_executable(window_${name} ${source} ${PROJECT_SOURCE_DIR}/tests/window/window_fixture.h)
  target_include_directories(window_${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/window)
  target_link_libraries(window_${name} PRIVATE quorva_window Qt6::Test quorva_warnings)
  add_test(NAME window.${name} COMMAND window_${name})
  set_tests_properties(window.${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;QT_QPA_FONTDIR=/usr/share/fonts/truetype"
    TIMEOUT 300)
endforeach()
