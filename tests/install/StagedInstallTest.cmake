# The install step under DESTDIR, as a package stages it: it writes the program files under
# DESTDIR and nothing anywhere else (a home, registry and data folders of the test's own catch a
# stray write), and prints the per-user commands. Once the staged folder is moved into its place,
# those commands alone make a working installation: the registry names it, the factory store is
# there, both plug-ins are linked and the instrument renders a factory preset.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DFACTORY_STORE=... -DREGISTRY_TOOL=... -DRENDER_TOOL=...
#         -P StagedInstallTest.cmake

cmake_minimum_required(VERSION 3.25)

function(fail message)
  message(FATAL_ERROR "staged install test: ${message}")
endfunction()

# Every file and folder below a folder, relative to it.
function(entries_below folder out)
  file(GLOB_RECURSE found LIST_DIRECTORIES true RELATIVE "${folder}" "${folder}/*")
  set(${out} "${found}" PARENT_SCOPE)
endfunction()

set(home "${WORK_DIR}/home")
set(stage "${WORK_DIR}/stage")
# A quote and blanks in the folder's name: the printed commands must quote it.
set(install_dir "${WORK_DIR}/final/it's Trelmon V")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${home}")
set(environment HOME=${home} MERVANE_REGISTRY=${WORK_DIR}/registry XDG_CONFIG_HOME=${WORK_DIR}/config
                XDG_DATA_HOME=${WORK_DIR}/data "TRELMON_INSTALL_DIR=${install_dir}")

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} DESTDIR=${stage} ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  fail("cmake --install with DESTDIR failed (${result}):\n${output}")
endif()

# --- Nothing outside DESTDIR -------------------------------------------------------------------
entries_below("${home}" in_home)
if(in_home)
  fail("the staged install wrote into the home folder: ${in_home}")
endif()
foreach(folder registry config data final)
  if(EXISTS "${WORK_DIR}/${folder}")
    fail("the staged install wrote ${WORK_DIR}/${folder}")
  endif()
endforeach()
set(staged "${stage}${install_dir}")
foreach(file "Trelmon V.so" "Trelmonv Efx.so" "QovFfct.so" "Trelmon V" "TrelmonJack.so")
  if(NOT EXISTS "${staged}/${file}")
    fail("the stage lacks ${file}:\n${output}")
  endif()
endforeach()
# The store is the user's: the per-user commands make it.
if(EXISTS "${staged}/save")
  fail("the stage holds a preset store")
endif()

# --- The printed commands make the installation ------------------------------------------------
# They are the indented lines after the message that introduces them.
string(FIND "${output}" "Staged under DESTDIR" start)
if(start EQUAL -1)
  fail("no per-user commands printed:\n${output}")
endif()
string(SUBSTRING "${output}" ${start} -1 tail)
string(REGEX MATCHALL "\n  [^\n]+" lines "${tail}")
set(script "set -e\n")
foreach(line IN LISTS lines)
  string(APPEND script "${line}\n")
endforeach()
if(NOT script MATCHES "installdir" OR NOT script MATCHES "install --from" OR NOT script MATCHES "ln -sfn")
  fail("the commands lack a step:\n${script}")
endif()
file(WRITE "${WORK_DIR}/post-install.sh" "${script}")

file(MAKE_DIRECTORY "${WORK_DIR}/final")
file(RENAME "${staged}" "${install_dir}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} sh "${WORK_DIR}/post-install.sh"
                RESULT_VARIABLE result OUTPUT_VARIABLE script_output ERROR_VARIABLE script_output)
if(NOT result EQUAL 0)
  fail("the per-user commands failed (${result}):\n${script}\n${script_output}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                        "${REGISTRY_TOOL}" get-string HKLM "Software\\Mervane\\trelmon v" installdir
                OUTPUT_VARIABLE recorded OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT recorded STREQUAL install_dir)
  fail("the registry records \"${recorded}\" as installdir")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                        "${REGISTRY_TOOL}" get-string HKLM "Software\\Mervane Audio Drivers\\JACK" library
                OUTPUT_VARIABLE driver OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT driver STREQUAL "${install_dir}/TrelmonJack.so")
  fail("the driver list gives \"${driver}\" for JACK")
endif()
foreach(library "Trelmon V.so" "Trelmonv Efx.so")
  file(READ_SYMLINK "${home}/.vst/${library}" target)
  if(NOT target STREQUAL "${install_dir}/${library}")
    fail("~/.vst/${library} points at \"${target}\"")
  endif()
endforeach()
file(GLOB_RECURSE factory_presets "${FACTORY_STORE}/save/*/Parametres")
file(GLOB_RECURSE installed_presets "${install_dir}/save/*/Parametres")
list(LENGTH factory_presets factory_count)
list(LENGTH installed_presets installed_count)
if(factory_count LESS 24 OR NOT installed_count EQUAL factory_count)
  fail("${installed_count} presets in the store of ${factory_count}")
endif()

execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                        "${RENDER_TOOL}" --bank 0 --sub-bank 3 --program 2 "${home}/.vst/Trelmon V.so" "${WORK_DIR}/phrase.wav"
                RESULT_VARIABLE result OUTPUT_VARIABLE render_output ERROR_VARIABLE render_output)
if(NOT result EQUAL 0 OR NOT render_output MATCHES "playing Factory/Keys/Electric_Piano"
   OR render_output MATCHES "Impossible to find")
  fail("the installed instrument did not render Factory/Keys/Electric_Piano cleanly (${result}):\n${render_output}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "staged install test: passed")
