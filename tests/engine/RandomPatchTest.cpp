// Any cord between any output and any input, with voices, modes and notes changing: the engine's
// output stays finite. Feedback cords from the final outputs back into the mixer are the classic
// way to make a patch run away.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "SynthEngine.h"

namespace trelmon {
namespace {

TEST(RandomPatch, FinalOutputFedBackIntoTheMixerStaysFinite) {
    SynthEngine engine;
    ControlMessage setup;
    setup.channels = 2;
    ASSERT_EQ(engine.init(setup), 0);
    ControlMessage m;
    m.flag = 1;
    engine.control(m, CTRL_A440);
    engine.connectCable(OUTPUT_RIGHT, IN_RIGHT_MIXER);
    engine.connectCable(OUTPUT_LEFT, IN_PAN_MIXER);
    float left[kBlockSize], right[kBlockSize];
    for (int block = 0; block < 2000; ++block) {
        std::int32_t frames = kBlockSize, more = 0;
        engine.processReplacing(left, right, frames, more);
        for (int i = 0; i < kBlockSize; ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << block;
    }
    engine.freeBuffers();
}

TEST(RandomPatch, RandomCordsAndMessagesNeverMakeTheOutputNonFinite) {
    const std::int32_t ids[] = {CTRL_A440, CTRL_MIXER, CTRL_VOICES, CTRL_PLAY_MODE, CTRL_GENERAL,
                                CTRL_PORTAMENTO, CTRL_PITCH_BEND, CTRL_HOLD, CTRL_VOICE_DETUNE, CTRL_REVERB,
                                CTRL_CHORUS, CTRL_DELAY};
    std::vector<float> input(kBlockSize, 0.25f);
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SynthEngine engine;
        ControlMessage setup;
        setup.channels = 2;
        ASSERT_EQ(engine.init(setup), 0);
        std::minstd_rand random(seed);
        for (int step = 0; step < 250; ++step) {
            ControlMessage m;
            m.flag = static_cast<std::int32_t>(random() % 2);
            m.voiceCount = static_cast<std::int32_t>(random() % 40) - 4;
            m.playMode = static_cast<std::int32_t>(random() % 3);
            m.amount[0] = m.amount[1] = m.amount[2] = 0.5f;
            m.fineTune = 1.0f;
            m.gain = -6.0f;
            m.dryWet = 0.5f;
            m.delayTimeLeft = m.delayTimeRight = 100.0f;
            m.feedbackLeft = m.feedbackRight = 0.5f;
            m.pitchBend = static_cast<float>(random() % 200) / 100.0f - 1.0f;
            m.portamentoTime = 0.3f;
            engine.control(m, ids[random() % std::size(ids)]);
            const auto input_id = static_cast<std::int32_t>(random() % kInputCount);
            engine.disconnectCable(input_id);
            engine.connectCable(static_cast<std::int32_t>(random() % kOutputCount), input_id);
            ControlMessage note;
            note.flag = random() % 3 ? kNoteOnKind : kNoteOffKind;
            note.note = 36 + static_cast<std::int32_t>(random() % 60);
            note.velocity = 100;
            engine.control(note, CTRL_NOTE_EVENT);
            engine.pushExternalAudio(input.data(), kBlockSize);
            float left[kBlockSize], right[kBlockSize];
            std::int32_t frames = kBlockSize, more = 0;
            engine.processReplacing(left, right, frames, more);
            for (int i = 0; i < frames; ++i)
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "seed " << seed << " step " << step;
        }
        engine.freeBuffers();
    }
}

}  // namespace
}  // namespace trelmon
