// How a thread that retires shared state waits for the readers of it, without a lock on the
// reading side. A reader brackets each pass with enter and leave; passes of one epoch never
// overlap (one audio thread, one MIDI thread). The counter is odd while a pass runs.
//
// The retiring thread first unpublishes the state (a sequentially consistent store), then calls
// waitForRunningPass: a pass that could still have seen the old state has entered before that
// store, so it is either over or is the pass the counter shows running, and the wait outlasts it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>

namespace trelmon::standalone {

class PassEpoch {
public:
    void enter() noexcept { counter_.fetch_add(1); }
    void leave() noexcept { counter_.fetch_add(1, std::memory_order_release); }

    void waitForRunningPass() const {
        const std::uint64_t seen = counter_.load();
        if ((seen & 1) == 0) return;
        while (counter_.load(std::memory_order_acquire) == seen)
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }

    // Brackets one pass.
    class Scope {
    public:
        explicit Scope(PassEpoch& epoch) noexcept : epoch_(epoch) { epoch_.enter(); }
        ~Scope() { epoch_.leave(); }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        PassEpoch& epoch_;
    };

private:
    std::atomic<std::uint64_t> counter_{0};
};

}  // namespace trelmon::standalone
