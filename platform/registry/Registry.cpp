#include "Registry.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace trelmon::mreg {

namespace {

constexpr const char* kFileName = "registry";
constexpr const char* kLockName = "registry.lock";
constexpr const char* kHeader = "MervaneRegistry 1";

std::mutex gFaultMutex;
RegistryFaults gFaults;
std::atomic<unsigned> gTempCounter{0};
// Serialises the threads of this process; flock serialises the processes.
std::mutex gFileMutex;

RegistryFaults faults() {
    std::lock_guard<std::mutex> lock(gFaultMutex);
    return gFaults;
}

char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool equalNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return true;
}

// Kept: a line of the file that no call can read (a hand edit that went wrong, say), held in
// its place with its text as it stands, so that no write loses what the user typed.
enum class ValueType { String, Dword, Kept };

struct Value {
    std::string name;
    ValueType type = ValueType::String;
    std::string text;  // a string value's text, or a kept line
    std::uint32_t number = 0;

    bool named(std::string_view wanted) const { return type != ValueType::Kept && equalNoCase(name, wanted); }
};

struct KeyEntry {
    Hive hive = Hive::LocalMachine;
    std::vector<std::string> path;
    std::vector<Value> values;
    // A stretch of kept lines outside every key: the lines before the first heading (header
    // empty), or a heading that cannot be read (header) with the lines below it. No call finds
    // it; every write puts it back where it stood.
    bool kept = false;
    std::string header;

    static KeyEntry key(Hive hive, std::vector<std::string> path) {
        return KeyEntry{hive, std::move(path), {}, false, {}};
    }
    static KeyEntry keptStretch(std::string header) {
        return KeyEntry{Hive::LocalMachine, {}, {}, true, std::move(header)};
    }
};

struct Store {
    std::vector<KeyEntry> keys;

    KeyEntry* find(Hive hive, const std::vector<std::string>& path) {
        for (auto& key : keys) {
            if (key.kept || key.hive != hive || key.path.size() != path.size()) continue;
            bool same = true;
            for (std::size_t i = 0; i < path.size() && same; ++i) same = equalNoCase(key.path[i], path[i]);
            if (same) return &key;
        }
        return nullptr;
    }
};

const char* hiveName(Hive hive) { return hive == Hive::LocalMachine ? "HKEY_LOCAL_MACHINE" : "HKEY_CURRENT_USER"; }

// Percent-encoding keeps every name and text on one line and free of the format's markers.
std::string encode(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F || c == '%' || c == '=' || c == '[' || c == ']' || c == '\\') {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

bool decode(std::string_view text, std::string& out) {
    out.clear();
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out += text[i];
            continue;
        }
        if (i + 2 >= text.size()) return false;
        const int hi = hexDigit(text[i + 1]);
        const int lo = hexDigit(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
    }
    return true;
}

std::vector<std::string> splitPath(std::string_view subKey) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    while (start <= subKey.size()) {
        std::size_t end = subKey.find('\\', start);
        if (end == std::string_view::npos) end = subKey.size();
        if (end > start) parts.emplace_back(subKey.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// Parses the file's text. A line that does not parse is kept as it stands, in its place, rather
// than failing every call: the other keys stay usable, and the next write keeps the line for the
// user to mend. Each such line is reported to `unreadable` when one is given.
void parse(const std::string& content, Store& store, std::vector<UnreadableLine>* unreadable = nullptr) {
    constexpr std::size_t kNone = static_cast<std::size_t>(-1);
    std::size_t current = kNone;  // index of the entry the lines below belong to
    int number = 0;
    auto keep = [&](std::string_view line) {
        if (current == kNone) {
            store.keys.push_back(KeyEntry::keptStretch({}));
            current = store.keys.size() - 1;
        }
        Value value;
        value.type = ValueType::Kept;
        value.text = std::string(line);
        store.keys[current].values.push_back(std::move(value));
        if (unreadable) unreadable->push_back(UnreadableLine{number, std::string(line)});
    };
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string_view line(content.data() + pos, end - pos);
        pos = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.empty() || line == kHeader) continue;
        if (line.front() == '[' && line.back() == ']') {
            const auto parts = splitPath(line.substr(1, line.size() - 2));
            bool ok = !parts.empty();
            Hive hive = Hive::LocalMachine;
            if (ok && parts[0] == hiveName(Hive::LocalMachine)) hive = Hive::LocalMachine;
            else if (ok && parts[0] == hiveName(Hive::CurrentUser)) hive = Hive::CurrentUser;
            else ok = false;
            std::vector<std::string> path;
            for (std::size_t i = 1; i < parts.size() && ok; ++i) {
                std::string decoded;
                ok = decode(parts[i], decoded) && !decoded.empty();
                path.push_back(decoded);
            }
            if (!ok) {
                store.keys.push_back(KeyEntry::keptStretch(std::string(line)));
                current = store.keys.size() - 1;
                if (unreadable) unreadable->push_back(UnreadableLine{number, std::string(line)});
                continue;
            }
            if (KeyEntry* found = store.find(hive, path)) {
                current = static_cast<std::size_t>(found - store.keys.data());
            } else {
                store.keys.push_back(KeyEntry::key(hive, path));
                current = store.keys.size() - 1;
            }
            continue;
        }
        // Below a heading that cannot be read, every line stays as it is, readable or not.
        if (current == kNone || store.keys[current].kept) {
            keep(line);
            continue;
        }
        const std::size_t eq = line.find('=');
        Value value;
        if (eq == std::string_view::npos || !decode(line.substr(0, eq), value.name)) {
            keep(line);
            continue;
        }
        std::string_view data = line.substr(eq + 1);
        bool ok = false;
        if (data.substr(0, 3) == "sz:") {
            value.type = ValueType::String;
            ok = decode(data.substr(3), value.text);
        } else if (data.substr(0, 6) == "dword:") {
            value.type = ValueType::Dword;
            data.remove_prefix(6);
            auto result = std::from_chars(data.data(), data.data() + data.size(), value.number, 16);
            ok = result.ec == std::errc() && result.ptr == data.data() + data.size();
        }
        if (!ok) {
            keep(line);
            continue;
        }
        KeyEntry& entry = store.keys[current];
        bool replaced = false;
        for (auto& existing : entry.values)
            if (existing.named(value.name)) {
                existing = value;
                replaced = true;
            }
        if (!replaced) entry.values.push_back(value);
    }
}

