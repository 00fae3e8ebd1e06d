# The install step, run by `cmake --install` with the variables that cmake/Install.cmake sets.
#
# Program files (the two plug-ins, the support library, the standalone program "Trelmon V" and the
# audio driver libraries) are replaced, and each driver library is listed again in the registry's driver list. The preset store is the
# user's: the factory store is added to it by trelmon-factory, which only adds the factory banks,
# sub-banks and presets that are missing and never changes or removes anything there, and an
# existing "save/controlMidi" is kept.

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
if(NOT EXISTS "${trelmon_factory_store}/factory.stamp")
  message(FATAL_ERROR "the factory store has not been built (${trelmon_factory_store}): build before installing")
endif()

message(STATUS "Installing Trelmon V into ${install_dir}")
file(INSTALL DESTINATION "${install_dir}" TYPE MODULE FILES ${trelmon_program_files})
# The standalone program finds "QovFfct.so" in its own folder, as the plug-ins do.
file(INSTALL DESTINATION "${install_dir}" TYPE PROGRAM FILES ${trelmon_standalone_program})
file(INSTALL DESTINATION "${install_dir}" TYPE MODULE FILES ${trelmon_audio_driver_files})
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
