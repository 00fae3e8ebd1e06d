// The envelopes, VCA, LFO, noise and ring modulator patched together in the engine: hostile
// settings and host audio at every supported rate leave the output finite, and rendering them
// allocates nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "AllocationCounter.h"
#include "ModulatorRig.h"
#include "SignalMeasures.h"

using namespace trelmon;
using modulatorrig::EngineRig;

namespace {

// Every module of this group in one patch, with the host's audio on inputs of each.
void patchEverything(EngineRig& rig) {
    // Eight voices, so the two held notes below sound on voices of their own.
    ControlMessage voices;
    voices.voiceCount = 8;
    rig.send(voices, CTRL_VOICES);
    // Host audio also drives the ADSR trigger, so hostile samples reach envelope timing as well as
    // signal inputs.
    rig.patch(OUTPUT_EXTERNAL_AUDIO, IN_TRIGG_ENVELOPPE_ADSR);
    rig.patch(OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ALL);
    rig.patch(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO1_VCA);
    // Host audio and noise feed the ring modulator, the ring modulator feeds VCA audio 2, and the
    // VCA reaches mixer audio 1, so one bad value can travel the whole chain.
    rig.patch(OUTPUT_RINGMOD, IN_AUDIO2_VCA);
    rig.patch(OUTPUT_EXTERNAL_AUDIO, IN_AM_LIN_VCA);
    rig.patch(OUTPUT_ENVELOPPE2, IN_AM_EXP_VCA);
    rig.patch(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO1_RINGMOD);
    rig.patch(OUTPUT_NOISE, IN_AUDIO2_RINGMOD);
    rig.patch(OUTPUT_EXTERNAL_AUDIO, IN_AM_LFO);
    rig.patch(OUTPUT_VCA, IN_AUDIO1_MIXER);
    rig.patch(OUTPUT_ENVELOPPE1, IN_AUDIO2_MIXER);
    rig.patch(OUTPUT_SAW_LFO, IN_LEFT_MIXER);
    rig.patch(OUTPUT_SQUARE_LFO, IN_RIGHT_MIXER);
    rig.patch(OUTPUT_SINE_LFO, IN_EXTERNE_VIBRATO);
    rig.patch(OUTPUT_TRIANGLE_LFO, IN_PAN_MIXER);
    ControlMessage mixer;
    // Mixer audio 1 and 2 at full level; amount[2] at 0.5 is the pan centre used elsewhere in
    // these tests.
    mixer.amount[0] = 1.0f;
    mixer.amount[1] = 1.0f;
    mixer.amount[2] = 0.5f;
    rig.send(mixer, CTRL_MIXER);
}

// Every float field of the five modules' messages set to one value.
void sendHostile(EngineRig& rig, float value, std::int32_t flag) {
    ControlMessage m;
    m.attack = m.decay = m.sustain = m.release = value;
    for (float& amount : m.amount) amount = value;
    m.rate = m.lfoShape = m.vibratoDelay = m.lfoSmoothing = m.tempo = value;
    m.tempoSync = flag;
    // INT32_MIN is written as -2147483647 - 1 because the literal 2147483648 does not fit in an
    // int; each flag pass gets the opposite extreme.
    m.tempoRatio = flag ? -2147483647 - 1 : 2147483647;
    m.flag = flag;
    // Link is the opposite of the flag, so the two passes cover both on-off combinations.
    m.link = 1 - flag;
    // The same message goes to all six modules, each reading only the fields it uses.
    for (std::int32_t id : {CTRL_ENVELOPE1, CTRL_ENVELOPE2, CTRL_VCA, CTRL_LFO, CTRL_NOISE, CTRL_RING_MOD}) rig.send(m, id);
}

}  // namespace

