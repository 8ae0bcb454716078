# tatitati_find_library(<target> PREFIX <prefix> PKG <module> HEADER <file> NAMES <names>...
#                       DEFINE <definition> MISSING <message> [NATIVE_REQUIRED <message>])
#
# Makes the interface target <target>, which carries an optional library and the definition
# <definition>=1 where the library is found. pkg-config's <module> is asked first; pkg-config
# describes the build machine's own libraries, so a cross build looks for the target's with
# find_path (<file>, cached as <prefix>_INCLUDE_DIR) and find_library (<names>, cached as
# <prefix>_LIBRARY) alone, as does a build machine without pkg-config or the module. Where the
# library is missing the target stays empty and configuring says <message>; with
# NATIVE_REQUIRED, a native build stops there instead, saying that message. The browser build
# always gets an empty target.

include_guard(GLOBAL)

function(tatitati_find_library target)
  cmake_parse_arguments(PARSE_ARGV 1 ARG "" "PREFIX;PKG;HEADER;DEFINE;MISSING;NATIVE_REQUIRED"
                        "NAMES")
  if(TARGET ${target})
    return()
  endif()

  add_library(${target} INTERFACE IMPORTED GLOBAL)

  if(EMSCRIPTEN)
    return()
  endif()

  if(NOT CMAKE_CROSSCOMPILING)
    find_package(PkgConfig QUIET)
    if(PKG_CONFIG_FOUND)
      pkg_check_modules(${ARG_PREFIX} QUIET IMPORTED_TARGET GLOBAL ${ARG_PKG})
    endif()
  endif()

  if(TARGET PkgConfig::${ARG_PREFIX})
    target_link_libraries(${target} INTERFACE PkgConfig::${ARG_PREFIX})
  else()
    find_path(${ARG_PREFIX}_INCLUDE_DIR ${ARG_HEADER})
    find_library(${ARG_PREFIX}_LIBRARY ${ARG_NAMES})
    if(NOT ${ARG_PREFIX}_INCLUDE_DIR OR NOT ${ARG_PREFIX}_LIBRARY)
      if(DEFINED ARG_NATIVE_REQUIRED AND NOT CMAKE_CROSSCOMPILING)
        message(FATAL_ERROR "${ARG_NATIVE_REQUIRED}")
      endif()
      message(STATUS "${ARG_MISSING}")
      return()
    endif()
    target_include_directories(${target} INTERFACE ${${ARG_PREFIX}_INCLUDE_DIR})
    target_link_libraries(${target} INTERFACE ${${ARG_PREFIX}_LIBRARY})
  endif()
  target_compile_definitions(${target} INTERFACE ${ARG_DEFINE}=1)
endfunction()
