// The chorus, the delay and the reverb driven with hostile settings and signals (NaN, infinities,
// huge, tiny and negative values, extreme tempo ratios) at every engine rate from 8 kHz to
// 384 kHz: every output stays finite, and under the address sanitizer nothing reads or writes
// outside its buffers.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "ChorusEffect.h"
#include "DelayEffect.h"
#include "EffectTestRig.h"
#include "SignalMeasures.h"

namespace {

using namespace effecttest;
using trelmon::ChorusEffect;
using trelmon::ChorusParams;
using trelmon::DelayEffect;
using trelmon::DelayParams;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kMax = std::numeric_limits<float>::max();

const std::vector<float> kHostileValues = {kNaN, kInf, -kInf, kMax, -kMax, 1e30f, -1e30f, -1.0f, 0.0f, 1e-40f, 3000.0f};
const std::vector<std::int32_t> kHostileRatios = {std::numeric_limits<std::int32_t>::min(),
                                                  std::numeric_limits<std::int32_t>::max(), -1, 0, 64};
const std::vector<float> kRates = {8000.0f,  11025.0f, 16000.0f,  22050.0f,  32000.0f,  44100.0f, 48000.0f,
                                   88200.0f, 96000.0f, 176400.0f, 192000.0f, 352800.0f, 384000.0f};

// A signal with everything in it: a loud tone, huge values, denormals and values a host must
// never send (the external input drops the non-finite ones).
std::vector<float> hostileSignal(std::size_t length, std::uint32_t seed) {
    const float specials[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 1e-40f, -1e-40f, 0.0f};
    std::vector<float> out(length);
    for (std::size_t n = 0; n < length; ++n) {
        seed = seed * 1664525u + 1013904223u;
        out[n] = (seed >> 28) == 0 ? specials[(seed >> 8) % 8] : static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    return out;
}

bool finite(const Stereo& s) {
    return testsupport::allFinite(s.left) && testsupport::allFinite(s.right);
}

TEST(EffectsHostileValues, EveryOutputStaysFiniteAtEveryRate) {
    for (const float rate : kRates) {
        EffectRig rig(rate);
        rig.engine().connectCable(trelmon::OUTPUT_REVERB, trelmon::IN_RIGHT_MIXER);
        std::uint32_t seed = 1;
        // The longest reads each effect can make at this rate, with a loud input.
        rig.control(chorusMessage(20.0f, 1.0f, 0.5f), trelmon::CTRL_CHORUS);
        rig.control(delayMessage(3000.0f, 3000.0f, 0.99f, 0.99f, 0.5f), trelmon::CTRL_DELAY);
        rig.control(reverbMessage(1.0f, 1.0f), trelmon::CTRL_REVERB);
        ASSERT_TRUE(finite(rig.render(hostileSignal(44 * 40, seed++)))) << rate;

        std::size_t round = 0;
        for (const float v : kHostileValues) {
            ControlMessage chorus = chorusMessage(v, v, v, static_cast<std::int32_t>(round % 2));
            chorus.chorusAux = v;
            rig.control(chorus, trelmon::CTRL_CHORUS);
            ControlMessage delay = delayMessage(v, -v, v, -v, v, 1);
            delay.tempoSync = static_cast<std::int32_t>(round % 2);
            delay.tempo = v;
            delay.tempoRatio = kHostileRatios[round % kHostileRatios.size()];
            delay.tempoRatioRight = kHostileRatios[(round + 2) % kHostileRatios.size()];
            rig.control(delay, trelmon::CTRL_DELAY);
            // The return amounts are the engine's own (the plug-in's taper bounds them); the
            // reverb sees every mode.
            const float amount = (v >= -1000.0f && v <= 1000.0f) ? v : 1.0f;
            rig.control(reverbMessage(amount, -amount, static_cast<std::int32_t>(round % 8)), trelmon::CTRL_REVERB);
            const Stereo out = rig.render(hostileSignal(44 * 12, seed++));
            ASSERT_TRUE(finite(out)) << "rate " << rate << ", value " << v;
            ++round;
        }
        // Chorus and delay together, each at its extreme.
        rig.control(chorusMessage(kMax, kMax, 1.0f), trelmon::CTRL_CHORUS);
        rig.control(delayMessage(kMax, kMax, kMax, kMax, 1.0f), trelmon::CTRL_DELAY);
        rig.control(reverbMessage(1.0f, 1.0f), trelmon::CTRL_REVERB);
        ASSERT_TRUE(finite(rig.render(hostileSignal(44 * 40, seed++)))) << rate;
        rig.engine().reset();
        ASSERT_TRUE(finite(rig.renderSilence(44 * 10))) << rate;
    }
}

TEST(EffectsHostileValues, RateChangesWithFullLinesStayInside) {
    // One engine through every rate, up and down, with long echoes and a deep chorus in flight.
    EffectRig rig;
    rig.control(chorusMessage(5.0f, 1.0f, 0.5f), trelmon::CTRL_CHORUS);
    rig.control(delayMessage(3000.0f, 2999.0f, 0.99f, 0.5f, 0.5f), trelmon::CTRL_DELAY);
    rig.control(reverbMessage(0.5f, 0.5f), trelmon::CTRL_REVERB);
    std::uint32_t seed = 7;
    for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t i = 0; i < kRates.size(); ++i) {
            const float rate = pass == 0 ? kRates[i] : kRates[kRates.size() - 1 - i];
            ControlMessage m;
            m.sampleRate = rate;
            rig.control(m, trelmon::CTRL_SAMPLE_RATE);
            ASSERT_TRUE(finite(rig.render(hostileSignal(44 * 30, seed++)))) << rate;
        }
    }
    // Rates the engine refuses never reach the effects.
    for (const float rate : {kNaN, kInf, -44100.0f, 1.0f, 1e9f}) {
        ControlMessage m;
        m.sampleRate = rate;
        rig.control(m, trelmon::CTRL_SAMPLE_RATE);
        ASSERT_TRUE(finite(rig.render(hostileSignal(44 * 5, seed++))));
    }
}