std::string serialise(const Store& store) {
    std::string out = std::string(kHeader) + "\n";
    for (const auto& key : store.keys) {
        if (key.kept) {
            if (!key.header.empty()) {
                out += key.header;
                out += '\n';
            }
            for (const auto& line : key.values) {
                out += line.text;
                out += '\n';
            }
            continue;
        }
        out += '[';
        out += hiveName(key.hive);
        // Appended piece by piece: GCC 12 warns (-Wrestrict) about a literal joined to a
        // temporary string here, a false alarm this form avoids.
        for (const auto& part : key.path) {
            out += '\\';
            out += encode(part);
        }
        out += "]\n";
        for (const auto& value : key.values) {
            if (value.type == ValueType::Kept) {
                out += value.text;
                out += '\n';
                continue;
            }
            out += encode(value.name);
            if (value.type == ValueType::String) {
                out += "=sz:";
                out += encode(value.text);
                out += '\n';
            } else {
                char buffer[16];
                auto result = std::to_chars(buffer, buffer + sizeof buffer, value.number, 16);
                out += "=dword:";
                out.append(buffer, result.ptr);
                out += '\n';
            }
        }
    }
    return out;
}

bool readWhole(const std::string& path, std::string& content) {
    content.clear();
    FILE* file = std::fopen(path.c_str(), "rbe");
    if (!file) return errno == ENOENT;
    char buffer[4096];
    std::size_t got;
    while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) content.append(buffer, got);
    const bool ok = !std::ferror(file);
    std::fclose(file);
    return ok;
}

// Holds the cross-process lock for one call.
class FileLock {
public:
    FileLock(const std::string& folder, bool exclusive) {
        fd_ = ::open((folder + "/" + kLockName).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
        if (fd_ < 0) fd_ = ::open((folder + "/" + kLockName).c_str(), O_RDONLY | O_CLOEXEC);
        if (fd_ >= 0) {
            while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {}
        }
    }
    ~FileLock() {
        if (fd_ >= 0) ::close(fd_);  // closing releases the lock
    }
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

private:
    int fd_ = -1;
};

int errnoToCode(int error) {
    return (error == EACCES || error == EPERM || error == EROFS) ? kAccessDenied : kWriteFault;
}

// Reads the store under a shared lock.
int loadStore(Store& store) {
    const std::string folder = registryFolder();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return kSuccess;  // nothing stored yet
    std::string content;
    {
        FileLock lock(folder, false);
        if (!readWhole(folder + "/" + kFileName, content)) return errnoToCode(errno);
    }
    parse(content, store);
    return kSuccess;
}

// Runs change() on the store under the exclusive lock and replaces the file when it answers
// that something changed.
template <typename Change>
int modifyStore(Change change) {
    const std::string folder = registryFolder();
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) return kAccessDenied;
    FileLock lock(folder, true);
    Store store;
    std::string content;
    if (!readWhole(folder + "/" + kFileName, content)) return errnoToCode(errno);
    parse(content, store);
    bool changed = false;
    const int result = change(store, changed);
    if (result != kSuccess || !changed) return result;
    const std::string text = serialise(store);
    const std::string temp = folder + "/" + kFileName + ".tmp-" + std::to_string(::getpid()) + "-" +
                             std::to_string(gTempCounter.fetch_add(1));
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return errnoToCode(errno);
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int error = errno;
            ::close(fd);
            ::unlink(temp.c_str());
            return errnoToCode(error);
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0) {
        ::unlink(temp.c_str());
        return kWriteFault;
    }
    if (::rename(temp.c_str(), (folder + "/" + kFileName).c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        return errnoToCode(error);
    }
    return kSuccess;
}

