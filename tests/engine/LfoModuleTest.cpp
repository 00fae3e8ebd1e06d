// LFO: rate (free and tempo-synced) heard through the engine at several sample rates, the
// per-voice vibrato delay and fade-in at each note, the waveforms, the AM input, and the mono
// square that clocks the keyboard's auto-repeat.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>
#include <vector>

#include "LfoModule.h"
#include "ModulatorRig.h"
#include "SignalMeasures.h"

using namespace trelmon;
using modulatorrig::EngineRig;
using modulatorrig::HandPort;

namespace {

struct LfoSettings {
    float rate = 1.0f;
    float vibratoDelay = 0.0f;
    float amAmount = 1.0f;
    std::int32_t tempoSync = 0;
    float tempo = 120.0f;
    std::int32_t tempoRatio = 1;
};

// What the plug-in sends: width 0.5 and a fade-in time of 0.1 ms.
void sendLfo(EngineRig& rig, const LfoSettings& s) {
    ControlMessage m;
    m.rate = s.rate;
    m.lfoShape = 0.5f;
    m.vibratoDelay = s.vibratoDelay;
    m.lfoSmoothing = 0.1f;
    m.amount[0] = 0.0f;
    m.amount[1] = 0.0f;
    m.amount[2] = s.amAmount;
    m.tempoSync = s.tempoSync;
    m.tempo = s.tempo;
    m.tempoRatio = s.tempoRatio;
    rig.send(m, CTRL_LFO);
}

// The first index from `from` on whose value is not 0, or -1.
long firstNonZero(const std::vector<float>& x, std::size_t from = 0) {
    for (std::size_t i = from; i < x.size(); ++i)
        if (x[i] != 0.0f) return static_cast<long>(i);
    return -1;
}

}  // namespace

// The sine output of voice 0 (always sounding) on the left channel: its frequency is the rate,
// free or from the host tempo, and holds when the sample rate changes after the settings.
TEST(LfoModule, RateHeardThroughTheEngine) {
    struct Case {
        const char* name;
        LfoSettings settings;
        float sampleRate;
        double hertz;
    };
    const Case cases[] = {
        {"free 5 Hz", {5.0f, 0.0f, 1.0f, 0, 120.0f, 1}, 44100.0f, 5.0},
        {"free 5 Hz at 96 kHz", {5.0f, 0.0f, 1.0f, 0, 120.0f, 1}, 96000.0f, 5.0},
        {"free 2 Hz at 8 kHz", {2.0f, 0.0f, 1.0f, 0, 120.0f, 1}, 8000.0f, 2.0},
        {"120 bpm times 2", {0.3f, 0.0f, 1.0f, 1, 120.0f, 2}, 48000.0f, 4.0},
        {"120 bpm divided by 2", {0.3f, 0.0f, 1.0f, 1, 120.0f, -2}, 44100.0f, 1.0},
    };
    for (const Case& c : cases) {
        EngineRig rig;
        ASSERT_TRUE(rig.ok());
        sendLfo(rig, c.settings);
        rig.setRate(c.sampleRate);
        rig.patch(OUTPUT_SINE_LFO, IN_LEFT_MIXER);
        const std::vector<float> out = rig.renderMs(4000.0);
        const double measured = testsupport::measureFrequency(out, c.sampleRate);
        EXPECT_NEAR(measured, c.hertz, c.hertz * 0.005) << c.name;
        EXPECT_NEAR(testsupport::peak(out), 1.0, 0.01) << c.name;
    }
}

// At every note the voice's outputs fall to 0 and rise again only after the vibrato delay; the
// delay is kept in milliseconds when the rate changes after the settings.
TEST(LfoModule, VibratoDelayRestartsAtEachNote) {
    for (float rate : {44100.0f, 96000.0f}) {
        EngineRig rig;
        ASSERT_TRUE(rig.ok());
        rig.playMode(kPlayMono);
        sendLfo(rig, {3.0f, 200.0f, 1.0f, 0, 120.0f, 1});
        rig.setRate(rate);
        rig.patch(OUTPUT_SINE_LFO, IN_LEFT_MIXER);
        const std::vector<float> before = rig.renderMs(300.0);
        ASSERT_NE(before.back(), 0.0f) << "voice 0 has faded in";
        rig.noteOn(60);
        const std::vector<float> out = rig.renderMs(600.0);
        const long start = firstNonZero(out);
        ASSERT_GT(start, 0);
        // The delay counts whole blocks: the first non-zero block starts just after 200 ms.
        const double ms = 1000.0 * static_cast<double>(start) / rate;
        EXPECT_GE(ms, 199.0) << rate;
        EXPECT_LE(ms, 202.0) << rate;
        // Faded in again to the full amplitude within the cycle that follows.
        const std::vector<float> after(out.begin() + start, out.end());
        EXPECT_NEAR(testsupport::peak(after), 1.0, 0.01) << rate;
    }
}

