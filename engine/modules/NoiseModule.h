// The noise generator: per voice a chaotic sequence (the logistic map, each voice with its own
// seed and parameter) coloured by a two-pole low-pass whose double pole is the timbre.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct NoiseParams : ModuleRecord {
    float level = 0.0f;
    float timbre = 0.0f;  // the pole: 0 white, towards 1 deep low-pass
};

class NoiseModule : public VoiceModule {
public:
    using Params = NoiseParams;

    static constexpr std::int32_t kSetupCode = 36;
    static constexpr std::int32_t kVoiceCountCode = 36;
    static constexpr std::int32_t kVoiceStateCode = 38;
    static constexpr std::int32_t kSettingsCode = 39;

    NoiseModule() = default;
    NoiseModule(const NoiseModule&) = delete;
    NoiseModule& operator=(const NoiseModule&) = delete;

    std::int32_t init(const NoiseParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const NoiseParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t voice);
    void releaseOutput(std::int32_t voice);

    float level() const { return level_; }
    float pole() const { return pole_; }

private:
    void renderVoice(int voice);

    float level_ = 1.0f;
    float pole_ = 0.0f;
    double g_ = 1.0;
    double a1_ = 0.0;
    double a2_ = 0.0;
    std::array<double, kMaxVoices> chaos_{};      // x of the logistic map
    std::array<double, kMaxVoices> chaosRate_{};  // its parameter r
    std::array<double, kMaxVoices> y1_{};
    std::array<double, kMaxVoices> y2_{};
};

static_assert(SynthModule<NoiseModule>);
static_assert(PerVoiceModule<NoiseModule>);

}  // namespace trelmon
