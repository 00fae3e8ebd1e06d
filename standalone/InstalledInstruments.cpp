/*
 * Keeps one machine-wide list of installed instruments in a function-local static vector, refilled
 * by enumerateInstalledInstruments from the registry layer and read by the count, list and lookup
 * functions. Pointers and references handed out point into that vector, so the next enumeration
 * invalidates them. Names compare with ASCII-only case folding. findInstrumentLibrary turns an
 * install folder and an instrument name into a library path, refusing names that could leave the
 * folder.
 */
#include "InstalledInstruments.h"

#include <algorithm>
#include <filesystem>

#include "Registry.h"

namespace trelmon::standalone {

namespace {

std::vector<InstalledInstrument>& instrumentList() {
    static std::vector<InstalledInstrument> list;
    return list;
}

// Only 'A' to 'Z' fold; bytes of UTF-8 or other encodings pass unchanged.
char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool equalsIgnoringCase(const std::string& a, const std::string& b) {
    // Sizes are compared first, so std::equal never reads past the end of b.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return lowerAscii(x) == lowerAscii(y); });
}

void enumerateInstalledInstruments() {
    std::vector<InstalledInstrument>& list = instrumentList();
    // Cleared before the registry is read, so a failure to open or enumerate the key leaves an
    // empty list rather than the old one.
    list.clear();
    mreg::RegistryKey maker;
    if (mreg::openKey(mreg::RegistryKey::root(mreg::Hive::LocalMachine, mreg::Access::Read), kInstrumentsKey,
                      mreg::Access::Read, maker) != mreg::kSuccess)
        return;
    std::vector<std::string> names;
    if (mreg::enumSubKeys(maker, names) != mreg::kSuccess) return;
    for (const std::string& name : names) {
        mreg::RegistryKey key;
        std::string folder;
        // A subkey that cannot be opened or lacks "installdir" is skipped, not fatal.
        if (mreg::openKey(maker, name, mreg::Access::Read, key) != mreg::kSuccess) continue;
        if (mreg::queryString(key, "installdir", folder) != mreg::kSuccess) continue;
        // A subkey named "Fennic" in any case is listed as "Fen-nic"; every other name keeps its
        // registry spelling.
        list.push_back({folder, equalsIgnoringCase(name, "Fennic") ? std::string("Fen-nic") : name});
    }
}

int countInstalledInstruments() {
    return static_cast<int>(instrumentList().size());
}

const std::vector<InstalledInstrument>& installedInstruments() {
    return instrumentList();
}

const InstalledInstrument* lookupInstalledInstrument(const std::string& name) {
    for (const InstalledInstrument& entry : instrumentList())
        if (equalsIgnoringCase(entry.name, name)) return &entry;
    return nullptr;
}

const InstalledInstrument* findInstalledInstrument(const std::string& name) {
    if (const InstalledInstrument* entry = lookupInstalledInstrument(name)) return entry;
    // Falls back to the first entry, so a caller gets some instrument for any name while the list
    // is not empty.
    return instrumentList().empty() ? nullptr : &instrumentList().front();
}

bool isSafeInstrumentName(const std::string& name) {
    if (name.empty() || name == "." || name == "..") return false;
    // The set is built with an explicit length of 3, since a plain literal would end at the NUL
    // and leave it out of the search.
    return name.find_first_of(std::string("/\\\0", 3)) == std::string::npos;
}

std::string findInstrumentLibrary(const std::string& folder, const std::string& name) {
    namespace fs = std::filesystem;
    if (!isSafeInstrumentName(name)) return {};
    const fs::path directory(folder);
    if (folder.empty() || !directory.is_absolute()) return {};
    const std::string wanted = name + ".so";
    std::vector<std::string> matches;
    std::error_code ec;
    // An error while opening or advancing the iterator ends the scan; matches found up to then are
    // kept.
    for (fs::directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string file = it->path().filename().string();
        if (!equalsIgnoringCase(file, wanted)) continue;
        std::error_code statusError;
        // A failed status query counts as not a regular file, so that entry is skipped.
        if (!it->is_regular_file(statusError)) continue;  // a link to a library counts as the library
        matches.push_back(file);
    }
    if (matches.empty()) return {};
    // Sorting makes the choice independent of directory order. For "Trelmon.so" with files
    // "trelmon.SO" and "TRELMON.so" there is no exact match, and "TRELMON.so" sorts first because
    // ASCII capitals come before small letters.
    std::sort(matches.begin(), matches.end());
    const auto exact = std::find(matches.begin(), matches.end(), wanted);
    return (directory / (exact != matches.end() ? *exact : matches.front())).string();
}

}  // namespace trelmon::standalone
