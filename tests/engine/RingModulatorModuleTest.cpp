// Ring modulator: the dry/product mix of the direct mode, the same level without the aliased
// sum tone in the high-quality mode, silence without input 1, and the resampling history that
// unplugging input 1 clears.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "ModulatorRig.h"
#include "Spectrum.h"
#include "RingModulatorModule.h"

using namespace trelmon;
using modulatorrig::EngineRig;
using modulatorrig::HandPort;

namespace {

void sendRing(EngineRig& rig, float amount1, float amount2, bool highQuality) {
    ControlMessage m;
    m.amount[0] = amount1;
    m.amount[1] = amount2;
    m.flag = highQuality ? 1 : 0;
    rig.send(m, CTRL_RING_MOD);
}

// DC gain of the high-quality path for a product of two constants: both interpolation phases
// (2 x the sum of every other tap) squared, then the decimation sum.
double highQualityDcGain() {
    double even = 0.0;
    double odd = 0.0;
    double total = 0.0;
    for (int k = 0; k < 32; ++k) {
        even += 2.0 * RingModFirTable[static_cast<std::size_t>(63 - 2 * k)];
        odd += 2.0 * RingModFirTable[static_cast<std::size_t>(64 - 2 * k)];
    }
    for (double h : RingModFirTable) total += h;
    return total / 2.0 * (even * even + odd * odd);
}

}  // namespace

TEST(RingModulatorModule, FirTableIsSymmetricAndSumsToItsGain) {
    double sum = 0.0;
    for (int k = 0; k < kRingModFirTaps; ++k) {
        EXPECT_EQ(RingModFirTable[static_cast<std::size_t>(k)], RingModFirTable[static_cast<std::size_t>(65 - k)]);
        sum += RingModFirTable[static_cast<std::size_t>(k)];
    }
    EXPECT_NEAR(sum, 1.0063, 1e-4);
    EXPECT_EQ(RingModFirTable[32], 0.404464895);
}

// Through the engine: ENV2 holds 1.0 on input 1, white noise (level 1) on input 2. Amount 2 at
// 0 passes input 1 times amount 1; at 1 the output is the pure product; in the high-quality
// mode a product of constants comes out at the filter's DC gain.
TEST(RingModulatorModule, DirectAndHighQualityThroughTheEngine) {
    auto rigFor = [](EngineRig& rig, float amount1, float amount2, bool hq, bool noiseOnInput2) {
        rig.playMode(kPlayMono);
        rig.patch(OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ALL);
        rig.envelope2(0.0f, 100.0f);
        ControlMessage noise;
        noise.amount[0] = 0.0f;
        noise.amount[1] = 0.5f;
        rig.send(noise, CTRL_NOISE);
        rig.patch(OUTPUT_ENVELOPPE2, IN_AUDIO1_RINGMOD);
        rig.patch(noiseOnInput2 ? OUTPUT_NOISE : OUTPUT_ENVELOPPE2, IN_AUDIO2_RINGMOD);
        rig.patch(OUTPUT_RINGMOD, IN_LEFT_MIXER);
        rig.patch(OUTPUT_NOISE, IN_RIGHT_MIXER);
        sendRing(rig, amount1, amount2, hq);
        rig.noteOn(60);
    };
    {
        EngineRig rig;
        rigFor(rig, 0.5f, 0.0f, false, true);
        std::vector<float> left, right;
        rig.renderBoth(20, left, right);
        EXPECT_FLOAT_EQ(left.back(), 0.5f) << "amount 2 at 0: input 1 times amount 1";
    }
    {
        EngineRig rig;
        rigFor(rig, 0.5f, 1.0f, false, true);
        std::vector<float> left, right;
        rig.renderBoth(20, left, right);
        for (std::size_t i = 400; i < left.size(); ++i) ASSERT_FLOAT_EQ(left[i], 0.5f * right[i]) << i;
    }
    {
        EngineRig rig;
        rigFor(rig, 0.5f, 0.7f, false, true);
        std::vector<float> left, right;
        rig.renderBoth(20, left, right);
        for (std::size_t i = 400; i < left.size(); ++i)
            ASSERT_NEAR(left[i], 0.3f * 0.5f + 0.5f * right[i] * 0.7f, 1e-6f) << i;
    }
    {
        EngineRig rig;
        rigFor(rig, 0.5f, 1.0f, true, false);
        const std::vector<float> out = rig.render(20);
        EXPECT_NEAR(out.back(), 0.5 * highQualityDcGain(), 1e-5);
        EXPECT_NEAR(highQualityDcGain(), 1.0, 0.03) << "the same level as the direct product";
    }
}

