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
