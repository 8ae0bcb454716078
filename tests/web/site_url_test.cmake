# The page written for a site whose address is known: the link previews name the poster by its
# absolute address (and only then: the plain build's is beside the page).
#   cmake -DSOURCE=WEB_DIR -DOUT=FILE -P site_url_test.cmake
find_program(_python python3 REQUIRED)
execute_process(COMMAND ${_python} ${SOURCE}/style_hash.py ${SOURCE}/index.html ${OUT} https://example.org/tatitati/
                RESULT_VARIABLE _result)
file(READ ${OUT} _page)
string(FIND "${_page}" "property=\"og:image\" content=\"https://example.org/tatitati/poster.png\"" _og)
string(FIND "${_page}" "name=\"twitter:image\" content=\"https://example.org/tatitati/poster.png\"" _twitter)
if(NOT _result EQUAL 0 OR _og EQUAL -1 OR _twitter EQUAL -1)
  message(FATAL_ERROR "with the site's address the poster is not named absolutely (${_result})")
endif()
execute_process(COMMAND ${_python} ${SOURCE}/style_hash.py ${SOURCE}/index.html ${OUT} RESULT_VARIABLE _result)
file(READ ${OUT} _page)
string(FIND "${_page}" "property=\"og:image\" content=\"poster.png\"" _plain)
if(NOT _result EQUAL 0 OR _plain EQUAL -1)
  message(FATAL_ERROR "without the site's address the poster is not beside the page")
endif()
file(REMOVE ${OUT})
