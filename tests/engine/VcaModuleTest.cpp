// VCA: linear and exponential amplitude modulation heard through the engine, the 1 ms glide of
// the exponential response, both AM inputs adding, and the activity rule that needs an output
// reference and a connected input.
#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

#include "ModulatorRig.h"
#include "VcaModule.h"

using namespace trelmon;
using modulatorrig::EngineRig;
using modulatorrig::HandPort;

namespace {

struct VcaSettings {
    float audio1 = 0.0f;
    float audio2 = 0.0f;
    float amLinear = 0.0f;
    float amExponential = 0.0f;
    std::int32_t linearMode = 0;
    std::int32_t exponentialMode = 1;
};

void sendVca(EngineRig& rig, const VcaSettings& s) {
    ControlMessage m;
    m.amount[0] = s.audio1;
    m.amount[1] = s.audio2;
    m.amount[2] = s.amLinear;
    m.amount[3] = s.amExponential;
    m.flag = s.linearMode;
    m.link = s.exponentialMode;
    rig.send(m, CTRL_VCA);
}

// ENV2 holds 1.0 and feeds the audio input(s); ENV1 settles at its sustain level and feeds the
// AM input(s); the VCA is heard alone on the left channel.
void patchVca(EngineRig& rig, float amLevel, bool bothAudio, bool linearAm, bool exponentialAm) {
    rig.playMode(kPlayMono);
    rig.patch(OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ADSR);
    rig.patch(OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ALL);
    rig.envelope1(0.0f, 0.0f, amLevel, 100.0f);
    rig.envelope2(0.0f, 100.0f);
    rig.patch(OUTPUT_ENVELOPPE2, IN_AUDIO1_VCA);
    if (bothAudio) rig.patch(OUTPUT_ENVELOPPE2, IN_AUDIO2_VCA);
    if (linearAm) rig.patch(OUTPUT_ENVELOPPE1, IN_AM_LIN_VCA);
    if (exponentialAm) rig.patch(OUTPUT_ENVELOPPE1, IN_AM_EXP_VCA);
    rig.patch(OUTPUT_VCA, IN_LEFT_MIXER);
}

}  // namespace

struct VcaLevelCase {
    const char* name;
    VcaSettings settings;
    float amLevel;
    bool bothAudio, linearAm, exponentialAm;
    double expected;
};

// Settled levels: linear x a; exponential 10^(8 (a x - 1)), unity at a x = 1, -80 dB at 0.5;
// either input switched to the other response; both AM inputs adding; audio amounts summing.
TEST(VcaModule, SettledLevelFollowsTheLinearAndExponentialAmResponsesAndTheAudioAmounts) {
    const VcaLevelCase cases[] = {
        {"linear", {1.0f, 0.0f, 0.5f, 0.0f, 0, 1}, 0.8f, false, true, false, 0.4},
        {"exponential unity", {1.0f, 0.0f, 0.0f, 1.0f, 0, 1}, 1.0f, false, false, true, 1.0},
        {"exponential -40 dB", {1.0f, 0.0f, 0.0f, 1.0f, 0, 1}, 0.75f, false, false, true, 1e-2},
        {"exponential -80 dB", {1.0f, 0.0f, 0.0f, 1.0f, 0, 1}, 0.5f, false, false, true, 1e-4},
        {"exponential input set linear", {1.0f, 0.0f, 0.0f, 1.0f, 0, 0}, 0.5f, false, false, true, 0.5},
        {"linear input set exponential", {1.0f, 0.0f, 1.0f, 0.0f, 1, 1}, 0.5f, false, true, false, 1e-4},
        {"both inputs add", {1.0f, 0.0f, 0.5f, 1.0f, 0, 1}, 0.8f, false, true, true, 0.4 + std::pow(10.0, -1.6)},
        {"audio amounts sum", {0.5f, 0.25f, 1.0f, 0.0f, 0, 1}, 0.8f, true, true, false, 0.75 * 0.8},
        {"no AM input", {1.0f, 1.0f, 1.0f, 1.0f, 0, 1}, 0.8f, true, false, false, 0.0},
        {"AM amounts 0", {1.0f, 1.0f, 0.0f, 0.0f, 0, 1}, 0.8f, true, true, true, 0.0},
        {"audio amounts 0", {0.0f, 0.0f, 1.0f, 1.0f, 0, 1}, 0.8f, true, true, true, 0.0},
    };
    for (const VcaLevelCase& c : cases) {
        EngineRig rig;
        ASSERT_TRUE(rig.ok());
        patchVca(rig, c.amLevel, c.bothAudio, c.linearAm, c.exponentialAm);
        sendVca(rig, c.settings);
        rig.noteOn(60);
        const std::vector<float> out = rig.renderMs(100.0);
        const double tolerance = 1e-7 + 2e-3 * c.expected;
        EXPECT_NEAR(out.back(), c.expected, tolerance) << c.name;
        EXPECT_NEAR(out[out.size() - 30], c.expected, tolerance) << c.name << ": steady";
    }
}

