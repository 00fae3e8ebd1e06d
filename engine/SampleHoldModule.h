// The sample and hold with its own clock.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct SampleHoldParams : ModuleRecord {
    // The engine sends a fixed 0.5 here with every settings message.
    float lagTime = 0.0f;
    float rate = 0.0f;
    float level = 0.0f;
    // tempoSync, tempo and tempoRatio are filled from the same message fields that the LFO,
    // tracking and sequencer settings use.
    std::int32_t tempoSync = 0;
    float tempo = 120.0f;
    std::int32_t tempoRatio = 1;
};

class SampleHoldModule : public VoiceModule {
public:
    // Set-up and voice count share 52: init receives it as the set-up code, control as the
    // voice-count code.
    static constexpr std::int32_t kSetupCode = 52;
    static constexpr std::int32_t kVoiceCountCode = 52;
    static constexpr std::int32_t kVoiceStateCode = 54;

    SampleHoldModule() = default;
    SampleHoldModule(const SampleHoldModule&) = delete;
    SampleHoldModule& operator=(const SampleHoldModule&) = delete;

    std::int32_t init(const SampleHoldParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const SampleHoldParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

private:
    static int outputIndex(std::int32_t code);
    static int inputIndex(std::int32_t code);

    // Two patched inputs, each a slot holding one port pointer per voice.
    std::array<InputSlot, 2> inputs_{};
    SampleHoldParams settings_{};
};

}  // namespace trelmon
