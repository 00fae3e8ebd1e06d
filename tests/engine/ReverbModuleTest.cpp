// The reverb: its pre-delay and input filter, its fixed 44.1 kHz design at every engine rate,
// the network built only by mode 6, the silence clear that keeps fresh input (impulses after
// silence at every start offset), the clear once its outputs are released, and recovery from
// non-finite state.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "EffectTestRig.h"
#include "ReverbModule.h"
#include "SignalMeasures.h"

namespace trelmon {

// Plants values in the reverb's state, as an overflow inside the network would leave them.
class ReverbModuleProbe {
public:
    static void poison(ReverbModule& reverb, float value) {
        reverb.loops_[0].buffer[1234] = value;
        reverb.diffuser_[77] = value;
        reverb.y1_ = value;
    }
};

}  // namespace trelmon

namespace {

using namespace effecttest;
using trelmon::ReverbModule;
using trelmon::ReverbParams;

constexpr std::int32_t kPreDelay = 445;  // 10.1 ms at 44.1 samples per ms, rounded

// The input filter's b0 from its bilinear design at 44.1 kHz, in double.
double designB0() {
    const double c = std::pow(10.0, 0.75);
    const double d = 0.5 / 44100.0;
    const double e = d * d;
    const double F = e * c * 3518.5837 * 3518.5837;
    const double G = d * c * 7037.1675 / 10.0;
    const double h = F + c + G;
    return (e * 49521728.0 + 1.0) / h;
}

// A reverb set up the way the engine sets it up, both outputs held.
class ReverbUnit {
public:
    explicit ReverbUnit(std::int32_t mode = ReverbModule::kNetworkMode) {
        ReverbParams params;
        params.voiceCount = 3;
        params.blockLength = 44;
        params.historyLength = 9;
        ok_ = reverb_.init(params, ReverbModule::kSetupCode, 44100) == 0;
        params.mode = mode;
        reverb_.control(params, ReverbModule::kModeCode);
        left_ = reverb_.acquireOutput(ReverbModule::kLeftOutputCode, 0);
        right_ = reverb_.acquireOutput(ReverbModule::kRightOutputCode, 0);
    }
    ~ReverbUnit() { reverb_.freeBuffers(); }
    ReverbUnit(const ReverbUnit&) = delete;
    ReverbUnit& operator=(const ReverbUnit&) = delete;

    bool ok() const { return ok_ && left_ && right_; }
    ReverbModule& reverb() { return reverb_; }

