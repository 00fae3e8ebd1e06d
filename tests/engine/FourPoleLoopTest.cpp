// The 24 dB loop: every lane width gives each voice exactly the samples and the state of its
// one-voice loop, whatever the voices in the other lanes are doing; a runaway loop falls silent at
// once, and a restarted loop rendering on at a low k keeps its k and its limiter.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <vector>

#include "FourPoleLoop.h"
#include "SignalGuard.h"

namespace trelmon {
namespace {

constexpr double kRate = 44100.0;
constexpr int kSamples = 300;

const double kGlide = glideCoefficient(static_cast<float>(kRate), 0.5);

struct Design {
    double numerator[5];
    double denominator[5];
};

// G = (a (1 + z^-1) / ((a + 2) + (a - 2) z^-1))^4 with a = 2 tan(pi f / rate).
Design designAt(double cutoff) {
    const double a = 2.0 * std::tan(kPi * cutoff / kRate);
    const double a4 = a * a * a * a;
    const double p = a + 2.0;
    const double m = a - 2.0;
    return {{a4, 4.0 * a4, 6.0 * a4, 4.0 * a4, a4},
            {p * p * p * p, 4.0 * p * p * p * m, 6.0 * (a * a - 4.0) * (a * a - 4.0), 4.0 * m * m * m * p,
             m * m * m * m}};
}

// Voices side by side that part wherever lanes could: settled on their k (so that whole vectors
// reuse their feedback terms), gliding, resting, kicked, ringing in each band of the limiter,
// running away, at the flush threshold, fed a NaN.
struct VoiceCase {
    double cutoff;
    double target;   // of k
    double k;
    double level;
    double gain;
    double ringing;  // amplitude of the sinusoid already in the output state
    bool fresh;      // feedback terms made for k, else stale
    double input;    // amplitude of the input tone
    bool nanInput;   // one sample of the input is NaN
};

constexpr VoiceCase kCases[] = {
    {3000.0, 1.0, 1.0, 0.5, 1.0, 0.3, true, 0.1, false},       // settled
    {600.0, 2.0, 2.0, 0.5, 1.0, 0.2, false, 0.05, false},      // settled after its first sample
    {12000.0, 0.5, 0.5, 0.5, 1.0, 0.0, true, 0.3, false},      // settled
    {1500.0, 3.0, 3.0, 0.5, 1.0, 0.4, true, 0.0, false},       // settled
    {1000.0, 4.0, 4.0, 0.0005, 1.0, 0.0, false, 2.0, false},   // silent, kicked into oscillation
    {3000.0, 3.9, 3.2, 0.8, 1.0, 0.8, true, 0.1, false},       // k gliding up, below the limiter
    {500.0, 4.0, 4.0, 1.2, 0.99, 1.2, true, 0.0, false},       // limiter gain 0.99
    {8000.0, 4.0, 4.0, 1.4, 0.9, 1.4, false, 0.3, false},      // limiter gain 0.9
    {200.0, 4.0, 4.0, 3.0, 0.5, 3.0, true, 0.0, false},        // limiter gain 1 / level
    {2000.0, 4.0, 4.0, 1.0, 1.0, 40.0, true, 0.5, false},      // running away
    {15000.0, 0.5, 0.5, 1e-38, 1.0, 1e-37, false, 0.0, false}, // at the flush threshold
    {700.0, 2.0, 0.0, 1.0, 1.0, 0.0, false, 1.0, true},        // fed a NaN
    {250.0, 1.5, 1.5, 0.5, 1.0, 0.1, true, 0.2, false},        // settled
    {5000.0, 1.0, 3.5, 0.5, 1.0, 0.5, false, 0.2, false},      // k gliding down
    {3000.0, 1.0, 1.0, 0.5, 1.0, 0.3, true, 0.5, false},       // settled
    {1000.0, 0.0, 0.0, 0.0, 1.0, 0.0, false, 0.0, false},      // at rest
};
constexpr int kVoices = static_cast<int>(std::size(kCases));
constexpr int kRunaway = 9;

struct Voices {
    Design designs[kVoices];
    FourPoleState states[kVoices];
    std::vector<float> inputs[kVoices];
    std::vector<float> outputs[kVoices];

