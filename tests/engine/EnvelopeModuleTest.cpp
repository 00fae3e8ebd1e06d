// Envelope generators: segment times and levels heard through the engine at several sample
// rates, sustain behaviour, release end, retrigger from the current level, the trigger's
// hysteresis and the segment states the engine reads.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "EnvelopeModule.h"
#include "ModulatorRig.h"

using namespace trelmon;
using modulatorrig::EngineRig;
using modulatorrig::HandPort;

namespace {

// Index of the first sample equal to the value, or -1.
long firstIndexOf(const std::vector<float>& x, float value, std::size_t from = 0) {
    for (std::size_t i = from; i < x.size(); ++i)
        if (x[i] == value) return static_cast<long>(i);
    return -1;
}

// ENV1 on the keyboard gate, heard alone on the left channel, one voice.
void patchEnvelope1(EngineRig& rig) {
    rig.playMode(kPlayMono);
    rig.patch(OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ADSR);
    rig.patch(OUTPUT_ENVELOPPE1, IN_LEFT_MIXER);
}

double millisecondsAt(long samples, float rate) { return 1000.0 * static_cast<double>(samples) / rate; }

}  // namespace

// The attack aims at 1.5 with a time constant of 1.5 x attack: attack 10 passes 0.999 after
// 15 ln(1.5 / 0.501) = 16.45 ms and is then exactly 1.0. Settings arrive at 44.1 kHz and the
// rate changes afterwards, as a host does it: the times must hold at the new rate.
TEST(EnvelopeModule, AttackTimeHoldsAtEverySampleRate) {
    const double expectedMs = 15.0 * std::log(1.5 / 0.501);
    for (float rate : {8000.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        EngineRig rig;
        ASSERT_TRUE(rig.ok());
        rig.envelope1(10.0f, 100.0f, 1.0f, 100.0f);
        rig.setRate(rate);
        patchEnvelope1(rig);
        rig.render(2);
        rig.noteOn(60);
        const std::vector<float> out = rig.renderMs(40.0);
        ASSERT_GT(out[0], 0.0f) << "the attack starts with the first sample of the block";
        const long peak = firstIndexOf(out, 1.0f);
        ASSERT_GE(peak, 0) << rate;
        // Sample i holds the value after i + 1 steps.
        EXPECT_NEAR(millisecondsAt(peak + 1, rate), expectedMs, 1000.0 / rate + 0.01) << rate;
        EXPECT_LE(out[static_cast<std::size_t>(peak - 1)], 0.999f);
        // Sustain 1: the decay ends at once and the level holds.
        EXPECT_FLOAT_EQ(out.back(), 1.0f);
        EXPECT_EQ(rig.engine().envelope(0).voiceState(0), kSegmentSustain);
    }
}

// Release 0 uses the 10 ms minimum: the output aims at -0.1 and ends at exactly 0.0 after
// 10 ln(1.1 / 0.1001) = 23.97 ms; the voice reports idle one block after the block that ended.
TEST(EnvelopeModule, ReleaseEndsAtZeroAndTurnsIdleOneBlockLater) {
    const double expectedMs = 10.0 * std::log(1.1 / 0.1001);
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        EngineRig rig;
        ASSERT_TRUE(rig.ok());
        rig.envelope1(0.0f, 0.0f, 1.0f, 0.0f);
        rig.setRate(rate);
        patchEnvelope1(rig);
        rig.noteOn(60);
        rig.renderMs(20.0);
        rig.noteOff(60);
        // Block by block: the release starts with the next block.
        std::vector<float> out;
        std::vector<std::int32_t> states;
        const int blocks = static_cast<int>(std::ceil(40.0 * rate / 1000.0 / kBlockSize));
        for (int b = 0; b < blocks; ++b) {
            const std::vector<float> block = rig.render(1);
            out.insert(out.end(), block.begin(), block.end());
            states.push_back(rig.engine().envelope(0).voiceState(0));
        }
        ASSERT_EQ(states.front(), kSegmentRelease) << rate;
        const long end = firstIndexOf(out, 0.0f);
        ASSERT_GT(end, 0) << rate;
        EXPECT_NEAR(millisecondsAt(end + 1, rate), expectedMs, 1000.0 / rate + 0.01) << rate;
        for (std::size_t i = static_cast<std::size_t>(end); i < out.size(); ++i) ASSERT_EQ(out[i], 0.0f);
        // The block in which the output reaches 0 still reports the release; the next one,
        // which starts at 0, turns idle.
        const std::size_t endBlock = static_cast<std::size_t>(end) / kBlockSize;
        EXPECT_EQ(states[endBlock], kSegmentRelease) << rate;
        EXPECT_EQ(states[endBlock + 1], kSegmentIdle) << rate;
        EXPECT_EQ(states.back(), kSegmentIdle) << rate;
    }
}

