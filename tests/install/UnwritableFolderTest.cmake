# cmake --install reads a backslash in a folder's name as a separator: an installation folder,
# DESTDIR or home folder with one is refused with a message that names the character, before
# anything is written (no stray folder where the separator would have split the name, no registry).
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -P UnwritableFolderTest.cmake

cmake_minimum_required(VERSION 3.25)

function(fail message)
  message(FATAL_ERROR "unwritable folder test: ${message}")
endfunction()

set(backslash "\\")
# Each case: the variable that holds the backslash, then the environment of the install.
set(cases
  "the installation folder|TRELMON_INSTALL_DIR=${WORK_DIR}/x/b${backslash}s"
  "DESTDIR|TRELMON_INSTALL_DIR=${WORK_DIR}/installation|DESTDIR=${WORK_DIR}/stage${backslash}d"
  "the home folder|TRELMON_INSTALL_DIR=${WORK_DIR}/installation|HOME=${WORK_DIR}/ho${backslash}me")

foreach(case IN LISTS cases)
  string(REPLACE "|" ";" words "${case}")
  list(POP_FRONT words what)
  file(REMOVE_RECURSE "${WORK_DIR}")
  file(MAKE_DIRECTORY "${WORK_DIR}/home")
  set(environment HOME=${WORK_DIR}/home MERVANE_REGISTRY=${WORK_DIR}/registry XDG_CONFIG_HOME=${WORK_DIR}/config
                  XDG_DATA_HOME=${WORK_DIR}/data --unset=DESTDIR ${words})
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  # CMake wraps its messages: compare with the line breaks as blanks.
  string(REGEX REPLACE "[ \n]+" " " flat "${output}")
  if(result EQUAL 0 OR NOT flat MATCHES "${what} \"[^\"]*\" holds a backslash \\(\\\\\\)")
    fail("${what} with a backslash was not refused by name (${result}):\n${output}")
  endif()
  file(GLOB_RECURSE written LIST_DIRECTORIES true RELATIVE "${WORK_DIR}" "${WORK_DIR}/*")
  list(SORT written)
  if(NOT written STREQUAL "home")
    fail("the refused install with ${what} wrote: ${written}")
  endif()
endforeach()

file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "unwritable folder test: passed")
