// The control router on its own: messages become the settings that the renderer sends on to
// every voice, clamped where a message can carry anything.
#include <gtest/gtest.h>

#include <cmath>

#include "ControlRouter.h"
#include "EngineSignals.h"
#include "EngineTables.h"
#include "ModuleRack.h"
#include "VoiceAllocator.h"

namespace trelmon {
namespace {

// Fixture for the router: builds the shared tables, a rack at 44100 Hz, signal buffers and a
// keyboard, then frees them in reverse order in TearDown.
class RouterTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tables_.build());
        ASSERT_TRUE(rack_.init(tables_, 3, 44100));
        // The signal buffers take their sizes from the rack's history and block lengths, so the
        // rack has to be initialised first.
        ASSERT_TRUE(signals_.allocate(rack_.historyLength(), rack_.blockLength()));
        settings_.reset();
        keyboard_.setRate(44.1f, rack_.blockLength());
        keyboard_.reset();
    }
    void TearDown() override {
        rack_.freeBuffers();
        signals_.release();
        tables_.release();
    }

    EngineTables tables_;
    EngineSignals signals_;
    ModuleRack rack_;
    // Members are built in the order they are declared, so the keyboard and the router must stay
    // below the members they hold references to.
    VoiceAllocator keyboard_{rack_, signals_, tables_};
    EngineSettings settings_;
    ControlRouter router_{rack_, keyboard_, settings_, tables_};
};

// With fine 1 and range 3, coarse 0.5 gives 261.62 Hz and coarse 0 to 1 runs from a quarter to
// four times that; coarse 0.99 lands 23 semitones up. Ranges 1 and 5 sit two octaves either side
// of range 3. Range 0 sets the free-running flag and takes coarse directly as the frequency, with
// 0 becoming 0.0001.
TEST_F(RouterTest, OscillatorTuningFollowsRangeFineAndCoarse) {
    const struct {
        std::int32_t range;
        float fine, coarse;
        double expected;
        std::int32_t freeRunning;
    } cases[] = {
        {3, 1.0f, 0.5f, 261.62, 0},
        {3, 1.0f, 0.99f, 261.62 * std::pow(2.0, 23.0 / 12.0), 0},
        {3, 1.0f, 1.0f, 261.62 * 4.0, 0},
        {3, 1.0f, 0.0f, 261.62 / 4.0, 0},
        {1, 1.0f, 0.5f, 261.62 * 0.25, 0},
        {5, 1.0f, 0.5f, 261.62 * 4.0, 0},
        {3, 1.01f, 0.5f, 261.62 * 1.01, 0},
        {0, 1.0f, 0.0f, 0.0001, 1},
        {0, 1.0f, 12.5f, 12.5, 1},
    };
    // Each case targets oscillator 1 and allows a relative error of 1e-5.
    for (const auto& c : cases) {
        ControlMessage m;
        m.oscIndex = 1;
        m.range = c.range;
        m.fineTune = c.fine;
        m.coarseTune = c.coarse;
        m.width = 0.3f;
        router_.apply(m, CTRL_OSC_TUNING);
        EXPECT_NEAR(settings_.oscFrequency[1], c.expected, c.expected * 1e-5) << "range " << c.range << " coarse " << c.coarse;
        EXPECT_EQ(settings_.oscFreeRunning[1], c.freeRunning);
        EXPECT_FLOAT_EQ(settings_.oscPulseWidth[1], 0.3f);
    }
    // The other oscillators keep their start values.
    EXPECT_FLOAT_EQ(settings_.oscFrequency[0], kOscillatorBaseFrequency);
    EXPECT_FLOAT_EQ(settings_.oscPulseWidth[2], 0.2f);
}

// Index 99 is held at the last oscillator, 2, and width 5 at 0.99. A NaN fine tune would give a
// NaN frequency, so the earlier value is kept.
TEST_F(RouterTest, HostileTuningClampsTheIndexAndWidthAndKeepsAFiniteFrequency) {
    ControlMessage m;
    m.oscIndex = 99;
    m.range = 3;
    m.fineTune = 1.0f;
    m.coarseTune = std::nanf("");
    m.width = 5.0f;
    router_.apply(m, CTRL_OSC_TUNING);
    EXPECT_NEAR(settings_.oscFrequency[2], 261.62 / 4.0, 1e-3);  // NaN coarse reads index 0
    EXPECT_FLOAT_EQ(settings_.oscPulseWidth[2], 0.99f);
    const float before = settings_.oscFrequency[2];
    m.fineTune = std::nanf("");
    router_.apply(m, CTRL_OSC_TUNING);
    EXPECT_EQ(settings_.oscFrequency[2], before);  // a frequency that is not a number is refused
    m.range = 7;  // no such range: frequency and flag stay
    m.fineTune = 1.0f;
    router_.apply(m, CTRL_OSC_TUNING);
    EXPECT_EQ(settings_.oscFrequency[2], before);
}

// Gain is in decibels: -6 dB becomes 10^(-6/20), about 0.501. Each dry gain is one minus dry/wet,
// held at 0 or above. A NaN mix amount becomes 0, and a NaN pan becomes the centre, 0.5.
TEST_F(RouterTest, EngineSettingsTakeTheirMessages) {
    ControlMessage m;
    m.amount[0] = 0.5f;
    router_.apply(m, CTRL_EXTERNAL_AUDIO);
    EXPECT_FLOAT_EQ(settings_.externalGain, 1.0f);  // the input gain runs to 2
    m.fineTune = 1.5f;
    m.gain = -6.0f;
    router_.apply(m, CTRL_GENERAL);
    EXPECT_FLOAT_EQ(settings_.generalTune, 1.5f);
    EXPECT_NEAR(settings_.volumeTarget, std::pow(10.0, -0.3), 1e-6);
    m.dryWet = 0.25f;
    m.flag = 1;
    router_.apply(m, CTRL_DELAY);
    EXPECT_EQ(settings_.delayOn, 1);
    EXPECT_FLOAT_EQ(settings_.delayDryGain, 0.75f);
    m.dryWet = 7.0f;  // out of range: no dry signal at all, never a negative one
    router_.apply(m, CTRL_CHORUS);
    EXPECT_EQ(settings_.chorusOn, 1);
    EXPECT_FLOAT_EQ(settings_.chorusDryGain, 0.0f);
    m.amount[0] = std::nanf("");
    m.amount[1] = 0.3f;
    m.amount[2] = std::nanf("");
    router_.apply(m, CTRL_MIXER);
    EXPECT_EQ(settings_.mixAmount1, 0.0f);
    EXPECT_FLOAT_EQ(settings_.mixAmount2, 0.3f);
    EXPECT_FLOAT_EQ(settings_.pan, 0.5f);
}

}  // namespace
}  // namespace trelmon
