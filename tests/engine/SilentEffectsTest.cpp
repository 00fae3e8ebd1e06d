// Effects that have fallen silent skip their blocks: the sound after a long silence must come out
// exactly as when every block is computed, sweeps, glides and positions included.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "ChorusTap.h"
#include "DelayLine.h"
#include "EffectTestRig.h"

namespace {

using namespace effecttest;

// A burst of noise from the logistic map, at the given peak level.
std::vector<float> burst(std::size_t frames, double seed, double level = 0.6) {
    std::vector<float> samples(frames);
    double x = seed;
    for (float& s : samples) {
        x = 3.99 * x * (1.0 - x);
        s = static_cast<float>(level * (x - 0.5));
    }
    return samples;
}

void append(Stereo& to, const Stereo& from) {
    to.left.insert(to.left.end(), from.left.begin(), from.left.end());
    to.right.insert(to.right.end(), from.right.begin(), from.right.end());
}

struct EffectSetup {
    std::string name;
    bool reverb;
    bool chorus;
    bool delay;
    // The reverb's tail takes about a minute to fall from a loud sound to the silence level
    // that clears it; a faint first sound lets it come to rest within seconds.
    double firstLevel;
    // The chorus is set anew while its blocks are skipped: its glides and sweeps move on
    // unheard and the next sound starts from where they stand.
    bool retuneInSilence = false;
};

void PrintTo(const EffectSetup& setup, std::ostream* out) { *out << setup.name; }

void configure(EffectRig& rig, const EffectSetup& setup) {
    if (setup.reverb) rig.control(reverbMessage(0.5f, 0.4f), trelmon::CTRL_REVERB);
    if (setup.chorus) rig.control(chorusMessage(0.8f, 0.7f, 0.5f), trelmon::CTRL_CHORUS);
    if (setup.delay) rig.control(delayMessage(120.0f, 250.0f, 0.4f, 0.3f, 0.5f), trelmon::CTRL_DELAY);
}

class SilentEffects : public ::testing::TestWithParam<EffectSetup> {};

TEST_P(SilentEffects, ANewSoundAfterTheTailsHaveDiedIsTheSameAsWhenEveryBlockIsComputed) {
    EffectRig skipping;
    EffectRig computing;
    ASSERT_TRUE(skipping.ready() && computing.ready());
    computing.engine().setSilenceSkipping(false);
    configure(skipping, GetParam());
    configure(computing, GetParam());

    Stereo skipped = skipping.render(burst(4410, 0.3, GetParam().firstLevel));
    Stereo computed = computing.render(burst(4410, 0.3, GetParam().firstLevel));
    // Silence until the skipping engine's effects are at rest, a block past that, and a few
    // blocks more so that a sweep has moved on while nothing was computed.
    std::size_t silence = 0;
    constexpr std::size_t kLongest = 44100 * 30;
    while (!skipping.engine().effectsAtRest() && silence < kLongest) {
        append(skipped, skipping.renderSilence(4400));
        silence += 4400;
    }
    ASSERT_TRUE(skipping.engine().effectsAtRest()) << "still ringing after " << silence << " samples";
    if (GetParam().retuneInSilence) {
        append(computed, computing.renderSilence(silence));
        silence = 0;
        for (EffectRig* rig : {&skipping, &computing}) rig->control(chorusMessage(2.5f, 0.3f, 0.9f), trelmon::CTRL_CHORUS);
    }
    append(skipped, skipping.renderSilence(4400 + 44 * 7));
    append(computed, computing.renderSilence(silence + 4400 + 44 * 7));

    append(skipped, skipping.render(burst(4410, 0.7)));
    append(computed, computing.render(burst(4410, 0.7)));
    append(skipped, skipping.renderSilence(44100));
    append(computed, computing.renderSilence(44100));
    EXPECT_EQ(skipped.left, computed.left);
    EXPECT_EQ(skipped.right, computed.right);
}

INSTANTIATE_TEST_SUITE_P(Effects, SilentEffects,
                         ::testing::Values(EffectSetup{"reverb", true, false, false, 1e-30},
                                           EffectSetup{"chorus", false, true, false, 0.6},
                                           EffectSetup{"delay", false, false, true, 0.6},
                                           EffectSetup{"all", true, true, true, 1e-30},
                                           EffectSetup{"chorus_retuned", false, true, false, 0.6, true}),
                         [](const auto& info) { return info.param.name; });

TEST(SilentEffects, ATapSkippingAheadStandsWhereSampleBySampleStepsLeaveIt) {
    struct TapCase {
        float rate;
        float hz;
    };
    // A chorus sweep, a slow spread, the slowest tap, an increment with a bit half-way between
    // the grid points of the phase's top binade (its sums round to even and alternate), and one
    // that wraps to phases below 0.
    constexpr TapCase kCases[] = {
        {44100.0f, 3.7f}, {48000.0f, 0.02f}, {192000.0f, trelmon::ChorusTap::kLowestFrequency},
        {8192.0f, 1000.000244140625f}, {8192.0f, 8191.5f},
    };
    for (const TapCase& tapCase : kCases) {
        trelmon::ChorusTap stepped;
        trelmon::ChorusTap skipped;
        trelmon::ChorusTap unread;  // skips its phase only; its sine is read after each skip
        for (trelmon::ChorusTap* tap : {&stepped, &skipped, &unread}) {
            tap->init(tapCase.rate);
            tap->setFrequency(tapCase.hz);
        }
        // Skips follow each other as the blocks of a long silence do.
        for (const std::int32_t count : {1, 2, 44, 8191, 100000, 43, 44, 44}) {
            for (std::int32_t n = 0; n < count; ++n) stepped.next();
            EXPECT_EQ(skipped.skip(count), stepped.lastValue()) << tapCase.hz << " " << count;
            EXPECT_EQ(skipped.phase(), stepped.phase()) << tapCase.hz << " " << count;
            unread.skipPhase(count);
            EXPECT_EQ(unread.readPhase(), stepped.lastValue()) << tapCase.hz << " " << count;
        }
    }
}

TEST(SilentEffects, ALineReadsZeroOnlyOnceItsReachHoldsZeros) {
    for (const std::int32_t mode : {trelmon::DelayLine::kReadTruncated, trelmon::DelayLine::kReadSpline,
                                    trelmon::DelayLine::kReadLinear}) {
        for (const float ms : {1.0f, 2.37f, 7.5f}) {
            trelmon::DelayLine line;
            ASSERT_EQ(line.init(44100.0f, 10.0f), 0);
            line.setReadMode(mode);
            const std::int32_t reach = line.readReach(ms);
            // A non-zero sample just beyond the reach is not heard; one at its edge is.
            line.write(1.0f);
            line.writeSilence(reach);
            EXPECT_EQ(line.read(ms), 0.0f) << mode << " " << ms;
            line.write(1.0f);
            line.writeSilence(reach - 1);
            EXPECT_NE(line.read(ms), 0.0f) << mode << " " << ms;
        }
    }
}

}  // namespace
