// One of the three oscillators: band-limited saw, pulse, triangle and sine per voice, with four
// FM inputs, pulse-width modulation, hard sync and drift.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct OscillatorParams : ModuleRecord {
    float frequency = 261.62f;       // per-voice settings (code 3)
    float pulseWidth = 0.2f;
    std::int32_t lowFrequency = 0;   // the voice is free-running (range 0)
    std::int32_t syncMode = 0;
    std::int32_t lowFrequencyMode = 0;  // code 8
    float driftRate = 0.0f;          // code 9
    float driftDepth = 0.0f;
    float fmAmount[4] = {};          // code 5; fmAmount[0] also carries the PWM amount (code 6)
    LookupTable sine;
    LookupTable exp10;
    LookupTable exp16;
};

class OscillatorModule : public VoiceModule {
public:
    static constexpr std::int32_t kSetupCode = 2;
    static constexpr std::int32_t kVoiceCountCode = 2;
    static constexpr std::int32_t kVoiceStateCode = 4;
    static constexpr std::int32_t kVoiceSettingsCode = 3;
    static constexpr std::int32_t kFmAmountsCode = 5;
    static constexpr std::int32_t kPwmAmountCode = 6;
    static constexpr std::int32_t kLowFrequencyModeCode = 8;
    static constexpr std::int32_t kDriftCode = 9;
    static constexpr std::int32_t kSyncPortCode = 16;

    OscillatorModule() = default;
    OscillatorModule(const OscillatorModule&) = delete;
    OscillatorModule& operator=(const OscillatorModule&) = delete;

    std::int32_t init(const OscillatorParams& params, std::int32_t setupCode,
                      std::int32_t sampleRate, std::int32_t instance);
    void freeBuffers();
    std::int32_t control(const OscillatorParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    // The sync input (code 16) accepts only ports whose syncFlag is 1.
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

    std::int32_t blockLength() const { return blockLength_; }
    std::int32_t historyLength() const { return historyLength_; }

private:
    static int outputIndex(std::int32_t code);
    static int inputIndex(std::int32_t code);

    std::int32_t instance_ = 1;
    std::array<InputSlot, 6> inputs_{};  // FM1..FM4, PWM, sync
    OscillatorParams settings_{};
};

}  // namespace trelmon
