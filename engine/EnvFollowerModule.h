// The envelope follower of an audio input.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct EnvFollowerParams : ModuleRecord {
    float time = 0.0f;
    float secondTime = 0.0f;
};

class EnvFollowerModule : public VoiceModule {
public:
    static constexpr std::int32_t kSetupCode = 36;
    static constexpr std::int32_t kVoiceCountCode = 36;
    static constexpr std::int32_t kVoiceStateCode = 38;

    EnvFollowerModule() = default;
    EnvFollowerModule(const EnvFollowerModule&) = delete;
    EnvFollowerModule& operator=(const EnvFollowerModule&) = delete;

    std::int32_t init(const EnvFollowerParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const EnvFollowerParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

private:
    static int outputIndex(std::int32_t code);
    static int inputIndex(std::int32_t code);

    std::array<InputSlot, 1> inputs_{};
    EnvFollowerParams settings_{};
};

}  // namespace trelmon
