# Run after a test program is linked (cmake -P): lists the program's tests
# the filter selects and writes the ctest entries that run them in groups.
#
# A test program of a sanitizer build spends most of a second starting
# (relocations, the sanitizers' shadow of its globals) before its first test
# runs; one process per test spends that once for every one of the suite's
# two and a half thousand tests, about a third of the suite's processor
# time. A group is up to GROUP_SIZE tests of one suite, in the order the
# program lists them: one start for each group, while the groups still run
# beside each other. Each test still runs in a program of its own suite
# alone, as when a developer runs the suite with --gtest_filter.
#
# Invariants:
# - every test the filter selects is in exactly one entry, and an entry's
#   filter names its tests whole (Suite.Test), so a test added to the
#   program is in the next build's entries;
# - an entry's name is the suite's, with ":k" for its k-th group when the
#   suite has more than one, so `ctest -R Suite` still selects a suite;
# - an entry fails when one of its tests fails, and its output names it;
#   a skipped test does not make the entry skipped (the others ran).
#
# Input: EXE, FILTER, GROUP_SIZE, WORKDIR, OUT, PROPS (a ;-list of property
# name and value pairs, given to every entry).
cmake_minimum_required(VERSION 3.22)

execute_process(COMMAND "${EXE}" --gtest_list_tests "--gtest_filter=${FILTER}"
                WORKING_DIRECTORY "${WORKDIR}" TIMEOUT 300
                OUTPUT_VARIABLE _out ERROR_VARIABLE _err RESULT_VARIABLE _rc)
if(NOT _rc EQUAL 0)
  message(FATAL_ERROR "${EXE} --gtest_list_tests failed (${_rc}):\n${_out}${_err}")
endif()

# One test name per element, Suite.Test; the listing gives a suite's line
# ("Suite." with an optional comment) and then its tests indented by two.
set(_tests)
string(REPLACE ";" "\\;" _out "${_out}")
string(REPLACE "\n" ";" _lines "${_out}")
set(_suite "")
foreach(_line IN LISTS _lines)
  if(_line MATCHES "^([^ #][^ ]*)\\.( +#.*)?$")
    set(_suite "${CMAKE_MATCH_1}")
  elseif(_line MATCHES "^  ([^ #]+)" AND NOT _suite STREQUAL "")
    list(APPEND _tests "${_suite}.${CMAKE_MATCH_1}")
  endif()
endforeach()

set(_props "")
foreach(_p IN LISTS PROPS)
  string(APPEND _props " [==[${_p}]==]")
endforeach()

# Groups: the tests of one suite, GROUP_SIZE at a time.
set(_script "# Written by ZetTestGroups.cmake from ${EXE}\n")
set(_entries "")
set(_group "")
set(_group_suite "")
set(_group_count 0)
macro(_flush)
  if(NOT _group STREQUAL "")
    math(EXPR _k "${_suite_groups_${_group_suite}} + 1")
    set(_suite_groups_${_group_suite} ${_k})
    list(APPEND _entries "${_group_suite}|${_k}|${_group}")
  endif()
  set(_group "")
  set(_group_count 0)
endmacro()
foreach(_t IN LISTS _tests)
  string(REGEX REPLACE "\\.[^.]*$" "" _s "${_t}")
  if(NOT _s STREQUAL _group_suite OR _group_count GREATER_EQUAL GROUP_SIZE)
    _flush()
    set(_group_suite "${_s}")
    if(NOT DEFINED _suite_groups_${_s})
      set(_suite_groups_${_s} 0)
    endif()
  endif()
  if(_group STREQUAL "")
    set(_group "${_t}")
  else()
    set(_group "${_group}:${_t}")
  endif()
  math(EXPR _group_count "${_group_count} + 1")
endforeach()
_flush()

foreach(_e IN LISTS _entries)
  string(REPLACE "|" ";" _parts "${_e}")
  list(GET _parts 0 _s)
  list(GET _parts 1 _k)
  list(GET _parts 2 _filter)
  if(_suite_groups_${_s} GREATER 1)
    set(_name "${_s}:${_k}")
  else()
    set(_name "${_s}")
  endif()
  string(APPEND _script
         "add_test([==[${_name}]==] [==[${EXE}]==] [==[--gtest_filter=${_filter}]==])\n"
         "set_tests_properties([==[${_name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]${_props})\n")
endforeach()
file(WRITE "${OUT}" "${_script}")
