// The one process-wide lock of the preset store: the shared tree, its folders and files. Every
// tree operation and every store operation of the file layer takes it; so does the plug-in's
// preset load, on the audio thread too (it already does file I/O there). It is recursive, so a
// listener called from inside a tree operation may use the tree again.
//
// No dialog may wait for the user while the lock is held: a message box that a store operation
// raises is kept until the thread's outermost guard lets go, and is shown then.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

namespace trelmon {

class PresetStoreConfig;

namespace presets {

std::recursive_mutex& storeMutex();

class StoreGuard {
public:
    StoreGuard();
    ~StoreGuard();
    StoreGuard(const StoreGuard&) = delete;
    StoreGuard& operator=(const StoreGuard&) = delete;
};

// Whether the calling thread holds the store lock.
bool storeLockHeld();

// The process is ending with instances still open (a host called exit() without closing them):
// their threads are being stopped, a failure met from now on comes from the ending, which no
// message box reports, and what the instances refer to stays to the end.
void markProcessEnding();
bool processEnding();

// Runs action now when the calling thread does not hold the lock, else once the thread's outermost
// guard has let go. Actions kept under the same key while the lock is held run once.
void runWhenStoreUnlocked(const std::string& key, std::function<void()> action);

// The lock between processes that share one store: an advisory lock (flock) on the file "lock" in
// the store folder, taken around every change of the store and every build or reload of a tree.
// It is always taken inside the process-wide lock, which the object holds for its whole life, so
// every process takes the two in the same order. Only the outermost object of the process opens
// and locks the file; the inner ones share its state. Never taken on the audio thread in real
// time: it may wait as long as another process works on the store.
//
// The file also holds the store's change count, which every change made under the lock raises by
// one, so a process can tell that another one changed the store since it last looked.
class StoreFileLock {
public:
    enum class Wait { Block, Try };
    explicit StoreFileLock(const PresetStoreConfig& config, Wait wait = Wait::Block);
    ~StoreFileLock();
    StoreFileLock(const StoreFileLock&) = delete;
    StoreFileLock& operator=(const StoreFileLock&) = delete;

    // False when the lock file cannot be opened (no store folder) or, with Wait::Try, another
    // process holds it; the caller then works without it or tries again later.
    bool held() const;
    // With Wait::Try: another process holds the lock right now.
    bool busy() const;
    // The change count as read when the lock was taken, raised by this hold's change.
    std::uint64_t generation() const;
    // The store changed under this hold: the count goes up by one (once per outermost hold).
    void noteChange();

    // The lock file of the store, and the change count it holds now, read without the lock and
    // without the process-wide one: a count being written may read as another number, never as
    // the one before a write that has ended. 0 when there is no such file.
    static std::string lockFilePath(const PresetStoreConfig& config);
    static std::uint64_t peekGeneration(const std::string& lockFilePath);

private:
    StoreGuard guard_;
};

// The name of the lock file in the store folder.
inline constexpr const char* kStoreLockFileName = "lock";

}  // namespace presets

}  // namespace trelmon
