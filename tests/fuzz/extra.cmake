# Every fuzz target also built as a plain program with the replay driver, and
# run over its seed corpus and its regression files as part of the tests.
include(${CMAKE_SOURCE_DIR}/fuzz/targets.cmake)
foreach(entry ${HS_FUZZ_TARGETS})
  hs_fuzz_parse("${entry}")
  set(replay fuzz_replay_${NAME})
  hs_fuzz_executable(${replay} ${NAME} ${PLUGIN} "${UNITS}" ${CMAKE_SOURCE_DIR}/fuzz/replay_main.cpp)
  add_test(NAME fuzz_replay.${NAME} COMMAND ${replay} ${SEEDS})
  set_tests_properties(fuzz_replay.${NAME} PROPERTIES TIMEOUT 120
    ENVIRONMENT "LSAN_OPTIONS=suppressions=${CMAKE_SOURCE_DIR}/scripts/lsan.supp")
  add_dependencies(${exe} ${replay})
endforeach()
