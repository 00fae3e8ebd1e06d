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

// The file is kept as its lines, each as it stands, so that a write changes only the line of the
// value it writes (or adds one) and every other line, readable or not, keeps its place and text.
enum class LineKind {
    Header,         // "MervaneRegistry 1"
    Blank,          // nothing but blanks
    Heading,        // [ROOT\key\...]: the lines below it, up to the next heading, are the key's
    BadHeading,     // a line that starts with '[' and cannot be read as a heading
    Value,          // NAME=sz:TEXT or NAME=dword:HEX below a heading
    Unreadable,     // anything else, and every line below a heading that cannot be read
};
enum class ValueType { String, Dword };

struct Line {
    std::string text;  // as in the file, without its line feed
    LineKind kind = LineKind::Unreadable;
    // A heading's key.
    Hive hive = Hive::LocalMachine;
    std::vector<std::string> path;
    // A value: its name as written before the '=', decoded, and what it holds.
    std::string name;
    ValueType type = ValueType::String;
    std::string string;
    std::uint32_t number = 0;

    bool opens(Hive wantedHive, const std::vector<std::string>& wanted) const {
        if (kind != LineKind::Heading || hive != wantedHive || path.size() != wanted.size()) return false;
        for (std::size_t i = 0; i < path.size(); ++i)
            if (!equalNoCase(path[i], wanted[i])) return false;
        return true;
    }
    bool holds(std::string_view wanted) const { return kind == LineKind::Value && equalNoCase(name, wanted); }
};

struct Store {
    std::vector<Line> lines;

