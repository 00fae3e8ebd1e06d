// The plug-in's audio side as a host drives it: sub-blocks of any host size, notes at their
// frame, the MIDI input paths, the tempo and the rules for replacing and accumulating calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "InProcessPlugin.h"
#include "SignalMeasures.h"
#include "TestSupport.h"
#include "TrelmonvEditor.h"
#include "VoicePatch.h"

namespace {

using P = trelmon::ParamId;
using testsupport::pluginObject;
using trelmon::ControlMessage;

// Each test gets its own in-process host from SetUp. Tests that loop over settings call SetUp()
// again, which replaces host_ and so starts every pass from a fresh plugin.
class PluginProcessing : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = testsupport::createInProcess();
        ASSERT_NE(host_, nullptr);
        // Mains on (value 1) before any processing call, as a VST 2 host does.
        host_->dispatch(effMainsChanged, 0, 1);
    }

    trelmon::CTrelmonv& plugin() { return pluginObject(*host_); }
    trelmon::SynthEngine& engine() { return plugin().engine(); }

    // Patches the keyboard gate straight into the mix, so a note shows as a step in the output.
    void listenToGates() {
        engine().connectCable(trelmon::OUTPUT_KEYBOARD_GATE, trelmon::IN_AUDIO1_MIXER);
        ControlMessage m;
        m.amount[0] = 1.0f;
        m.amount[2] = 0.5f;
        engine().control(m, trelmon::CTRL_MIXER);
    }

    // Renders whole host blocks until at least frames are done, so a count that is not a multiple
    // rounds up: run(100, 64) gives 128 samples. MIDI goes out once, before the first block, and
    // only the left channel is kept.
    std::vector<float> run(int frames, int hostBlock, const std::vector<trelmon::vsthost::MidiMessage>& midiAtStart = {}) {
        std::vector<float> result;
        // The input buffer stays zero and feeds both input channels; left is overwritten by each
        // replacing call before it is copied out.
        std::vector<float> left(static_cast<std::size_t>(hostBlock)), right(left.size()), input(left.size());
        float* outputs[2] = {left.data(), right.data()};
        float* inputs[2] = {input.data(), input.data()};
        for (int done = 0; done < frames; done += hostBlock) {
            if (done == 0 && !midiAtStart.empty()) host_->sendMidi(midiAtStart);
            host_->processReplacing(inputs, outputs, hostBlock);
            result.insert(result.end(), left.begin(), left.end());
        }
        return result;
    }

    // Returns the index of the first sample louder than 1e-4, or samples.size() when none is,
    // which callers compare against to detect a lost note.
    static std::size_t firstSounding(const std::vector<float>& samples, std::size_t from = 0) {
        for (std::size_t i = from; i < samples.size(); ++i)
            if (std::fabs(samples[i]) > 1e-4f) return i;
        return samples.size();
    }

    // Declared before host_, so the registry is built first and outlives the hosted plugin, which
    // is destroyed first.
    testsupport::ScopedRegistry registry_;
    std::unique_ptr<trelmon::vsthost::HostedPlugin> host_;
};

TEST_F(PluginProcessing, ReferenceToneReachesTheHostBuffersAtEveryBlockSize) {
    plugin().setParameter(P::A440Switch, 1.0f);
    plugin().setParameter(P::VolumeGeneral, 0.7f);      // 0 dB
    plugin().setParameter(P::AmountAudio1Mixer, 0.0f);  // the patch itself stays out of the mix
    plugin().setParameter(P::AmountAudio2Mixer, 0.0f);
    for (int hostBlock : {1, 43, 64, 512, 4096}) {
        const std::vector<float> out = run(12288, hostBlock);
        // The first 4096 frames, about 93 ms at 44100 Hz, are skipped so that only the level after
        // the volume glide is measured.
        const std::vector<float> steady(out.begin() + 4096, out.end());
        EXPECT_NEAR(testsupport::measureFrequency(steady, 44100.0), 440.0, 0.5) << hostBlock;
        EXPECT_NEAR(testsupport::peak(steady), 0.125, 0.003) << hostBlock;
    }
}

