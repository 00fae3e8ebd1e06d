/*
 * Keeps one buffer per calling thread in a registry that the ChunkCopies object shares with a
 * thread_local exit hook. forThisThread finds or makes the caller's buffer under the registry's
 * mutex and enters the registry in that thread's hook. When a thread ends, the hook drops its
 * buffer from each registry still alive; when the object goes, the last strong reference frees the
 * rest.
 */
#include "ChunkCopies.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <thread>
#include <utility>
#include <vector>

namespace trelmon {

// It is held through shared_ptr so that the thread-exit hooks, which keep only weak references,
// can tell whether it still exists.
struct ChunkCopies::Registry {
    explicit Registry(std::size_t size) : bytes(size) {}

    void dropThread(std::thread::id thread) {
        std::lock_guard<std::mutex> lock(mutex);
        std::erase_if(buffers, [thread](const auto& entry) { return entry.first == thread; });
    }

    const std::size_t bytes;
    mutable std::mutex mutex;
    std::vector<std::pair<std::thread::id, std::unique_ptr<unsigned char[]>>> buffers;
};

namespace {

// The registries a thread holds a buffer in. When the thread ends, its buffers go; a registry
// whose plug-in went first has already freed them, which the weak reference tells.
struct ThreadExit {
    ~ThreadExit() {
        const std::thread::id self = std::this_thread::get_id();
        for (const auto& held : registries)
            if (std::shared_ptr<ChunkCopies::Registry> registry = held.lock()) registry->dropThread(self);
    }
    std::vector<std::weak_ptr<ChunkCopies::Registry>> registries;
};

thread_local ThreadExit tThreadExit;

}  // namespace

ChunkCopies::ChunkCopies(std::size_t bytes) : registry_(std::make_shared<Registry>(bytes)) {}

ChunkCopies::~ChunkCopies() = default;

unsigned char* ChunkCopies::forThisThread() {
    const std::thread::id self = std::this_thread::get_id();
    std::lock_guard<std::mutex> lock(registry_->mutex);
    // A thread that asks again gets back the same buffer it got before.
    for (const auto& entry : registry_->buffers)
        if (entry.first == self) return entry.second.get();
    try {
        auto& held = tThreadExit.registries;
        // Expired registries are pruned first, so a long-lived thread's list does not grow with
        // every plug-in that came and went.
        std::erase_if(held, [](const auto& registry) { return registry.expired(); });
        held.push_back(registry_);
        registry_->buffers.emplace_back(self, std::make_unique<unsigned char[]>(registry_->bytes));
        return registry_->buffers.back().second.get();
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}

std::size_t ChunkCopies::threadCount() const {
    std::lock_guard<std::mutex> lock(registry_->mutex);
    return registry_->buffers.size();
}

}  // namespace trelmon
