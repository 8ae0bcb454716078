# Tests of the web page (web/), included by tests/CMakeLists.txt.
#
# Natively: the page's frame pacing (unit tests in unit_tests; its moves are the run code's) and
# a tool that writes
# one frame of a native run as RGBA (sharp, or with the crt look at a given size), or the run's
# map. Then, in ctest, a web build of this tree
# (the Emscripten preset, with this tree's asset packer and poster tool) and the tests on it:
# its trace under node equals the native one byte for byte; everything the page loads fits the
# size budget, and the one-file page its own; the poster is the native screenshot of its frame;
# the page in Chromium (Playwright), in Firefox (Puppeteer over WebDriver BiDi) and in WebKitGTK
# (WebKitWebDriver over plain WebDriver, on Xvfb) shows the native frames; and the one-file page, opened from the file system in both, shows the served
# site's frame and plays. They skip (ctest's "Skipped") when Emscripten, node or
# a browser are not installed: scripts/install-deps web installs them.

target_sources(unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/web/src/frame_pacer.cpp
                                  ${PROJECT_SOURCE_DIR}/web/src/flash_spans.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/flash_spans_test.cpp)
target_include_directories(unit_tests PRIVATE ${PROJECT_SOURCE_DIR}/web/src)

add_executable(tatitati_native_frame ${CMAKE_CURRENT_LIST_DIR}/native_frame.cpp)
target_link_libraries(tatitati_native_frame PRIVATE tatitati_run tatitati_look tatitati_warnings)

# One web build per native tree, and only in the plain one: the sanitizers change nothing in
# the wasm, and the page's real-time test needs no second run.
if(NOT TATITATI_SANITIZE)
  set(_web_dir ${PROJECT_BINARY_DIR}/web)
  set(_site ${_web_dir}/site)
  set(_skip PROPERTIES SKIP_RETURN_CODE 77)

  add_test(NAME web_build
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/build_web.sh ${PROJECT_SOURCE_DIR} ${_web_dir}
                   ${TATITATI_ASSET_PACKER_COMMAND})
  set_tests_properties(web_build ${_skip} FIXTURES_SETUP web_site TIMEOUT 900)

  add_test(NAME web_trace_equals_native
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/trace_test.sh $<TARGET_FILE:tatitati> ${_site})
  set_tests_properties(web_trace_equals_native ${_skip} FIXTURES_REQUIRED web_site TIMEOUT 600)

  add_test(NAME web_size_within_budget
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/size_test.sh ${PROJECT_SOURCE_DIR}/web/site_size.cmake
                   ${_site} ${_web_dir}/tatitati.html)
  set_tests_properties(web_size_within_budget ${_skip} FIXTURES_REQUIRED web_site TIMEOUT 60)

  add_test(NAME web_poster_is_the_native_screenshot
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/poster_test.sh $<TARGET_FILE:tatitati> ${_site})
  set_tests_properties(web_poster_is_the_native_screenshot ${_skip} FIXTURES_REQUIRED web_site
                       TIMEOUT 60)

  # The one-file page, opened from the file system, plays and shows the served site's frame.
  foreach(_browser chromium firefox)
    add_test(NAME web_one_file_offline_in_${_browser}
             COMMAND ${CMAKE_CURRENT_LIST_DIR}/offline_test.sh ${_browser} ${_site}
                     ${_web_dir}/tatitati.html ${PROJECT_BINARY_DIR}/web-test-npm)
    set_tests_properties(web_one_file_offline_in_${_browser} ${_skip} FIXTURES_REQUIRED web_site
                         TIMEOUT 120 RESOURCE_LOCK "${_browser};web-test-npm")
  endforeach()

  add_test(NAME web_page_in_chromium
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/page_test.sh chromium ${_site}
                   $<TARGET_FILE:tatitati_native_frame> ${PROJECT_BINARY_DIR}/web-test-npm)
  set_tests_properties(web_page_in_chromium ${_skip} FIXTURES_REQUIRED web_site TIMEOUT 300
                       RESOURCE_LOCK "chromium;web-test-npm"
                       ENVIRONMENT "TATITATI_BINARY=$<TARGET_FILE:tatitati>")

  add_test(NAME web_page_in_firefox
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/page_test.sh firefox ${_site}
                   $<TARGET_FILE:tatitati_native_frame> ${PROJECT_BINARY_DIR}/web-test-npm)
  set_tests_properties(web_page_in_firefox ${_skip} FIXTURES_REQUIRED web_site TIMEOUT 300
                       RESOURCE_LOCK "firefox;web-test-npm"
                       ENVIRONMENT "TATITATI_BINARY=$<TARGET_FILE:tatitati>")

  # With the site's address known, the link previews' poster is an absolute address.
  add_test(NAME web_poster_address_absolute_where_known
           COMMAND ${CMAKE_COMMAND} -DSOURCE=${PROJECT_SOURCE_DIR}/web -DOUT=${PROJECT_BINARY_DIR}/site-url-check.html
                   -P ${CMAKE_CURRENT_LIST_DIR}/site_url_test.cmake)

  add_test(NAME web_page_in_webkit
           COMMAND ${CMAKE_CURRENT_LIST_DIR}/page_test.sh webkit ${_site}
                   $<TARGET_FILE:tatitati_native_frame> ${PROJECT_BINARY_DIR}/web-test-npm)
  set_tests_properties(web_page_in_webkit ${_skip} FIXTURES_REQUIRED web_site TIMEOUT 300
                       RESOURCE_LOCK webkit ENVIRONMENT "TATITATI_BINARY=$<TARGET_FILE:tatitati>")
endif()
