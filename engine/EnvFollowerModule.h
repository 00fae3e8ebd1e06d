// The envelope follower: the magnitude of an audio input through a one-pole low-pass.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct EnvFollowerParams : ModuleRecord {
    float time = 0.0f;        // tens of milliseconds
    float secondTime = 0.0f;  // sent by the engine, not used by the follower
};

class EnvFollowerModule : public VoiceModule {
public:
    using Params = EnvFollowerParams;

    static constexpr std::int32_t kSetupCode = 36;
    static constexpr std::int32_t kVoiceCountCode = 36;
    static constexpr std::int32_t kVoiceStateCode = 38;
    static constexpr std::int32_t kSettingsCode = 39;
    // Port codes.
    static constexpr std::int32_t kOutput = 3;
    static constexpr std::int32_t kAudioInput = 1;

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
    void resetVoice(int voice);
    void clearAll();

    InputSlot input_{};
    std::array<float, kMaxVoices> smoothed_{};
    float time_ = 20.0f;
    float coefficient_ = 1.0f;
    // Below 10 (100 ms) the output can move at audio rate, so it is only as slow as its input.
    bool fast_ = false;
};

static_assert(PatchedModule<EnvFollowerModule>);
static_assert(PerVoiceModule<EnvFollowerModule>);

}  // namespace trelmon
