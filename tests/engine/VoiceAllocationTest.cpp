// Notes to voices: the three playing modes, the held-note list, gates and triggers, keyboard
// voltages, glide, latch and hold, and the note queue under bursts.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SynthEngine.h"

namespace trelmon {
namespace {

// Each test gets a fresh engine set up for two channels, drives it only through control messages
// and cables, and reads voice state or output ports after rendering blocks.
class VoiceTest : public ::testing::Test {
protected:
    void SetUp() override {
        ControlMessage setup;
        setup.channels = 2;
        // A fatal failure here makes gtest skip the test body, so no test runs against an engine
        // whose init did not return 0.
        ASSERT_EQ(engine_.init(setup), 0);
        // The envelopes' triggers read the keyboard gate, as pre-wired.
        engine_.connectCable(OUTPUT_KEYBOARD_GATE, IN_TRIGG_ENVELOPPE_ADSR);
        engine_.connectCable(OUTPUT_KEYBOARD_TRIGG, IN_TRIGG_ENVELOPPE_ALL);
    }
    // Frees the buffers set up by init once each test finishes.
    void TearDown() override { engine_.freeBuffers(); }

    // The same message is reused, so the play-mode message still carries the voice count sent just
    // before it.
    void mode(std::int32_t playMode, std::int32_t voices) {
        ControlMessage m;
        m.voiceCount = voices;
        engine_.control(m, CTRL_VOICES);
        m.playMode = playMode;
        engine_.control(m, CTRL_PLAY_MODE);
    }
    // The tests check a note's effect only after rendering at least one block.
    void on(std::int32_t note, std::int32_t velocity = 100) {
        ControlMessage m;
        m.flag = kNoteOnKind;
        m.note = note;
        m.velocity = velocity;
        engine_.control(m, CTRL_NOTE_EVENT);
    }
    // A note of -1 stands for every note: the tests use it as all-notes-off.
    void off(std::int32_t note) {
        ControlMessage m;
        m.flag = kNoteOffKind;
        m.note = note;
        engine_.control(m, CTRL_NOTE_EVENT);
    }
    // Rendered samples are thrown away; the blocks only move the engine forward so queued events,
    // gates and glides take effect.
    void block(int count = 1) {
        for (int i = 0; i < count; ++i) {
            float left[kBlockSize], right[kBlockSize];
            std::int32_t frames = kBlockSize;
            std::int32_t more = 0;
            engine_.processReplacing(left, right, frames, more);
        }
    }
    // Points at the gate port's samples for the last rendered block, so index 0 is that block's
    // first sample.
    const float* gateBlock(int voice) { return engine_.engineOutputPort(kEngineOutGate, voice)->samples; }
    const float* triggerBlock(int voice) { return engine_.engineOutputPort(kEngineOutTrigger, voice)->samples; }
    // A voice counts as open if either its gate flag is set or its rendered gate signal still
    // starts above 0.1, so a state flag and a stale port cannot hide each other.
    int openGates() {
        int open = 0;
        for (int v = 0; v < engine_.voiceCount(); ++v) open += engine_.voiceGate(v) != 0 || gateBlock(v)[0] > 0.1f;
        return open;
    }

