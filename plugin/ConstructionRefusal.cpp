/*
 * Builds the one-line reason an instance was refused and writes it to standard error. refusalLine
 * first locates the installation folder through the store settings; without one it reports why.
 * Otherwise it names the store folder and asks stepReason. That gives fixed texts for memory
 * failures and an earlier refusal, and it probes the file system for the two store steps: the
 * store folder's own readability, then links among the numbered folders, a missing first bank
 * folder or the controller map file.
 */
#include "ConstructionRefusal.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "FolderStore.h"
#include "PresetStoreConfig.h"
#include "StoreSettings.h"

namespace trelmon {

namespace {

// The levels of the folder store, from the store folder down.
struct StoreLevel {
    char prefix;
    const char* what;
};
// The index in this array is the depth below the store: bank folders, then sub-bank folders, then
// preset folders.
constexpr StoreLevel kLevels[] = {{'P', "bank folder"}, {'B', "sub-bank folder"}, {'I', "preset folder"}};

// The links that stand in the numbered folders' places below folder, named relative to the store
// ("P0/B1"), level by level down to the presets; the store reads none of them.
void findLinks(const std::string& store, const std::string& relative, std::size_t level,
               std::vector<std::pair<std::string, const char*>>& links) {
    if (level >= std::size(kLevels)) return;
    // The numbering stops at the first number that no entry bears, as the store's does.
    for (int n = 0;; ++n) {
        const std::string name = (relative.empty() ? "" : relative + "/") + folderName(kLevels[level].prefix, n);
        struct stat info;
        // lstat does not follow links, so a link shows as a link rather than as the folder it
        // points to; an entry that is neither a link nor a folder is passed over without
        // descending.
        if (::lstat((store + "/" + name).c_str(), &info) != 0) return;
        if (S_ISLNK(info.st_mode)) links.emplace_back(name, kLevels[level].what);
        else if (S_ISDIR(info.st_mode)) findLinks(store, name, level + 1, links);
    }
}

// Why the store folder cannot be read at all; empty when it can.
std::string storeFolderProblem(const std::string& store) {
    struct stat info;
    // stat follows links here, so a store folder that is itself a link is judged by its target.
    if (::stat(store.c_str(), &info) != 0) return std::strerror(errno);
    if (!S_ISDIR(info.st_mode)) return std::strerror(ENOTDIR);
    // Both read and search permission are needed to list the store and to enter its folders.
    if (::access(store.c_str(), R_OK | X_OK) != 0) return std::strerror(errno);
    return {};
}

// Why the store offers no preset to start with.
std::string noPresetReason(const std::string& store) {
    std::vector<std::pair<std::string, const char*>> links;
    findLinks(store, "", 0, links);
    // Only the first link is named: with three links, the text adds " (2 more links in the
    // store)".
    if (!links.empty())
        return std::string("the ") + links.front().second + " " + links.front().first +
               " is a link, which the store does not follow" +
               (links.size() > 1 ? " (" + std::to_string(links.size() - 1) + " more links in the store)" : "");
    struct stat info;
    if (::lstat((store + "/" + folderName('P', 0)).c_str(), &info) != 0)
        return "it holds no bank folder (" + folderName('P', 0) + ": " + std::strerror(errno) + ")";
    return "it holds no preset whose folder and files read";
}

std::string controlMapReason(const std::string& store, const PresetStoreConfig& config) {
    const std::string path = config.controlMidiPath();
    // The file name is what follows the last separator; with no separator, rfind gives npos and
    // npos + 1 wraps to 0, which keeps the whole path.
    const std::string name = path.substr(path.rfind(config.separator()) + 1);
    struct stat info;
    if (::lstat((store + "/" + name).c_str(), &info) != 0)
        return "the controller map file " + name + ": " + std::strerror(errno);
    return "the controller map file " + name + " does not open";
}

std::string stepReason(RefusedStep step, const std::string& store, const PresetStoreConfig& config) {
    switch (step) {
        case RefusedStep::Setup: return "out of memory while the instance was set up";
        case RefusedStep::Editor: return "out of memory while its editor was made";
        case RefusedStep::Engine: return "the engine could not allocate its buffers";
        // Both store steps first check the store folder itself, since no deeper reason can hold
        // when it cannot be read.
        case RefusedStep::ControlMap:
        case RefusedStep::StartupPresets:
            if (std::string problem = storeFolderProblem(store); !problem.empty()) return problem;
            return step == RefusedStep::ControlMap ? controlMapReason(store, config) : noPresetReason(store);
        case RefusedStep::EarlierRefusal:
            return "an earlier instance of this plug-in was refused in this process, and so is every later one "
                   "until the host restarts";
    }
    return {};
}

}  // namespace

std::string refusalLine(const char* pluginName, RefusedStep step, const PresetStoreConfig& config) {
    const std::string lead = std::string(pluginName) + ": instance refused: ";
    std::string installFolder;
    // A nonzero result means no installation folder was found; installDirProblem may still come
    // back empty, and then a general text stands in.
    if (readInstallDir(config, installFolder) != 0) {
        const std::string problem = installDirProblem(config);
        return lead + "no store: " + (problem.empty() ? std::string("the installation folder cannot be read") : problem);
    }
    const std::string store = installFolder + "/" + config.storeRoot();
    return lead + "store " + store + ": " + stepReason(step, store, config);
}

void reportRefusal(const char* pluginName, RefusedStep step, const PresetStoreConfig& config) {
    std::fprintf(stderr, "%s\n", refusalLine(pluginName, step, config).c_str());
}

}  // namespace trelmon
