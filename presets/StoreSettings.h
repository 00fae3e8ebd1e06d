// The registry values of the instrument: the installation folder "installdir" that the preset
// store lives in, and the editor's DWORD settings "skin", "height" and "page".
#pragma once

#include <cstdint>
#include <string>

namespace trelmon {

class PresetStoreConfig;

enum class SettingValue { Skin, Height, Page };

// The value name of a setting: "skin", "height" or "page".
const char* settingValueName(SettingValue setting);

// Reads the setting into value: 0 when read, the registry's non-zero code otherwise (value is then
// left as it was, so the caller keeps its default). keySelector 1 reads the per-user key, any other
// value the machine key (the editor passes 0).
int readSettingDword(SettingValue setting, int keySelector, std::uint32_t& value);
// Writes the setting; a refusal (for example a key open for reading only) is not reported.
void writeSettingDword(SettingValue setting, int keySelector, std::uint32_t value);

// Lets go of the process-wide settings keys; the next call opens them again (for example after
// the registry folder changed).
void closeSettingsKeys();

// The installation folder from "installdir", checked: 0 with folder set to an existing absolute
// folder, -28 when the value is missing, empty, relative or not a folder. Shows nothing.
int readInstallDir(const PresetStoreConfig& config, std::string& folder);

// Why readInstallDir fails, naming the registry folder looked in and the value read ("no
// installation is recorded in the registry folder ..."); empty when it succeeds.
std::string installDirProblem(const PresetStoreConfig& config);

// Records the installation folder as "installdir" (an absolute path with '/' separators), for the
// install step. Answers the registry's code, or 87 for a path that is not absolute.
int writeInstallDir(const std::string& folder);

}  // namespace trelmon
