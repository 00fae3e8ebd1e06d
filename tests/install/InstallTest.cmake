# The install step run for real into a temporary home and registry, twice: the first install
# creates the installation folder with the program files and the factory store, records it and
# links the plug-ins; after the user changed the store, the second replaces the program files and
# adds only what is missing of the factory store, keeping every user change. Then the installed
# instrument renders a factory preset, and the store tool leaves a user bank that bears the
# factory bank's name alone.
#
#   cmake -DBUILD_DIR=... -DWORK_DIR=... -DCONFIGURED_INSTALL_DIR=... -DFACTORY_STORE=...
#         -DREGISTRY_TOOL=... -DFACTORY_TOOL=... -DRENDER_TOOL=... -P InstallTest.cmake

cmake_minimum_required(VERSION 3.25)

function(fail message)
  message(FATAL_ERROR "install test: ${message}")
endfunction()

function(expect_file_equal a b)
  file(READ "${a}" left HEX)
  file(READ "${b}" right HEX)
  if(NOT left STREQUAL right)
    fail("${a} differs from ${b}")
  endif()
endfunction()

# The first word of a name file.
function(first_word path out)
  file(READ "${path}" text)
  string(REGEX MATCH "^[^ \t\r\n]+" word "${text}")
  set(${out} "${word}" PARENT_SCOPE)
endfunction()

# Every preset of a store as "bank/sub-bank/preset=folder", by the store's counting rules.
function(list_presets save out)
  set(result "")
  set(n 0)
  while(EXISTS "${save}/P${n}/NomPreset")
    first_word("${save}/P${n}/NomPreset" bank)
    set(m 0)
    while(EXISTS "${save}/P${n}/B${m}/NomBanque")
      first_word("${save}/P${n}/B${m}/NomBanque" sub)
      set(k 0)
      while(EXISTS "${save}/P${n}/B${m}/I${k}/NomInstrument")
        first_word("${save}/P${n}/B${m}/I${k}/NomInstrument" preset)
        list(APPEND result "${bank}/${sub}/${preset}=${save}/P${n}/B${m}/I${k}")
        math(EXPR k "${k} + 1")
      endwhile()
      math(EXPR m "${m} + 1")
    endwhile()
    math(EXPR n "${n} + 1")
  endwhile()
  set(${out} "${result}" PARENT_SCOPE)
endfunction()

function(folder_of presets name out)
  foreach(entry IN LISTS presets)
    if(entry MATCHES "^${name}=(.*)$")
      set(${out} "${CMAKE_MATCH_1}" PARENT_SCOPE)
      return()
    endif()
  endforeach()
  fail("no preset ${name} in the store")
endfunction()

set(home "${WORK_DIR}/home")
set(registry "${WORK_DIR}/registry")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${home}")
set(environment HOME=${home} MERVANE_REGISTRY=${registry})
if(CONFIGURED_INSTALL_DIR STREQUAL "")
  # The folder the install step chooses by itself, under the installing user's home.
  set(install_dir "${home}/.local/share/Mervane/Trelmon V")
  list(PREPEND environment --unset=TRELMON_INSTALL_DIR)
else()
  # This build names a folder of its own; the test must not install there.
  set(install_dir "${WORK_DIR}/installation")
  list(APPEND environment "TRELMON_INSTALL_DIR=${install_dir}")
endif()
set(save "${install_dir}/save")

function(run_install)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment} ${CMAKE_COMMAND} --install "${BUILD_DIR}"
                  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    fail("cmake --install failed (${result}):\n${output}")
  endif()
  set(install_output "${output}" PARENT_SCOPE)
endfunction()

# --- First install -----------------------------------------------------------------------------
run_install()
foreach(file "Trelmon V.so" "Trelmonv Efx.so" "QovFfct.so" "Trelmon V" "TrelmonJack.so" "save/controlMidi")
  if(NOT EXISTS "${install_dir}/${file}")
    fail("the installation lacks ${file}")
  endif()
endforeach()
file(SIZE "${save}/controlMidi" map_size)
if(NOT map_size EQUAL 0)
  fail("a new installation's controller map is not empty")
