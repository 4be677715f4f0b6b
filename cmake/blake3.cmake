# BLAKE3's official C implementation, built from the sources Debian ships in
# librust-blake3-dev (Debian packages no BLAKE3 library). Nothing of it is
# copied into this tree: QUORVA_BLAKE3_SOURCE names the folder of blake3.c,
# and a build without it stops here with what to install.
#
# On x86-64 the SSE2, SSE4.1, AVX2 and AVX-512 assembly is built and chosen at
# run time by blake3_dispatch.c; elsewhere the portable C alone. The library
# is built like a system library, without the sanitizer or coverage flags of
# the program's own code: the sanitizers and the fuzzers look at the program,
# and the assembly would not take their flags.
set(QUORVA_BLAKE3_SOURCE "/usr/share/cargo/registry/blake3-1.3.1/c" CACHE PATH
  "Folder of BLAKE3's C sources (blake3.c, blake3_impl.h, ...), from Debian's librust-blake3-dev")

set(blake3_required blake3.c blake3.h blake3_impl.h blake3_dispatch.c blake3_portable.c)
set(blake3_x86_assembly blake3_sse2_x86-64_unix.S blake3_sse41_x86-64_unix.S blake3_avx2_x86-64_unix.S
  blake3_avx512_x86-64_unix.S)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  set(blake3_x86 ON)
  list(APPEND blake3_required ${blake3_x86_assembly})
else()
  set(blake3_x86 OFF)
endif()
foreach(file IN LISTS blake3_required)
  if(NOT EXISTS "${QUORVA_BLAKE3_SOURCE}/${file}")
    message(FATAL_ERROR "BLAKE3's C sources are missing: no ${file} in QUORVA_BLAKE3_SOURCE "
      "(${QUORVA_BLAKE3_SOURCE}). Install Debian's librust-blake3-dev (scripts/deps.sh does), "
      "or configure with -DQUORVA_BLAKE3_SOURCE=<folder of blake3.c>.")
  endif()
endforeach()

enable_language(C)
set(blake3_sources blake3.c blake3_dispatch.c blake3_portable.c)
if(blake3_x86)
  enable_language(ASM)
  list(APPEND blake3_sources ${blake3_x86_assembly})
endif()
list(TRANSFORM blake3_sources PREPEND "${QUORVA_BLAKE3_SOURCE}/")

add_library(quorva_blake3 STATIC ${blake3_sources})
set_target_properties(quorva_blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON C_STANDARD 99 AUTOMOC OFF)
# The engine includes blake3_impl.h (the compression and blake3_hash_many its
# tree walk is built from) as a system header: its warnings are not ours.
target_include_directories(quorva_blake3 SYSTEM PUBLIC "${QUORVA_BLAKE3_SOURCE}")
if(NOT blake3_x86)
  target_compile_definitions(quorva_blake3 PUBLIC BLAKE3_NO_SSE2 BLAKE3_NO_SSE41 BLAKE3_NO_AVX2 BLAKE3_NO_AVX512
    BLAKE3_USE_NEON=0)
endif()
