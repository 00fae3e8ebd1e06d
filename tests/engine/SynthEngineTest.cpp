// The engine frame: set-up, control message routing, the output FIFO that serves host blocks of
// any size, the external-audio FIFO, the A440 reference tone, reset and the port bookkeeping.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "SynthEngine.h"
#include "SignalMeasures.h"

namespace trelmon {
namespace {

// Renders `frames` frames in host requests of `hostBlock`, looping as a host's plug-in does.
void renderInRequests(SynthEngine& engine, std::vector<float>& left, std::vector<float>& right, int frames,
                      int hostBlock) {
    left.assign(static_cast<std::size_t>(frames), 0.0f);
    right.assign(static_cast<std::size_t>(frames), 0.0f);
    int done = 0;
    while (done < frames) {
        const int request = std::min(hostBlock, frames - done);
        int served = 0;
        while (served < request) {
            std::int32_t n = request - served;
            std::int32_t more = 0;
            engine.processReplacing(left.data() + done + served, right.data() + done + served, n, more);
            ASSERT_GT(n, 0);
            served += n;
        }
        done += request;
    }
}

class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ControlMessage setup;
        setup.channels = 2;
        ASSERT_EQ(engine_.init(setup), 0);
    }
    void TearDown() override { engine_.freeBuffers(); }

    void send(std::int32_t id, ControlMessage message = {}) { engine_.control(message, id); }
    void noteEvent(std::int32_t kind, std::int32_t note, std::int32_t velocity = 100) {
        ControlMessage m;
        m.flag = kind;
        m.note = note;
        m.velocity = velocity;
        send(CTRL_NOTE_EVENT, m);
    }
    void block(int count = 1) {
        std::vector<float> left, right;
        for (int i = 0; i < count; ++i) render(left, right, kBlockSize, kBlockSize);
    }

    void render(std::vector<float>& left, std::vector<float>& right, int frames, int hostBlock) {
        renderInRequests(engine_, left, right, frames, hostBlock);
    }

    SynthEngine engine_;
};

TEST_F(EngineTest, StartsReadyAt44100WithThreeVoicesAndNothingPatched) {
    EXPECT_TRUE(engine_.ready());
    EXPECT_FLOAT_EQ(engine_.sampleRate(), 44100.0f);
    EXPECT_EQ(engine_.voiceCount(), 3);
    for (int input = 0; input < kInputCount; ++input) EXPECT_EQ(engine_.connectedOutput(input), kNoCable);
    EXPECT_EQ(engine_.voiceNote(0), -1);
    EXPECT_FLOAT_EQ(engine_.voicePitch(5), 64.0f);
    // Unison detune factors start within 0.0001 of 1 (plus the float step at 1).
    for (int v = 0; v < kMaxVoices; ++v) EXPECT_NEAR(engine_.voiceDetune(v), 1.0f, 0.0001f + 2e-7f);
}

TEST_F(EngineTest, NoteEventsAreClampedBeforeTheyReachAVoice) {
    const struct {
        std::int32_t note, velocity;
        std::int32_t playedNote;
        float velocityValue;
    } onCases[] = {
        {10, 64, 21, 65.0f / 127.0f},    // below the keyboard
        {200, 64, 127, 65.0f / 127.0f},  // above it
        {60, 127, 60, 1.0f},             // velocity 127 plays as 126
        {60, -5, 60, 1.0f / 127.0f},
    };
    for (const auto& c : onCases) {
        noteEvent(kNoteOffKind, -1);
        noteEvent(kNoteOnKind, c.note, c.velocity);
        block();
        int voice = -1;
        for (int v = 0; v < engine_.voiceCount(); ++v)
            if (engine_.voiceNote(v) == c.playedNote) voice = v;
        ASSERT_GE(voice, 0) << "note " << c.note;
        EXPECT_FLOAT_EQ(engine_.voiceVelocity(voice), c.velocityValue) << "velocity " << c.velocity;
    }
    // A note-off releases its note; any negative note-off is all notes off, never a note-on.
    for (std::int32_t allNotes : {-1, -5}) {
        noteEvent(kNoteOnKind, 60);
        noteEvent(kNoteOnKind, 64);
        block();
        noteEvent(kNoteOffKind, 60);
        block();
        EXPECT_EQ(engine_.heldCount(), 1);
        noteEvent(kNoteOffKind, allNotes, 99);
        block();
        EXPECT_EQ(engine_.heldCount(), 0);
        for (int v = 0; v < engine_.voiceCount(); ++v) EXPECT_LT(engine_.voiceNote(v), 0) << "voice " << v;
    }
}

