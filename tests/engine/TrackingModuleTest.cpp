// The tracking modules: an input (or the internal phase) picks a position on a 255-point curve
// loaded through SynthEngine::loadTrackingCurve; the value is held per block and smoothed.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <vector>

#include "TrackingModule.h"
#include "UtilityModuleRig.h"

using namespace trelmon;
using namespace utilityrig;

namespace {

// T[i] = i / 254: the curve value tells the position.
std::array<float, kTrackingCurvePoints> rampCurve() {
    std::array<float, kTrackingCurvePoints> curve{};
    for (int i = 0; i < kTrackingCurvePoints; ++i) curve[static_cast<std::size_t>(i)] = static_cast<float>(i) / 254.0f;
    return curve;
}

void setTracking(EngineRig& rig, std::int32_t module, float amount, float smoothing, float rate,
                 std::int32_t sync = 0, float tempo = 120.0f, std::int32_t ratio = 1) {
    rig.send(CTRL_TRACKING, [=](ControlMessage& m) {
        m.channel = module;
        m.amount[0] = amount;
        m.attack = smoothing;
        m.rate = rate;
        m.tempoSync = sync;
        m.tempo = tempo;
        m.tempoRatio = ratio;
    });
}

}  // namespace

// With frequency 0 the input alone picks the position around the middle: +1 and -1 both land
// on the first point, inputs beyond wrap around the curve, and no input reads the middle.
TEST(TrackingModule, InputPicksThePositionAndWrapsAroundTheCurve) {
    struct Case {
        const char* name;
        bool patched;
        float input;
        float expected;  // position / 254
    };
    const Case cases[] = {
        {"unpatched", false, 0.0f, 127.0f / 254.0f},
        {"0", true, 0.0f, 127.0f / 254.0f},
        {"0.5", true, 0.5f, 190.5f / 254.0f},
        {"just below 1", true, 0.999f, (0.999f * 127.0f + 127.0f) / 254.0f},
        {"1", true, 1.0f, 0.0f},
        {"-1", true, -1.0f, 0.0f},
        {"2.5", true, 2.5f, 190.5f / 254.0f},
        {"-3.5", true, -3.5f, 190.5f / 254.0f},
    };
    const auto curve = rampCurve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.engine.loadTrackingCurve(1, curve.data(), kTrackingCurvePoints);
        rig.external = [&c](std::int64_t) { return c.input; };
        if (c.patched) rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_2_TRACKING);
        rig.showLeft(OUTPUT_2_TRACKING);
        setTracking(rig, 1, 1.0f, 0.0f, 0.0f);
        const std::vector<float> out = rig.renderLeft(4);
        EXPECT_NEAR(out.back(), c.expected, 1e-5f);
    }
}

// Any magnitude reads a point inside the curve.
TEST(TrackingModule, HugeInputsReadInsideTheCurve) {
    const auto curve = rampCurve();
    for (float input : {1.0e30f, -1.0e30f, 3.0e38f, 12345.678f, -777.25f}) {
        SCOPED_TRACE(input);
        EngineRig rig;
        rig.engine.loadTrackingCurve(0, curve.data(), kTrackingCurvePoints);
        rig.external = [input](std::int64_t) { return input; };
        rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_1_TRACKING);
        rig.showLeft(OUTPUT_1_TRACKING);
        setTracking(rig, 0, 1.0f, 0.0f, 0.0f);
        for (float x : rig.renderLeft(6)) {
            EXPECT_GE(x, 0.0f);
            EXPECT_LE(x, 1.0f);
        }
    }
}

// The internal phase sweeps the curve at the frequency (free or on the host's tempo), one step
// per block; a smoothing time of 0 holds each block's value flat.
TEST(TrackingModule, PhaseSweepsTheCurveAtTheFrequency) {
    struct Case {
        const char* name;
        float rate;
        std::int32_t sync;
        float tempo;
        std::int32_t ratio;
        double frequency;
    };
    const Case cases[] = {
        {"free 1 Hz", 1.0f, 0, 120.0f, 1, 1.0},
        {"free 3.5 Hz", 3.5f, 0, 120.0f, 1, 3.5},
        {"120 bpm ratio 1", 0.0f, 1, 120.0f, 1, 2.0},
        {"120 bpm ratio -4", 0.0f, 1, 120.0f, -4, 0.5},
    };
    const auto curve = rampCurve();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EngineRig rig;
        rig.engine.loadTrackingCurve(3, curve.data(), kTrackingCurvePoints);
        rig.showLeft(OUTPUT_4_TRACKING);
        setTracking(rig, 3, 1.0f, 0.0f, c.rate, c.sync, c.tempo, c.ratio);
        const int blocks = 4 * 44100 / kBlock;
        const std::vector<float> out = rig.renderLeft(blocks);
        const double dt = kBlock / 44100.0;
        for (int b = 0; b < blocks; b += 37) {
            const std::size_t first = static_cast<std::size_t>(b * kBlock);
            for (int i = 1; i < kBlock; ++i) ASSERT_EQ(out[first + static_cast<std::size_t>(i)], out[first]);
            const double position = std::fmod((b + 1) * c.frequency * 254.0 * dt, 254.0);
            if (position > 1.0 && position < 253.0) {  // away from the wrap
                EXPECT_NEAR(out[first], position / 254.0, 2e-3) << "block " << b;
            }
        }
    }
}

