// How changes reach the engine while it renders: settings messages wait in slots where a newer one
// replaces an older one, everything else waits in order, and both apply at the next block in the
// order they were made. The thread that renders never waits for room.
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <thread>
#include <vector>

#include "SynthEngine.h"

namespace trelmon {
namespace {

ControlMessage tuning(int oscillator, std::int32_t range, float coarse, float width) {
    ControlMessage m;
    m.oscIndex = oscillator;
    m.range = range;
    m.fineTune = 1.0f;
    m.coarseTune = coarse;
    m.width = width;
    return m;
}

TEST(ControlSlots, OnlyMessagesThatSetSettingsWaitInSlotsAndNoTwoTargetsShareOne) {
    struct Case {
        const char* what;
        std::int32_t id;
        ControlMessage message;
        bool slotted;
    };
    auto with = [](auto set) {
        ControlMessage m;
        set(m);
        return m;
    };
    const Case cases[] = {
        {"note", CTRL_NOTE_EVENT, with([](ControlMessage& m) { m.flag = kNoteOnKind; }), false},
        {"play mode silences", CTRL_PLAY_MODE, {}, false},
        {"voice count silences", CTRL_VOICES, {}, false},
        {"sample rate", CTRL_SAMPLE_RATE, {}, false},
        {"detune draws from its generator", CTRL_VOICE_DETUNE, {}, false},
        {"drift", CTRL_DRIFT, {}, false},
        {"sequencer run request", CTRL_SEQ_RUN, {}, false},
        {"sequencer reset request", CTRL_SEQ_RESET, {}, false},
        {"step button", CTRL_SEQ_STEP, {}, false},
        {"aftertouch of the voices playing now", CTRL_AFTERTOUCH, {}, false},
        {"manual gate", CTRL_MANUAL_GATE_ON, {}, false},
        {"tuning of an unknown range keeps the frequency before", CTRL_OSC_TUNING, tuning(0, 7, 0.5f, 0.2f), false},
        {"oscillator 4", CTRL_OSC_MOD, with([](ControlMessage& m) { m.oscIndex = 3; }), false},
        {"channel 8", CTRL_VP_GAIN, with([](ControlMessage& m) { m.channel = 8; }), false},
        {"tracking -1", CTRL_TRACKING, with([](ControlMessage& m) { m.channel = -1; }), false},
        {"step 16", CTRL_SEQ_STEP_VALUE, with([](ControlMessage& m) { m.step = 16; }), false},
        {"id without meaning", 8, {}, false},
        {"id beyond the last", 72, {}, false},
        {"tuning osc 1", CTRL_OSC_TUNING, tuning(0, 3, 0.5f, 0.2f), true},
        {"tuning osc 3", CTRL_OSC_TUNING, tuning(2, 0, 0.5f, 0.2f), true},
        {"modulation osc 2", CTRL_OSC_MOD, with([](ControlMessage& m) { m.oscIndex = 1; }), true},
        {"gain channel 0", CTRL_VP_GAIN, {}, true},
        {"gain channel 7", CTRL_VP_GAIN, with([](ControlMessage& m) { m.channel = 7; }), true},
        {"lag channel 7", CTRL_VP_LAG, with([](ControlMessage& m) { m.channel = 7; }), true},
        {"tracking 4", CTRL_TRACKING, with([](ControlMessage& m) { m.channel = 3; }), true},
        {"step 16 by hand", CTRL_SEQ_STEP_VALUE, with([](ControlMessage& m) { m.step = 15; }), true},
        {"step 16 re-applied", CTRL_SEQ_STEP_VALUE, with([](ControlMessage& m) { m.step = 15; m.flag = 1; }), true},
        {"bus of step 16", CTRL_SEQ_STEP_BUS, with([](ControlMessage& m) { m.step = 15; }), true},
        {"filter", CTRL_FILTER, {}, true},
        {"pitch bend", CTRL_PITCH_BEND, {}, true},
        {"delay", CTRL_DELAY, {}, true},
        {"general", CTRL_GENERAL, {}, true},
    };
    std::set<int> used;
    for (const Case& c : cases) {
        const int slot = ControlSlots::slotOf(c.id, c.message);
        EXPECT_EQ(slot >= 0, c.slotted) << c.what;
        if (slot < 0) continue;
        EXPECT_LT(slot, ControlSlots::kCount) << c.what;
        EXPECT_EQ(ControlSlots::idOf(slot), c.id) << c.what;
        EXPECT_TRUE(used.insert(slot).second) << c.what << " shares a slot";
    }
}

class LiveEngine : public ::testing::Test {
protected:
    void SetUp() override {
        ControlMessage setup;
        setup.channels = 2;
        ASSERT_EQ(engine_.init(setup), 0);
        goLive();
    }
    void TearDown() override { engine_.freeBuffers(); }

    // A rendering session marks audio as live: from now on the changes of other calls wait for
    // the next block instead of applying at once.
    void goLive() {
        ASSERT_TRUE(engine_.beginAudio());
        engine_.endAudio();
    }
    void renderBlock() {
        float left[kBlockSize], right[kBlockSize];
        ASSERT_TRUE(engine_.beginAudio());
        std::int32_t frames = kBlockSize;
        std::int32_t more = 0;
        engine_.processReplacing(left, right, frames, more);
        engine_.endAudio();
    }

