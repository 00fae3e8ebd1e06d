// The sequencer: its clock (free, on the host's tempo, modulated), starting, stopping, stepping
// by hand and by inputs, the step values and buses on its ten outputs, random order, the two
// rows of 8, and the step lamps.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SequencerModule.h"
#include "UtilityModuleRig.h"

using namespace trelmon;
using namespace utilityrig;

namespace {

struct Clock {
    float rate = 1.0f;
    float width = 0.5f;
    std::int32_t sixteenSteps = 1;
    std::int32_t random = 0;
    std::int32_t startMode = 1;
    std::int32_t bus3Mode = 1;
    float fm = 0.0f;
    float pwm = 0.0f;
    std::int32_t sync = 0;
    float tempo = 120.0f;
    std::int32_t ratio = 1;
};

void setClock(EngineRig& rig, const Clock& c) {
    rig.send(CTRL_SEQ_CLOCK, [&c](ControlMessage& m) {
        m.rate = c.rate;
        m.width = c.width;
        m.flag = c.sixteenSteps;
        m.random = c.random;
        m.link = c.startMode;
        m.busMode = c.bus3Mode;
        m.amount[0] = c.fm;
        m.amount[1] = c.pwm;
        m.tempoSync = c.sync;
        m.tempo = c.tempo;
        m.tempoRatio = c.ratio;
    });
}

// flag 1: as while a preset is re-applied, the current step stays where it is.
void setStepValue(EngineRig& rig, std::int32_t step, float value, std::int32_t flag = 1) {
    rig.send(CTRL_SEQ_STEP_VALUE, [=](ControlMessage& m) {
        m.step = step;
        m.stepValue = value;
        m.flag = flag;
    });
}

void setStepBus(EngineRig& rig, std::int32_t step, std::int32_t bus) {
    rig.send(CTRL_SEQ_STEP_BUS, [=](ControlMessage& m) {
        m.step = step;
        m.busMode = bus;
    });
}

void stepButton(EngineRig& rig, bool held) {
    rig.send(CTRL_SEQ_STEP, [held](ControlMessage& m) { m.flag = held ? 1 : 0; });
}

void hold(EngineRig& rig, bool on) {
    rig.send(CTRL_HOLD, [on](ControlMessage& m) { m.flag = on ? 1 : 0; });
}

std::vector<int> litLamps(const SynthEngine& engine) {
    std::vector<int> lit;
    for (int k = -2; k < 20; ++k)
        if (engine.isStepLampOn(k)) lit.push_back(k);
    return lit;
}

int currentStep(const SynthEngine& engine) {
    const std::vector<int> lit = litLamps(engine);
    return lit.empty() ? -1 : lit.front();
}

// The value of each block (its last sample) of a rendered channel.
std::vector<float> perBlock(const std::vector<float>& samples) {
    std::vector<float> blocks;
    for (std::size_t i = kBlock - 1; i < samples.size(); i += kBlock) blocks.push_back(samples[i]);
    return blocks;
}

// Blocks at which a per-block 0/1 signal rises.
std::vector<int> rises(const std::vector<float>& blocks) {
    std::vector<int> at;
    for (std::size_t b = 1; b < blocks.size(); ++b)
        if (blocks[b] > 0.5f && blocks[b - 1] < 0.5f) at.push_back(static_cast<int>(b));
    return at;
}

const double kBlockMs = 1000.0 * kBlock / 44100.0;

}  // namespace