// The mono square clocks the keyboard's free auto-repeat: the gate follows it, 50 ms high and
// 50 ms low at 10 Hz.
TEST(LfoModule, MonoSquareClocksKeyboardAutoRepeat) {
    EngineRig rig;
    ASSERT_TRUE(rig.ok());
    ControlMessage voices;
    voices.voiceCount = 3;
    voices.flag = 1;
    rig.send(voices, CTRL_VOICES);
    sendLfo(rig, {10.0f, 0.0f, 1.0f, 0, 120.0f, 1});
    rig.patch(OUTPUT_SQUARE_MONO_LFO, IN_AUTO_REPEAT_KEYBOARD);
    rig.patch(OUTPUT_KEYBOARD_GATE, IN_LEFT_MIXER);
    const std::vector<float> out = rig.renderMs(1000.0);
    std::vector<long> rises;
    for (std::size_t i = 1; i < out.size(); ++i) {
        ASSERT_TRUE(out[i] == 0.0f || out[i] == 1.0f) << i;
        if (out[i - 1] == 0.0f && out[i] == 1.0f) rises.push_back(static_cast<long>(i));
    }
    ASSERT_GE(rises.size(), 9u);
    for (std::size_t k = 1; k < rises.size(); ++k)
        EXPECT_NEAR(static_cast<double>(rises[k] - rises[k - 1]), 4410.0, kBlockSize + 1) << k;
}

// Direct tests of the module.
class LfoUnit : public ::testing::Test {
protected:
    void SetUp() override {
        params_.voiceCount = 4;
        ASSERT_EQ(lfo_.init(params_, LfoModule::kSetupCode, 44100), 0);
    }
    void TearDown() override { lfo_.freeBuffers(); }
    void settings(float rate, float delay, float fade, float am = 1.0f, float width = 0.5f) {
        params_.rate = rate;
        params_.vibratoDelay = delay;
        params_.fadeTime = fade;
        params_.width = width;
        params_.amount[2] = am;
        params_.tempoSync = 0;
        lfo_.control(params_, LfoModule::kSettingsCode);
    }
    void voiceState(int voice, std::int32_t state) {
        params_.voiceIndex = voice;
        params_.voiceState = state;
        lfo_.control(params_, LfoModule::kVoiceStateCode);
    }
    void noteStart(int voice) {
        params_.voiceIndex = voice;
        lfo_.control(params_, LfoModule::kNoteStartCode);
    }

    LfoModule lfo_;
    LfoParams params_;
};

// Synced: tempo / 60 times the ratio, or divided by its magnitude; a ratio of 0 falls to the
// 1e-5 Hz floor. Free: the rate, at least 1e-5 Hz.
TEST_F(LfoUnit, FrequencyFromRateOrTempo) {
    struct Case {
        std::int32_t sync;
        float tempo;
        std::int32_t ratio;
        float rate;
        float hertz;
    };
    const Case cases[] = {
        {1, 120.0f, 2, 0.0f, 4.0f}, {1, 120.0f, -2, 0.0f, 1.0f},   {1, 120.0f, 0, 0.0f, 1e-5f},
        {1, 90.0f, 9, 0.0f, 13.5f}, {1, 120.0f, -8, 0.0f, 0.25f},  {0, 120.0f, 2, 7.5f, 7.5f},
        {0, 120.0f, 2, 0.0f, 1e-5f}, {0, 120.0f, 2, -3.0f, 1e-5f}, {1, std::nanf(""), 2, 0.0f, 1e-5f},
    };
    for (const Case& c : cases) {
        params_.tempoSync = c.sync;
        params_.tempo = c.tempo;
        params_.tempoRatio = c.ratio;
        params_.rate = c.rate;
        lfo_.control(params_, LfoModule::kSettingsCode);
        EXPECT_FLOAT_EQ(lfo_.frequency(), c.hertz) << c.sync << " " << c.tempo << " " << c.ratio << " " << c.rate;
    }
}

