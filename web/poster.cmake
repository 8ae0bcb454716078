# tatitati_poster (tools/poster.cpp), in the native tree: the page's poster for link previews,
# one frame as the native screenshot draws it, written by the one PNG encoder. The web build
# runs it, as it runs the asset packer, from the native tree beside the packer.
add_executable(tatitati_poster ${PROJECT_SOURCE_DIR}/tools/poster.cpp)
target_link_libraries(tatitati_poster PRIVATE tatitati_record tatitati_png tatitati_warnings)
set_target_properties(tatitati_poster PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
