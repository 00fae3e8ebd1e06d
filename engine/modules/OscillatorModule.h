// One of the three oscillators: band-limited saw, pulse, triangle and sine per voice, with four
// FM inputs, pulse-width modulation, hard sync and drift.
//
// Saw and pulse are naive waveforms into which band-limited steps are written at every
// discontinuity. A voice renders into per-voice rings up to two blocks ahead of what it outputs,
// so a step can be placed a few samples after its crossing was seen, before and after the
// current sample alike. The triangle is the pulse through a leaky integrator and a DC tracker;
// the sine comes from the engine's sine table.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <memory>

#include "BandLimitedStepTable.h"
#include "Drift.h"
#include "ModuleProtocol.h"

namespace trelmon {

struct OscillatorParams : ModuleRecord {
    float frequency = 261.62f;       // per-voice settings (code 3)
    float pulseWidth = 0.2f;
    std::int32_t lowFrequency = 0;   // the voice is free-running (range 0)
    std::int32_t syncMode = 0;
    std::int32_t lowFrequencyMode = 0;  // code 8
    float driftRate = 0.0f;          // code 9
    float driftDepth = 0.0f;
    float fmAmount[4] = {};          // code 5; fmAmount[0] also carries the PWM amount (code 6)
    LookupTable sine;
    LookupTable exp10;
    LookupTable exp16;
};

class OscillatorModule : public VoiceModule {
public:
    using Params = OscillatorParams;

    static constexpr std::int32_t kSetupCode = 2;
    static constexpr std::int32_t kVoiceCountCode = 2;
    static constexpr std::int32_t kVoiceSettingsCode = 3;
    static constexpr std::int32_t kVoiceStateCode = 4;
    static constexpr std::int32_t kFmAmountsCode = 5;
    static constexpr std::int32_t kPwmAmountCode = 6;
    static constexpr std::int32_t kLowFrequencyModeCode = 8;
    static constexpr std::int32_t kDriftCode = 9;

    // Output port codes.
    static constexpr std::int32_t kSawPortCode = 1;
    static constexpr std::int32_t kPulsePortCode = 2;
    static constexpr std::int32_t kTrianglePortCode = 3;
    static constexpr std::int32_t kSinePortCode = 4;
    static constexpr std::int32_t kSyncPortCode = 16;  // also the sync input
    // Input port codes.
    static constexpr std::int32_t kFm1PortCode = 9;
    static constexpr std::int32_t kPwmPortCode = 14;

    OscillatorModule() = default;
    OscillatorModule(const OscillatorModule&) = delete;
    OscillatorModule& operator=(const OscillatorModule&) = delete;

    std::int32_t init(const OscillatorParams& params, std::int32_t setupCode,
                      std::int32_t sampleRate, std::int32_t instance);
    void freeBuffers();
    std::int32_t control(const OscillatorParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t code, std::int32_t voice);
    void releaseOutput(std::int32_t code, std::int32_t voice);
    // The sync input (code 16) accepts only ports whose syncFlag is 1.
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

    // For a voice that rests in place of running on: its next start takes its phase without
    // advancing the start-phase sequence that the other voices draw from, and each block of its
    // rest advances the drift sequence as its running would have.
    void keepSharedSequences(int voice);
    void restBlock(int voice);

    std::int32_t blockSize() const { return kBlockSize; }
    std::int32_t blockLength() const { return kBlockSize; }
    // Samples in front of every output block: enough for the longest confirmation delay of any
    // step table (a quarter of its taps) plus the one sample a sync input looks back.
    std::int32_t historyLength() const { return historyLength_; }

private:
    // Output indices inside the module.
    enum Output : int { kSaw = 0, kPulse = 1, kTriangle = 2, kSine = 3, kSync = 4, kOutputs = 5 };
    enum Input : int { kFm1 = 0, kPwm = 4, kSyncIn = 5, kInputs = 6 };
    enum StepState : std::int32_t { kNoStep = 0, kConfirming = 1, kSyncPending = 2 };

    struct Voice {
        // Accumulation rings, indexed modulo the ring length.
        float* sawRing = nullptr;
        float* pulseRing = nullptr;
        float* lfTriangleRing = nullptr;
        float* sineRing = nullptr;
        std::int64_t* syncRing = nullptr;
        std::int32_t writePosition = 0;
        // Clears the sine and low-frequency triangle rings still need before they hold zeros.
        std::int32_t sineClears = 0;
        std::int32_t lfTriangleClears = 0;

        double messageFrequency = 1.0;
        double frequency = 1.0;  // after FM, clamped
        double period = 1.0;
        float messageWidth = 0.1f;
        float smoothedWidth = 0.1f;
        float widthInUse = 0.1f;
        std::int32_t syncMode = 0;
        std::int32_t latchedSync = 0;

        double phase = 0.0;           // saw phase, +0.5 down to -0.5 over a cycle
        std::int64_t position = 0;    // sub-samples since the cycle start
        std::int64_t cycleLength = 1; // N, sub-samples per cycle
        std::int64_t highLength = 0;  // W, sub-samples the pulse is high
        double decrement = 0.0;       // phase decrement per sample
        double inverseLength = 1.0;
        double cycleEndThreshold = 0.0;
        double fallThreshold = 0.0;
        float pulseLevel = -0.5f;
        std::int32_t pulseHigh = 0;
        std::int32_t start = 1;
        std::int32_t drawsStartPhase = 1;
        std::int32_t needsReset = 0;  // kept in resetPending_ as well
        std::int32_t stepState = kNoStep;
        std::int32_t confirmation = 0;
        double syncPhase = 0.0;
        std::int64_t syncElapsed = 0;  // source position when its reset was seen
        std::int32_t widthChanged = 0;
        std::int32_t periodChanged = 0;