// The effects on their own, fed signals that the engine's mix never carries.
TEST(EffectsHostileValues, EffectsDropNonFiniteInputAndSurviveAnyRate) {
    DelayEffect delay;
    ChorusEffect chorus;
    ASSERT_EQ(delay.init(44100), 0);
    ASSERT_EQ(chorus.init(44100, 44), 0);
    DelayParams dp;
    dp.timeLeft = 0.0f;
    dp.timeRight = 7.0f;
    dp.feedbackLeft = dp.feedbackRight = 0.99f;
    dp.dryWet = 1.0f;
    delay.control(dp, DelayEffect::kSettingsCode);
    ChorusParams cp;
    cp.rate = 2.0f;
    cp.depth = 1.0f;
    cp.dryWet = 1.0f;
    chorus.control(cp, ChorusEffect::kSettingsCode);

    // Non-finite samples are dropped; 1e30 is far beyond any mix yet leaves room for the sums.
    const float inputs[] = {kNaN, kInf, -kInf, 1e30f, -1e30f, 1e-40f};
    const float rates[] = {kNaN, kInf, 0.0f, -48000.0f, 1e-30f, 1e30f, 384000.0f, 8000.0f, 44100.0f};
    std::vector<float> in(44), left(44), right(44);
    for (const float rate : rates) {
        delay.updateSampleRate(rate);
        chorus.updateSampleRate(rate);
        for (int block = 0; block < 50; ++block) {
            for (std::size_t i = 0; i < in.size(); ++i) in[i] = inputs[(i + static_cast<std::size_t>(block)) % 6];
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            delay.processMono(in.data(), left.data(), right.data(), 44);
            ASSERT_TRUE(testsupport::allFinite(left) && testsupport::allFinite(right)) << "delay at " << rate;
            delay.processStereo(in.data(), in.data(), left.data(), right.data(), 44);
            std::fill(left.begin(), left.end(), 0.0f);
            std::fill(right.begin(), right.end(), 0.0f);
            chorus.processBlock(in.data(), left.data(), right.data(), 44);
            ASSERT_TRUE(testsupport::allFinite(left) && testsupport::allFinite(right)) << "chorus at " << rate;
        }
    }
    // Empty or missing buffers are refused.
    delay.processMono(nullptr, left.data(), right.data(), 44);
    delay.processStereo(in.data(), in.data(), left.data(), right.data(), -5);
    chorus.processBlock(in.data(), nullptr, right.data(), 44);
    chorus.processBlock(in.data(), left.data(), right.data(), 0);
    delay.freeBuffers();
    chorus.freeBuffers();
    // Freed, they render nothing and clear nothing.
    delay.processMono(in.data(), left.data(), right.data(), 44);
    chorus.processBlock(in.data(), left.data(), right.data(), 44);
    delay.clear();
    chorus.clear();
}

}  // namespace
