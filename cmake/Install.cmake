# `cmake --install` fills a writable installation folder with the plug-in libraries, links both
# plug-ins into ~/.vst where Linux hosts look for them, and never touches a user's presets.
set(TRELMON_INSTALL_DIR "$ENV{HOME}/.local/share/Mervane/Trelmon V" CACHE PATH
    "Installation folder of the instrument (libraries, preset store, controller map)")

install(TARGETS trelmon_instrument trelmon_effect LIBRARY DESTINATION "${TRELMON_INSTALL_DIR}")
install(CODE "
  set(vst_dir \"\$ENV{HOME}/.vst\")
  file(MAKE_DIRECTORY \"\${vst_dir}\")
  foreach(library \"Trelmon V.so\" \"Trelmonv Efx.so\")
    file(CREATE_LINK \"${TRELMON_INSTALL_DIR}/\${library}\" \"\${vst_dir}/\${library}\" SYMBOLIC)
  endforeach()
")

# The support library sits next to the plug-ins, where they look for it. The installation folder
# is recorded as "installdir" in the registry layer, and the preset store lives in it: a store
# already there (a user's banks, presets and controller map) is never touched. A new installation
# gets an empty controller map and, until a factory store is installed, one default preset, so
# that the plug-in can start.
install(TARGETS qovffct LIBRARY DESTINATION "${TRELMON_INSTALL_DIR}")
install(CODE "set(trelmon_install_dir \"${TRELMON_INSTALL_DIR}\")
set(trelmon_registry_tool \"$<TARGET_FILE:mervane-registry>\")")
install(CODE [[
  set(save "${trelmon_install_dir}/save")
  if(NOT EXISTS "${save}/controlMidi")
    file(WRITE "${save}/controlMidi" "")
  endif()
  if(NOT EXISTS "${save}/P0")
    file(WRITE "${save}/P0/NomPreset" "Default_Bank")
    file(WRITE "${save}/P0/B0/NomBanque" "Default_SubBank")
    file(WRITE "${save}/P0/B0/I0/NomInstrument" "Default_Preset")
    file(WRITE "${save}/P0/B0/I0/Parametres" "")
  endif()
  execute_process(
    COMMAND "${trelmon_registry_tool}" set-string HKLM "Software\\Mervane\\trelmon v" installdir "${trelmon_install_dir}"
    RESULT_VARIABLE recorded)
  if(NOT recorded EQUAL 0)
    message(FATAL_ERROR "cannot record the installation folder in the registry (${recorded})")
  endif()
]])
