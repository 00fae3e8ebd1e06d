// Why an instance was refused. A host shows no more than that the plug-in did not load, so the
// refusal writes one line on standard error naming the store folder and the reason, as far as the
// installation shows it:
//   Trelmonv: instance refused: store /home/me/.local/share/Mervane/Trelmon V/save: the bank folder P0 is a link, which the store does not follow
#pragma once

#include <string>

namespace trelmon {

class PresetStoreConfig;

// The construction step that failed, or an earlier refusal in this process.
enum class RefusedStep { Setup, Editor, Engine, ControlMap, StartupPresets, EarlierRefusal };

// The line, without its end: the plug-in's name, the store folder (or, without an installation,
// the registry folder looked in) and the reason.
std::string refusalLine(const char* pluginName, RefusedStep step, const PresetStoreConfig& config);

// Writes the line on standard error.
void reportRefusal(const char* pluginName, RefusedStep step, const PresetStoreConfig& config);

}  // namespace trelmon
