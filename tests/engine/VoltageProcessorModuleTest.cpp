// The voltage processors: gain with invert, amplitude modulation that never opens below 0,
// links into the chain head, and the lag.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "UtilityModuleRig.h"
#include "VoltageProcessorModule.h"

using namespace trelmon;
using namespace utilityrig;

namespace {

void setGain(EngineRig& rig, std::int32_t channel, float gain, bool invert = false) {
    rig.send(CTRL_VP_GAIN, [=](ControlMessage& m) {
        m.channel = channel;
        m.gain = gain;
        m.flag = invert ? 1 : 0;
    });
}

void setLink(EngineRig& rig, std::int32_t channel, bool link) {
    rig.send(CTRL_VP_LINK, [=](ControlMessage& m) {
        m.channel = channel;
        m.link = link ? 1 : 0;
    });
}

float settledLeft(EngineRig& rig) {
    return rig.renderLeft(100).back();  // the wheel glides in 3 ms
}

}  // namespace

// A processor with its first input inverted and the second at unity gain outputs the difference.
TEST(VoltageProcessorModule, InvertedFirstInputGivesTheDifference) {
    EngineRig rig;
    rig.external = [](std::int64_t) { return 0.6f; };
    rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_1_VOLTAGE_PROCESSOR);
    rig.connect(OUTPUT_MOLETTE, IN_2_VOLTAGE_PROCESSOR);
    rig.showLeft(OUTPUT_1_2_VOLTAGE_PROCESSOR);
    rig.send(CTRL_MOD_WHEEL, [](ControlMessage& m) { m.modWheel = 0.2f; });
    setGain(rig, 0, 1.0f, true);
    setGain(rig, 1, 1.0f);
    setLink(rig, 1, true);
    EXPECT_NEAR(settledLeft(rig), -0.4f, 1e-5f);
}

// AM adds to the gain and the sum is limited at 0 before the sign: an AM signal of -1 with
// amount 1 and gain 0.5 closes the processor instead of inverting it.
TEST(VoltageProcessorModule, AmplitudeModulationNeverOpensBelowZero) {
    struct Case {
        std::int32_t note;  // keyboard voltage 4 = (note - 60) / 12
        bool invert;
        float expected;
    };
    for (const Case c : {Case{48, false, 0.0f}, Case{60, false, 0.25f}, Case{72, false, 0.75f}, Case{72, true, -0.75f},
                         Case{48, true, 0.0f}}) {
        SCOPED_TRACE(c.note);
        SCOPED_TRACE(c.invert);
        EngineRig rig;
        rig.mono();
        rig.external = [](std::int64_t) { return 0.5f; };
        rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_1_VOLTAGE_PROCESSOR);
        rig.connect(OUTPUT_KEYBOARD_VOLTAGE4, IN_AM_1_VOLTAGE_PROCESSOR);
        rig.showLeft(OUTPUT_1_2_VOLTAGE_PROCESSOR);
        setGain(rig, 0, 0.5f, c.invert);
        rig.send(CTRL_VP_AM, [](ControlMessage& m) {
            m.channel = 0;
            m.gain = 1.0f;
        });
        rig.noteOn(c.note);
        EXPECT_NEAR(settledLeft(rig), c.expected, 1e-5f);
    }
}

// A linked channel adds its result into the chain head, the nearest unlinked channel below.
// Processor 3-4 linked to 1-2 sends both of its channels into output 1-2, and its own output
// keeps only its first channel's result.
TEST(VoltageProcessorModule, LinkedProcessorAddsIntoTheChainHead) {
    struct Case {
        bool linked;
        float out12;
        float out34;
    };
    for (const Case c : {Case{true, 1.3f, 0.2f}, Case{false, 0.6f, 0.7f}}) {
        SCOPED_TRACE(c.linked);
        EngineRig rig;
        rig.external = [](std::int64_t) { return 0.6f; };
        rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_1_VOLTAGE_PROCESSOR);
        rig.connect(OUTPUT_MOLETTE, IN_3_VOLTAGE_PROCESSOR);
        rig.connect(OUTPUT_FOOT_SWITCH, IN_4_VOLTAGE_PROCESSOR);
        rig.showLeft(OUTPUT_1_2_VOLTAGE_PROCESSOR);
        rig.showRight(OUTPUT_3_4_VOLTAGE_PROCESSOR);
        rig.send(CTRL_MOD_WHEEL, [](ControlMessage& m) { m.modWheel = 0.2f; });
        rig.send(CTRL_HOLD, [](ControlMessage& m) { m.flag = 1; });
        setLink(rig, 1, true);
        setLink(rig, 2, c.linked);
        setGain(rig, 3, 0.5f);
        setLink(rig, 3, true);
        std::vector<float> left, right;
        rig.render(100, &left, &right);
        EXPECT_NEAR(left.back(), c.out12, 1e-5f);
        EXPECT_NEAR(right.back(), c.out34, 1e-5f);
    }
}