    SynthEngine engine_;
};

// A tuning of an unknown range keeps its place in the ordered queue and sets only the width; the
// tunings around it wait in their slot, where the later replaces the earlier.
TEST_F(LiveEngine, SlotsAndTheOrderedQueueApplyInTheOrderTheChangesWereMade) {
    const float a = 261.62f;         // coarse 0.5: unison
    const float b = 2.0f * 261.62f;  // coarse 0.75: an octave up
    struct Step {
        bool known;  // a known range carries a frequency
        float coarse;
        float width;
    };
    struct Case {
        const char* what;
        std::vector<Step> steps;
        float frequency;
        float width;
    };
    const Case cases[] = {
        {"slot, queue, slot", {{true, 0.5f, 0.3f}, {false, 0.0f, 0.6f}, {true, 0.75f, 0.1f}}, b, 0.1f},
        {"slot, slot, queue", {{true, 0.5f, 0.3f}, {true, 0.75f, 0.1f}, {false, 0.0f, 0.6f}}, b, 0.6f},
        {"queue, slot", {{false, 0.0f, 0.6f}, {true, 0.5f, 0.3f}}, a, 0.3f},
        {"the later of two in a slot", {{true, 0.75f, 0.1f}, {true, 0.5f, 0.3f}}, a, 0.3f},
    };
    for (const Case& c : cases) {
        engine_.control(tuning(1, 3, 0.25f, 0.9f), CTRL_OSC_TUNING);
        renderBlock();
        for (const Step& step : c.steps) engine_.control(tuning(1, step.known ? 3 : 7, step.coarse, step.width), CTRL_OSC_TUNING);
        renderBlock();
        EXPECT_FLOAT_EQ(engine_.settings().oscFrequency[1], c.frequency) << c.what;
        EXPECT_FLOAT_EQ(engine_.settings().oscPulseWidth[1], c.width) << c.what;
    }
}

// Between two of its blocks the thread that renders may queue more than the queue holds (a host
// that automates on its audio thread with tiny blocks): it applies what waits itself.
TEST_F(LiveEngine, TheThreadThatRendersNeverWaitsForRoom) {
    for (int i = 0; i < 5001; ++i) engine_.control(ControlMessage{}, i % 2 == 0 ? CTRL_MANUAL_GATE_ON : CTRL_MANUAL_GATE_OFF);
    renderBlock();
    EXPECT_EQ(engine_.audioThreadWaits(), 0u);
    EXPECT_EQ(engine_.voiceGate(0), kGateOn);
}

// Two threads change settings and queue messages while a third renders: whatever the interleaving,
// the last change each thread made is what the engine holds once the next block has rendered.
TEST_F(LiveEngine, EveryThreadsLastChangeWinsWhileAnotherThreadRenders) {
    constexpr int kChanges = 3999;  // a multiple of 3: the last tuning is of an unknown range
    std::atomic<int> producing{2};
    std::thread renderer([&] {
        float left[kBlockSize], right[kBlockSize];
        while (producing.load() > 0) {
            if (!engine_.beginAudio()) continue;
            std::int32_t frames = kBlockSize;
            std::int32_t more = 0;
            engine_.processReplacing(left, right, frames, more);
            engine_.endAudio();
        }
    });
    std::thread mixer([&] {
        ControlMessage m;
        for (int i = 1; i <= kChanges; ++i) {
            m.amount[0] = static_cast<float>(i) / kChanges;
            m.amount[1] = 1.0f - m.amount[0];
            m.amount[2] = static_cast<float>(i % 7) / 7.0f;
            engine_.control(m, CTRL_MIXER);
        }
        producing.fetch_sub(1);
    });
    std::thread tuner([&] {
        // Known ranges wait in the slot, unknown ones in the queue; the last is an unknown one.
        for (int i = 1; i <= kChanges; ++i) {
            const float width = static_cast<float>(i) / (2 * kChanges);
            engine_.control(tuning(2, i % 3 == 0 ? 7 : 3, i % 2 == 0 ? 0.75f : 0.5f, width), CTRL_OSC_TUNING);
            ControlMessage general;
            general.fineTune = 1.0f + width;
            engine_.control(general, CTRL_GENERAL);
        }
        producing.fetch_sub(1);
    });
    mixer.join();
    tuner.join();
    renderer.join();
    renderBlock();

    const EngineSettings& s = engine_.settings();
    EXPECT_FLOAT_EQ(s.mixAmount1, 1.0f);
    EXPECT_FLOAT_EQ(s.mixAmount2, 0.0f);
    EXPECT_FLOAT_EQ(s.pan, static_cast<float>(kChanges % 7) / 7.0f);
    EXPECT_FLOAT_EQ(s.oscPulseWidth[2], 0.5f);
    // The last known range came with the change before the last (even: an octave up).
    EXPECT_FLOAT_EQ(s.oscFrequency[2], 2.0f * 261.62f);
    EXPECT_FLOAT_EQ(s.generalTune, 1.5f);
    EXPECT_EQ(engine_.audioThreadWaits(), 0u);
}

}  // namespace
}  // namespace trelmon
