// What each handler family sends to the engine, seen through a recording sink on the handlers'
// only way out, starting from the default program.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "CablePatching.h"
#include "ParameterApplication.h"
#include "ParameterTapers.h"

namespace {

using namespace trelmon;
using P = ParamId;

// One recorded control call. The id is kept beside the message so a test can check both the order
// of ids and each message's fields.
struct Sent {
    ControlMessageId id;
    ControlMessage message;
};
// One recorded connectCableParameter call. The defaulted equality compares every field with exact
// float equality, so whole vectors of calls can be checked against a literal list in one
// EXPECT_EQ.
struct CableCall {
    float value;
    float amount;
    std::int32_t input;
    bool operator==(const CableCall&) const = default;
};

// Each hook appends to its own vector in call order, so a test can read back exactly what one
// apply produced. The two queries answer from the public tempo and reapplying fields, which a test
// sets before calling set().
class RecordingSink final : public ParameterSink {
public:
    // Sent holds the message by value, so the recorded copy is unaffected by anything the caller
    // does to its message afterwards.
    void control(const ControlMessage& message, ControlMessageId id) override { sent.push_back({id, message}); }
    void connectCableParameter(float value, float amount, std::int32_t input) override {
        cables.push_back({value, amount, input});
    }
    void loadTrackingCurve(std::int32_t curve) override { curves.push_back(curve); }
    void applyPresetSelection(std::int32_t id) override { selections.push_back(id); }
    void applyMidiChannel(std::int32_t channel) override { channels.push_back(channel); }
    double hostTempo() const override { return tempo; }
    bool reapplyingPreset() const override { return reapplying; }

    // Empties the five records but leaves tempo and reapplying alone, so those settings carry over
    // from one set() call to the next within a test.
    void clear() {
        sent.clear();
        cables.clear();
        curves.clear();
        selections.clear();
        channels.clear();
    }
    // Only the ids, in send order, for tests that check which messages one apply sends and in what
    // sequence.
    std::vector<ControlMessageId> ids() const {
        std::vector<ControlMessageId> result;
        for (const Sent& s : sent) result.push_back(s.id);
        return result;
    }

    std::vector<Sent> sent;
    std::vector<CableCall> cables;
    std::vector<std::int32_t> curves;
    std::vector<std::int32_t> selections;
    std::vector<std::int32_t> channels;
    // Default host tempo. Sync tests change it so that a synced message shows the host's value,
    // while a free one does not.
    double tempo = 120.0;
    // Read at apply time through reapplyingPreset(). The sequencer step test flips it to see the
    // mark in the message's flag.
    bool reapplying = false;
};

// Each test gets a fresh record filled by writeDefaultProgram. Every expected value for a
// parameter a test does not touch is therefore that program's default, for example oscillator 2's
// width of 0.5 and range of 2.
class ParameterApplicationTest : public ::testing::Test {
protected:
    ParameterApplicationTest() { writeDefaultProgram(record); }

    // Sets a parameter as the plug-in does (store, then apply) and answers what the editor is told.
    float set(int id, float value) {
        // Clearing first means the sink holds only what this one apply sends. prepare() neither
        // clears nor applies, so a prepared value shows up only through the next set().
        sink.clear();
        // storeParameter may clamp or snap the value before it is stored. applyParameter reads the
        // record rather than the value passed in, so what is sent follows the stored value.
        const float told = storeParameter(record, id, value);
        applyParameter(id, record, sink);
        return told;
    }
    // Stores without applying, to prepare the other ids of a group.
    void prepare(int id, float value) { storeParameter(record, id, value); }
    // Expects exactly one message, with the given id, and returns it. Failures are reported
    // without stopping the test. at() throws if nothing was sent, so an empty sink still ends the
    // test with a reported exception instead of a bad read.
    const ControlMessage& only(ControlMessageId id) {
        EXPECT_EQ(sink.sent.size(), 1u);
        EXPECT_EQ(sink.sent.at(0).id, id);
        return sink.sent.at(0).message;
    }