TEST_F(PluginProcessing, ReplacingWritesEveryFrameAndAccumulatingAdds) {
    std::vector<float> left(100, 7.0f), right(100, 7.0f);
    float* outputs[2] = {left.data(), right.data()};
    host_->processReplacing(nullptr, outputs, 100);
    EXPECT_EQ(std::count(left.begin(), left.end(), 7.0f), 0);
    EXPECT_EQ(std::count(right.begin(), right.end(), 7.0f), 0);

    // The tone at 0 dB, once the volume has glided there from the start preset's.
    plugin().setParameter(P::VolumeGeneral, 0.7f);
    // Ten 440-frame blocks give the volume time to glide. The tone is then switched on through the
    // engine's A440 control rather than the parameter.
    run(4400, 440);
    ControlMessage m;
    m.flag = 1;
    engine().control(m, trelmon::CTRL_A440);
    // With host content of 1.0, a tone swinging above 1.05 and below 0.95 shows it was added to
    // the buffer, not written over it.
    std::fill(left.begin(), left.end(), 1.0f);
    host_->processAccumulating(nullptr, outputs, 100);
    EXPECT_GT(testsupport::peak(left), 1.05);
    EXPECT_LT(*std::min_element(left.begin(), left.end()), 0.95f);

    // Zero and negative frame counts render nothing and touch nothing.
    std::fill(left.begin(), left.end(), 3.0f);
    host_->processReplacing(nullptr, outputs, 0);
    host_->processReplacing(nullptr, outputs, -20);
    EXPECT_EQ(std::count(left.begin(), left.end(), 3.0f), 100);
}

TEST_F(PluginProcessing, NotesSoundAtTheirFrameForEveryHostBlockSize) {
    for (int hostBlock : {1, 7, 43, 44, 45, 64, 100, 127, 512, 1000, 4096}) {
        SetUp();
        listenToGates();
        // Two blocks in, the note-on comes at the last frame of a host block.
        const int onFrame = hostBlock - 1;
        std::vector<float> left(static_cast<std::size_t>(hostBlock)), right(left.size());
        float* outputs[2] = {left.data(), right.data()};
        std::vector<float> out;
        // Enough blocks that more than 176 frames follow the second block. For hostBlock 64 that
        // is max(3, 2 + 176/64 + 1) = 5 blocks; for 1 it is 179; for 4096 it is the floor of 3.
        const int blocks = std::max(3, 2 + 2 * 88 / hostBlock + 1);
        for (int b = 0; b < blocks; ++b) {
            if (b == 1) host_->sendMidi({{onFrame, 0x90, 60, 100}});
            host_->processReplacing(nullptr, outputs, hostBlock);
            out.insert(out.end(), left.begin(), left.end());
        }
        // Absolute frame of the note-on: one whole block, then onFrame into the second. For
        // hostBlock 43 that is 43 + 42 = 85.
        const std::size_t noteFrame = static_cast<std::size_t>(hostBlock + onFrame);
        const std::size_t sounding = firstSounding(out);
        ASSERT_LT(sounding, out.size()) << "host block " << hostBlock << ": the note was lost";
        // Nothing may sound before the note's frame, and it must sound within two engine blocks of
        // it.
        EXPECT_GE(sounding, noteFrame) << hostBlock;
        EXPECT_LT(sounding, noteFrame + 2 * trelmon::kBlockSize) << hostBlock;
    }
}

TEST_F(PluginProcessing, NoteOffAfterTheLastSubBlockStartIsNotLost) {
    listenToGates();
    // 64 frames from an empty FIFO: sub-blocks start at 0 and 44, the note-off lies at 50.
    run(64, 64, {{0, 0x90, 60, 100}, {50, 0x80, 60, 0}});
    // Four more blocks with no MIDI: only the note-off sent with the first call can close the
    // gate.
    run(64 * 4, 64);
    EXPECT_EQ(engine().heldCount(), 0);
    for (int v = 0; v < engine().voiceCount(); ++v) EXPECT_EQ(engine().voiceGate(v), 0);
}

TEST_F(PluginProcessing, BurstOfNotesAtOneFrameLeavesNoGateOpen) {
    listenToGates();
    ControlMessage m;
    // 32 voices, fewer than the 60 notes below, so more notes than voices arrive at one frame.
    m.voiceCount = 32;
    engine().control(m, trelmon::CTRL_VOICES);
    std::vector<trelmon::vsthost::MidiMessage> burst;
    // Keys 40 to 99 go on, then all go off, every event at frame 0 and in that order within the
    // list.
    for (int i = 0; i < 60; ++i) burst.push_back({0, 0x90, static_cast<unsigned char>(40 + i), 100});
    for (int i = 0; i < 60; ++i) burst.push_back({0, 0x80, static_cast<unsigned char>(40 + i), 0});
    run(512, 512, burst);
    run(512, 512);
    EXPECT_EQ(engine().heldCount(), 0);
    for (int v = 0; v < engine().voiceCount(); ++v) EXPECT_EQ(engine().voiceGate(v), 0) << v;
}