endif()
foreach(library "Trelmon V.so" "Trelmonv Efx.so")
  if(NOT IS_SYMLINK "${home}/.vst/${library}")
    fail("~/.vst/${library} is not a link")
  endif()
  file(READ_SYMLINK "${home}/.vst/${library}" target)
  if(NOT target STREQUAL "${install_dir}/${library}")
    fail("~/.vst/${library} points at ${target}")
  endif()
endforeach()
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                        "${REGISTRY_TOOL}" get-string HKLM "Software\\Mervane\\trelmon v" installdir
                OUTPUT_VARIABLE recorded OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT recorded STREQUAL install_dir)
  fail("the registry records \"${recorded}\" as installdir")
endif()
# The standalone host finds the JACK driver in its driver list.
function(expect_driver_listed)
  execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                          "${REGISTRY_TOOL}" get-string HKLM "Software\\Mervane Audio Drivers\\JACK" library
                  OUTPUT_VARIABLE library OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE result)
  if(NOT result EQUAL 0 OR NOT library STREQUAL "${install_dir}/TrelmonJack.so")
    fail("the driver list gives \"${library}\" for JACK")
  endif()
endfunction()
expect_driver_listed()

# The installed store holds the factory store exactly, and the factory bank is marked as one.
list_presets("${FACTORY_STORE}/save" factory_presets)
list_presets("${save}" installed)
list(LENGTH factory_presets factory_count)
list(LENGTH installed installed_count)
if(factory_count LESS 24 OR NOT installed_count EQUAL factory_count)
  fail("${installed_count} presets installed of ${factory_count}")
endif()
foreach(entry IN LISTS factory_presets)
  string(REGEX MATCH "^[^=]+" name "${entry}")
  string(REGEX REPLACE "^[^=]+=" "" source "${entry}")
  folder_of("${installed}" "${name}" folder)
  expect_file_equal("${source}/Parametres" "${folder}/Parametres")
endforeach()
file(READ "${save}/P0/NomPreset" bank_name_file)
if(NOT bank_name_file MATCHES "^Factory FACTORY")
  fail("P0/NomPreset holds \"${bank_name_file}\"")
endif()

# --- The user's changes ------------------------------------------------------------------------
file(WRITE "${save}/controlMidi" "WIDTH_OSC1 1\n")
folder_of("${installed}" "Factory/Basses/Acid_Bass" edited)
file(APPEND "${edited}/Parametres" "RESONANCE_FILTER 2.000000e-001\n")
file(READ "${edited}/Parametres" edited_text)
# A user bank, and a factory preset and a whole factory sub-bank that the user deleted.
file(WRITE "${save}/P1/NomPreset" "My_Bank")
file(WRITE "${save}/P1/B0/NomBanque" "Mine")
file(WRITE "${save}/P1/B0/I0/NomInstrument" "My_Sound")
file(WRITE "${save}/P1/B0/I0/Parametres" "Nom du fichier      : My_Bank\nWIDTH_OSC2 2.000000e-001\n")
folder_of("${installed}" "Factory/Bells/Tubular_Bell" deleted_preset)
# Tubular_Bell is the last preset of its sub-bank, so that the numbering stays whole, as a deletion through the
# store leaves it.
string(REGEX MATCH "^(.*)/I([0-9]+)$" matched "${deleted_preset}")
math(EXPR next "${CMAKE_MATCH_2} + 1")
if(EXISTS "${CMAKE_MATCH_1}/I${next}")
  fail("Tubular_Bell is not the last preset of its sub-bank")
endif()
file(REMOVE_RECURSE "${deleted_preset}")
folder_of("${installed}" "Factory/Textures/Wind_Noise" textures_preset)
get_filename_component(textures "${textures_preset}" DIRECTORY)
file(REMOVE_RECURSE "${textures}")
file(WRITE "${install_dir}/Trelmon V.so" "an older library")
file(WRITE "${install_dir}/TrelmonJack.so" "an older driver")
file(WRITE "${install_dir}/Trelmon V" "an older program")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                        "${REGISTRY_TOOL}" set-string HKLM "Software\\Mervane Audio Drivers\\JACK" library "/elsewhere/old.so")

