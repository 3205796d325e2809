# Runs the Linux program and the Windows program, under Wine, each in a fresh
# directory holding a copy of the same data set, and requires the same run:
# byte-identical listings (the same ones written, the same ones left
# unwritten), the same exit status, and the same standard error but for its
# text mode, which makes each message's closing CR LF arrive as CR CR LF.
#   -D LINUX_PROGRAM=<sys2txt> -D WINDOWS_PROGRAM=<sys2txt.exe> -D WINE=<wine>
#   -D DATA=<directory of .sys files> -D WORK=<scratch dir>
#   [-D FILES=<the .sys files of DATA to copy, ;-separated; all of them by default>]
foreach(var LINUX_PROGRAM WINDOWS_PROGRAM WINE DATA WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "same_listings.cmake needs -D ${var}=...")
  endif()
endforeach()

if(DEFINED FILES)
  list(TRANSFORM FILES PREPEND "${DATA}/" OUTPUT_VARIABLE data_files)
else()
  file(GLOB data_files "${DATA}/*.sys")
endif()
if(NOT data_files)
  message(FATAL_ERROR "no .sys file in ${DATA}: nothing to compare")
endif()

# Runs one program in its own fresh directory; sets <side>_status and <side>_err.
function(run_side side)
  set(directory "${WORK}/${side}")
  file(REMOVE_RECURSE "${directory}")
  file(MAKE_DIRECTORY "${directory}")
  file(COPY ${data_files} DESTINATION "${directory}")
  # The streams go to files, read back as hex bytes: read as text, or
  # captured into a variable, a CR before an LF would be dropped, and with it
  # the difference that text mode makes.
  execute_process(COMMAND ${ARGN} WORKING_DIRECTORY "${directory}" RESULT_VARIABLE status
    OUTPUT_FILE "${WORK}/${side}.out" ERROR_FILE "${WORK}/${side}.err")
  file(SIZE "${WORK}/${side}.out" out_size)
  if(NOT out_size EQUAL 0)
    message(SEND_ERROR "the ${side} program wrote ${out_size} bytes to standard output")
  endif()
  file(READ "${WORK}/${side}.err" err HEX)
  # One byte per "xx " group, so that a byte sequence is only found on byte bounds.
  string(REGEX REPLACE "(..)" "\\1 " err "${err}")
  set(${side}_status "${status}" PARENT_SCOPE)
  set(${side}_err "${err}" PARENT_SCOPE)
endfunction()

run_side(linux "${LINUX_PROGRAM}")
run_side(windows "${WINE}" "${WINDOWS_PROGRAM}")

if(NOT linux_status STREQUAL windows_status)
  message(SEND_ERROR "exit status: ${linux_status} on Linux, ${windows_status} on Windows")
endif()

string(REPLACE "0d 0a " "0d 0d 0a " windows_err_expected "${linux_err}")
if(NOT windows_err STREQUAL windows_err_expected)
  message(SEND_ERROR "standard error, in hex: [${linux_err}] on Linux, so [${windows_err_expected}] "
    "expected on Windows, but [${windows_err}]")
endif()

set(compared "")
foreach(name hall.txt grp.txt room.txt log.txt)
  set(linux_file "${WORK}/linux/${name}")
  set(windows_file "${WORK}/windows/${name}")
  if(NOT EXISTS "${linux_file}" OR NOT EXISTS "${windows_file}")
    if(EXISTS "${linux_file}" OR EXISTS "${windows_file}")
      message(SEND_ERROR "${name} was written by one program only")
    endif()
    continue()
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${linux_file}" "${windows_file}"
    RESULT_VARIABLE differs)
  file(SIZE "${linux_file}" linux_size)
  file(SIZE "${windows_file}" windows_size)
  if(NOT differs EQUAL 0)
    message(SEND_ERROR "${name} differs: ${linux_size} bytes on Linux, ${windows_size} on Windows; "
      "compare ${linux_file} with ${windows_file}")
  endif()
  list(APPEND compared "${name} (${linux_size} bytes)")
endforeach()
list(JOIN compared ", " compared)
message(STATUS "status ${linux_status}; listings compared: ${compared}")
