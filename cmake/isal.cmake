# Intel's ISA-L CRC-32 (crc32_gzip_refl: the zlib CRC, folded with carry-less multiplication by
# the processor's widest vectors, chosen when the program starts) for the trace's checksums of
# video memory and the palette, about four times as fast as libdeflate's on a screen.
# tatitati::isal carries the library and the definition TATITATI_HAVE_ISAL where it is found;
# elsewhere (the browser build, a cross build or a machine without it) the target is empty and
# the core uses libdeflate's CRC-32 or its portable tables, which give the same values.

include(${CMAKE_CURRENT_LIST_DIR}/find_library.cmake)
tatitati_find_library(tatitati::isal PREFIX ISAL PKG libisal HEADER isa-l/crc.h NAMES isal
                      DEFINE TATITATI_HAVE_ISAL
                      MISSING "ISA-L not found for ${CMAKE_SYSTEM_PROCESSOR}: libdeflate's CRC-32")