    Stereo render(const std::vector<float>& input) {
        Stereo out;
        for (std::size_t b = 0; b * kBlock < input.size(); ++b) {
            float block[kBlock] = {};
            for (std::size_t i = 0; i < kBlock && b * kBlock + i < input.size(); ++i) block[i] = input[b * kBlock + i];
            reverb_.processBlock(block);
            out.left.insert(out.left.end(), left_->samples, left_->samples + kBlock);
            out.right.insert(out.right.end(), right_->samples, right_->samples + kBlock);
        }
        return out;
    }

private:
    ReverbModule reverb_;
    trelmon::SignalPort* left_ = nullptr;
    trelmon::SignalPort* right_ = nullptr;
    bool ok_ = false;
};

std::vector<float> impulseAt(std::size_t position, std::size_t length) {
    std::vector<float> input(length, 0.0f);
    input[position] = 1.0f;
    return input;
}

TEST(ReverbModule, NetworkIsBuiltToItsFixedDesign) {
    ReverbUnit unit;
    ASSERT_TRUE(unit.ok());
    ReverbModule& reverb = unit.reverb();
    EXPECT_TRUE(reverb.networkBuilt());
    EXPECT_EQ(reverb.preDelaySamples(), kPreDelay);
    EXPECT_EQ(reverb.loopLength(0), 5543);  // 125.7 ms
    EXPECT_EQ(reverb.loopLength(1), 5587);  // 126.7 ms
    const auto filter = reverb.inputFilter();
    EXPECT_NEAR(filter[0], designB0(), 1e-6);
    EXPECT_EQ(filter[2], filter[0]);
    // About -15 dB at the highest frequency: (b0 - b1 + b2) / (1 - a1 + a2) at Nyquist.
    const double nyquist = (filter[0] - filter[1] + filter[2]) / (1.0 - filter[3] + filter[4]);
    EXPECT_NEAR(20.0 * std::log10(std::fabs(nyquist)), -15.0, 0.1);
}

TEST(ReverbModule, AnImpulseComesOutFirstAfterThePreDelay) {
    ReverbUnit unit;
    ASSERT_TRUE(unit.ok());
    const Stereo out = unit.render(impulseAt(100, 44 * 40));
    const float b0 = unit.reverb().inputFilter()[0];
    for (std::size_t n = 0; n < 100 + kPreDelay; ++n) {
        ASSERT_EQ(out.left[n], 0.0f) << n;
        ASSERT_EQ(out.right[n], 0.0f) << n;
    }
    // The direct term: the input through the filter, on both sides.
    EXPECT_EQ(out.left[100 + kPreDelay], b0);
    EXPECT_EQ(out.right[100 + kPreDelay], b0);
    // The loops' first output tap (20.1 ms on the left) adds the tail later.
    EXPECT_GT(testsupport::rms(out.left, 100 + kPreDelay + 900, out.left.size()), 1e-3);
    EXPECT_NE(out.left, out.right);
}

TEST(ReverbModule, ImpulsesAfterSilenceAtEveryStartOffsetAreHeard) {
    // The silence clear runs every 1001 silent samples of the pre-delay tap; an impulse that
    // arrives in the 445 samples before such a clear must survive it. Every offset across more
    // than one whole cycle of that counter.
    std::vector<std::size_t> lost;
    for (std::size_t offset = 0; offset < 1500; ++offset) {
        ReverbUnit unit;
        ASSERT_TRUE(unit.ok());
        const Stereo out = unit.render(impulseAt(offset, offset + kPreDelay + 44));
        const float b0 = unit.reverb().inputFilter()[0];
        if (out.left[offset + kPreDelay] != b0 || out.right[offset + kPreDelay] != b0) lost.push_back(offset);
    }
    EXPECT_TRUE(lost.empty()) << lost.size() << " of 1500 impulses lost, the first at offset " << lost.front();
}

TEST(ReverbModule, OnlyMode6BuildsTheNetworkAndItStaysBuilt) {
    ReverbUnit unit(3);
    ASSERT_TRUE(unit.ok());
    ReverbModule& reverb = unit.reverb();
    EXPECT_FALSE(reverb.networkBuilt());
    const Stereo silent = unit.render(impulseAt(0, 44 * 20));
    EXPECT_EQ(testsupport::peak(silent.left), 0.0);
    EXPECT_EQ(testsupport::peak(silent.right), 0.0);

    ReverbParams params;
    params.mode = 6;
    reverb.control(params, ReverbModule::kModeCode);
    EXPECT_TRUE(reverb.networkBuilt());
    params.mode = 5;
    reverb.control(params, ReverbModule::kModeCode);
    EXPECT_EQ(reverb.mode(), 5);
    EXPECT_TRUE(reverb.networkBuilt());
    const Stereo heard = unit.render(impulseAt(0, 44 * 20));
    EXPECT_EQ(heard.left[kPreDelay], reverb.inputFilter()[0]);
}

TEST(ReverbModule, TheTailDiesOutIntoAFreshNetwork) {
    ReverbUnit decayed;
    ASSERT_TRUE(decayed.ok());
    std::vector<float> burst(2000);
    for (std::size_t n = 0; n < burst.size(); ++n) burst[n] = std::sin(0.05f * static_cast<float>(n));
    decayed.render(burst);
    // Render silence until both sides have been exactly 0 for a whole second.
    const std::vector<float> second(44100, 0.0f);
    bool silent = false;
    for (int s = 0; s < 90 && !silent; ++s) {
        const Stereo out = decayed.render(second);
        silent = testsupport::peak(out.left) == 0.0 && testsupport::peak(out.right) == 0.0;
    }
    ASSERT_TRUE(silent);
    // Every buffer and state was cleared: a new impulse sounds as in a reverb never used.
    ReverbUnit fresh;
    const auto input = impulseAt(3, 44 * 200);
    const Stereo a = decayed.render(input);
    const Stereo b = fresh.render(input);
    EXPECT_EQ(a.left, b.left);
    EXPECT_EQ(a.right, b.right);
}

TEST(ReverbModule, NonFiniteStateIsClearedAndTheReverbRecovers) {
    for (const float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
        ReverbUnit unit;
        ASSERT_TRUE(unit.ok());
        unit.render(impulseAt(0, 44 * 10));
        trelmon::ReverbModuleProbe::poison(unit.reverb(), bad);
        unit.reverb().clearIfNotFinite();
        ReverbUnit fresh;
        const auto input = impulseAt(5, 44 * 150);
        const Stereo a = unit.render(input);
        const Stereo b = fresh.render(input);
        EXPECT_EQ(a.left, b.left);
        EXPECT_EQ(a.right, b.right);
    }
    // Finite state is kept.
    ReverbUnit unit;
    ASSERT_TRUE(unit.ok());
    unit.render(impulseAt(0, 44 * 10));
    unit.reverb().clearIfNotFinite();
    const Stereo tail = unit.render(std::vector<float>(44 * 20, 0.0f));
    EXPECT_GT(testsupport::peak(tail.left), 1e-3);
}

TEST(ReverbModule, NonFiniteAndOverflowingInputNeverReachesTheOutputs) {
    ReverbUnit unit;
    ASSERT_TRUE(unit.ok());
    const float hostile[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), std::numeric_limits<float>::max(),
                             -std::numeric_limits<float>::max(), 1e30f, -1e-40f};
    std::vector<float> input;
    for (int round = 0; round < 300; ++round)
        for (float x : hostile) input.push_back(round % 2 ? x : -x);
    input.resize(input.size() + 44 * 100, 0.0f);
    const Stereo out = unit.render(input);
    EXPECT_TRUE(testsupport::allFinite(out.left));
    EXPECT_TRUE(testsupport::allFinite(out.right));
    // And plain input still sounds afterwards.
    const Stereo after = unit.render(impulseAt(0, 44 * 40));
    EXPECT_TRUE(testsupport::allFinite(after.left) && testsupport::allFinite(after.right));
}