TEST_F(EngineTest, PortamentoTimeSetsHowFarAVoiceGlidesPerBlock) {
    ControlMessage m;
    m.playMode = kPlayMono;
    send(CTRL_PLAY_MODE, m);
    m.portamentoOn = 1;
    m.portamentoTime = 1.0f;  // 12.7 semitones per block
    send(CTRL_PORTAMENTO, m);
    noteEvent(kNoteOnKind, 48);
    block(3);
    noteEvent(kNoteOffKind, 48);
    noteEvent(kNoteOnKind, 72);
    block();
    EXPECT_NEAR(engine_.voicePitch(0), 48.0f + 12.7f, 1e-4f);
    block();
    EXPECT_FLOAT_EQ(engine_.voicePitch(0), 72.0f);  // stops on the note
    m.portamentoTime = 0.0f;  // no glide
    send(CTRL_PORTAMENTO, m);
    noteEvent(kNoteOffKind, 72);
    noteEvent(kNoteOnKind, 36);
    block();
    EXPECT_FLOAT_EQ(engine_.voicePitch(0), 36.0f);
}

TEST_F(EngineTest, BendRangeScalesAFullBendOnTheKeyboardVoltage) {
    engine_.connectCable(OUTPUT_KEYBOARD_VOLTAGE4, IN_1_VOLTAGE_PROCESSOR);
    for (const auto& [range, semitones] : {std::pair{0.0f, 1.0f}, std::pair{1.0f, 48.0f}}) {
        ControlMessage m;
        m.benderRange = range;
        send(CTRL_BENDER_RANGE, m);
        m.pitchBend = 1.0f;
        send(CTRL_PITCH_BEND, m);
        block(600);  // the bend glides once per block
        // Voice 0 plays no note and keeps its start pitch, 64.
        const float voltage = engine_.engineOutputPort(kEngineOutVoltage4, 0)->samples[0];
        EXPECT_NEAR(voltage, (64.0f + semitones - 60.0f) / 12.0f, 1e-3f) << "range " << range;
    }
}

TEST_F(EngineTest, GeneralVolumeIsInDecibels) {
    ControlMessage m;
    m.flag = 1;
    send(CTRL_A440, m);
    m.fineTune = 1.0f;
    m.gain = -6.0f;
    send(CTRL_GENERAL, m);
    std::vector<float> left, right;
    render(left, right, 44100, 512);
    const std::vector<float> steady(left.begin() + 4410, left.end());
    EXPECT_NEAR(testsupport::peak(steady), 0.125 * std::pow(10.0, -0.3), 0.002);
}

TEST_F(EngineTest, VoiceCountsFollowThePlayingMode) {
    ControlMessage m;
    m.voiceCount = 40;
    send(CTRL_VOICES, m);
    EXPECT_EQ(engine_.requestedVoiceCount(), 32);
    EXPECT_EQ(engine_.voiceCount(), 32);
    m.playMode = kPlayMono;
    send(CTRL_PLAY_MODE, m);
    EXPECT_EQ(engine_.voiceCount(), 1);
    m.voiceCount = 8;
    send(CTRL_VOICES, m);
    EXPECT_EQ(engine_.voiceCount(), 1);  // mono keeps one voice
    m.playMode = kPlayPoly;
    send(CTRL_PLAY_MODE, m);
    EXPECT_EQ(engine_.voiceCount(), 8);
    m.voiceCount = -4;  // a count of 0 or less would divide by zero in the allocator
    send(CTRL_VOICES, m);
    EXPECT_EQ(engine_.voiceCount(), 1);
}

