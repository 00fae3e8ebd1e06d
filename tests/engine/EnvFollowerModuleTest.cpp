// The envelope follower: the rectified input through a one-pole low-pass whose time counts in
// tens of milliseconds.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <numeric>
#include <vector>

#include "EnvFollowerModule.h"
#include "UtilityModuleRig.h"

using namespace trelmon;
using namespace utilityrig;

namespace {

void setFollowerTime(EngineRig& rig, float time) {
    rig.send(CTRL_ENV_FOLLOWER, [time](ControlMessage& m) {
        m.attack = time;
        m.sustain = 0.5f;  // what the plug-in sends; the follower reads one time
    });
}

}  // namespace

// t = 20 is a time constant of 200 ms, at any rate; a negative input follows the same way.
TEST(EnvFollowerModule, TimeTwentyIsTwoHundredMilliseconds) {
    struct Case {
        float sampleRate;
        float input;
    };
    for (const Case c : {Case{44100.0f, 0.5f}, Case{44100.0f, -0.5f}, Case{96000.0f, 0.5f}, Case{8000.0f, 0.5f}}) {
        SCOPED_TRACE(c.sampleRate);
        SCOPED_TRACE(c.input);
        EngineRig rig(c.sampleRate);
        rig.external = [c](std::int64_t) { return c.input; };
        rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO_ENV_FOLLOW);
        rig.showLeft(OUTPUT_ENV_FOLLOW);
        setFollowerTime(rig, 20.0f);
        const int tau = static_cast<int>(std::lround(0.2 * c.sampleRate));
        const std::vector<float> out = rig.renderLeft((kExternalLead + tau) / kBlock + 2);
        EXPECT_EQ(out[kExternalLead - 1], 0.0f);
        // The input arrives at sample 88; one time constant later 1 - 1/e of it is reached.
        EXPECT_NEAR(out[static_cast<std::size_t>(kExternalLead + tau - 1)], 0.5 * (1.0 - std::exp(-1.0)), 2e-4);
    }
}

// A steady sine settles at its mean magnitude, 2/pi of its amplitude, with little ripple.
TEST(EnvFollowerModule, SineSettlesAtItsMeanMagnitude) {
    EngineRig rig;
    rig.external = [](std::int64_t n) { return 0.8f * static_cast<float>(std::sin(2.0 * std::numbers::pi * 1000.0 * n / 44100.0)); };
    rig.connect(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO_ENV_FOLLOW);
    rig.showLeft(OUTPUT_ENV_FOLLOW);
    setFollowerTime(rig, 20.0f);
    const std::vector<float> out = rig.renderLeft(2 * 44100 / kBlock);
    const std::vector<float> tail(out.end() - 4410, out.end());
    const double mean = std::accumulate(tail.begin(), tail.end(), 0.0) / static_cast<double>(tail.size());
    EXPECT_NEAR(mean, 0.8 * 2.0 / std::numbers::pi, 2e-3);
    const auto [low, high] = std::minmax_element(tail.begin(), tail.end());
    EXPECT_LT(*high - *low, 0.01f);
}

// Below t = 10 the output may move at audio rate, so it is marked slow only when its input is;
// from 10 on it is always slow. With no input the envelope falls back to rest.
TEST(EnvFollowerModule, SlowFlagAndUnpatchedInput) {
    EnvFollowerModule module;
    EnvFollowerParams params;
    setUpModule(module, params, 1, 44100);
    FakeSource audio(0, 0);
    FakeSource control(1, 0);
    audio.fill(1.0f);
    control.fill(1.0f);
    SignalPort* out = module.acquireOutput(EnvFollowerModule::kOutput, 0);

    struct Case {
        float time;
        FakeSource* input;
        std::int32_t slow;
    };
    for (const Case c : {Case{20.0f, &audio, 1}, Case{5.0f, &audio, 0}, Case{5.0f, &control, 1}, Case{10.0f, &audio, 1}}) {
        params.time = c.time;
        module.control(params, EnvFollowerModule::kSettingsCode);
        module.connectInput(EnvFollowerModule::kAudioInput, &c.input->port, 0);
        module.processBlock();
        EXPECT_EQ(out->slow, c.slow) << "time " << c.time;
    }

    params.time = 0.0f;  // direct
    module.control(params, EnvFollowerModule::kSettingsCode);
    module.processBlock();
    EXPECT_EQ(out->samples[kBlock - 1], 1.0f);
    module.disconnectInput(EnvFollowerModule::kAudioInput, 0);
    module.processBlock();
    EXPECT_EQ(blockOf(*out), std::vector<float>(kBlock, 0.0f));
}
