# Runs a generator into an empty directory and compares every file it writes
# with the committed file of the same name, byte for byte. With -D EXACT=ON
# the committed directory must hold no other file either.
#   -D GENERATOR=<[emulator;]program> -D COMMITTED=<dir> -D WORK=<scratch dir>
#   [-D EXACT=ON] [-D THEN=<what else to regenerate>]
foreach(var GENERATOR COMMITTED WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_generated.cmake needs -D ${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")
execute_process(COMMAND ${GENERATOR} "${WORK}" RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the generator ended with ${status}")
endif()

list(JOIN GENERATOR " " command)
set(regenerate "regenerate with: ${command} ${COMMITTED}")
if(THEN)
  string(APPEND regenerate ", then ${THEN}")
endif()

file(GLOB_RECURSE made RELATIVE "${WORK}" "${WORK}/*")
list(SORT made)
if(EXACT)
  file(GLOB_RECURSE committed RELATIVE "${COMMITTED}" "${COMMITTED}/*")
  list(SORT committed)
  if(NOT made STREQUAL committed)
    message(FATAL_ERROR "the generator writes [${made}] but [${committed}] are committed; ${regenerate}")
  endif()
endif()

set(failed "")
foreach(name IN LISTS made)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${WORK}/${name}" "${COMMITTED}/${name}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    list(APPEND failed ${name})
  endif()
endforeach()
if(failed)
  message(FATAL_ERROR "committed files out of step with their generator: ${failed}; ${regenerate}")
endif()