// Sustain 0.5 and decay 100: from the peak the output falls toward 0.4 with a 110 ms time
// constant, switches at 0.501 to the 2 ms glide and holds 0.5.
TEST(EnvelopeModule, DecayFallsTowardsUndershootThenGlidesToSustain) {
    EngineRig rig;
    ASSERT_TRUE(rig.ok());
    patchEnvelope1(rig);
    rig.envelope1(1.0f, 100.0f, 0.5f, 100.0f);
    rig.noteOn(60);
    const std::vector<float> out = rig.renderMs(400.0);
    const long peak = firstIndexOf(out, 1.0f);
    ASSERT_GE(peak, 0);
    const double rate = rig.rate();
    const double decayCoefficient = 1.0 - std::exp(-1.0 / (110.0 * rate / 1000.0));
    for (double ms : {10.0, 50.0, 150.0}) {
        const long n = static_cast<long>(ms * rate / 1000.0);
        const double expected = 0.4 + 0.6 * std::pow(1.0 - decayCoefficient, static_cast<double>(n));
        EXPECT_NEAR(out[static_cast<std::size_t>(peak + n)], expected, 2e-4) << ms;
    }
    // The glide starts where the decay crossed 0.501: 110 ln(0.6 / 0.101) = 196 ms after the peak.
    long crossing = -1;
    for (std::size_t i = static_cast<std::size_t>(peak); i < out.size(); ++i)
        if (out[i] < 0.501f) {
            crossing = static_cast<long>(i);
            break;
        }
    ASSERT_GT(crossing, peak);
    EXPECT_NEAR(millisecondsAt(crossing - peak, static_cast<float>(rate)), 110.0 * std::log(0.6 / 0.101), 0.1);
    EXPECT_GT(out[static_cast<std::size_t>(crossing)], 0.49f) << "the glide never undershoots far";
    EXPECT_NEAR(out.back(), 0.5f, 1e-5f);
    EXPECT_EQ(rig.engine().envelope(0).voiceState(0), kSegmentSustain);
}

// A changed sustain level is reached through the 2 ms glide, without a step.
TEST(EnvelopeModule, SustainChangeGlides) {
    EngineRig rig;
    ASSERT_TRUE(rig.ok());
    patchEnvelope1(rig);
    rig.envelope1(1.0f, 1.0f, 0.8f, 100.0f);
    rig.noteOn(60);
    rig.renderMs(100.0);
    rig.envelope1(1.0f, 1.0f, 0.2f, 100.0f);
    const std::vector<float> out = rig.render(40);
    const double c = 1.0 - std::exp(-1.0 / (2.0 * rig.rate() / 1000.0));
    EXPECT_NEAR(out[0], 0.8 + (0.2 - 0.8) * c, 1e-5);
    EXPECT_NEAR(out[87], 0.2 + 0.6 * std::pow(1.0 - c, 88.0), 1e-4);
    EXPECT_NEAR(out.back(), 0.2f, 1e-5f);
}

// A new note during the release restarts the attack from the current output, not from 0.
TEST(EnvelopeModule, RetriggerRestartsFromCurrentLevel) {
    EngineRig rig;
    ASSERT_TRUE(rig.ok());
    patchEnvelope1(rig);
    rig.envelope1(10.0f, 1.0f, 1.0f, 500.0f);
    rig.noteOn(60);
    rig.renderMs(100.0);
    rig.noteOff(60);
    const std::vector<float> released = rig.renderMs(100.0);
    const float level = released.back();
    ASSERT_GT(level, 0.5f);
    ASSERT_LT(level, 0.95f);
    rig.noteOn(62);
    const std::vector<float> again = rig.render(1);
    const double c = 1.0 - std::exp(-1.0 / (15.0 * rig.rate() / 1000.0));
    EXPECT_NEAR(again[0], level + (1.5 - level) * c, 1e-5);
    EXPECT_EQ(rig.engine().envelope(0).voiceState(0), kSegmentAttack);
}

// ENV2 (decay 0, sustain 1): after the attack reaches 1.0 the voice passes the decay at once
// and holds 1.0 in the sustain state.
TEST(EnvelopeModule, ArEnvelopeHoldsPeakInSustain) {
    EngineRig rig;
    ASSERT_TRUE(rig.ok());
    rig.playMode(kPlayMono);
    rig.patch(OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ALL);
    rig.patch(OUTPUT_ENVELOPPE2, IN_LEFT_MIXER);
    rig.envelope2(10.0f, 50.0f);
    rig.noteOn(60);
    const std::vector<float> out = rig.renderMs(60.0);
    const long peak = firstIndexOf(out, 1.0f);
    ASSERT_GE(peak, 0);
    for (std::size_t i = static_cast<std::size_t>(peak); i < out.size(); ++i) ASSERT_EQ(out[i], 1.0f) << i;
    EXPECT_EQ(rig.engine().envelope(1).voiceState(0), kSegmentSustain);
}

