# Makes the Debian package of this build in a scratch folder and checks it as
# a user would get it: the files it installs with their modes and owners, its
# version, the version in its man page, and the program unpacked from it
# (dpkg-deb -x) run on the sample data set against the expected listings.
#   -D CPACK=<cpack> -D CPACK_CONFIG=<CPackConfig.cmake> -D DPKG_DEB=<dpkg-deb>
#   -D GZIP=<gzip> -D VERSION=<version-release> -D CHECK_LISTINGS=<check_listings.cmake>
#   -D SAMPLES=<examples dir> -D EXPECTED=<listings dir> -D WORK=<scratch dir>
foreach(var CPACK CPACK_CONFIG DPKG_DEB GZIP VERSION CHECK_LISTINGS SAMPLES EXPECTED WORK)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_deb.cmake needs -D ${var}=...")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

execute_process(COMMAND "${CPACK}" --config "${CPACK_CONFIG}" -G DEB -B "${WORK}/out"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE out)
file(GLOB debs "${WORK}/out/*.deb")
list(LENGTH debs count)
if(NOT status EQUAL 0 OR NOT count EQUAL 1)
  message(FATAL_ERROR "cpack made ${count} .deb files (status ${status}):\n${out}")
endif()

function(deb_query result)
  execute_process(COMMAND "${DPKG_DEB}" ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "dpkg-deb ${ARGN} failed: ${err}")
  endif()
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

deb_query(version --field "${debs}" Version)
string(STRIP "${version}" version)
if(NOT version STREQUAL VERSION)
  message(SEND_ERROR "the package says version ${version}, the build ${VERSION}")
endif()

# Every member as "mode owner/group path", without sizes and times. Files are
# root's, directories and the program rwxr-xr-x, the rest rw-r--r--.
deb_query(listing --contents "${debs}")
string(REGEX REPLACE "([^ ]+) ([^ ]+) +[0-9]+ [0-9-]+ [0-9:]+ " "\\1 \\2 " members "${listing}")
set(expected_members [[
drwxr-xr-x root/root ./usr/
drwxr-xr-x root/root ./usr/bin/
-rwxr-xr-x root/root ./usr/bin/sys2txt
-rwxr-xr-x root/root ./usr/bin/sys2txt-folders
drwxr-xr-x root/root ./usr/share/
drwxr-xr-x root/root ./usr/share/doc/
drwxr-xr-x root/root ./usr/share/doc/sys2txt/
-rw-r--r-- root/root ./usr/share/doc/sys2txt/changelog.Debian.gz
-rw-r--r-- root/root ./usr/share/doc/sys2txt/copyright
drwxr-xr-x root/root ./usr/share/lintian/
drwxr-xr-x root/root ./usr/share/lintian/overrides/
-rw-r--r-- root/root ./usr/share/lintian/overrides/sys2txt
drwxr-xr-x root/root ./usr/share/man/
drwxr-xr-x root/root ./usr/share/man/man1/
-rw-r--r-- root/root ./usr/share/man/man1/sys2txt-folders.1.gz
-rw-r--r-- root/root ./usr/share/man/man1/sys2txt.1.gz
]])
if(NOT members STREQUAL expected_members)
  message(SEND_ERROR "the package holds:\n${members}\nnot:\n${expected_members}")
endif()

set(root "${WORK}/root")
deb_query(ignored --extract "${debs}" "${root}")

execute_process(COMMAND "${GZIP}" -dc "${root}/usr/share/man/man1/sys2txt.1.gz"
  RESULT_VARIABLE status OUTPUT_VARIABLE man_page)
string(REGEX MATCH "^[^\n]*" header "${man_page}")
string(REGEX REPLACE "-[^-]*$" "" upstream_version "${VERSION}")
if(NOT status EQUAL 0 OR NOT header MATCHES "^\\.TH SYS2TXT 1 [^ ]+ \"sys2txt ${upstream_version}\" ")
  message(SEND_ERROR "the packaged man page begins [${header}] (gzip status ${status})")
endif()

execute_process(COMMAND "${GZIP}" -dc "${root}/usr/share/man/man1/sys2txt-folders.1.gz"
  RESULT_VARIABLE status OUTPUT_VARIABLE man_page)
string(REGEX MATCH "^[^\n]*" header "${man_page}")
if(NOT status EQUAL 0 OR NOT header MATCHES "^\\.TH SYS2TXT-FOLDERS 1 [^ ]+ \"sys2txt ${upstream_version}\" ")
  message(SEND_ERROR "the packaged sys2txt-folders man page begins [${header}] (gzip status ${status})")
endif()

# The packaged sys2txt-folders, with no SYS2TXT to name a program, runs the
# sys2txt unpacked beside it on a copy of the samples.
set(folders "${WORK}/folders")
file(MAKE_DIRECTORY "${folders}/data")
foreach(name hall.sys grp.sys room.sys log.sys)
  file(COPY "${SAMPLES}/${name}" DESTINATION "${folders}/data")
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env --unset=SYS2TXT "${root}/usr/bin/sys2txt-folders" "${folders}"
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out STREQUAL "1 folder listed, 0 failed\n" OR NOT err STREQUAL "")
  message(SEND_ERROR "the packaged sys2txt-folders ended with status ${status}, output [${out}], errors [${err}]")
endif()
foreach(name hall.txt grp.txt room.txt log.txt)
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files "${folders}/data/${name}" "${EXPECTED}/${name}"
    RESULT_VARIABLE differs)
  if(NOT differs EQUAL 0)
    message(SEND_ERROR "the packaged sys2txt-folders left data/${name} unlike ${EXPECTED}/${name}")
  endif()
endforeach()

file(READ "${root}/usr/share/doc/sys2txt/copyright" copyright)
if(NOT copyright MATCHES "^Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
   OR NOT copyright MATCHES "\nLicense: Expat\n Permission is hereby granted")
  message(SEND_ERROR "the packaged copyright file is not the Expat license in Debian's format:\n${copyright}")
endif()

set(PROGRAM "${root}/usr/bin/sys2txt")
set(WORK "${WORK}/listings")
include("${CHECK_LISTINGS}")
