# cmake -DSIM=<ardentfall-sim> -DSCRIPT=<x.sim> -DEXPECTED=<x.expected> -DWORK=<folder> -P run_scenario.cmake
# Runs one scenario with its own empty data folder and compares standard output with the expected
# text; on a difference it prints a unified diff (expected, then actual) and fails.
foreach(v SIM SCRIPT EXPECTED WORK)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "run_scenario.cmake needs -D${v}=...")
  endif()
endforeach()

if(NOT EXISTS ${EXPECTED})
  message(FATAL_ERROR "${SCRIPT} has no expected output: write ${EXPECTED}")
endif()

file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK}/data)
set(ENV{ARDENTFALL_DATA_DIR} ${WORK}/data)

execute_process(COMMAND ${SIM} ${SCRIPT}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(WRITE ${WORK}/actual.txt "${out}")
file(READ ${EXPECTED} expected)

if(NOT status STREQUAL "0")
  message("${out}")
  message(FATAL_ERROR "ardentfall-sim ${SCRIPT} exited with status ${status}:\n${err}")
endif()
if(NOT out STREQUAL expected)
  find_program(DIFF diff)
  if(DIFF)
    execute_process(COMMAND ${DIFF} -u ${EXPECTED} ${WORK}/actual.txt OUTPUT_VARIABLE d)
    message("${d}")
  else()
    message("expected:\n${expected}\nactual:\n${out}")
  endif()
  if(err)
    message("standard error:\n${err}")
  endif()
  message(FATAL_ERROR "the output of ${SCRIPT} differs from ${EXPECTED} (actual output in ${WORK}/actual.txt)")
endif()