// The VCA follows its AM input: the note's release closes it.
TEST(VcaModule, ReleaseClosesTheVca) {
    EngineRig rig;
    ASSERT_TRUE(rig.ok());
    patchVca(rig, 1.0f, false, false, true);
    sendVca(rig, {1.0f, 0.0f, 0.0f, 1.0f, 0, 1});
    rig.noteOn(60);
    ASSERT_NEAR(rig.renderMs(50.0).back(), 1.0f, 1e-4f);
    rig.noteOff(60);
    const std::vector<float> out = rig.renderMs(400.0);
    EXPECT_EQ(out.back(), 0.0f);
}

// Direct tests with hand-driven inputs.
class VcaUnit : public ::testing::Test {
protected:
    void SetUp() override {
        params_.voiceCount = 2;
        ASSERT_EQ(vca_.init(params_, VcaModule::kSetupCode, 44100), 0);
        audio_.fill(1.0f);
        am_.fill(1.0f);
    }
    void TearDown() override { vca_.freeBuffers(); }
    void settings(float a1, float a2, float lin, float exp, std::int32_t linMode, std::int32_t expMode) {
        params_.audio1Amount = a1;
        params_.audio2Amount = a2;
        params_.amLinearAmount = lin;
        params_.amExponentialAmount = exp;
        params_.linearMode = linMode;
        params_.exponentialMode = expMode;
        vca_.control(params_, VcaModule::kSettingsCode);
    }
    void voiceState(int voice, std::int32_t state) {
        params_.voiceIndex = voice;
        params_.voiceState = state;
        vca_.control(params_, VcaModule::kVoiceStateCode);
    }
    void connectAll() {
        for (int v = 0; v < kMaxVoices; ++v) {
            vca_.connectInput(0, audio_.port(), v);
            vca_.connectInput(4, am_.port(), v);
        }
    }

    VcaModule vca_;
    VcaParams params_;
    HandPort audio_;
    HandPort am_;
};

// Active only while both counts are above 0, in either order; one cable counts 32.
TEST_F(VcaUnit, ActivityNeedsOutputAndInput) {
    SignalPort* out = vca_.acquireOutput(VcaModule::kOutputCode, 0);
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(vca_.acquireOutput(7, 0), nullptr) << "only code 2 is an output";
    EXPECT_FALSE(vca_.isActive()) << "an output alone";
    connectAll();
    EXPECT_EQ(vca_.connectedInputs(), 64);
    EXPECT_TRUE(vca_.isActive());
    settings(1.0f, 0.0f, 0.0f, 1.0f, 0, 0);
    voiceState(0, kVoiceActive);
    vca_.processBlock();
    EXPECT_FLOAT_EQ(out->samples[5], 1.0f);
    for (int v = 0; v < kMaxVoices; ++v) vca_.disconnectInput(4, v);
    EXPECT_TRUE(vca_.isActive()) << "the audio cable still counts";
    for (int v = 0; v < kMaxVoices; ++v) vca_.disconnectInput(0, v);
    EXPECT_FALSE(vca_.isActive());
    // The engine stops rendering an inactive VCA, so its output is silenced at once.
    for (float x : modulatorrig::wholeBuffer(*out)) ASSERT_EQ(x, 0.0f);
    vca_.releaseOutput(VcaModule::kOutputCode, 0);
    connectAll();
    EXPECT_FALSE(vca_.isActive()) << "inputs alone";
    vca_.acquireOutput(VcaModule::kOutputCode, 3);
    EXPECT_TRUE(vca_.isActive());
}

