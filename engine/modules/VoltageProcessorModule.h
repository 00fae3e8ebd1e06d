// The four voltage processors as eight channels: each multiplies its input by a smoothed gain
// that can be inverted and amplitude-modulated; a linked channel adds its result into the
// nearest unlinked channel below (the chain head), and a lag may follow. The plug-in pairs the
// channels: the even one carries a processor's output, the odd one is linked to it.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct VoltageProcessorParams : ModuleRecord {
    std::int32_t channel = 0;
    float gain = 1.0f;  // gain, or the AM amount for code 120
    std::int32_t link = 0;
    std::int32_t invert = 0;
    std::int32_t range = 0;  // gain mode; the plug-in sends 0 and the processors do not read it
    float lagTime = 0.0f;    // ms
};

class VoltageProcessorModule : public VoiceModule {
public:
    using Params = VoltageProcessorParams;

    static constexpr std::int32_t kSetupCode = 116;
    static constexpr std::int32_t kVoiceCountCode = 116;
    static constexpr std::int32_t kVoiceStateCode = 118;
    static constexpr std::int32_t kGainCode = 119;
    static constexpr std::int32_t kAmAmountCode = 120;
    static constexpr std::int32_t kLinkCode = 121;
    static constexpr std::int32_t kLagCode = 128;
    static constexpr int kChannels = 8;

    VoltageProcessorModule() = default;
    VoltageProcessorModule(const VoltageProcessorModule&) = delete;
    VoltageProcessorModule& operator=(const VoltageProcessorModule&) = delete;

    std::int32_t init(const VoltageProcessorParams& params, std::int32_t setupCode,
                      std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const VoltageProcessorParams& params, std::int32_t code);
    // Rendered every block, whatever the references: activity is decided per channel.
    void processBlock();
    void updateSampleRate(float rate);
    // The engine patches the even channels 0, 2, 4, 6; any channel is accepted (clamped).
    SignalPort* acquireOutput(std::int32_t channel, std::int32_t voice);
    void releaseOutput(std::int32_t channel, std::int32_t voice);
    void connectInput(std::int32_t channel, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t channel, std::int32_t voice);
    void connectAmInput(std::int32_t channel, SignalPort* port, std::int32_t voice);
    void disconnectAmInput(std::int32_t channel, std::int32_t voice);

private:
    struct Channel {
        float gain = 1.0f;
        float sign = 1.0f;
        float amTarget = 1.0f;
        float amSmoothed = 1.0f;
        std::int32_t link = 0;
        float lagTime = 0.0f;
        float lagCoefficient = 1.0f;
        std::int32_t references = 0;
        std::int32_t clearPending = 1;
        std::array<float, kMaxVoices> smoothedGain{};
        std::array<float, kMaxVoices> lagState{};
        std::array<bool, kMaxVoices> holdsData{};
        // Voices that went through the idle treatment since they were last active or the
        // settings last changed, and whether the inactive channel's ports are marked slow.
        std::uint32_t idleSettled = 0;
        bool inactiveSettled = false;
    };

    static int clampChannel(std::int32_t channel);
    void recomputeRateTerms();
    bool channelActive(int channel) const;
    void silenceVoice(int channel, int voice);
    void render(Channel& channel, int voice, const float* in, const SignalPort* am, float* out);

    std::array<InputSlot, kChannels> inputs_{};
    std::array<InputSlot, kChannels> amInputs_{};
    std::array<Channel, kChannels> channels_{};
    float gainCoefficient_ = 1.0f;  // per sample, 0.3 ms
    float amCoefficient_ = 1.0f;    // per block, 0.3 ms
};

static_assert(PatchedModule<VoltageProcessorModule>);
static_assert(PerVoiceModule<VoltageProcessorModule>);

}  // namespace trelmon