        float triangleGain = 0.0f;
        float triangleTarget = 0.0f;
        double triangleLow = 0.0;   // leaky integrator state
        double triangleDc = 0.0;    // DC tracker state
        double triangleIntegrator = 0.0;  // c: integrator pole
        double triangleDcPole = 0.99;     // p: DC tracker pole
        double cycleFrequency = 1.0;      // the frequency the last cycle was worked out for
        std::int32_t triangleStale = 1;   // the triangle's gain and poles lag cycleFrequency
        std::int32_t sineStale = 0;       // sineIncrement lags cycleFrequency
        double sinePhase = 0.0;
        double sineIncrement = 0.0;
        // The width and the flag behind the cycle's lengths and thresholds, so that a frequency
        // moved by less than a sub-sample leaves them as they are.
        std::uint32_t cycleWidthBits = 0;
        std::int32_t cycleCached = 0;
        // The last FM input and its frequency ratio (NaN never matches, so it is worked out).
        float fmRatioInput = std::numeric_limits<float>::quiet_NaN();
        double fmRatioOutput = 1.0;

        std::array<std::int32_t, kOutputs> references{};
    };

    // Which outputs a voice renders this block.
    struct Enabled {
        bool sine = false;
        bool triangle = false;
        bool triangleOrPulse = false;
        bool edges = false;  // saw, pulse, triangle or sync
    };

    static int outputIndex(std::int32_t code);
    static int inputIndex(std::int32_t code);
    static std::int64_t nearest(double x);

    void setRate(float rate);
    void resetVoice(int v);
    void clearVoiceOutputs(int v);
    void fillSyncBlock(int v);
    void renderVoice(int v, const Enabled& enabled);
    void renderChunk(int v, const Enabled& enabled);
    void advanceDrift(Voice& s);
    void readModulation(int v);
    bool updateRate(Voice& s, int sampleIndex, const Enabled& enabled);
    void recomputeCycle(Voice& s);
    // With the cycle length n that s.period gives.
    void recomputeCycle(Voice& s, std::int64_t n);
    std::int64_t cycleLengthFor(double period) const;
    void prepareFrequencies(const Voice& s);
    // Crossing, sync and step logic of one sample; returns how many samples to render again.
    int stepLogic(int v, Voice& s, int sampleIndex, int ring, const Enabled& enabled, bool mayRewind);
    int insertStep(Voice& s, int ring, std::int64_t elapsed, std::int64_t centre, float sawJump,
                   float pulseStep, bool pulseIntoRing, int rewind, bool mayRewind);
    void applyJitter(Voice& s, float& sawJump, float& pulseStep);
    void updateTriangle(Voice& s);
    // Linear interpolation in an exponential table, both ends held.
    static double power(const LookupTable& table, double x);
    double fmRatio(float x) const;
    double cachedFmRatio(Voice& s, float x) const;
    float lowFrequencyTriangle(const Voice& s) const;
    void copyOutputs(int v, const Enabled& enabled);

    // Rates and the step table in use.
    double overRate_ = 0.0;  // oversampling x rate
    int overShift_ = 0;      // log2 of the oversampling
    BandLimitedStep step_{};
    std::int32_t confirmationDelay_ = 8;
    float triangleGlide_ = 0.0f;
    float lowFrequencyGlide_ = 0.0f;
    float widthGlide_ = 0.0f;

    std::int32_t instance_ = 1;
    std::int32_t ringLength_ = 256;
    std::int32_t ringMask_ = 255;
    std::int32_t ringClearBlocks_ = 0;
    std::int32_t lead_ = 2 * kBlockSize;
    std::int32_t readPosition_ = 0;

    // Modulation of the voice being rendered.
    std::array<float, kHistoryLength + kBlockSize> fmBuffer_{};
    // Under audio-rate FM: each buffer sample's frequency, period and cycle length.
    std::array<double, kHistoryLength + kBlockSize> fmFrequency_{};
    std::array<double, kHistoryLength + kBlockSize> fmPeriod_{};
    std::array<std::int64_t, kHistoryLength + kBlockSize> fmLength_{};
    float fmBlockValue_ = 0.0f;
    bool fmBlockConstant_ = true;
    float pwmValue_ = 0.0f;
    std::array<float, 4> fmAmounts_{1.0f, 1.0f, 1.0f, 1.0f};
    float pwmAmount_ = 1.0f;
    std::int32_t lowFrequencyMode_ = 0;

    // Chaotic sequences shared by the voices of this oscillator.
    double driftValue_ = 0.2;
    double jitterValue_ = 0.01;
    double startPhaseValue_ = 0.1;
    Drift drift_;

    // Tables: the engine's, or our own when the engine gives none.
    const float* sineTable_ = nullptr;
    LookupTable exp16_{};
    LookupTable exp10_{};
    std::unique_ptr<float[]> ownSine_;
    std::unique_ptr<float[]> ownExp16_;
    std::unique_ptr<float[]> ownExp10_;

    std::unique_ptr<float[]> ringStorage_;
    std::unique_ptr<std::int64_t[]> syncRingStorage_;
    std::unique_ptr<std::int64_t[]> syncOutputStorage_;
    std::array<SignalPort, kMaxVoices> syncPorts_{};
    std::array<InputSlot, kInputs> inputs_{};
    std::array<Voice, kMaxVoices> voices_{};
    // The voices whose needsReset is set.
    VoiceFlags resetPending_;
    // Voices whose rings hold what a reset leaves there: nothing has rendered into them since.
    VoiceFlags ringsAtRest_;
};

static_assert(PatchedModule<OscillatorModule>);
static_assert(PerVoiceModule<OscillatorModule>);

}  // namespace trelmon
