// The one process-wide lock of the preset store: the shared tree, its folders and files. Every
// tree operation and every store operation of the file layer takes it; so does the plug-in's
// preset load, on the audio thread too (it already does file I/O there). It is recursive, so a
// listener called from inside a tree operation may use the tree again.
//
// No dialog may wait for the user while the lock is held: a message box that a store operation
// raises is kept until the thread's outermost guard lets go, and is shown then.
#pragma once

#include <functional>
#include <mutex>
#include <string>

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

// Runs action now when the calling thread does not hold the lock, else once the thread's outermost
// guard has let go. Actions kept under the same key while the lock is held run once.
void runWhenStoreUnlocked(const std::string& key, std::function<void()> action);

}  // namespace presets