// Whether this user may change the registry file at all (root always may; tests use the seam).
bool writable() {
    const std::string folder = registryFolder();
    const std::string file = folder + "/" + kFileName;
    if (::access(file.c_str(), F_OK) == 0) return ::access(file.c_str(), W_OK) == 0 && ::access(folder.c_str(), W_OK) == 0;
    std::error_code ec;
    std::filesystem::path probe = folder;
    while (!probe.empty() && !std::filesystem::exists(probe, ec)) probe = probe.parent_path();
    return probe.empty() || ::access(probe.c_str(), W_OK) == 0;
}

int checkRights(Access access) {
    const RegistryFaults f = faults();
    if (f.denyAll) return kAccessDenied;
    if (access == Access::ReadWrite && (f.denyWrite || !writable())) return kAccessDenied;
    return kSuccess;
}

std::vector<std::string> joinPath(const RegistryKey& parent, std::string_view subKey) {
    std::vector<std::string> path = parent.path();
    for (auto& part : splitPath(subKey)) path.push_back(std::move(part));
    return path;
}

}  // namespace

RegistryKey RegistryKey::root(Hive hive, Access access) {
    RegistryKey key;
    key.open_ = true;
    key.hive_ = hive;
    key.access_ = access;
    return key;
}

std::string registryFolder() {
    if (const char* explicitFolder = std::getenv("MERVANE_REGISTRY"); explicitFolder && *explicitFolder)
        return explicitFolder;
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && *config)
        return std::string(config) + "/mervane-registry";
    const char* home = std::getenv("HOME");
    return std::string(home ? home : "") + "/.config/mervane-registry";
}

std::string registryFile() {
    return registryFolder() + "/" + kFileName;
}

int findUnreadableLines(std::vector<UnreadableLine>& lines) {
    lines.clear();
    if (faults().denyAll) return kAccessDenied;
    std::lock_guard<std::mutex> guard(gFileMutex);
    const std::string folder = registryFolder();
    std::error_code ec;
    if (!std::filesystem::is_directory(folder, ec)) return kSuccess;
    std::string content;
    {
        FileLock lock(folder, false);
        if (!readWhole(folder + "/" + kFileName, content)) return errnoToCode(errno);
    }
    Store store;
    parse(content, store, &lines);
    return kSuccess;
}

void setRegistryFaults(const RegistryFaults& f) {
    std::lock_guard<std::mutex> lock(gFaultMutex);
    gFaults = f;
}

int openKey(const RegistryKey& parent, std::string_view subKey, Access access, RegistryKey& out) {
    out.close();
    if (!parent.isOpen()) return kInvalidParameter;
    if (const int rights = checkRights(access); rights != kSuccess) return rights;
    std::lock_guard<std::mutex> guard(gFileMutex);
    const std::vector<std::string> path = joinPath(parent, subKey);
    if (!path.empty()) {
        Store store;
        if (const int result = loadStore(store); result != kSuccess) return result;
        if (!store.find(parent.hive(), path)) return kNotFound;
    }
    out.open_ = true;
    out.hive_ = parent.hive();
    out.access_ = access;
    out.path_ = path;
    return kSuccess;
}

int createKey(const RegistryKey& parent, std::string_view subKey, Access access, RegistryKey& out) {
    out.close();
    if (!parent.isOpen()) return kInvalidParameter;
    const RegistryFaults f = faults();
    if (f.denyAll) return kAccessDenied;
    const std::vector<std::string> path = joinPath(parent, subKey);
    std::lock_guard<std::mutex> guard(gFileMutex);
    Store existing;
    if (const int result = loadStore(existing); result != kSuccess) return result;
    const bool exists = path.empty() || existing.find(parent.hive(), path) != nullptr;
    // Creating a key needs write rights; so does opening one with them.
    if ((!exists || access == Access::ReadWrite) && (f.denyWrite || !writable())) return kAccessDenied;
    if (!exists) {
        const int result = modifyStore([&](Store& store, bool& changed) {
            std::vector<std::string> partial;
            for (const auto& part : path) {
                partial.push_back(part);
                if (!store.find(parent.hive(), partial)) {
                    store.keys.push_back(KeyEntry::key(parent.hive(), partial));
                    changed = true;
                }
            }
            return kSuccess;
        });
        if (result != kSuccess) return result;
    }
    out.open_ = true;
    out.hive_ = parent.hive();
    out.access_ = access;
    out.path_ = path;
    return kSuccess;
}

