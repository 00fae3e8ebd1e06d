/*
 * Loads the support library for the lifetime of one SupportLibrary object. The constructor
 * resolves a path and opens it with dlopen, the destructor closes it, and find looks up exports
 * through symbol. The path is a process-wide override when one is set; otherwise it is the library
 * file name inside either the registry's installation folder or the folder of the file holding
 * this code, as chosen with setPlace. The override is guarded by a mutex and the place is atomic,
 * so libraryPath may run on any thread.
 */
#include "SupportLibrary.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

#include "PresetStoreConfig.h"
#include "StoreSettings.h"

namespace trelmon {

namespace {

std::mutex gOverrideMutex;
std::string gOverride;
std::atomic<SupportLibrary::Place> gPlace{SupportLibrary::Place::OwnFolder};

// Its address lies inside the file holding this code, so dladdr on it names that file.
void anchor() {}

}  // namespace

SupportLibrary::SupportLibrary() {
    const std::string path = libraryPath();
    // An empty path leaves handle_ null, so loaded() is false and every find answers null.
    if (!path.empty()) handle_ = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
}

SupportLibrary::~SupportLibrary() {
    if (handle_) ::dlclose(handle_);
}

void* SupportLibrary::symbol(const char* name) const {
    return handle_ ? ::dlsym(handle_, name) : nullptr;
}

std::string SupportLibrary::ownFolder() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<void*>(&anchor), &info) == 0 || !info.dli_fname) return {};
    char resolved[PATH_MAX];
    if (!::realpath(info.dli_fname, resolved)) return {};
    std::string path = resolved;
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {};
    // For "/opt/x/lib.so" this gives "/opt/x"; for "/lib.so" the slash is at 0, which gives "/".
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string SupportLibrary::libraryPath() {
    {
        std::lock_guard<std::mutex> lock(gOverrideMutex);
        if (!gOverride.empty()) return gOverride;
    }
    std::string folder;
    if (gPlace.load() == Place::InstallationFolder) {
        // A failed registry read makes the path empty, so nothing is loaded.
        if (readInstallDir(PresetStoreConfig::processWide(), folder) != 0) return {};
    } else {
        folder = ownFolder();
    }
    if (folder.empty()) return {};
    return folder + "/QovFfct.so";
}

void SupportLibrary::setPlace(Place place) {
    gPlace.store(place);
}

void SupportLibrary::setPathOverride(const std::string& path) {
    std::lock_guard<std::mutex> lock(gOverrideMutex);
    gOverride = path;
}

}  // namespace trelmon