    // Recreated for every test along with the fixture, so stores made in one test never reach
    // another.
    ProgramRecord record;
    RecordingSink sink;
};

// The message carries the oscillator's other settings with the one that moved.
TEST_F(ParameterApplicationTest, OscillatorFineTuneSendsItsRatioWithTheOscillatorsOtherSettings) {
    set(P::FineTuneOsc2, 1.0f);
    // FineTuneOsc2 at its top, 1.0, is sent as 1.059463, which equals 2^(1/12) to float precision.
    const ControlMessage& m = only(CTRL_OSC_TUNING);
    // oscIndex counts from zero, so oscillator 2 is index 1.
    EXPECT_EQ(m.oscIndex, 1);
    EXPECT_FLOAT_EQ(m.fineTune, 1.059463f);
    // These fields were not moved by the knob. They are the default program's values, re-sent with
    // the tuning.
    EXPECT_FLOAT_EQ(m.width, 0.5f);
    EXPECT_EQ(m.range, 2);
    EXPECT_FLOAT_EQ(m.coarseTune, 0.5f);
    EXPECT_EQ(m.sync, 0);
}

// In its lowest position the oscillator runs free, at the low-frequency taper's hertz.
TEST_F(ParameterApplicationTest, OscillatorRangeSwitchSelectsTheRangeAndItsLowestPositionRunsFree) {
    // A switch position, the range index it should select, and the coarse tune sent with it.
    struct Case {
        float position;
        std::int32_t range;
        float coarse;
    };
    // The positions 0.1 to 0.9 sit in five equal parts, so each picks one range. Only range 0
    // changes coarseTune, to 1.0. The other four keep the default 0.5, so the coarse value sent
    // depends on the range as well as the coarse knob.
    for (const Case& c : {Case{0.1f, 0, 1.0f}, Case{0.3f, 1, 0.5f}, Case{0.5f, 2, 0.5f}, Case{0.7f, 3, 0.5f},
                          Case{0.9f, 4, 0.5f}}) {
        set(P::RangeOsc3, c.position);
        // only() is called once per field. Each call re-checks that the single message is still
        // the only one.
        EXPECT_EQ(only(CTRL_OSC_TUNING).oscIndex, 2);
        EXPECT_EQ(only(CTRL_OSC_TUNING).range, c.range) << c.position;
        EXPECT_FLOAT_EQ(only(CTRL_OSC_TUNING).coarseTune, c.coarse) << c.position;
    }
}

// Oscillator 1 has a fixed width, and its sync switch patches oscillator 2's sync output.
TEST_F(ParameterApplicationTest, Oscillator1SyncSwitchPatchesOscillator2sSyncOutputAndTheOthersReachNothing) {
    set(P::WidthOsc1, 0.0f);
    // The width knob set to 0 still arrives as 0.499, so oscillator 1's width does not follow its
    // knob.
    EXPECT_FLOAT_EQ(only(CTRL_OSC_TUNING).width, 0.499f);
    // Any oscillator-1 tuning apply also re-sends its sync cord. Its source is -1 while sync is
    // off and 9 while it is on, with amount 1 in both states.
    EXPECT_EQ(sink.cables, (std::vector<CableCall>{{-1.0f, 1.0f, IN_SYNCHRO_OSC1}}));
    set(P::SynchroOsc1, 1.0f);
    EXPECT_EQ(only(CTRL_OSC_TUNING).sync, 1);
    EXPECT_EQ(sink.cables, (std::vector<CableCall>{{9.0f, 1.0f, IN_SYNCHRO_OSC1}}));
    set(P::SynchroOsc1, 0.0f);
    EXPECT_EQ(only(CTRL_OSC_TUNING).sync, 0);
    EXPECT_EQ(sink.cables, (std::vector<CableCall>{{-1.0f, 1.0f, IN_SYNCHRO_OSC1}}));
    // The other oscillators' sync switches reach nothing.
    set(P::SynchroOsc2, 1.0f);
    EXPECT_EQ(only(CTRL_OSC_TUNING).sync, 0);
    EXPECT_TRUE(sink.cables.empty());
}

TEST_F(ParameterApplicationTest, OscillatorModulationAmountsAndCords) {
    // Only stored. It becomes visible because applying one amount knob re-sends all five of
    // oscillator 2's cords.
    prepare(P::InFm2Osc2, 27.0f);
    set(P::AmountFm1Osc2, 0.5f);
    const ControlMessage& m = only(CTRL_OSC_MOD);
    EXPECT_EQ(m.oscIndex, 1);
    // The knob's 0.5 reaches the engine as 0.2 after its taper, while the cable below carries the
    // raw 0.5.
    EXPECT_FLOAT_EQ(m.amount[0], 0.2f);
    for (int i = 1; i < 5; ++i) EXPECT_EQ(m.amount[i], 0.0f);
    // Each cord with the raw value of its amount knob.
    EXPECT_EQ(sink.cables, (std::vector<CableCall>{{-1.0f, 0.5f, 6}, {27.0f, 0.0f, 7}, {-1.0f, 0.0f, 8},
                                                   {-1.0f, 0.0f, 9}, {-1.0f, 0.0f, 10}}));
    set(P::InFm1Osc1, 15.0f);
    // Changing a source re-sends the cords. The amount of 1.0 comes from the default program's
    // stored FM 1 amount for oscillator 1.
    EXPECT_EQ(sink.cables.at(0), (CableCall{15.0f, 1.0f, IN_FM1_OSC1}));
}

TEST_F(ParameterApplicationTest, FilterTypesResonanceAndCords) {
    set(P::FineTuneFilter, 0.5f);
    // One filter knob sends three messages in this fixed order: the filter settings, then its
    // audio inputs, then its FM inputs.
    EXPECT_EQ(sink.ids(), (std::vector<ControlMessageId>{CTRL_FILTER, CTRL_FILTER_AUDIO, CTRL_FILTER_FM}));
    const ControlMessage& filter = sink.sent[0].message;
    // With FineTuneFilter at 0.5 and every other filter setting at its default, these are the
    // values sent. The type of 10 matches the lowest type position tested below.
    EXPECT_FLOAT_EQ(filter.cutoff, 300.0f);
    EXPECT_FLOAT_EQ(filter.notch, 1.0f);
    EXPECT_EQ(filter.filterAux, 0.0f);
    EXPECT_EQ(filter.filterType, 10);
    EXPECT_FLOAT_EQ(filter.resonance, 2.0f);
    EXPECT_FLOAT_EQ(sink.sent[1].message.amount[1], 1.0f);  // audio 2 at 1
    // Asserted rather than expected, so the indexing below never runs past the end of the list.
    ASSERT_EQ(sink.cables.size(), 8u);
    EXPECT_EQ(sink.cables[1], (CableCall{-1.0f, 1.0f, IN_AUDIO2_FILTER}));
    EXPECT_EQ(sink.cables[5], (CableCall{-1.0f, 0.0f, IN_FM1_FILTER}));

    struct Case {
        float position;
        std::int32_t type;
        float resonance;
    };
    // Five type positions, one per equal part. Only the highest also changes the resonance sent,
    // to 19; the others keep 2.
    for (const Case& c : {Case{0.1f, 10, 2.0f}, Case{0.3f, 7, 2.0f}, Case{0.5f, 5, 2.0f}, Case{0.7f, 6, 2.0f},
                          Case{0.9f, 12, 19.0f}}) {
        set(P::TypeFilter, c.position);
        EXPECT_EQ(sink.sent.at(0).message.filterType, c.type) << c.position;
        EXPECT_FLOAT_EQ(sink.sent.at(0).message.resonance, c.resonance) << c.position;
    }
}

TEST_F(ParameterApplicationTest, FilterFmAmountSnapsOntoKeyboardTracking) {
    // On its pre-wired keyboard source an amount just around 1/9 is pulled onto it.
    const float told = set(P::AmountFm1Filter, 0.4111f);
    EXPECT_FLOAT_EQ(told, 0.4111f);
    // The record holds the snapped value, about 0.41111, while the editor is told the 0.4111 that
    // came in.
    EXPECT_NEAR(record.parameter(P::AmountFm1Filter), 0.41111f, 1e-5f);
    // The sent amount is exactly 0.1111111, which is 1/9 in float. Unsnapped, the same knob value
    // gives about 0.1111, as the loop below shows.
    EXPECT_EQ(sink.sent.at(2).message.amount[0], 0.1111111f);
    // Patched elsewhere, or unpatched, the value stays as it came.
    for (float source : {15.0f, -2.0f}) {
        // Replacing the stored source, without applying, is enough for the next amount apply to
        // skip the snap.
        prepare(P::InFm1Filter, source);
        set(P::AmountFm1Filter, 0.4111f);
        EXPECT_EQ(record.parameter(P::AmountFm1Filter), 0.4111f) << source;
        EXPECT_NEAR(sink.sent.at(2).message.amount[0], 0.1111f, 1e-6f) << source;
    }
}

TEST_F(ParameterApplicationTest, EnvelopeTimesAreSentInMilliseconds) {
    set(P::AttackEnveloppe1, 0.125f);
    const ControlMessage& env1 = only(CTRL_ENVELOPE1);
    // Attack at 0.125 becomes 5 ms. Decay, release and sustain are the default program's values.
    EXPECT_FLOAT_EQ(env1.attack, 5.0f);
    EXPECT_FLOAT_EQ(env1.decay, 1.0f);
    EXPECT_FLOAT_EQ(env1.release, 1.0f);
    EXPECT_FLOAT_EQ(env1.sustain, 1.0f);
    set(P::ReleaseEnveloppe2, 1.0f);
    // Release at the top of its knob becomes 30000 ms.
    EXPECT_FLOAT_EQ(only(CTRL_ENVELOPE2).release, 30000.0f);
}

TEST_F(ParameterApplicationTest, StartSwitchOpensTheManualGateAboveItsMiddle) {
    set(P::StartEnveloppes, 0.5f);
    // Exactly 0.5 still counts as off; only values strictly above it open the gate. The returned
    // message is not needed, so only the id is checked.
    only(CTRL_MANUAL_GATE_OFF);
    set(P::StartEnveloppes, 0.51f);
    only(CTRL_MANUAL_GATE_ON);
}

TEST_F(ParameterApplicationTest, EnvelopeTriggerRouting) {
    struct Case {
        float keyboardTrigger;  // ChoixTriggEnveloppes
        float adsr;             // InTriggEnveloppeAdsr
        float all;              // InTriggEnveloppeAll
        // The expected cords for the trigger-all input (27) and the ADSR input (26).
        CableCall toAll;
        CableCall toAdsr;
    };
    // Traced: with the keyboard trigger at 1, trigger-all gets 57, and ADSR gets 57 unless its own
    // source is patched (16) or -2, which keeps 57 at amount 0. At 0, both default to 28. A
    // patched trigger-all (17) feeds both cords. A patched ADSR source (30) feeds only its own.
    // Trigger-all at -2 zeroes both amounts.
    const Case cases[] = {
        {1.0f, -1.0f, -1.0f, {57, 1, 27}, {57, 1, 26}},  {1.0f, -2.0f, -1.0f, {57, 1, 27}, {57, 0, 26}},
        {1.0f, 16.0f, 17.0f, {57, 1, 27}, {16, 1, 26}},  {0.0f, -1.0f, -1.0f, {28, 1, 27}, {28, 1, 26}},
        {0.0f, -1.0f, -2.0f, {28, 0, 27}, {28, 0, 26}},  {0.0f, -1.0f, 17.0f, {17, 1, 27}, {17, 1, 26}},
        {0.0f, -2.0f, -1.0f, {28, 1, 27}, {28, 0, 26}},  {0.0f, 30.0f, -1.0f, {28, 1, 27}, {30, 1, 26}},
    };
    for (const Case& c : cases) {
        // Both sources are only stored; applying the switch reads them from the record.
        prepare(P::InTriggEnveloppeAdsr, c.adsr);
        prepare(P::InTriggEnveloppeAll, c.all);
        set(P::ChoixTriggEnveloppes, c.keyboardTrigger);
        // Trigger routing uses cables alone: two of them, trigger-all first.
        EXPECT_TRUE(sink.sent.empty());
        EXPECT_EQ(sink.cables, (std::vector<CableCall>{c.toAll, c.toAdsr}))
            << c.keyboardTrigger << " " << c.adsr << " " << c.all;
    }
}

TEST_F(ParameterApplicationTest, VcaMixerReverbFollowerRingAndNoise) {
    set(P::ModeAm1Vca, 1.0f);
    // flag follows the first mode switch. link clears when ModeAm2Vca is set to 0 below, so it
    // follows the second.
    EXPECT_EQ(only(CTRL_VCA).flag, 1);
    EXPECT_EQ(only(CTRL_VCA).link, 1);
    EXPECT_FLOAT_EQ(only(CTRL_VCA).amount[3], 1.0f);
    // All four VCA cords, inputs 28 to 31, are re-sent with their stored amounts.
    EXPECT_EQ(sink.cables, (std::vector<CableCall>{{-1, 1, 28}, {-1, 0, 29}, {-1, 0, 30}, {-1, 1, 31}}));
    set(P::ModeAm2Vca, 0.0f);  // a switch turns off again
    EXPECT_EQ(only(CTRL_VCA).link, 0);

    set(P::AmountPanMixer, 0.3f);
    // Pan passes its 0.3 straight into amount[2]. The mixer also re-sends five cords, with input
    // 32 last.
    EXPECT_FLOAT_EQ(only(CTRL_MIXER).amount[2], 0.3f);
    EXPECT_FLOAT_EQ(only(CTRL_MIXER).amount[1], 1.0f);
    EXPECT_EQ(sink.cables, (std::vector<CableCall>{{-1, 0, 33}, {-1, 1, 34}, {-1, 1, 35}, {-1, 1, 36}, {-1, 1, 32}}));

    set(P::AmountRightReverb, 1.0f);
    // Right amount 1.0 gives flag 6 and reaches amount[1] unchanged.
    EXPECT_EQ(only(CTRL_REVERB).flag, 6);
    EXPECT_FLOAT_EQ(only(CTRL_REVERB).amount[1], 1.0f);

    set(P::AmountAudioEnvFollow, 0.1f);
    EXPECT_FLOAT_EQ(only(CTRL_ENV_FOLLOWER).attack, 2.0f);
    EXPECT_FLOAT_EQ(only(CTRL_ENV_FOLLOWER).sustain, 0.5f);
    // The follower's audio amount goes raw onto input 39. attack and sustain come from its other
    // stored settings.
    EXPECT_EQ(sink.cables, (std::vector<CableCall>{{-1, 0.1f, 39}}));

    set(P::SelectDcRingmod, 1.0f);
    // Each ring-mod switch sets its own field, link or flag, and setting it back to 0 clears that
    // field.
    EXPECT_EQ(only(CTRL_RING_MOD).link, 1);
    set(P::SelectDcRingmod, 0.0f);
    EXPECT_EQ(only(CTRL_RING_MOD).link, 0);
    set(P::SelectHqRingmod, 1.0f);
    EXPECT_EQ(only(CTRL_RING_MOD).flag, 1);
    set(P::SelectHqRingmod, 0.0f);
    EXPECT_EQ(only(CTRL_RING_MOD).flag, 0);

    set(P::LevelNoise, 0.5f);
    // Both noise amounts are sent together, whichever noise knob moved.
    EXPECT_FLOAT_EQ(only(CTRL_NOISE).amount[0], 0.99f);
    EXPECT_FLOAT_EQ(only(CTRL_NOISE).amount[1], 0.2f);
    set(P::AmountExternalAudio, 1.0f);
    EXPECT_FLOAT_EQ(only(CTRL_EXTERNAL_AUDIO).amount[0], 1.0f);
}

TEST_F(ParameterApplicationTest, SampleHoldFollowsTheTempoInItsLowerPosition) {
    sink.tempo = 90.0;
    set(P::RateSampleHold, 0.5f);  // default switch 0: synced
    const ControlMessage& synced = only(CTRL_SAMPLE_HOLD);
    // Synced: the host's 90 and a ratio of 2 are sent.
    EXPECT_EQ(synced.tempoSync, 1);
    EXPECT_FLOAT_EQ(synced.tempo, 90.0f);
    EXPECT_EQ(synced.tempoRatio, 2);
    set(P::SynchroSampleHold, 1.0f);
    // Free: the tempo field holds 120 even though the host reports 90, and the rate knob's 5.0 is
    // used.
    const ControlMessage& free = only(CTRL_SAMPLE_HOLD);
    EXPECT_EQ(free.tempoSync, 0);
    EXPECT_FLOAT_EQ(free.tempo, 120.0f);
    EXPECT_FLOAT_EQ(free.rate, 5.0f);
    set(P::LevelSampleHold, 0.5f);
    // The level goes raw onto input 42 as the cable amount.
    EXPECT_EQ(sink.cables, (std::vector<CableCall>{{-1, 0.5f, 42}}));
}

TEST_F(ParameterApplicationTest, LoneCablesAndTheElectronicSwitchClock) {
    // Each of these ids only patches its own input: no message, one cable with amount 1.
    for (ParamId id : {P::InAudioReverb, P::InClockSampleHold, P::In1VoltageProcessor, P::InAm7VoltageProcessor,
                       P::In1Tracking, P::In4Tracking, P::InAmLfo, P::InKeyboardSequenceur,
                       P::InTriggResetSequenceur, P::InTriggPortamento, P::InLatchKeyboard}) {
        set(id, 20.0f);
        EXPECT_TRUE(sink.sent.empty()) << id;
        // The expected input is read from parameterInfo's table, so the test needs no number per
        // id.
        EXPECT_EQ(sink.cables, (std::vector<CableCall>{{20.0f, 1.0f, parameterInfo(id)->input}})) << id;
    }
    set(P::InClkElectSwitch, -1.0f);
    // The electronic switch's clock apply re-sends all three of its cords, 44 to 46.
    EXPECT_EQ(sink.cables, (std::vector<CableCall>{{-1, 1, 44}, {-1, 1, 45}, {-1, 0, 46}}));
    set(P::InBElectSwitch, 3.0f);
    // Setting the B source to 3 turns the last cord's amount from 0 to 1, while its value stays
    // -1.
    EXPECT_EQ(sink.cables.back(), (CableCall{-1, 1, 46}));
}

TEST_F(ParameterApplicationTest, VoltageProcessorPairSendsEightMessages) {
    // Stored for pair 1: mix 0.3, AM amount 0.75 and invert on. None of them is applied yet.
    prepare(P::Mixe3_4VoltageProcessor, 0.3f);
    prepare(P::AmountAm3VoltageProcessor, 0.75f);
    prepare(P::Inv3_4VoltageProcessor, 1.0f);
    set(P::Link3_4VoltageProcessor, 1.0f);  // link of pair 1
    // A pair's switch sends four messages for each channel of the pair, in the same order for
    // both.
    EXPECT_EQ(sink.ids(), (std::vector<ControlMessageId>{CTRL_VP_GAIN, CTRL_VP_LAG, CTRL_VP_LINK, CTRL_VP_AM,
                                                          CTRL_VP_GAIN, CTRL_VP_LAG, CTRL_VP_LINK, CTRL_VP_AM}));
    const auto& s = sink.sent;
    for (int i = 0; i < 8; ++i) {
        // Channel 2 gets the first four messages and channel 3 the last four. flag is 1 and range
        // 0 in all eight.
        EXPECT_EQ(s[static_cast<std::size_t>(i)].message.channel, i < 4 ? 2 : 3) << i;
        EXPECT_EQ(s[static_cast<std::size_t>(i)].message.flag, 1) << i;
        EXPECT_EQ(s[static_cast<std::size_t>(i)].message.range, 0) << i;
    }
    // The mix splits between the channels: the first gets the taper of 1 - 0.3, the second the
    // taper of 0.3.
    EXPECT_FLOAT_EQ(s[0].message.gain, applyTaper(AmountTaper, 0.7f));
    EXPECT_FLOAT_EQ(s[1].message.attack, applyTaper(LagTaper, 0.0f));
    EXPECT_EQ(s[2].message.link, 1);
    // The AM amount of 0.75 gives 0.2 on the first channel and its negation on the second, with
    // invert stored on.
    EXPECT_FLOAT_EQ(s[3].message.gain, 0.2f);  // bipolar of 0.75
    EXPECT_FLOAT_EQ(s[4].message.gain, applyTaper(AmountTaper, 0.3f));
    EXPECT_EQ(s[5].message.attack, 0.0f);
    EXPECT_EQ(s[6].message.link, 1);
    EXPECT_FLOAT_EQ(s[7].message.gain, -0.2f);
    // Pair 0 has no link switch.
    set(P::Mixe1_2VoltageProcessor, 0.5f);
    // Pair 0 uses channel 0 and sends link 0.
    EXPECT_EQ(sink.sent.at(2).message.link, 0);
    EXPECT_EQ(sink.sent.at(0).message.channel, 0);
}

TEST_F(ParameterApplicationTest, TrackingSyncSwitchSendsTheHostTempoOnlyWhileSynced) {
    sink.tempo = 100.0;
    set(P::Synchro3Tracking, 1.0f);
    const ControlMessage& synced = only(CTRL_TRACKING);
    // Tracking 3 is channel 2, counting from zero.
    EXPECT_EQ(synced.channel, 2);
    EXPECT_EQ(synced.tempoSync, 1);
    EXPECT_EQ(synced.tempoRatio, 2);
    EXPECT_FLOAT_EQ(synced.tempo, 100.0f);
    EXPECT_FLOAT_EQ(synced.rate, 5.0f);
    EXPECT_FLOAT_EQ(synced.amount[0], 0.0f);
    set(P::Freq3Tracking, 0.0f);
    // Even while synced, the rate sent follows the frequency knob.
    EXPECT_EQ(only(CTRL_TRACKING).rate, 0.0f);
    set(P::Synchro3Tracking, 0.0f);
    EXPECT_EQ(only(CTRL_TRACKING).tempoSync, 0);
    // Free again: tempo 120 is sent instead of the host's 100.
    EXPECT_FLOAT_EQ(only(CTRL_TRACKING).tempo, 120.0f);
}

TEST_F(ParameterApplicationTest, VibratoDepthSendsTheLfoAndTheDepthAndPatchesTheExternalVibratoInput) {
    set(P::DepthVibrato, 0.5f);
    // Depth sends the LFO message and then the depth message. The 0.5 depth becomes 0.2 in both,
    // and the external vibrato cord carries the raw 0.5.
    EXPECT_EQ(sink.ids(), (std::vector<ControlMessageId>{CTRL_LFO, CTRL_VIBRATO_DEPTH}));
    const ControlMessage& lfo = sink.sent[0].message;
    EXPECT_FLOAT_EQ(lfo.lfoShape, 0.5f);
    EXPECT_FLOAT_EQ(lfo.lfoSmoothing, 0.1f);
    EXPECT_FLOAT_EQ(lfo.vibratoDelay, 200.0f);
    EXPECT_FLOAT_EQ(lfo.amount[2], 0.2f);
    EXPECT_EQ(lfo.amount[0], 0.0f);
    EXPECT_EQ(lfo.tempoSync, 0);
    EXPECT_FLOAT_EQ(lfo.rate, 5.0f);
    EXPECT_FLOAT_EQ(sink.sent[1].message.amount[0], 0.2f);
    EXPECT_EQ(sink.cables, (std::vector<CableCall>{{-1, 0.5f, IN_EXTERNE_VIBRATO}}));
}

TEST_F(ParameterApplicationTest, LfoSyncSwitchTiesTheLfoToTheTempo) {
    set(P::SynchroLfo, 1.0f);
    EXPECT_EQ(sink.sent[0].message.tempoSync, 1);
    // Synced, the LFO gets ratio 2.
    EXPECT_EQ(sink.sent[0].message.tempoRatio, 2);
}

TEST_F(ParameterApplicationTest, ChorusAndDelayAreGatedByTheEffectsCover) {
    set(P::OnDelay, 1.0f);  // the delay on switch is only stored
    EXPECT_TRUE(sink.sent.empty());
    EXPECT_TRUE(sink.cables.empty());

    set(P::DryWetChorus, 0.5f);
    EXPECT_EQ(sink.ids(), (std::vector<ControlMessageId>{CTRL_CHORUS, CTRL_DELAY}));
    // The default program's cover is closed, so the chorus flag is 0 even though the chorus was
    // applied.
    EXPECT_EQ(sink.sent[0].message.flag, 0);  // cover closed
    set(P::TrappeEffets, 1.0f);
    const ControlMessage& chorus = sink.sent[0].message;
    EXPECT_EQ(chorus.flag, 1);
    EXPECT_FLOAT_EQ(chorus.dryWet, 0.3f);
    EXPECT_FLOAT_EQ(chorus.chorusRate, 1.0f);
    EXPECT_FLOAT_EQ(chorus.chorusDepth, 0.075f);
    EXPECT_EQ(sink.sent[1].message.flag, 0);  // delay dry/wet still 0
    const ControlMessage& delay = sink.sent[1].message;
    EXPECT_EQ(delay.tempoSync, 0);
    EXPECT_EQ(delay.tempoRatio, 1);
    EXPECT_FLOAT_EQ(delay.tempo, 120.0f);
    EXPECT_FLOAT_EQ(delay.delayTimeLeft, 200.0f);
    EXPECT_FLOAT_EQ(delay.feedbackRight, 0.5f);

    // The two delay times are stored at opposite ends, then sync is switched on.
    prepare(P::TimeLeftDelay, 0.0f);
    prepare(P::TimeRightDelay, 1.0f);
    set(P::SynchroDelay, 1.0f);
    EXPECT_EQ(sink.sent[1].message.tempoSync, 1);
    // Left and right get separate ratios: tempoRatio from the left time and tempoRatioRight from
    // the right.
    EXPECT_EQ(sink.sent[1].message.tempoRatio, -8);
    EXPECT_EQ(sink.sent[1].message.tempoRatioRight, 9);
    set(P::OnChorus, 0.0f);  // the chorus switch re-sends both
    EXPECT_EQ(sink.ids(), (std::vector<ControlMessageId>{CTRL_CHORUS, CTRL_DELAY}));
}

// The step value is bipolar; while a preset is applied again its values are marked, so that a
// stopped sequencer does not show each step as it comes.
TEST_F(ParameterApplicationTest, SequencerStepKnobSendsItsStepAndMarksAReappliedPreset) {
    set(P::SetPas4Sequenceur, 0.75f);
    // Steps count from zero, so step 4 is index 3. The knob's 0.75 becomes bipolar 0.5, that is 2
    // × 0.75 − 1.
    EXPECT_EQ(only(CTRL_SEQ_STEP_VALUE).step, 3);
    EXPECT_FLOAT_EQ(only(CTRL_SEQ_STEP_VALUE).stepValue, 0.5f);
    EXPECT_EQ(only(CTRL_SEQ_STEP_VALUE).flag, 0);
    // Read when the apply runs; the same value then comes out marked with flag 1.
    sink.reapplying = true;
    set(P::SetPas4Sequenceur, 0.75f);
    EXPECT_EQ(only(CTRL_SEQ_STEP_VALUE).flag, 1);
}

TEST_F(ParameterApplicationTest, SequencerStepSwitchSelectsTheBusOfItsStep) {
    // Low, middle and high positions give bus modes 2, 1 and 0, in reverse order. Step 16 is index
    // 15.
    for (auto [value, mode] : {std::pair{0.1f, 2}, std::pair{0.5f, 1}, std::pair{0.9f, 0}}) {
        set(P::SwitchPas16Sequenceur, value);
        EXPECT_EQ(only(CTRL_SEQ_STEP_BUS).step, 15);
        EXPECT_EQ(only(CTRL_SEQ_STEP_BUS).busMode, mode) << value;
    }
}

TEST_F(ParameterApplicationTest, SequencerSkipResetAndRandomSwitchesSendTheClockSettings) {
    set(P::SkipResetSequenceur, 0.9f);
    const ControlMessage& clock = only(CTRL_SEQ_CLOCK);
    // SkipReset at 0.9 selects bus mode 2. The other fields are the default clock settings.
    EXPECT_EQ(clock.busMode, 2);
    EXPECT_EQ(clock.flag, 1);  // sixteen steps: the switch is low
    EXPECT_EQ(clock.random, 0);
    EXPECT_EQ(clock.link, 1);
    EXPECT_FLOAT_EQ(clock.amount[1], 1.0f);
    EXPECT_FLOAT_EQ(clock.width, 0.4f);
    EXPECT_EQ(clock.tempoRatio, 1);
    set(P::SelectRandomSequenceur, 1.0f);
    EXPECT_EQ(only(CTRL_SEQ_CLOCK).random, 1);
    set(P::SelectRandomSequenceur, 0.0f);
    EXPECT_EQ(only(CTRL_SEQ_CLOCK).random, 0);
}

TEST_F(ParameterApplicationTest, SequencerButtonsSendTheStepWithRunOrReset) {
    set(P::SequencerRunButton, 1.0f);
    // Each button sends the step message first, then its own.
    EXPECT_EQ(sink.ids(), (std::vector<ControlMessageId>{CTRL_SEQ_STEP, CTRL_SEQ_RUN}));
    // Run is stored back to 0 without applying before reset is pressed.
    prepare(P::SequencerRunButton, 0.0f);
    set(P::SequencerResetButton, 1.0f);
    EXPECT_EQ(sink.ids(), (std::vector<ControlMessageId>{CTRL_SEQ_STEP, CTRL_SEQ_RESET}));
    set(P::SequencerStepButton, 1.0f);
    // The step button's press shows as flag 1 on the first message.
    EXPECT_EQ(sink.sent.at(0).message.flag, 1);
}

TEST_F(ParameterApplicationTest, SequencerFmAmountSnaps) {
    // Tempo-synced: always the nearest musical amount.
    prepare(P::SynchroSequenceur, 1.0f);
    // Synced: 0.5 snaps to about 0.466667, and the record keeps the snapped value.
    EXPECT_NEAR(set(P::AmountFmSequenceur, 0.5f), 0.466667f, 1e-5f);
    EXPECT_NEAR(record.parameter(P::AmountFmSequenceur), 0.466667f, 1e-5f);
    EXPECT_EQ(set(P::AmountFmSequenceur, 0.05f), 0.0f);
    // Synced values snap even far from a target: 0.05 goes to 0 and 0.95 to the inverse taper of
    // 2/3.
    EXPECT_NEAR(set(P::AmountFmSequenceur, 0.95f), inverseTaper(2.0f / 3.0f), 1e-6f);
    // Free: only inside the windows.
    prepare(P::SynchroSequenceur, 0.0f);
    // Free: 0.5 and 0.7 stay as they came, but 0.7005 falls inside the window around
    // inverseTaper(0.5) and is snapped onto it.
    EXPECT_EQ(set(P::AmountFmSequenceur, 0.5f), 0.5f);
    EXPECT_NEAR(set(P::AmountFmSequenceur, 0.7f), 0.7f, 1e-6f);
    EXPECT_NEAR(set(P::AmountFmSequenceur, 0.7005f), inverseTaper(0.5f), 1e-6f);
    EXPECT_EQ(record.parameter(P::AmountFmSequenceur), inverseTaper(0.5f));
}

TEST_F(ParameterApplicationTest, PlayModeRoutesTheDetune) {
    prepare(P::VoiceDetune, 0.4f);
    set(P::MonoUniPoly, 0.0f);  // poly
    // Poly sends the detune knob's 0.4 as detune, then drift with its stored 0.1, then play mode
    // 2.
    EXPECT_EQ(sink.ids(), (std::vector<ControlMessageId>{CTRL_VOICE_DETUNE, CTRL_DRIFT, CTRL_PLAY_MODE}));
    EXPECT_FLOAT_EQ(sink.sent[0].message.fineTune, 0.4f);
    EXPECT_FLOAT_EQ(sink.sent[1].message.fineTune, 0.1f);
    EXPECT_EQ(sink.sent[2].message.playMode, 2);
    set(P::MonoUniPoly, 0.5f);
    EXPECT_EQ(sink.sent.back().message.playMode, 1);
    set(P::MonoUniPoly, 1.0f);  // mono: the knob becomes drift
    // Mono reverses the first two messages, drift then detune, and sends play mode 0. The middle
    // position gave 1.
    EXPECT_EQ(sink.ids(), (std::vector<ControlMessageId>{CTRL_DRIFT, CTRL_VOICE_DETUNE, CTRL_PLAY_MODE}));
    EXPECT_EQ(sink.sent.back().message.playMode, 0);
    set(P::VoiceDetune, 0.2f);
    // In mono the detune knob's value is sent as drift, first.
    EXPECT_EQ(sink.ids(), (std::vector<ControlMessageId>{CTRL_DRIFT, CTRL_VOICE_DETUNE}));
    EXPECT_FLOAT_EQ(sink.sent[0].message.fineTune, 0.2f);
}

// Each keyboard switch and wheel sends a message of its own with its value in it.
TEST_F(ParameterApplicationTest, KeyboardSwitchesWheelsAndGeneralSendTheirOwnMessages) {
    struct Switch {
        ParamId id;
        float value;
        ControlMessageId sent;
        std::int32_t flag;
    };
    const Switch switches[] = {
        {P::KeyboardHold, 0.0f, CTRL_HOLD, 1},  // hold is on in the lower position
        {P::KeyboardHold, 1.0f, CTRL_HOLD, 0},  {P::GlideSwitch, 1.0f, CTRL_GLIDE, 1},
        {P::A440Switch, 1.0f, CTRL_A440, 1},    {P::A440Switch, 0.0f, CTRL_A440, 0},
    };
    for (const Switch& c : switches) {
        set(c.id, c.value);
        EXPECT_EQ(only(c.sent).flag, c.flag) << c.id << " at " << c.value;
    }
    struct Knob {
        ParamId id;
        float value;
        ControlMessageId sent;
        // A pointer to member lets one loop check a different float field for each row.
        float ControlMessage::*field;
        float expected;
    };
    const Knob knobs[] = {
        {P::CoarseBenderOsc, 0.25f, CTRL_BENDER_RANGE, &ControlMessage::benderRange, 0.25f},
        {P::PitchBendWheel, 0.75f, CTRL_PITCH_BEND, &ControlMessage::pitchBend, 0.5f},
        {P::ModulationWheel, 0.3f, CTRL_MOD_WHEEL, &ControlMessage::modWheel, 0.3f},
    };
    for (const Knob& c : knobs) {
        set(c.id, c.value);
        EXPECT_FLOAT_EQ(only(c.sent).*c.field, c.expected) << c.id << " at " << c.value;
    }
    // Legato is only stored. It shows up in the portamento message along with the stored switch,
    // which is off.
    prepare(P::LegatoOn, 1.0f);
    set(P::Portamento, 0.1f);
    EXPECT_EQ(only(CTRL_PORTAMENTO).legato, 1);
    EXPECT_EQ(only(CTRL_PORTAMENTO).portamentoOn, 0);
    EXPECT_FLOAT_EQ(only(CTRL_PORTAMENTO).portamentoTime, 2.0f);
    set(P::VolumeGeneral, 0.7f);
    // A volume of 0.7 comes out as a gain of about 0, checked within 1e-4.
    EXPECT_NEAR(only(CTRL_GENERAL).gain, 0.0f, 1e-4f);
    EXPECT_FLOAT_EQ(only(CTRL_GENERAL).fineTune, 1.0f);
}

TEST_F(ParameterApplicationTest, VoicesAndAutoRepeat) {
    struct Case {
        float repeat;
        std::int32_t flag;
        float cable;
    };
    // Auto repeat at 0 gives flag 1, at 1 flag 2, and both patch source 42. The middle gives flag
    // 0 with the cord unpatched (-1).
    for (const Case& c : {Case{0.0f, 1, 42.0f}, Case{0.5f, 0, -1.0f}, Case{1.0f, 2, 42.0f}}) {
        set(P::KeybAutoRepeat, c.repeat);
        EXPECT_EQ(only(CTRL_VOICES).flag, c.flag);
        EXPECT_EQ(sink.cables, (std::vector<CableCall>{{c.cable, 1.0f, IN_AUTO_REPEAT_KEYBOARD}}));
    }
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Voices {
        float value;
        std::int32_t count;
    };
    // The counts fit the value's whole part plus one, held to 1 to 32. So 0.09375 gives 1, 7 gives
    // 8, 31 gives 32 and 1e9 gives 32, while negatives and NaN give 1.
    for (const Voices& c : {Voices{0.09375f, 1}, Voices{7.0f, 8}, Voices{31.0f, 32}, Voices{1e9f, 32},
                            Voices{-5.0f, 1}, Voices{-0.5f, 1}, Voices{nan, 1}}) {
        set(P::NbrVoices, c.value);
        EXPECT_EQ(only(CTRL_VOICES).voiceCount, c.count) << c.value;
    }
}

TEST_F(ParameterApplicationTest, SelectionCurvesAndChannelGoToTheirOwners) {
    set(P::BanqueMenu, 0.5f);
    // The bank menu goes to applyPresetSelection with its own id and sends no control message.
    EXPECT_EQ(sink.selections, (std::vector<std::int32_t>{P::BanqueMenu}));
    EXPECT_TRUE(sink.sent.empty());
    const float before = record.parameter(P::WidthOsc1);
    set(P::Courbe3Tracking, 123.0f);
    // Curve 3 loads curve index 2. The record keeps 0 rather than 123, and no other parameter
    // changes.
    EXPECT_EQ(sink.curves, (std::vector<std::int32_t>{2}));
    EXPECT_EQ(record.parameter(P::Courbe3Tracking), 0.0f);
    EXPECT_EQ(record.parameter(P::WidthOsc1), before);
    // 5.9 truncates to 5, out-of-range 17 and -3 become 0, and 16 is kept. The record's MIDI
    // channel matches what the sink got.
    for (auto [value, channel] : {std::pair{5.9f, 5}, std::pair{17.0f, 0}, std::pair{-3.0f, 0}, std::pair{16.0f, 16}}) {
        set(P::MidiChannel, value);
        EXPECT_EQ(sink.channels, (std::vector<std::int32_t>{channel})) << value;
        EXPECT_EQ(record.midiChannel(), static_cast<float>(channel)) << value;
    }
}

TEST_F(ParameterApplicationTest, ValuesAreMadeSafeForTheirKind) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        ParamId id;
        float value;
        float stored;
    };
    // NaN falls back to a value for each kind, and amounts clamp to 0..1. Cable sources become -2
    // when invalid (NaN, 70, 9, 2.5) and -1 below range (-9); 12 is kept. Voices clamp to 0..31.
    const Case cases[] = {
        {P::FineTuneOsc1, nan, 0.5f},
        {P::AmountFm1Osc1, nan, 1.0f},    {P::AmountFm1Osc1, 4.0f, 1.0f},  {P::AmountFm1Osc1, -2.0f, 0.0f},
        {P::RangeOsc1, 9.0f, 1.0f},       {P::ChoixTriggEnveloppes, nan, 0.0f},
        {P::InFm1Osc1, nan, -2.0f},       {P::InFm1Osc1, 70.0f, -2.0f},    {P::InFm1Osc1, 9.0f, -2.0f},
        {P::InFm1Osc1, 2.5f, -2.0f},      {P::InFm1Osc1, -9.0f, -1.0f},    {P::InFm1Osc1, 12.0f, 12.0f},
        {P::NbrVoices, nan, 0.09375f},    {P::NbrVoices, 100.0f, 31.0f},   {P::NbrVoices, -1.0f, 0.0f},
        {P::FichierMenu, nan, 0.0f},      {P::BanqueMenu, 3.0f, 1.0f},
        {P::MidiChannel, nan, 0.0f},      {P::MidiChannel, 5.9f, 5.0f},    {P::KeybAutoRepeat, nan, 0.5f},
    };
    for (const Case& c : cases) {
        const float told = storeParameter(record, c.id, c.value);
        EXPECT_EQ(record.parameter(c.id), c.stored) << c.id << " " << c.value;
        // The editor is told exactly the stored value for every row.
        EXPECT_EQ(told, c.stored) << c.id << " " << c.value;
    }
    // Ids outside the table, and the curve notices, keep the value for the editor as it came.
    EXPECT_EQ(storeParameter(record, 270, 3.5f), 3.5f);
    // Ids outside the table, on either side, are returned unchanged.
    EXPECT_EQ(storeParameter(record, -4, 3.5f), 3.5f);
}

TEST(ParameterApplicationHelpers, SelectionIndexSplitsZeroToOneIntoEqualPartsAndClampsTheRest) {
    // 1.0 falls in the last of four parts, 3, not 4.
    EXPECT_EQ(selectionIndex(1.0f, 4), 3);
    // The 0.5 boundary goes to the upper part, 2; 0.3 lands in part 1, and -0.2 is held to 0.
    EXPECT_EQ(selectionIndex(0.5f, 4), 2);
    EXPECT_EQ(selectionIndex(0.3f, 4), 1);
    EXPECT_EQ(selectionIndex(-0.2f, 4), 0);
    // A count of zero or less gives 0, as does NaN. A huge value is held to count − 1.
    EXPECT_EQ(selectionIndex(0.5f, 0), 0);
    EXPECT_EQ(selectionIndex(0.5f, -1), 0);
    EXPECT_EQ(selectionIndex(std::numeric_limits<float>::quiet_NaN(), 5), 0);
    EXPECT_EQ(selectionIndex(1e30f, 5), 4);
}

}  // namespace
