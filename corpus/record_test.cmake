# Recording over the fixtures of tests/recording, in a folder of its own:
#   cmake -DRUNNER=corpus_run -DSAMPLE=folder -DFIXTURES=folder -DWORK=folder -P record_test.cmake
# ZET_CORPUS_RECORD=1 records every case but the one whose answer is marked
# as written by hand, which fails on; naming a case by its file and name
# records it alone, in that file alone, over its mark too. Each file is
# compared byte for byte with the one the fixtures hold for that step.
cmake_minimum_required(VERSION 3.16)

function(record setting expect_a expect_b)
  file(REMOVE_RECURSE ${WORK})
  file(MAKE_DIRECTORY ${WORK})
  file(COPY ${FIXTURES}/a.case ${FIXTURES}/b.case DESTINATION ${WORK})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ZET_CORPUS_RECORD=${setting} ${RUNNER} ${SAMPLE} ${WORK}/a.case
                          ${WORK}/b.case
                  OUTPUT_VARIABLE out RESULT_VARIABLE rc)
  message(STATUS "ZET_CORPUS_RECORD=${setting}: ${rc}\n${out}")
  foreach(pair "a.case;${expect_a}" "b.case;${expect_b}")
    list(GET pair 0 got)
    list(GET pair 1 want)
    file(READ ${WORK}/${got} got_text)
    file(READ ${FIXTURES}/${want} want_text)
    if(NOT got_text STREQUAL want_text)
      message(FATAL_ERROR "ZET_CORPUS_RECORD=${setting}: ${got} is\n${got_text}\nwanted ${want}:\n${want_text}")
    endif()
  endforeach()
  set(rc ${rc} PARENT_SCOPE)
endfunction()

record(1 a.all.case b.all.case)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "the case answered by hand fails on while it is kept: ${rc}")
endif()
record("a:wrong,a.case:marked" a.named.case b.case)
file(REMOVE_RECURSE ${WORK})
