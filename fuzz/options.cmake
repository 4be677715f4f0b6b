# libFuzzer over the two option-store parsers: the profile (INI) text and the
# registry hive text. Only the parser and its harness are built, instrumented.
# Run by hand from the build folder, for example:
#   mkdir -p corpus-profile && bin/profile_file_fuzz -max_total_time=300 corpus-profile
#   mkdir -p corpus-hive && bin/registry_hive_fuzz -max_total_time=300 corpus-hive
foreach(unit IN ITEMS profile_file registry_hive)
  add_executable(${unit}_fuzz
    ${PROJECT_SOURCE_DIR}/fuzz/${unit}_fuzz.cpp
    ${PROJECT_SOURCE_DIR}/platform/${unit}.cpp)
  target_include_directories(${unit}_fuzz PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(${unit}_fuzz PRIVATE
    -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer -g)
  target_link_options(${unit}_fuzz PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${unit}_fuzz PRIVATE Qt6::Core quorva_warnings)
endforeach()