TEST_F(EngineTest, IdsWithoutMeaningChangeNothing) {
    SynthEngine untouched;
    ControlMessage setup;
    setup.channels = 2;
    ASSERT_EQ(untouched.init(setup), 0);
    ControlMessage tone;
    tone.flag = 1;
    send(CTRL_A440, tone);
    untouched.control(tone, CTRL_A440);
    // A message that would play a note, retune, re-voice and change the volume under any id
    // that reads it.
    ControlMessage m;
    m.flag = kNoteOnKind;
    m.note = 60;
    m.velocity = 100;
    m.voiceCount = 8;
    m.playMode = kPlayMono;
    m.fineTune = 2.0f;
    m.gain = -20.0f;
    for (float& amount : m.amount) amount = 1.0f;
    for (std::int32_t id : {8, 10, 15, 26, 31, 42, 47, 58, 63, 72, 1000, -1}) send(id, m);
    std::vector<float> left, right, untouchedLeft, untouchedRight;
    render(left, right, 4400, 441);
    renderInRequests(untouched, untouchedLeft, untouchedRight, 4400, 441);
    EXPECT_EQ(left, untouchedLeft);
    EXPECT_EQ(engine_.voiceCount(), untouched.voiceCount());
    for (int v = 0; v < engine_.voiceCount(); ++v) EXPECT_EQ(engine_.voiceNote(v), -1);
    untouched.freeBuffers();
}

TEST_F(EngineTest, FifoServesAtMostOneBlockPerRequest) {
    float left[4096] = {};
    float right[4096] = {};
    std::int32_t frames = 1;
    std::int32_t more = 0;
    engine_.processReplacing(left, right, frames, more);
    EXPECT_EQ(frames, 1);
    EXPECT_EQ(more, 1);
    EXPECT_EQ(engine_.fifoFill(), 43);
    for (int i = 0; i < 43; ++i) {
        frames = 1;
        engine_.processReplacing(left, right, frames, more);
        EXPECT_EQ(frames, 1);
        EXPECT_EQ(engine_.fifoFill(), 42 - i);  // nothing new was rendered
    }
    EXPECT_EQ(more, 0);

    frames = 100;
    engine_.processReplacing(left, right, frames, more);
    EXPECT_EQ(frames, 44);
    EXPECT_EQ(more, 0);

    frames = 0;
    engine_.processReplacing(left, right, frames, more);
    EXPECT_EQ(frames, 0);
    frames = -5;
    engine_.processReplacing(left, right, frames, more);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(engine_.fifoFill(), 0);
}

TEST_F(EngineTest, ReferenceToneIs440HzAtQuarterAmplitudeThroughThePanGains) {
    ControlMessage m;
    m.flag = 1;
    send(CTRL_A440, m);
    std::vector<float> left, right;
    render(left, right, 44100, 512);
    const std::vector<float> steady(left.begin() + 4410, left.end());
    EXPECT_NEAR(testsupport::measureFrequency(steady, 44100.0), 440.0, 440.0 * 0.0006);
    EXPECT_NEAR(testsupport::peak(steady), 0.25 * 0.5, 0.002);
    EXPECT_NEAR(testsupport::peak(std::vector<float>(right.begin() + 4410, right.end())), 0.125, 0.002);
}

TEST_F(EngineTest, EveryHostBlockSizeGivesTheSameSignal) {
    ControlMessage m;
    m.flag = 1;
    send(CTRL_A440, m);
    std::vector<float> referenceLeft, referenceRight;
    render(referenceLeft, referenceRight, 8192, 44);
    for (int hostBlock : {1, 43, 100, 512, 4096}) {
        SynthEngine other;
        ControlMessage setup;
        setup.channels = 2;
        ASSERT_EQ(other.init(setup), 0);
        other.control(m, CTRL_A440);
        std::vector<float> left, right;
        renderInRequests(other, left, right, 8192, hostBlock);
        EXPECT_EQ(left, referenceLeft) << "host block " << hostBlock;
        other.freeBuffers();
    }
}

TEST_F(EngineTest, AccumulatingAddsAndOneChannelLeavesTheRightAlone) {
    ControlMessage m;
    m.flag = 1;
    send(CTRL_A440, m);
    std::vector<float> left(44, 1.0f), right(44, 1.0f);
    std::int32_t frames = 44;
    std::int32_t more = 0;
    engine_.processAccumulating(left.data(), right.data(), frames, more);
    EXPECT_EQ(frames, 44);
    EXPECT_NE(left[10], 1.0f);
    EXPECT_NEAR(left[10] - 1.0f, right[10] - 1.0f, 1e-6f);

    SynthEngine mono;
    ControlMessage setup;
    setup.channels = 1;
    ASSERT_EQ(mono.init(setup), 0);
    mono.control(m, CTRL_A440);
    std::vector<float> l(44, 0.0f), r(44, 7.0f);
    frames = 44;
    mono.processReplacing(l.data(), r.data(), frames, more);
    EXPECT_NE(testsupport::peak(l), 0.0);
    EXPECT_EQ(r, std::vector<float>(44, 7.0f));
    mono.freeBuffers();
}