// Width 0.5: per cycle the triangle falls from +1 to -1 and rises back, the square is 0 on the
// way down and 1 on the way up, and the saw ramps from +1 to -1 twice.
TEST_F(LfoUnit, ShapesAtHalfWidth) {
    settings(1.0f, 0.0f, 0.0f);
    voiceState(0, kVoiceActive);
    const SignalPort* saw = lfo_.acquireOutput(LfoModule::kSawCode, 0);
    const SignalPort* square = lfo_.acquireOutput(LfoModule::kSquareCode, 0);
    const SignalPort* triangle = lfo_.acquireOutput(LfoModule::kTriangleCode, 0);
    lfo_.processBlock();  // the fade-in gain reaches 1 after the first block
    std::vector<float> s, q, t;
    const int blocks = 3 * 1003;  // three seconds of blocks
    for (int b = 0; b < blocks; ++b) {
        lfo_.processBlock();
        s.push_back(saw->samples[0]);
        q.push_back(square->samples[0]);
        t.push_back(triangle->samples[0]);
        ASSERT_EQ(saw->samples[0], saw->samples[kBlockSize - 1]) << "one value per block";
    }
    const double blocksPerSecond = 44100.0 / kBlockSize;
    std::vector<int> squareChanges;
    for (std::size_t i = 1; i < q.size(); ++i) {
        ASSERT_TRUE(q[i] == 0.0f || q[i] == 1.0f);
        if (q[i] != q[i - 1]) squareChanges.push_back(static_cast<int>(i));
        // The triangle falls while the square is 0 and rises while it is 1.
        if (q[i] == q[i - 1]) {
            if (q[i] == 0.0f) {
                EXPECT_LT(t[i], t[i - 1]) << i;
            } else {
                EXPECT_GT(t[i], t[i - 1]) << i;
            }
        }
        // The saw falls except at its two jumps per cycle.
        if (s[i] > s[i - 1]) {
            EXPECT_NEAR(s[i] - s[i - 1], 2.0, 0.01) << i;
        }
    }
    ASSERT_GE(squareChanges.size(), 5u);
    for (std::size_t k = 1; k < squareChanges.size(); ++k)
        EXPECT_NEAR(squareChanges[k] - squareChanges[k - 1], blocksPerSecond / 2.0, 1.0);
    EXPECT_NEAR(*std::max_element(t.begin(), t.end()), 1.0, 0.005);
    EXPECT_NEAR(*std::min_element(t.begin(), t.end()), -1.0, 0.005);
    EXPECT_NEAR(*std::max_element(s.begin(), s.end()), 1.0, 0.005);
    EXPECT_NEAR(*std::min_element(s.begin(), s.end()), -1.0, 0.005);
}

// The sine is read from the table by linear interpolation at one point per block.
TEST_F(LfoUnit, SineFollowsThePhase) {
    settings(7.0f, 0.0f, 0.0f);
    voiceState(0, kVoiceActive);
    const SignalPort* sine = lfo_.acquireOutput(LfoModule::kSineCode, 0);
    const double dt = static_cast<double>(kBlockSize) / 44100.0;
    for (int b = 1; b <= 2000; ++b) {
        lfo_.processBlock();
        if (b == 1) continue;  // gain 0 in the note's first block
        const double expected = std::sin(2.0 * std::numbers::pi * 7.0 * dt * b);
        ASSERT_NEAR(sine->samples[0], expected, 2e-3) << b;
    }
}

// The mono square is one port for all voices, carries 0 or 1 without fade-in or AM, and is
// marked shared so every consumer reads voice 0's port.
TEST_F(LfoUnit, MonoSquareIgnoresFadeAndAm) {
    HandPort am(kHistoryLength, kBlockSize, true);
    am.fill(0.25f);
    lfo_.connectInput(LfoModule::kAmInputCode, am.port(), 0);
    settings(2.0f, 1000.0f, 0.0f, 1.0f);
    const SignalPort* mono0 = lfo_.acquireOutput(LfoModule::kMonoSquareCode, 0);
    const SignalPort* mono5 = lfo_.acquireOutput(LfoModule::kMonoSquareCode, 5);
    const SignalPort* square = lfo_.acquireOutput(LfoModule::kSquareCode, 0);
    EXPECT_EQ(mono0, mono5);
    EXPECT_EQ(mono0->shared, 1);
    EXPECT_EQ(square->shared, 0);
    voiceState(0, kVoiceActive);
    bool sawOne = false;
    for (int b = 0; b < 600; ++b) {
        lfo_.processBlock();
        ASSERT_TRUE(mono0->samples[0] == 0.0f || mono0->samples[0] == 1.0f);
        sawOne = sawOne || mono0->samples[0] == 1.0f;
        ASSERT_EQ(square->samples[0], 0.0f) << "the per-voice square waits for its delay";
    }
    EXPECT_TRUE(sawOne);
}

