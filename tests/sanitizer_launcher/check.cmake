# cmake -DLAUNCHER=... -DPROBE=... -DMODE=... -DSTATUS=pass|fail -DRUNS=N -DWORK=<folder> -P check.cmake
# Runs the probe in MODE through the launcher and checks its exit status and how often it ran.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
set(count ${WORK}/runs.txt)
execute_process(COMMAND ${LAUNCHER} ${PROBE} ${MODE} ${count}
  OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
set(runs 0)
if(EXISTS ${count})
  file(STRINGS ${count} lines)
  list(LENGTH lines runs)
endif()
if(status STREQUAL "0")
  set(got pass)
else()
  set(got fail)
endif()
if(NOT got STREQUAL STATUS OR NOT runs EQUAL RUNS)
  message(FATAL_ERROR "${MODE}: expected ${STATUS} after ${RUNS} run(s), got ${got} (status ${status}) "
    "after ${runs} run(s)\nstandard output:\n${out}\nstandard error:\n${err}")
endif()
