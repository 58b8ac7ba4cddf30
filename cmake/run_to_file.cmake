# Runs a program and saves its standard output; a failure fails the build.
# Usage: cmake -DPROGRAM=path -DARGS=a;b -DOUTPUT=file -P run_to_file.cmake
execute_process(COMMAND "${PROGRAM}" ${ARGS} OUTPUT_FILE "${OUTPUT}.tmp" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  file(REMOVE "${OUTPUT}.tmp")
  message(FATAL_ERROR "${PROGRAM} ${ARGS}: ${status}")
endif()
file(RENAME "${OUTPUT}.tmp" "${OUTPUT}")
