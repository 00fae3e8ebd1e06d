// Noise: the logistic-map source with its per-voice seeds heard through the engine, white at
// colour 0, low-passed and louder as the colour pole rises, and the level rule of the colour.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ModulatorRig.h"
#include "NoiseModule.h"
#include "SignalMeasures.h"

using namespace trelmon;
using modulatorrig::EngineRig;

namespace {

// What the plug-in sends: the colour (a pole, 0 for white) in amount[0], the level in amount[1].
void sendNoise(EngineRig& rig, float colour, float level) {
    ControlMessage m;
    m.amount[0] = colour;
    m.amount[1] = level;
    rig.send(m, CTRL_NOISE);
}

std::vector<float> noiseOfVoice0(float colour, float level, int blocks) {
    EngineRig rig;
    rig.playMode(kPlayMono);
    sendNoise(rig, colour, level);
    rig.patch(OUTPUT_NOISE, IN_LEFT_MIXER);
    return rig.render(blocks);
}

double lagOneCorrelation(const std::vector<float>& x) {
    double mean = 0.0;
    for (float v : x) mean += v;
    mean /= static_cast<double>(x.size());
    double c0 = 0.0;
    double c1 = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
        c0 += (x[i] - mean) * (x[i] - mean);
        if (i > 0) c1 += (x[i] - mean) * (x[i - 1] - mean);
    }
    return c1 / c0;
}

}  // namespace

// Colour 0 is white: voice 0 plays 2x - 1 of the logistic map x := 4 r x (1 - x) with x = 0.1
// and r = 0.9999999, times the level, which the colour raises by 2p + 2 (2 at white).
TEST(NoiseModule, WhiteNoiseIsTheLogisticSequence) {
    const std::vector<float> out = noiseOfVoice0(0.0f, 0.5f, 20);
    double x = 0.1;
    const double r = 0.9999999;
    for (std::size_t i = 0; i < out.size(); ++i) {
        x = r * 4.0 * x * (1.0 - x);
        ASSERT_FLOAT_EQ(out[i], static_cast<float>((2.0 * x - 1.0) * 1.0)) << i;
    }
}

// White noise spans -1..1 (times the level) without correlation between neighbouring samples;
// a colour pole of 0.9 makes it strongly low-passed and raises the level by 3.8 / 2, so the
// loudness ratio is 1.9 sqrt(g^2 (1 + p^2) / (1 - p^2)^3) with g = (1 - p)^2.
TEST(NoiseModule, ColourLowPassesAndRaisesTheLevel) {
    const int blocks = 2000;
    const std::vector<float> white = noiseOfVoice0(0.0f, 0.5f, blocks);
    const std::vector<float> dark = noiseOfVoice0(0.9f, 0.5f, blocks);
    EXPECT_NEAR(testsupport::peak(white), 1.0, 1e-3);
    EXPECT_LT(std::fabs(lagOneCorrelation(white)), 0.02);
    EXPECT_GT(lagOneCorrelation(dark), 0.95);
    // The logistic map's 2x - 1 has the arcsine distribution: mean 0, variance 1/2.
    EXPECT_NEAR(testsupport::rms(white), std::sqrt(0.5), 0.01);
    const double p = 0.9;
    const double g = (1.0 - p) * (1.0 - p);
    const double powerGain = g * g * (1.0 + p * p) / std::pow(1.0 - p * p, 3.0);
    const double expectedRatio = (2.0 * p + 2.0) / 2.0 * std::sqrt(powerGain);
    EXPECT_NEAR(testsupport::rms(dark, 2000) / testsupport::rms(white, 2000), expectedRatio, expectedRatio * 0.05);
}

// Direct tests of the module.
class NoiseUnit : public ::testing::Test {
protected:
    void SetUp() override {
        params_.voiceCount = 4;
        ASSERT_EQ(noise_.init(params_, NoiseModule::kSetupCode, 44100), 0);
        for (int v = 0; v < 4; ++v) port_[v] = noise_.acquireOutput(v);
    }
    void TearDown() override { noise_.freeBuffers(); }
    void settings(float level, float timbre) {
        params_.level = level;
        params_.timbre = timbre;
        noise_.control(params_, NoiseModule::kSettingsCode);
    }
    void voiceState(int voice, std::int32_t state) {
        params_.voiceIndex = voice;
        params_.voiceState = state;
        noise_.control(params_, NoiseModule::kVoiceStateCode);
    }

    NoiseModule noise_;
    NoiseParams params_;
    SignalPort* port_[4] = {};
};