// A jump of the AM signal reaches its new exponential gain with a 1 ms time constant.
TEST_F(VcaUnit, ExponentialGainGlidesWithOneMillisecond) {
    SignalPort* out = vca_.acquireOutput(VcaModule::kOutputCode, 0);
    connectAll();
    settings(1.0f, 0.0f, 0.0f, 1.0f, 0, 1);
    voiceState(0, kVoiceActive);
    am_.fill(0.5f);
    for (int i = 0; i < 50; ++i) vca_.processBlock();
    ASSERT_NEAR(out->samples[kBlockSize - 1], 1e-4f, 1e-7f);
    am_.fill(1.0f);
    vca_.processBlock();
    const double c = 1.0 - std::exp(-1.0 / 44.1);
    EXPECT_NEAR(vca_.glideCoefficient(), c, 1e-7);
    for (int i : {0, 10, 43}) {
        const double expected = 1.0 - (1.0 - 1e-4) * std::pow(1.0 - c, i + 1);
        EXPECT_NEAR(out->samples[i], expected, 1e-5) << i;
    }
    // 44 samples is very nearly one time constant at 44.1 kHz.
    EXPECT_NEAR(out->samples[43], 1.0 - std::exp(-44.0 / 44.1), 1e-3);
    // The glide time follows the rate.
    vca_.updateSampleRate(96000.0f);
    EXPECT_NEAR(vca_.glideCoefficient(), 1.0 - std::exp(-1.0 / 96.0), 1e-7);
}

// A voice that leaves state 16 is silenced at once; voices renders each from its own input.
TEST_F(VcaUnit, VoiceLeavingActiveStateIsSilenced) {
    SignalPort* out0 = vca_.acquireOutput(VcaModule::kOutputCode, 0);
    SignalPort* out1 = vca_.acquireOutput(VcaModule::kOutputCode, 1);
    connectAll();
    settings(0.5f, 0.0f, 0.0f, 1.0f, 0, 0);
    voiceState(0, kVoiceActive);
    voiceState(1, kVoiceActive);
    vca_.processBlock();
    EXPECT_FLOAT_EQ(out0->samples[0], 0.5f);
    EXPECT_FLOAT_EQ(out1->samples[0], 0.5f);
    voiceState(1, kVoiceIdle);
    vca_.processBlock();
    EXPECT_FLOAT_EQ(out0->samples[0], 0.5f);
    for (float x : modulatorrig::wholeBuffer(*out1)) ASSERT_EQ(x, 0.0f);
}

// Hostile settings, inputs and rates: every output stays a finite number (the exponential
// response of a huge AM value would otherwise overflow to infinity).
TEST_F(VcaUnit, HostileValuesKeepOutputsFinite) {
    SignalPort* outs[2] = {vca_.acquireOutput(VcaModule::kOutputCode, 0), vca_.acquireOutput(VcaModule::kOutputCode, 1)};
    HandPort audio2;
    HandPort amLinear;
    for (int v = 0; v < kMaxVoices; ++v) {
        vca_.connectInput(0, audio_.port(), v);
        vca_.connectInput(1, audio2.port(), v);
        vca_.connectInput(3, amLinear.port(), v);
        vca_.connectInput(4, am_.port(), v);
    }
    voiceState(0, kVoiceActive);
    voiceState(1, kVoiceActive);
    const auto& values = modulatorrig::hostileValues();
    for (float rate : modulatorrig::supportedRates()) {
        vca_.updateSampleRate(rate);
        for (float setting : values) {
            for (std::int32_t mode : {0, 1, -7}) {
                settings(setting, 1.0f, setting, 2.0f, mode, 1 - mode);
                for (float input : values) {
                    audio_.fill(input);
                    audio2.fill(1e30f);
                    amLinear.fill(input);
                    am_.fill(6.0f);
                    vca_.processBlock();
                    am_.fill(input);
                    vca_.processBlock();
                    for (SignalPort* out : outs) ASSERT_TRUE(modulatorrig::allFinite(*out)) << rate << " " << setting << " " << input;
                }
            }
        }
    }
    // Out-of-range counts settle on the nearest count the module serves.
    const std::pair<std::int32_t, std::int32_t> counts[] = {
        {-5, 1}, {0, 1}, {33, kMaxVoices}, {2147483647, kMaxVoices}, {-2147483647 - 1, 1}};
    for (const auto& [count, served] : counts) {
        params_.voiceCount = count;
        vca_.control(params_, VcaModule::kVoiceCountCode);
        voiceState(count, kVoiceActive);
        vca_.processBlock();
        EXPECT_EQ(vca_.voiceCount(), served) << count;
    }
}
