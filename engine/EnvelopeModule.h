// One envelope generator (ENV1 is the ADSR, ENV2 the AR): per voice a segment state machine
// driven by its trigger input.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct EnvelopeParams : ModuleRecord {
    float attack = 0.0f;            // ms
    float secondStageTime = 0.0f;
    float decay = 0.0f;
    float release = 0.0f;
    float spare1 = 0.0f;
    float spare2 = 1.0f;
    float secondStageLevel = 1.0f;
    float sustain = 1.0f;
    float spare3 = 0.0f;
    std::int32_t setupFlag = 1;
};

// Per-voice segment codes.
enum EnvelopeSegment : std::int32_t {
    kSegmentAttack = 66,
    kSegmentDecay = 67,
    kSegmentSustain = 68,
    kSegmentRelease = 70,
    kSegmentIdle = 72,
};

class EnvelopeModule : public VoiceModule {
public:
    static constexpr std::int32_t kSetupCode = 52;
    static constexpr std::int32_t kVoiceCountCode = 52;
    static constexpr std::int32_t kSilenceVoiceCode = 53;
    static constexpr std::int32_t kSettingsCode = 54;
    static constexpr std::int32_t kOutputCode = 80;

    EnvelopeModule() = default;
    EnvelopeModule(const EnvelopeModule&) = delete;
    EnvelopeModule& operator=(const EnvelopeModule&) = delete;

    std::int32_t init(const EnvelopeParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const EnvelopeParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    // The envelope's only input is its trigger.
    void connectInput(SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t voice);
    // The voice's segment code; 72 for every voice while the output is unpatched.
    std::int32_t voiceState(int voice) const;

private:
    InputSlot trigger_{};
    std::array<std::int32_t, kMaxVoices> segments_{};
    EnvelopeParams settings_{};
};

}  // namespace trelmon
