/*
 * Opens an instrument library by absolute path with every symbol bound at once and kept local to
 * it, then resolves its main entry; each failure leaves a message, and a failed open also leaves
 * the errno value.
 */
#include "PluginLibrary.h"

#include <dlfcn.h>

#include <cerrno>

namespace trelmon::standalone {

bool PluginLibrary::load(const std::string& absolutePath) {
    if (absolutePath.empty() || absolutePath.front() != '/') {
        error_ = "not an absolute path: " + absolutePath;
        errorCode_ = ENOENT;
        return false;
    }
    // Cleared so that a failed open reports only its own error number.
    errno = 0;
    handle_ = dlopen(absolutePath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        errorCode_ = errno;
        const char* message = dlerror();
        error_ = message ? message : "the library could not be loaded";
        return false;
    }
    main_ = reinterpret_cast<PluginMain>(dlsym(handle_, "main"));
    if (!main_) {
        error_ = "the library has no main entry";
        return false;
    }
    return true;
}

}  // namespace trelmon::standalone
