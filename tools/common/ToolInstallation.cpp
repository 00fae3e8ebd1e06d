#include "ToolInstallation.h"

#include <cstdio>
#include <filesystem>

#include "PresetStoreConfig.h"
#include "Registry.h"
#include "StoreSettings.h"
#include "SupportLibrary.h"

namespace trelmon::tools {

void useInstalledSupportLibrary() {
    SupportLibrary::setPlace(SupportLibrary::Place::InstallationFolder);
    // Without an installation the instrument refuses to start whatever it finds; this build's own
    // support library spares the user an alert about a library that is not the trouble.
    if (!installationProblem().empty()) SupportLibrary::setPathOverride(TRELMON_TOOLS_SUPPORT_LIBRARY);
}

std::string installationProblem() {
    const PresetStoreConfig& config = PresetStoreConfig::processWide();
    std::string folder;
    if (readInstallDir(config, folder) == 0) return {};
    const std::string where = "the registry folder " + mreg::registryFolder();
    const std::string value = "HKLM \"" + config.registryKey() + "\" value \"installdir\"";
    mreg::RegistryKey key;
    std::string recorded;
    if (mreg::openKey(mreg::RegistryKey::root(mreg::Hive::LocalMachine), config.registryKey(), mreg::Access::Read,
                      key) != mreg::kSuccess ||
        mreg::queryString(key, "installdir", recorded) != mreg::kSuccess || recorded.empty())
        return "no installation is recorded in " + where + " (" + value + ")";
    return where + " names the installation folder \"" + recorded + "\" (" + value +
           "), which is not an existing absolute folder";
}

std::string installCommand() {
    return "cmake --install \"" TRELMON_TOOLS_BUILD_DIR "\" (or ./scripts/run-main.sh, which builds and installs)";
}

void explainRefusal(const char* tool) {
    const std::string problem = installationProblem();
    if (problem.empty()) {
        std::string folder;
        readInstallDir(PresetStoreConfig::processWide(), folder);
        std::fprintf(stderr, "%s: the instrument refused to start with its installation in %s (named by the registry folder %s)\n",
                     tool, folder.c_str(), mreg::registryFolder().c_str());
        return;
    }
    std::fprintf(stderr, "%s: the instrument refused to start: %s\n", tool, problem.c_str());
    std::fprintf(stderr, "%s: install it with: %s\n", tool, installCommand().c_str());
}

}  // namespace trelmon::tools
