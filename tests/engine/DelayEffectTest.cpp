// The stereo delay on the final mix, heard through the engine: echo times (free and tempo-synced),
// feedback, its limits, the stereo form after the chorus, rate changes, and the line lengths
// that hold 3000 ms up to 192 kHz.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <vector>

#include "DelayEffect.h"
#include "EffectTestRig.h"
#include "SignalMeasures.h"

namespace {

using namespace effecttest;
using trelmon::DelayEffect;
using trelmon::DelayParams;

// Echo position of a free delay time at 44.1 kHz: the truncated delay in samples, plus the one
// sample by which the read precedes the write; computed in float like the delay itself.
std::size_t echoSamples(float rate, float ms) {
    const float samplesPerMs = rate * 0.001f;
    return static_cast<std::size_t>(samplesPerMs * ms) + 1;
}

std::vector<float> impulseAt(std::size_t position, std::size_t length, float value = 1.0f) {
    std::vector<float> input(length, 0.0f);
    input[position] = value;
    return input;
}

// Renders a dry reference (delay off) and the same input with the delay on, after letting the
// engine's dry gains settle on their targets.
struct EchoRun {
    Stereo dry;
    Stereo wet;
};

EchoRun renderEcho(const ControlMessage& delay, const std::vector<float>& input, float rate = 44100.0f) {
    EchoRun run;
    EffectRig reference(rate);
    reference.renderSilence(44 * 200);
    run.dry = reference.render(input);
    EffectRig rig(rate);
    rig.control(delay, trelmon::CTRL_DELAY);
    rig.renderSilence(44 * 200);
    run.wet = rig.render(input);
    return run;
}

TEST(DelayEffect, TenMillisecondsEchoesTheMix442SamplesLater) {
    const auto input = impulseAt(100, 44 * 40);
    const EchoRun run = renderEcho(delayMessage(10.0f, 10.0f, 0.0f, 0.0f, 1.0f), input);
    // Dry/wet 1 leaves no dry part: every sample is the mix (twice the centre-panned dry
    // channel) exactly 442 samples earlier.
    for (std::size_t n = 0; n < run.wet.left.size(); ++n) {
        const float expected = n >= 442 ? 2.0f * run.dry.left[n - 442] : 0.0f;
        ASSERT_EQ(run.wet.left[n], expected) << "sample " << n;
        ASSERT_EQ(run.wet.right[n], expected) << "sample " << n;
    }
    const std::size_t impulse = 100 + kExternalLead;
    EXPECT_GT(run.dry.left[impulse], 0.49f);
    EXPECT_GT(run.wet.left[impulse + 442], 0.99f);
    EXPECT_EQ(firstAbove(run.wet.left, 0.0f), impulse + 442);
}

TEST(DelayEffect, FeedbackRepeatsEachSideAtItsOwnTime) {
    const auto input = impulseAt(0, 44 * 60);
    const EchoRun run = renderEcho(delayMessage(10.0f, 5.0f, 0.5f, 0.25f, 1.0f), input);
    const std::size_t impulse = kExternalLead;
    const float mix = 2.0f * run.dry.left[impulse];
    const std::size_t left = echoSamples(44100.0f, 10.0f);
    const std::size_t right = echoSamples(44100.0f, 5.0f);
    ASSERT_EQ(left, 442u);
    for (int k = 1; k <= 3; ++k) {
        const float leftGain = std::pow(0.5f, static_cast<float>(k - 1));
        const float rightGain = std::pow(0.25f, static_cast<float>(k - 1));
        EXPECT_NEAR(run.wet.left[impulse + k * left], leftGain * mix, 1e-3f) << "left echo " << k;
        EXPECT_NEAR(run.wet.right[impulse + k * right], rightGain * mix, 1e-3f) << "right echo " << k;
    }
    EXPECT_EQ(firstAbove(run.wet.right, 1e-3f), impulse + right);
}

struct FeedbackCase {
    float setting;
    float stored;
};

void PrintTo(const FeedbackCase& c, std::ostream* os) {
    *os << "feedback_" << c.setting << "_stored_" << c.stored;
}

class DelayFeedbackLimit : public ::testing::TestWithParam<FeedbackCase> {};

TEST_P(DelayFeedbackLimit, SecondEchoShowsTheStoredFeedback) {
    const FeedbackCase c = GetParam();
    const auto input = impulseAt(0, 44 * 30);
    const EchoRun run = renderEcho(delayMessage(10.0f, 10.0f, c.setting, c.setting, 1.0f), input);
    const std::size_t first = kExternalLead + 442;
    const float echo1 = run.wet.left[first];
    const float echo2 = run.wet.left[first + 442];
    ASSERT_GT(echo1, 0.99f);
    // The DC blocker's tail after the impulse reaches the line as well; it is far below 1e-3.
    EXPECT_NEAR(echo2 / echo1, c.stored, 1e-3f);
}

INSTANTIATE_TEST_SUITE_P(Limits, DelayFeedbackLimit,
                         ::testing::Values(FeedbackCase{0.5f, 0.5f}, FeedbackCase{0.99f, 0.99f},
                                           FeedbackCase{1.5f, 0.99f}, FeedbackCase{-2.0f, 0.0f},
                                           FeedbackCase{NAN, 0.0f}, FeedbackCase{INFINITY, 0.99f}));

struct TempoCase {
    float tempo;
    std::int32_t ratioLeft;
    std::int32_t ratioRight;
    float msLeft;
    float msRight;
};

void PrintTo(const TempoCase& c, std::ostream* os) {
    *os << "tempo_" << c.tempo << "_ratios_" << c.ratioLeft << "_" << c.ratioRight;
}

class DelayTempoSync : public ::testing::TestWithParam<TempoCase> {};

TEST_P(DelayTempoSync, EchoesFallOnTheBeatRatio) {
    const TempoCase c = GetParam();
    ControlMessage m = delayMessage(10.0f, 10.0f, 0.0f, 0.0f, 1.0f);
    m.tempoSync = 1;
    m.tempo = c.tempo;
    m.tempoRatio = c.ratioLeft;
    m.tempoRatioRight = c.ratioRight;
    EffectRig rig;
    rig.control(m, trelmon::CTRL_DELAY);
    rig.renderSilence(44 * 200);
    const std::size_t longest = echoSamples(44100.0f, std::max(c.msLeft, c.msRight));
    const Stereo out = rig.render(impulseAt(0, kExternalLead + longest + 100));
    EXPECT_EQ(firstAbove(out.left, 0.5f), kExternalLead + echoSamples(44100.0f, c.msLeft));
    EXPECT_EQ(firstAbove(out.right, 0.5f), kExternalLead + echoSamples(44100.0f, c.msRight));
}

INSTANTIATE_TEST_SUITE_P(Beats, DelayTempoSync,
                         ::testing::Values(TempoCase{120.0f, 2, -4, 1000.0f, 125.0f},
                                           TempoCase{120.0f, -4, 0, 125.0f, 0.0f},
                                           // 6000 ms at tempo 20 is held at the 3000 ms limit.
                                           TempoCase{20.0f, 2, 1, 3000.0f, 3000.0f},
                                           // Tempo 0 keeps the free times.
                                           TempoCase{0.0f, 1, 1, 10.0f, 10.0f}));

TEST(DelayEffect, FreeTimesAreLimitedTo3000Milliseconds) {
    EffectRig rig;
    rig.control(delayMessage(5000.0f, -20.0f, 0.0f, 0.0f, 1.0f), trelmon::CTRL_DELAY);
    rig.renderSilence(44 * 200);
    const Stereo out = rig.render(impulseAt(0, kExternalLead + echoSamples(44100.0f, 3000.0f) + 100));
    EXPECT_EQ(firstAbove(out.left, 0.5f), kExternalLead + echoSamples(44100.0f, 3000.0f));
    // A negative time reads the sample written one step earlier, like a time of 0.
    EXPECT_EQ(firstAbove(out.right, 0.5f), kExternalLead + 1);
}

TEST(DelayEffect, AfterTheChorusEachLineHearsItsOwnChannel) {
    // Chorus on without wet; delay half wet; pan hard left. The delay now runs in its stereo
    // form on the channels, which already carry both dry gains.
    EffectRig rig;
    ControlMessage pan;
    pan.amount[0] = 1.0f;
    pan.amount[2] = 0.0f;
    rig.control(pan, trelmon::CTRL_MIXER);
    rig.control(chorusMessage(0.5f, 0.0f, 0.0f), trelmon::CTRL_CHORUS);
    rig.control(delayMessage(10.0f, 10.0f, 0.0f, 0.0f, 0.5f), trelmon::CTRL_DELAY);
    rig.renderSilence(44 * 200);
    const Stereo out = rig.render(impulseAt(0, 44 * 20));
    const std::size_t impulse = kExternalLead;
    const float dry = out.left[impulse];
    EXPECT_NEAR(dry, 0.5f, 1e-3f);  // mix x pan 1 x delay dry 0.5 x chorus dry 1
    EXPECT_NEAR(out.left[impulse + 442], 0.5f * dry, 1e-3f);  // plus the DC blocker's tail
    for (float r : out.right) ASSERT_EQ(r, 0.0f);

    // Without the chorus the delay is fed the mono mix, and the right side echoes it.
    EffectRig mono;
    mono.control(pan, trelmon::CTRL_MIXER);
    mono.control(delayMessage(10.0f, 10.0f, 0.0f, 0.0f, 0.5f), trelmon::CTRL_DELAY);
    mono.renderSilence(44 * 200);
    const Stereo monoOut = mono.render(impulseAt(0, 44 * 20));
    EXPECT_NEAR(monoOut.right[impulse + 442], 0.5f * 2.0f * dry, 1e-3f);
}

TEST(DelayEffect, ResetClearsEchoesInFlight) {
    EffectRig rig;
    rig.control(delayMessage(10.0f, 10.0f, 0.9f, 0.9f, 1.0f), trelmon::CTRL_DELAY);
    rig.renderSilence(44 * 200);
    const Stereo before = rig.render(impulseAt(0, 44 * 30));
    ASSERT_GT(testsupport::peak(before.left), 0.5);
    rig.engine().reset();
    // Without the reset the third echo, 0.9^2 of the first, would come in this stretch; only
    // the DC blocker's small tail of the impulse is left to echo.
    const Stereo after = rig.renderSilence(44 * 100);
    EXPECT_LT(testsupport::peak(after.left), 1e-3);
    EXPECT_LT(testsupport::peak(after.right), 1e-3);
}

TEST(DelayEffect, EchoTimeFollowsTheEngineRate) {
    const auto input = impulseAt(0, 44 * 20);
    const EchoRun run = renderEcho(delayMessage(10.0f, 2.5f, 0.0f, 0.0f, 1.0f), input, 48000.0f);
    EXPECT_EQ(firstAbove(run.wet.left, 0.5f), kExternalLead + 481);
    EXPECT_EQ(firstAbove(run.wet.right, 0.5f), kExternalLead + 121);
}

// Direct runs of the effect at high rates, an impulse into a mono input.
std::size_t firstEchoAt(float rate, float ms, std::size_t limit) {
    DelayEffect delay;
    EXPECT_EQ(delay.init(44100), 0);
    delay.updateSampleRate(rate);
    DelayParams p;
    p.timeLeft = p.timeRight = ms;
    p.dryWet = 1.0f;
    delay.control(p, DelayEffect::kSettingsCode);
    std::vector<float> in(44, 0.0f), left(44), right(44);
    in[0] = 1.0f;
    std::size_t echo = limit;
    for (std::size_t block = 0; block * 44 < limit && echo == limit; ++block) {
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        delay.processMono(in.data(), left.data(), right.data(), 44);
        in[0] = 0.0f;
        for (std::size_t i = 0; i < 44; ++i) {
            if (left[i] > 0.5f) {
                echo = block * 44 + i;
                break;
            }
        }
    }
    delay.freeBuffers();
    return echo;
}

TEST(DelayEffect, LinesHoldTheFull3000MillisecondsAt192Kilohertz) {
    EXPECT_EQ(firstEchoAt(192000.0f, 3000.0f, 700000), 576001u);
    EXPECT_EQ(echoSamples(192000.0f, 3000.0f), 576001u);
    EXPECT_EQ(firstEchoAt(176400.0f, 3000.0f, 700000), echoSamples(176400.0f, 3000.0f));
}

TEST(DelayEffect, AboveThatALongTimeIsHeldAtWhatTheLineHolds) {
    // 3010 ms of room at 192 samples per ms; the read keeps a margin of three samples.
    const std::size_t held = 3010 * 192 - 3;
    const std::size_t echo = firstEchoAt(384000.0f, 3000.0f, 700000);
    EXPECT_GE(echo, held);
    EXPECT_LE(echo, held + 1);
    // A time the line holds at 384 kHz is still exact.
    EXPECT_EQ(firstEchoAt(384000.0f, 1000.0f, 700000), 384001u);
}

TEST(DelayEffect, NonFiniteInputIsDroppedAndTheEchoesGoOn) {
    DelayEffect delay;
    ASSERT_EQ(delay.init(44100), 0);
    DelayParams p;
    p.timeLeft = p.timeRight = 1.0f;  // 45 samples
    p.feedbackLeft = p.feedbackRight = 0.5f;
    p.dryWet = 1.0f;
    delay.control(p, DelayEffect::kSettingsCode);
    std::vector<float> in(44, std::numeric_limits<float>::quiet_NaN()), left(44), right(44);
    in[7] = std::numeric_limits<float>::infinity();
    for (int block = 0; block < 3; ++block) delay.processMono(in.data(), left.data(), right.data(), 44);
    std::vector<float> out;
    std::fill(in.begin(), in.end(), 0.0f);
    in[0] = 1.0f;
    for (int block = 0; block < 4; ++block) {
        std::fill(left.begin(), left.end(), 0.0f);
        delay.processMono(in.data(), left.data(), right.data(), 44);
        out.insert(out.end(), left.begin(), left.end());
        in[0] = 0.0f;
    }
    // Nothing but the new impulse and its repeats: 1 at 45 samples, 0.5 at 90, 0.25 at 135.
    for (std::size_t n = 0; n < out.size(); ++n) {
        const float expected = n == 45 ? 1.0f : n == 90 ? 0.5f : n == 135 ? 0.25f : 0.0f;
        ASSERT_EQ(out[n], expected) << n;
    }
    delay.freeBuffers();
}

TEST(DelayEffect, WetAndFeedbackChangesTakeEffectWithinASample) {
    DelayEffect delay;
    ASSERT_EQ(delay.init(44100), 0);
    DelayParams p;
    p.timeLeft = p.timeRight = 0.0f;
    p.feedbackLeft = p.feedbackRight = 0.0f;
    p.dryWet = 0.0f;
    delay.control(p, DelayEffect::kSettingsCode);
    std::vector<float> in(44, 1.0f), left(44, 0.0f), right(44, 0.0f);
    delay.processMono(in.data(), left.data(), right.data(), 44);
    delay.processMono(in.data(), left.data(), right.data(), 44);
    EXPECT_EQ(left[43], 0.0f);

    p.dryWet = 1.0f;
    p.feedbackLeft = 0.5f;
    delay.control(p, DelayEffect::kSettingsCode);
    std::fill(left.begin(), left.end(), 0.0f);
    delay.processMono(in.data(), left.data(), right.data(), 44);
    // The line holds the constant input; a time of 0 reads the sample written one step before.
    EXPECT_GT(left[0], 0.999f);
    // The half feedback was in the line from the first sample on: 1 + 0.5, then toward 2.
    EXPECT_NEAR(left[1], 1.5f, 1e-3f);
    EXPECT_NEAR(left[43], 2.0f, 1e-3f);
    EXPECT_NEAR(right[43], 1.0f, 1e-3f);
    delay.freeBuffers();
}

}  // namespace
