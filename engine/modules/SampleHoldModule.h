// The sample and hold with its own clock: it samples an input on both edges of a clock (its own
// square clock, free-running or on the host's tempo, or a patched one), smooths the held value
// and scales it by a level. Its clock is an output as well.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct SampleHoldParams : ModuleRecord {
    float lagTime = 0.0f;  // tens of milliseconds
    float rate = 0.0f;     // Hz
    float level = 0.0f;
    std::int32_t tempoSync = 0;
    float tempo = 120.0f;  // beats per minute
    std::int32_t tempoRatio = 1;
};

class SampleHoldModule : public VoiceModule {
public:
    using Params = SampleHoldParams;

    static constexpr std::int32_t kSetupCode = 52;
    static constexpr std::int32_t kVoiceCountCode = 52;
    static constexpr std::int32_t kVoiceStateCode = 54;
    static constexpr std::int32_t kSettingsCode = 55;
    // Port codes.
    static constexpr std::int32_t kValueOutput = 4;
    static constexpr std::int32_t kClockOutput = 5;
    static constexpr std::int32_t kAudioInput = 1;
    static constexpr std::int32_t kClockInput = 2;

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
    enum Output : int { kValue = 0, kClock = 1, kOutputCount = 2 };
    enum Input : int { kAudio = 0, kExternalClock = 1, kInputCount = 2 };

    struct VoiceData {
        double counter = 0.0;  // samples since the last toggle; double, so slow clocks never stall
        float clockLevel = 0.0f;
        std::int32_t latch = 0;
        float held = 0.0f;
        float smoothed = 0.0f;
        bool valueHoldsData = false;
        bool clockHoldsData = false;
    };

    static int outputIndex(std::int32_t code);
    static int inputIndex(std::int32_t code);
    void recomputeRateTerms();
    void renderClock(int voice);
    void stopClock(int voice);
    void renderValue(int voice, const SignalPort& audio, const float* clock);
    void resetValue(int voice);
    void clearAll();

    std::array<InputSlot, kInputCount> inputs_{};
    std::array<std::int32_t, kOutputCount> outputReferences_{};
    std::array<VoiceData, kMaxVoices> voices_{};
    float samplesPerTenMs_ = kDefaultSampleRate * 0.01f;
    float clockFrequency_ = 10.0f;
    float lagTime_ = 0.01f;
    float lagCoefficient_ = 1.0f;
    float level_ = 0.0f;
    double period_ = 1.0;
};

static_assert(PatchedModule<SampleHoldModule>);
static_assert(PerVoiceModule<SampleHoldModule>);

}  // namespace trelmon
