// The ring modulator: the product of two audio inputs, in a plain or a high-quality mode.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct RingModulatorParams : ModuleRecord {
    float amount1 = 0.0f;
    float amount2 = 0.0f;
    // Nonzero selects the high-quality mode; the engine copies it from the message flag.
    std::int32_t highQuality = 0;
};

class RingModulatorModule : public VoiceModule {
public:
    // Set-up and voice count share the value 35: the engine passes it to init as the set-up code
    // and to control as the voice-count code, so the two meanings never meet in one call.
    static constexpr std::int32_t kSetupCode = 35;
    static constexpr std::int32_t kVoiceCountCode = 35;
    static constexpr std::int32_t kVoiceStateCode = 36;

    RingModulatorModule() = default;
    RingModulatorModule(const RingModulatorModule&) = delete;
    RingModulatorModule& operator=(const RingModulatorModule&) = delete;

    std::int32_t init(const RingModulatorParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const RingModulatorParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    // One output only, so acquire and release take a voice but no code.
    SignalPort* acquireOutput(std::int32_t voice);
    void releaseOutput(std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

private:
    static int inputIndex(std::int32_t code);

    // One slot per audio input, each holding a port pointer per voice.
    std::array<InputSlot, 2> inputs_{};
    RingModulatorParams settings_{};
};

}  // namespace trelmon
