#include "ToolInstallation.h"

#include <cstdio>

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
    return installDirProblem(PresetStoreConfig::processWide());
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
    std::fprintf(stderr, "%s: %s\n", tool, installAdvice().c_str());
}

}  // namespace trelmon::tools