TEST_F(PluginProcessing, AllNotesOffControllersReleaseAtTheirFrame) {
    listenToGates();
    // Controllers 123 to 127, each with value 0, are tried in turn. The ASSERT below confirms the
    // two notes are held again before each one.
    for (unsigned char cc = 123; cc <= 127; ++cc) {
        run(88, 88, {{0, 0x90, 60, 100}, {0, 0x90, 64, 100}});
        ASSERT_EQ(engine().heldCount(), 2);
        const std::vector<float> out = run(88, 88, {{20, 0xB0, cc, 0}});
        EXPECT_EQ(engine().heldCount(), 0) << int(cc);
        // Still held for the engine block that starts before frame 20.
        EXPECT_GT(std::fabs(out[10]), 1e-4f) << int(cc);
    }
}

TEST_F(PluginProcessing, ChannelFilterFollowsTheMidiChannelParameter) {
    // Channel 3 passes status 0x92 (channel 3 counted from 1) and drops 0x94 (channel 5), so one
    // note is held.
    plugin().setParameter(P::MidiChannel, 3.0f);
    EXPECT_EQ(plugin().midiInput().channelFilter(), 3);
    run(44, 44, {{0, 0x94, 60, 100}, {0, 0x92, 62, 100}});
    run(44, 44);
    EXPECT_EQ(engine().heldCount(), 1);
    // 0 lets 0x94 through as well, raising the held count to 2.
    plugin().setParameter(P::MidiChannel, 0.0f);
    run(44, 44, {{0, 0x94, 65, 100}});
    run(44, 44);
    EXPECT_EQ(engine().heldCount(), 2);
    // Values outside the channel range, NaN included, give a filter of 0.
    for (float value : {17.0f, -3.0f, std::nanf(""), 1e30f}) {
        plugin().setParameter(P::MidiChannel, value);
        EXPECT_EQ(plugin().midiInput().channelFilter(), 0) << value;
    }
}

TEST_F(PluginProcessing, MidiMessagesReachTheirParametersAndTheEngine) {
    // The sustain pedal shows on the foot-switch output, patched into the mix: a step when it
    // goes down.
    engine().connectCable(trelmon::OUTPUT_FOOT_SWITCH, trelmon::IN_AUDIO1_MIXER);
    ControlMessage mix;
    mix.amount[0] = 1.0f;
    mix.amount[2] = 0.5f;
    engine().control(mix, trelmon::CTRL_MIXER);
    plugin().setParameter(P::VolumeGeneral, 0.7f);  // 0 dB, once it has glided there
    run(4400, 440);
    run(44, 44, {{0, 0x90, 60, 0}});  // note-on with velocity 0 is a note-off
    EXPECT_EQ(engine().heldCount(), 0);
    // Pitch bend with LSB 0 and MSB 64 is 64 × 128 = 8192, the middle of 0 to 16383, stored as
    // 0.5.
    run(44, 44, {{0, 0xE0, 0, 64}});
    EXPECT_FLOAT_EQ(plugin().getParameter(P::PitchBendWheel), 0.5f);
    run(44, 44, {{0, 0xB0, 1, 127}});
    EXPECT_FLOAT_EQ(plugin().getParameter(P::ModulationWheel), 1.0f);
    // The foot-switch level with the pedal up, taken from the last frame of a run with no MIDI.
    const float before = run(44, 44).back();
    const std::vector<float> up = run(44, 44, {{0, 0xB0, 64, 63}});
    EXPECT_LT(up.front() - before, 1e-3f) << "63 leaves the pedal up";
    const std::vector<float> down = run(44, 44, {{0, 0xB0, 64, 64}});
    EXPECT_GT(down.front() - up.back(), 0.1f) << "64 puts it down";
    // Data bytes above 127 are masked, never taken as negative numbers.
    run(44, 44, {{0, 0x90, 0xBC, 0xE4}});
    EXPECT_EQ(engine().heldCount(), 1);
    // The first read returns 1 and clears it, so the second returns 0.
    EXPECT_EQ(plugin().takeMidiActivity(), 1);
    EXPECT_EQ(plugin().takeMidiActivity(), 0);
    // System messages and the timing clock are skipped without activity.
    run(44, 44, {{0, 0xF8, 0, 0}, {0, 0xFE, 0, 0}});
    EXPECT_EQ(plugin().takeMidiActivity(), 0);
}