TEST_F(EngineTest, VolumeTargetZeroSilencesOnceReached) {
    ControlMessage m;
    m.flag = 1;
    send(CTRL_A440, m);
    m.fineTune = 1.0f;
    m.gain = -INFINITY;
    send(CTRL_GENERAL, m);
    std::vector<float> left, right;
    render(left, right, 44100, 441);
    EXPECT_EQ(testsupport::peak(std::vector<float>(left.end() - 4410, left.end())), 0.0);
}

// A sound turned down below the flush threshold leaves exact zeros, never subnormal dust: the
// reference tone at -732 dB peaks at about 6e-38, both while the volume glides down and once it
// has settled.
TEST_F(EngineTest, OutputSamplesBelowTheFlushThresholdBecomeZero) {
    ControlMessage m;
    m.flag = 1;
    send(CTRL_A440, m);
    m.fineTune = 1.0f;
    m.gain = -732.0f;
    send(CTRL_GENERAL, m);
    std::vector<float> left, right;
    render(left, right, 8820, 441);
    std::size_t tiny = 0;
    for (std::size_t i = 0; i < left.size(); ++i)
        tiny += (left[i] != 0.0f && std::fabs(left[i]) < 1e-37f) + (right[i] != 0.0f && std::fabs(right[i]) < 1e-37f);
    EXPECT_EQ(tiny, 0u);
    EXPECT_EQ(testsupport::peak(std::vector<float>(left.end() - 441, left.end())), 0.0);
}

// Heard on the external-audio output: two blocks of silence lead the input, and an overrun keeps
// what fits in the FIFO's capacity (lead included) in order and drops the rest.
TEST_F(EngineTest, ExternalInputArrivesTwoBlocksLateAndOverrunKeepsTheCapacity) {
    ControlMessage m;
    m.amount[0] = 0.5f;  // external gain 1.0
    send(CTRL_EXTERNAL_AUDIO, m);
    const SignalPort* port = engine_.acquireEngineOutput(kEngineOutExternalAudio, 0);
    ASSERT_NE(port, nullptr);
    std::vector<float> input(10000);
    for (std::size_t i = 0; i < input.size(); ++i) input[i] = static_cast<float>(i + 1);
    engine_.pushExternalAudio(input.data(), 10000);
    std::vector<float> heard;
    for (int b = 0; b < kExternalFifoCapacity / kBlockSize + 4; ++b) {
        block();
        heard.insert(heard.end(), port->samples, port->samples + kBlockSize);
    }
    const std::size_t lead = 2 * kBlockSize;
    const std::size_t wholeBlocks = static_cast<std::size_t>((kExternalFifoCapacity / kBlockSize) * kBlockSize);
    EXPECT_EQ(std::vector<float>(heard.begin(), heard.begin() + lead), std::vector<float>(lead, 0.0f));
    EXPECT_EQ(std::vector<float>(heard.begin() + lead, heard.begin() + wholeBlocks),
              std::vector<float>(input.begin(), input.begin() + (wholeBlocks - lead)));
    for (std::size_t i = wholeBlocks; i < heard.size(); ++i)
        EXPECT_LE(heard[i], static_cast<float>(static_cast<std::size_t>(kExternalFifoCapacity) - lead)) << "beyond the capacity at " << i;
    // Once the FIFO has run dry the output falls silent.
    EXPECT_EQ(std::vector<float>(heard.end() - kBlockSize, heard.end()), std::vector<float>(kBlockSize, 0.0f));
    // NaN and negative counts from a host are harmless.
    std::vector<float> hostile(64, std::nanf(""));
    engine_.pushExternalAudio(hostile.data(), -3);
    engine_.pushExternalAudio(nullptr, 64);
    block(3);
    EXPECT_TRUE(testsupport::allFinite(std::vector<float>(port->samples, port->samples + kBlockSize)));
}

