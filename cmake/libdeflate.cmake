# libdeflate's CRC-32 (carry-less multiplication where the processor has it) for the trace's
# checksums of video memory and the palette. tatitati::deflate carries the library and the
# definition TATITATI_HAVE_LIBDEFLATE. The browser build, and a cross build without libdeflate
# for its processor, get an empty target: the core then computes the CRC-32 with its portable
# tables (src/machine/crc32.cpp), which give the same values. A native build needs it.

include(${CMAKE_CURRENT_LIST_DIR}/find_library.cmake)
tatitati_find_library(
  tatitati::deflate PREFIX LIBDEFLATE PKG libdeflate HEADER libdeflate.h NAMES deflate
  DEFINE TATITATI_HAVE_LIBDEFLATE
  MISSING "libdeflate not found for ${CMAKE_SYSTEM_PROCESSOR}: the portable CRC-32"
  NATIVE_REQUIRED "libdeflate was not found (Debian: libdeflate-dev; scripts/install-deps installs it).")