TEST_F(PluginProcessing, HostTempoIsClampedAndResentOnlyWhenItChanges) {
    trelmon::TrelmonvEditor* editor = plugin().trelmonvEditor();
    ASSERT_NE(editor, nullptr);
    // Each host tempo is paired with the value stored after one block: 0 is raised to 1, 500 is
    // lowered to 350, and NaN leaves the previous 350 in place.
    const struct {
        double hostTempo;
        double stored;
    } cases[] = {{140.0, 140.0}, {0.0, 1.0}, {500.0, 350.0}, {std::nan(""), 350.0}};
    for (const auto& c : cases) {
        host_->setTempo(c.hostTempo);
        run(44, 44);
        EXPECT_EQ(plugin().hostTempo(), c.stored) << c.hostTempo;
    }
    // A constant tempo re-sends nothing, and the re-sends never reach the editor.
    host_->setTempo(90.0);
    run(44, 44);
    // The count is taken once tempo 90 has been sent; four more blocks at the same tempo must not
    // add to it.
    const int changes = editor->parameterChanges();
    run(44 * 4, 44);
    EXPECT_EQ(editor->parameterChanges(), changes);
    // With no time info from the host, the last tempo, 90, is kept.
    host_->clearTimeInfo();
    run(44, 44);
    EXPECT_EQ(plugin().hostTempo(), 90.0);
}

TEST_F(PluginProcessing, NonFiniteSampleRateIsIgnored) {
    host_->dispatch(effSetSampleRate, 0, 0, nullptr, 48000.0f);
    EXPECT_EQ(engine().sampleRate(), 48000.0f);
    // NaN and infinity leave 48000 in place, and rendering at that rate stays finite.
    host_->dispatch(effSetSampleRate, 0, 0, nullptr, std::nanf(""));
    host_->dispatch(effSetSampleRate, 0, 0, nullptr, INFINITY);
    EXPECT_EQ(engine().sampleRate(), 48000.0f);
    const std::vector<float> out = run(1024, 256);
    EXPECT_TRUE(testsupport::allFinite(out));
}

TEST_F(PluginProcessing, EditorSeesNotesFromTheAudioAndGuiPaths) {
    trelmon::TrelmonvEditor* editor = plugin().trelmonvEditor();
    ASSERT_NE(editor, nullptr);
    // Key 72 arrives as host MIDI and key 60 through playNote, the GUI path. After a block only 72
    // is held, since 60 went on and then off.
    run(44, 44, {{0, 0x90, 72, 90}});
    EXPECT_TRUE(editor->isNoteLit(72));
    plugin().playNote(60, 100, 0);
    EXPECT_TRUE(editor->isNoteLit(60));
    plugin().playNote(60, 0, 0);
    EXPECT_FALSE(editor->isNoteLit(60));
    run(44, 44);
    EXPECT_EQ(engine().heldCount(), 1);
}

TEST_F(PluginProcessing, ParameterAutomationReachesTheHostOnlyForHostIds) {
    // 117 reaches the host's automation list; 118 is stored in the plugin but not reported.
    plugin().setParameterAutomated(117, 0.25f);
    plugin().setParameterAutomated(118, 0.75f);
    const auto automation = host_->automation();
    ASSERT_EQ(automation.size(), 1u);
    EXPECT_EQ(automation[0].index, 117);
    EXPECT_FLOAT_EQ(automation[0].value, 0.25f);
    EXPECT_FLOAT_EQ(plugin().getParameter(118), 0.75f);
    // The host's own parameter calls stop at 117.
    host_->setParameter(118, 0.5f);
    host_->setParameter(-1, 0.5f);
    EXPECT_FLOAT_EQ(plugin().getParameter(118), 0.75f);
    EXPECT_EQ(host_->getParameter(200), 0.0f);
}

