# The linker's proof that each layer only reaches down: a check links every
# object of one layer's library (the whole archive, not just what a program
# happens to call) with the libraries below it and nothing above. A call from
# platform/ into engine/, or from engine/ into cli/ or window/, leaves a symbol
# undefined and fails the build.
foreach(layer IN ITEMS quorva_platform quorva_dbus quorva_engine)
  add_executable(${layer}_layer_check ${PROJECT_SOURCE_DIR}/cmake/layer_check.cpp)
  target_link_libraries(${layer}_layer_check PRIVATE "$<LINK_LIBRARY:WHOLE_ARCHIVE,${layer}>" quorva_build_flags)
  set_target_properties(${layer}_layer_check PROPERTIES
    AUTOMOC OFF RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/layer_check)
endforeach()
