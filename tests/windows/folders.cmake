# Runs the Windows sys2txt-folders, under Wine, on a small tree of data
# folders, with the Windows sys2txt beside it (found there, as an install
# lays them out), and requires what the Linux sys2txt run by hand in each
# folder of a copy gives: byte-identical listings in every folder, one line
# for the failed folder with its message freed of the CR CR LF of Windows'
# text mode, the count line, and status 1.
#   -D LINUX_PROGRAM=<sys2txt> -D WINDOWS_PROGRAM=<sys2txt.exe>
#   -D WINDOWS_FOLDERS=<sys2txt-folders.exe> -D WINE=<wine>
#   -D DATA=<directory of .sys files> -D WORK=<scratch dir>
foreach(var LINUX_PROGRAM WINDOWS_PROGRAM WINDOWS_FOLDERS WINE DATA WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "folders.cmake needs -D ${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(GLOB data_files "${DATA}/*.sys")
# The folders, and the data file each lacks ("-" for none).
set(folders "a|-" "b/c|-" "with blank|-" "b/no room|room.sys")
foreach(side windows linux)
  foreach(entry IN LISTS folders)
    string(REPLACE "|" ";" entry "${entry}")
    list(GET entry 0 folder)
    list(GET entry 1 missing)
    file(COPY ${data_files} DESTINATION "${WORK}/${side}/${folder}")
    if(NOT missing STREQUAL "-")
      file(REMOVE "${WORK}/${side}/${folder}/${missing}")
    endif()
  endforeach()
endforeach()
file(COPY "${WINDOWS_PROGRAM}" "${WINDOWS_FOLDERS}" DESTINATION "${WORK}/bin")

foreach(entry IN LISTS folders)
  string(REGEX REPLACE "\\|.*" "" folder "${entry}")
  execute_process(COMMAND "${LINUX_PROGRAM}" WORKING_DIRECTORY "${WORK}/linux/${folder}"
    OUTPUT_QUIET ERROR_QUIET)
endforeach()

get_filename_component(folders_exe "${WINDOWS_FOLDERS}" NAME)
execute_process(COMMAND "${WINE}" "${WORK}/bin/${folders_exe}" -j 2 windows
  WORKING_DIRECTORY "${WORK}" RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
set(expected_out "windows\\b\\no room: No room.sys (status 1)\n4 folders listed, 1 failed\n")
if(NOT status EQUAL 1 OR NOT out STREQUAL expected_out OR NOT err STREQUAL "")
  message(SEND_ERROR "sys2txt-folders.exe ended with status ${status} (not 1), output [${out}] "
    "(not [${expected_out}]), errors [${err}]")
endif()

foreach(entry IN LISTS folders)
  string(REGEX REPLACE "\\|.*" "" folder "${entry}")
  foreach(name hall.txt grp.txt room.txt log.txt)
    set(linux_file "${WORK}/linux/${folder}/${name}")
    set(windows_file "${WORK}/windows/${folder}/${name}")
    if(EXISTS "${linux_file}" AND EXISTS "${windows_file}")
      execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${linux_file}" "${windows_file}"
        RESULT_VARIABLE differs)
      if(NOT differs EQUAL 0)
        message(SEND_ERROR "${folder}/${name} differs: compare ${linux_file} with ${windows_file}")
      endif()
    elseif(EXISTS "${linux_file}" OR EXISTS "${windows_file}")
      message(SEND_ERROR "${folder}/${name} was written on one side only")
    endif()
  endforeach()
endforeach()
message(STATUS "sys2txt-folders.exe: ${out}")
