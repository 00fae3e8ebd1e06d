// The electronic switch: A above the clock's adaptive upper threshold, B below the lower one,
// the previous choice in between, through a 0.1 ms smoother.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "ElectronicSwitchModule.h"
#include "UtilityModuleRig.h"

using namespace trelmon;
using namespace utilityrig;

// Patched as in a real patch: the sample and hold's clock switches between the modulation wheel
// (A) and the host audio (B).
TEST(ElectronicSwitchModule, ClockChoosesBetweenAAndB) {
    EngineRig rig;
    rig.external = [](std::int64_t) { return -0.3f; };
    rig.connect(OUTPUT_MOLETTE, IN_A_ELECT_SWITCH);
    rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_B_ELECT_SWITCH);
    rig.connect(OUTPUT_CLOCK_SAMPLE_HOLD, IN_CLK_ELECT_SWITCH);
    rig.showLeft(OUTPUT_ELECT_SWITCH);
    rig.showRight(OUTPUT_CLOCK_SAMPLE_HOLD);
    rig.send(CTRL_MOD_WHEEL, [](ControlMessage& m) { m.modWheel = 0.7f; });
    rig.send(CTRL_SAMPLE_HOLD, [](ControlMessage& m) {
        m.rate = 10.0f;
        m.amount[0] = 1.0f;
    });
    std::vector<float> out, clock;
    rig.render(1100, &out, &clock);
    const std::vector<std::size_t> toggles = changes(clock);
    ASSERT_GE(toggles.size(), 20u);
    // Until the clock first moves its range is a single point and it sits between the
    // thresholds: the output keeps the initial 0.
    EXPECT_EQ(out[toggles[0] - 1], 0.0f);
    for (std::size_t k = 0; k + 1 < toggles.size(); ++k) {
        const float expected = clock[toggles[k]] > 0.5f ? 0.7f : -0.3f;
        EXPECT_NEAR(out[toggles[k] + 100], expected, 1e-5f) << "half cycle " << k;
        EXPECT_NEAR(out[toggles[k + 1] - 1], expected, 1e-5f) << "half cycle " << k;
    }
}

namespace {

struct DirectSwitch {
    DirectSwitch() {
        setUpModule(module, params, 1, 44100);
        for (int v = 0; v < kMaxVoices; ++v) {
            module.connectInput(ElectronicSwitchModule::kInputA, &a.port, v);
            module.connectInput(ElectronicSwitchModule::kInputB, &b.port, v);
            module.connectInput(ElectronicSwitchModule::kClockInput, &clock.port, v);
        }
        out = module.acquireOutput(ElectronicSwitchModule::kOutput, 0);
        a.fill(1.0f);
        b.fill(-1.0f);
    }
    // One block with the clock at `first` for its first sample and `rest` after it; returns the
    // settled output at the end of the block.
    float step(float first, float rest) {
        clock.fill(rest);
        clock.block()[0] = first;
        module.processBlock();
        return out->samples[kBlock - 1];
    }

    ElectronicSwitchModule module;
    ElectronicSwitchParams params;
    FakeSource a{1, 0};
    FakeSource b{1, 0};
    FakeSource clock{1, 0};
    SignalPort* out = nullptr;
};

}  // namespace

// A clock that swings between 0.6 and 0.8 never reaches 0: the thresholds sit 0.05 either side
// of the middle of the range seen so far (from each block's first sample).
TEST(ElectronicSwitchModule, ThresholdsAdaptToTheClockRange) {
    DirectSwitch sw;
    EXPECT_NEAR(sw.step(0.6f, 0.8f), 1.0f, 1e-3f);   // range 0.6: upper 0.65, 0.8 selects A
    EXPECT_NEAR(sw.step(0.8f, 0.72f), 1.0f, 1e-3f);  // range 0.6-0.8: 0.72 lies in the hysteresis
    EXPECT_NEAR(sw.step(0.72f, 0.64f), -1.0f, 1e-3f);  // below the lower threshold 0.65: B
    EXPECT_NEAR(sw.step(0.64f, 0.68f), -1.0f, 1e-3f);  // back into the hysteresis: still B
    EXPECT_NEAR(sw.step(0.68f, 0.76f), 1.0f, 1e-3f);   // above 0.75: A
}

// The output glides to the new choice with the 0.1 ms coefficient, per sample.
TEST(ElectronicSwitchModule, SwitchingGlidesWithTheSmoother) {
    DirectSwitch sw;
    sw.step(0.0f, 1.0f);
    sw.step(1.0f, 1.0f);
    ASSERT_NEAR(sw.out->samples[kBlock - 1], 1.0f, 1e-6f);
    sw.step(1.0f, 0.0f);
    const double k = 1.0 - std::exp(-1.0 / (0.01 * 441.0));
    for (int i = 1; i < 20; ++i)
        EXPECT_NEAR(sw.out->samples[i], -1.0 + 2.0 * std::pow(1.0 - k, i), 1e-5) << i;
}

// A missing input counts as 0; the port is as slow and as shared as its inputs.
TEST(ElectronicSwitchModule, MissingInputReadsZeroAndPortFollowsInputs) {
    DirectSwitch sw;
    for (int v = 0; v < kMaxVoices; ++v) sw.module.disconnectInput(ElectronicSwitchModule::kInputB, v);
    sw.step(0.0f, 1.0f);
    EXPECT_NEAR(sw.step(1.0f, 1.0f), 1.0f, 1e-3f);
    EXPECT_NEAR(sw.step(1.0f, 0.0f), 0.0f, 1e-3f);
    EXPECT_EQ(sw.out->slow, 1);

    FakeSource audio(0, 1);
    for (int v = 0; v < kMaxVoices; ++v) sw.module.connectInput(ElectronicSwitchModule::kInputB, &audio.port, v);
    sw.step(0.0f, 0.0f);
    EXPECT_EQ(sw.out->slow, 0);  // one audio-rate input makes the output audio-rate
    EXPECT_EQ(sw.out->shared, 0);
    sw.a.port.shared = 1;
    sw.step(0.0f, 0.0f);
    EXPECT_EQ(sw.out->shared, 1);  // shared only when both are
}

// Reconnecting the clock forgets the range learnt from the old one.
TEST(ElectronicSwitchModule, ReconnectedClockLearnsItsRangeAfresh) {
    DirectSwitch sw;
    sw.step(0.0f, 0.0f);
    sw.step(1.0f, 1.0f);  // range 0-1: thresholds 0.45 / 0.55
    EXPECT_NEAR(sw.step(1.0f, 0.5f), 1.0f, 1e-3f);
    for (int v = 0; v < kMaxVoices; ++v) sw.module.connectInput(ElectronicSwitchModule::kClockInput, &sw.clock.port, v);
    // Fresh range 0.5..0.5 after the first sample: 0.4 is below 0.45 and selects B.
    EXPECT_NEAR(sw.step(0.5f, 0.4f), -1.0f, 1e-3f);
}
