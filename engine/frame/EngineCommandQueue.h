// How changes from any thread reach the engine without tearing a block: every change is copied
// into a command and stamped with its place in the order of all changes, and whoever holds the
// engine gate applies them at a block boundary, in stamp order. The audio thread holds the gate
// while it renders; another thread takes it only while audio has been quiet, so the audio thread
// never waits for it.
//
// Two carriers hold the commands that wait. A message that only sets a module's settings (a
// parameter's message) goes into its slot of ControlSlots, where a newer message of the same slot
// replaces the one that waits: however fast a host automates, a block applies at most one
// message per slot, and no thread ever waits to hand one over. Everything else (notes, cords,
// curves, resets, the sample rate and the messages that act rather than set) goes through the
// bounded queue, in order.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <type_traits>

#include "ControlMessage.h"

namespace trelmon {

inline constexpr int kCurveChunkPoints = 64;

struct EngineCommand {
    enum class Kind : std::int32_t {
        Control,          // id = ControlMessageId, payload = ControlMessage
        ConnectCable,     // id = output, input = input
        DisconnectCable,  // input = input
        CurvePoints,      // id = curve index, input = first point, count = points in payload
        Reset,            // panic: the FIFOs too
        LoadReset,        // before a program load: the FIFOs keep what they hold
        SettleGlides,     // after a program load's settings
        ClearReverb,      // a restored program that sounds different
    };

    Kind kind = Kind::Control;
    std::uint64_t stamp = 0;  // its place among all changes; 0 for one applied at once
    std::int32_t id = 0;
    std::int32_t input = 0;
    std::int32_t count = 0;
    std::int32_t extra = 0;  // CurvePoints: the curve's point count
    alignas(8) unsigned char payload[sizeof(ControlMessage) > kCurveChunkPoints * sizeof(float)
                                         ? sizeof(ControlMessage)
                                         : kCurveChunkPoints * sizeof(float)];

    void setMessage(const ControlMessage& message) { std::memcpy(payload, &message, sizeof message); }
    ControlMessage message() const {
        ControlMessage m;
        std::memcpy(&m, payload, sizeof m);
        return m;
    }
    void setPoints(const float* points, int n) { std::memcpy(payload, points, sizeof(float) * static_cast<std::size_t>(n)); }
    const float* points() const { return reinterpret_cast<const float*>(payload); }
};

// Bounded multi-producer queue (sequence-numbered cells), consumed by the gate holder.
class EngineCommandQueue {
public:
    explicit EngineCommandQueue(std::size_t capacity);  // a power of two
    EngineCommandQueue(const EngineCommandQueue&) = delete;
    EngineCommandQueue& operator=(const EngineCommandQueue&) = delete;

    bool push(const EngineCommand& command);
    bool pop(EngineCommand& command);
    bool empty() const;

private:
    struct Cell {
        std::atomic<std::size_t> sequence;
        EngineCommand command;
    };
    std::unique_ptr<Cell[]> cells_;
    std::size_t mask_;
    alignas(64) std::atomic<std::size_t> head_{0};  // next cell to write
    alignas(64) std::atomic<std::size_t> tail_{0};  // next cell to read
};

// The latest waiting message of each parameter-like control message: one slot per message id,
// and per oscillator, voltage-processor channel, tracking module or sequencer step for the ids
// that address one. Any thread offers; only the gate holder takes.
class ControlSlots {
public:
    static constexpr int kCount = 116;

    // The slot of a message; -1 for a message that keeps its place in the ordered queue (every id
    // but the settings ones, and a settings message whose index or oscillator range is outside
    // what the engine addresses, whose effect may depend on the message before it).
    static int slotOf(std::int32_t id, const ControlMessage& message) noexcept;
    // The message id a slot carries.
    static std::int32_t idOf(int slot) noexcept;

    // Replaces whatever waits in the slot. False, changing nothing, while another thread writes
    // the same slot; the caller then queues the message in order instead of waiting.
    bool offer(int slot, const ControlMessage& message, std::uint64_t stamp) noexcept;
    // Whether a message waits in some slot.
    bool anyWaiting() const noexcept;

    struct Taken {
        std::uint64_t stamp;
        int slot;
    };
    // Gate holder only: takes the waiting messages stamped before the horizon and answers how
    // many, in stamp order (taken(0) first). A slot being written right now, or written after the
    // horizon, stays waiting for the next take.
    int take(std::uint64_t horizon) noexcept;
    const Taken& taken(int index) const noexcept { return taken_[static_cast<std::size_t>(index)]; }
    const ControlMessage& message(int slot) const noexcept { return messages_[static_cast<std::size_t>(slot)]; }

private:
    static_assert(std::is_trivially_copyable_v<ControlMessage> && sizeof(ControlMessage) % 4 == 0);
    static constexpr std::size_t kWords = sizeof(ControlMessage) / 4;
    static constexpr std::size_t kMaskWords = (kCount + 63) / 64;

    // A sequence lock per slot: odd while a writer copies in.
    struct Slot {
        std::atomic<std::uint32_t> sequence{0};
        std::atomic<std::uint64_t> stamp{0};
        std::array<std::atomic<std::uint32_t>, kWords> words{};
    };
    void markWaiting(int slot) noexcept;
    bool read(int slot, std::uint64_t& stamp, ControlMessage& out) const noexcept;

    std::array<Slot, kCount> slots_{};
    std::array<std::atomic<std::uint64_t>, kMaskWords> waiting_{};
    // The gate holder's copies of what it took.
    std::array<ControlMessage, kCount> messages_{};
    std::array<Taken, kCount> taken_{};
};

// Exclusive right to touch the engine's rendering state.
class EngineGate {
public:
    bool tryEnter();
    void leave();
    bool heldByThisThread() const;
    // The audio thread marks each rendering session, so other threads know whether it is live.
    void noteAudioActivity();
    bool audioQuiet() const;

private:
    std::atomic<std::int32_t> owner_{0};
    std::atomic<std::int64_t> lastAudioNanos_{0};
};

}  // namespace trelmon
