// How changes from any thread reach the engine without tearing a block: every change is copied
// into a command, a bounded lock-free queue carries the commands in order, and whoever holds
// the engine gate applies them at a block boundary. The audio thread holds the gate while it
// renders; another thread takes it only while audio has been quiet, so the audio thread never
// waits for it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

#include "ControlMessage.h"

namespace trelmon {

inline constexpr int kCurveChunkPoints = 64;

struct EngineCommand {
    enum class Kind : std::int32_t {
        Control,          // id = ControlMessageId, payload = ControlMessage
        ConnectCable,     // id = output, input = input
        DisconnectCable,  // input = input
        CurvePoints,      // id = curve index, input = first point, count = points in payload
        Reset,
    };

    Kind kind = Kind::Control;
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
