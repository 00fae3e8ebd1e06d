# `cmake --install` fills a writable installation folder with the plug-in libraries, their support
# library, the standalone program, its audio driver libraries and the factory preset store, records the folder as "installdir" in the registry layer
# and links both plug-ins into ~/.vst, where Linux hosts look for them (cmake/InstallSteps.cmake).
#
# The folder is chosen when the install runs: the environment variable TRELMON_INSTALL_DIR, else
# this cache variable, else ~/.local/share/Mervane/Trelmon V of the user who installs.
set(TRELMON_INSTALL_DIR "" CACHE PATH
    "Installation folder of the instrument; empty: ~/.local/share/Mervane/Trelmon V when installing")

install(CODE "
  set(trelmon_configured_install_dir [[${TRELMON_INSTALL_DIR}]])
  set(trelmon_program_files [[$<TARGET_FILE:trelmon_instrument>]] [[$<TARGET_FILE:trelmon_effect>]] [[$<TARGET_FILE:qovffct>]])
  set(trelmon_standalone_program [[$<TARGET_FILE:trelmon_standalone>]])
  set(trelmon_audio_drivers [[JACK=$<TARGET_FILE_NAME:trelmon_jack_driver>]])
  set(trelmon_audio_driver_files [[$<TARGET_FILE:trelmon_jack_driver>]])
  set(trelmon_registry_tool [[$<TARGET_FILE:mervane-registry>]])
  set(trelmon_factory_tool [[$<TARGET_FILE:trelmon-factory>]])
  set(trelmon_factory_store [[${TRELMON_FACTORY_STORE}]])
")
install(SCRIPT ${CMAKE_CURRENT_LIST_DIR}/InstallSteps.cmake)