TEST_F(EngineTest, ExternalAudioReachesItsOutputAfterTheLead) {
    ASSERT_EQ(engine_.connectCable(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO1_MIXER), 0);
    ControlMessage m;
    m.amount[0] = 1.0f;
    m.amount[1] = 0.0f;
    m.amount[2] = 0.5f;
    send(CTRL_MIXER, m);
    m.amount[0] = 0.5f;  // external gain 1.0
    send(CTRL_EXTERNAL_AUDIO, m);
    std::vector<float> input(44, std::nanf(""));  // a NaN must never reach the mix
    input[0] = 1.0f;
    float left[44], right[44];
    std::vector<float> output;
    for (int block = 0; block < 4; ++block) {
        engine_.pushExternalAudio(input.data(), 44);
        std::fill(input.begin(), input.end(), 0.0f);
        std::int32_t frames = 44;
        std::int32_t more = 0;
        engine_.processReplacing(left, right, frames, more);
        output.insert(output.end(), left, left + 44);
    }
    EXPECT_TRUE(testsupport::allFinite(output));
    // The impulse pushed with the first block sounds 88 samples later. The shared external port
    // is mixed once per active voice: the mixer amount keeps voices 0-2 of the three active.
    for (int i = 0; i < 88; ++i) EXPECT_EQ(output[static_cast<std::size_t>(i)], 0.0f) << i;
    EXPECT_NEAR(output[88], 3 * 0.5f, 0.01f);
}

TEST_F(EngineTest, SampleRateOutsideTheServedRangeKeepsThePreviousRate) {
    const struct {
        float rate;
        float expected;
    } cases[] = {
        {48000.0f, 48000.0f}, {std::nanf(""), 48000.0f}, {INFINITY, 48000.0f}, {-44100.0f, 48000.0f},
        {1.0f, 48000.0f},     {1e9f, 48000.0f},          {0.0f, 44100.0f},     {192000.0f, 192000.0f},
        {384000.0f, 384000.0f}, {8000.0f, 8000.0f},
    };
    for (const auto& c : cases) {
        ControlMessage m;
        m.sampleRate = c.rate;
        send(CTRL_SAMPLE_RATE, m);
        EXPECT_EQ(engine_.sampleRate(), c.expected) << c.rate;
    }
}

TEST_F(EngineTest, ResetClearsTheFifos) {
    ControlMessage m;
    m.flag = 1;
    send(CTRL_A440, m);
    float left[10], right[10];
    std::int32_t frames = 10;
    std::int32_t more = 0;
    engine_.processReplacing(left, right, frames, more);
    ASSERT_EQ(engine_.fifoFill(), 34);
    engine_.reset();
    frames = 10;
    engine_.processReplacing(left, right, frames, more);
    EXPECT_EQ(testsupport::peak(std::vector<float>(left, left + 10)), 0.0);
}

TEST(EngineLifecycle, AnEngineThatIsNotReadyServesNothing) {
    SynthEngine engine;
    // Commands given before the engine is ready are dropped, not queued for a later render.
    ControlMessage m;
    engine.control(m, CTRL_A440);
    engine.reset();
    std::vector<float> left(64, 3.0f), right(64, 3.0f);
    std::int32_t frames = 64;
    std::int32_t more = 1;
    engine.processReplacing(left.data(), right.data(), frames, more);
    EXPECT_EQ(frames, 0);
    EXPECT_EQ(more, 0);
    EXPECT_EQ(left, std::vector<float>(64, 3.0f));
    EXPECT_EQ(right, std::vector<float>(64, 3.0f));
    engine.freeBuffers();
    engine.freeBuffers();  // safe twice
}

// An engine of its own in mono play, where voice 0 sounds without a note, listened to on the
// left channel, which the mixer's left input replaces while it is patched.
class ListeningEngine {
public:
    ListeningEngine() {
        ControlMessage m;
        m.channels = 2;
        EXPECT_EQ(engine.init(m), 0);
        m = ControlMessage{};
        m.playMode = kPlayMono;
        engine.control(m, CTRL_PLAY_MODE);
        // A filter that rings on its own, so it is heard without an audio input.
        m = ControlMessage{};
        m.filterType = FilterModule::kLowPass24;
        m.cutoff = 1000.0f;
        m.resonance = 20.0f;
        m.notch = 1.0f;
        engine.control(m, CTRL_FILTER);
    }
    ~ListeningEngine() { engine.freeBuffers(); }
    ListeningEngine(const ListeningEngine&) = delete;
    ListeningEngine& operator=(const ListeningEngine&) = delete;

