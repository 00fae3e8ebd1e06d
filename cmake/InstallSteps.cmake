# The install step, run by `cmake --install` with the variables that cmake/Install.cmake sets.
#
# Program files (the two plug-ins, the support library, the standalone program "Trelmon V" and the
# audio driver libraries) are replaced, and each driver library is listed again in the registry's driver list. The preset store is the
# user's: the factory store is added to it by trelmon-factory, which only adds the factory banks,
# sub-banks and presets that are missing and never changes or removes anything there, and an
# existing "save/controlMidi" is kept.
#
# With DESTDIR set (a package being staged) only the program files are written, under DESTDIR;
# the registry, the preset store and ~/.vst belong to each user, so the step prints the commands
# that record the installation, add the factory store and link the plug-ins once the files are in
# their place, for the user or the package's post-install step to run.

if(NOT "$ENV{TRELMON_INSTALL_DIR}" STREQUAL "")
  set(install_dir "$ENV{TRELMON_INSTALL_DIR}")
elseif(NOT trelmon_configured_install_dir STREQUAL "")
  set(install_dir "${trelmon_configured_install_dir}")
elseif(NOT "$ENV{HOME}" STREQUAL "")
  set(install_dir "$ENV{HOME}/.local/share/Mervane/Trelmon V")
else()
  message(FATAL_ERROR "HOME is not set: set TRELMON_INSTALL_DIR to the installation folder")
endif()
if(NOT IS_ABSOLUTE "${install_dir}")
  message(FATAL_ERROR "the installation folder must be an absolute path: ${install_dir}")
endif()

# file(INSTALL) reads a backslash as a folder separator, so a name with one would be written
# somewhere else. Such a folder is refused before anything is written.
function(refuse_unwritable_name what path)
  string(FIND "${path}" "\\" backslash)
  if(NOT backslash EQUAL -1)
    message(FATAL_ERROR "${what} \"${path}\" holds a backslash (\\), which cmake --install would read as a "
                        "folder separator: choose a folder without it. Nothing was written.")
  endif()
endfunction()
refuse_unwritable_name("the installation folder" "${install_dir}")
refuse_unwritable_name("DESTDIR" "$ENV{DESTDIR}")
if("$ENV{DESTDIR}" STREQUAL "" AND NOT "$ENV{HOME}" STREQUAL "")
  refuse_unwritable_name("the home folder" "$ENV{HOME}")
endif()
if(NOT EXISTS "${trelmon_factory_store}/factory.stamp")
  message(FATAL_ERROR "the factory store has not been built (${trelmon_factory_store}): build before installing")
endif()

set(staging "$ENV{DESTDIR}")
if(NOT CMAKE_INSTALL_PREFIX STREQUAL "/usr/local")
  message(STATUS "CMAKE_INSTALL_PREFIX (${CMAKE_INSTALL_PREFIX}) is not used: TRELMON_INSTALL_DIR chooses the folder")
endif()
if(staging STREQUAL "")
  message(STATUS "Installing Trelmon V into ${install_dir}")
else()
  # file(INSTALL) puts DESTDIR before the folder by itself.
  message(STATUS "Staging Trelmon V for ${install_dir} into ${staging}${install_dir}")
endif()
file(INSTALL DESTINATION "${install_dir}" TYPE MODULE FILES ${trelmon_program_files})
# The standalone program finds "QovFfct.so" in its own folder, as the plug-ins do.
file(INSTALL DESTINATION "${install_dir}" TYPE PROGRAM FILES ${trelmon_standalone_program})
file(INSTALL DESTINATION "${install_dir}" TYPE MODULE FILES ${trelmon_audio_driver_files})

# A word of a shell command line, quoted.
function(shell_word text out)
  string(REPLACE "'" "'\\''" quoted "${text}")
  set(${out} "'${quoted}'" PARENT_SCOPE)
endfunction()

if(NOT staging STREQUAL "")
  shell_word("${install_dir}" dir_word)
  shell_word("${trelmon_registry_tool}" registry_word)
  shell_word("${trelmon_factory_tool}" factory_word)
  shell_word("${trelmon_factory_store}" store_word)
  set(commands "")
  foreach(driver IN LISTS trelmon_audio_drivers)
    string(REGEX REPLACE "=.*$" "" driver_name "${driver}")
    string(REGEX REPLACE "^[^=]*=" "" driver_file "${driver}")
    shell_word("Software\\Mervane Audio Drivers\\${driver_name}" key_word)
    shell_word("${install_dir}/${driver_file}" file_word)
    string(APPEND commands "  ${registry_word} set-string HKLM ${key_word} library ${file_word}\n")
  endforeach()
  shell_word("Software\\Mervane\\trelmon v" key_word)
  shell_word("${install_dir}/QovFfct.so" support_word)
  string(APPEND commands
    "  ${registry_word} set-string HKLM ${key_word} installdir ${dir_word}\n"
    "  ${factory_word} install --from ${store_word} --support-library ${support_word}\n"
    "  mkdir -p \"$HOME/.vst\"\n")
  foreach(library "Trelmon V.so" "Trelmonv Efx.so")
    shell_word("${install_dir}/${library}" library_word)
    string(APPEND commands "  ln -sfn ${library_word} \"$HOME/.vst/${library}\"\n")
  endforeach()
  message(STATUS "Staged under DESTDIR: nothing outside ${staging} was written. Once the files are in "
                 "${install_dir}, each user records the installation, adds the factory presets to its store and "
                 "links the plug-ins with these commands (the two tools and the factory store are this build's; "
                 "a package ships them for its post-install step):\n${commands}")
  return()
endif()

foreach(driver IN LISTS trelmon_audio_drivers)
  string(REGEX REPLACE "=.*$" "" driver_name "${driver}")
  string(REGEX REPLACE "^[^=]*=" "" driver_file "${driver}")
  execute_process(
    COMMAND "${trelmon_registry_tool}" set-string HKLM "Software\\Mervane Audio Drivers\\${driver_name}" library
            "${install_dir}/${driver_file}"
    RESULT_VARIABLE recorded)
  if(NOT recorded EQUAL 0)
    message(FATAL_ERROR "cannot list the audio driver ${driver_name} in the registry (${recorded})")
  endif()
endforeach()

execute_process(
  COMMAND "${trelmon_registry_tool}" set-string HKLM "Software\\Mervane\\trelmon v" installdir "${install_dir}"
  RESULT_VARIABLE recorded)
if(NOT recorded EQUAL 0)
  message(FATAL_ERROR "cannot record the installation folder in the registry (${recorded})")
endif()

# The store tool reads "installdir" from the registry just written.
execute_process(
  COMMAND "${trelmon_factory_tool}" install --from "${trelmon_factory_store}"
          --support-library "${install_dir}/QovFfct.so"
  RESULT_VARIABLE merged)
if(NOT merged EQUAL 0)
  message(FATAL_ERROR "cannot add the factory presets to ${install_dir}/save (${merged})")
endif()

if("$ENV{HOME}" STREQUAL "")
  message(WARNING "HOME is not set: the plug-ins are not linked into ~/.vst")
else()
  set(vst_dir "$ENV{HOME}/.vst")
  file(MAKE_DIRECTORY "${vst_dir}")
  foreach(library "Trelmon V.so" "Trelmonv Efx.so")
    file(CREATE_LINK "${install_dir}/${library}" "${vst_dir}/${library}" SYMBOLIC)
  endforeach()
  message(STATUS "Linked both plug-ins into ${vst_dir}")
endif()