    // The line numbers (from 0) of every heading of the key, in file order.
    std::vector<std::size_t> headingsOf(Hive hive, const std::vector<std::string>& path) const {
        std::vector<std::size_t> found;
        for (std::size_t i = 0; i < lines.size(); ++i)
            if (lines[i].opens(hive, path)) found.push_back(i);
        return found;
    }
    bool hasKey(Hive hive, const std::vector<std::string>& path) const {
        for (const Line& line : lines)
            if (line.opens(hive, path)) return true;
        return false;
    }
    // The end of the lines below the heading at `heading`: the next heading of any kind.
    std::size_t sectionEnd(std::size_t heading) const {
        std::size_t end = heading + 1;
        while (end < lines.size() && lines[end].kind != LineKind::Heading && lines[end].kind != LineKind::BadHeading) ++end;
        return end;
    }
    // The line a lookup of the value reads: its last line below any heading of the key, as a later
    // line has always overridden an earlier one. None when no heading of the key holds it.
    Line* valueLine(Hive hive, const std::vector<std::string>& path, std::string_view name) {
        Line* found = nullptr;
        for (std::size_t heading : headingsOf(hive, path))
            for (std::size_t i = heading + 1, end = sectionEnd(heading); i < end; ++i)
                if (lines[i].holds(name)) found = &lines[i];
        return found;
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

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimBlanks(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

// A line as it stands in the file, without the carriage return of a file edited elsewhere.
std::string_view bodyOf(const std::string& text) {
    std::string_view body(text);
    if (!body.empty() && body.back() == '\r') body.remove_suffix(1);
    return body;
}

// Reads a heading: a root, then the key's names, between '[' and ']' with nothing but blanks
// around them.
bool readHeading(std::string_view text, Line& line) {
    if (text.size() < 2 || text.front() != '[' || text.back() != ']') return false;
    const auto parts = splitPath(text.substr(1, text.size() - 2));
    if (parts.empty()) return false;
    if (equalNoCase(parts[0], hiveName(Hive::LocalMachine))) line.hive = Hive::LocalMachine;
    else if (equalNoCase(parts[0], hiveName(Hive::CurrentUser))) line.hive = Hive::CurrentUser;
    else return false;
    line.path.clear();
    for (std::size_t i = 1; i < parts.size(); ++i) {
        std::string decoded;
        if (!decode(parts[i], decoded) || decoded.empty()) return false;
        line.path.push_back(std::move(decoded));
    }
    return true;
}

bool readValue(std::string_view text, Line& line) {
    const std::size_t eq = text.find('=');
    if (eq == std::string_view::npos || !decode(text.substr(0, eq), line.name)) return false;
    std::string_view data = text.substr(eq + 1);
    if (data.substr(0, 3) == "sz:") {
        line.type = ValueType::String;
        return decode(data.substr(3), line.string);
    }
    if (data.substr(0, 6) == "dword:") {
        line.type = ValueType::Dword;
        data.remove_prefix(6);
        const auto result = std::from_chars(data.data(), data.data() + data.size(), line.number, 16);
        return result.ec == std::errc() && result.ptr == data.data() + data.size();
    }
    return false;
}

// What a line is, given whether the heading above it was read.
void classify(Line& line, bool belowReadableHeading) {
    const std::string_view body = bodyOf(line.text);
    const std::string_view trimmed = trimBlanks(body);
    if (body == kHeader) line.kind = LineKind::Header;
    else if (trimmed.empty()) line.kind = LineKind::Blank;
    else if (trimmed.front() == '[') line.kind = readHeading(trimmed, line) ? LineKind::Heading : LineKind::BadHeading;
    else if (belowReadableHeading && readValue(body, line)) line.kind = LineKind::Value;
    else line.kind = LineKind::Unreadable;
}

// Parses the file's text into its lines. A line that does not read is kept as it stands rather
// than failing every call: the other keys stay usable, and every write keeps the line, in its
// place, for the user to mend. Every line that starts with '[' is a heading: one that cannot be
// read keeps the lines below it, up to the next heading, away from the key above it.
void parse(const std::string& content, Store& store) {
    bool readable = false;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        Line line;
        line.text = content.substr(pos, end - pos);
        pos = end + 1;
        classify(line, readable);
        if (line.kind == LineKind::Heading || line.kind == LineKind::BadHeading) readable = line.kind == LineKind::Heading;
        store.lines.push_back(std::move(line));
    }
}

std::string headingText(Hive hive, const std::vector<std::string>& path) {
    std::string out = "[";
    out += hiveName(hive);
    // Appended piece by piece: GCC 12 warns (-Wrestrict) about a literal joined to a
    // temporary string here, a false alarm this form avoids.
    for (const auto& part : path) {
        out += '\\';
        out += encode(part);
    }
    out += ']';
    return out;
}

Line headingLine(Hive hive, const std::vector<std::string>& path) {
    Line line;
    line.text = headingText(hive, path);
    line.kind = LineKind::Heading;
    line.hive = hive;
    line.path = path;
    return line;
}

// Writes the value's data into its line; a line that was there keeps its name as written and the
// carriage return it ended with.
void writeValueLine(Line& line) {
    const bool carriageReturn = !line.text.empty() && line.text.back() == '\r';
    const std::size_t eq = line.kind == LineKind::Value ? line.text.find('=') : std::string::npos;
    std::string text = eq == std::string::npos ? encode(line.name) : line.text.substr(0, eq);
    if (line.type == ValueType::String) {
        text += "=sz:";
        text += encode(line.string);
    } else {
        char buffer[16];
        const auto result = std::to_chars(buffer, buffer + sizeof buffer, line.number, 16);
        text += "=dword:";
        text.append(buffer, result.ptr);
    }
    if (carriageReturn) text += '\r';
    line.text = std::move(text);
    line.kind = LineKind::Value;
}

std::string serialise(const Store& store) {
    std::string out;
    bool header = false;
    for (const Line& line : store.lines) header = header || line.kind == LineKind::Header;
    if (!header) out = std::string(kHeader) + "\n";
    for (const Line& line : store.lines) {
        out += line.text;
        out += '\n';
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
    parse(content, store);
    for (std::size_t i = 0; i < store.lines.size(); ++i) {
        const Line& line = store.lines[i];
        if (line.kind == LineKind::BadHeading || line.kind == LineKind::Unreadable)
            lines.push_back(UnreadableLine{static_cast<int>(i) + 1, std::string(bodyOf(line.text))});
    }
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
        if (!store.hasKey(parent.hive(), path)) return kNotFound;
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
    const bool exists = path.empty() || existing.hasKey(parent.hive(), path);
    // Creating a key needs write rights; so does opening one with them.
    if ((!exists || access == Access::ReadWrite) && (f.denyWrite || !writable())) return kAccessDenied;
    if (!exists) {
        const int result = modifyStore([&](Store& store, bool& changed) {
            std::vector<std::string> partial;
            for (const auto& part : path) {
                partial.push_back(part);
                if (!store.hasKey(parent.hive(), partial)) {
                    store.lines.push_back(headingLine(parent.hive(), partial));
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
    if (!store.hasKey(key.hive(), key.path())) return kNotFound;
    const Line* line = store.valueLine(key.hive(), key.path(), name);
    return line ? use(*line) : kNotFound;
}

// Changes the value where it stands; a new value goes below the last line of the key's first
// heading that is not blank.
template <typename Set>
int changeValue(const RegistryKey& key, std::string_view name, Set set) {
    if (!key.isOpen()) return kInvalidParameter;
    if (key.access() != Access::ReadWrite) return kAccessDenied;
    if (const int rights = checkRights(Access::ReadWrite); rights != kSuccess) return rights;
    std::lock_guard<std::mutex> guard(gFileMutex);
    return modifyStore([&](Store& store, bool& changed) {
        changed = true;
        if (Line* line = store.valueLine(key.hive(), key.path(), name)) {
            set(*line);
            writeValueLine(*line);
            return kSuccess;
        }
        Line line;
        line.name = std::string(name);
        set(line);
        writeValueLine(line);
        const std::vector<std::size_t> headings = store.headingsOf(key.hive(), key.path());
        if (headings.empty()) {
            if (!key.path().empty()) return kNotFound;  // deleted by another process meanwhile
            store.lines.push_back(headingLine(key.hive(), {}));
            store.lines.push_back(std::move(line));
            return kSuccess;
        }
        std::size_t at = store.sectionEnd(headings.front());
        while (at > headings.front() + 1 && store.lines[at - 1].kind == LineKind::Blank) --at;
        store.lines.insert(store.lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        return kSuccess;
    });
}

}  // namespace

int queryString(const RegistryKey& key, std::string_view name, std::string& out) {
    return withValue(key, name, [&](const Line& value) {
        if (value.type != ValueType::String) return kInvalidData;
        out = value.string;
        return kSuccess;
    });
}

int queryDword(const RegistryKey& key, std::string_view name, std::uint32_t& out) {
    return withValue(key, name, [&](const Line& value) {
        if (value.type != ValueType::Dword) return kInvalidData;
        out = value.number;
        return kSuccess;
    });
}

int setString(const RegistryKey& key, std::string_view name, std::string_view text) {
    return changeValue(key, name, [&](Line& value) {
        value.type = ValueType::String;
        value.string = std::string(text);
        value.number = 0;
    });
}

int setDword(const RegistryKey& key, std::string_view name, std::uint32_t number) {
    return changeValue(key, name, [&](Line& value) {
        value.type = ValueType::Dword;
        value.string.clear();
        value.number = number;
    });
}

// The value's every line below the key's headings goes, so that no earlier one shows through.
int deleteValue(const RegistryKey& key, std::string_view name) {
    if (!key.isOpen()) return kInvalidParameter;
    if (key.access() != Access::ReadWrite) return kAccessDenied;
    if (const int rights = checkRights(Access::ReadWrite); rights != kSuccess) return rights;
    std::lock_guard<std::mutex> guard(gFileMutex);
    return modifyStore([&](Store& store, bool& changed) {
        if (!store.hasKey(key.hive(), key.path())) return kNotFound;
        while (Line* line = store.valueLine(key.hive(), key.path(), name)) {
            store.lines.erase(store.lines.begin() + (line - store.lines.data()));
            changed = true;
        }
        return changed ? kSuccess : kNotFound;
    });
}

// The direct subkeys by their first heading, each once whatever the case of its headings.
int enumSubKeys(const RegistryKey& key, std::vector<std::string>& names) {
    names.clear();
    if (!key.isOpen()) return kInvalidParameter;
    if (faults().denyAll) return kAccessDenied;
    std::lock_guard<std::mutex> guard(gFileMutex);
    Store store;
    if (const int result = loadStore(store); result != kSuccess) return result;
    if (!key.path().empty() && !store.hasKey(key.hive(), key.path())) return kNotFound;
    const auto& base = key.path();
    for (const Line& line : store.lines) {
        if (line.kind != LineKind::Heading || line.hive != key.hive() || line.path.size() != base.size() + 1) continue;
        bool under = true;
        for (std::size_t i = 0; i < base.size() && under; ++i) under = equalNoCase(line.path[i], base[i]);
        for (const std::string& name : names) under = under && !equalNoCase(name, line.path.back());
        if (under) names.push_back(line.path.back());
    }
    return kSuccess;
}

}  // namespace trelmon::mreg
