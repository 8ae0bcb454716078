# The trace is the same whatever builds and runs the program: tatitati_trace_run is built with
# other compilers, optimisations and processors (tests/toolchains/check.sh), and its traces are
# compared byte for byte with this tree's tatitati. One test per build; a build whose compiler or
# emulator is missing is skipped, saying so. Not in the sanitized tree: the builds are its own,
# and the release tree already runs them.

if(TATITATI_SANITIZE)
  return()
endif()

set(TATITATI_TOOLCHAIN_BUILDS clang-O0 clang-O2 gcc-O0 gcc-O2 gcc-O2-fast-math aarch64-gcc-O2)
foreach(build IN LISTS TATITATI_TOOLCHAIN_BUILDS)
  add_test(NAME toolchains.${build}
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/check.sh ${build} ${PROJECT_SOURCE_DIR}
                   ${PROJECT_BINARY_DIR}/toolchains $<TARGET_FILE:tatitati>
                   ${TATITATI_ASSET_PACKER_COMMAND} ${CMAKE_COMMAND} ${CMAKE_GENERATOR})
  set_tests_properties(toolchains.${build} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 900
                                                       LABELS toolchains)
endforeach()
