# Every library of the program is one layer. A library's headers are reached only through a
# folder of links to its own source folders, and a library sees the folders of what it links
# and nothing else: an #include that runs against the layers (the machine including the intro,
# the intro including a host, a host including another host) does not build.
#
#   tatitati_library(NAME [MODULE] FOLDERS folder... [EXCLUDE file...]
#                    [PUBLIC target...] [PRIVATE target...])
#
# FOLDERS are paths under src/ (e.g. machine, host/window); their .cpp files are the library's
# sources, minus EXCLUDE (paths under src/).
function(tatitati_library name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "MODULE" "" "FOLDERS;EXCLUDE;PUBLIC;PRIVATE")
  set(root ${PROJECT_BINARY_DIR}/include/${name})
  set(sources)
  foreach(folder IN LISTS arg_FOLDERS)
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT IS_SYMLINK ${root}/${folder})
      file(CREATE_LINK ${PROJECT_SOURCE_DIR}/src/${folder} ${root}/${folder} SYMBOLIC)
    endif()
    file(GLOB found CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/${folder}/*.cpp)
    list(APPEND sources ${found})
  endforeach()
  foreach(excluded IN LISTS arg_EXCLUDE)
    list(REMOVE_ITEM sources ${PROJECT_SOURCE_DIR}/src/${excluded})
  endforeach()
  if(arg_MODULE)
    add_library(${name} MODULE ${sources})
    target_include_directories(${name} PRIVATE ${root})
  else()
    add_library(${name} STATIC ${sources})
    target_include_directories(${name} PUBLIC ${root})
  endif()
  target_link_libraries(${name} PUBLIC ${arg_PUBLIC} PRIVATE ${arg_PRIVATE} tatitati_warnings)
endfunction()
