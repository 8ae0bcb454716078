# Prints how much the page loads: each file of the site and the total, gzip-compressed (level
# 9, as a server would send them). With -DBUDGET=<bytes>, fails when the total is over it.
# With -DONE_FILE=<tatitati.html>, also the one-file page's own size (it is opened, not served),
# failing over -DONE_FILE_BUDGET=<bytes> when that is given; with -DPOSTER=<poster.png>, the
# poster's size, which only link previews load and no budget counts.
#   cmake "-DFILES=a;b;c" [-DBUDGET=108544] [-DONE_FILE=f [-DONE_FILE_BUDGET=176128]]
#         [-DPOSTER=p] -P site_size.cmake

set(_total 0)
set(_parts "")
string(RANDOM LENGTH 8 _tag)
foreach(_file IN LISTS FILES)
  if(NOT EXISTS "${_file}")
    message(FATAL_ERROR "site size: ${_file} is missing")
  endif()
  get_filename_component(_name "${_file}" NAME)
  get_filename_component(_dir "${_file}" DIRECTORY)
  set(_gz "${_dir}/.${_name}.${_tag}.gz")
  file(ARCHIVE_CREATE OUTPUT "${_gz}" PATHS "${_file}" FORMAT raw COMPRESSION GZip
       COMPRESSION_LEVEL 9)
  file(SIZE "${_gz}" _size)
  file(REMOVE "${_gz}")
  math(EXPR _total "${_total} + ${_size}")
  list(APPEND _parts "${_name} ${_size}")
endforeach()

# Bytes as KiB with one decimal.
function(_kib bytes out)
  math(EXPR _tenths "(${bytes} * 10 + 512) / 1024")
  math(EXPR _whole "${_tenths} / 10")
  math(EXPR _tenth "${_tenths} % 10")
  set(${out} "${_whole}.${_tenth} KiB" PARENT_SCOPE)
endfunction()

# Prints `report`; with a budget (a variable's name, which may be undefined), fails when `size`
# is over it and says that it is within otherwise.
function(_report_within report size budget)
  if(NOT DEFINED ${budget})
    message(STATUS "${report}")
    return()
  endif()
  math(EXPR _budget_kib "${${budget}} / 1024")
  if(size GREATER ${budget})
    message(FATAL_ERROR "${report}: over the budget of ${${budget}} bytes (${_budget_kib} KiB)")
  endif()
  message(STATUS "${report}, within ${${budget}} bytes (${_budget_kib} KiB)")
endfunction()

list(JOIN _parts " + " _sum)
_kib(${_total} _total_kib)
_report_within("web page size, gzip: ${_sum} = ${_total} bytes (${_total_kib})" ${_total} BUDGET)

if(DEFINED ONE_FILE)
  if(NOT EXISTS "${ONE_FILE}")
    message(FATAL_ERROR "site size: ${ONE_FILE} is missing")
  endif()
  get_filename_component(_name "${ONE_FILE}" NAME)
  file(SIZE "${ONE_FILE}" _size)
  _kib(${_size} _size_kib)
  _report_within("one-file page ${_name}: ${_size} bytes (${_size_kib})" ${_size} ONE_FILE_BUDGET)
endif()

if(DEFINED POSTER)
  if(NOT EXISTS "${POSTER}")
    message(FATAL_ERROR "site size: ${POSTER} is missing")
  endif()
  get_filename_component(_name "${POSTER}" NAME)
  file(SIZE "${POSTER}" _size)
  _kib(${_size} _size_kib)
  message(STATUS "${_name}: ${_size} bytes (${_size_kib}), for link previews only: not in what "
                 "the page loads")
endif()
