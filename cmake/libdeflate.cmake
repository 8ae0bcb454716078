# libdeflate's CRC-32 (carry-less multiplication where the processor has it) for the trace's
# checksums of video memory and the palette. tatitati::deflate carries the library and the
# definition TATITATI_HAVE_LIBDEFLATE; the browser build gets an empty target and the portable
# CRC-32 in src/machine/crc32.cpp, which gives the same values.

if(TARGET tatitati::deflate)
  return()
endif()

add_library(tatitati::deflate INTERFACE IMPORTED GLOBAL)

if(EMSCRIPTEN)
  return()
endif()

find_package(PkgConfig QUIET)
if(PKG_CONFIG_FOUND)
  pkg_check_modules(LIBDEFLATE QUIET IMPORTED_TARGET GLOBAL libdeflate)
endif()

if(TARGET PkgConfig::LIBDEFLATE)
  target_link_libraries(tatitati::deflate INTERFACE PkgConfig::LIBDEFLATE)
else()
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h)
  find_library(LIBDEFLATE_LIBRARY deflate)
  if(NOT LIBDEFLATE_INCLUDE_DIR OR NOT LIBDEFLATE_LIBRARY)
    message(FATAL_ERROR "libdeflate was not found (Debian: libdeflate-dev; scripts/install-deps "
                        "installs it).")
  endif()
  target_include_directories(tatitati::deflate INTERFACE ${LIBDEFLATE_INCLUDE_DIR})
  target_link_libraries(tatitati::deflate INTERFACE ${LIBDEFLATE_LIBRARY})
endif()
target_compile_definitions(tatitati::deflate INTERFACE TATITATI_HAVE_LIBDEFLATE=1)
