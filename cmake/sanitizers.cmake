# The sanitizer options and the two interface targets every target links:
# quorva_warnings (the warnings we build with) and quorva_sanitizers (the
# sanitizer flags of a sanitizer build, empty otherwise), both through
# quorva_build_flags.
#
# Combinations that cannot work are refused here, before anything is built:
# - QUORVA_ASAN with QUORVA_TSAN: the two runtimes cannot share a process.
# - QUORVA_FUZZ with a compiler other than clang: libFuzzer comes with clang.
# - QUORVA_FUZZ with QUORVA_TSAN: a fuzzer runs under ASan, so the code it calls
#   is built with ASan too (QUORVA_FUZZ turns QUORVA_ASAN on).
# - a sanitizer in CMAKE_CXX_FLAGS besides these options: the project's flags
#   would be mixed with a runtime it does not know about.

if(QUORVA_FUZZ AND NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
  message(FATAL_ERROR "QUORVA_FUZZ needs clang (libFuzzer comes with it): "
    "configure a fresh build folder with -DCMAKE_CXX_COMPILER=clang++")
endif()
if(QUORVA_FUZZ AND QUORVA_TSAN)
  message(FATAL_ERROR "QUORVA_FUZZ builds everything with ASan, which cannot go with QUORVA_TSAN")
endif()
if(QUORVA_FUZZ AND NOT QUORVA_ASAN)
  message(STATUS "QUORVA_FUZZ: building every target with ASan and UBSan too")
  set(QUORVA_ASAN ON CACHE BOOL "Build with AddressSanitizer and UndefinedBehaviorSanitizer" FORCE)
endif()
if(QUORVA_ASAN AND QUORVA_TSAN)
  message(FATAL_ERROR "QUORVA_ASAN and QUORVA_TSAN cannot be on together: "
    "ASan and TSan cannot share a process; use a build folder for each")
endif()
if(CMAKE_CXX_FLAGS MATCHES "-fsanitize=")
  message(FATAL_ERROR "CMAKE_CXX_FLAGS holds a -fsanitize option; "
    "use QUORVA_ASAN, QUORVA_TSAN or QUORVA_FUZZ instead")
endif()

set(QUORVA_SANITIZED OFF)
if(QUORVA_ASAN OR QUORVA_TSAN)
  set(QUORVA_SANITIZED ON)
endif()

add_library(quorva_warnings INTERFACE)
target_compile_options(quorva_warnings INTERFACE -Wall -Wextra -Wpedantic)

add_library(quorva_sanitizers INTERFACE)
if(QUORVA_SANITIZED)
  # -O1 whatever the build type: the reports' stacks stay readable and the
  # tests run at a fraction of -O0's time. Line tables are all a report needs
  # and cost much less to build than full debug information.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    set(line_tables -gline-tables-only)
  else()
    set(line_tables -g1)
  endif()
  target_compile_options(quorva_sanitizers INTERFACE -O1 ${line_tables} -fno-omit-frame-pointer)
endif()
if(QUORVA_ASAN)
  # A finding ends the process (UBSan would otherwise report and go on), so no
  # test can pass over one.
  set(asan_flags -fsanitize=address,undefined -fno-sanitize-recover=all)
  if(QUORVA_FUZZ)
    # Coverage for libFuzzer in the code the fuzzers call; the fuzzers
    # themselves add the libFuzzer runtime (fuzz/CMakeLists.txt).
    list(APPEND asan_flags -fsanitize=fuzzer-no-link)
  endif()
  target_compile_options(quorva_sanitizers INTERFACE ${asan_flags})
  target_link_options(quorva_sanitizers INTERFACE -fsanitize=address,undefined)
endif()
if(QUORVA_TSAN)
  target_compile_options(quorva_sanitizers INTERFACE -fsanitize=thread)
  target_link_options(quorva_sanitizers INTERFACE -fsanitize=thread)
endif()

add_library(quorva_build_flags INTERFACE)
target_link_libraries(quorva_build_flags INTERFACE quorva_warnings quorva_sanitizers)