// The AM factor: a shared source scales by its voice-0 value; a polyphonic one by the sum over
// the voices; an empty voice-0 slot leaves the outputs unscaled.
TEST_F(LfoUnit, AmInputScalesEveryVoice) {
    settings(5.0f, 0.0f, 0.0f, 0.5f);
    voiceState(0, kVoiceActive);
    voiceState(1, kVoiceActive);
    const SignalPort* square0 = lfo_.acquireOutput(LfoModule::kSquareCode, 0);
    const SignalPort* square1 = lfo_.acquireOutput(LfoModule::kSquareCode, 1);
    const SignalPort* mono = lfo_.acquireOutput(LfoModule::kMonoSquareCode, 0);
    HandPort perVoice[4];
    const float values[4] = {0.5f, 0.25f, 0.125f, 0.0625f};
    for (int v = 0; v < 4; ++v) {
        perVoice[v].fill(values[v]);
        lfo_.connectInput(LfoModule::kAmInputCode, perVoice[v].port(), v);
    }
    float expected = 0.0f;
    for (int b = 0; b < 200; ++b) {
        lfo_.processBlock();
        if (b > 0 && mono->samples[0] == 1.0f) {
            expected = 0.5f * (0.5f + 0.25f + 0.125f + 0.0625f);
            EXPECT_FLOAT_EQ(square0->samples[0], expected);
            EXPECT_FLOAT_EQ(square1->samples[0], expected);
        }
    }
    ASSERT_NE(expected, 0.0f);
    HandPort shared(kHistoryLength, kBlockSize, true);
    shared.fill(0.8f);
    for (int v = 0; v < 4; ++v) lfo_.connectInput(LfoModule::kAmInputCode, shared.port(), v);
    for (int b = 0; b < 200; ++b) {
        lfo_.processBlock();
        if (mono->samples[0] == 1.0f) {
            EXPECT_FLOAT_EQ(square1->samples[0], 0.5f * 0.8f);
        }
    }
    for (int v = 0; v < 4; ++v) lfo_.disconnectInput(LfoModule::kAmInputCode, v);
    for (int b = 0; b < 200; ++b) {
        lfo_.processBlock();
        if (mono->samples[0] == 1.0f) {
            EXPECT_FLOAT_EQ(square1->samples[0], 1.0f);
        }
    }
}

// Each voice has its own delay and fade: a note restarts only its voice; a voice turning idle
// loses its gain; the delay in blocks and the fade coefficient follow the sample rate.
TEST_F(LfoUnit, PerVoiceDelayAndFade) {
    settings(1.0f, 100.0f, 0.1f);
    EXPECT_EQ(lfo_.delayBlocks(), 100);
    const float k = 1.0f - std::exp(-1.0f / 4.41f);
    EXPECT_NEAR(lfo_.fadeCoefficient(), k, 1e-6f);
    lfo_.acquireOutput(LfoModule::kSineCode, 0);
    voiceState(0, kVoiceActive);
    voiceState(1, kVoiceActive);
    for (int b = 0; b < 100; ++b) lfo_.processBlock();
    EXPECT_EQ(lfo_.fadeGain(0), 0.0f) << "100 blocks: still in the delay";
    lfo_.processBlock();
    EXPECT_NEAR(lfo_.fadeGain(0), k, 1e-6f);
    lfo_.processBlock();
    EXPECT_NEAR(lfo_.fadeGain(0), 1.0f - (1.0f - k) * (1.0f - k), 1e-6f);
    for (int b = 0; b < 100; ++b) lfo_.processBlock();
    ASSERT_NEAR(lfo_.fadeGain(1), 1.0f, 1e-6f);
    noteStart(1);
    EXPECT_EQ(lfo_.fadeGain(1), 0.0f);
    EXPECT_NEAR(lfo_.fadeGain(0), 1.0f, 1e-6f) << "a held note keeps its gain";
    voiceState(0, kVoiceIdle);
    EXPECT_EQ(lfo_.fadeGain(0), 0.0f);

    lfo_.updateSampleRate(96000.0f);
    EXPECT_EQ(lfo_.delayBlocks(), static_cast<int>(96000.0f / 44000.0f * 100.0f));
    EXPECT_NEAR(lfo_.fadeCoefficient(), 1.0f - std::exp(-1.0f / 9.6f), 1e-6f);
}

