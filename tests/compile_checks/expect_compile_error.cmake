# Builds one target that must not compile, and passes only when the build
# fails with the expected reason in its diagnostics: a build that fails for
# some other reason (a typo in the check, a missing header) does not pass.
#
#   cmake -DBINARY_DIR=... -DTARGET=... -DREASON=<regex> -P expect_compile_error.cmake
# With REASON empty the target must compile.
execute_process(
  COMMAND ${CMAKE_COMMAND} --build ${BINARY_DIR} --target ${TARGET}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE output
  ERROR_VARIABLE output)

if(REASON STREQUAL "")
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TARGET} should compile but did not:\n${output}")
  endif()
  message(STATUS "${TARGET} compiles")
  return()
endif()

if(result EQUAL 0)
  message(FATAL_ERROR "${TARGET} compiled, but its literal is faulty")
endif()
if(NOT output MATCHES "${REASON}")
  message(FATAL_ERROR "${TARGET} failed to compile, but not with \"${REASON}\":\n${output}")
endif()
message(STATUS "${TARGET} rejected: ${REASON}")
