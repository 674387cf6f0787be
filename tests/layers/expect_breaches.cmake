# cmake -DCHECK=<include_check> -DROOT=<tree> -DEXPECTED=<report> -P expect_breaches.cmake
# Runs the checker on a tree that breaks the rules: it must fail (status 1) and print exactly the
# expected report.
foreach(v CHECK ROOT EXPECTED)
  if(NOT DEFINED ${v})
    message(FATAL_ERROR "expect_breaches.cmake needs -D${v}=...")
  endif()
endforeach()
execute_process(COMMAND ${CHECK} ${ROOT} OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE status)
file(READ ${EXPECTED} expected)
if(NOT status STREQUAL "1")
  message(FATAL_ERROR "include_check ${ROOT} exited with ${status}, not 1:\n${out}${err}")
endif()
if(NOT out STREQUAL expected)
  message(FATAL_ERROR "the report differs from ${EXPECTED}:\nexpected:\n${expected}\nactual:\n${out}")
endif()