// --- Through the engine ----------------------------------------------------------------------

class ReverbAtRate : public ::testing::TestWithParam<float> {};

TEST_P(ReverbAtRate, KeepsItsDesignDelaysWhateverTheEngineRate) {
    EffectRig rig(GetParam(), false);
    rig.engine().connectCable(trelmon::OUTPUT_EXTERNAL_AUDIO, trelmon::IN_AUDIO_REVERB);
    rig.control(reverbMessage(1.0f, 0.5f), trelmon::CTRL_REVERB);
    rig.renderSilence(44 * 4);
    const Stereo out = rig.render(impulseAt(10, 44 * 30));
    const std::size_t direct = 10 + kExternalLead + kPreDelay;
    const float b0 = static_cast<float>(designB0());
    EXPECT_EQ(firstAbove(out.left, 0.0f), direct);
    EXPECT_EQ(firstAbove(out.right, 0.0f), direct);
    EXPECT_NEAR(out.left[direct], b0, 1e-6f);
    EXPECT_NEAR(out.right[direct], 0.5f * b0, 1e-6f);
}

INSTANTIATE_TEST_SUITE_P(Rates, ReverbAtRate, ::testing::Values(8000.0f, 44100.0f, 48000.0f, 96000.0f, 384000.0f));

TEST(ReverbModule, HearsTheMixWhileItsInputIsUnpatched) {
    EffectRig rig;
    ControlMessage pan;
    pan.amount[0] = 1.0f;
    pan.amount[2] = 1.0f;  // the dry mix goes to the right only
    rig.control(pan, trelmon::CTRL_MIXER);
    rig.control(reverbMessage(1.0f, 0.0f), trelmon::CTRL_REVERB);
    rig.renderSilence(44 * 200);  // the left dry gain glides to 0
    const Stereo out = rig.render(impulseAt(0, 44 * 30));
    const std::size_t direct = kExternalLead + kPreDelay;
    EXPECT_EQ(firstAbove(out.left, 0.0f), direct);
    EXPECT_NEAR(out.left[direct], designB0(), 1e-3);
}

