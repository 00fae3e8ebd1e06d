// The envelope follower: the magnitude of an audio input through a one-pole low-pass.
#pragma once

#include <cstdint>

#include "SmoothedOutputModule.h"

namespace trelmon {

struct EnvFollowerParams : ModuleRecord {
    float time = 0.0f;        // tens of milliseconds
    float secondTime = 0.0f;  // sent by the engine, not used by the follower
};

class EnvFollowerModule : public SmoothedOutputModule {
public:
    using Params = EnvFollowerParams;

    static constexpr std::int32_t kAudioInput = kInput;

    EnvFollowerModule() = default;
    EnvFollowerModule(const EnvFollowerModule&) = delete;
    EnvFollowerModule& operator=(const EnvFollowerModule&) = delete;

    std::int32_t init(const EnvFollowerParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    std::int32_t control(const EnvFollowerParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);

private:
    float time_ = 20.0f;
    float coefficient_ = 1.0f;
    // Below 10 (100 ms) the output can move at audio rate, so it is only as slow as its input.
    bool fast_ = false;
};

static_assert(PatchedModule<EnvFollowerModule>);
static_assert(PerVoiceModule<EnvFollowerModule>);

}  // namespace trelmon