    std::vector<float> left(int blocks) {
        std::vector<float> l, r;
        renderInRequests(engine, l, r, blocks * kBlockSize, kBlockSize);
        return l;
    }

    SynthEngine engine;
};

TEST_F(EngineTest, CablesCountReferencesAndRefuseWhatTheyCannotCarry) {
    engine_.connectCable(OUTPUT_FILTER, IN_AUDIO1_VCA);
    EXPECT_EQ(engine_.connectedOutput(IN_AUDIO1_VCA), OUTPUT_FILTER);

    // An occupied input keeps its source, in what callers see and in what it carries: the left
    // channel is the noise alone, as if the second cord had never been tried.
    engine_.connectCable(OUTPUT_NOISE, IN_AUDIO2_VCA);
    engine_.connectCable(OUTPUT_SAW_OSC1, IN_AUDIO2_VCA);
    EXPECT_EQ(engine_.connectedOutput(IN_AUDIO2_VCA), OUTPUT_NOISE);
    {
        ListeningEngine noiseAlone, tried;
        noiseAlone.engine.connectCable(OUTPUT_NOISE, IN_LEFT_MIXER);
        tried.engine.connectCable(OUTPUT_NOISE, IN_LEFT_MIXER);
        tried.engine.connectCable(OUTPUT_SAW_OSC1, IN_LEFT_MIXER);
        const std::vector<float> expected = noiseAlone.left(4);
        ASSERT_GT(testsupport::peak(expected), 0.1);
        EXPECT_EQ(tried.left(4), expected);
    }

    // Sync outputs carry cycle positions, not samples: only a sync input takes them.
    engine_.connectCable(OUTPUT_SYNCHRO_OSC2, IN_AUDIO1_VCA);
    EXPECT_EQ(engine_.connectedOutput(IN_AUDIO1_VCA), OUTPUT_FILTER);
    engine_.disconnectCable(IN_AUDIO1_VCA);
    engine_.connectCable(OUTPUT_SYNCHRO_OSC2, IN_AUDIO1_VCA);
    EXPECT_EQ(engine_.connectedOutput(IN_AUDIO1_VCA), kNoCable);
    engine_.connectCable(OUTPUT_SYNCHRO_OSC2, IN_SYNCHRO_OSC1);
    EXPECT_EQ(engine_.connectedOutput(IN_SYNCHRO_OSC1), OUTPUT_SYNCHRO_OSC2);

    // Identifiers outside the tables are ignored.
    engine_.connectCable(63, IN_AUDIO1_VCA);
    engine_.connectCable(OUTPUT_NOISE, 77);
    engine_.connectCable(-1, IN_AUDIO1_VCA);
    engine_.disconnectCable(-1);
    engine_.disconnectCable(500);
    EXPECT_EQ(engine_.connectedOutput(IN_AUDIO1_VCA), kNoCable);
    EXPECT_EQ(engine_.connectedOutput(77), kNoCable);
}

