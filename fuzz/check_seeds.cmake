# Runs make_corpus into an empty directory and compares what it wrote with the
# committed seeds, file for file and byte for byte.
#   -D GENERATOR=<make_corpus> -D SEEDS=<fuzz/corpus> -D WORK=<scratch dir>
foreach(var GENERATOR SEEDS WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_seeds.cmake needs -D ${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND "${GENERATOR}" "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "make_corpus ended with ${status}")
endif()

file(GLOB_RECURSE made RELATIVE "${WORK}" "${WORK}/*")
file(GLOB_RECURSE committed RELATIVE "${SEEDS}" "${SEEDS}/*")
list(SORT made)
list(SORT committed)
if(NOT made STREQUAL committed)
  message(FATAL_ERROR "make_corpus writes the seeds [${made}] but [${committed}] are committed; "
    "regenerate with: ${GENERATOR} ${SEEDS}")
endif()
foreach(name IN LISTS made)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${name}" "${SEEDS}/${name}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(SEND_ERROR "${name}: make_corpus writes other bytes than the committed seed")
  endif()
endforeach()
