# Genuine PE32 and PE32+ images for the version reader's tests, built from the
# sources in pe/ with the mingw-w64 binutils (no compiler needed: windres runs the
# host's cpp).
set(QUORVA_PE_FIXTURE_DIR ${CMAKE_BINARY_DIR}/pe_fixtures)
set(pe_sources ${PROJECT_SOURCE_DIR}/tests/platform/pe)

foreach(arch IN ITEMS x86_64 i686)
  foreach(tool IN ITEMS as ld windres)
    find_program(QUORVA_${arch}_${tool} ${arch}-w64-mingw32-${tool} REQUIRED)
  endforeach()
endforeach()

set(pe_fixture_files)

# quorva_pe_image(<output> <arch> [DLL] [RC <file.rc> [DEFINE <cpp define>]])
function(quorva_pe_image output arch)
  cmake_parse_arguments(PARSE_ARGV 2 image "DLL" "RC;DEFINE" "")
  set(dir ${QUORVA_PE_FIXTURE_DIR}/obj)
  set(entry ${dir}/${output}.entry.o)
  set(objects ${entry})
  set(commands)
  set(depends ${pe_sources}/entry.s)
  if(image_RC)
    set(resource ${dir}/${output}.res.o)
    set(defines)
    if(image_DEFINE)
      set(defines -D${image_DEFINE})
    endif()
    list(APPEND commands COMMAND ${QUORVA_${arch}_windres} --preprocessor=cpp --preprocessor-arg=-xc
      ${defines} -O coff -o ${resource} ${pe_sources}/${image_RC})
    list(APPEND objects ${resource})
    list(APPEND depends ${pe_sources}/${image_RC})
  endif()
  set(kind)
  if(image_DLL)
    set(kind --dll)
  endif()
  add_custom_command(
    OUTPUT ${QUORVA_PE_FIXTURE_DIR}/${output}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${dir}
    COMMAND ${QUORVA_${arch}_as} -o ${entry} ${pe_sources}/entry.s
    ${commands}
    COMMAND ${QUORVA_${arch}_ld} ${kind} -e start -o ${QUORVA_PE_FIXTURE_DIR}/${output} ${objects}
    DEPENDS ${depends}
    VERBATIM)
  set(pe_fixture_files ${pe_fixture_files} ${QUORVA_PE_FIXTURE_DIR}/${output} PARENT_SCOPE)
endfunction()

quorva_pe_image(version64.exe x86_64 RC version.rc)
quorva_pe_image(version32.dll i686 DLL RC version.rc DEFINE FILE_VERSION=10,0,19041,65535)
quorva_pe_image(resources64.dll x86_64 DLL RC resources.rc)
quorva_pe_image(resources32.exe i686 RC resources.rc)
quorva_pe_image(plain64.exe x86_64)
quorva_pe_image(plain32.exe i686)

add_custom_target(pe_fixtures DEPENDS ${pe_fixture_files})
if(TARGET platform_tests)
  add_dependencies(platform_tests pe_fixtures)
  target_compile_definitions(platform_tests PRIVATE QUORVA_PE_FIXTURE_DIR="${QUORVA_PE_FIXTURE_DIR}")
endif()
