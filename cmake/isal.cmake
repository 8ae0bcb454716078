# Intel's ISA-L CRC-32 (crc32_gzip_refl: the zlib CRC, folded with carry-less multiplication by
# the processor's widest vectors, chosen when the program starts) for the trace's checksums of
# video memory and the palette, about four times as fast as libdeflate's on a screen.
# tatitati::isal carries the library and the definition TATITATI_HAVE_ISAL where it is found;
# elsewhere (the browser build, a cross build or a machine without it) the target is empty and
# the core uses libdeflate's CRC-32 or its portable tables, which give the same values.

if(TARGET tatitati::isal)
  return()
endif()

add_library(tatitati::isal INTERFACE IMPORTED GLOBAL)

if(EMSCRIPTEN)
  return()
endif()

if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(ISAL QUIET IMPORTED_TARGET GLOBAL libisal)
  endif()
endif()

if(TARGET PkgConfig::ISAL)
  target_link_libraries(tatitati::isal INTERFACE PkgConfig::ISAL)
else()
  find_path(ISAL_INCLUDE_DIR isa-l/crc.h)
  find_library(ISAL_LIBRARY isal)
  if(NOT ISAL_INCLUDE_DIR OR NOT ISAL_LIBRARY)
    message(STATUS "ISA-L not found for ${CMAKE_SYSTEM_PROCESSOR}: libdeflate's CRC-32")
    return()
  endif()
  target_include_directories(tatitati::isal INTERFACE ${ISAL_INCLUDE_DIR})
  target_link_libraries(tatitati::isal INTERFACE ${ISAL_LIBRARY})
endif()
target_compile_definitions(tatitati::isal INTERFACE TATITATI_HAVE_ISAL=1)
