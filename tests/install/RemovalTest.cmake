# Removing by hand as the README says: install into a home of the test's own, start the standalone
# program for its pictures and once more with a document (so that it writes every row of its own),
# run the removal commands that the README's "What the install writes" gives, as they are
# written, and list what is left: only the shared folders that the README says stay.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DREADME=... -DGTK_LEAKS=... -P RemovalTest.cmake

cmake_minimum_required(VERSION 3.25)

function(fail message)
  message(FATAL_ERROR "removal test: ${message}")
endfunction()

if("$ENV{DISPLAY}" STREQUAL "")
  if("$ENV{TRELMON_REQUIRE_X11}" STREQUAL "1")
    fail("the standalone program needs a display (run under xvfb-run -a)")
  endif()
  message(STATUS "removal test skipped: no display")
  return()
endif()

set(home "${WORK_DIR}/home")
set(data "${home}/data")
set(install_dir "${home}/.local/share/Mervane/Trelmon V")
set(registry "${home}/.config/mervane-registry")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${home}")
# A data folder of its own, so that a command naming ~/.local/share where $XDG_DATA_HOME is meant
# leaves something behind. No dialog program: nothing may wait for a user.
set(environment HOME=${home} XDG_DATA_HOME=${data} "TRELMON_INSTALL_DIR=${install_dir}"
                MERVANE_DIALOG_PROGRAM=${WORK_DIR}/no-dialog-program
                --unset=XDG_CONFIG_HOME --unset=MERVANE_REGISTRY --unset=DESTDIR)

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install failed (${result}):\n${output}")
endif()

# --- The program's first starts: pictures, then a document it adds to its recent files ---------
set(document "${WORK_DIR}/window.qovzol")
file(WRITE "${document}" "1 9 Trelmon V0 0 0 0 0 127 0 0 0 0 ")
# A fresh virtual display refuses a share of first connections on a loaded machine: three tries.
foreach(attempt 1 2 3)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} LSAN_OPTIONS=suppressions=${GTK_LEAKS}
                          "${install_dir}/Trelmon V" --screenshot "${WORK_DIR}/window.png" "${document}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    break()
  endif()
endforeach()
if(NOT result EQUAL 0)
  fail("the standalone program did not start and end (${result}):\n${output}")
endif()
# A run that takes pictures leaves the recent files alone: the document is opened once more as a
# user opens it, and the program is ended once it has put the document on its list.
file(WRITE "${WORK_DIR}/open-document.sh" "
\"$1\" \"$2\" &
pid=$!
for wait in $(seq 150); do
  if grep -q 'Recent File List' \"$3\" 2> /dev/null; then kill $pid; wait $pid; exit 0; fi
  if ! kill -0 $pid 2> /dev/null; then wait $pid; exit 1; fi
  sleep 0.2
done
kill $pid
exit 1
")
foreach(attempt 1 2 3)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} LSAN_OPTIONS=suppressions=${GTK_LEAKS}
                          sh "${WORK_DIR}/open-document.sh" "${install_dir}/Trelmon V" "${document}" "${registry}/registry"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(result EQUAL 0)
    break()
  endif()
endforeach()
if(NOT result EQUAL 0)
  fail("the standalone program did not open the document (${result}):\n${output}")
endif()
# The program runs update-mime-database and does not wait for it; "version" is its last file.
find_program(update_mime update-mime-database)
if(update_mime)
  foreach(wait RANGE 100)
    if(EXISTS "${data}/mime/version")
      break()
    endif()
    execute_process(COMMAND ${CMAKE_COMMAND} -E sleep 0.2)
  endforeach()
  if(NOT EXISTS "${data}/mime/version")
    fail("update-mime-database made no database in ${data}/mime")
  endif()
endif()

# What the README's table names is there.
file(READ "${registry}/registry" registry_text)
foreach(section "HKEY_CURRENT_USER\\Software\\Mervane\\TrelmonV\\Settings"
                "HKEY_CURRENT_USER\\Software\\Mervane\\TrelmonV\\Recent File List"
                "HKEY_CURRENT_USER\\Software\\Mervane\\Trelmon V"
                "HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v")
  string(FIND "${registry_text}" "[${section}]" found)
  if(found EQUAL -1)
    fail("the registry lacks [${section}]:\n${registry_text}")
  endif()
endforeach()
foreach(file "${registry}/registry.lock" "${data}/mime/packages/TrelmonV.xml" "${data}/applications/TrelmonV.desktop"
             "${data}/applications/mimeapps.list" "${home}/.vst/Trelmon V.so")
  if(NOT EXISTS "${file}")
    fail("${file} was not written")
  endif()
endforeach()

# --- The README's removal commands -------------------------------------------------------------
# The indented lines of its section "What the install writes".
file(READ "${README}" readme)
string(FIND "${readme}" "\n## What the install writes" start)
if(start EQUAL -1)
  fail("the README has no section \"What the install writes\"")
endif()
string(SUBSTRING "${readme}" ${start} -1 section)
string(SUBSTRING "${section}" 1 -1 rest)
string(FIND "${rest}" "\n## " next)
if(NOT next EQUAL -1)
  string(SUBSTRING "${rest}" 0 ${next} section)
endif()
# The commands hold semicolons, which would split a list.
string(ASCII 1 semicolon)
string(REPLACE ";" "${semicolon}" section "${section}")
string(REGEX MATCHALL "\n    [^\n]+" lines "${section}")
set(script "set -e\n")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^\n    " "" line "${line}")
  string(APPEND script "${line}\n")
endforeach()
string(REPLACE "${semicolon}" ";" script "${script}")
if(NOT script MATCHES "rm -r" OR NOT script MATCHES "mimeapps.list")
  fail("the README's removal commands are missing:\n${script}")
endif()
file(WRITE "${WORK_DIR}/remove.sh" "${script}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} sh "${WORK_DIR}/remove.sh"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("the removal commands failed (${result}):\n${script}\n${output}")
endif()

# --- What is left: the shared folders the README says stay -------------------------------------
file(GLOB_RECURSE left LIST_DIRECTORIES true RELATIVE "${home}" "${home}/*" "${home}/.*")
list(REMOVE_DUPLICATES left)
list(SORT left)
set(stays .config .local .local/share data data/applications)
if(NOT left STREQUAL stays)
  list(REMOVE_ITEM left ${stays})
  fail("the removal left behind: ${left}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "removal test: passed")
