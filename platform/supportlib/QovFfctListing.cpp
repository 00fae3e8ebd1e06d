// Folder listings and removal of the support library, through std::filesystem. Symbolic links
// are never followed: a link is listed as a file, whatever it points to, and removing a folder
// removes the links inside it, never their targets.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "QovFfct.h"

#define QOV_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

enum class Kind { Files, Folders, All };

bool listNames(const char* folder, Kind kind, std::vector<std::string>& names) {
    names.clear();
    if (!folder || !*folder) return false;
    std::error_code ec;
    std::filesystem::directory_iterator it(folder, ec);
    if (ec) return false;
    for (const std::filesystem::directory_iterator end; it != end; it.increment(ec)) {
        if (ec) return false;
        std::error_code statusError;
        const auto status = it->symlink_status(statusError);
        if (statusError) continue;  // vanished while listing
        const bool isFolder = std::filesystem::is_directory(status);
        if (kind == Kind::All || (kind == Kind::Folders) == isFolder)
            names.push_back(it->path().filename().string());
    }
    if (ec) return false;
    std::sort(names.begin(), names.end());
    return true;
}

int count(const char* folder, Kind kind) {
    std::vector<std::string> names;
    if (!listNames(folder, kind, names)) return -1;
    return static_cast<int>(std::min<std::size_t>(names.size(), 0x7FFFFFFF));
}

int fill(const char* folder, int count, char** table, Kind kind) {
    if (count < 0 || (count > 0 && !table)) return -1;
    std::vector<std::string> names;
    if (!listNames(folder, kind, names)) return -1;
    const std::size_t filled = std::min<std::size_t>(names.size(), static_cast<std::size_t>(count));
    for (std::size_t i = 0; i < filled; ++i) {
        if (!table[i]) return -1;
        const std::size_t length = std::min<std::size_t>(names[i].size(), QOV_NAME_SIZE - 1);
        std::memcpy(table[i], names[i].data(), length);
        table[i][length] = '\0';
    }
    return static_cast<int>(filled);
}

}  // namespace

QOV_EXPORT int GetNbFiles(const char* folder) { return count(folder, Kind::Files); }
QOV_EXPORT int GetNbDir(const char* folder) { return count(folder, Kind::Folders); }
QOV_EXPORT int GetFileList(const char* folder, int n, char** table) { return fill(folder, n, table, Kind::Files); }
QOV_EXPORT int GetDirList(const char* folder, int n, char** table) { return fill(folder, n, table, Kind::Folders); }
QOV_EXPORT int GetAllList(const char* folder, int n, char** table) { return fill(folder, n, table, Kind::All); }

QOV_EXPORT int RemoveDir(const char* folder, int /*withContent*/) {
    if (!folder || !*folder) return -1;
    std::error_code ec;
    // Only a real folder: a link to one is not removed through this call.
    if (!std::filesystem::is_directory(std::filesystem::symlink_status(folder, ec))) return -1;
    std::filesystem::remove_all(folder, ec);
    return ec ? -1 : 0;
}