TEST(ReverbModule, OutputReverbIsTheRightSideAndFreezesWhileBothAmountsAre0) {
    EffectRig rig(44100.0f, false);
    rig.engine().connectCable(trelmon::OUTPUT_EXTERNAL_AUDIO, trelmon::IN_AUDIO_REVERB);
    rig.engine().connectCable(trelmon::OUTPUT_REVERB, trelmon::IN_LEFT_MIXER);
    rig.control(reverbMessage(0.0f, 1.0f), trelmon::CTRL_REVERB);
    rig.renderSilence(44 * 4);
    const Stereo out = rig.render(impulseAt(0, 44 * 100));
    EXPECT_EQ(out.left, out.right);
    EXPECT_GT(testsupport::peak(out.left), 0.1);

    rig.control(reverbMessage(0.0f, 0.0f), trelmon::CTRL_REVERB);
    const Stereo frozen = rig.renderSilence(44 * 10);
    EXPECT_GT(testsupport::peak(frozen.left), 0.0);
    for (std::size_t n = 44; n < frozen.left.size(); ++n) ASSERT_EQ(frozen.left[n], frozen.left[n - 44]) << n;
    for (float r : frozen.right) ASSERT_EQ(r, 0.0f);
}

TEST(ReverbModule, SwitchedOffAndOnAgainItStartsSilent) {
    auto run = [](bool toggle) {
        EffectRig rig(44100.0f, false);
        rig.engine().connectCable(trelmon::OUTPUT_EXTERNAL_AUDIO, trelmon::IN_AUDIO_REVERB);
        rig.control(reverbMessage(1.0f, 1.0f), trelmon::CTRL_REVERB);
        rig.renderSilence(44 * 4);
        rig.render(impulseAt(0, 44 * 40));
        if (toggle) {
            rig.control(reverbMessage(0.0f, 0.0f), trelmon::CTRL_REVERB);
            rig.renderSilence(44 * 2);
            rig.control(reverbMessage(1.0f, 1.0f), trelmon::CTRL_REVERB);
        }
        return rig.renderSilence(44 * 100);
    };
    const Stereo kept = run(false);
    EXPECT_GT(testsupport::peak(kept.left), 1e-3);
    // Released, the reverb cleared its loops once; the returning amounts find it empty.
    const Stereo cleared = run(true);
    EXPECT_EQ(testsupport::peak(cleared.left), 0.0);
    EXPECT_EQ(testsupport::peak(cleared.right), 0.0);
}

TEST(ReverbModule, ResetKeepsAFiniteTail) {
    EffectRig rig(44100.0f, false);
    rig.engine().connectCable(trelmon::OUTPUT_EXTERNAL_AUDIO, trelmon::IN_AUDIO_REVERB);
    rig.control(reverbMessage(1.0f, 1.0f), trelmon::CTRL_REVERB);
    rig.renderSilence(44 * 4);
    rig.render(impulseAt(0, 44 * 40));
    rig.engine().reset();
    const Stereo after = rig.renderSilence(44 * 40);
    EXPECT_GT(testsupport::peak(after.left), 1e-3);
}

}  // namespace