// Set up and never started: A and B 0, clock 0, every step on bus 2, position 1 on step 0.
TEST(SequencerModule, FreshSequencerOutputs) {
    struct Case {
        std::int32_t output;
        float expected;
    };
    const Case cases[] = {
        {OUTPUT_A_SEQUENCER, 0.0f},          {OUTPUT_B_SEQUENCER, 0.0f},
        {OUTPUT_QUANTIZED_A_SEQUENCER, 0.0f}, {OUTPUT_QUANTIZED_B_SEQUENCER, 0.0f},
        {OUTPUT_CLOCK_SEQUENCER, 0.0f},      {OUTPUT_CLOCK_GATE_SEQUENCER, 0.0f},
        {OUTPUT_GATE_BUS1_SEQUENCER, 0.0f},  {OUTPUT_GATE_BUS2_SEQUENCER, 1.0f},
        {OUTPUT_GATE_BUS3_SEQUENCER, 0.0f},  {OUTPUT_POSITION1_SEQUENCER, 1.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EngineRig rig;
        rig.showLeft(c.output);
        for (float x : rig.renderLeft(3)) ASSERT_EQ(x, c.expected);
    }
}

// A start raises the clock in the same block without moving the step; at 1 Hz and width 0.5 the
// clock falls in the block where the phase reaches 500 ms, and the next step comes, with the
// clock rising again, in the block where it reaches 1000 ms.
TEST(SequencerModule, StartRunsTheClockFromTheCurrentStep) {
    EngineRig rig;
    rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
    rig.showRight(OUTPUT_POSITION1_SEQUENCER);
    setClock(rig, Clock{});
    rig.send(CTRL_SEQ_RUN);
    std::vector<float> left, right;
    rig.render(1100, &left, &right);
    const std::vector<float> clock = perBlock(left);
    const std::vector<float> first = perBlock(right);
    // Block b ends with the phase at (b + 1) blocks.
    const int fall = static_cast<int>(std::ceil(500.0 / kBlockMs)) - 1;
    const int rise = static_cast<int>(std::ceil(1000.0 / kBlockMs)) - 1;
    ASSERT_EQ(fall, 501);
    ASSERT_EQ(rise, 1002);
    for (int b = 0; b < 1100; ++b) {
        const float expectedClock = (b < fall || b >= rise) ? 1.0f : 0.0f;
        ASSERT_EQ(clock[static_cast<std::size_t>(b)], expectedClock) << "block " << b;
        ASSERT_EQ(first[static_cast<std::size_t>(b)], b < rise ? 1.0f : 0.0f) << "block " << b;
    }
    EXPECT_EQ(currentStep(rig.engine), 1);
}

// Width 0 still gives a pulse of two blocks at every advance; the one at the start is a block
// shorter, as the start block already counts towards it.
TEST(SequencerModule, NarrowestPulseLastsTwoBlocks) {
    EngineRig rig;
    rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
    Clock clock;
    clock.rate = 10.0f;
    clock.width = 0.0f;
    setClock(rig, clock);
    rig.send(CTRL_SEQ_RUN);
    const std::vector<float> blocks = perBlock(rig.renderLeft(600));
    std::vector<int> runs;
    int length = 0;
    for (float x : blocks) {
        if (x > 0.5f) {
            ++length;
        } else if (length > 0) {
            runs.push_back(length);
            length = 0;
        }
    }
    ASSERT_GE(runs.size(), 5u);
    EXPECT_EQ(runs[0], 1);
    for (std::size_t k = 1; k < runs.size(); ++k) EXPECT_EQ(runs[k], 2) << "pulse " << k;
}

// The clock period: free, on the host's tempo, and shortened by the FM input, either by the
// snapped ratio (FM 1 or more with an amount in a ratio window) or by 64^(x a).
TEST(SequencerModule, ClockPeriodFreeSyncedAndModulated) {
    struct Case {
        const char* name;
        Clock clock;
        std::int32_t fmSource;  // -1: none
        double periodMs;
    };
    auto clockOf = [](float rate, std::int32_t sync, float tempo, std::int32_t ratio, float fm) {
        Clock c;
        c.rate = rate;
        c.sync = sync;
        c.tempo = tempo;
        c.ratio = ratio;
        c.fm = fm;
        return c;
    };
    const Case cases[] = {
        {"free 4 Hz", clockOf(4.0f, 0, 120.0f, 1, 0.0f), -1, 250.0},
        {"120 bpm ratio 1", clockOf(0.0f, 1, 120.0f, 1, 0.0f), -1, 500.0},
        {"120 bpm ratio -2", clockOf(0.0f, 1, 120.0f, -2, 0.0f), -1, 1000.0},
        {"150 bpm ratio 3", clockOf(0.0f, 1, 150.0f, 3, 0.0f), -1, 1000.0 / 7.5},
        {"FM 1.0, amount 0.5: ratio 8", clockOf(1.0f, 0, 120.0f, 1, 0.5f), OUTPUT_FOOT_SWITCH, 125.0},
        {"FM 0.5, amount 0.5: 64^0.25", clockOf(1.0f, 0, 120.0f, 1, 0.5f), OUTPUT_MOLETTE, 1000.0 / std::pow(64.0, 0.25)},
        {"FM 1.0, amount 0.3: 64^0.3", clockOf(1.0f, 0, 120.0f, 1, 0.3f), OUTPUT_FOOT_SWITCH, 1000.0 / std::pow(64.0, 0.3)},
        {"FM 1.0, amount 0.17: ratio 2", clockOf(1.0f, 0, 120.0f, 1, 0.17f), OUTPUT_FOOT_SWITCH, 500.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
        setClock(rig, c.clock);
        if (c.fmSource >= 0) rig.connect(c.fmSource, IN_CLOCK_FM_SEQUENCEUR);
        hold(rig, true);
        rig.send(CTRL_MOD_WHEEL, [](ControlMessage& m) { m.modWheel = 0.5f; });
        rig.send(CTRL_SEQ_RUN);
        const int blocks = static_cast<int>(6.5 * c.periodMs / kBlockMs);
        const std::vector<int> at = rises(perBlock(rig.renderLeft(blocks)));
        ASSERT_GE(at.size(), 5u);
        const double mean = (at.back() - at.front()) * kBlockMs / static_cast<double>(at.size() - 1);
        EXPECT_NEAR(mean, c.periodMs, kBlockMs);
    }
}

// The steps' values reach A and B through the 0.1 ms smoother; a step value sent while stopped
// (flag 0) makes its step current, in 8-step mode its partner in the first row.
TEST(SequencerModule, StepValuesOnAAndBInBothRowModes) {
    EngineRig rig;
    rig.showLeft(OUTPUT_A_SEQUENCER);
    rig.showRight(OUTPUT_B_SEQUENCER);
    for (int k = 0; k < kSequencerSteps; ++k) setStepValue(rig, k, (k - 7.5f) / 10.0f);
    std::vector<float> a, b;
    rig.render(2, &a, &b);
    EXPECT_NEAR(a.back(), -0.75f, 1e-6f);  // still on step 0
    EXPECT_NEAR(b.back(), -0.75f, 1e-6f);

    setStepValue(rig, 11, 0.35f, 0);
    a.clear();
    b.clear();
    rig.render(1, &a, &b);
    EXPECT_NEAR(a.back(), 0.35f, 1e-4f);  // a block of glide: within e^-10 of the jump
    EXPECT_NEAR(b.back(), 0.35f, 1e-4f);
    EXPECT_EQ(litLamps(rig.engine), std::vector<int>{11});

    // Into 8-step mode while standing on step 11: step 3 becomes current, B reads step 11.
    Clock eight;
    eight.sixteenSteps = 0;
    setClock(rig, eight);
    a.clear();
    b.clear();
    rig.render(1, &a, &b);
    EXPECT_NEAR(a.back(), -0.45f, 1e-4f);
    EXPECT_NEAR(b.back(), 0.35f, 1e-4f);
    EXPECT_EQ(litLamps(rig.engine), (std::vector<int>{3, 11}));

    // Selecting step 13 in 8-step mode makes step 5 current.
    setStepValue(rig, 13, 0.55f, 0);
    rig.render(1);
    EXPECT_EQ(litLamps(rig.engine), (std::vector<int>{5, 13}));

    // Running in 8-step mode only plays steps 0-7, their partners lit with them.
    eight.rate = 50.0f;
    setClock(rig, eight);
    rig.send(CTRL_SEQ_RUN);
    for (int block = 0; block < 400; ++block) {
        rig.render(1);
        const std::vector<int> lit = litLamps(rig.engine);
        ASSERT_EQ(lit.size(), 2u);
        ASSERT_LT(lit[0], 8);
        ASSERT_EQ(lit[1], lit[0] + 8);
    }
}

// A and B glide to a new value with the 0.1 ms one-pole smoother (0.20289 per sample at 44.1
// kHz), at every rate.
TEST(SequencerModule, OutputsGlideWithTheTenthOfAMillisecondSmoother) {
    for (float sampleRate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(sampleRate);
        EngineRig rig(sampleRate);
        rig.showLeft(OUTPUT_A_SEQUENCER);
        rig.render(1);
        setStepValue(rig, 0, 0.8f);
        const std::vector<float> a = rig.renderLeft(1);
        const double c = 1.0 - std::exp(-1.0 / (0.1 * sampleRate / 1000.0));
        if (sampleRate == 44100.0f) {
            EXPECT_NEAR(c, 0.20289, 1e-5);
        }
        for (int i = 0; i < 10; ++i) EXPECT_NEAR(a[static_cast<std::size_t>(i)], 0.8 * (1.0 - std::pow(1.0 - c, i + 1)), 1e-6) << i;
    }
}

// Held while stopped, the step button advances once and keeps the clock high until released;
// held while running, it advances again each time the gate has fallen.
TEST(SequencerModule, StepButtonAdvancesByHand) {
    EngineRig rig;
    rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
    Clock clock;
    clock.width = 0.0f;
    setClock(rig, clock);
    rig.render(1);
    stepButton(rig, true);
    const std::vector<float> held = perBlock(rig.renderLeft(10));
    for (float x : held) EXPECT_EQ(x, 1.0f);
    EXPECT_EQ(currentStep(rig.engine), 1);
    stepButton(rig, false);
    EXPECT_EQ(perBlock(rig.renderLeft(3)), std::vector<float>(3, 0.0f));
    EXPECT_EQ(currentStep(rig.engine), 1);

    // Running slowly (1 Hz): the held button advances every three blocks (two high, one low).
    rig.send(CTRL_SEQ_RUN);
    rig.render(3);
    const int before = currentStep(rig.engine);
    stepButton(rig, true);
    const std::vector<float> running = perBlock(rig.renderLeft(9));
    EXPECT_EQ(running, (std::vector<float>{1, 1, 0, 1, 1, 0, 1, 1, 0}));
    EXPECT_EQ(currentStep(rig.engine), before + 3);
}

// The level inputs: a rising step input advances one step with a one-block pulse; the reset
// input returns to step 0; the on and off inputs start and stop; the on/off input follows its
// level in start-switch mode 1 and toggles on every change in mode 0.
TEST(SequencerModule, LevelInputsStepResetStartAndStop) {
    {
        SCOPED_TRACE("step input");
        EngineRig rig;
        rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
        rig.connect(OUTPUT_FOOT_SWITCH, IN_TRIGG_STEP_SEQUENCEUR);
        setClock(rig, Clock{});
        rig.render(2);
        hold(rig, true);
        EXPECT_EQ(perBlock(rig.renderLeft(4)), (std::vector<float>{1, 0, 0, 0}));
        EXPECT_EQ(currentStep(rig.engine), 1);
        hold(rig, false);
        rig.render(2);
        hold(rig, true);
        rig.render(2);
        EXPECT_EQ(currentStep(rig.engine), 2);
    }
    {
        SCOPED_TRACE("reset input");
        EngineRig rig;
        rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
        rig.connect(OUTPUT_FOOT_SWITCH, IN_TRIGG_RESET_SEQUENCEUR);
        setStepValue(rig, 6, 0.0f, 0);
        rig.render(2);
        ASSERT_EQ(currentStep(rig.engine), 6);
        hold(rig, true);
        // The reset raises the gate, and a stopped clock lets it fall in the same block.
        EXPECT_EQ(perBlock(rig.renderLeft(1)), std::vector<float>{0});
        EXPECT_EQ(currentStep(rig.engine), 0);
    }
    struct Case {
        const char* name;
        std::int32_t input;
        std::int32_t startMode;
        std::vector<bool> levels;     // foot switch per phase
        std::vector<bool> running;    // expected afterwards
    };
    const Case cases[] = {
        {"on input", IN_TRIGG_ON_SEQUENCEUR, 1, {true, false, true}, {true, true, true}},
        {"on/off input, mode 1", IN_TRIGG_ON_OFF_SEQUENCEUR, 1, {true, false, true}, {true, false, true}},
        {"on/off input, mode 0", IN_TRIGG_ON_OFF_SEQUENCEUR, 0, {true, false, true, false}, {true, false, true, false}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
        rig.connect(OUTPUT_FOOT_SWITCH, c.input);
        Clock clock;
        clock.rate = 20.0f;
        clock.startMode = c.startMode;
        setClock(rig, clock);
        for (std::size_t k = 0; k < c.levels.size(); ++k) {
            hold(rig, c.levels[k]);
            rig.render(1);
            const int step = currentStep(rig.engine);
            rig.render(200);  // four periods
            EXPECT_EQ(currentStep(rig.engine) != step, c.running[k]) << "phase " << k;
        }
    }
    {
        SCOPED_TRACE("off input");
        EngineRig rig;
        rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
        rig.connect(OUTPUT_FOOT_SWITCH, IN_TRIGG_OFF_SEQUENCEUR);
        Clock clock;
        clock.rate = 20.0f;
        setClock(rig, clock);
        rig.send(CTRL_SEQ_RUN);
        rig.render(100);
        hold(rig, true);
        rig.render(1);
        const int step = currentStep(rig.engine);
        EXPECT_EQ(perBlock(rig.renderLeft(200)), std::vector<float>(200, 0.0f));
        EXPECT_EQ(currentStep(rig.engine), step);
    }
}

// Quantized outputs: the step value (or input) to the nearest semitone on the 1/48 scale, halves
// away from zero, plus the keyboard voltage latched at the last advance or reset.
TEST(SequencerModule, QuantizedOutputsAddTheLatchedKeyboard) {
    EngineRig rig;
    rig.mono();
    rig.connect(OUTPUT_KEYBOARD_VOLTAGE1, IN_KEYBOARD_SEQUENCEUR);
    rig.showLeft(OUTPUT_QUANTIZED_A_SEQUENCER);
    rig.showRight(OUTPUT_QUANTIZED_B_SEQUENCER);
    setStepValue(rig, 0, 0.5f);
    rig.noteOn(72);  // keyboard voltage 1 = 0.25
    std::vector<float> a, b;
    rig.render(2, &a, &b);
    EXPECT_FLOAT_EQ(a.back(), 0.25f);  // 12/48; nothing latched yet
    rig.send(CTRL_SEQ_RESET);
    a.clear();
    rig.render(1, &a);
    EXPECT_FLOAT_EQ(a.back(), 0.5f);  // 12/48 + 0.25

    rig.noteOn(48);  // keyboard voltage 1 = -0.25, taken at the next step or reset
    a.clear();
    rig.render(2, &a);
    EXPECT_FLOAT_EQ(a.back(), 0.5f);
    rig.send(CTRL_SEQ_RESET);
    a.clear();
    rig.render(1, &a);
    EXPECT_FLOAT_EQ(a.back(), 0.0f);

    // With input B patched, quantized B follows the input sample by sample.
    rig.external = [](std::int64_t n) { return n % 2 ? 0.3f : -0.5f / 24.0f; };
    rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_B_SEQUENCEUR);
    b.clear();
    rig.render(4, nullptr, &b);
    EXPECT_FLOAT_EQ(b[b.size() - 1], 7.0f / 48.0f - 0.25f);   // 24 x 0.3 = 7.2 -> 7
    EXPECT_FLOAT_EQ(b[b.size() - 2], -1.0f / 48.0f - 0.25f);  // -0.5 -> -1
}

// Random order follows the logistic map from 0.0001: step = integer part of (x 15 + 0.5), or of
// (x 7 + 0.5) in 8-step mode.
TEST(SequencerModule, RandomOrderFollowsTheLogisticMap) {
    for (std::int32_t sixteen : {1, 0}) {
        SCOPED_TRACE(sixteen);
        EngineRig rig;
        rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
        Clock clock;
        clock.random = 1;
        clock.sixteenSteps = sixteen;
        setClock(rig, clock);
        double x = 0.0001;
        for (int k = 0; k < 40; ++k) {
            stepButton(rig, true);
            rig.render(1);
            stepButton(rig, false);
            rig.render(1);
            x = 4.0 * x * (1.0 - x);
            if (x == 0.0) x = 1e-11;
            if (x == 1.0) x = 0.99999999999;
            const int expected = static_cast<int>(x * (sixteen ? 15.0 : 7.0) + 0.5);
            ASSERT_EQ(currentStep(rig.engine), expected) << "advance " << k;
        }
    }
}

// Bus outputs show the current step's bus; in 8-step mode a step and its partner both count.
// The clock gate passes the clock on bus-1 steps only.
TEST(SequencerModule, BusOutputsFollowTheCurrentStep) {
    struct Case {
        std::int32_t output;
        std::vector<float> perStep;  // steps 0, 1, 2 with bus codes 0, 1, 2
    };
    const Case cases[] = {
        {OUTPUT_GATE_BUS1_SEQUENCER, {1, 0, 0}},
        {OUTPUT_GATE_BUS2_SEQUENCER, {0, 1, 0}},
        {OUTPUT_GATE_BUS3_SEQUENCER, {0, 0, 1}},
        {OUTPUT_CLOCK_GATE_SEQUENCER, {1, 0, 0}},
        {OUTPUT_POSITION1_SEQUENCER, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EngineRig rig;
        rig.showLeft(c.output);
        setStepBus(rig, 0, 0);
        setStepBus(rig, 1, 1);
        setStepBus(rig, 2, 2);
        std::vector<float> seen;
        for (int step = 0; step < 3; ++step) {
            // Stand on the step before and advance onto this one by hand: the held button keeps
            // the gate high, which the clock gate needs.
            setStepValue(rig, step == 0 ? kSequencerSteps - 1 : step - 1, 0.0f, 0);
            stepButton(rig, true);
            seen.push_back(rig.renderLeft(1).back());
            stepButton(rig, false);
            const float released = rig.renderLeft(1).back();
            if (c.output == OUTPUT_CLOCK_GATE_SEQUENCER) {
                EXPECT_EQ(released, 0.0f);  // the gate has fallen
            } else {
                EXPECT_EQ(released, seen.back());
            }
        }
        EXPECT_EQ(seen, c.perStep);
    }

    // 8-step mode on step 3 whose partner 11 is on bus 1: buses 1 and 2 light together.
    EngineRig rig;
    rig.showLeft(OUTPUT_GATE_BUS1_SEQUENCER);
    rig.showRight(OUTPUT_GATE_BUS2_SEQUENCER);
    setStepBus(rig, 11, 0);
    Clock eight;
    eight.sixteenSteps = 0;
    setClock(rig, eight);
    setStepValue(rig, 3, 0.0f, 0);
    std::vector<float> bus1, bus2;
    rig.render(1, &bus1, &bus2);
    EXPECT_EQ(bus1.back(), 1.0f);
    EXPECT_EQ(bus2.back(), 1.0f);
}

// Bus-3 mode 0 on a bus-3 step resets to step 0, so bus code 2 on step 0 holds the sequencer
// there with the gate high; mode 2 skips bus-3 steps.
TEST(SequencerModule, Bus3ModesResetOrSkip) {
    {
        SCOPED_TRACE("mode 0");
        EngineRig rig;
        rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
        rig.showRight(OUTPUT_POSITION1_SEQUENCER);
        setStepBus(rig, 0, 2);
        Clock clock;
        clock.rate = 50.0f;
        clock.bus3Mode = 0;
        setClock(rig, clock);
        rig.send(CTRL_SEQ_RUN);
        std::vector<float> gate, first;
        rig.render(300, &gate, &first);
        for (float x : gate) ASSERT_EQ(x, 1.0f);
        for (float x : first) ASSERT_EQ(x, 1.0f);
    }
    {
        SCOPED_TRACE("mode 2");
        EngineRig rig;
        rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
        setStepBus(rig, 1, 2);
        setStepBus(rig, 5, 2);
        Clock clock;
        clock.rate = 50.0f;
        clock.bus3Mode = 2;
        setClock(rig, clock);
        rig.send(CTRL_SEQ_RUN);
        std::vector<int> visited(kSequencerSteps, 0);
        for (int b = 0; b < 1000; ++b) {
            rig.render(1);
            ++visited[static_cast<std::size_t>(currentStep(rig.engine))];
        }
        EXPECT_EQ(visited[1], 0);
        EXPECT_EQ(visited[5], 0);
        EXPECT_GT(visited[2], 0);
        EXPECT_GT(visited[6], 0);
    }
}

// A run/stop request waits while no output is referenced and is carried out in the first block
// after one is; all notes off stops the sequencer and lets the gate fall.
TEST(SequencerModule, RequestsWaitForAReferenceAndAllNotesOffStops) {
    EngineRig rig;
    Clock clock;
    clock.rate = 20.0f;
    setClock(rig, clock);
    rig.send(CTRL_SEQ_RUN);
    rig.render(200);
    EXPECT_EQ(currentStep(rig.engine), 0);
    rig.showLeft(OUTPUT_CLOCK_SEQUENCER);
    EXPECT_EQ(rig.renderLeft(1).front(), 1.0f);
    rig.render(200);
    const int moved = currentStep(rig.engine);
    EXPECT_NE(moved, 0);
    EXPECT_EQ(rig.engine.takeStepChangedFlag(), 1);

    rig.send(CTRL_NOTE_EVENT, [](ControlMessage& m) {
        m.flag = kNoteOffKind;
        m.note = -1;
    });
    const int step = currentStep(rig.engine);
    EXPECT_EQ(perBlock(rig.renderLeft(100)), std::vector<float>(100, 0.0f));
    EXPECT_EQ(currentStep(rig.engine), step);
    rig.engine.takeStepChangedFlag();
    rig.render(1);
    EXPECT_EQ(rig.engine.takeStepChangedFlag(), 0);  // the gate is low: nothing to repaint
}
