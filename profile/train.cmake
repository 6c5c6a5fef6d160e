# Runs the instrumented training program RUN, which writes its counts into COUNTS; the old
# counts go first, as a run adds to the counts it finds.
file(GLOB old ${COUNTS}/*.gcda)
if(old)
  file(REMOVE ${old})
endif()
execute_process(COMMAND ${RUN} OUTPUT_QUIET RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "the training run failed: ${failed}")
endif()
file(TOUCH ${STAMP})
