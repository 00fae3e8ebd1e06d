// The sample and hold: its own clock (free and on the host's tempo), the held and smoothed
// value, the clock thresholds and its ports.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SampleHoldModule.h"
#include "UtilityModuleRig.h"

using namespace trelmon;
using namespace utilityrig;

namespace {

void setSampleHold(EngineRig& rig, float rate, float level, std::int32_t sync = 0, float tempo = 120.0f,
                   std::int32_t ratio = 1) {
    rig.send(CTRL_SAMPLE_HOLD, [=](ControlMessage& m) {
        m.rate = rate;
        m.amount[0] = level;
        m.tempoSync = sync;
        m.tempo = tempo;
        m.tempoRatio = ratio;
    });
}

struct ClockCase {
    const char* name;
    float sampleRate;
    float rate;
    std::int32_t sync;
    float tempo;
    std::int32_t ratio;
    double togglesPerSecond;
};

}  // namespace

// The clock toggles at twice the rate, each toggle a sampling instant (2 r samples per second);
// on the host's tempo it follows tempo / 60 times the ratio, without the doubling.
TEST(SampleHoldModule, ClockTogglesAtTwiceTheRateOrOnTheTempo) {
    const ClockCase cases[] = {
        {"free 10 Hz", 44100.0f, 10.0f, 0, 120.0f, 1, 20.0},
        {"free 10 Hz at 96 kHz", 96000.0f, 10.0f, 0, 120.0f, 1, 20.0},
        {"free 0.5 Hz at 8 kHz", 8000.0f, 0.5f, 0, 120.0f, 1, 1.0},
        {"120 bpm ratio 1", 44100.0f, 0.0f, 1, 120.0f, 1, 2.0},
        {"90 bpm ratio 4", 48000.0f, 0.0f, 1, 90.0f, 4, 6.0},
        {"120 bpm ratio -2", 44100.0f, 0.0f, 1, 120.0f, -2, 1.0},
    };
    for (const ClockCase& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig(c.sampleRate);
        rig.showLeft(OUTPUT_CLOCK_SAMPLE_HOLD);
        setSampleHold(rig, c.rate, 1.0f, c.sync, c.tempo, c.ratio);
        const double period = c.sampleRate / c.togglesPerSecond;
        const int blocks = static_cast<int>(std::ceil(4.5 * period / kBlock));
        const std::vector<float> clock = rig.renderLeft(blocks);
        for (float x : clock) ASSERT_TRUE(x == 0.0f || x == 1.0f);
        // Voice 0's counter starts at 0: toggle k falls on sample k x period - 1.
        const std::vector<std::size_t> toggles = changes(clock);
        ASSERT_GE(toggles.size(), 4u);
        for (std::size_t k = 0; k < 4; ++k)
            EXPECT_NEAR(static_cast<double>(toggles[k]), (k + 1) * period - 1.0, 1.0) << "toggle " << k;
    }
}

// Each clock edge takes the input; the held value reaches the output through the 5 ms lag the
// engine sets, scaled by the level.
TEST(SampleHoldModule, HoldsTheInputAtEveryClockEdgeScaledByTheLevel) {
    for (float level : {1.0f, 0.5f}) {
        SCOPED_TRACE(level);
        EngineRig rig;
        rig.external = [](std::int64_t n) { return 0.1f + static_cast<float>(n) * 1.0e-5f; };
        rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO_SAMPLE_HOLD);
        rig.showLeft(OUTPUT_SAMPLE_HOLD);
        rig.showRight(OUTPUT_CLOCK_SAMPLE_HOLD);
        setSampleHold(rig, 10.0f, level);
        std::vector<float> value, clock;
        rig.render(600, &value, &clock);
        const std::vector<std::size_t> toggles = changes(clock);
        ASSERT_GE(toggles.size(), 10u);
        auto input = [](std::size_t n) { return n < kExternalLead ? 0.0f : 0.1f + (n - kExternalLead) * 1.0e-5f; };
        for (std::size_t k = 0; k + 1 < toggles.size(); ++k) {
            // Ten lag time constants after the edge, the output sits on the held value.
            const float held = input(toggles[k]);
            EXPECT_NEAR(value[toggles[k + 1] - 1], held * level, 2e-4f * held) << "edge " << k;
        }
    }
}

// The engine's lag of 0.5 (5 ms) keeps its time at every rate: after one time constant the
// output has covered 1 - 1/e of a step.
TEST(SampleHoldModule, LagKeepsItsTimeAtEveryRate) {
    for (float sampleRate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(sampleRate);
        EngineRig rig(sampleRate);
        rig.external = [](std::int64_t) { return 0.8f; };
        rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO_SAMPLE_HOLD);
        rig.showLeft(OUTPUT_SAMPLE_HOLD);
        rig.showRight(OUTPUT_CLOCK_SAMPLE_HOLD);
        setSampleHold(rig, 10.0f, 1.0f);
        std::vector<float> value, clock;
        rig.render(static_cast<int>(sampleRate / 10 / kBlock) + 10, &value, &clock);
        // The first sample took the silence before the host audio; the first toggle takes 0.8.
        const std::vector<std::size_t> toggles = changes(clock);
        ASSERT_FALSE(toggles.empty());
        const std::size_t edge = toggles[0];
        EXPECT_EQ(value[edge - 1], 0.0f);
        const int tau = static_cast<int>(std::lround(0.005 * sampleRate));
        const double k = 1.0 - std::exp(-1.0 / (0.005 * sampleRate));
        const double expected = 0.8 * (1.0 - std::pow(1.0 - k, tau + 1));
        EXPECT_NEAR(value[edge + static_cast<std::size_t>(tau)], expected, 1e-4);
        EXPECT_NEAR(expected, 0.8 * (1.0 - std::exp(-1.0)), 2e-3);
    }
}

