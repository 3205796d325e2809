# Runs the sample generator into an empty directory and compares what it
# wrote with the committed samples, byte for byte.
#   -D GENERATOR=<[emulator;]make_samples> -D SAMPLES=<examples dir> -D WORK=<scratch dir>
foreach(var GENERATOR SAMPLES WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_samples.cmake needs -D ${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${GENERATOR} "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_samples ended with ${status}")
endif()

set(failed "")
foreach(name hall.sys grp.sys room.sys log.sys)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${name}" "${SAMPLES}/${name}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    file(SIZE "${WORK}/${name}" made)
    file(SIZE "${SAMPLES}/${name}" committed)
    message(SEND_ERROR "${name}: the generator gives ${made} bytes that differ from the committed ${committed}; "
      "regenerate with: ${GENERATOR} ${SAMPLES}, then the listings in ${SAMPLES}/expected")
    list(APPEND failed ${name})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "samples out of step with their generator: ${failed}")
endif()
