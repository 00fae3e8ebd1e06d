// The voltage-controlled filter: five audio inputs mixed and filtered per voice by one of five
// types, with resonance, three exponential FM inputs, key tracking and drift.
//
// Notch, band-pass, high-pass and 12 dB low-pass are second-order sections from their analog
// prototypes by the bilinear transform with pre-warping. The 24 dB low-pass is four coincident
// poles inside a resonance loop that reaches self-oscillation; a level limiter holds the
// oscillation near unity, a burst of noise starts it from silence, and a cutoff jump restarts
// the loop phase-continuously at the new cutoff with a short crossfade.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "Drift.h"
#include "FourPoleLoop.h"
#include "ModuleProtocol.h"

namespace trelmon {

struct FilterParams : ModuleRecord {
    float cutoff = 10000.0f;
    float resonance = 1.0f;
    float gainDb = 1.0f;
    float notch = 1.0f;
    std::int32_t type = 6;
    float amount[5]{};
    float driftRate = 0.0f;
    float driftDepth = 0.0f;
    LookupTable exp512{};
    LookupTable exp8{};
    LookupTable exp10{};
    LookupTable tangent{};
    LookupTable sine{};
};

class FilterModule : public VoiceModule {
public:
    using Params = FilterParams;

    static constexpr std::int32_t kSetupCode = 3;
    static constexpr std::int32_t kSettingsCode = 0;
    static constexpr std::int32_t kAudioAmountsCode = 1;
    static constexpr std::int32_t kFmAmountsCode = 2;
    static constexpr std::int32_t kVoiceStateCode = 4;
    static constexpr std::int32_t kVoiceCountCode = 6;
    static constexpr std::int32_t kDriftCode = 11;

    // Type codes.
    static constexpr std::int32_t kNotch = 10;
    static constexpr std::int32_t kBandPass = 7;
    static constexpr std::int32_t kHighPass = 5;
    static constexpr std::int32_t kLowPass = 6;
    static constexpr std::int32_t kLowPass24 = 12;

    // Samples the old loop renders past a restart, crossfaded into the new one.
    static constexpr int kLookahead = 10;
    // Voices whose steady loops run together.
    static constexpr int kSteadyGroup = 4;
    static constexpr int kWideGroup = 8;

    FilterModule() = default;
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;

    std::int32_t init(const FilterParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const FilterParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t voice);
    void releaseOutput(std::int32_t voice);
    // Codes 3-7: audio inputs 1-5; codes 0-2: FM inputs 1-3.
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

private:
    struct Biquad {
        double b0 = 1.0, b1 = 0.0, b2 = 0.0, a1 = 0.0, a2 = 0.0;
    };
    struct Voice {
        float* output = nullptr;  // block start; history before, lookahead after
        float* input = nullptr;   // block, then zeros over the lookahead

        double messageCutoff = 20000.0;
        double resonanceTarget = 1.0;  // Q, or the loop gain k of the 24 dB type
        double gainDb = 1.0;
        double notch = 1.0;
        std::int32_t type = kLowPass;

        double smoothedCutoff = 20000.0;
        double cutoff = 20000.0;  // effective, after FM and clamps
        std::int32_t previousKind = 2;
        bool restart = false;

        // What the current second-order targets were designed for.
        std::int32_t designedType = kLowPass;
        double designedQ = 1.0;
        double designedCutoff = 0.0;
        double designedNotch = 1.0;
        double designedGain = 1.0;
        Biquad current;
        Biquad target;

        FourPoleState loop;
        double numerator[5]{};    // G = (w / (s + w))^4 after the bilinear transform
        double denominator[5]{};
        double kickBlocks = 0.0;
        double kickPeriod = 1.0 / 20000.0;
        std::int32_t crossfade = 0;  // samples of crossfade left, out of kLookahead
    };

    static int inputIndex(std::int32_t code);
    static double qualityFor(std::int32_t type, double resonance);

    void setRate(float rate);
    void clearVoice(Voice& s);
    // Renders a voice up to the steady rest of a 24 dB block and answers where that rest starts
    // (the block length when nothing is left).
    int renderVoice(Voice& s, int v);
    void finishVoice(Voice& s);
    void readInputs(int v);
    void renderSecondOrder(Voice& s);
    int renderSteep(Voice& s);
    static FourPoleVoice fourPoleOf(Voice& s);
    // Runs each voice on its own up to the latest start among them; answers that start.
    int catchUp(Voice* const* voices, const int* fromSample, int count);
    // The steady rest of a group of 1, 2, 4 or 8 voices' 24 dB blocks, as wide as the count and
    // the level allow.
    void renderSteady(Voice* const* voices, const int* fromSample, int count, VectorLevel level);
    void restartLoop(Voice& s, int sample, double target);
    void designSecondOrder(double cutoff, std::int32_t type, double q, double notch, Biquad& out) const;
    void designSteep(Voice& s, double cutoff) const;
    double prewarp(double cutoff) const;  // tan(pi f / rate)
    double fmRatio(float x) const;        // 512^x
    float fmAt(int sample) const;

    double maxCutoff_ = 0.45 * kDefaultSampleRate;
    double coefficientGlide_ = 0.0;  // 0.3 ms
    double cutoffGlide_ = 0.0;       // 5 ms
    double resonanceGlide_ = 0.0;    // 0.5 ms, also the limiter's release and gain glide
    double blockCutoffGlide_ = 0.0;  // 10 ms, once per block

    std::array<float, 5> audioAmounts_{};
    std::array<float, 3> fmAmounts_{};
    bool fmBlockConstant_ = true;
    float fmBlockValue_ = 0.0f;

    double chaos_ = 0.1;  // drift and start-up kick
    Drift drift_;

    LookupTable tangent_{};
    LookupTable exp512_{};
    std::unique_ptr<float[]> ownTangent_;
    std::unique_ptr<float[]> ownExp512_;
    std::unique_ptr<float[]> inputStorage_;
    std::unique_ptr<float[]> fmBuffer_;
    std::array<InputSlot, 8> inputs_{};
    std::array<Voice, kMaxVoices> voices_{};
};

static_assert(PatchedModule<FilterModule>);
static_assert(PerVoiceModule<FilterModule>);

}  // namespace trelmon
