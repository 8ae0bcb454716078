# The page's inspector: a module of its own (inspector.js, inspector.wasm in the site), which the
# page loads only when the inspector is first turned on, so that the page's first load and its
# plain run carry none of it. It runs the intro to the frame on the canvas once more with the
# bookkeeping on (InspectFrame) and returns the native --explain texts (run/provenance.h): the
# same sources as the page's run, compiled again with the ledger's hooks (TATITATI_KEEPS_LEDGER),
# without Asyncify, the page's script or the crt look.
set(_inspected_sources)
foreach(folder machine cube intro run)
  file(GLOB _found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
  list(APPEND _inspected_sources ${_found})
endforeach()
add_executable(tatitati_inspector src/inspect_main.cpp ${_inspected_sources}
                                  ${_tatitati_block_source})
target_compile_definitions(tatitati_inspector PRIVATE TATITATI_KEEPS_LEDGER)
# Built for speed rather than size: it is loaded only when wanted, and a frame late in the run is
# inspected in a run to it with the ledger on.
# (Emscripten turns inlining off where it sees -Os, as the build's flags give; -finline-functions
# turns it on again.)
target_compile_options(tatitati_inspector PRIVATE -O2 -finline-functions)
foreach(library tatitati_machine tatitati_cube tatitati_intro tatitati_run)
  target_include_directories(tatitati_inspector PRIVATE ${PROJECT_BINARY_DIR}/include/${library})
endforeach()
target_link_libraries(tatitati_inspector PRIVATE tatitati::deflate tatitati_warnings)
target_link_options(tatitati_inspector PRIVATE
  -fexceptions
  -sENVIRONMENT=web,worker,node
  -sFILESYSTEM=0
  -sDYNAMIC_EXECUTION=0
  # A frame's provenance and the trace up to it (the whole run's is 11 MB).
  -sALLOW_MEMORY_GROWTH=1
  -sINITIAL_MEMORY=32MB
  -sMALLOC=emmalloc
  -sMODULARIZE=1
  -sEXPORT_NAME=TatitatiInspector
  "-sEXPORTED_FUNCTIONS=['_tatitati_inspect','_tatitati_explain']"
  "-sEXPORTED_RUNTIME_METHODS=['ccall']"
  "-sINCOMING_MODULE_JS_API=[wasmBinary,locateFile]"
  --no-entry
  -O2)
set_target_properties(tatitati_inspector PROPERTIES
  CXX_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${TATITATI_NODE_PATH}"
  OUTPUT_NAME inspector
  SUFFIX .js
  RUNTIME_OUTPUT_DIRECTORY ${TATITATI_SITE_DIR})

# The worker the page runs it in (inspect_worker.js), beside it in the site.
add_custom_command(
  OUTPUT ${TATITATI_SITE_DIR}/inspect_worker.js
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_CURRENT_SOURCE_DIR}/inspect_worker.js
          ${TATITATI_SITE_DIR}/inspect_worker.js
  DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/inspect_worker.js
  VERBATIM)
add_custom_target(tatitati_inspect_worker ALL DEPENDS ${TATITATI_SITE_DIR}/inspect_worker.js)
