// The voltage-controlled amplifier: two audio inputs, each with an amount, summed and multiplied
// by a gain built from two amplitude-modulation inputs. Each AM input answers linearly or
// exponentially (160 dB mapped onto the input, followed with a 1 ms glide).
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ModuleProtocol.h"

namespace trelmon {

struct VcaParams : ModuleRecord {
    float audio1Amount = 0.0f;
    float audio2Amount = 0.0f;
    float amLinearAmount = 0.0f;
    float amExponentialAmount = 0.0f;
    std::int32_t linearMode = 0;       // mode of the linear AM input: 0 linear, 1 exponential
    std::int32_t exponentialMode = 1;  // mode of the exponential AM input
};

class VcaModule : public VoiceModule {
public:
    using Params = VcaParams;

    static constexpr std::int32_t kSetupCode = 100;
    static constexpr std::int32_t kVoiceCountCode = 100;
    static constexpr std::int32_t kVoiceStateCode = 101;
    static constexpr std::int32_t kSettingsCode = 102;
    static constexpr std::int32_t kOutputCode = 2;

    VcaModule() = default;
    VcaModule(const VcaModule&) = delete;
    VcaModule& operator=(const VcaModule&) = delete;

    std::int32_t init(const VcaParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const VcaParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    // Active only while an output reference is held and an input is connected.
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

    std::int32_t connectedInputs() const { return connectedInputs_; }
    float glideCoefficient() const { return glideCoefficient_; }

private:
    enum Input { kAudio1 = 0, kAudio2 = 1, kAmLinear = 2, kAmExponential = 3 };

    static int inputIndex(std::int32_t code);
    void updateActivity();
    // Fills gain_ for one voice; false when no AM input is active (the gain is 0).
    bool computeGain(int voice);
    void renderVoice(int voice);

    std::array<InputSlot, 4> inputs_{};
    float audio1Amount_ = 0.0f;
    float audio2Amount_ = 0.0f;
    float amLinearAmount_ = 0.0f;
    float amExponentialAmount_ = 0.0f;
    std::int32_t linearMode_ = 0;
    std::int32_t exponentialMode_ = 1;
    std::int32_t connectedInputs_ = 0;
    float glideCoefficient_ = 1.0f;
    std::unique_ptr<float[]> gain_;
    // The exponential glide of each AM input, per voice.
    std::array<float, kMaxVoices> linearInputGlide_{};
    std::array<float, kMaxVoices> exponentialInputGlide_{};
};

static_assert(PatchedModule<VcaModule>);
static_assert(PerVoiceModule<VcaModule>);

}  // namespace trelmon