// A module runs while any cord holds one of its outputs. The filter held by two cords rings on
// unbroken when one goes; once no cord holds it, it stops, and a new cord starts it from silence,
// as a filter patched for the first time starts, where a filter that a cord held meanwhile rings on.
TEST(EngineCords, AModuleRunsWhileAnyCordHoldsItAndStartsAfreshAfterNone) {
    ListeningEngine twoCords, oneCord, heldMeanwhile;
    twoCords.engine.connectCable(OUTPUT_FILTER, IN_LEFT_MIXER);
    twoCords.engine.connectCable(OUTPUT_FILTER, IN_AUDIO1_VCA);
    oneCord.engine.connectCable(OUTPUT_FILTER, IN_LEFT_MIXER);
    std::vector<float> heard = twoCords.left(100);
    twoCords.engine.disconnectCable(IN_AUDIO1_VCA);
    const std::vector<float> rest = twoCords.left(100);
    heard.insert(heard.end(), rest.begin(), rest.end());
    const std::vector<float> unbroken = oneCord.left(200);
    ASSERT_GT(testsupport::peak(unbroken), 0.05);
    EXPECT_EQ(heard, unbroken);

    heldMeanwhile.engine.connectCable(OUTPUT_FILTER, IN_LEFT_MIXER);
    heldMeanwhile.engine.connectCable(OUTPUT_FILTER, IN_AUDIO1_VCA);
    heldMeanwhile.left(200);
    for (ListeningEngine* e : {&twoCords, &heldMeanwhile}) {
        e->engine.disconnectCable(IN_LEFT_MIXER);
        e->left(50);
        e->engine.connectCable(OUTPUT_FILTER, IN_LEFT_MIXER);
    }
    const std::vector<float> restarted = twoCords.left(1);
    const std::vector<float> ringingOn = heldMeanwhile.left(1);
    const std::vector<float> firstPatch(unbroken.begin(), unbroken.begin() + kBlockSize);
    EXPECT_LT(testsupport::peak(std::vector<float>(restarted.begin(), restarted.begin() + 4)), 0.01);
    EXPECT_LT(testsupport::peak(std::vector<float>(firstPatch.begin(), firstPatch.begin() + 4)), 0.01);
    EXPECT_GT(testsupport::peak(ringingOn), 0.1);
}

// An engine output that nothing holds is cleared and no longer written, so a held note's gate
// shows whether any reference is left.
TEST_F(EngineTest, EngineOutputsCountReferencesAndNeverGoBelowZero) {
    noteEvent(kNoteOnKind, 60);
    block();
    int voice = -1;
    for (int v = 0; v < engine_.voiceCount(); ++v)
        if (engine_.voiceNote(v) == 60) voice = v;
    ASSERT_GE(voice, 0);
    const SignalPort* gate = engine_.engineOutputPort(kEngineOutGate, voice);
    ASSERT_NE(gate, nullptr);
    auto gateHeard = [&] {
        block();
        return gate->samples[0] != 0.0f;
    };
    EXPECT_FALSE(gateHeard());
    for (int v = 0; v < kMaxVoices; ++v) engine_.acquireEngineOutput(kEngineOutGate, v);
    EXPECT_TRUE(gateHeard());
    for (int v = 1; v < kMaxVoices; ++v) engine_.releaseEngineOutput(kEngineOutGate, v);
    EXPECT_TRUE(gateHeard()) << "one of the 32 references is left";
    for (int v = 0; v < 4; ++v) engine_.releaseEngineOutput(kEngineOutGate, v);
    EXPECT_FALSE(gateHeard());
    // Three releases too many leave the count at zero, so a single new reference brings it back.
    engine_.acquireEngineOutput(kEngineOutGate, 0);
    EXPECT_TRUE(gateHeard());
    engine_.releaseEngineOutput(kEngineOutGate, 0);
    // Types without a port.
    for (std::int32_t type : {8, 9, 15, 21, 23, -1}) EXPECT_EQ(engine_.acquireEngineOutput(type, 0), nullptr);
    // A shared output hands the same port to every voice.
    EXPECT_EQ(engine_.acquireEngineOutput(kEngineOutModWheel, 0), engine_.acquireEngineOutput(kEngineOutModWheel, 7));
    EXPECT_NE(engine_.acquireEngineOutput(kEngineOutGate, 0), engine_.acquireEngineOutput(kEngineOutGate, 7));
}

TEST_F(EngineTest, ModWheelOutputGlidesAndFreezesToZeroWhenUnpatched) {
    engine_.connectCable(OUTPUT_MOLETTE, IN_AUDIO1_MIXER);
    ControlMessage m;
    m.modWheel = 1.0f;
    send(CTRL_MOD_WHEEL, m);
    std::vector<float> left, right;
    render(left, right, 4410, 44);
    const SignalPort* port = engine_.engineOutputPort(kEngineOutModWheel, 0);
    ASSERT_NE(port, nullptr);
    // Three milliseconds of glide: after 100 ms the wheel has arrived.
    EXPECT_NEAR(port->samples[43], 1.0f, 1e-4f);
    engine_.disconnectCable(IN_AUDIO1_MIXER);
    render(left, right, 44, 44);
    EXPECT_EQ(port->samples[0], 0.0f);
    EXPECT_EQ(port->samples[-1], 0.0f);
}

}  // namespace
}  // namespace trelmon