TEST(ModulatorEngine, HostileSettingsAndAudioKeepTheOutputFinite) {
    const auto& values = modulatorrig::hostileValues();
    for (float rate : modulatorrig::supportedRates()) {
        EngineRig rig(rate);
        ASSERT_TRUE(rig.ok());
        // Confirms that setRate took effect, so the stated rate is the one being tested.
        ASSERT_EQ(rig.rate(), rate);
        patchEverything(rig);
        std::vector<float> host(kBlockSize);
        for (float setting : values) {
            for (std::int32_t flag : {0, 1}) {
                sendHostile(rig, setting, flag);
                // Flag 0 plays note 60 and flag 1 plays note 61; only that note is released below,
                // so 67 stays held and gets a repeated note-on.
                rig.noteOn(60 + flag);
                rig.noteOn(67);
                for (float audio : values) {
                    for (int b = 0; b < 3; ++b) {
                        // Sample i gets the hostile value when (i + b) % 3 == 0 and 1.0 otherwise:
                        // b = 0 hits i = 0, 3, 6…, b = 1 hits i = 2, 5…, b = 2 hits i = 1, 4…, so
                        // across the three blocks every position is hit once.
                        for (int i = 0; i < kBlockSize; ++i) host[static_cast<std::size_t>(i)] = (i + b) % 3 == 0 ? audio : 1.0f;
                        rig.engine().pushExternalAudio(host.data(), kBlockSize);
                        std::vector<float> left, right;
                        // One block is rendered per pushed block, so each push is consumed before
                        // the next.
                        rig.renderBoth(1, left, right);
                        ASSERT_TRUE(testsupport::allFinite(left)) << rate << " " << setting << " " << audio;
                        ASSERT_TRUE(testsupport::allFinite(right)) << rate << " " << setting << " " << audio;
                    }
                }
                rig.noteOff(60 + flag);
            }
        }
    }
}

TEST(ModulatorEngine, RenderingAllocatesNothing) {
    {
        // Checks that the counter sees a deliberate allocation; otherwise the zero counts below
        // would prove nothing.
        allocationcounter::AllocationScope scope;
        auto deliberate = std::make_unique<int>(7);
        ASSERT_EQ(scope.count(), 1) << "the counter sees an allocation made on purpose";
    }
    EngineRig rig;
    ASSERT_TRUE(rig.ok());
    patchEverything(rig);
    rig.envelope1(5.0f, 50.0f, 0.6f, 80.0f);
    rig.envelope2(2.0f, 60.0f);
    ControlMessage m;
    m.amount[0] = 0.5f;
    m.amount[1] = 0.5f;
    m.amount[2] = 0.3f;
    m.amount[3] = 1.0f;
    m.link = 1;
    rig.send(m, CTRL_VCA);
    // Reset to defaults so VCA fields do not carry over into the LFO message.
    m = ControlMessage{};
    m.rate = 6.0f;
    m.lfoShape = 0.5f;
    m.vibratoDelay = 20.0f;
    m.lfoSmoothing = 0.1f;
    m.amount[2] = 1.0f;
    rig.send(m, CTRL_LFO);
    m = ControlMessage{};
    m.amount[0] = 0.6f;
    m.amount[1] = 0.5f;
    rig.send(m, CTRL_NOISE);
    std::vector<float> left(kBlockSize), right(kBlockSize);
    std::vector<float> host(kBlockSize, 0.3f);
    auto renderBlocks = [&](int blocks) {
        std::int64_t counted = 0;
        for (int b = 0; b < blocks; ++b) {
            rig.engine().pushExternalAudio(host.data(), kBlockSize);
            // The scope opens after the push, so only processReplacing is counted.
            allocationcounter::AllocationScope scope;
            std::int32_t frames = kBlockSize;
            std::int32_t more = 0;
            rig.engine().processReplacing(left.data(), right.data(), frames, more);
            counted += scope.count();
        }
        return counted;
    };
    // Warm-up blocks are not counted, so any first-render setup cost is excluded.
    renderBlocks(4);
    for (bool highQuality : {false, true}) {
        m = ControlMessage{};
        m.amount[0] = 1.0f;
        m.amount[1] = 0.8f;
        m.flag = highQuality ? 1 : 0;
        rig.send(m, CTRL_RING_MOD);
        rig.noteOn(60);
        rig.noteOn(64);
        // 200 blocks with notes held, then 200 after release, so release tails are measured too.
        EXPECT_EQ(renderBlocks(200), 0) << highQuality;
        rig.noteOff(60);
        rig.noteOff(64);
        EXPECT_EQ(renderBlocks(200), 0) << highQuality;
    }
    // Left holds only the last rendered block.
    EXPECT_TRUE(testsupport::allFinite(left));
}
