# Runs the program in a fresh directory holding a copy of the samples and
# compares the four listings it writes with the committed ones, byte for byte.
# A run on the samples is complete: status 0 and nothing on either stream.
#   -D PROGRAM=<[emulator;]sys2txt> -D SAMPLES=<examples dir> -D EXPECTED=<listings dir> -D WORK=<scratch dir>
foreach(var PROGRAM SAMPLES EXPECTED WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_listings.cmake needs -D ${var}=...")
  endif()
endforeach()

# A fresh directory: a listing left by an earlier run must not pass for this one's.
file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
foreach(name hall.sys grp.sys room.sys log.sys)
  file(COPY "${SAMPLES}/${name}" DESTINATION "${WORK}")
endforeach()

execute_process(COMMAND ${PROGRAM} WORKING_DIRECTORY "${WORK}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status STREQUAL "0")
  message(FATAL_ERROR "sys2txt ended with status ${status}; standard error: [${err}]")
endif()
if(NOT out STREQUAL "" OR NOT err STREQUAL "")
  message(FATAL_ERROR "sys2txt wrote to standard output [${out}] or standard error [${err}]")
endif()

set(failed "")
foreach(name hall.txt grp.txt room.txt log.txt)
  if(NOT EXISTS "${WORK}/${name}")
    message(SEND_ERROR "${name} was not written")
    list(APPEND failed ${name})
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${name}" "${EXPECTED}/${name}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    file(SIZE "${WORK}/${name}" written)
    file(SIZE "${EXPECTED}/${name}" expected)
    message(SEND_ERROR "${name} differs from the expected listing: ${written} bytes written, ${expected} expected; "
      "compare ${WORK}/${name} with ${EXPECTED}/${name}")
    list(APPEND failed ${name})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "listings differ: ${failed}")
endif()
