#include "StoreLock.h"

#include <utility>
#include <vector>

namespace presets {

namespace {

thread_local int tDepth = 0;
thread_local std::vector<std::pair<std::string, std::function<void()>>>* tDeferred = nullptr;

}  // namespace

std::recursive_mutex& storeMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

StoreGuard::StoreGuard() {
    storeMutex().lock();
    ++tDepth;
}

StoreGuard::~StoreGuard() {
    --tDepth;
    storeMutex().unlock();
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
    for (const auto& kept : *tDeferred)
        if (kept.first == key) return;
    tDeferred->emplace_back(key, std::move(action));
}

}  // namespace presets
