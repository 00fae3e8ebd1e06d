// The settings registry of our own: keys under two hives, each key holding named string and
// DWORD values, kept in one text file per user. Key and value names compare without regard to
// case. Results are Windows-style codes, so callers ported from the registry keep their checks.
//
// Where it lives: the folder named by MERVANE_REGISTRY, else $XDG_CONFIG_HOME/mervane-registry,
// else $HOME/.config/mervane-registry; looked up again at every call. Every write re-reads the
// file under an exclusive flock, changes it and replaces it atomically (temporary file, rename),
// so plug-ins in several processes and the standalone host can share it.
//
// The file is a header line, then keys: a heading line "[HKEY_LOCAL_MACHINE\Software\...]" (or
// HKEY_CURRENT_USER; blanks may follow the ']'), then the key's values one a line,
// "NAME=sz:TEXT" or "NAME=dword:HEX". Every line that starts with '[' is a heading. A key may
// have several headings, in any case: lookups read below all of them, the lower of two lines of a
// name counting. A write changes a value on its own line and puts a new one below the key's first
// heading; no write moves or merges a line, and only deleteValue removes one. A line that cannot
// be read is passed over and kept as it stands, and so is every line below a heading that cannot
// be read, up to the next heading.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace trelmon::mreg {

inline constexpr int kSuccess = 0;
inline constexpr int kNotFound = 2;       // ERROR_FILE_NOT_FOUND
inline constexpr int kAccessDenied = 5;   // ERROR_ACCESS_DENIED
inline constexpr int kInvalidData = 13;   // ERROR_INVALID_DATA: a value of the other type
inline constexpr int kWriteFault = 29;    // ERROR_WRITE_FAULT: the file could not be replaced
inline constexpr int kInvalidParameter = 87;

enum class Hive { LocalMachine, CurrentUser };
enum class Access { Read, ReadWrite };

// An open key: which hive, its path below the hive and the rights it was opened with. A closed
// key (default) makes every call fail with kInvalidParameter.
class RegistryKey {
public:
    RegistryKey() = default;
    static RegistryKey root(Hive hive, Access access = Access::ReadWrite);
    bool isOpen() const { return open_; }
    void close() { *this = RegistryKey(); }
    Hive hive() const { return hive_; }
    Access access() const { return access_; }
    const std::vector<std::string>& path() const { return path_; }

private:
    friend int openKey(const RegistryKey&, std::string_view, Access, RegistryKey&);
    friend int createKey(const RegistryKey&, std::string_view, Access, RegistryKey&);
    bool open_ = false;
    Hive hive_ = Hive::LocalMachine;
    Access access_ = Access::Read;
    std::vector<std::string> path_;
};

// Opens an existing key below parent (subKey uses '\' between components, may be empty).
// kNotFound when it does not exist, kAccessDenied when the rights are refused.
int openKey(const RegistryKey& parent, std::string_view subKey, Access access, RegistryKey& out);
// Opens or creates the key and every missing key on its way.
int createKey(const RegistryKey& parent, std::string_view subKey, Access access, RegistryKey& out);
// createKey with full rights; when that is refused as access denied, createKey with read rights.
int createKeyWithFallback(const RegistryKey& parent, std::string_view subKey, RegistryKey& out);

int queryString(const RegistryKey& key, std::string_view name, std::string& value);
int queryDword(const RegistryKey& key, std::string_view name, std::uint32_t& value);
int setString(const RegistryKey& key, std::string_view name, std::string_view value);
int setDword(const RegistryKey& key, std::string_view name, std::uint32_t value);
int deleteValue(const RegistryKey& key, std::string_view name);
// The names of the direct subkeys, in the order they were created.
int enumSubKeys(const RegistryKey& key, std::vector<std::string>& names);

// The folder the registry lives in at this moment, and its file.
std::string registryFolder();
std::string registryFile();

// A line of the file that no call can read, such as a value written without its type
// ("installdir=/path" for "installdir=sz:/path"), text outside any key, a heading that cannot be
// read (no closing ']', an unknown root) and every line below such a heading. Calls pass over it,
// and every write keeps it as it stands, in its place.
struct UnreadableLine {
    int number = 0;  // counted from 1
    std::string text;
};
// The file's unreadable lines, in file order (none when there is no file).
int findUnreadableLines(std::vector<UnreadableLine>& lines);

// Fault injection for tests, which run as root and so never meet refused permissions.
// denyWrite: every create, open or set that needs write rights answers kAccessDenied.
// denyAll: every call answers kAccessDenied.
struct RegistryFaults {
    bool denyWrite = false;
    bool denyAll = false;
};
void setRegistryFaults(const RegistryFaults& faults);

}  // namespace trelmon::mreg