// The lag is a one-pole low-pass with its time in milliseconds, at every rate; 0 passes the
// signal unchanged.
TEST(VoltageProcessorModule, LagIsAOnePoleInMilliseconds) {
    for (float sampleRate : {44100.0f, 96000.0f}) {
        for (float lag : {0.0f, 10.0f}) {
            SCOPED_TRACE(sampleRate);
            SCOPED_TRACE(lag);
            EngineRig rig(sampleRate);
            rig.external = [](std::int64_t) { return 0.6f; };
            rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_1_VOLTAGE_PROCESSOR);
            rig.showLeft(OUTPUT_1_2_VOLTAGE_PROCESSOR);
            rig.send(CTRL_VP_LAG, [lag](ControlMessage& m) {
                m.channel = 0;
                m.attack = lag;
            });
            const std::vector<float> out = rig.renderLeft(static_cast<int>(0.012f * sampleRate) / kBlock + 3);
            EXPECT_EQ(out[kExternalLead - 1], 0.0f);
            if (lag == 0.0f) {
                EXPECT_EQ(out[kExternalLead], 0.6f);
                EXPECT_EQ(out.back(), 0.6f);
            } else {
                const int tau = static_cast<int>(std::lround(0.01 * sampleRate));
                EXPECT_NEAR(out[static_cast<std::size_t>(kExternalLead + tau - 1)], 0.6 * (1.0 - std::exp(-1.0)), 1e-4);
            }
        }
    }
}

namespace {

struct DirectProcessors {
    DirectProcessors() { setUpModule(module, params, 1, 44100); }
    void gain(std::int32_t channel, float value, bool invert = false) {
        params.channel = channel;
        params.gain = value;
        params.invert = invert ? 1 : 0;
        module.control(params, VoltageProcessorModule::kGainCode);
    }
    void link(std::int32_t channel, bool on) {
        params.channel = channel;
        params.link = on ? 1 : 0;
        module.control(params, VoltageProcessorModule::kLinkCode);
    }
    void input(std::int32_t channel, FakeSource& source) {
        for (int v = 0; v < kMaxVoices; ++v) module.connectInput(channel, &source.port, v);
    }

    VoltageProcessorModule module;
    VoltageProcessorParams params;
};

}  // namespace

// An audio-rate modulator moves the gain sample by sample, through the 0.3 ms glide.
TEST(VoltageProcessorModule, AudioRateModulationActsPerSample) {
    DirectProcessors vp;
    FakeSource in(0, 0);
    FakeSource am(0, 0);
    in.fill(1.0f);
    am.fill(0.0f);
    vp.input(0, in);
    for (int v = 0; v < kMaxVoices; ++v) vp.module.connectAmInput(0, &am.port, v);
    vp.gain(0, 0.5f);
    SignalPort* out = vp.module.acquireOutput(0, 0);
    for (int b = 0; b < 5; ++b) vp.module.processBlock();
    ASSERT_NEAR(out->samples[kBlock - 1], 0.5f, 1e-6f);
    for (int i = 20; i < kBlock; ++i) am.block()[i] = -1.0f;
    vp.module.processBlock();
    const double k = 1.0 - std::exp(-1.0 / (0.3 * 44.1));
    EXPECT_NEAR(out->samples[19], 0.5f, 1e-6f);
    for (int i = 20; i < kBlock; ++i)
        EXPECT_NEAR(out->samples[i], 0.5 * std::pow(1.0 - k, i - 19), 1e-6) << i;
}

