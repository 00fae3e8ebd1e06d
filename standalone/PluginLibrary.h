// A loaded instrument library and its entry point main. The library is never unloaded: an
// instrument may leave threads or callbacks behind, and the process keeps it until it ends.
#pragma once

#include <string>

#include "VstAbi.h"

namespace trelmon::standalone {

using PluginMain = AEffect* (*)(audioMasterCallback);

class PluginLibrary {
public:
    PluginLibrary() = default;
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // Loads the library at an absolute path and resolves main; false when either fails, with the
    // reason in error() and the system's error number in errorCode().
    bool load(const std::string& absolutePath);
    bool isLoaded() const { return handle_ != nullptr; }
    PluginMain entry() const { return main_; }
    const std::string& error() const { return error_; }
    int errorCode() const { return errorCode_; }

private:
    void* handle_ = nullptr;
    PluginMain main_ = nullptr;
    std::string error_;
    int errorCode_ = 0;
};

}  // namespace trelmon::standalone
