# tatitati_trace_run (tools/trace_run.cpp): the intro headless, its trace on standard output. It
# is built from the intro, the virtual PC and the run code every host shares (tatitati_run)
# alone, so any C++ compiler for any processor can build it; tests/toolchains/ compares its
# traces across compilers and processors.
#
# With TATITATI_HOSTS OFF it is the only program configured. Packing the pictures into the asset
# block needs a packer built with libpng by a full native tree, so such a build is pointed at one.

if(EMSCRIPTEN)
  return()
endif()

if(NOT TATITATI_HOSTS AND NOT TATITATI_ASSET_PACKER)
  message(FATAL_ERROR "With TATITATI_HOSTS OFF this build does not make the asset packer: "
                      "build a full native tree first and configure this one with "
                      "-DTATITATI_ASSET_PACKER=<native build>/tatitati_asset_packer.")
endif()

add_executable(tatitati_trace_run ${PROJECT_SOURCE_DIR}/tools/trace_run.cpp)
target_link_libraries(tatitati_trace_run PRIVATE tatitati_run tatitati_warnings)
set_target_properties(tatitati_trace_run PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