// Cords connect all 32 voices whatever the voice count: each voice gets its own port.
TEST_F(LfoUnit, OutputsOfVoicesAboveTheCountAreTheirOwn) {
    params_.voiceCount = 1;
    lfo_.control(params_, LfoModule::kVoiceCountCode);
    const SignalPort* v0 = lfo_.acquireOutput(LfoModule::kSineCode, 0);
    const SignalPort* v20 = lfo_.acquireOutput(LfoModule::kSineCode, 20);
    EXPECT_NE(v0, v20);
    params_.voiceCount = 32;
    lfo_.control(params_, LfoModule::kVoiceCountCode);
    settings(4.0f, 0.0f, 0.0f);
    voiceState(20, kVoiceActive);
    for (int b = 0; b < 30; ++b) lfo_.processBlock();
    EXPECT_NE(v20->samples[0], 0.0f);
    // Lowering the count zeroes the outputs of the voices dropped.
    params_.voiceCount = 2;
    lfo_.control(params_, LfoModule::kVoiceCountCode);
    for (float x : modulatorrig::wholeBuffer(*v20)) ASSERT_EQ(x, 0.0f);
    EXPECT_EQ(lfo_.fadeGain(20), 0.0f);
}

// A rate near or above the block rate must not make the shape run away below its range, as a
// single wrap per block would (100 Hz at 8 kHz is more than half a cycle per block).
TEST_F(LfoUnit, FastRatesStayInRange) {
    for (float rate : {8000.0f, 44100.0f}) {
        lfo_.updateSampleRate(rate);
        for (float hertz : {100.0f, 181.0f, 450.0f, 1e4f, 1e30f}) {
            settings(hertz, 0.0f, 0.0f);
            voiceState(0, kVoiceActive);
            const SignalPort* saw = lfo_.acquireOutput(LfoModule::kSawCode, 0);
            const SignalPort* triangle = lfo_.acquireOutput(LfoModule::kTriangleCode, 0);
            for (int b = 0; b < 5000; ++b) {
                lfo_.processBlock();
                ASSERT_GE(saw->samples[0], -1.0f - 1e-3f) << rate << " " << hertz << " " << b;
                ASSERT_LE(saw->samples[0], 1.0f + 1e-3f) << rate << " " << hertz << " " << b;
                ASSERT_TRUE(std::isfinite(triangle->samples[0]));
            }
            lfo_.releaseOutput(LfoModule::kSawCode, 0);
            lfo_.releaseOutput(LfoModule::kTriangleCode, 0);
        }
    }
}

// Hostile settings, AM inputs and rates: every output stays a finite number.
TEST_F(LfoUnit, HostileValuesKeepOutputsFinite) {
    const std::int32_t codes[] = {LfoModule::kSineCode, LfoModule::kSawCode, LfoModule::kSquareCode,
                                  LfoModule::kTriangleCode, LfoModule::kMonoSquareCode};
    std::vector<const SignalPort*> ports;
    for (std::int32_t code : codes)
        for (int v = 0; v < 4; ++v) ports.push_back(lfo_.acquireOutput(code, v));
    HandPort am[4];
    for (int v = 0; v < 4; ++v) {
        lfo_.connectInput(LfoModule::kAmInputCode, am[v].port(), v);
        voiceState(v, kVoiceActive);
    }
    const auto& values = modulatorrig::hostileValues();
    for (float rate : modulatorrig::supportedRates()) {
        lfo_.updateSampleRate(rate);
        for (float setting : values) {
            params_.rate = params_.width = params_.fadeTime = params_.vibratoDelay = setting;
            params_.amount[2] = setting;
            params_.tempo = setting;
            for (std::int32_t sync : {0, 1}) {
                params_.tempoSync = sync;
                params_.tempoRatio = sync ? -2147483647 - 1 : 2147483647;
                lfo_.control(params_, LfoModule::kSettingsCode);
                for (float input : values) {
                    for (HandPort& port : am) port.fill(input);
                    for (int b = 0; b < 3; ++b) lfo_.processBlock();
                    for (const SignalPort* port : ports)
                        ASSERT_TRUE(modulatorrig::allFinite(*port)) << rate << " " << setting << " " << input;
                }
            }
        }
    }
    // Out-of-range counts settle on the nearest count the module serves.
    const std::pair<std::int32_t, std::int32_t> counts[] = {
        {-5, 1}, {0, 1}, {33, kMaxVoices}, {2147483647, kMaxVoices}, {-2147483647 - 1, 1}};
    for (const auto& [count, served] : counts) {
        params_.voiceCount = count;
        lfo_.control(params_, LfoModule::kVoiceCountCode);
        params_.voiceIndex = count;
        lfo_.control(params_, LfoModule::kNoteStartCode);
        voiceState(count, kVoiceActive);
        lfo_.connectInput(LfoModule::kAmInputCode, am[0].port(), count);
        lfo_.acquireOutput(LfoModule::kSineCode, count);
        lfo_.processBlock();
        EXPECT_EQ(lfo_.voiceCount(), served) << count;
    }
}
