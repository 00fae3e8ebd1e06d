// The reverb on the final mix: a diffuser and two feedback loops of all-pass stages, rendering a
// left and a right output from one input block.
#pragma once

#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct ReverbParams : ModuleRecord {
    std::int32_t mode = 0;
};

class ReverbModule : public VoiceModule {
public:
    static constexpr std::int32_t kSetupCode = 1;
    static constexpr std::int32_t kModeCode = 2;

    ReverbModule() = default;
    ReverbModule(const ReverbModule&) = delete;
    ReverbModule& operator=(const ReverbModule&) = delete;

    std::int32_t init(const ReverbParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const ReverbParams& params, std::int32_t code);
    // Renders both outputs from one block of input samples.
    void processBlock(const float* input);
    // Output code 1 is the left port, code 2 the right; one port serves every voice.
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    // Clears buffers and states that a non-finite sample has reached, so the reverb recovers.
    void clearIfNotFinite();

private:
    ReverbParams settings_{};
};

}  // namespace trelmon