// Processor 3-4 linked to an unpatched 1-2: its channels render for output 3-4, but add nothing
// into the inactive channel below them (the chain head of the block), which nobody reads or
// rewrites, so it would only pile up. Once output 1-2 is patched, the sum arrives there.
TEST(VoltageProcessorModule, InactiveHeadCollectsNothing) {
    DirectProcessors vp;
    FakeSource half(1, 0);
    FakeSource one(1, 0);
    half.fill(0.5f);
    one.fill(1.0f);
    vp.input(2, half);
    vp.input(3, one);
    vp.link(1, true);
    vp.link(2, true);
    vp.link(3, true);
    SignalPort* out34 = vp.module.acquireOutput(2, 0);
    for (int b = 0; b < 20; ++b) vp.module.processBlock();
    EXPECT_EQ(out34->samples[kBlock - 1], 0.5f);  // its own result only
    EXPECT_EQ(wholeBufferOf(vp.module.outputPort(1, 0)), std::vector<float>(kHistoryLength + kBlock, 0.0f));

    SignalPort* out12 = vp.module.acquireOutput(0, 0);
    vp.module.processBlock();
    const std::vector<float> whole = wholeBufferOf(*out12);
    for (int i = 0; i < kHistoryLength; ++i) EXPECT_EQ(whole[static_cast<std::size_t>(i)], 0.0f) << i;
    EXPECT_EQ(out12->samples[0], 1.5f);
    EXPECT_EQ(out12->samples[kBlock - 1], 1.5f);
}

// Channel numbers outside 0..7 are clamped; channel 0 cannot be linked (nothing lies below).
TEST(VoltageProcessorModule, ChannelNumbersAreClamped) {
    DirectProcessors vp;
    FakeSource a(1, 0);
    FakeSource b(1, 0);
    a.fill(0.25f);
    b.fill(0.5f);
    vp.input(-4, a);  // channel 0
    vp.input(6, a);
    vp.input(99, b);  // channel 7
    vp.link(99, true);
    vp.link(0, true);
    vp.gain(-1, 2.0f);
    SignalPort* out12 = vp.module.acquireOutput(0, 0);
    SignalPort* out7 = vp.module.acquireOutput(6, 0);
    for (int b2 = 0; b2 < 5; ++b2) vp.module.processBlock();
    EXPECT_NEAR(out12->samples[0], 0.5f, 1e-6f);
    EXPECT_NEAR(out7->samples[0], 0.75f, 1e-6f);
}

// The port is as slow as its input; an audio-rate channel linked into a slow head makes the head
// audio-rate.
TEST(VoltageProcessorModule, SlowFlagsFollowTheInputs) {
    DirectProcessors vp;
    FakeSource slow(1, 0);
    FakeSource audio(0, 0);
    vp.input(0, slow);
    SignalPort* out = vp.module.acquireOutput(0, 0);
    vp.module.processBlock();
    EXPECT_EQ(out->slow, 1);
    vp.input(1, audio);
    vp.link(1, true);
    vp.module.processBlock();
    EXPECT_EQ(out->slow, 0);
}

// A voice that goes idle, or falls out of the voice count, leaves a zeroed output.
TEST(VoltageProcessorModule, IdleAndDroppedVoicesAreSilent) {
    VoltageProcessorModule module;
    VoltageProcessorParams params;
    setUpModule(module, params, 4, 44100);
    FakeSource in(1, 0);
    in.fill(0.5f);
    for (int v = 0; v < kMaxVoices; ++v) module.connectInput(0, &in.port, v);
    SignalPort* voice1 = module.acquireOutput(0, 1);
    SignalPort* voice3 = module.acquireOutput(0, 3);
    module.processBlock();
    module.processBlock();
    ASSERT_EQ(voice1->samples[-1], 0.5f);
    ASSERT_EQ(voice3->samples[-1], 0.5f);
    params.voiceIndex = 1;
    params.voiceState = kVoiceIdle;
    module.control(params, VoltageProcessorModule::kVoiceStateCode);
    params.voiceCount = 3;
    module.control(params, VoltageProcessorModule::kVoiceCountCode);
    module.processBlock();
    const std::vector<float> silence(kHistoryLength + kBlock, 0.0f);
    EXPECT_EQ(wholeBufferOf(*voice1), silence);
    EXPECT_EQ(wholeBufferOf(*voice3), silence);
}
