// What the plug-in offers its editor: tracking curves, lamps, the origin, and the MIDI pitch bend
// whose range only shows through parameter application.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "InProcessPlugin.h"
#include "SignalMeasures.h"
#include "TestSupport.h"
#include "TrelmonvEditor.h"
#include "VoicePatch.h"

namespace {

using P = trelmon::ParamId;

class EditorServices : public ::testing::Test {
protected:
    void SetUp() override {
        host_ = testsupport::createInProcess();
        ASSERT_NE(host_, nullptr);
        host_->dispatch(effMainsChanged, 0, 1);
    }
    trelmon::CTrelmonv& plugin() { return testsupport::pluginObject(*host_); }

    std::vector<float> run(int frames, const std::vector<trelmon::vsthost::MidiMessage>& midi = {}, float inputLevel = 0.0f) {
        std::vector<float> result, left(256), right(256), input(256, inputLevel);
        float* outputs[2] = {left.data(), right.data()};
        float* inputs[2] = {input.data(), input.data()};
        for (int done = 0; done < frames; done += 256) {
            if (done == 0 && !midi.empty()) host_->sendMidi(midi);
            host_->processReplacing(inputs, outputs, 256);
            result.insert(result.end(), left.begin(), left.end());
        }
        return result;
    }

    testsupport::ScopedRegistry registry_;
    std::unique_ptr<trelmon::vsthost::HostedPlugin> host_;
};

TEST_F(EditorServices, CurvesAreStoredAndHandedOnThroughTheirNotice) {
    EXPECT_EQ(plugin().getCurveLength(), 255);
    std::array<float, 255> points{};
    for (int i = 0; i < 255; ++i) points[static_cast<std::size_t>(i)] = static_cast<float>(i) / 254.0f * 2.0f - 1.0f;
    plugin().setCurve(7, points.data());  // any k outside 0-2 is the fourth curve
    EXPECT_EQ(plugin().trelmonvEditor()->lastParameterId(), P::Courbe4Tracking);
    std::array<float, 255> back{};
    plugin().getCurve(3, back.data());
    EXPECT_EQ(back, points);
    plugin().getCurve(0, back.data());
    EXPECT_EQ(back[100], 0.0f);  // the default program's curves are flat
}

TEST_F(EditorServices, InputLevelLampShowsOnceAfterLoudInput) {
    // The envelope follower's pre-wired input keeps the external-audio output running.
    plugin().setParameter(P::AmountAudioEnvFollow, 1.0f);  // the follower's input amount connects its cord
    plugin().setParameter(P::AmountExternalAudio, 1.0f);
    run(1024, {}, 0.5f);
    EXPECT_EQ(plugin().getLampState(0), 1);
    EXPECT_EQ(plugin().getLampState(0), 0);
}

TEST_F(EditorServices, EditorOriginStartsAtZero) {
    int x = -1, y = -1;
    plugin().getEditorOrigin(x, y);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);
    plugin().setEditorOrigin(12, 34);
    plugin().getEditorOrigin(x, y);
    EXPECT_EQ(x, 12);
    EXPECT_EQ(y, 34);
}

TEST_F(EditorServices, PitchBendFollowsTheBenderRange) {
    std::vector<unsigned char> chunk =
        testsupport::voicePatch().set(P::CoarseTuneFilter, 0.45f).set(P::CoarseBenderOsc, 1.5f / 47.0f).bytes();
    ASSERT_EQ(host_->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 0);
    // A full bend up with a two-semitone range: A4 becomes B4.
    const std::vector<float> out = run(44100 * 2, {{0, 0xE0, 127, 127}, {0, 0x90, 69, 100}});
    const std::vector<float> steady(out.begin() + 44100 / 2, out.end());
    const double cents = 1200.0 * std::log2(testsupport::measureFrequency(steady, 44100.0) / 440.0);
    EXPECT_NEAR(cents, 200.0 * (16383.0 / 8192.0 - 1.0), 2.0);
}

}  // namespace
