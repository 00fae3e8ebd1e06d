// The voltage-controlled amplifier: two audio inputs scaled by linear and exponential amplitude modulation.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

// The settings record for one VCA: the two audio input amounts, the linear and exponential AM
// amounts and their modes. It is replaced whole by control code 102.
struct VcaParams : ModuleRecord {
    float audio1Amount = 0.0f;
    float audio2Amount = 0.0f;
    float amLinearAmount = 0.0f;
    float amExponentialAmount = 0.0f;
    std::int32_t linearMode = 0;
    std::int32_t exponentialMode = 0;
};

class VcaModule : public VoiceModule {
public:
    // Equal to kVoiceCountCode, so one code serves both set-up and voice-count messages.
    static constexpr std::int32_t kSetupCode = 100;
    static constexpr std::int32_t kVoiceCountCode = 100;
    static constexpr std::int32_t kVoiceStateCode = 101;

    VcaModule() = default;
    VcaModule(const VcaModule&) = delete;
    VcaModule& operator=(const VcaModule&) = delete;

    std::int32_t init(const VcaParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const VcaParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

private:
    // These map external port codes to internal slots and return -1 for codes that are not ports.
    static int outputIndex(std::int32_t code);
    static int inputIndex(std::int32_t code);

    // Indexed by inputIndex, then by voice. A null entry marks an unconnected input.
    std::array<InputSlot, 4> inputs_{};
    VcaParams settings_{};
};

}  // namespace trelmon
