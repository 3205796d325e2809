# Read by cpack once for each generator: the components each package holds
# (see CMakeLists.txt beside this file).
if(CPACK_GENERATOR STREQUAL "DEB")
  set(CPACK_COMPONENTS_ALL program debian)
else()
  # The .tar.gz and the Windows .zip: the program with its manual (none on
  # Windows) and its notes.
  set(CPACK_COMPONENTS_ALL program manual notes)
endif()
