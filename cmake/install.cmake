# Installing the program, and its Debian package (CPack).
#
#   bin/tatitati                                  the program
#   lib/tatitati/tatitati-encoder.so              the video encoder, found relative to the program
#   share/man/man6/tatitati.6                     the manual page, made from the option table
#   share/applications/tatitati.desktop           the desktop entry
#   share/icons/hicolor/NxN/apps/tatitati.png     the icon (assets/icon/)
#   share/doc/tatitati/                           README.md and the pictures' credits
#
# TATITATI_PACKAGE ON makes a build for a package: no path of the build tree in the binaries
# (the program looks for its module only relative to itself, and the compilers write source
# paths relative to the tree), and the manual page compressed as Debian keeps it.

option(TATITATI_PACKAGE "Build for a package: no build-tree paths in the binaries" OFF)

set(TATITATI_MODULE_DIR lib/tatitati)

# The build-tree path of the encoder module is what lets the tests find it; a package leaves it
# out, and with it the only absolute path of this machine in the program.
if(TATITATI_PACKAGE)
  get_target_property(_tatitati_record_defs tatitati_record COMPILE_DEFINITIONS)
  list(FILTER _tatitati_record_defs EXCLUDE REGEX "^TATITATI_ENCODER_MODULE=")
  set_property(TARGET tatitati_record PROPERTY COMPILE_DEFINITIONS ${_tatitati_record_defs})
  get_target_property(_tatitati_cli_defs tatitati_cli COMPILE_DEFINITIONS)
  list(FILTER _tatitati_cli_defs EXCLUDE REGEX "^TATITATI_WINDOW_MODULE=")
  set_property(TARGET tatitati_cli PROPERTY COMPILE_DEFINITIONS ${_tatitati_cli_defs})

  # Every compiled target of the project writes paths relative to the source tree.
  function(_tatitati_relative_paths dir)
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target IN LISTS targets)
      get_target_property(type ${target} TYPE)
      if(type MATCHES "^(STATIC_LIBRARY|MODULE_LIBRARY|SHARED_LIBRARY|EXECUTABLE|OBJECT_LIBRARY)$")
        target_compile_options(${target} PRIVATE -ffile-prefix-map=${PROJECT_BINARY_DIR}=build
                                                 -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.)
      endif()
    endforeach()
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir IN LISTS subdirs)
      _tatitati_relative_paths(${subdir})
    endforeach()
  endfunction()
  _tatitati_relative_paths(${PROJECT_SOURCE_DIR})
endif()

# The manual page: written by tools/make_man.cpp from the option table, the machines and the
# scenes' start times, dated by the commit (or SOURCE_DATE_EPOCH, which string(TIMESTAMP) takes).
if(DEFINED ENV{SOURCE_DATE_EPOCH})
  string(TIMESTAMP TATITATI_DATE "%Y-%m-%d" UTC)
else()
  execute_process(COMMAND git -C ${PROJECT_SOURCE_DIR} log -1 --format=%cs
                  OUTPUT_VARIABLE TATITATI_DATE OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_QUIET RESULT_VARIABLE _tatitati_git)
  if(NOT _tatitati_git EQUAL 0 OR TATITATI_DATE STREQUAL "")
    string(TIMESTAMP TATITATI_DATE "%Y-%m-%d" UTC)
  endif()
endif()

add_executable(tatitati_make_man ${PROJECT_SOURCE_DIR}/tools/make_man.cpp)
target_link_libraries(tatitati_make_man PRIVATE tatitati_options tatitati_warnings)
set(TATITATI_MAN_PAGE ${PROJECT_BINARY_DIR}/tatitati.6)
add_custom_command(
  OUTPUT ${TATITATI_MAN_PAGE}
  COMMAND tatitati_make_man ${TATITATI_MAN_PAGE} ${PROJECT_VERSION} ${TATITATI_DATE}
  DEPENDS tatitati_make_man
  COMMENT "Writing the manual page tatitati.6 from the option table"
  VERBATIM)
set(_tatitati_man_outputs ${TATITATI_MAN_PAGE})
if(TATITATI_PACKAGE)
  find_program(TATITATI_GZIP gzip REQUIRED)
  add_custom_command(
    OUTPUT ${TATITATI_MAN_PAGE}.gz
    COMMAND ${TATITATI_GZIP} -9 -n -c ${TATITATI_MAN_PAGE} > ${TATITATI_MAN_PAGE}.gz
    DEPENDS ${TATITATI_MAN_PAGE}
    VERBATIM)
  list(APPEND _tatitati_man_outputs ${TATITATI_MAN_PAGE}.gz)
endif()
add_custom_target(tatitati_man ALL DEPENDS ${_tatitati_man_outputs})

# The desktop entry.
set(TATITATI_DESKTOP_ENTRY ${PROJECT_BINARY_DIR}/tatitati.desktop)
file(WRITE ${TATITATI_DESKTOP_ENTRY}.in [=[[Desktop Entry]
Type=Application
Name=TÄTITÄTI
GenericName=Demoscene intro
Comment=The 1997 DOS intro by Vortami, played frame for frame on a virtual PC
Exec=tatitati
Icon=tatitati
Terminal=false
Categories=Game;
Keywords=demo;intro;demoscene;DOS;VGA;
]=])
configure_file(${TATITATI_DESKTOP_ENTRY}.in ${TATITATI_DESKTOP_ENTRY} COPYONLY)

