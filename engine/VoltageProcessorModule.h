// The four voltage processors as eight channels: gain with invert and amplitude modulation,
// links down the chain, and a lag.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

// The settings of one processor channel, sent with the codes that replace the module's settings
// record.
struct VoltageProcessorParams : ModuleRecord {
    // Taken as given here; the module clamps channel numbers to 0–7 when they arrive through its
    // port calls.
    std::int32_t channel = 0;
    float gain = 1.0f;  // gain, or the AM amount for code 120
    std::int32_t link = 0;
    std::int32_t invert = 0;
    std::int32_t range = 0;
    float lagTime = 0.0f;
};

class VoltageProcessorModule : public VoiceModule {
public:
    static constexpr std::int32_t kSetupCode = 116;
    static constexpr std::int32_t kVoiceCountCode = 116;
    static constexpr std::int32_t kVoiceStateCode = 118;
    // Eight channels, of which the even ones are outputs, giving four outputs.
    static constexpr int kChannels = 8;

    VoltageProcessorModule() = default;
    VoltageProcessorModule(const VoltageProcessorModule&) = delete;
    VoltageProcessorModule& operator=(const VoltageProcessorModule&) = delete;

    std::int32_t init(const VoltageProcessorParams& params, std::int32_t setupCode,
                      std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const VoltageProcessorParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    // Outputs are the even channels 0, 2, 4, 6.
    SignalPort* acquireOutput(std::int32_t channel, std::int32_t voice);
    void releaseOutput(std::int32_t channel, std::int32_t voice);
    void connectInput(std::int32_t channel, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t channel, std::int32_t voice);
    void connectAmInput(std::int32_t channel, SignalPort* port, std::int32_t voice);
    void disconnectAmInput(std::int32_t channel, std::int32_t voice);

private:
    static int clampChannel(std::int32_t channel);

    // Indexed by clamped channel, then by voice. A null entry means no cable.
    std::array<InputSlot, kChannels> inputs_{};
    std::array<InputSlot, kChannels> amInputs_{};
    // One count per channel, kept beside the module-wide count from the shared protocol.
    std::array<OutputReferences, kChannels> channelReferences_{};
    VoltageProcessorParams settings_{};
};

}  // namespace trelmon
