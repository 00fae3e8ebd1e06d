/*
 * Reads and writes the plug-in's DWORD settings and the installation folder through the registry
 * layer mreg. The settings keys under the machine and user hives are opened by the first read or
 * write, kept in one static record behind a mutex, and dropped by closeSettingsKeys so the next
 * call opens them again. The install folder is read afresh on each call from the store's registry
 * key, accepted only as an existing absolute folder, and described in words by installDirProblem
 * when that check fails.
 */
#include "StoreSettings.h"

#include <filesystem>
#include <mutex>

#include "PresetStoreConfig.h"
#include "Registry.h"

namespace trelmon {

namespace {

// The settings key below "Software\Mervane", the same key as the store's registry key since key
// names ignore case.
constexpr const char* kSettingsPath[] = {"Software", "Mervane", "Trelmon V"};

// Shared by all callers; the mutex guards both keys, which stay closed after a failed open.
struct SettingsKeys {
    std::mutex mutex;
    mreg::RegistryKey machine;
    mreg::RegistryKey user;
};

SettingsKeys& settingsKeys() {
    static SettingsKeys keys;
    return keys;
}

mreg::RegistryKey openChain(mreg::Hive hive) {
    mreg::RegistryKey current = mreg::RegistryKey::root(hive);
    // Each part of kSettingsPath is created or opened in turn below the key before it.
    for (const char* part : kSettingsPath) {
        mreg::RegistryKey next;
        // Failures other than a refused access leave the key closed; the next call tries again.
        if (mreg::createKeyWithFallback(current, part, next) != mreg::kSuccess) return {};
        current = next;
    }
    return current;
}

// Opens the two keys while the machine key is not open yet; the caller holds the mutex.
void openSettingsKeys(SettingsKeys& keys) {
    // Only a closed machine key starts a new attempt; an open machine key with a closed user key
    // stays so until closeSettingsKeys.
    if (keys.machine.isOpen()) return;
    keys.machine = openChain(mreg::Hive::LocalMachine);
    keys.user = openChain(mreg::Hive::CurrentUser);
}

}  // namespace

const char* settingValueName(SettingValue setting) {
    switch (setting) {
        case SettingValue::Skin: return "skin";
        case SettingValue::Height: return "height";
        case SettingValue::Page: return "page";
    }
    // Reached only for a value outside the three enumerators.
    return "";
}

int readSettingDword(SettingValue setting, int keySelector, std::uint32_t& value) {
    SettingsKeys& keys = settingsKeys();
    std::lock_guard<std::mutex> lock(keys.mutex);
    openSettingsKeys(keys);
    // Selector 1 picks the user key; any other value picks the machine key.
    const mreg::RegistryKey& key = keySelector == 1 ? keys.user : keys.machine;
    if (!key.isOpen()) return mreg::kNotFound;
    std::uint32_t read = 0;
    const int result = mreg::queryDword(key, settingValueName(setting), read);
    // value keeps its previous content on any failure.
    if (result == mreg::kSuccess) value = read;
    return result;
}

void writeSettingDword(SettingValue setting, int keySelector, std::uint32_t value) {
    SettingsKeys& keys = settingsKeys();
    std::lock_guard<std::mutex> lock(keys.mutex);
    openSettingsKeys(keys);
    const mreg::RegistryKey& key = keySelector == 1 ? keys.user : keys.machine;
    if (key.isOpen()) mreg::setDword(key, settingValueName(setting), value);
}

void closeSettingsKeys() {
    SettingsKeys& keys = settingsKeys();
    std::lock_guard<std::mutex> lock(keys.mutex);
    keys.machine.close();
    keys.user.close();
}

int readInstallDir(const PresetStoreConfig& config, std::string& folder) {
    folder.clear();
    mreg::RegistryKey key;
    if (mreg::openKey(mreg::RegistryKey::root(mreg::Hive::LocalMachine), config.registryKey(), mreg::Access::Read,
                      key) != mreg::kSuccess)
        return -28;
    std::string value;
    if (mreg::queryString(key, "installdir", value) != mreg::kSuccess) return -28;
    // Only an existing absolute folder: anything else would turn every store path into a path
    // relative to the host's current folder or the file system's root.
    if (value.empty() || value.front() != '/' || value.find('\0') != std::string::npos) return -28;
    std::error_code ec;
    if (!std::filesystem::is_directory(value, ec)) return -28;
    while (value.size() > 1 && value.back() == '/') value.pop_back();
    folder = value;
    return 0;
}

std::string installDirProblem(const PresetStoreConfig& config) {
    std::string folder;
    if (readInstallDir(config, folder) == 0) return {};
    const std::string where = "the registry folder " + mreg::registryFolder();
    const std::string value = "HKLM \"" + config.registryKey() + "\" value \"installdir\"";
    mreg::RegistryKey key;
    std::string recorded;
    // Reads the value again to tell a missing or empty record from one that names an unusable
    // folder.
    if (mreg::openKey(mreg::RegistryKey::root(mreg::Hive::LocalMachine), config.registryKey(), mreg::Access::Read,
                      key) != mreg::kSuccess ||
        mreg::queryString(key, "installdir", recorded) != mreg::kSuccess || recorded.empty())
        return "no installation is recorded in " + where + " (" + value + ")";
    return where + " names the installation folder \"" + recorded + "\" (" + value +
           "), which is not an existing absolute folder";
}

int writeInstallDir(const std::string& folder) {
    // Only an absolute path is checked here; unlike readInstallDir, the folder's existence is not.
    if (folder.empty() || folder.front() != '/') return mreg::kInvalidParameter;
    mreg::RegistryKey key;
    const int created = mreg::createKey(mreg::RegistryKey::root(mreg::Hive::LocalMachine),
                                        PresetStoreConfig::processWide().registryKey(), mreg::Access::ReadWrite, key);
    if (created != mreg::kSuccess) return created;
    return mreg::setString(key, "installdir", folder);
}

}  // namespace trelmon