// Direct tests with hand-driven inputs.
class RingUnit : public ::testing::Test {
protected:
    void SetUp() override {
        params_.voiceCount = 2;
        ASSERT_EQ(ring_.init(params_, RingModulatorModule::kSetupCode, 44100), 0);
        out_ = ring_.acquireOutput(0);
        params_.voiceIndex = 0;
        params_.voiceState = kVoiceActive;
        ring_.control(params_, RingModulatorModule::kVoiceStateCode);
    }
    void TearDown() override { ring_.freeBuffers(); }
    void settings(float a1, float a2, bool hq) {
        params_.amount1 = a1;
        params_.amount2 = a2;
        params_.highQuality = hq ? 1 : 0;
        ring_.control(params_, RingModulatorModule::kSettingsCode);
    }
    void connect(HandPort* in1, HandPort* in2) {
        if (in1) ring_.connectInput(1, in1->port(), 0);
        else ring_.disconnectInput(1, 0);
        if (in2) ring_.connectInput(2, in2->port(), 0);
        else ring_.disconnectInput(2, 0);
    }
    // Renders `blocks` blocks of two sines (or constants for a frequency of 0).
    std::vector<float> renderTones(double f1, double f2, int blocks, double rate = 44100.0) {
        std::vector<float> out;
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlockSize; ++i) {
                const double t = (b * kBlockSize + i) / rate;
                in1_.block()[i] = f1 > 0.0 ? static_cast<float>(std::sin(2.0 * std::numbers::pi * f1 * t)) : 1.0f;
                in2_.block()[i] = f2 > 0.0 ? static_cast<float>(std::sin(2.0 * std::numbers::pi * f2 * t)) : 1.0f;
            }
            ring_.processBlock();
            out.insert(out.end(), out_->samples, out_->samples + kBlockSize);
        }
        return out;
    }

    RingModulatorModule ring_;
    RingModulatorParams params_;
    SignalPort* out_ = nullptr;
    HandPort in1_;
    HandPort in2_;
};

// Two tones at 15 and 13 kHz: the product holds 2 kHz and 28 kHz. At 44.1 kHz the direct
// product folds 28 kHz down to 16.1 kHz at full level; the high-quality mode keeps the 2 kHz
// difference at the same level and suppresses the folded tone.
TEST_F(RingUnit, HighQualityModeDoesNotAlias) {
    connect(&in1_, &in2_);
    settings(1.0f, 1.0f, false);
    const std::vector<float> direct = renderTones(15000.0, 13000.0, 200);
    settings(1.0f, 1.0f, true);
    const std::vector<float> hq = renderTones(15000.0, 13000.0, 200);
    const double directDifference = testsupport::toneAmplitude(direct, 2000.0, 44100.0, 1000);
    const double directAlias = testsupport::toneAmplitude(direct, 16100.0, 44100.0, 1000);
    const double hqDifference = testsupport::toneAmplitude(hq, 2000.0, 44100.0, 1000);
    const double hqAlias = testsupport::toneAmplitude(hq, 16100.0, 44100.0, 1000);
    EXPECT_NEAR(directDifference, 0.5, 0.01);
    EXPECT_NEAR(directAlias, 0.5, 0.01);
    EXPECT_NEAR(hqDifference, 0.5, 0.5 * 0.03) << "the same level";
    EXPECT_LT(20.0 * std::log10(hqAlias / hqDifference), -50.0) << "alias at " << hqAlias;
}

// A tone times a constant keeps its level in both modes (the high-quality mode within its
// filter's passband gain).
TEST_F(RingUnit, ToneTimesConstantKeepsItsLevel) {
    connect(&in1_, &in2_);
    for (bool hq : {false, true}) {
        settings(0.8f, 1.0f, hq);
        const std::vector<float> out = renderTones(1000.0, 0.0, 100);
        EXPECT_NEAR(testsupport::toneAmplitude(out, 1000.0, 44100.0, 500), 0.8, 0.8 * 0.025) << hq;
    }
}

