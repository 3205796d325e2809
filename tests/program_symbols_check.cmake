# The program that converts links the dumps and nothing of the tracer: the
# traced walk of the listings (trace_listings.cpp) and the C entry over it
# (trace_entry.cpp) are only for what traces, and pulled into the program they
# cost it size and start-up page faults on every run.
#
#   cmake -DNM=<nm> -DPROGRAM=<sys2txt> -P program_symbols_check.cmake
# The program's own dump must be among the symbols that nm lists, so that a
# stripped program, or an nm that lists nothing, does not pass unseen.
execute_process(
  COMMAND ${NM} ${PROGRAM}
  RESULT_VARIABLE result
  OUTPUT_VARIABLE symbols
  ERROR_VARIABLE errors)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "${NM} ${PROGRAM} failed:\n${errors}")
endif()
if(NOT symbols MATCHES "sys2txt[0-9]+dump_log")
  message(FATAL_ERROR "${NM} lists no dump_log in ${PROGRAM}: its symbols cannot show what it links")
endif()
string(REGEX MATCHALL "[^\n]*sys2txt[^\n]*trace[^\n]*" traced "${symbols}")
if(traced)
  list(JOIN traced "\n" traced)
  message(FATAL_ERROR "${PROGRAM} links tracing code:\n${traced}")
endif()
message(STATUS "${PROGRAM} links no tracing code")