int createKeyWithFallback(const RegistryKey& parent, std::string_view subKey, RegistryKey& out) {
    const int result = createKey(parent, subKey, Access::ReadWrite, out);
    if (result != kAccessDenied) return result;
    return createKey(parent, subKey, Access::Read, out);
}

namespace {

template <typename Use>
int withValue(const RegistryKey& key, std::string_view name, Use use) {
    if (!key.isOpen()) return kInvalidParameter;
    if (faults().denyAll) return kAccessDenied;
    std::lock_guard<std::mutex> guard(gFileMutex);
    Store store;
    if (const int result = loadStore(store); result != kSuccess) return result;
    KeyEntry* entry = store.find(key.hive(), key.path());
    if (!entry) return kNotFound;
    for (const auto& value : entry->values)
        if (value.named(name)) return use(value);
    return kNotFound;
}

template <typename Set>
int changeValue(const RegistryKey& key, std::string_view name, Set set) {
    if (!key.isOpen()) return kInvalidParameter;
    if (key.access() != Access::ReadWrite) return kAccessDenied;
    if (const int rights = checkRights(Access::ReadWrite); rights != kSuccess) return rights;
    std::lock_guard<std::mutex> guard(gFileMutex);
    return modifyStore([&](Store& store, bool& changed) {
        KeyEntry* entry = store.find(key.hive(), key.path());
        if (!entry) {
            if (!key.path().empty()) return kNotFound;  // deleted by another process meanwhile
            store.keys.push_back(KeyEntry::key(key.hive(), {}));
            entry = &store.keys.back();
        }
        for (auto& value : entry->values)
            if (value.named(name)) {
                set(value);
                changed = true;
                return kSuccess;
            }
        Value value;
        value.name = std::string(name);
        set(value);
        entry->values.push_back(value);
        changed = true;
        return kSuccess;
    });
}

}  // namespace

int queryString(const RegistryKey& key, std::string_view name, std::string& out) {
    return withValue(key, name, [&](const Value& value) {
        if (value.type != ValueType::String) return kInvalidData;
        out = value.text;
        return kSuccess;
    });
}

int queryDword(const RegistryKey& key, std::string_view name, std::uint32_t& out) {
    return withValue(key, name, [&](const Value& value) {
        if (value.type != ValueType::Dword) return kInvalidData;
        out = value.number;
        return kSuccess;
    });
}

int setString(const RegistryKey& key, std::string_view name, std::string_view text) {
    return changeValue(key, name, [&](Value& value) {
        value.type = ValueType::String;
        value.text = std::string(text);
        value.number = 0;
    });
}

int setDword(const RegistryKey& key, std::string_view name, std::uint32_t number) {
    return changeValue(key, name, [&](Value& value) {
        value.type = ValueType::Dword;
        value.text.clear();
        value.number = number;
    });
}

int deleteValue(const RegistryKey& key, std::string_view name) {
    if (!key.isOpen()) return kInvalidParameter;
    if (key.access() != Access::ReadWrite) return kAccessDenied;
    if (const int rights = checkRights(Access::ReadWrite); rights != kSuccess) return rights;
    std::lock_guard<std::mutex> guard(gFileMutex);
    return modifyStore([&](Store& store, bool& changed) {
        KeyEntry* entry = store.find(key.hive(), key.path());
        if (!entry) return kNotFound;
        for (auto it = entry->values.begin(); it != entry->values.end(); ++it)
            if (it->named(name)) {
                entry->values.erase(it);
                changed = true;
                return kSuccess;
            }
        return kNotFound;
    });
}

int enumSubKeys(const RegistryKey& key, std::vector<std::string>& names) {
    names.clear();
    if (!key.isOpen()) return kInvalidParameter;
    if (faults().denyAll) return kAccessDenied;
    std::lock_guard<std::mutex> guard(gFileMutex);
    Store store;
    if (const int result = loadStore(store); result != kSuccess) return result;
    if (!key.path().empty() && !store.find(key.hive(), key.path())) return kNotFound;
    const auto& base = key.path();
    for (const auto& entry : store.keys) {
        if (entry.kept || entry.hive != key.hive() || entry.path.size() != base.size() + 1) continue;
        bool under = true;
        for (std::size_t i = 0; i < base.size() && under; ++i) under = equalNoCase(entry.path[i], base[i]);
        if (under) names.push_back(entry.path.back());
    }
    return kSuccess;
}

}  // namespace trelmon::mreg
