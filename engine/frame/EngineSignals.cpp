/*
 * Keeps the engine's signal buffers and the port bookkeeping the patch uses. allocate carves one
 * zeroed block into buffers: one per voice for each per-voice output and one for each shared
 * output, each with history room in front of its block. The patch acquires and releases output
 * ports, which counts references per type, and sets input port pointers per type and voice.
 * Rendering fills outputs through advance, writeShared and markFilled. clearUnreferenced then
 * zeroes, once, each filled output that no longer has a reference.
 */
#include "EngineSignals.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace trelmon {

namespace {

// Eight types with one buffer per voice.
bool isPerVoiceOutput(std::int32_t type) {
    switch (type) {
    case kEngineOutTrigger:
    case kEngineOutGate:
    case kEngineOutVoltage1:
    case kEngineOutVoltage4:
    case kEngineOutVelocity:
    case kEngineOutAftertouch:
    case kEngineOutMixerLeft:
    case kEngineOutMixerRight:
        return true;
    default:
        return false;
    }
}

// Six types with one buffer shared by all voices. Types in neither list (8 to 15 and 21) get no
// port.
bool isSharedOutput(std::int32_t type) {
    switch (type) {
    case kEngineOutModWheel:
    case kEngineOutPitchBend:
    case kEngineOutExternalAudio:
    case kEngineOutLeft:
    case kEngineOutRight:
    case kEngineOutFootSwitch:
        return true;
    default:
        return false;
    }
}

bool hasPort(std::int32_t type) {
    return isPerVoiceOutput(type) || isSharedOutput(type);
}

bool validVoice(std::int32_t voice) {
    return voice >= 0 && voice < kMaxVoices;
}

}  // namespace

EngineSignals::EngineSignals() {
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
}

// Each buffer holds historyLength + blockLength floats. samples points past the history, so
// samples[-H .. -1] is history and samples[0 .. B-1] is the block. The () value-initializes, so
// every buffer starts at zero.
bool EngineSignals::allocate(int historyLength, int blockLength) {
    historyLength_ = historyLength;
    blockLength_ = blockLength;
    const std::size_t length = static_cast<std::size_t>(historyLength + blockLength);
    std::size_t buffers = 0;
    for (std::int32_t type = 0; type < kEngineOutputTypes; ++type) {
        if (isPerVoiceOutput(type)) buffers += kMaxVoices;
        else if (isSharedOutput(type)) buffers += 1;
    }
    storage_.reset(new (std::nothrow) float[buffers * length]());
    if (!storage_) return false;
    std::size_t next = 0;
    for (std::int32_t type = 0; type < kEngineOutputTypes; ++type) {
        OutputSlot& slot = outputs_[static_cast<std::size_t>(type)];
        // Every allocate restarts the reference count and the filled mark of each type.
        slot = OutputSlot{};
        if (!hasPort(type)) continue;
        const bool perVoice = isPerVoiceOutput(type);
        slot.perVoice = perVoice;
        // Every port is marked slow except external audio and the two final-mix outputs.
        const bool slow = type != kEngineOutExternalAudio && type != kEngineOutLeft && type != kEngineOutRight;
        for (int v = 0; v < (perVoice ? kMaxVoices : 1); ++v) {
            SignalPort& port = ports_[static_cast<std::size_t>(type)][static_cast<std::size_t>(v)];
            port = SignalPort{};
            port.slow = slow ? 1 : 0;
            port.shared = perVoice ? 0 : 1;
            port.samples = storage_.get() + next * length + static_cast<std::size_t>(historyLength);
            port.historyLength = historyLength;
            port.blockLength = blockLength;
            ++next;
        }
    }
    return true;
}

void EngineSignals::release() {
    storage_.reset();
    for (auto& ports : ports_) ports.fill(SignalPort{});
}

// An out-of-range type or voice is ignored; a null port disconnects the input.
void EngineSignals::connectInput(std::int32_t type, SignalPort* port, std::int32_t voice) {
    if (type < 0 || type >= kEngineInputTypes || !validVoice(voice)) return;
    inputs_[static_cast<std::size_t>(type)][static_cast<std::size_t>(voice)] = port;
}

// References are counted per type, not per voice. A shared type returns its voice-0 port for any
// valid voice.
SignalPort* EngineSignals::acquireOutput(std::int32_t type, std::int32_t voice) {
    if (type < 0 || type >= kEngineOutputTypes || !validVoice(voice) || !hasPort(type)) return nullptr;
    OutputSlot& slot = outputs_[static_cast<std::size_t>(type)];
    ++slot.references;
    return &ports_[static_cast<std::size_t>(type)][static_cast<std::size_t>(slot.perVoice ? voice : 0)];
}

// The count stops at zero, so an extra release leaves it at zero.
void EngineSignals::releaseOutput(std::int32_t type, std::int32_t voice) {
    if (type < 0 || type >= kEngineOutputTypes || !validVoice(voice)) return;
    OutputSlot& slot = outputs_[static_cast<std::size_t>(type)];
    if (slot.references > 0) --slot.references;
}

const SignalPort* EngineSignals::outputPort(std::int32_t type, std::int32_t voice) const {
    if (type < 0 || type >= kEngineOutputTypes || !validVoice(voice) || !hasPort(type)) return nullptr;
    return &ports_[static_cast<std::size_t>(type)][static_cast<std::size_t>(isPerVoiceOutput(type) ? voice : 0)];
}

// Copies the last H samples of the block into the history in front of it; for H = 4 and B = 64,
// samples[60..63] go to samples[-4..-1]. memmove allows the two regions to overlap, which happens
// when the block is shorter than the history.
void EngineSignals::advance(std::int32_t type, int voice) {
    float* samples = block(type, voice);
    std::memmove(samples - historyLength_, samples + blockLength_ - historyLength_,
                 static_cast<std::size_t>(historyLength_) * sizeof(float));
}

// Skipped without a reference, so such an output is never marked filled.
void EngineSignals::writeShared(std::int32_t type, const float* samples) {
    if (!wanted(type)) return;
    advance(type, 0);
    std::copy(samples, samples + blockLength_, block(type, 0));
    markFilled(type);
}

// Zeroes the history as well as the block. Resetting filled makes the zeroing happen once per loss
// of the last reference, and the returned bits name the cleared types.
std::uint32_t EngineSignals::clearUnreferenced() {
    std::uint32_t cleared = 0;
    for (std::int32_t type = 0; type < kEngineOutputTypes; ++type) {
        OutputSlot& slot = outputs_[static_cast<std::size_t>(type)];
        if (slot.references > 0 || !slot.filled) continue;
        const int buffers = slot.perVoice ? kMaxVoices : 1;
        for (int v = 0; v < buffers; ++v) {
            float* samples = block(type, v);
            std::fill(samples - historyLength_, samples + blockLength_, 0.0f);
        }
        slot.filled = 0;
        cleared |= engineOutputBit(type);
    }
    return cleared;
}

}  // namespace trelmon