# --- Second install ----------------------------------------------------------------------------
run_install()
# Tubular_Bell and the three presets of Textures come back; nothing else is added.
if(NOT install_output MATCHES "factory store: 4 preset\\(s\\) added \\(0 new bank\\(s\\), 1 new sub-bank\\(s\\)\\)")
  fail("the store tool did not add exactly what was missing:\n${install_output}")
endif()
file(READ "${save}/controlMidi" map)
if(NOT map STREQUAL "WIDTH_OSC1 1\n")
  fail("the controller map was replaced: \"${map}\"")
endif()
file(SIZE "${install_dir}/Trelmon V.so" library_size)
if(library_size LESS 1000)
  fail("the program file was not replaced")
endif()
file(SIZE "${install_dir}/Trelmon V" program_size)
if(program_size LESS 1000)
  fail("the standalone program was not replaced")
endif()
file(SIZE "${install_dir}/TrelmonJack.so" driver_size)
if(driver_size LESS 1000)
  fail("the JACK driver was not replaced")
endif()
expect_driver_listed()
list_presets("${save}" reinstalled)
folder_of("${reinstalled}" "Factory/Basses/Acid_Bass" folder)
file(READ "${folder}/Parametres" text)
if(NOT text STREQUAL edited_text)
  fail("the user's edit of Acid_Bass was overwritten")
endif()
folder_of("${reinstalled}" "My_Bank/Mine/My_Sound" folder)
file(READ "${folder}/Parametres" text)
if(NOT text STREQUAL "Nom du fichier      : My_Bank\nWIDTH_OSC2 2.000000e-001\n")
  fail("the user's preset changed")
endif()
foreach(name "Factory/Bells/Tubular_Bell" "Factory/Textures/Wind_Noise" "Factory/Textures/Curve_Motion")
  folder_of("${reinstalled}" "${name}" folder)
  folder_of("${factory_presets}" "${name}" source)
  expect_file_equal("${source}/Parametres" "${folder}/Parametres")
endforeach()
list(LENGTH reinstalled reinstalled_count)
math(EXPR expected "${factory_count} + 1")
if(NOT reinstalled_count EQUAL expected)
  fail("${reinstalled_count} presets after the reinstall, expected ${expected}")
endif()

# --- The installed instrument plays a factory preset -------------------------------------------
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                        "${RENDER_TOOL}" --bank 0 --sub-bank 0 --program 1 "${install_dir}/Trelmon V.so"
                        "${WORK_DIR}/phrase.wav"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT output MATCHES "wrote .*phrase.wav.*playing Factory/Basses/Fat_Saw_Bass")
  fail("the installed instrument did not render Factory/Basses/Fat_Saw_Bass (${result}):\n${output}")
endif()
file(SIZE "${WORK_DIR}/phrase.wav" wav_size)
if(wav_size LESS 100000)
  fail("the rendered file holds ${wav_size} bytes")
endif()

# --- A user bank named like the factory bank is left alone -------------------------------------
set(other "${WORK_DIR}/other")
file(WRITE "${other}/save/controlMidi" "")
file(WRITE "${other}/save/P0/NomPreset" "Factory")
file(WRITE "${other}/save/P0/B0/NomBanque" "Basses")
file(WRITE "${other}/save/P0/B0/I0/NomInstrument" "Mine")
file(WRITE "${other}/save/P0/B0/I0/Parametres" "user text")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                        "${REGISTRY_TOOL}" set-string HKLM "Software\\Mervane\\trelmon v" installdir "${other}")
execute_process(COMMAND ${CMAKE_COMMAND} -E env ${environment}
                        "${FACTORY_TOOL}" install --from "${FACTORY_STORE}" --support-library "${install_dir}/QovFfct.so"
                RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
list_presets("${other}/save" others)
if(NOT result EQUAL 0 OR NOT others STREQUAL "Factory/Basses/Mine=${other}/save/P0/B0/I0"
   OR NOT output MATCHES "a user bank is named Factory")
  fail("the store tool changed a user bank named Factory (${result}): ${others}\n${output}")
endif()
file(READ "${other}/save/P0/NomPreset" text)
if(NOT text STREQUAL "Factory")
  fail("the user bank's name file changed: ${text}")
endif()

file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "install test: passed")
