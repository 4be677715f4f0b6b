# pe_version_fuzz: libFuzzer over the PE version reader. Only the reader and the
# harness are built, both instrumented, so nothing else needs the fuzz flags.
# Run by hand from the build folder, seeded with the test images:
#   mkdir -p corpus-pe && bin/pe_version_fuzz -max_total_time=300 corpus-pe pe_fixtures
add_executable(pe_version_fuzz
  ${PROJECT_SOURCE_DIR}/fuzz/pe_version_fuzz.cpp
  ${PROJECT_SOURCE_DIR}/platform/pe_version.cpp)
target_include_directories(pe_version_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_options(pe_version_fuzz PRIVATE
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
target_link_options(pe_version_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(pe_version_fuzz PRIVATE Qt6::Core quorva_warnings)
if(QUORVA_BUILD_TESTS)
  # The seed images are made by tests/platform/pe_fixtures.cmake.
  add_dependencies(pe_version_fuzz pe_fixtures)
endif()
