# zet_tests_in_scope(<var>): whether the folder being configured registers its
# tests in this tree. ZET_TEST_SCOPE "all" registers every test; "optimized"
# only those of the parts whose answers an optimizer can change: the engine,
# drawing and the benchmarks' own checks. The sanitizer build runs all of
# them, so an optimized tree that runs the rest once more adds build and run
# time and no new check (the X11 sessions above all).
function(zet_tests_in_scope var)
  if(ZET_TEST_SCOPE STREQUAL "all")
    set(${var} TRUE PARENT_SCOPE)
  elseif(ZET_TEST_SCOPE STREQUAL "optimized")
    file(RELATIVE_PATH _rel ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
    if(_rel MATCHES "^(engine|platform/gdi|platform/fonts|bench)(/|$)")
      set(${var} TRUE PARENT_SCOPE)
    else()
      set(${var} FALSE PARENT_SCOPE)
    endif()
  else()
    message(FATAL_ERROR "ZET_TEST_SCOPE is \"all\" or \"optimized\", not \"${ZET_TEST_SCOPE}\"")
  endif()
endfunction()

# Long tests start first: ctest starts the entries of the highest COST first
# (a clean tree has no timings of its own yet), so that on a machine of two
# cores the run does not end on one long test begun last. ZET_LONG_TEST_COST
# is given to the X11 sessions, the crash tests and the suites a module names
# LONG_SUITES.
set(ZET_LONG_TEST_COST 1000)

# zet_grouped_tests(<target> <filter> <property> <value> ...): the target's
# tests the GoogleTest filter selects, as ctest entries of up to
# ZET_TEST_GROUP_SIZE tests of one suite each (cmake/ZetTestGroups.cmake
# writes them when the program is linked), each given the properties.
set(ZET_TEST_GROUP_SIZE 16 CACHE STRING "Most tests of one suite that one ctest entry runs in one process")
function(zet_grouped_tests target filter)
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups.cmake)
  set(_include ${CMAKE_CURRENT_BINARY_DIR}/${target}_groups_include.cmake)
  add_custom_command(TARGET ${target} POST_BUILD
                     COMMAND ${CMAKE_COMMAND} -D EXE=$<TARGET_FILE:${target}> -D "FILTER=${filter}"
                             -D GROUP_SIZE=${ZET_TEST_GROUP_SIZE} -D WORKDIR=${CMAKE_CURRENT_BINARY_DIR}
                             -D OUT=${_out} -D "PROPS=${ARGN}" -P ${PROJECT_SOURCE_DIR}/cmake/ZetTestGroups.cmake
                     BYPRODUCTS ${_out}
                     VERBATIM)
  file(WRITE ${_include}
       "if(EXISTS [==[${_out}]==])\n"
       "  include([==[${_out}]==])\n"
       "else()\n"
       "  add_test([==[${target}_NOT_BUILT]==] [==[${target}_NOT_BUILT]==])\n"
       "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${_include})
endfunction()

set(ZET_TEST_UNITY_BATCH 4 CACHE STRING "How many test files of one program compile together as one source")

# zet_module_tests(<name> <libs...> [XVFB_SUITES <suite>...] [LONG_SUITES
# <suite>...] [ALONE <file>...]): one GoogleTest program per module folder, made of every
# tests/*.cpp beside the module's sources, with the rule for deadlines
# (zetpatience); its tests run in groups of one suite (zet_grouped_tests).
# The suites named after XVFB_SUITES run the program on an X server of
# their own (see zet_xvfb_tests); their tests skip elsewhere. Those after
# LONG_SUITES (a parameterized suite by its whole name, "Prefix/Suite") are
# ctest entries of one test each and start first.
function(zet_module_tests name)
  zet_tests_in_scope(_in_scope)
  if(NOT ZET_TESTS OR NOT _in_scope)
    return()
  endif()
  cmake_parse_arguments(_mt "" "" "XVFB_SUITES;LONG_SUITES;ALONE" ${ARGN})
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  if(NOT _srcs)
    return()
  endif()
  add_executable(${name} ${_srcs})
  # The test files compile ZET_TEST_UNITY_BATCH at a time, as one source:
  # the headers they share (GoogleTest's above all) are read once for them,
  # which halves the time a sanitizer build spends on the tests. The files
  # after ALONE give their helpers names a neighbour has too.
  set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${ZET_TEST_UNITY_BATCH})
  # GCC takes a file included into another for a header and warns where a
  # test's fixture of the file's own anonymous namespace is its base.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
  endif()
  # GCC 12's false alarms of overlapping or overflowing copies inside the
  # standard library (see zet_gcc12_false_alarm) meet the tests' strings
  # wherever the optimizer sees several files at once; they are off for the
  # test programs as a whole, so that no test file has to compile alone.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${name} PRIVATE -Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread
                                           -Wno-array-bounds)
  endif()
  # The libraries keep the tree's optimization, which is what the tests
  # check; the tests' own code compiles at -O0 in a Debug tree (the
  # sanitizer tree builds its libraries at -O1) and at -O1 in an optimized
  # one: in about half the time, and what it does is thin beside the calls.
  target_compile_options(${name} PRIVATE $<IF:$<CONFIG:Debug>,-O0,-O1>)
  if(_mt_ALONE)
    list(TRANSFORM _mt_ALONE PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/tests/)
    set_source_files_properties(${_mt_ALONE} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  target_link_libraries(${name} PRIVATE ${_mt_UNPARSED_ARGUMENTS} zetpatience GTest::gtest GTest::gtest_main GTest::gmock)
  set(_excluded ${_mt_XVFB_SUITES} ${_mt_LONG_SUITES})
  set(_filter "*")
  if(_excluded)
    list(TRANSFORM _excluded APPEND ".*")
    list(JOIN _excluded ":" _suites)
    set(_filter "-${_suites}")
  endif()
  zet_grouped_tests(${name} "${_filter}" TIMEOUT 1200)
  if(_mt_LONG_SUITES)
    list(TRANSFORM _mt_LONG_SUITES APPEND ".*")
    list(JOIN _mt_LONG_SUITES ":" _long)
    gtest_discover_tests(${name} TEST_FILTER "${_long}" DISCOVERY_TIMEOUT 300 NO_PRETTY_VALUES NO_PRETTY_TYPES
                         PROPERTIES TIMEOUT 600 COST ${ZET_LONG_TEST_COST})
  endif()
endfunction()

# zet_xvfb_tests(<target> <filter>): the target's tests the GoogleTest filter
# selects, each a ctest entry of its own under the label xvfb with
# QMK_XVFB_TEST=1. Each such test starts its own Xvfb on a free display
# (-displayfd) and writes only below a temporary folder of its own, so
# entries run side by side. A test that runs a program on its display is
# given two processors (the program and the server) and a deadline long
# enough for a sanitizer build on a busy two-processor machine; the waits
# inside stretch with the load (platform/testing/patience.h).
function(zet_xvfb_tests target filter)
  zet_tests_in_scope(_in_scope)
  if(NOT _in_scope)
    return()
  endif()
  gtest_discover_tests(${target} TEST_FILTER "${filter}" DISCOVERY_TIMEOUT 300 NO_PRETTY_VALUES NO_PRETTY_TYPES
                       PROPERTIES LABELS xvfb ENVIRONMENT QMK_XVFB_TEST=1 PROCESSORS 2 TIMEOUT 1800
                                  COST ${ZET_LONG_TEST_COST})
endfunction()

# zet_module_fuzzers(<libs...>): one libFuzzer program per fuzz/*.cpp beside the
# module's sources; ctest runs each briefly from its seed corpus
# (fuzz/corpus/<name>/, optional) through scripts/run-fuzzer. The target
# `fuzzers` builds them all and only what they link.
function(zet_module_fuzzers)
  if(NOT ZET_FUZZ)
    return()
  endif()
  file(GLOB _srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/*.cpp)
  foreach(_src ${_srcs})
    get_filename_component(_name ${_src} NAME_WE)
    add_executable(${_name} ${_src})
    target_link_libraries(${_name} PRIVATE ${ARGN})
    target_link_options(${_name} PRIVATE -fsanitize=fuzzer)
    add_dependencies(fuzzers ${_name})
    add_test(NAME fuzz.${_name}
             COMMAND ${PROJECT_SOURCE_DIR}/scripts/run-fuzzer $<TARGET_FILE:${_name}>
                     ${CMAKE_CURRENT_BINARY_DIR}/fuzzwork/${_name}
                     ${CMAKE_CURRENT_SOURCE_DIR}/fuzz/corpus/${_name})
    set_tests_properties(fuzz.${_name} PROPERTIES LABELS fuzz TIMEOUT 300)
  endforeach()
endfunction()

# qrc_compile(<target> <name> [MODULE] <scripts...>): compiles the .qrc scripts
# together with the qrc tool at build time (a duplicate type and id among them
# fails the build) and adds the generated source to target. The source
# registers its resources when the program starts, so the target must be an
# executable (or link the source whole); with MODULE it exports them instead
# from a shared library for the program that finds the library loaded.
function(qrc_compile target name)
  cmake_parse_arguments(_qrc "MODULE" "" "" ${ARGN})
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources.cpp)
  set(_flags)
  if(_qrc_MODULE)
    set(_flags --module)
  endif()
  set(_in)
  foreach(_f ${_qrc_UNPARSED_ARGUMENTS})
    get_filename_component(_abs ${_f} ABSOLUTE)
    list(APPEND _in ${_abs})
  endforeach()
  add_custom_command(OUTPUT ${_out}
                     COMMAND qrc ${_flags} -o ${_out} ${_in}
                     DEPENDS qrc ${_in}
                     COMMENT "Compiling resources ${name}"
                     VERBATIM)
  target_sources(${target} PRIVATE ${_out})
  set_source_files_properties(${_out} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()
