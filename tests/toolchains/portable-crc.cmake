# Read after project() in the cross build (CMAKE_PROJECT_INCLUDE): there is no libdeflate for
# the target processor, so cmake/libdeflate.cmake is handed its empty target and the core
# computes its CRC-32 with the portable tables, which give the same values.
if(NOT TARGET tatitati::deflate)
  add_library(tatitati::deflate INTERFACE IMPORTED GLOBAL)
endif()
