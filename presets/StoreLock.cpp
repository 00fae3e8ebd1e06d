/*
 * Provides two nested locks for the preset store: a recursive process-wide mutex with a per-thread
 * depth count, and an flock on a lock file that also stores a change count. StoreGuard raises and
 * lowers the thread's depth around the mutex, and its outermost instance runs the actions that
 * runWhenStoreUnlocked kept while the depth was above zero. Only the outermost StoreFileLock of
 * the process opens, locks and closes the file; inner ones report the same global state.
 */
#include "StoreLock.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <utility>
#include <vector>

#include "PresetStoreConfig.h"
#include "StoreSettings.h"

namespace trelmon {

namespace presets {

namespace {

// Count of StoreGuard objects alive on this thread; zero means the thread holds no guard.
thread_local int tDepth = 0;
// Created on the first deferred action and deleted once its actions are run.
thread_local std::vector<std::pair<std::string, std::function<void()>>>* tDeferred = nullptr;
std::atomic<bool> gProcessEnding{false};

}  // namespace

std::recursive_mutex& storeMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

void markProcessEnding() { gProcessEnding.store(true); }

bool processEnding() { return gProcessEnding.load(); }

StoreGuard::StoreGuard() {
    storeMutex().lock();
    ++tDepth;
}

StoreGuard::~StoreGuard() {
    --tDepth;
    storeMutex().unlock();
    // The kept actions run only after the unlock, so they execute without this thread holding the
    // store lock.
    if (tDepth == 0 && tDeferred) {
        // Taken out first: an action may raise further boxes, which then run at once.
        std::vector<std::pair<std::string, std::function<void()>>> actions = std::move(*tDeferred);
        delete tDeferred;
        tDeferred = nullptr;
        for (auto& action : actions) action.second();
    }
}

bool storeLockHeld() { return tDepth > 0; }

void runWhenStoreUnlocked(const std::string& key, std::function<void()> action) {
    if (tDepth == 0) {
        action();
        return;
    }
    if (!tDeferred) tDeferred = new std::vector<std::pair<std::string, std::function<void()>>>();
    // The first action kept under a key wins; later ones under the same key are dropped.
    for (const auto& kept : *tDeferred)
        if (kept.first == key) return;
    tDeferred->emplace_back(key, std::move(action));
}

namespace {

// The process's hold on the lock file; touched only under the process-wide lock.
struct FileLockState {
    int depth = 0;
    int fd = -1;
    std::uint64_t generation = 0;
    bool bumped = false;
    bool busy = false;
};

FileLockState gFileLock;

std::uint64_t readGeneration(int fd) {
    char text[32] = {};
    // Reads at most 31 bytes from offset 0; from_chars stops at the trailing newline, and an empty
    // or unparsable file leaves the count 0.
    const ssize_t got = ::pread(fd, text, sizeof text - 1, 0);
    std::uint64_t value = 0;
    if (got > 0) std::from_chars(text, text + got, value);
    return value;
}

void writeGeneration(int fd, std::uint64_t value) {
    char text[32];
    const auto end = std::to_chars(text, text + sizeof text - 1, value).ptr;
    *end = '\n';
    const std::size_t length = static_cast<std::size_t>(end - text) + 1;
    // The file is cut to the new text only after the whole text was written: 41 writes "41\n",
    // length 3, dropping the tail of a longer older count.
    if (::pwrite(fd, text, length, 0) == static_cast<ssize_t>(length)) {
        if (::ftruncate(fd, static_cast<off_t>(length)) != 0) {}
    }
}

}  // namespace

std::string StoreFileLock::lockFilePath(const PresetStoreConfig& config) {
    std::string folder;
    if (readInstallDir(config, folder) != 0) return {};
    std::string root = config.storeRoot();
    for (char& c : root)
        if (c == '\\') c = '/';
    return folder + "/" + root + "/" + kStoreLockFileName;
}

std::uint64_t StoreFileLock::peekGeneration(const std::string& lockFilePath) {
    if (lockFilePath.empty()) return 0;
    const int fd = ::open(lockFilePath.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return 0;
    const std::uint64_t generation = readGeneration(fd);
    ::close(fd);
    return generation;
}

StoreFileLock::StoreFileLock(const PresetStoreConfig& config, Wait wait) {
    FileLockState& state = gFileLock;
    // Nested objects only count; the open file, busy flag and count of the outermost one stay in
    // force.
    if (state.depth++ > 0) return;
    state.bumped = false;
    state.busy = false;
    const std::string path = lockFilePath(config);
    if (path.empty()) return;
    // Opened afresh by each outermost hold, never inherited by a child process: a lock on a
    // shared open file would be shared too.
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return;
    int locked;
    while ((locked = ::flock(fd, wait == Wait::Try ? LOCK_EX | LOCK_NB : LOCK_EX)) != 0 && errno == EINTR) {}
    if (locked != 0) {
        // busy is set only when the non-blocking attempt found the lock taken; other failures
        // leave it false.
        state.busy = errno == EWOULDBLOCK;
        ::close(fd);
        return;
    }
    state.fd = fd;
    state.generation = readGeneration(fd);
}

StoreFileLock::~StoreFileLock() {
    FileLockState& state = gFileLock;
    // Only the last object to go unlocks and closes the file.
    if (--state.depth > 0) return;
    if (state.fd >= 0) {
        ::flock(state.fd, LOCK_UN);
        ::close(state.fd);
    }
    state.fd = -1;
}

bool StoreFileLock::held() const { return gFileLock.fd >= 0; }

bool StoreFileLock::busy() const { return gFileLock.busy; }

std::uint64_t StoreFileLock::generation() const { return gFileLock.generation; }

void StoreFileLock::noteChange() {
    FileLockState& state = gFileLock;
    // Without a held file nothing is written; bumped allows one raise per outermost hold, so a
    // count of 7 read at locking becomes 8 however often this is called.
    if (state.fd < 0 || state.bumped) return;
    state.bumped = true;
    writeGeneration(state.fd, ++state.generation);
}

}  // namespace presets

}  // namespace trelmon
