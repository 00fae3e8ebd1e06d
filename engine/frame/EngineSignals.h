// The engine's own signals, offered to the patch like a module's: the keyboard, wheel, external
// audio and final-mix outputs (reference-counted, zeroed once when the last reference goes) and
// the inputs that the engine's block stages read (pan, mixer, vibrato, auto-repeat, overrides,
// reverb, portamento trigger and latch).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ModuleProtocol.h"

namespace trelmon {

enum EngineInputType : std::int32_t {
    kEngineInPan = 0,
    kEngineInAudio1 = 1,
    kEngineInAudio2 = 2,
    kEngineInVibrato = 3,
    kEngineInAutoRepeat = 4,
    kEngineInLeft = 5,
    kEngineInRight = 6,
    kEngineInReverb = 7,
    kEngineInPortamento = 8,
    kEngineInLatch = 9,
    kEngineInputTypes = 10,
};

enum EngineOutputType : std::int32_t {
    kEngineOutTrigger = 0,
    kEngineOutGate = 1,
    kEngineOutVoltage1 = 2,
    kEngineOutVoltage4 = 3,
    kEngineOutModWheel = 4,
    kEngineOutVelocity = 5,
    kEngineOutAftertouch = 6,
    kEngineOutPitchBend = 7,
    kEngineOutExternalAudio = 16,
    kEngineOutLeft = 17,
    kEngineOutRight = 18,
    kEngineOutMixerLeft = 19,
    kEngineOutMixerRight = 20,
    kEngineOutFootSwitch = 22,
    kEngineOutputTypes = 23,
};

class EngineSignals {
public:
    EngineSignals();

    // Allocates and zeroes one buffer per voice for each per-voice output and one for each
    // shared output, and sets their ports; false when the allocation failed.
    bool allocate(int historyLength, int blockLength);
    void release();

    // Port operations of the patch. Types without a port do nothing and return none.
    void connectInput(std::int32_t type, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t type, std::int32_t voice) { connectInput(type, nullptr, voice); }
    SignalPort* acquireOutput(std::int32_t type, std::int32_t voice);
    void releaseOutput(std::int32_t type, std::int32_t voice);
    // The port of an output for a voice (voice 0 for the shared ones); none for a type without.
    const SignalPort* outputPort(std::int32_t type, std::int32_t voice) const;

    const InputSlot& input(std::int32_t type) const { return inputs_[static_cast<std::size_t>(type)]; }
    std::int32_t references(std::int32_t type) const { return outputs_[static_cast<std::size_t>(type)].references; }
    bool wanted(std::int32_t type) const { return references(type) > 0; }

    // The block of an output for a voice (0 for the shared ones).
    float* block(std::int32_t type, int voice) {
        return ports_[static_cast<std::size_t>(type)][static_cast<std::size_t>(voice)].samples;
    }
    // Moves the last H samples of the block into the history before a new block is written.
    void advance(std::int32_t type, int voice);
    // Marks an output as written, so it is zeroed once after its last reference goes.
    void markFilled(std::int32_t type) { outputs_[static_cast<std::size_t>(type)].filled = 1; }
    // Writes a shared output's block while it is referenced.
    void writeShared(std::int32_t type, const float* samples);
    // Zeroes the buffers of every output that lost its last reference since it was written;
    // answers the cleared types as bits (1 << type), so the owners of their state can reset it.
    std::uint32_t clearUnreferenced();

    int historyLength() const { return historyLength_; }
    int blockLength() const { return blockLength_; }

private:
    struct OutputSlot {
        std::int32_t references = 0;
        std::int32_t filled = 0;
        bool perVoice = false;
    };

    std::array<InputSlot, kEngineInputTypes> inputs_{};
    std::array<OutputSlot, kEngineOutputTypes> outputs_{};
    std::unique_ptr<float[]> storage_;
    std::array<std::array<SignalPort, kMaxVoices>, kEngineOutputTypes> ports_{};
    int historyLength_ = kHistoryLength;
    int blockLength_ = kBlockSize;
};

inline constexpr std::uint32_t engineOutputBit(std::int32_t type) { return 1u << static_cast<unsigned>(type); }

}  // namespace trelmon