    SynthEngine engine_;
};

// With four voices, the first note lands on voice 1 and the fourth wraps around to voice 0, so the
// fifth steals voice 1, the voice after 0.
TEST_F(VoiceTest, PolyRotatesThroughFreeVoicesThenStealsTheNextOne) {
    mode(kPlayPoly, 4);
    for (std::int32_t note : {60, 62, 64, 65}) on(note);
    block();
    EXPECT_EQ(engine_.voiceNote(1), 60);
    EXPECT_EQ(engine_.voiceNote(2), 62);
    EXPECT_EQ(engine_.voiceNote(3), 64);
    EXPECT_EQ(engine_.voiceNote(0), 65);
    EXPECT_EQ(engine_.soundingCount(), 4);
    on(67);
    block();
    EXPECT_EQ(engine_.voiceNote(1), 67);  // stolen: the voice after the last one used
    EXPECT_EQ(gateBlock(1)[0], 0.0f);     // one block of closed gate...
    block();
    EXPECT_EQ(gateBlock(1)[0], 1.0f);     // ...then the gate and a fresh trigger
    EXPECT_EQ(triggerBlock(1)[0], 1.0f);
    // The trigger stays high for samples 0 through 9 and is low from sample 10, a ten-sample
    // pulse.
    EXPECT_EQ(triggerBlock(1)[9], 1.0f);
    EXPECT_EQ(triggerBlock(1)[10], 0.0f);
}

// Pressing a held key again reuses the voice already playing it instead of taking voice 2, and the
// held list counts the key once.
TEST_F(VoiceTest, PolyRepeatedKeyRetriggersItsOwnVoice) {
    mode(kPlayPoly, 4);
    on(60);
    block(2);
    ASSERT_EQ(engine_.voiceNote(1), 60);
    on(60);
    block();
    EXPECT_EQ(gateBlock(1)[0], 0.0f);  // the retrigger's closed block
    EXPECT_EQ(engine_.voiceNote(2), -1);
    EXPECT_EQ(engine_.heldCount(), 1);
    block();
    EXPECT_EQ(gateBlock(1)[0], 1.0f);
}

TEST_F(VoiceTest, MonoPlaysTheLowestHeldNoteAndReturnsWithoutRetrigger) {
    mode(kPlayMono, 1);
    // Note 127 is played and released first, so the held list is empty before the lower-note
    // checks begin.
    on(127);
    block(2);
    EXPECT_EQ(engine_.voiceNote(0), 127);
    EXPECT_EQ(gateBlock(0)[0], 1.0f);
    off(127);
    block();

    on(60);
    block(2);
    on(55);
    block();
    EXPECT_EQ(engine_.voiceNote(0), 55);
    EXPECT_EQ(gateBlock(0)[0], 0.0f);  // legato off: a lower note restarts the envelopes
    block(3);
    off(55);
    block();
    EXPECT_EQ(engine_.voiceNote(0), 60);  // back to the held note...
    EXPECT_EQ(gateBlock(0)[0], 1.0f);     // ...without a retrigger
    EXPECT_EQ(triggerBlock(0)[0], 0.0f);
    // 67 is above the held 60, so mono keeps playing 60 and only adds 67 to the held list.
    on(67);
    block();
    EXPECT_EQ(engine_.voiceNote(0), 60);  // higher: only held
    EXPECT_EQ(engine_.heldCount(), 2);
}

TEST_F(VoiceTest, MonoLegatoRetunesWithoutRestarting) {
    mode(kPlayMono, 1);
    ControlMessage m;
    // Legato is enabled through the portamento message.
    m.legato = 1;
    engine_.control(m, CTRL_PORTAMENTO);
    on(60);
    block(2);
    on(55);
    block();
    EXPECT_EQ(engine_.voiceNote(0), 55);
    EXPECT_EQ(gateBlock(0)[0], 1.0f);
    // No closed block and no trigger: 55 only retunes the voice that is already sounding.
    EXPECT_EQ(triggerBlock(0)[0], 0.0f);
}

TEST_F(VoiceTest, StrayNoteOffsNeverLeaveAGateOpen) {
    // Mono: on 60, on 67, off 50 (never played), off 67, off 60.
    mode(kPlayMono, 1);
    on(60);
    on(67);
    off(50);
    block();
    EXPECT_EQ(engine_.heldCount(), 2);  // a note-off for a note never played changes nothing
    off(67);
    off(60);
    block(2);
    EXPECT_EQ(engine_.heldCount(), 0);
    EXPECT_EQ(openGates(), 0);

    // Poly with a stolen voice: releasing the stolen key later must still close every gate.
    mode(kPlayPoly, 2);
    for (std::int32_t note : {60, 62, 64}) on(note);
    // A note-off for 70, which was never played, comes in between the releases and must not block
    // the later ones.
    off(70);
    for (std::int32_t note : {60, 62, 64}) off(note);
    block(2);
    EXPECT_EQ(openGates(), 0);
    EXPECT_EQ(engine_.heldCount(), 0);
}

// Sixty note-ons and sixty note-offs are all queued before a single block renders, more events
// than voices.
TEST_F(VoiceTest, BurstLargerThanTheQueueLosesNoEvent) {
    mode(kPlayPoly, 32);
    for (int i = 0; i < 60; ++i) on(40 + i);
    for (int i = 0; i < 60; ++i) off(40 + i);
    block(2);
    EXPECT_EQ(engine_.heldCount(), 0);
    EXPECT_EQ(openGates(), 0);

    for (int i = 0; i < 60; ++i) on(40 + i);
    block();
    // The held list keeps all sixty notes even though only 32 voices can sound them.
    EXPECT_EQ(engine_.heldCount(), 60);
}

TEST_F(VoiceTest, AllNotesOffReleasesEverythingButKeepsPitches) {
    mode(kPlayPoly, 8);
    for (std::int32_t note : {48, 52, 55}) on(note);
    block(2);
    const float pitch = engine_.voicePitch(1);
    // After release the voice keeps its pitch, and its note reads as the negated value: voice 1
    // played 48, so it reads -48.
    off(-1);
    block();
    EXPECT_EQ(engine_.heldCount(), 0);
    EXPECT_EQ(engine_.soundingCount(), 0);
    EXPECT_EQ(openGates(), 0);
    EXPECT_EQ(engine_.voicePitch(1), pitch);
    EXPECT_EQ(engine_.voiceNote(1), -48);
}

TEST_F(VoiceTest, KeyboardVoltagesAndVelocity) {
    mode(kPlayMono, 1);
    engine_.connectCable(OUTPUT_KEYBOARD_VOLTAGE1, IN_1_VOLTAGE_PROCESSOR);
    engine_.connectCable(OUTPUT_KEYBOARD_VOLTAGE4, IN_2_VOLTAGE_PROCESSOR);
    engine_.connectCable(OUTPUT_VELOCITE, IN_3_VOLTAGE_PROCESSOR);
    const struct {
        std::int32_t note, velocity;
        float voltage1, voltage4, velocityValue;
    } cases[] = {
        {72, 126, 0.25f, 1.0f, 1.0f},
        {48, 127, -0.25f, -1.0f, 1.0f},
        {60, 0, 0.0f, 0.0f, 1.0f / 127.0f},
    };
    // All notes are released before each case, so the mono voice plays only the new note.
    for (const auto& c : cases) {
        off(-1);
        on(c.note, c.velocity);
        block(2);
        // Expected values: voltage 1 moves a quarter per octave (72 gives 0.25, 48 gives -0.25)
        // and voltage 4 one per octave; velocities 126 and 127 both read 1.0, and velocity 0 reads
        // 1/127.
        EXPECT_FLOAT_EQ(engine_.engineOutputPort(kEngineOutVoltage1, 0)->samples[5], c.voltage1) << c.note;
        EXPECT_FLOAT_EQ(engine_.engineOutputPort(kEngineOutVoltage4, 0)->samples[5], c.voltage4) << c.note;
        EXPECT_FLOAT_EQ(engine_.engineOutputPort(kEngineOutVelocity, 0)->samples[5], c.velocityValue) << c.note;
    }
}

TEST_F(VoiceTest, GlideMovesByTheRatePerBlockAndStopsOnTheNote) {
    mode(kPlayMono, 1);
    ControlMessage m;
    m.portamentoOn = 1;
    m.portamentoTime = 0.5f;  // 25.4 semitones per block
    engine_.control(m, CTRL_PORTAMENTO);
    on(60);
    block(2);
    off(60);
    on(72);
    block();
    EXPECT_FLOAT_EQ(engine_.voicePitch(0), 72.0f);  // a 12-semitone jump takes one block

    m.portamentoTime = 2.0f;  // 6.35 semitones per block
    engine_.control(m, CTRL_PORTAMENTO);
    off(72);
    on(48);
    block();
    EXPECT_FLOAT_EQ(engine_.voicePitch(0), 72.0f - 6.35f);
    // From 72 down to 48 is 24 semitones; after one block 17.65 remain, and four blocks at 6.35
    // would pass the note, so the pitch has to stop exactly on 48.
    block(4);
    EXPECT_FLOAT_EQ(engine_.voicePitch(0), 48.0f);

    m.portamentoTime = 0.0f;  // no glide
    engine_.control(m, CTRL_PORTAMENTO);
    off(48);
    on(84);
    block();
    EXPECT_FLOAT_EQ(engine_.voicePitch(0), 84.0f);
}

TEST_F(VoiceTest, LatchAndHoldKeepTheGateOpenAfterRelease) {
    mode(kPlayMono, 1);
    ControlMessage m;
    m.flag = 1;
    engine_.control(m, CTRL_HOLD);
    on(60);
    block(2);
    off(60);
    block(2);
    EXPECT_EQ(gateBlock(0)[0], 1.0f);
    m.flag = 0;
    engine_.control(m, CTRL_HOLD);
    // Once hold is cleared, 60 is no longer pressed, so the next block closes the gate.
    block();
    EXPECT_EQ(gateBlock(0)[0], 0.0f);

    // A latch cable above 0.4 does the same, whatever the hold flag.
    engine_.connectCable(OUTPUT_FOOT_SWITCH, IN_LATCH_KEYBOARD);
    m.flag = 1;
    engine_.control(m, CTRL_HOLD);  // the foot switch output carries the hold flag as 1.0
    on(62);
    block(2);
    off(62);
    block(2);
    EXPECT_EQ(gateBlock(0)[0], 1.0f);
}

// The manual gate changes every voice's gate flag at once, with no block rendered between the
// control and the check.
TEST_F(VoiceTest, ManualGateOpensEveryVoice) {
    mode(kPlayPoly, 4);
    engine_.control(ControlMessage{}, CTRL_MANUAL_GATE_ON);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(engine_.voiceGate(v), 1);
    engine_.control(ControlMessage{}, CTRL_MANUAL_GATE_OFF);
    for (int v = 0; v < 4; ++v) EXPECT_EQ(engine_.voiceGate(v), 0);
}

TEST_F(VoiceTest, UnisonDetuneSpreadsTheVoices) {
    ControlMessage m;
    m.fineTune = 0.0f;
    engine_.control(m, CTRL_VOICE_DETUNE);
    // At fine tune 0 every voice stays within about 1e-4 of a ratio of 1.
    for (int v = 0; v < kMaxVoices; ++v) EXPECT_NEAR(engine_.voiceDetune(v), 1.0f, 0.0001f + 2e-7f);
    m.fineTune = 1.0f;
    engine_.control(m, CTRL_VOICE_DETUNE);
    // At full fine tune, voice 16 sits near 1.11.
    EXPECT_NEAR(engine_.voiceDetune(16), 1.0f + 0.5f * 0.22f, 0.0002f);
    // A fine tune that is not a number must still leave every detune ratio finite.
    m.fineTune = std::nanf("");
    engine_.control(m, CTRL_VOICE_DETUNE);
    for (int v = 0; v < kMaxVoices; ++v) EXPECT_TRUE(std::isfinite(engine_.voiceDetune(v)));
}

// In unison mode every voice takes the newest held note; releasing it brings all six back to the
// note still held.
TEST_F(VoiceTest, UnisonPlaysEveryVoiceOnOneNote) {
    mode(kPlayUnison, 6);
    EXPECT_EQ(engine_.voiceCount(), 6);
    on(64);
    block();
    for (int v = 0; v < 6; ++v) EXPECT_EQ(engine_.voiceNote(v), 64);
    on(59);
    block();
    for (int v = 0; v < 6; ++v) EXPECT_EQ(engine_.voiceNote(v), 59);
    off(59);
    block();
    for (int v = 0; v < 6; ++v) EXPECT_EQ(engine_.voiceNote(v), 64);
    off(64);
    block(2);
    EXPECT_EQ(openGates(), 0);
}

TEST_F(VoiceTest, AftertouchGlidesTheOutputOfTheActiveVoicesThatPlayItsNote) {
    mode(kPlayPoly, 4);
    engine_.connectCable(OUTPUT_AFTERTOUCH, IN_1_VOLTAGE_PROCESSOR);
    // The envelope runs while something reads it, and keeps its held voices active.
    engine_.connectCable(OUTPUT_ENVELOPPE1, IN_2_VOLTAGE_PROCESSOR);
    on(60);
    on(62);
    block();
    // Reads the last sample of the voice's aftertouch port, after the glide has had time to
    // settle.
    const auto pressure = [this](int voice) {
        return engine_.engineOutputPort(kEngineOutAftertouch, voice)->samples[kBlockSize - 1];
    };
    ControlMessage m;
    m.note = 60;
    m.aftertouch = 0.7f;
    engine_.control(m, CTRL_AFTERTOUCH);
    block(40);  // four times the 10 ms glide
    // Voice 1 plays note 60, so it alone picks up the pressure sent for 60.
    EXPECT_NEAR(pressure(1), 0.7f, 0.02f);
    EXPECT_EQ(pressure(2), 0.0f);  // another note
    EXPECT_EQ(pressure(3), 0.0f);  // no note at all
    // A negative note reaches every active voice; a pressure that is not a number reads 0.
    m.note = -1;
    m.aftertouch = 0.4f;
    engine_.control(m, CTRL_AFTERTOUCH);
    block(40);
    EXPECT_NEAR(pressure(1), 0.4f, 0.02f);
    EXPECT_NEAR(pressure(2), 0.4f, 0.02f);
    m.aftertouch = std::nanf("");
    engine_.control(m, CTRL_AFTERTOUCH);
    block(40);
    // The not-a-number pressure glides the output back down to 0.
    EXPECT_NEAR(pressure(1), 0.0f, 0.02f);
}

}  // namespace
}  // namespace trelmon
