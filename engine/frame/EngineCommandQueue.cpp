#include "EngineCommandQueue.h"

#include <chrono>

namespace trelmon {

namespace {

// The gate each thread holds, if any. A thread renders one engine at a time.
thread_local const EngineGate* tlHeldGate = nullptr;

// After this long without a rendering session, audio counts as stopped and another thread may
// apply changes itself.
constexpr std::int64_t kAudioQuietNanos = 200'000'000;

std::int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace

EngineCommandQueue::EngineCommandQueue(std::size_t capacity)
    : cells_(new Cell[capacity]), mask_(capacity - 1) {
    for (std::size_t i = 0; i < capacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
}

bool EngineCommandQueue::push(const EngineCommand& command) {
    std::size_t position = head_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[position & mask_];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
        if (difference == 0) {
            if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.command = command;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            return false;  // full
        } else {
            position = head_.load(std::memory_order_relaxed);
        }
    }
}

bool EngineCommandQueue::pop(EngineCommand& command) {
    std::size_t position = tail_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[position & mask_];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position + 1);
        if (difference == 0) {
            if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                command = cell.command;
                cell.sequence.store(position + mask_ + 1, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            return false;  // empty
        } else {
            position = tail_.load(std::memory_order_relaxed);
        }
    }
}

bool EngineCommandQueue::empty() const {
    const std::size_t position = tail_.load(std::memory_order_acquire);
    const Cell& cell = cells_[position & mask_];
    return cell.sequence.load(std::memory_order_acquire) != position + 1;
}

bool EngineGate::tryEnter() {
    std::int32_t expected = 0;
    if (!owner_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return false;
    tlHeldGate = this;
    return true;
}

void EngineGate::leave() {
    if (tlHeldGate == this) tlHeldGate = nullptr;
    owner_.store(0, std::memory_order_release);
}

bool EngineGate::heldByThisThread() const {
    return tlHeldGate == this;
}

void EngineGate::noteAudioActivity() {
    lastAudioNanos_.store(nowNanos(), std::memory_order_relaxed);
}

bool EngineGate::audioQuiet() const {
    const std::int64_t last = lastAudioNanos_.load(std::memory_order_relaxed);
    return last == 0 || nowNanos() - last > kAudioQuietNanos;
}

}  // namespace trelmon