// Without input 1 there is nothing to modulate: only input 2 patched gives silence. Without
// input 2 the output is input 1 times amount 1.
TEST_F(RingUnit, WithoutInput1ItIsSilentAndWithoutInput2ItPassesInput1TimesItsAmount) {
    settings(0.5f, 1.0f, false);
    connect(nullptr, &in2_);
    renderTones(0.0, 1000.0, 3);
    for (float x : modulatorrig::wholeBuffer(*out_)) ASSERT_EQ(x, 0.0f);
    connect(&in1_, nullptr);
    for (bool hq : {false, true}) {
        settings(0.5f, 1.0f, hq);
        const std::vector<float> out = renderTones(500.0, 0.0, 3);
        for (std::size_t i = 0; i < out.size(); ++i)
            ASSERT_FLOAT_EQ(out[i], 0.5f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 500.0 * static_cast<double>(i) / 44100.0))) << hq << " " << i;
    }
}

// Unplugging input 1 zeroes the output and the input-1 and decimation histories once, so a
// re-plugged input starts clean instead of replaying the old product.
TEST_F(RingUnit, UnpluggingInput1ClearsTheResamplingHistory) {
    connect(&in1_, &in2_);
    settings(1.0f, 1.0f, true);
    renderTones(3000.0, 0.0, 10);
    connect(nullptr, &in2_);
    ring_.processBlock();
    for (float x : modulatorrig::wholeBuffer(*out_)) ASSERT_EQ(x, 0.0f);
    connect(&in1_, &in2_);
    in1_.fill(0.0f);
    ring_.processBlock();
    for (int i = 0; i < kBlockSize; ++i) ASSERT_EQ(out_->samples[i], 0.0f) << i;
}

// A voice leaving state 16 is zeroed once; the last release clears everything at once.
TEST_F(RingUnit, IdleVoiceAndRelease) {
    connect(&in1_, &in2_);
    settings(1.0f, 0.0f, false);
    renderTones(0.0, 0.0, 1);
    ASSERT_EQ(out_->samples[0], 1.0f);
    params_.voiceState = kVoiceIdle;
    ring_.control(params_, RingModulatorModule::kVoiceStateCode);
    ring_.processBlock();
    for (float x : modulatorrig::wholeBuffer(*out_)) ASSERT_EQ(x, 0.0f);
    params_.voiceState = kVoiceActive;
    ring_.control(params_, RingModulatorModule::kVoiceStateCode);
    renderTones(0.0, 0.0, 1);
    ASSERT_EQ(out_->samples[0], 1.0f);
    ring_.releaseOutput(0);
    EXPECT_FALSE(ring_.isActive());
    for (float x : modulatorrig::wholeBuffer(*out_)) ASSERT_EQ(x, 0.0f);
}

// Hostile settings, inputs and rates: every output stays a finite number.
TEST_F(RingUnit, HostileValuesKeepOutputsFinite) {
    connect(&in1_, &in2_);
    const auto& values = modulatorrig::hostileValues();
    for (float rate : modulatorrig::supportedRates()) {
        ring_.updateSampleRate(rate);
        for (float setting : values) {
            for (bool hq : {false, true}) {
                settings(setting, setting, hq);
                for (float a : values) {
                    for (float b : values) {
                        in1_.fill(a);
                        in2_.fill(b);
                        ring_.processBlock();
                        ASSERT_TRUE(modulatorrig::allFinite(*out_)) << rate << " " << setting << " " << a << " " << b;
                    }
                }
            }
        }
    }
    // Out-of-range counts settle on the nearest count the module serves.
    const std::pair<std::int32_t, std::int32_t> counts[] = {
        {-5, 1}, {0, 1}, {33, kMaxVoices}, {2147483647, kMaxVoices}, {-2147483647 - 1, 1}};
    for (const auto& [count, served] : counts) {
        params_.voiceCount = count;
        ring_.control(params_, RingModulatorModule::kVoiceCountCode);
        params_.voiceIndex = count;
        ring_.control(params_, RingModulatorModule::kVoiceStateCode);
        ring_.processBlock();
        EXPECT_EQ(ring_.voiceCount(), served) << count;
    }
}
