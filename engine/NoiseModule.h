// The noise generator with its colours.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

// Both controls default to zero.
struct NoiseParams : ModuleRecord {
    float level = 0.0f;
    float timbre = 0.0f;
};

// This module builds one output and no inputs, and it declares no connectInput. Its setup code and
// voice-count code share 36, but init and control compare them separately.
class NoiseModule : public VoiceModule {
public:
    static constexpr std::int32_t kSetupCode = 36;
    static constexpr std::int32_t kVoiceCountCode = 36;
    static constexpr std::int32_t kVoiceStateCode = 38;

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

private:
    // Replaced whole when control receives code 39.
    NoiseParams settings_{};
};

}  // namespace trelmon
