# libdeflate's CRC-32 (carry-less multiplication where the processor has it) for the trace's
# checksums of video memory and the palette. tatitati::deflate carries the library and the
# definition TATITATI_HAVE_LIBDEFLATE. The browser build, and a cross build without libdeflate
# for its processor, get an empty target: the core then computes the CRC-32 with its portable
# tables (src/machine/crc32.cpp), which give the same values.

if(TARGET tatitati::deflate)
  return()
endif()

add_library(tatitati::deflate INTERFACE IMPORTED GLOBAL)

if(EMSCRIPTEN)
  return()
endif()

# pkg-config describes the build machine's own libraries, so a cross build looks for the
# target's with find_library and find_path alone.
if(NOT CMAKE_CROSSCOMPILING)
  find_package(PkgConfig QUIET)
  if(PKG_CONFIG_FOUND)
    pkg_check_modules(LIBDEFLATE QUIET IMPORTED_TARGET GLOBAL libdeflate)
  endif()
endif()

if(TARGET PkgConfig::LIBDEFLATE)
  target_link_libraries(tatitati::deflate INTERFACE PkgConfig::LIBDEFLATE)
else()
  find_path(LIBDEFLATE_INCLUDE_DIR libdeflate.h)
  find_library(LIBDEFLATE_LIBRARY deflate)
  if(NOT LIBDEFLATE_INCLUDE_DIR OR NOT LIBDEFLATE_LIBRARY)
    if(CMAKE_CROSSCOMPILING)
      message(STATUS "libdeflate not found for ${CMAKE_SYSTEM_PROCESSOR}: the portable CRC-32")
      return()
    endif()
    message(FATAL_ERROR "libdeflate was not found (Debian: libdeflate-dev; scripts/install-deps "
                        "installs it).")
  endif()
  target_include_directories(tatitati::deflate INTERFACE ${LIBDEFLATE_INCLUDE_DIR})
  target_link_libraries(tatitati::deflate INTERFACE ${LIBDEFLATE_LIBRARY})
endif()
target_compile_definitions(tatitati::deflate INTERFACE TATITATI_HAVE_LIBDEFLATE=1)