install(TARGETS tatitati RUNTIME DESTINATION bin)
install(TARGETS tatitati_encoder tatitati_window_module LIBRARY DESTINATION ${TATITATI_MODULE_DIR}
        PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
if(TATITATI_PACKAGE)
  install(FILES ${TATITATI_MAN_PAGE}.gz DESTINATION share/man/man6)
else()
  install(FILES ${TATITATI_MAN_PAGE} DESTINATION share/man/man6)
endif()
install(FILES ${TATITATI_DESKTOP_ENTRY} DESTINATION share/applications)
foreach(size 16 32 48 64 128 256)
  install(FILES ${PROJECT_SOURCE_DIR}/assets/icon/tatitati-${size}.png
          DESTINATION share/icons/hicolor/${size}x${size}/apps RENAME tatitati.png)
endforeach()
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/assets/sources/PROVENANCE.md
        DESTINATION share/doc/tatitati)

# A package's own documents, as Debian keeps them: the copyright (the pictures' credits are in
# PROVENANCE.md) and a changelog of the one version, dated like everything else.
if(TATITATI_PACKAGE)
  set(_tatitati_contact "tatitati maintainers <maintainers@users.noreply.c-seed-66d34576.example>")
  # The licence's text from LICENSE, as the copyright format writes a text: each line after a
  # space, an empty line as " .".
  file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE _tatitati_licence)
  # The title and the copyright line (and the empty lines after them) are fields of their own.
  list(REMOVE_AT _tatitati_licence 0 1 2 3)
  set(_tatitati_licence_text "")
  foreach(_line IN LISTS _tatitati_licence)
    if(_line STREQUAL "")
      string(APPEND _tatitati_licence_text " .\n")
    else()
      string(APPEND _tatitati_licence_text " ${_line}\n")
    endif()
  endforeach()
  file(WRITE ${PROJECT_BINARY_DIR}/copyright
       "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
       "Upstream-Name: tatitati\n"
       "Comment: The intro's design and texts are those of the 1997 intro by Vortami, re-created\n"
       " here with code, pictures and font of this project's own.\n\n"
       "Files: *\n"
       "Copyright: 2027 the tatitati maintainers\n"
       "License: Expat\n\n"
       "Files: assets/sources/title-astronaut.png\n"
       "Copyright: NASA (a photograph of the astronaut Eileen Collins)\n"
       "License: public-domain\n"
       " No known copyright restrictions, released into the public domain. The title picture\n"
       " is cut from it: see /usr/share/doc/tatitati/PROVENANCE.md.\n\n"
       "Files: assets/sources/greets-coffee.png\n"
       "Copyright: Rachel Michetti, courtesy of Pikolo Espresso Bar\n"
       "License: CC0-1.0\n"
       " No copyright restrictions: CC0 by the photographer. The greets picture is cut from it:\n"
       " see /usr/share/doc/tatitati/PROVENANCE.md. On Debian systems the text of CC0 1.0 is in\n"
       " /usr/share/common-licenses/CC0-1.0.\n\n"
       "License: Expat\n"
       "${_tatitati_licence_text}")
  string(TIMESTAMP _tatitati_changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
  file(WRITE ${PROJECT_BINARY_DIR}/changelog
       "tatitati (${PROJECT_VERSION}) unstable; urgency=medium\n\n"
       "  * Version ${PROJECT_VERSION}.\n\n"
       " -- ${_tatitati_contact}  ${_tatitati_changelog_date}\n")
  add_custom_command(
    OUTPUT ${PROJECT_BINARY_DIR}/changelog.gz
    COMMAND ${TATITATI_GZIP} -9 -n -c ${PROJECT_BINARY_DIR}/changelog > ${PROJECT_BINARY_DIR}/changelog.gz
    DEPENDS ${PROJECT_BINARY_DIR}/changelog
    VERBATIM)
  add_custom_target(tatitati_changelog ALL DEPENDS ${PROJECT_BINARY_DIR}/changelog.gz)
  add_dependencies(tatitati_man tatitati_changelog)
  install(FILES ${PROJECT_BINARY_DIR}/copyright ${PROJECT_BINARY_DIR}/changelog.gz
          DESTINATION share/doc/tatitati)
endif()

# The Debian package: build/tatitati_VERSION_ARCH.deb by `make deb`, installing under /usr,
# depending on the packages of the shared libraries it links.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME tatitati)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "tatitati maintainers <maintainers@users.noreply.c-seed-66d34576.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "re-creation of the 1997 DOS intro TATITATI on a virtual PC")
set(CPACK_PACKAGE_DESCRIPTION
    "A re-creation of the short DOS intro TATITATI by the Finnish group Vortami\n"
    "(1997): a title with a stretched photograph, a swirling warp, a blinking logo\n"
    "and a trembling wire-frame cube with greetings. It runs on its own virtual PC,\n"
    "so every frame is exactly what a mid-1990s PC showed. It plays in a window or\n"
    "headless, and records videos, GIFs and screenshots.")
string(REPLACE ";" "" CPACK_PACKAGE_DESCRIPTION "${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The module sits in a folder of its own, not on the library path: shlibdeps reads it too.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/package)
set(CPACK_THREADS 1)
include(CPack)
