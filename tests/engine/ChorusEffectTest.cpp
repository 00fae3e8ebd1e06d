// The chorus on the final mix, heard through the engine: its wet signal is the mix delayed and
// phase-inverted, the delay sits at 20 ms plus a spread that moves the two sides apart, the depth
// sweeps it exponentially between 5 and 80 ms, and the depth is held to [0, 1].
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <vector>

#include "ChorusEffect.h"
#include "ChorusTap.h"
#include "EffectTestRig.h"
#include "SignalMeasures.h"

namespace {

using namespace effecttest;
using trelmon::ChorusEffect;
using trelmon::ChorusParams;
using trelmon::ChorusTap;

constexpr float kBaseMs = 20.0f;
constexpr float kSpreadMs = 3.125f;  // 0.25 x 0.25 x 50

// The spread tap's value after `samples` steps, at 0.02 Hz from the start.
float spreadAt(float rate, std::size_t samples) {
    ChorusTap tap;
    tap.init(rate);
    tap.setFrequency(0.02f);
    float g = 0.0f;
    for (std::size_t n = 0; n < samples; ++n) g = tap.next();
    return g;
}

// Where the response to an impulse is strongest (most negative) inside [from, to).
std::size_t strongestNegative(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    return static_cast<std::size_t>(std::min_element(samples.begin() + static_cast<std::ptrdiff_t>(from),
                                                     samples.begin() + static_cast<std::ptrdiff_t>(to)) -
                                    samples.begin());
}

TEST(ChorusEffect, AConstantInputComesBackNegated) {
    ChorusEffect chorus;
    ASSERT_EQ(chorus.init(44100, 44), 0);
    ChorusParams p;
    p.rate = 0.5f;
    p.depth = 1.0f;
    p.dryWet = 1.0f;
    chorus.control(p, ChorusEffect::kSettingsCode);
    std::vector<float> in(44, 1.0f), left(44), right(44);
    for (int block = 0; block < 200; ++block) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        chorus.processBlock(in.data(), left.data(), right.data(), 44);
    }
    for (std::size_t i = 0; i < 44; ++i) {
        EXPECT_NEAR(left[i], -1.0f, 1e-5f);
        EXPECT_NEAR(right[i], -1.0f, 1e-5f);
    }
    chorus.freeBuffers();
}

class ChorusSpread : public ::testing::TestWithParam<float> {};

TEST_P(ChorusSpread, WetIsTheMixInvertedAt20MillisecondsPlusOppositeSpreads) {
    const float rate = GetParam();
    EffectRig rig(rate);
    // Depth 0: the delay is the base plus the spread alone. Dry/wet 1: nothing dry.
    rig.control(chorusMessage(0.3f, 0.0f, 1.0f), trelmon::CTRL_CHORUS);
    const std::size_t impulseAt = static_cast<std::size_t>(2.0f * rate);
    std::vector<float> input(impulseAt + static_cast<std::size_t>(0.04f * rate), 0.0f);
    input[impulseAt - kExternalLead] = 1.0f;
    const Stereo out = rig.render(input);

    const float g = spreadAt(rate, impulseAt + static_cast<std::size_t>(0.023f * rate));
    const double perMs = rate / 1000.0;
    const double leftDelay = perMs * (kBaseMs + kSpreadMs * (1.0f + g));
    const double rightDelay = perMs * (kBaseMs + kSpreadMs * (1.0f - g));
    ASSERT_GT(g, 0.2f);  // two seconds in, the sides are well apart

    const std::size_t from = impulseAt + static_cast<std::size_t>(perMs * 15.0);
    const std::size_t to = impulseAt + static_cast<std::size_t>(perMs * 35.0);
    const std::size_t leftPeak = strongestNegative(out.left, from, to);
    const std::size_t rightPeak = strongestNegative(out.right, from, to);
    // The spline's largest weight lies one sample behind the truncated delay.
    EXPECT_NEAR(static_cast<double>(leftPeak - impulseAt), std::floor(leftDelay) + 1.0, 1.0);
    EXPECT_NEAR(static_cast<double>(rightPeak - impulseAt), std::floor(rightDelay) + 1.0, 1.0);
    // Phase-inverted at unit gain: the three spline weights sum to -1 around the peak.
    float leftSum = 0.0f, rightSum = 0.0f;
    for (std::size_t k = leftPeak - 2; k <= leftPeak + 2; ++k) leftSum += out.left[k];
    for (std::size_t k = rightPeak - 2; k <= rightPeak + 2; ++k) rightSum += out.right[k];
    EXPECT_NEAR(leftSum, -1.0f, 0.01f);
    EXPECT_NEAR(rightSum, -1.0f, 0.01f);
    // Nothing of the impulse before the shorter side's delay.
    EXPECT_LT(testsupport::peak(std::vector<float>(out.left.begin() + static_cast<std::ptrdiff_t>(impulseAt),
                                                   out.left.begin() + static_cast<std::ptrdiff_t>(from))),
              1e-3);
}

INSTANTIATE_TEST_SUITE_P(Rates, ChorusSpread, ::testing::Values(44100.0f, 96000.0f, 384000.0f));

struct SweepCase {
    double seconds;  // when the impulse comes out
    float factor;    // 4^(depth x modulation) at that time
};

void PrintTo(const SweepCase& c, std::ostream* os) {
    *os << "at_" << c.seconds << "s_factor_" << c.factor;
}

class ChorusSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(ChorusSweep, DepthOneSwingsTheDelayBetween5And80Milliseconds) {
    const SweepCase c = GetParam();
    const float rate = 44100.0f;
    EffectRig rig(rate);
    // A quarter hertz: the sweep peaks after 1 s and bottoms out after 3 s.
    rig.control(chorusMessage(0.25f, 1.0f, 1.0f), trelmon::CTRL_CHORUS);
    const std::size_t emerge = static_cast<std::size_t>(c.seconds * rate);
    const float g = spreadAt(rate, emerge);
    const double perMs = rate / 1000.0;
    const double leftDelay = perMs * (kBaseMs * c.factor + kSpreadMs * (1.0f + g));
    const double rightDelay = perMs * (kBaseMs * c.factor + kSpreadMs * (1.0f - g));

    for (const bool leftSide : {true, false}) {
        const double delay = leftSide ? leftDelay : rightDelay;
        EffectRig side(rate);
        side.control(chorusMessage(0.25f, 1.0f, 1.0f), trelmon::CTRL_CHORUS);
        const std::size_t impulseAt = emerge - static_cast<std::size_t>(delay);
        std::vector<float> input(emerge + 2000, 0.0f);
        input[impulseAt - kExternalLead] = 1.0f;
        const Stereo out = side.render(input);
        const std::vector<float>& channel = leftSide ? out.left : out.right;
        const std::size_t peak = strongestNegative(channel, emerge - 200, emerge + 200);
        EXPECT_NEAR(static_cast<double>(peak), static_cast<double>(emerge), 2.0) << (leftSide ? "left" : "right");
        EXPECT_LT(channel[peak], -0.4f);
    }
}

INSTANTIATE_TEST_SUITE_P(Extremes, ChorusSweep,
                         ::testing::Values(SweepCase{1.0, 4.0f},     // 80 ms
                                           SweepCase{3.0, 0.25f}));  // 5 ms

// White noise from a fixed linear congruential sequence.
std::vector<float> noise(std::size_t length) {
    std::vector<float> out(length);
    std::uint32_t state = 12345u;
    for (float& x : out) {
        state = state * 1664525u + 1013904223u;
        x = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
    }
    return out;
}

struct DepthCase {
    float setting;
    float heldAt;
};

void PrintTo(const DepthCase& c, std::ostream* os) {
    *os << "depth_" << c.setting << "_held_at_" << c.heldAt;
}

class ChorusDepthLimit : public ::testing::TestWithParam<DepthCase> {};

TEST_P(ChorusDepthLimit, SoundsLikeTheDepthItIsHeldAt) {
    const DepthCase c = GetParam();
    const auto input = noise(44 * 500);
    EffectRig asSet;
    asSet.control(chorusMessage(3.0f, c.setting, 0.5f), trelmon::CTRL_CHORUS);
    EffectRig reference;
    reference.control(chorusMessage(3.0f, c.heldAt, 0.5f), trelmon::CTRL_CHORUS);
    const Stereo a = asSet.render(input);
    const Stereo b = reference.render(input);
    ASSERT_TRUE(testsupport::allFinite(a.left) && testsupport::allFinite(a.right));
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
    EXPECT_GT(testsupport::rms(a.left), 0.05);
}

INSTANTIATE_TEST_SUITE_P(Limits, ChorusDepthLimit,
                         ::testing::Values(DepthCase{2.0f, 1.0f}, DepthCase{1e30f, 1.0f},
                                           DepthCase{-5.0f, 0.0f}, DepthCase{NAN, 0.0f},
                                           DepthCase{-INFINITY, 0.0f}));

TEST(ChorusEffect, SettingsTakeTheirFixedShapes) {
    ChorusEffect chorus;
    ASSERT_EQ(chorus.init(44100, 44), 0);
    EXPECT_FLOAT_EQ(chorus.modulationFrequency(), 0.015f);
    EXPECT_FLOAT_EQ(chorus.spreadFrequency(), 0.015f);
    EXPECT_FLOAT_EQ(chorus.spreadAmount(), 0.1f);
    ChorusParams p;
    p.aux = 7.0f;  // stored without effect
    p.rate = 1.5f;
    p.depth = 0.15f;
    p.dryWet = 0.4f;
    chorus.control(p, ChorusEffect::kSettingsCode);
    EXPECT_FLOAT_EQ(chorus.modulationFrequency(), 1.5f);
    EXPECT_FLOAT_EQ(chorus.spreadFrequency(), 0.02f);
    EXPECT_FLOAT_EQ(chorus.spreadAmount(), 0.0625f);
    EXPECT_FLOAT_EQ(chorus.baseDelayTarget(), 20.0f);
    EXPECT_FLOAT_EQ(chorus.depthTarget(), 0.15f);
    EXPECT_FLOAT_EQ(chorus.wetTarget(), 0.4f);
    // Another code changes nothing.
    p.depth = 0.9f;
    chorus.control(p, 22);
    EXPECT_FLOAT_EQ(chorus.depthTarget(), 0.15f);
    chorus.freeBuffers();
}

TEST(ChorusEffect, ResetClearsTheLines) {
    EffectRig rig;
    rig.control(chorusMessage(0.3f, 0.0f, 1.0f), trelmon::CTRL_CHORUS);
    rig.renderSilence(44 * 100);
    std::vector<float> input(44 * 2, 0.0f);
    input[0] = 1.0f;
    rig.render(input);
    rig.engine().reset();
    // The impulse would come out about 23 ms later; only the DC blocker's tail is left.
    const Stereo after = rig.renderSilence(44 * 40);
    EXPECT_LT(testsupport::peak(after.left), 1e-3);
    EXPECT_LT(testsupport::peak(after.right), 1e-3);
}

}  // namespace