// The envelopes decide which voices sound; an unpatched envelope keeps none alive.
TEST(EnvelopeModule, UnpatchedOutputReportsIdleAndFreesTheVoice) {
    EngineRig rig;
    ASSERT_TRUE(rig.ok());
    rig.patch(OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ADSR);
    rig.patch(OUTPUT_ENVELOPPE1, IN_LEFT_MIXER);
    rig.envelope1(1.0f, 1.0f, 0.7f, 100.0f);
    rig.noteOn(60);  // poly with 3 voices: the first note goes to voice 1
    rig.render(10);
    ASSERT_EQ(rig.engine().envelope(0).voiceState(1), kSegmentSustain);
    ASSERT_EQ(rig.engine().voiceStateOf(1), kVoiceActive);
    rig.unpatch(IN_LEFT_MIXER);
    rig.render(1);
    EXPECT_EQ(rig.engine().envelope(0).voiceState(1), kSegmentIdle);
    EXPECT_EQ(rig.engine().voiceStateOf(1), kVoiceIdle);
}

// The block after the last release clears every voice: patched again, a voice whose key is
// still down brings back nothing of the old buffer (it waits for the next key press).
TEST(EnvelopeModule, UnpatchingClearsTheVoicesOnce) {
    EngineRig rig;
    ASSERT_TRUE(rig.ok());
    patchEnvelope1(rig);
    rig.envelope1(1.0f, 1.0f, 0.7f, 100.0f);
    rig.noteOn(60);
    const std::vector<float> held = rig.render(10);
    ASSERT_NEAR(held.back(), 0.7f, 1e-4f);
    rig.unpatch(IN_LEFT_MIXER);
    rig.render(1);
    rig.patch(OUTPUT_ENVELOPPE1, IN_LEFT_MIXER);
    for (float x : rig.render(2)) ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(rig.engine().envelope(0).voiceState(0), kSegmentIdle);
    rig.noteOff(60);
    rig.render(1);
    rig.noteOn(60);
    const std::vector<float> again = rig.render(10);
    EXPECT_NEAR(again.back(), 0.7f, 1e-4f);
}

// Direct tests of the module with a hand-driven trigger.
class EnvelopeUnit : public ::testing::Test {
protected:
    void SetUp() override {
        params_.voiceCount = 4;
        params_.blockLength = kBlockSize;
        params_.historyLength = kHistoryLength;
        ASSERT_EQ(env_.init(params_, EnvelopeModule::kSetupCode, 44100), 0);
        for (int v = 0; v < 4; ++v) {
            env_.connectInput(triggers_[v].port(), v);
            port_[v] = env_.acquireOutput(EnvelopeModule::kOutputCode, v);
        }
        params_.attack = 1.0f;
        params_.decay = 10.0f;
        params_.sustain = 0.6f;
        params_.release = 20.0f;
        env_.control(params_, EnvelopeModule::kSettingsCode);
    }
    void TearDown() override { env_.freeBuffers(); }
    void step(int voice, float trigger) {
        triggers_[voice].fill(trigger);
        env_.processBlock();
    }

    EnvelopeModule env_;
    EnvelopeParams params_;
    HandPort triggers_[4];
    SignalPort* port_[4] = {};
};

// Above 0.4 gates on, below 0.1 gates off, between keeps the last level.
TEST_F(EnvelopeUnit, TriggerHysteresis) {
    step(0, 0.5f);
    EXPECT_EQ(env_.voiceState(0), kSegmentAttack);
    for (int i = 0; i < 20; ++i) step(0, 0.5f);
    ASSERT_EQ(env_.voiceState(0), kSegmentSustain);
    step(0, 0.25f);
    EXPECT_EQ(env_.voiceState(0), kSegmentSustain) << "0.25 after a high trigger is no release";
    step(0, std::nanf(""));
    EXPECT_EQ(env_.voiceState(0), kSegmentSustain);
    step(0, 0.05f);
    EXPECT_EQ(env_.voiceState(0), kSegmentRelease);
    step(0, 0.25f);
    EXPECT_EQ(env_.voiceState(0), kSegmentRelease) << "0.25 after a low trigger is no gate";
}

