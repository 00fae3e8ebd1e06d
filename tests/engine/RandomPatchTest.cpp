// Any cord between any output and any input, with voices, modes and notes changing: the engine's
// output stays finite. Feedback cords from the final outputs back into the mixer are the classic
// way to make a patch run away.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "SynthEngine.h"

namespace trelmon {
namespace {

// Two cords send the right and left outputs back into mixer inputs, so each block's output is
// mixed into the next; over 2000 blocks any growth would compound, and every sample must stay
// finite.
TEST(RandomPatch, FinalOutputFedBackIntoTheMixerStaysFinite) {
    SynthEngine engine;
    ControlMessage setup;
    setup.channels = 2;
    // init is expected to return 0; any other value stops the test before any cord is made.
    ASSERT_EQ(engine.init(setup), 0);
    ControlMessage m;
    m.flag = 1;
    engine.control(m, CTRL_A440);
    engine.connectCable(OUTPUT_RIGHT, IN_RIGHT_MIXER);
    engine.connectCable(OUTPUT_LEFT, IN_PAN_MIXER);
    float left[kBlockSize], right[kBlockSize];
    for (int block = 0; block < 2000; ++block) {
        // frames is reset to a full block before every call because processReplacing takes it by
        // reference.
        std::int32_t frames = kBlockSize, more = 0;
        engine.processReplacing(left, right, frames, more);
        // The block index is streamed into the failure message, so a failure names the block where
        // it happened.
        for (int i = 0; i < kBlockSize; ++i) ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << block;
    }
    engine.freeBuffers();
}

TEST(RandomPatch, RandomCordsAndMessagesNeverMakeTheOutputNonFinite) {
    // Codes drawn at random each step; the one message carries values for every field these codes
    // might read, so whichever code is picked finds its fields set.
    const std::int32_t ids[] = {CTRL_A440, CTRL_MIXER, CTRL_VOICES, CTRL_PLAY_MODE, CTRL_GENERAL,
                                CTRL_PORTAMENTO, CTRL_PITCH_BEND, CTRL_HOLD, CTRL_VOICE_DETUNE, CTRL_REVERB,
                                CTRL_CHORUS, CTRL_DELAY};
    // A constant external signal, pushed before every block, so cords from the external output
    // carry something.
    std::vector<float> input(kBlockSize, 0.25f);
    // A fresh engine for each of the 40 seeds; the seed is printed on failure, and
    // std::minstd_rand is fully specified by the standard, so a failing run replays the same way.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        SynthEngine engine;
        ControlMessage setup;
        setup.channels = 2;
        ASSERT_EQ(engine.init(setup), 0);
        std::minstd_rand random(seed);
        for (int step = 0; step < 250; ++step) {
            ControlMessage m;
            m.flag = static_cast<std::int32_t>(random() % 2);
            // random() % 40 gives 0..39, so voiceCount runs from -4 to 35, reaching zero and
            // negative counts.
            m.voiceCount = static_cast<std::int32_t>(random() % 40) - 4;
            m.playMode = static_cast<std::int32_t>(random() % 3);
            m.amount[0] = m.amount[1] = m.amount[2] = 0.5f;
            m.fineTune = 1.0f;
            m.gain = -6.0f;
            m.dryWet = 0.5f;
            m.delayTimeLeft = m.delayTimeRight = 100.0f;
            m.feedbackLeft = m.feedbackRight = 0.5f;
            // random() % 200 gives 0..199, so pitchBend runs from -1.0 to 0.99 in steps of 0.01;
            // 150, for example, gives 0.5.
            m.pitchBend = static_cast<float>(random() % 200) / 100.0f - 1.0f;
            m.portamentoTime = 0.3f;
            engine.control(m, ids[random() % std::size(ids)]);
            const auto input_id = static_cast<std::int32_t>(random() % kInputCount);
            // Disconnecting first leaves the input with only the new cord, which may come from any
            // output, final outputs included.
            engine.disconnectCable(input_id);
            engine.connectCable(static_cast<std::int32_t>(random() % kOutputCount), input_id);
            ControlMessage note;
            // A nonzero remainder, two values in three, makes a note-on, so notes pile up faster
            // than they are released.
            note.flag = random() % 3 ? kNoteOnKind : kNoteOffKind;
            // Notes 36 to 95.
            note.note = 36 + static_cast<std::int32_t>(random() % 60);
            note.velocity = 100;
            engine.control(note, CTRL_NOTE_EVENT);
            engine.pushExternalAudio(input.data(), kBlockSize);
            float left[kBlockSize], right[kBlockSize];
            std::int32_t frames = kBlockSize, more = 0;
            engine.processReplacing(left, right, frames, more);
            // Only the frames the call reports back are checked.
            for (int i = 0; i < frames; ++i)
                ASSERT_TRUE(std::isfinite(left[i]) && std::isfinite(right[i])) << "seed " << seed << " step " << step;
        }
        engine.freeBuffers();
    }
}

// The loops over voices visit only the voices that have work, and a settled gate is not looked
// at again until something touches it: whatever the cords, modes and notes, the samples are the
// ones that visiting every voice in every block gives. Notes are held and released over runs of
// blocks, so that voices start, ring out and settle while cords and settings change.
TEST(RandomPatch, SkippingIdleVoicesChangesNoSample) {
    // One cord from an output to an input, both given by their ids.
    struct Cord {
        std::int32_t output, input;
    };
    // A voice the keyboard plays: an oscillator through the filter and a VCA that ENV2 opens
    // through voltage processor 1.
    constexpr Cord kVoice[] = {
        {OUTPUT_KEYBOARD_VOLTAGE1, IN_FM1_OSC1},   {OUTPUT_SAW_OSC1, IN_AUDIO1_FILTER},
        {OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ALL}, {OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ADSR},
        {OUTPUT_ENVELOPPE1, IN_FM2_FILTER},        {OUTPUT_FILTER, IN_AUDIO1_VCA},
        {OUTPUT_ENVELOPPE2, IN_1_VOLTAGE_PROCESSOR}, {OUTPUT_1_2_VOLTAGE_PROCESSOR, IN_AM_LIN_VCA},
        {OUTPUT_VCA, IN_AUDIO2_MIXER},
    };
    // Then cords into what gates the voices, from the keyboard or from free-running sources.
    const std::int32_t inputs[] = {IN_TRIGG_ENVELOPPE_ADSR, IN_TRIGG_ENVELOPPE_ALL, IN_LATCH_KEYBOARD,
                                   IN_AUTO_REPEAT_KEYBOARD, IN_AM_EXP_VCA, IN_1_VOLTAGE_PROCESSOR};
    // Keyboard gates and triggers, envelopes and free-running sources that may be corded into the
    // gate inputs above.
    const std::int32_t sources[] = {OUTPUT_KEYBOARD_GATE, OUTPUT_KEYBOARD_TRIGG, OUTPUT_ENVELOPPE1,
                                    OUTPUT_ENVELOPPE2, OUTPUT_SINE_LFO, OUTPUT_SQUARE_MONO_LFO,
                                    OUTPUT_CLOCK_SAMPLE_HOLD};
    const std::int32_t ids[] = {CTRL_VOICES, CTRL_PLAY_MODE, CTRL_HOLD, CTRL_MANUAL_GATE_ON,
                                CTRL_MANUAL_GATE_OFF, CTRL_VP_GAIN, CTRL_VP_LAG, CTRL_VOICE_DETUNE};
    for (unsigned seed = 1; seed <= 12; ++seed) {
        SynthEngine skipping, visiting;
        ControlMessage setup;
        setup.channels = 2;
        ASSERT_EQ(skipping.init(setup), 0);
        ASSERT_EQ(visiting.init(setup), 0);
        // The only difference between the two engines: visiting processes every voice in every
        // block, so any byte that differs comes from the skipping.
        visiting.setSilenceSkipping(false);
        // Both engines get their cords and settings through the same loop, so they start out
        // identical.
        for (SynthEngine* engine : {&skipping, &visiting}) {
            for (const Cord& cord : kVoice) engine->connectCable(cord.output, cord.input);
            ControlMessage m;
            m.range = 3;
            m.fineTune = 1.0f;
            m.coarseTune = 0.5f;
            m.width = 0.5f;
            engine->control(m, CTRL_OSC_TUNING);
            // The message is reset between codes, so no field from the previous setting is carried
            // into the next.
            m = ControlMessage{};
            m.amount[0] = 1.0f;
            engine->control(m, CTRL_OSC_MOD);
            m = ControlMessage{};
            m.filterType = 12;
            m.cutoff = 2000.0f;
            m.resonance = 0.3f;
            m.notch = 1.0f;
            engine->control(m, CTRL_FILTER);
            m.amount[0] = 0.5f;
            engine->control(m, CTRL_FILTER_AUDIO);
            m = ControlMessage{};
            m.attack = 2.0f;
            m.decay = 40.0f;
            m.sustain = 0.6f;
            m.release = 30.0f;
            engine->control(m, CTRL_ENVELOPE1);
            engine->control(m, CTRL_ENVELOPE2);
            m = ControlMessage{};
            m.amount[0] = m.amount[2] = 1.0f;
            engine->control(m, CTRL_VCA);
            m = ControlMessage{};
            m.amount[1] = 0.8f;
            engine->control(m, CTRL_MIXER);
        }
        // Every random value of a step is drawn once, before either engine is touched, so both
        // receive identical messages, cords and notes.
        std::minstd_rand random(seed);
        for (int step = 0; step < 60; ++step) {
            ControlMessage m;
            m.flag = static_cast<std::int32_t>(random() % 2);
            m.voiceCount = static_cast<std::int32_t>(random() % 12);
            m.playMode = static_cast<std::int32_t>(random() % 3);
            m.gain = static_cast<float>(random() % 3) * 0.5f;
            m.attack = static_cast<float>(random() % 2) * 20.0f;
            const std::int32_t id = ids[random() % std::size(ids)];
            const std::int32_t input = inputs[random() % std::size(inputs)];
            // The source is drawn even when no recabling happens, so each step consumes the same
            // number of draws.
            const bool recable = random() % 3 == 0;
            const std::int32_t source = sources[random() % std::size(sources)];
            ControlMessage note;
            note.flag = random() % 2 ? kNoteOnKind : kNoteOffKind;
            note.note = 36 + static_cast<std::int32_t>(random() % 24);
            note.velocity = 100;
            // A run of 1 to 40 blocks per step lets voices start, ring out and settle before the
            // next change.
            const int blocks = 1 + static_cast<int>(random() % 40);
            // Message, cord and note reach both engines in the same order.
            for (SynthEngine* engine : {&skipping, &visiting}) {
                engine->control(m, id);
                if (recable) {
                    engine->disconnectCable(input);
                    engine->connectCable(source, input);
                }
                engine->control(note, CTRL_NOTE_EVENT);
            }
            for (int block = 0; block < blocks; ++block) {
                float left[2][kBlockSize], right[2][kBlockSize];
                // Index 0 is the skipping engine, index 1 the visiting one.
                for (int k = 0; k < 2; ++k) {
                    std::int32_t frames = kBlockSize, more = 0;
                    (k == 0 ? skipping : visiting).processReplacing(left[k], right[k], frames, more);
                    ASSERT_EQ(frames, kBlockSize);
                }
                // memcmp asks for identical bytes, stricter than comparing floats: -0.0 and 0.0
                // would differ here.
                ASSERT_EQ(std::memcmp(left[0], left[1], sizeof left[0]), 0) << "seed " << seed << " step " << step;
                ASSERT_EQ(std::memcmp(right[0], right[1], sizeof right[0]), 0) << "seed " << seed << " step " << step;
            }
        }
        // freeBuffers is called on both engines before they go out of scope for the next seed.
        skipping.freeBuffers();
        visiting.freeBuffers();
    }
}

}  // namespace
}  // namespace trelmon
