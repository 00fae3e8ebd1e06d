// Loads the maker's support library "QovFfct.so" for one operation and releases it afterwards.
// It is looked for in the folder of the library file that holds this code (the plug-in's own
// file, found with dladdr and realpath, so a plug-in linked into ~/.vst finds it in any host).
// The tools that build the preset library in live in the build folder, where no support library
// is: they look in the installation folder that the registry's "installdir" names instead.
#pragma once

#include <string>

namespace trelmon {

class SupportLibrary {
public:
    SupportLibrary();
    ~SupportLibrary();
    SupportLibrary(const SupportLibrary&) = delete;
    SupportLibrary& operator=(const SupportLibrary&) = delete;

    bool loaded() const { return handle_ != nullptr; }
    // The export of that name, none when it is missing.
    template <typename Function>
    Function find(const char* name) const {
        return reinterpret_cast<Function>(symbol(name));
    }

    enum class Place { OwnFolder, InstallationFolder };

    // Where the library is looked for right now; empty when the installation folder is wanted
    // and the registry names none.
    static std::string libraryPath();
    // The folder of the library file (or program) that holds this code.
    static std::string ownFolder();
    // The folder looked in from now on (OwnFolder unless a tool chooses the installation's); the
    // installation folder is read from the registry again for every load.
    static void setPlace(Place place);
    // Tests load another file (a scripted double, or none at all), a tool without an installation
    // its build's own; empty restores the default.
    static void setPathOverride(const std::string& path);

private:
    void* symbol(const char* name) const;
    void* handle_ = nullptr;
};

}  // namespace trelmon
