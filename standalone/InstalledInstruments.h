// The instruments installed on this machine: the subkeys of HKEY_LOCAL_MACHINE "SOFTWARE\Mervane"
// that hold "installdir", read through the registry layer. Names compare without regard to case
// (the key is "trelmon v", windows ask for "Trelmon V").
#pragma once

#include <string>
#include <vector>

namespace trelmon::standalone {

// The key whose subkeys are the installed instruments, below HKEY_LOCAL_MACHINE.
inline constexpr char kInstrumentsKey[] = "SOFTWARE\\Mervane";

struct InstalledInstrument {
    std::string installDir;
    std::string name;
};

// Reads the list again from the registry (GUI thread). Subkeys without "installdir" are skipped.
void enumerateInstalledInstruments();
int countInstalledInstruments();
const std::vector<InstalledInstrument>& installedInstruments();
// The entry whose name equals name without regard to case, else the list's first entry; none
// when the list is empty.
const InstalledInstrument* findInstalledInstrument(const std::string& name);
// The entry whose name equals name without regard to case; none when no entry does.
const InstalledInstrument* lookupInstalledInstrument(const std::string& name);

// Whether name can only ever name a file inside a folder: not empty, not "." or "..", without
// '/', '\' or NUL.
bool isSafeInstrumentName(const std::string& name);
// The absolute path of the instrument's library: the entry of folder (which must be absolute)
// whose file name equals "<name>.so" without regard to case, the exact spelling first; empty when
// there is none or name is not safe.
std::string findInstrumentLibrary(const std::string& folder, const std::string& name);

bool equalsIgnoringCase(const std::string& a, const std::string& b);

}  // namespace trelmon::standalone
