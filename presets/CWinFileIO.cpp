#include "CWinFileIO.h"

#include <cerrno>
#include <cfloat>
#include <charconv>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <sys/file.h>

#include "FileFaults.h"
#include "FolderStore.h"
#include "MessageBox.h"
#include "PresetStoreConfig.h"
#include "QovFfct.h"
#include "StoreLock.h"
#include "StoreSettings.h"
#include "SupportLibrary.h"

namespace trelmon {

namespace {

bool isWhiteSpace(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Stored paths use '\'; the file system wants '/'.
std::string nativePath(const std::string& stored) {
    std::string path = stored;
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

bool knownMode(const char* mode) {
    static constexpr const char* kModes[] = {"rb", "wb", "w", "r", "rt", "ab", "a", "r+b", "rb+", "w+b", "wb+"};
    if (!mode) return false;
    for (const char* known : kModes)
        if (std::strcmp(mode, known) == 0) return true;
    return false;
}

bool isWriteMode(const char* mode) { return mode && mode[0] == 'w'; }

constexpr std::uintmax_t kKiB = 1024;
constexpr std::uintmax_t kMiB = 1024 * kKiB;

// The most a reader takes from one file, by the file's name: far above the largest file of that
// kind the store writes (a name file holds one word of at most 255 bytes, a preset text some
// 30 KiB, the controller map some 6 KiB), so only a damaged file ever meets it. The tree cache and
// bank files grow with the store; beyond these sizes the cache is rebuilt from the folders and a
// bank file is refused.
struct ReadLimit {
    std::string_view fileName;
    std::uintmax_t bytes;
};
constexpr ReadLimit kReadLimits[] = {
    {kBankNameFile, 64 * kKiB}, {kSubBankNameFile, 64 * kKiB}, {kPresetNameFile, 64 * kKiB},
    {kParametresFile, 4 * kMiB}, {"controlMidi", 4 * kMiB},    {"ambt.dat", 256 * kMiB},
};
constexpr std::uintmax_t kOtherFileReadLimit = 1024 * kMiB;

std::atomic<unsigned> gTemporaryCounter{0};

// "~" name "." process "-" counter ".tmp", in the folder of the file it will replace.
std::string temporaryPathFor(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    // A long name is cut so that its temporary name still fits a folder entry.
    return path.substr(0, nameStart) + "~" + path.substr(nameStart, 200) + "." + std::to_string(::getpid()) + "-" +
           std::to_string(gTemporaryCounter.fetch_add(1)) + ".tmp";
}

// Makes a rename inside the folder last through a power cut.
void syncFolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

void showInstallError(const PresetStoreConfig& config) {
    // An installation that cannot be read while the process ends is no fault of the installation.
    if (presets::processEnding()) return;
    const std::string message = config.installErrorMessage();
    presets::runWhenStoreUnlocked("install:" + message, [message] {
        msgbox::MessageBoxRequest box;
        box.type = 0;
        box.title = "Alert";
        box.text = message;
        box.buttons = {"OK"};
        msgbox::show(box);
    });
}

}  // namespace

void showSupportLibraryMissing() {
    presets::runWhenStoreUnlocked("QovFfct missing", [] {
        msgbox::MessageBoxRequest box;
        box.type = 0;
        box.title = "Alert !";
        box.text = "Impossible to find QovFfct.dll";
        box.buttons = {"OK", "Cancel"};
        msgbox::show(box);
    });
}

bool isTemporaryFileName(std::string_view name) {
    return name.size() > 5 && name.front() == '~' && name.substr(name.size() - 4) == ".tmp";
}

int CCPFileIO::readWord(std::string& word, std::size_t maxLength) {
    std::string buffer(maxLength + 1, '\0');
    const int result = readWord(buffer.data(), buffer.size());
    word.clear();
    if (result == 0) word.assign(buffer.c_str());
    return result;
}

std::unique_ptr<CCPFileIO> createFileIO(const PresetStoreConfig& config) {
    return std::make_unique<CWinFileIO>(config);
}

CWinFileIO::CWinFileIO(const PresetStoreConfig& config) : config_(config) {}

CWinFileIO::~CWinFileIO() {
    // A file left open by its user is closed here rather than leaked; one being written was never
    // finished and does not replace anything.
    if (file_) dropFile();
}

void CWinFileIO::dropFile() {
    if (!file_) return;
    std::fclose(file_);
    file_ = nullptr;
    state_ = 2;
    if (!temporaryPath_.empty()) ::unlink(temporaryPath_.c_str());
    temporaryPath_.clear();
    writeFailed_ = false;
}

int CWinFileIO::getInstallDir(std::string& folder) {
    if (readInstallDir(config_, folder) == 0) return 0;
    showInstallError(config_);
    return -28;
}

int CWinFileIO::absolutePath(const std::string& relativePath, std::string& path) {
    bool inStore = false;
    return resolve(relativePath, path, inStore);
}

int CWinFileIO::resolve(const std::string& relativePath, std::string& path, bool& inStore) {
    std::string folder;
    if (const int result = getInstallDir(folder); result != 0) return result;
    return resolveIn(folder, relativePath, path, inStore);
}

int CWinFileIO::resolveIn(const std::string& folder, const std::string& relativePath, std::string& path, bool& inStore) {
    path = folder + "/" + nativePath(relativePath);
    const std::string storePrefix = config_.storeRoot() + config_.separator();
    inStore = relativePath.compare(0, storePrefix.size(), storePrefix) == 0;
    if (!inStore) return 0;
    // The store folder itself may live elsewhere through a link; nothing below it is reached
    // through one, so no operation of the store ever changes what a link points at.
    const std::size_t storeEnd = folder.size() + 1 + config_.storeRoot().size();
    for (std::size_t cut = path.find('/', storeEnd + 1); cut != std::string::npos; cut = path.find('/', cut + 1)) {
        struct stat info;
        if (::lstat(path.substr(0, cut).c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return -1;
    }
    return 0;
}

std::uintmax_t CWinFileIO::readLimitFor(const std::string& path) const {
    const std::size_t slash = path.rfind('/');
    const std::string_view name = std::string_view(path).substr(slash == std::string::npos ? 0 : slash + 1);
    for (const ReadLimit& limit : kReadLimits)
        if (name == limit.fileName) return limit.bytes;
    return kOtherFileReadLimit;
}

int CWinFileIO::openPath(const std::string& path, const char* mode, bool inStore) {
    if (!knownMode(mode)) return -1;
    if (file_) close();
    if (isWriteMode(mode)) return openTemporary(path, mode, inStore);
    return openExisting(path, mode, inStore);
}

int CWinFileIO::openExisting(const std::string& path, const char* mode, bool inStore) {
    const bool reading = mode[0] == 'r';
    const bool update = std::strchr(mode, '+') != nullptr;
    // Not blocking: a pipe in a file's place would wait for a writer forever.
    int flags = O_CLOEXEC | O_NONBLOCK | (inStore ? O_NOFOLLOW : 0);
    if (reading)
        flags |= update ? O_RDWR : O_RDONLY;
    else
        flags |= (update ? O_RDWR : O_WRONLY) | O_APPEND | O_CREAT;
    const int fd = ::open(path.c_str(), flags, 0666);
    if (fd < 0) return -1;
    // Only a plain file ends: a device such as /dev/zero, a pipe or a folder never would.
    const std::uintmax_t limit = readLimitFor(path);
    struct stat info;
    int refusal = 0;
    if (::fstat(fd, &info) != 0)
        refusal = errno;
    else if (!S_ISREG(info.st_mode))
        refusal = S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
    else if (reading && static_cast<std::uintmax_t>(info.st_size) > limit)
        refusal = EFBIG;
    if (refusal != 0) {
        ::close(fd);
        errno = refusal;  // the reason a caller may show
        return -1;
    }
    file_ = ::fdopen(fd, reading ? (update ? "r+b" : "rb") : (update ? "a+b" : "ab"));
    if (!file_) {
        ::close(fd);
        return -1;
    }
    openedPath_ = path;
    readBudget_ = limit;
    readBudgetSpent_ = false;
    state_ = 0;
    return 0;
}

int CWinFileIO::openTemporary(const std::string& path, const char* mode, bool inStore) {
    const bool update = std::strchr(mode, '+') != nullptr;
    const std::string temporary = temporaryPathFor(path);
    const int fd = ::open(temporary.c_str(), (update ? O_RDWR : O_WRONLY) | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return -1;
    // Held while the file is written, so the start-up's recovery in any process never takes the
    // temporary file of a live writer for a leftover.
    ::flock(fd, LOCK_EX | LOCK_NB);
    file_ = ::fdopen(fd, update ? "w+b" : "wb");
    if (!file_) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return -1;
    }
    openedPath_ = path;
    temporaryPath_ = temporary;
    writeFailed_ = false;
    keepLinks_ = inStore;
    readBudget_ = UINTMAX_MAX;
    readBudgetSpent_ = false;
    state_ = 0;
    return 0;
}

int CWinFileIO::commitTemporary() {
    bool whole = !writeFailed_ && presets::fileStepAllowed(presets::FileStep::Flush) && std::fflush(file_) == 0;
    const bool durable = presets::durableWrites();
    if (whole && durable) whole = ::fsync(::fileno(file_)) == 0;
    if (whole && keepLinks_) {
        // A link in the store is never replaced, whatever it points at; nor is a folder. What
        // stands in a file's place otherwise (a pipe, say) holds nothing to keep.
        struct stat info;
        whole = ::lstat(openedPath_.c_str(), &info) != 0 || (!S_ISLNK(info.st_mode) && !S_ISDIR(info.st_mode));
    }
    if (whole) whole = presets::fileStepAllowed(presets::FileStep::Rename) &&
                       ::rename(temporaryPath_.c_str(), openedPath_.c_str()) == 0;
    if (!whole) {
        dropFile();
        return -29;
    }
    // The bytes are on the disk already: closing can lose nothing more.
    std::fclose(file_);
    file_ = nullptr;
    state_ = 2;
    temporaryPath_.clear();
    if (durable) syncFolderOf(openedPath_);
    return 0;
}

int CWinFileIO::openInInstallDir(const std::string& relativePath, const char* mode) {
    presets::StoreGuard guard;
    std::string path;
    bool inStore = false;
    if (const int result = resolve(relativePath, path, inStore); result != 0) return result;
    return openPath(path, mode, inStore);
}

int CWinFileIO::open(const std::string& path, const char* mode) {
    return openPath(path, mode, false);
}

int CWinFileIO::close() {
    if (!file_) return -20;
    if (!temporaryPath_.empty()) return commitTemporary();
    const int result = std::fclose(file_);
    file_ = nullptr;
    state_ = 2;
    // A failure here means buffered bytes never reached the file.
    return result == 0 ? 0 : -29;
}

int CWinFileIO::discardFile() {
    if (!file_) return -20;
    if (!temporaryPath_.empty()) {
        // The old file, if any, was never touched.
        dropFile();
        return 0;
    }
    std::fclose(file_);
    file_ = nullptr;
    state_ = 2;
    ::unlink(openedPath_.c_str());
    return 0;
}

int CWinFileIO::write(const void* bytes, std::size_t itemSize, std::size_t itemCount) {
    if (!file_) return -21;
    if (itemSize == 0) return -29;
    if (!bytes && itemCount > 0) return -29;
    if (!presets::fileStepAllowed(presets::FileStep::Write) ||
        std::fwrite(bytes, itemSize, itemCount, file_) != itemCount) {
        // A file with a gap is never put in place of the old one.
        writeFailed_ = true;
        return -29;
    }
    return 0;
}

int CWinFileIO::read(void* buffer, std::size_t itemSize, std::size_t itemCount) {
    if (!file_ || !buffer) return -14;
    std::size_t allowed = itemCount;
    if (itemSize > 0 && itemCount > readBudget_ / itemSize) {
        allowed = static_cast<std::size_t>(readBudget_ / itemSize);
        readBudgetSpent_ = true;
    }
    const std::size_t got = std::fread(buffer, itemSize, allowed, file_);
    readBudget_ -= got * itemSize;
    if (got < itemCount) return -27;
    return static_cast<int>(std::min<std::size_t>(got, INT_MAX));
}

bool CWinFileIO::isEof() { return file_ && (std::feof(file_) || readBudgetSpent_); }

int CWinFileIO::flush() {
    if (!file_) return 0;
    if (presets::fileStepAllowed(presets::FileStep::Flush) && std::fflush(file_) == 0) return 0;
    writeFailed_ = true;
    return -29;
}

int CWinFileIO::removeAbandonedFile(const std::string& relativePath) {
    presets::StoreGuard guard;
    const std::size_t separator = relativePath.find_last_of('\\');
    if (!isTemporaryFileName(separator == std::string::npos ? relativePath : relativePath.substr(separator + 1)))
        return -1;
    std::string path;
    if (const int result = absolutePath(relativePath, path); result != 0) return result;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return -1;
    // A writer that still runs holds its lock: its file is left alone.
    const bool abandoned = ::flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (abandoned) ::unlink(path.c_str());
    ::close(fd);
    return abandoned ? 0 : -1;
}

int CWinFileIO::removeFile(const std::string& relativePath) {
    presets::StoreGuard guard;
    std::string path;
    bool inStore = false;
    if (const int result = resolve(relativePath, path, inStore); result == -28) return result;
    else if (result != 0) return 0;
    struct stat info;
    if (inStore && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return 0;
    ::unlink(path.c_str());
    return 0;
}

StoreEntryKind CWinFileIO::getEntryKind(const std::string& relativePath) {
    presets::StoreGuard guard;
    std::string path;
    bool inStore = false;
    if (resolve(relativePath, path, inStore) != 0) return StoreEntryKind::Missing;
    struct stat info;
    if (::lstat(path.c_str(), &info) != 0) return StoreEntryKind::Missing;
    if (S_ISLNK(info.st_mode)) return StoreEntryKind::Link;
    if (S_ISDIR(info.st_mode)) return StoreEntryKind::Folder;
    if (S_ISREG(info.st_mode)) return StoreEntryKind::File;
    return StoreEntryKind::Other;
}

std::uint64_t CWinFileIO::getFileStamp(const std::string& relativePath) {
    presets::StoreGuard guard;
    std::string path;
    bool inStore = false;
    if (resolve(relativePath, path, inStore) != 0) return 0;
    struct stat info;
    if ((inStore ? ::lstat(path.c_str(), &info) : ::stat(path.c_str(), &info)) != 0 || !S_ISREG(info.st_mode)) return 0;
    // A save puts a new file in place, so the identity alone would tell; size and times catch a
    // file written where it stands.
    const std::uint64_t parts[] = {static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino),
                                   static_cast<std::uint64_t>(info.st_size),
                                   static_cast<std::uint64_t>(info.st_mtim.tv_sec) * 1000000000u +
                                       static_cast<std::uint64_t>(info.st_mtim.tv_nsec),
                                   static_cast<std::uint64_t>(info.st_ctim.tv_sec) * 1000000000u +
                                       static_cast<std::uint64_t>(info.st_ctim.tv_nsec)};
    std::uint64_t stamp = 1469598103934665603u;  // FNV-1a over the parts
    for (const std::uint64_t part : parts)
        for (int byte = 0; byte < 8; ++byte) stamp = (stamp ^ ((part >> (8 * byte)) & 0xFF)) * 1099511628211u;
    return stamp == 0 ? 1 : stamp;
}

std::vector<FolderIdentity> CWinFileIO::getFolderIdentities(const std::vector<std::string>& relativePaths) {
    presets::StoreGuard guard;
    std::vector<FolderIdentity> identities(relativePaths.size());
    std::string folder;
    if (getInstallDir(folder) != 0) return identities;
    for (std::size_t i = 0; i < relativePaths.size(); ++i) {
        std::string path;
        bool inStore = false;
        if (resolveIn(folder, relativePaths[i], path, inStore) != 0) continue;
        struct statx info {};
        if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, STATX_TYPE | STATX_INO | STATX_BTIME, &info) != 0 ||
            !(info.stx_mask & STATX_TYPE) || !S_ISDIR(info.stx_mode) || !(info.stx_mask & STATX_INO))
            continue;
        FolderIdentity& identity = identities[i];
        identity.device = (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
        identity.inode = info.stx_ino;
        if (info.stx_mask & STATX_BTIME) {
            identity.bornSeconds = info.stx_btime.tv_sec;
            identity.bornNanoseconds = info.stx_btime.tv_nsec;
        }
    }
    return identities;
}

int CWinFileIO::makeDirectory(const std::string& parent, const std::string& name, bool checked) {
    presets::StoreGuard guard;
    std::string path;
    if (const int result = absolutePath(parent + "\\" + name, path); result == -28) return result;
    else if (result != 0) return checked ? -1 : 0;
    const int made = ::mkdir(path.c_str(), 0777);
    return (checked && made != 0) ? -1 : 0;
}

int CWinFileIO::makeDir(const std::string& parent, const std::string& name) {
    return makeDirectory(parent, name, false);
}

int CWinFileIO::makeDirChecked(const std::string& parent, const std::string& name) {
    return makeDirectory(parent, name, true);
}

int CWinFileIO::rename(const std::string& folder, const std::string& oldName, const std::string& newName,
                       bool checked) {
    presets::StoreGuard guard;
    std::string from;
    std::string to;
    bool inStore = false;
    const int resolved = resolve(folder + "\\" + oldName, from, inStore);
    if (resolved == -28) return resolved;
    if (const int result = absolutePath(folder + "\\" + newName, to); result == -28) return result;
    else if (result != 0 || resolved != 0) return checked ? -1 : 0;
    struct stat entry;
    if (inStore && ::lstat(from.c_str(), &entry) == 0 && S_ISLNK(entry.st_mode)) return checked ? -1 : 0;
    if (!presets::fileStepAllowed(presets::FileStep::Rename)) return checked ? -1 : 0;
    // As on Windows, a rename never replaces an existing entry.
    int renamed = ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE);
    if (renamed != 0 && errno == EINVAL) {
        struct stat info;
        if (::lstat(to.c_str(), &info) == 0) {
            errno = EEXIST;
        } else {
            renamed = ::rename(from.c_str(), to.c_str());
        }
    }
    return (checked && renamed != 0) ? -1 : 0;
}

int CWinFileIO::renameEntry(const std::string& folder, const std::string& oldName, const std::string& newName) {
    return rename(folder, oldName, newName, false);
}

int CWinFileIO::renameEntryChecked(const std::string& folder, const std::string& oldName,
                                   const std::string& newName) {
    return rename(folder, oldName, newName, true);
}

int CWinFileIO::getChar() {
    if (readBudget_ == 0) {
        readBudgetSpent_ = true;
        return EOF;
    }
    const int c = std::fgetc(file_);
    if (c != EOF) --readBudget_;
    return c;
}

void CWinFileIO::ungetChar(int c) {
    if (c != EOF && std::ungetc(c, file_) != EOF) ++readBudget_;
}

int CWinFileIO::skipLine(int maxLength, char* buffer) {
    if (!file_ || !buffer) return -14;
    if (maxLength > 260) maxLength = 260;
    for (int taken = 0; taken < maxLength - 1; ++taken) {
        const int c = getChar();
        if (c == EOF || c == '\n') break;
    }
    return 0;
}

int CWinFileIO::readInt(int* target) {
    if (!file_ || !target) return -21;
    int c;
    do {
        c = getChar();
    } while (c != EOF && isWhiteSpace(c));
    if (c == EOF) return -27;
    bool negative = false;
    if (c == '-' || c == '+') {
        negative = c == '-';
        c = getChar();
    }
    if (c == EOF || c < '0' || c > '9') {
        ungetChar(c);
        return -27;
    }
    long long value = 0;
    while (c != EOF && c >= '0' && c <= '9') {
        if (value < 10000000000LL) value = value * 10 + (c - '0');
        c = getChar();
    }
    ungetChar(c);
    if (negative) value = -value;
    // Out-of-range numbers saturate instead of wrapping.
    if (value > INT_MAX) value = INT_MAX;
    if (value < INT_MIN) value = INT_MIN;
    *target = static_cast<int>(value);
    return 0;
}

int CWinFileIO::readFloat(float* target) {
    if (!file_ || !target) return -21;
    auto inToken = [](int c) { return c >= 33 && c <= 122; };
    int c;
    do {
        c = getChar();
    } while (c != EOF && !inToken(c));
    if (c == EOF) return -27;
    char token[256];
    std::size_t length = 0;
    while (c != EOF && inToken(c)) {
        if (length < sizeof token - 1) token[length++] = static_cast<char>(c);
        c = getChar();
    }
    if (c == EOF) return -27;  // a token ended by the end of the file is not taken
    token[length] = '\0';
    // Converted with the decimal point whatever the locale; the leading number of the token counts.
    const char* begin = token;
    if (*begin == '+') ++begin;
    double value = 0.0;
    const auto parsed = std::from_chars(begin, token + length, value, std::chars_format::general);
    if (parsed.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: take the sign and the size the text asks for.
        const bool negativeNumber = *begin == '-';
        const char* e = std::strpbrk(begin, "eE");
        const bool tiny = e && e[1] == '-';
        value = tiny ? 0.0 : (negativeNumber ? -DBL_MAX : DBL_MAX);
    } else if (parsed.ec != std::errc()) {
        value = 0.0;
    }
    // Beyond the float range the conversion would be undefined: saturate.
    if (value > FLT_MAX) value = FLT_MAX;
    if (value < -FLT_MAX) value = -FLT_MAX;
    *target = static_cast<float>(value);
    return 0;
}

int CWinFileIO::readWord(char* target, std::size_t capacity) {
    if (!file_ || !target || capacity == 0) return -21;
    int c;
    do {
        c = getChar();
    } while (c != EOF && (isWhiteSpace(c) || c == '\0'));
    if (c == EOF) return -27;
    std::size_t length = 0;
    while (c != EOF && !isWhiteSpace(c) && c != '\0') {
        if (length < capacity - 1) target[length++] = static_cast<char>(c);
        c = getChar();
    }
    ungetChar(c);
    target[length] = '\0';
    return 0;
}

int CWinFileIO::tell(long* position) {
    if (!file_ || !position) return -21;
    const long at = std::ftell(file_);
    if (at < 0) return -21;
    *position = at;
    return 0;
}

int CWinFileIO::seek(long position) {
    if (!file_) return -21;
    return std::fseek(file_, position, SEEK_SET) == 0 ? 0 : -21;
}

template <typename Function, typename Use>
int CWinFileIO::callInFolder(const std::string& relativePath, const char* exportName, Use&& use) {
    presets::StoreGuard guard;
    SupportLibrary library;
    if (!library.loaded()) {
        showSupportLibraryMissing();
        return -21;
    }
    std::string path;
    bool inStore = false;
    if (const int result = resolve(relativePath, path, inStore); result == -28) return result;
    else if (result != 0) return -21;
    struct stat info;
    if (inStore && ::lstat(path.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) return -21;
    const auto function = library.find<Function>(exportName);
    if (!function) return -21;
    return use(function, path.c_str());
}

int CWinFileIO::countThroughLibrary(const std::string& folder, const char* exportName) {
    return callInFolder<QovCountFn>(folder, exportName, [](QovCountFn function, const char* path) {
        const int result = function(path);
        return result == -1 ? -21 : result;
    });
}

int CWinFileIO::listThroughLibrary(const std::string& folder, int count, std::vector<std::string>& names,
                                   const char* exportName) {
    names.clear();
    return callInFolder<QovListFn>(folder, exportName, [&](QovListFn function, const char* path) {
        if (count < 0) return -14;
        // A fresh table for every listing, so no name of an earlier listing is ever taken as current.
        const std::size_t entries = static_cast<std::size_t>(count);
        std::vector<char> storage(entries * QOV_NAME_SIZE + 1, '\0');
        std::vector<char*> table(entries + 1, nullptr);
        for (std::size_t i = 0; i < entries; ++i) table[i] = storage.data() + i * QOV_NAME_SIZE;
        const int result = function(path, count, table.data());
        if (result == -1) return -21;
        if (result < 0) return result;
        const std::size_t filled = std::min<std::size_t>(static_cast<std::size_t>(result), entries);
        for (std::size_t i = 0; i < filled; ++i)
            names.emplace_back(table[i], ::strnlen(table[i], QOV_NAME_SIZE - 1));
        return static_cast<int>(filled);
    });
}

int CWinFileIO::getNbFiles(const std::string& folder) { return countThroughLibrary(folder, "GetNbFiles"); }
int CWinFileIO::getNbDir(const std::string& folder) { return countThroughLibrary(folder, "GetNbDir"); }

int CWinFileIO::getFileList(const std::string& folder, int count, std::vector<std::string>& names) {
    return listThroughLibrary(folder, count, names, "GetFileList");
}
int CWinFileIO::getDirList(const std::string& folder, int count, std::vector<std::string>& names) {
    return listThroughLibrary(folder, count, names, "GetDirList");
}
int CWinFileIO::getAllList(const std::string& folder, int count, std::vector<std::string>& names) {
    return listThroughLibrary(folder, count, names, "GetAllList");
}

int CWinFileIO::removeDir(const std::string& relativePath) {
    return callInFolder<QovRemoveDirFn>(relativePath, "RemoveDir", [](QovRemoveDirFn function, const char* path) {
        const int result = function(path, 1);
        return result == -1 ? -21 : result;
    });
}

int CWinFileIO::runDialog(bool save, const char* extension, const char* filter, std::string* fileName) {
    // No store lock here: the user may take as long as they like.
    dialogOpenError_ = 0;
    std::string folder;
    std::string name;
    {
        SupportLibrary library;
        if (!library.loaded()) {
            showSupportLibraryMissing();
            return -21;
        }
        const std::string defaultExtension = config_.bankFileExtension();
        const std::string defaultFilter = config_.bankFileFilter();
        const auto function = library.find<QovShowFileDialogFn>(save ? "ShowSaveDialogEx" : "ShowOpenDialogEx");
        if (!function) return -21;
        const QovFileDialogResult* result =
            function(extension ? extension : defaultExtension.c_str(), filter ? filter : defaultFilter.c_str());
        if (!result || !result->folder || !result->fileName) return -21;
        // Copied before the library is released.
        folder = result->folder;
        name = result->fileName;
    }
    if (name.empty() || name.find('/') != std::string::npos) {
        dialogOpenError_ = EINVAL;
        return -1;
    }
    const std::string path = (folder.empty() || folder.back() == '/') ? folder + name : folder + "/" + name;
    const int opened = openPath(path, save ? "wb" : "rb", false);
    // Taken at once, before anything else can touch errno; the user is told why.
    if (opened != 0) dialogOpenError_ = errno;
    if (!save && fileName) *fileName = name;
    return opened == 0 ? 0 : -1;
}

int CWinFileIO::openWithDialog(void* /*owner*/, const char* extension, const char* filter, std::string* fileName) {
    return runDialog(false, extension, filter, fileName);
}

int CWinFileIO::saveWithDialog(const char* /*suggestedName*/, const char* extension, const char* filter) {
    return runDialog(true, extension, filter, nullptr);
}

}  // namespace trelmon