// The smoothing time counts in tens of milliseconds and keeps its time when the rate changes
// after it was set.
TEST(TrackingModule, SmoothingKeepsItsTimeAcrossARateChange) {
    for (float sampleRate : {44100.0f, 96000.0f}) {
        SCOPED_TRACE(sampleRate);
        EngineRig rig;
        const auto curve = rampCurve();
        rig.engine.loadTrackingCurve(0, curve.data(), kTrackingCurvePoints);
        setTracking(rig, 0, 1.0f, 1.0f, 0.0f);  // 10 ms
        rig.send(CTRL_SAMPLE_RATE, [sampleRate](ControlMessage& m) { m.sampleRate = sampleRate; });
        rig.showLeft(OUTPUT_1_TRACKING);
        const int tau = static_cast<int>(std::lround(0.01 * sampleRate));
        const std::vector<float> out = rig.renderLeft(tau / kBlock + 2);
        EXPECT_NEAR(out[static_cast<std::size_t>(tau - 1)], 0.5 * (1.0 - std::exp(-1.0)), 1e-4);
    }
}

// The published value tells the editor the position (2p/L - 1) and the direction (+-100);
// the activity read-out follows the cable.
TEST(TrackingModule, PublishesPositionDirectionAndActivity) {
    const auto curve = rampCurve();
    EngineRig rig;
    rig.engine.loadTrackingCurve(2, curve.data(), kTrackingCurvePoints);
    EXPECT_EQ(rig.engine.isTrackingActive(2), 0);
    rig.showLeft(OUTPUT_3_TRACKING);
    EXPECT_EQ(rig.engine.isTrackingActive(2), 1);
    setTracking(rig, 2, 1.0f, 0.0f, 0.0f);
    rig.render(2);
    EXPECT_NEAR(rig.engine.trackingValue(2), 100.0f, 1e-5f);  // the middle, sweeping forwards

    setTracking(rig, 2, 1.0f, 0.0f, 2.0f);
    for (int b = 0; b < 200; ++b) {
        rig.render(1);
        const float value = rig.engine.trackingValue(2);
        EXPECT_GE(value, 99.0f);
        EXPECT_LE(value, 101.0f);
    }

    // An input that falls moves the position backwards.
    setTracking(rig, 2, 1.0f, 0.0f, 0.0f);
    rig.external = [](std::int64_t n) { return 0.5f - static_cast<float>(n) * 1.0e-5f; };
    rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_3_TRACKING);
    rig.render(4);
    for (int b = 0; b < 200; ++b) {
        rig.render(1);
        const float value = rig.engine.trackingValue(2);
        EXPECT_GE(value, -101.0f);
        EXPECT_LE(value, -99.0f);
    }
    rig.disconnect(IN_LEFT_MIXER);
    rig.render(1);
    EXPECT_EQ(rig.engine.isTrackingActive(2), 0);
}

// The first curve fixes the length; a later load copies its points at once, up to that length.
TEST(TrackingModule, FirstCurveFixesTheLengthAndReloadsApplyAtOnce) {
    EngineRig rig;
    rig.showLeft(OUTPUT_1_TRACKING);
    setTracking(rig, 0, 1.0f, 0.0f, 0.0f);
    EXPECT_EQ(rig.renderLeft(1).back(), 0.0f);  // no curve yet
    const std::array<float, 11> short_ = {0.0f, 0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f, 1.0f};
    rig.engine.loadTrackingCurve(0, short_.data(), 0);  // nothing to load
    EXPECT_EQ(rig.renderLeft(1).back(), 0.0f);
    rig.engine.loadTrackingCurve(0, short_.data(), 11);
    EXPECT_FLOAT_EQ(rig.renderLeft(1).back(), 0.5f);  // middle of 11 points
    auto curve = rampCurve();
    for (float& point : curve) point = -point;
    rig.engine.loadTrackingCurve(0, curve.data(), kTrackingCurvePoints);
    EXPECT_FLOAT_EQ(rig.renderLeft(1).back(), -5.0f / 254.0f);  // point 5 of the new curve
}

// Driven directly: an input sample that is not a number reads the middle of the curve, an
// infinite one a point inside it.
TEST(TrackingModule, NonFiniteInputReadsInsideTheCurve) {
    TrackingModule module;
    TrackingParams params;
    setUpModule(module, params, 1, 44100);
    const auto curve = rampCurve();
    module.loadCurve(curve.data(), kTrackingCurvePoints);
    params.amount = 1.0f;
    params.rate = 0.0f;
    module.control(params, TrackingModule::kSettingsCode);
    FakeSource in(1, 0);
    for (int v = 0; v < kMaxVoices; ++v) module.connectInput(TrackingModule::kInput, &in.port, v);
    SignalPort* out = module.acquireOutput(TrackingModule::kOutput, 0);
    in.fill(std::numeric_limits<float>::quiet_NaN());
    module.processBlock();
    EXPECT_FLOAT_EQ(out->samples[0], 0.5f);
    for (float x : {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()}) {
        in.fill(x);
        module.processBlock();
        EXPECT_GE(out->samples[0], 0.0f);
        EXPECT_LE(out->samples[0], 1.0f);
    }
}