// Only the first sample of each block is read: a pulse that misses it is not seen.
TEST_F(EnvelopeUnit, GateShorterThanBlockSeenOnlyAtFirstSample) {
    triggers_[1].fill(0.0f);
    for (int i = 10; i < 30; ++i) triggers_[1].block()[i] = 1.0f;
    env_.processBlock();
    EXPECT_EQ(env_.voiceState(1), kSegmentIdle);
    triggers_[1].fill(0.0f);
    triggers_[1].block()[0] = 1.0f;
    env_.processBlock();
    EXPECT_EQ(env_.voiceState(1), kSegmentAttack);
}

// Silencing a voice (code 53) and lowering the voice count put voices straight to idle; the
// next block writes 0.0 once and the buffers of dropped voices are zeroed.
TEST_F(EnvelopeUnit, SilenceAndVoiceCountDrop) {
    for (int v = 0; v < 4; ++v) triggers_[v].fill(1.0f);
    for (int i = 0; i < 60; ++i) env_.processBlock();
    ASSERT_EQ(env_.voiceState(2), kSegmentSustain);
    params_.voiceIndex = 2;
    env_.control(params_, EnvelopeModule::kSilenceVoiceCode);
    EXPECT_EQ(env_.voiceState(2), kSegmentIdle);
    env_.processBlock();
    for (int i = 0; i < kBlockSize; ++i) ASSERT_EQ(port_[2]->samples[i], 0.0f);
    params_.voiceCount = 1;
    env_.control(params_, EnvelopeModule::kVoiceCountCode);
    EXPECT_EQ(env_.voiceState(3), kSegmentIdle);
    for (float x : modulatorrig::wholeBuffer(*port_[3])) ASSERT_EQ(x, 0.0f);
    EXPECT_NE(port_[0]->samples[0], 0.0f) << "voice 0 keeps sounding";
}

// Every coefficient, the 2 ms glide included, follows the rate from the stored times.
TEST_F(EnvelopeUnit, CoefficientsFollowTheSampleRate) {
    auto coefficient = [](double ms, double rate) { return 1.0 - std::exp(-1.0 / (ms * rate / 1000.0)); };
    for (float rate : {8000.0f, 48000.0f, 96000.0f, 384000.0f}) {
        env_.updateSampleRate(rate);
        EXPECT_NEAR(env_.attackCoefficient(), coefficient(1.5, rate), 1e-6) << rate;
        EXPECT_NEAR(env_.decayCoefficient(), coefficient(11.0, rate), 1e-6) << rate;
        EXPECT_NEAR(env_.releaseCoefficient(), coefficient(20.0, rate), 1e-6) << rate;
        EXPECT_NEAR(env_.sustainGlideCoefficient(), coefficient(2.0, rate), 1e-6) << rate;
    }
    // Times below their minimums: 0.3 ms attack, 1 ms decay, 10 ms release.
    params_.attack = 0.0f;
    params_.decay = -5.0f;
    params_.release = std::nanf("");
    env_.control(params_, EnvelopeModule::kSettingsCode);
    EXPECT_NEAR(env_.attackCoefficient(), coefficient(0.3, 384000.0), 1e-6);
    EXPECT_NEAR(env_.decayCoefficient(), coefficient(1.0, 384000.0), 1e-6);
    EXPECT_NEAR(env_.releaseCoefficient(), coefficient(10.0, 384000.0), 1e-6);
}

// Hostile settings, triggers and rates: every output stays a finite number.
TEST_F(EnvelopeUnit, HostileValuesKeepOutputsFinite) {
    for (float rate : modulatorrig::supportedRates()) {
        env_.updateSampleRate(rate);
        for (float value : modulatorrig::hostileValues()) {
            params_.attack = params_.decay = params_.release = params_.sustain = value;
            env_.control(params_, EnvelopeModule::kSettingsCode);
            for (int pattern = 0; pattern < 4; ++pattern) {
                for (int v = 0; v < 4; ++v) triggers_[v].fill(pattern % 2 == 0 ? value : 1.0f - static_cast<float>(v % 2));
                env_.processBlock();
                for (int v = 0; v < 4; ++v) ASSERT_TRUE(modulatorrig::allFinite(*port_[v])) << rate << " " << value;
            }
        }
    }
    // Out-of-range counts settle on the nearest count the module serves.
    const std::pair<std::int32_t, std::int32_t> counts[] = {
        {-5, 1}, {0, 1}, {33, kMaxVoices}, {2147483647, kMaxVoices}, {-2147483647 - 1, 1}};
    for (const auto& [count, served] : counts) {
        params_.voiceCount = count;
        env_.control(params_, EnvelopeModule::kVoiceCountCode);
        params_.voiceIndex = count;
        env_.control(params_, EnvelopeModule::kSilenceVoiceCode);
        env_.gateOn(count);
        env_.gateOff(count);
        env_.processBlock();
        EXPECT_EQ(env_.voiceCount(), served) << count;
    }
}