// Voice v starts at x = 0.1 + 0.01 v with r = 0.9999999 + v 1e-10: every voice its own sequence.
TEST_F(NoiseUnit, EachVoiceHasItsOwnSequence) {
    settings(0.5f, 0.0f);
    for (int v = 0; v < 4; ++v) voiceState(v, kVoiceActive);
    noise_.processBlock();
    for (int v = 0; v < 4; ++v) {
        double x = 0.1 + 0.01 * v;
        const double r = 0.9999999 + v * 1e-10;
        for (int i = 0; i < kBlockSize; ++i) {
            x = r * 4.0 * x * (1.0 - x);
            ASSERT_FLOAT_EQ(port_[v]->samples[i], static_cast<float>(2.0 * x - 1.0)) << v << " " << i;
        }
    }
    EXPECT_NE(port_[0]->samples[10], port_[1]->samples[10]);
}

// The level is raised by 2p + 2 before the pole is limited to 0.9999; the filter keeps unity
// gain at DC.
TEST_F(NoiseUnit, LevelAndPoleOfTheColour) {
    struct Case {
        float level, timbre, expectedLevel, expectedPole;
    };
    const Case cases[] = {
        {1.0f, 0.0f, 2.0f, 0.0f},
        {0.5f, 0.99f, 0.5f * 3.98f, 0.99f},
        {1.0f, 1.5f, 5.0f, 0.9999f},
        {0.25f, 0.5f, 0.75f, 0.5f},
    };
    for (const Case& c : cases) {
        settings(c.level, c.timbre);
        EXPECT_FLOAT_EQ(noise_.level(), c.expectedLevel) << c.timbre;
        EXPECT_FLOAT_EQ(noise_.pole(), c.expectedPole) << c.timbre;
    }
}

// Only voices in state 16 render; dropped voices are zeroed; the last release clears at once
// (the engine stops calling an inactive module).
TEST_F(NoiseUnit, VoiceStatesCountAndRelease) {
    settings(0.5f, 0.3f);
    voiceState(0, kVoiceActive);
    voiceState(2, kVoiceActive);
    noise_.processBlock();
    EXPECT_NE(port_[0]->samples[5], 0.0f);
    EXPECT_EQ(port_[1]->samples[5], 0.0f);
    EXPECT_NE(port_[2]->samples[5], 0.0f);
    params_.voiceCount = 2;
    noise_.control(params_, NoiseModule::kVoiceCountCode);
    for (float x : modulatorrig::wholeBuffer(*port_[2])) ASSERT_EQ(x, 0.0f);
    for (int v = 0; v < 4; ++v) noise_.releaseOutput(v);
    EXPECT_FALSE(noise_.isActive());
    for (float x : modulatorrig::wholeBuffer(*port_[0])) ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(noise_.voiceState(0), kVoiceIdle) << "no stale active state while nobody listens";
}

// Hostile settings and rates: every output stays a finite number.
TEST_F(NoiseUnit, HostileValuesKeepOutputsFinite) {
    for (int v = 0; v < 4; ++v) voiceState(v, kVoiceActive);
    const auto& values = modulatorrig::hostileValues();
    for (float rate : modulatorrig::supportedRates()) {
        noise_.updateSampleRate(rate);
        for (float level : values) {
            for (float timbre : values) {
                settings(level, timbre);
                for (int b = 0; b < 20; ++b) noise_.processBlock();
                for (int v = 0; v < 4; ++v) ASSERT_TRUE(modulatorrig::allFinite(*port_[v])) << level << " " << timbre;
            }
        }
        // Near-unstable poles of either sign over a long run.
        for (float timbre : {-0.9999f, 0.9999f, -2.0f}) {
            settings(1e6f, timbre);
            for (int b = 0; b < 2000; ++b) noise_.processBlock();
            for (int v = 0; v < 4; ++v) ASSERT_TRUE(modulatorrig::allFinite(*port_[v])) << timbre;
        }
    }
    // Out-of-range counts settle on the nearest count the module serves.
    const std::pair<std::int32_t, std::int32_t> counts[] = {
        {-5, 1}, {0, 1}, {33, kMaxVoices}, {2147483647, kMaxVoices}, {-2147483647 - 1, 1}};
    for (const auto& [count, served] : counts) {
        params_.voiceCount = count;
        noise_.control(params_, NoiseModule::kVoiceCountCode);
        voiceState(count, kVoiceActive);
        noise_.processBlock();
        EXPECT_EQ(noise_.voiceCount(), served) << count;
    }
}
