# The installed program: `cmake --install` into a folder of the build tree, then, from there,
# the program plays, records a video through the module it finds beside its own folder, refuses
# a module cut short, planted or another user's, its
# manual page renders without warnings, its desktop entry is valid, and the Debian package
# holds the same files. A missing tool skips its test, saying which.
set(_tatitati_install_check ${CMAKE_CURRENT_LIST_DIR}/check.sh)
foreach(check play record modules man desktop deb)
  add_test(NAME install_${check}
           COMMAND ${_tatitati_install_check} ${check} ${PROJECT_BINARY_DIR}
                   ${PROJECT_BINARY_DIR}/install-test/${check} ${PROJECT_SOURCE_DIR})
  set_tests_properties(install_${check} PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endforeach()