TEST_F(PluginProcessing, LampsAndWheelRequests) {
    // Lamps 21 and -1 read 0. Link3_4VoltageProcessor at 0.6 lights lamp 1 and leaves lamp 2 at 0.
    EXPECT_EQ(plugin().getLampState(21), 0);
    EXPECT_EQ(plugin().getLampState(-1), 0);
    plugin().setParameter(P::Link3_4VoltageProcessor, 0.6f);
    EXPECT_EQ(plugin().getLampState(1), 1);
    EXPECT_EQ(plugin().getLampState(2), 0);
    // The editor does not use the wheel yet: the request is answered 0.
    EXPECT_EQ(host_->dispatch(effVendorSpecific, 0x73744341, 0x57686565, nullptr, 1.0f), 0);
    EXPECT_EQ(host_->dispatch(effVendorSpecific, 1, 2, nullptr, 1.0f), 0);
}

// A cord from the left output back into the mixer runs away; in-range settings at their ends come
// close. Whatever the patch, no sample of the instrument's beyond 16 (and none that is not a
// number) reaches the host, and an accumulating call leaves the host's own content as it was.
TEST_F(PluginProcessing, NothingBeyondSixteenReachesTheHost) {
    // mustReachTheLimit asks that the peak reach at least 15. The feedback patch must get there;
    // the in-range one need not.
    struct Patch {
        const char* name;
        std::vector<std::pair<int, float>> parameters;
        bool mustReachTheLimit;
    };
    const Patch patches[] = {
        {"left output into mixer input 2",
         {{P::InAudio1Mixer, 18.0f}, {P::AmountAudio1Mixer, 1.0f}, {P::InAudio2Mixer, 22.0f}},
         true},
        {"volume +20 dB, resonant delay",
         {{P::VolumeGeneral, 1.0f}, {P::OnDelay, 1.0f}, {P::FeedbackLeftDelay, 1.0f}, {P::FeedbackRightDelay, 1.0f},
          {P::DryWetDelay, 1.0f}},
         false},
    };
    // Accumulating blocks start from this content; subtracting it leaves the plugin's own part.
    constexpr float kHostContent = 1000.0f;
    for (const Patch& patch : patches) {
        SCOPED_TRACE(patch.name);
        SetUp();
        std::vector<unsigned char> voice = testsupport::voicePatch().bytes();
        // Each patch starts from a fresh plugin loaded with the voice patch; setChunk must return
        // 0.
        ASSERT_EQ(plugin().setChunk(voice.data(), static_cast<VstInt32>(voice.size()), false), 0);
        for (const auto& [id, value] : patch.parameters) plugin().setParameter(id, value);
        // A three-note chord at full velocity, sent once before the first block.
        host_->sendMidi({{0, 0x90, 48, 127}, {0, 0x90, 55, 127}, {0, 0x90, 60, 127}});
        std::vector<float> left(512), right(512);
        float* outputs[2] = {left.data(), right.data()};
        float peak = 0.0f;
        bool finite = true;
        // 2 × 44100 / 512 = 172 blocks, about two seconds. Odd blocks accumulate onto
        // kHostContent; even ones replace into zeros.
        for (int block = 0; block < 2 * 44100 / 512; ++block) {
            const bool accumulate = block % 2 == 1;
            std::fill(left.begin(), left.end(), accumulate ? kHostContent : 0.0f);
            std::fill(right.begin(), right.end(), accumulate ? kHostContent : 0.0f);
            if (accumulate)
                host_->processAccumulating(nullptr, outputs, 512);
            else
                host_->processReplacing(nullptr, outputs, 512);
            for (const std::vector<float>* channel : {&left, &right}) {
                for (float sample : *channel) {
                    // own is what the plugin added: the sample less 1000 after an accumulating
                    // call, and the sample itself otherwise.
                    const float own = accumulate ? sample - kHostContent : sample;
                    finite = finite && std::isfinite(own);
                    peak = std::max(peak, std::fabs(own));
                }
            }
        }
        EXPECT_TRUE(finite);
        EXPECT_LE(peak, 16.0f);
        if (patch.mustReachTheLimit) {
            EXPECT_GE(peak, 15.0f);
        }
        // A peak above 0.01 shows the chord sounded at all, so silence cannot pass the limit
        // checks.
        EXPECT_GT(peak, 0.01f);
    }
}

}  // namespace