    Voices() {
        for (int v = 0; v < kVoices; ++v) {
            const VoiceCase& c = kCases[v];
            designs[v] = designAt(c.cutoff);
            FourPoleState& s = states[v];
            s.k = c.k;
            s.level = c.level;
            s.gain = c.gain;
            const double u = 2.0 * kPi * c.cutoff / kRate;
            for (int i = 0; i < 4; ++i) {
                s.y[i] = c.ringing * std::sin(-u * i);
                s.x[i] = c.input * std::sin(-0.01 * i);
            }
            if (c.fresh) {
                const Design& d = designs[v];
                s.cachedK = c.k;
                s.scale = 1.0 / (c.k * d.numerator[0] + d.denominator[0]);
                for (int i = 0; i < 4; ++i) s.feedback[i] = c.k * d.numerator[i + 1] + d.denominator[i + 1];
            }
            inputs[v].resize(kSamples);
            // A tone, roughened over its first 40 samples.
            for (int j = 0; j < kSamples; ++j) {
                const double burst = j < 40 ? std::cos(7.3 * j) : 1.0;
                inputs[v][j] = static_cast<float>(c.input * std::sin(0.01 * (v + 1) * j) * burst);
            }
            if (c.nanInput) inputs[v][5] = std::numeric_limits<float>::quiet_NaN();
            outputs[v].assign(kSamples, -1.0f);
        }
    }
    FourPoleVoice voice(int v) { return {designs[v].numerator, designs[v].denominator, kCases[v].target, &states[v]}; }
};

using Process = void (*)(const FourPoleVoice*, double, const float* const*, float* const*, int);

struct Width {
    VectorLevel level;
    int lanes;  // voices per call
    Process process;
};

constexpr Width kWidths[] = {
    {VectorLevel::kSse2, 2, &processFourPoles<VectorLevel::kSse2, 1>},
    {VectorLevel::kSse2, 4, &processFourPoles<VectorLevel::kSse2, 2>},
    {VectorLevel::kAvx2, 4, &processFourPoles<VectorLevel::kAvx2, 1>},
    {VectorLevel::kAvx2, 8, &processFourPoles<VectorLevel::kAvx2, 2>},
};

TEST(FourPoleLoop, EveryWidthGivesEachVoiceTheSamplesAndStateOfItsOwnLoop) {
    Voices alone;
    for (int v = 0; v < kVoices; ++v)
        processFourPole(alone.voice(v), kGlide, alone.inputs[v].data(), alone.outputs[v].data(), kSamples);
    for (int v = 0; v < kVoices; ++v) {
        SCOPED_TRACE(v);
        float loudest = 0.0f;
        for (float x : alone.outputs[v]) {
            // The NaN falls silent in its own voice rather than spreading.
            ASSERT_TRUE(std::isfinite(x));
            loudest = std::max(loudest, std::fabs(x));
        }
        if (v < 9) {
            EXPECT_GT(loudest, 0.01f);  // the loops that ring do sound
        }
    }

    for (const Width& width : kWidths) {
        SCOPED_TRACE(width.lanes);
        if (width.level > processorVectorLevel()) continue;
        Voices together;
        // In two calls, so that the state also goes back and forth between the voices and the lanes.
        for (const int from : {0, 123}) {
            const int to = from == 0 ? 123 : kSamples;
            for (int first = 0; first < kVoices; first += width.lanes) {
                FourPoleVoice voices[kVoices];
                const float* in[kVoices];
                float* out[kVoices];
                for (int l = 0; l < width.lanes; ++l) {
                    voices[l] = together.voice(first + l);
                    in[l] = together.inputs[first + l].data() + from;
                    out[l] = together.outputs[first + l].data() + from;
                }
                width.process(voices, kGlide, in, out, to - from);
            }
        }
        for (int v = 0; v < kVoices; ++v) {
            SCOPED_TRACE(v);
            EXPECT_EQ(0, std::memcmp(together.outputs[v].data(), alone.outputs[v].data(), kSamples * sizeof(float)));
            EXPECT_EQ(0, std::memcmp(static_cast<const FourPoleLanes<double>*>(&together.states[v]),
                                     static_cast<const FourPoleLanes<double>*>(&alone.states[v]),
                                     sizeof(FourPoleLanes<double>)));
        }
    }
}

TEST(FourPoleLoop, ARunawayLoopFallsSilentAtOnceUnlessItRunsWithoutTheLimiter) {
    for (const bool limited : {true, false}) {
        SCOPED_TRACE(limited);
        Voices voices;
        FourPoleState& s = voices.states[kRunaway];
        const float* in = voices.inputs[kRunaway].data();
        float* out = voices.outputs[kRunaway].data();
        if (limited) {
            processFourPole<true>(voices.voice(kRunaway), kGlide, in, out, 1);
            EXPECT_EQ(out[0], 0.0f);
            EXPECT_EQ(s.k, 0.0);
            for (double y : s.y) EXPECT_EQ(y, 0.0);
        } else {
            processFourPole<false>(voices.voice(kRunaway), kGlide, in, out, 1);
            EXPECT_GT(std::fabs(out[0]), 5.0f);
            EXPECT_EQ(s.k, kCases[kRunaway].k);
            EXPECT_EQ(s.level, kCases[kRunaway].level);
            EXPECT_EQ(s.gain, kCases[kRunaway].gain);
        }
    }
}

}  // namespace
}  // namespace trelmon