namespace {

// A sample and hold driven directly: one voice, lag 0 (direct), level 1, patched audio and clock.
struct DirectSampleHold {
    DirectSampleHold() {
        setUpModule(module, params, 1, 44100);
        params.lagTime = 0.0f;
        params.level = 1.0f;
        params.rate = 10.0f;
        module.control(params, SampleHoldModule::kSettingsCode);
        for (int v = 0; v < kMaxVoices; ++v) {
            module.connectInput(SampleHoldModule::kAudioInput, &audio.port, v);
            module.connectInput(SampleHoldModule::kClockInput, &clock.port, v);
        }
        value = module.acquireOutput(SampleHoldModule::kValueOutput, 0);
    }
    float step(float in, float clockLevel) {
        audio.fill(in);
        clock.fill(clockLevel);
        module.processBlock();
        return value->samples[kBlock - 1];
    }

    SampleHoldModule module;
    SampleHoldParams params;
    FakeSource audio;
    FakeSource clock{1, 0};
    SignalPort* value = nullptr;
};

}  // namespace

// A clock between 0.4 and 0.5 is neither high nor low: it takes no new sample. The next clear
// edge takes one, so both edges of a square sample once.
TEST(SampleHoldModule, ClockHoveringBetweenTheThresholdsTakesNoSample) {
    DirectSampleHold sh;
    EXPECT_FLOAT_EQ(sh.step(0.3f, 0.0f), 0.3f);    // low with the latch clear: sample
    EXPECT_FLOAT_EQ(sh.step(0.6f, 0.45f), 0.3f);   // hovering: nothing
    EXPECT_FLOAT_EQ(sh.step(0.7f, 0.0f), 0.3f);    // still low: the low edge was taken already
    EXPECT_FLOAT_EQ(sh.step(0.8f, 0.45f), 0.3f);
    EXPECT_FLOAT_EQ(sh.step(0.9f, 1.0f), 0.9f);    // rising edge
    EXPECT_FLOAT_EQ(sh.step(-0.2f, 0.45f), 0.9f);
    EXPECT_FLOAT_EQ(sh.step(-0.4f, 0.2f), -0.4f);  // falling edge
}

// The value port is as slow as its clock: the internal clock is slow, an audio-rate clock makes
// the value audio-rate. A mono source is rendered by voice 0 for every voice.
TEST(SampleHoldModule, ValuePortFollowsItsClockAndSource) {
    SampleHoldModule module;
    SampleHoldParams params;
    setUpModule(module, params, 4, 44100);
    FakeSource mono(0, 1);
    FakeSource audioClock(0, 0);
    mono.fill(0.25f);
    for (int v = 0; v < kMaxVoices; ++v) module.connectInput(SampleHoldModule::kAudioInput, &mono.port, v);
    SignalPort* value0 = module.acquireOutput(SampleHoldModule::kValueOutput, 0);
    SignalPort* value2 = module.acquireOutput(SampleHoldModule::kValueOutput, 2);
    module.processBlock();
    EXPECT_EQ(value0->slow, 1);
    EXPECT_EQ(value0->shared, 1);
    EXPECT_EQ(wholeBufferOf(*value2), std::vector<float>(kHistoryLength + kBlock, 0.0f));

    for (int v = 0; v < kMaxVoices; ++v) module.connectInput(SampleHoldModule::kClockInput, &audioClock.port, v);
    module.processBlock();
    EXPECT_EQ(value0->slow, 0);
}

// Releasing the last output leaves silence behind at once, history included.
TEST(SampleHoldModule, LastReleaseLeavesSilence) {
    DirectSampleHold sh;
    SignalPort* clockOut = sh.module.acquireOutput(SampleHoldModule::kClockOutput, 0);
    sh.step(0.5f, 0.0f);
    sh.step(0.5f, 1.0f);
    ASSERT_NE(sh.value->samples[0], 0.0f);
    sh.module.releaseOutput(SampleHoldModule::kValueOutput, 0);
    EXPECT_TRUE(sh.module.isActive());
    sh.module.releaseOutput(SampleHoldModule::kClockOutput, 0);
    EXPECT_FALSE(sh.module.isActive());
    const std::vector<float> silence(kHistoryLength + kBlock, 0.0f);
    EXPECT_EQ(wholeBufferOf(*sh.value), silence);
    EXPECT_EQ(wholeBufferOf(*clockOut), silence);
}

// A period that shrinks (the rate knob turned up) starts the new cycle with one toggle rather
// than a burst of toggles while the counter works its way down.
TEST(SampleHoldModule, FasterRateTogglesOnceThenKeepsTheNewPeriod) {
    SampleHoldModule module;
    SampleHoldParams params;
    setUpModule(module, params, 1, 44100);
    SignalPort* clock = module.acquireOutput(SampleHoldModule::kClockOutput, 0);
    params.rate = 0.01f;  // toggles every 2205000 samples
    module.control(params, SampleHoldModule::kSettingsCode);
    for (int b = 0; b < 2000; ++b) module.processBlock();
    params.rate = 100.0f;  // toggles every 220.5 samples
    module.control(params, SampleHoldModule::kSettingsCode);
    std::vector<float> out;
    for (int b = 0; b < 60; ++b) {
        module.processBlock();
        const std::vector<float> block = blockOf(*clock);
        out.insert(out.end(), block.begin(), block.end());
    }
    const std::vector<std::size_t> toggles = changes(out);
    ASSERT_GE(toggles.size(), 5u);
    for (std::size_t k = 1; k < toggles.size(); ++k)
        EXPECT_NEAR(static_cast<double>(toggles[k] - toggles[k - 1]), 220.5, 1.0);
}
