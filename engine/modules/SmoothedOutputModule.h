// The common part of the modules with one input and one output per voice, where the output is a
// one-pole state that follows something (the envelope follower follows its input's magnitude, a
// tracking module a point of its curve): their codes, the input slot, the per-voice states, and
// what becomes of those states when voices drop out or the last cord that holds the module goes.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

class SmoothedOutputModule : public VoiceModule {
public:
    static constexpr std::int32_t kSetupCode = 36;
    static constexpr std::int32_t kVoiceCountCode = 36;
    static constexpr std::int32_t kVoiceStateCode = 38;
    static constexpr std::int32_t kSettingsCode = 39;
    // Port codes.
    static constexpr std::int32_t kOutput = 3;
    static constexpr std::int32_t kInput = 1;

    void freeBuffers() { tearDown(); }
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice) {
        return code == kOutput ? acquire(0, voice) : nullptr;
    }
    void releaseOutput(std::int32_t code, std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
        if (code == kInput && voiceInRange(voice)) input_[static_cast<std::size_t>(voice)] = port;
    }
    void disconnectInput(std::int32_t code, std::int32_t voice) { connectInput(code, nullptr, voice); }

protected:
    // Nothing connected, states at rest, one output that is slow until its input says otherwise.
    // False after freeing what was allocated.
    bool setUpSmoothed(const ModuleRecord& record, std::int32_t setupCode, std::int32_t sampleRate);
    // The voice-count and voice-state codes; false for any other code, which the module applies.
    bool applyVoiceCode(const ModuleRecord& record, std::int32_t code);
    // At the start of a block: true when there is nothing to render (everything is left clear).
    bool skipBlock();
    void resetVoice(int voice);
    void clearAll();

    InputSlot input_{};
    std::array<float, kMaxVoices> smoothed_{};
};

}  // namespace trelmon
