# trelmon-factory refuses a faulty patch description with the file and line of the fault, and
# writes no store then; it refuses to write without a registry folder of its own.
#
#   cmake -DWORK_DIR=... -DFACTORY_TOOL=... -DSUPPORT_LIBRARY=... -P FactoryDescriptionErrorsTest.cmake

cmake_minimum_required(VERSION 3.25)

set(header "bank Factory\nsubbank Basses\n")
# Each case: a name, the description after the header, and what the message must say.
set(cases
  "unknown key|preset One\n  CUTOFF_FILTER 0.5\n|:4: CUTOFF_FILTER is not a parameter key a preset can hold"
  "read-only key|preset One\n  FICHIER_MENU 0.5\n|:4: FICHIER_MENU is not a parameter key"
  "value out of range|preset One\n  RESONANCE_FILTER 1.5\n|:4: 1.5 is outside what RESONANCE_FILTER can hold"
  "not a number|preset One\n  RESONANCE_FILTER 0.5x\n|:4: 0.5x is not a number"
  "unknown output|preset One\n  IN_AUDIO1_FILTER OUTPUT_SAW_OSC9\n|:4: OUTPUT_SAW_OSC9 is no output name"
  "unknown template|preset One\n  use Nothing\n|:4: no template named Nothing"
  "two words as a name|preset Two Words\n|:3: preset takes one name"
  "name with a slash|preset A/B\n|:3: \"A/B\" is not a single-word name"
  "duplicate preset|preset One\n  VOLUME_GENERAL 0.5\npreset One\n  VOLUME_GENERAL 0.5\n|:5: preset One described twice"
  "empty preset|preset One\npreset Two\n  VOLUME_GENERAL 0.5\n|:3: preset One has no settings"
  "curve point out of range|preset One\n  COURBE1_TRACKING 0 2\n|:4: 2 is no curve point from -1 to 1"
)

file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(index 0)
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" parts "${case}")
  list(GET parts 0 name)
  list(GET parts 1 body)
  list(GET parts 2 expected)
  string(REPLACE "\\n" "\n" body "${body}")
  set(description "${WORK_DIR}/case${index}.patch")
  file(WRITE "${description}" "${header}${body}")
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env MERVANE_REGISTRY=${WORK_DIR}/registry
            "${FACTORY_TOOL}" write --out "${WORK_DIR}/store${index}" --support-library "${SUPPORT_LIBRARY}" "${description}"
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  string(FIND "${output}" "${description}${expected}" found)
  if(result EQUAL 0 OR found EQUAL -1)
    message(FATAL_ERROR "description test, ${name}: expected a refusal with \"${expected}\" (${result}):\n${output}")
  endif()
  if(EXISTS "${WORK_DIR}/store${index}/save")
    message(FATAL_ERROR "description test, ${name}: a store was written")
  endif()
  math(EXPR index "${index} + 1")
endforeach()

# Without MERVANE_REGISTRY the tool would record its folder in the user's registry: it refuses.
file(WRITE "${WORK_DIR}/good.patch" "${header}preset One\n  VOLUME_GENERAL 0.5\n")
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env --unset=MERVANE_REGISTRY
          "${FACTORY_TOOL}" write --out "${WORK_DIR}/store" --support-library "${SUPPORT_LIBRARY}" "${WORK_DIR}/good.patch"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(result EQUAL 0 OR NOT output MATCHES "MERVANE_REGISTRY")
  message(FATAL_ERROR "description test: wrote without a registry folder of its own (${result}):\n${output}")
endif()
# The same description with a registry folder makes a store of one preset.
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env MERVANE_REGISTRY=${WORK_DIR}/registry
          "${FACTORY_TOOL}" write --out "${WORK_DIR}/store" --support-library "${SUPPORT_LIBRARY}" "${WORK_DIR}/good.patch"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0 OR NOT EXISTS "${WORK_DIR}/store/save/P0/B0/I0/Parametres")
  message(FATAL_ERROR "description test: a good description was refused (${result}):\n${output}")
endif()
file(REMOVE_RECURSE "${WORK_DIR}")
message(STATUS "description test: passed")
