// One envelope generator (ENV1 is the ADSR, ENV2 the AR): per voice a machine of exponential
// segments, gated by the first sample of its trigger input in every block. Its per-voice segment
// state tells the engine which voices are still sounding.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

struct EnvelopeParams : ModuleRecord {
    float attack = 0.0f;   // ms
    float decay = 0.0f;    // ms
    float release = 0.0f;  // ms
    float sustain = 1.0f;  // output units, peak 1.0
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
    using Params = EnvelopeParams;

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
    // Recomputes every coefficient from the stored times, so the segment times hold at any rate.
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    // The envelope's only input is its trigger.
    void connectInput(SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t voice);
    // The voice's segment code; 72 for every voice while the output is unpatched.
    std::int32_t voiceState(int voice) const {
        if (!references_.active || !voiceInRange(voice)) return kSegmentIdle;
        return segments_[static_cast<std::size_t>(voice)];
    }
    // The voices whose segment is not idle (none while the output is unpatched).
    std::uint32_t busyVoices() const { return references_.active ? busy_ : 0u; }
    // For the next block only: the trigger inputs of the other voices hold what they held when
    // last read, so only these are read. Without it every voice's trigger is read.
    void limitTriggerReads(std::uint32_t voices) { triggerReads_ = voices; }
    // Restart the attack from the current output value / go to the release.
    void gateOn(std::int32_t voice);
    void gateOff(std::int32_t voice);

    // Coefficients in use, for tests: 1 - exp(-1 / (t x samples per ms)).
    float attackCoefficient() const { return attackCoefficient_; }
    float decayCoefficient() const { return decayCoefficient_; }
    float releaseCoefficient() const { return releaseCoefficient_; }
    float sustainGlideCoefficient() const { return sustainGlideCoefficient_; }

private:
    float coefficient(float milliseconds) const;
    void recomputeCoefficients();
    void readTrigger(int voice);
    void renderVoice(int voice);
    void silenceVoice(int voice);

    InputSlot trigger_{};
    std::array<std::int32_t, kMaxVoices> segments_{};
    std::array<std::int32_t, kMaxVoices> triggerLevels_{};
    std::array<float, kMaxVoices> peakScales_{};
    std::array<float, kMaxVoices> lastOutputs_{};
    std::array<std::int32_t, kMaxVoices> running_{};
    // Written only through these, which keep the voice sets with them.
    void setSegment(std::size_t voice, std::int32_t segment) {
        segments_[voice] = segment;
        const std::uint32_t bit = 1u << voice;
        busy_ = segment != kSegmentIdle ? busy_ | bit : busy_ & ~bit;
    }
    void setRunning(std::size_t voice, std::int32_t running) {
        running_[voice] = running;
        const std::uint32_t bit = 1u << voice;
        runningVoices_ = running ? runningVoices_ | bit : runningVoices_ & ~bit;
    }
    std::uint32_t busy_ = 0;
    std::uint32_t runningVoices_ = 0;
    std::uint32_t triggerReads_ = kAllVoices;
    // Set when a trigger may have changed unseen (a new cord, a block in which the module did
    // not run): the next block reads every voice's trigger whatever it is told.
    bool readEveryTrigger_ = true;

    float samplesPerMs_ = kDefaultSampleRate / 1000.0f;
    // Segment times in ms after their minimums; 0 (an instant segment) until the first settings.
    float attackMs_ = 0.0f;
    float decayMs_ = 0.0f;
    float releaseMs_ = 0.0f;
    float attackCoefficient_ = 1.0f;
    float decayCoefficient_ = 1.0f;
    float releaseCoefficient_ = 1.0f;
    float sustainGlideCoefficient_ = 1.0f;
    float sustain_ = 1.0f;
};

static_assert(PatchedModule<EnvelopeModule>);
static_assert(PerVoiceModule<EnvelopeModule>);

}  // namespace trelmon
