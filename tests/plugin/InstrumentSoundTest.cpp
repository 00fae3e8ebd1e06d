// The instrument as a host hears it: the plug-in library loaded through the project's VST 2 host,
// a patch set up through the program chunk, MIDI notes in, audio measured.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "SignalMeasures.h"
#include "TestSupport.h"
#include "VoicePatch.h"
#include "VstHost.h"

namespace {

using P = trelmon::ParamId;

class InstrumentSound : public ::testing::Test {
protected:
    void start(float rate, const testsupport::ProgramChunkBuilder& patch) {
        rate_ = rate;
        ASSERT_TRUE(library_.load(testsupport::pluginPath("Trelmon V"))) << library_.error();
        trelmon::vsthost::HostOptions options;
        options.sampleRate = rate;
        host_ = trelmon::vsthost::HostedPlugin::create(library_, options);
        ASSERT_NE(host_, nullptr);
        host_->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
        host_->dispatch(effMainsChanged, 0, 1);
        std::vector<unsigned char> chunk = patch.bytes();
        ASSERT_EQ(host_->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 0);
    }

    // Renders seconds of audio (left channel) in host blocks of 256, sending `midi` first.
    std::vector<float> render(double seconds, const std::vector<trelmon::vsthost::MidiMessage>& midi = {}) {
        const int frames = static_cast<int>(seconds * rate_);
        std::vector<float> out;
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        for (int done = 0; done < frames; done += 256) {
            if (done == 0 && !midi.empty()) host_->sendMidi(midi);
            host_->processReplacing(nullptr, outputs, 256);
            out.insert(out.end(), left.begin(), left.end());
        }
        return out;
    }

    std::vector<float> slice(const std::vector<float>& samples, double from, double to) const {
        const auto begin = samples.begin() + static_cast<std::ptrdiff_t>(from * rate_);
        const auto end = samples.begin() + static_cast<std::ptrdiff_t>(std::min<double>(to * rate_, static_cast<double>(samples.size())));
        return std::vector<float>(begin, end);
    }

    // The share of high frequencies: RMS of the first difference against the plain RMS.
    static double brightness(const std::vector<float>& samples) {
        std::vector<float> difference(samples.size() - 1);
        for (std::size_t i = 1; i < samples.size(); ++i) difference[i - 1] = samples[i] - samples[i - 1];
        return testsupport::rms(difference) / testsupport::rms(samples);
    }

    testsupport::ScopedRegistry registry_;
    trelmon::vsthost::PluginLibrary library_;
    std::unique_ptr<trelmon::vsthost::HostedPlugin> host_;
    float rate_ = 44100.0f;
};

TEST_F(InstrumentSound, A4IsWithinOneCentOf440HzAtEveryRate) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        // A low cutoff leaves the fundamental.
        start(rate, testsupport::voicePatch().set(P::CoarseTuneFilter, 0.45f));
        const std::vector<float> out = render(1.6, {{0, 0x90, 69, 100}});
        const double frequency = testsupport::measureFrequency(slice(out, 0.3, 1.6), rate);
        const double cents = 1200.0 * std::log2(frequency / 440.0);
        EXPECT_LT(std::fabs(cents), 1.0) << "at " << rate << " Hz: " << frequency << " Hz";
        host_.reset();
    }
}

TEST_F(InstrumentSound, SilentBeforeTheNoteAndDecaysToSilenceAfterRelease) {
    start(44100.0f, testsupport::voicePatch());
    const std::vector<float> before = render(0.3);
    EXPECT_LT(testsupport::peak(before), 1e-4);
    const std::vector<float> held = render(0.5, {{0, 0x90, 60, 100}});
    EXPECT_GT(testsupport::rms(slice(held, 0.1, 0.5)), 0.02);
    const std::vector<float> released = render(1.5, {{0, 0x80, 60, 0}});
    EXPECT_GT(testsupport::rms(slice(released, 0.0, 0.02)), 0.005);  // the release is heard...
    EXPECT_LT(testsupport::peak(slice(released, 1.2, 1.5)), 1e-4);   // ...and ends in silence
    EXPECT_TRUE(testsupport::allFinite(released));
}

TEST_F(InstrumentSound, VelocityScalesTheLevelWhenPatchedToTheVca) {
    double levels[2] = {};
    const int velocities[2] = {31, 124};
    for (int i = 0; i < 2; ++i) {
        // The velocity output drives the VCA's linear amplitude input; ENV1, lightly patched into
        // the filter, keeps the note's voice running.
        start(44100.0f, testsupport::voicePatch().set(P::InAmLinVca, 58.0f).set(P::AmountFm2Filter, 0.05f));
        const std::vector<float> out = render(0.6, {{0, 0x90, 60, static_cast<unsigned char>(velocities[i])}});
        levels[i] = testsupport::rms(slice(out, 0.2, 0.6));
        host_.reset();
    }
    // Velocity values are (v + 1) / 127.
    EXPECT_NEAR(levels[0] / levels[1], 32.0 / 125.0, 0.02);
}

TEST_F(InstrumentSound, OpeningTheFilterBrightensTheSound) {
    double bright[2] = {};
    const float cutoffs[2] = {0.4f, 0.85f};
    for (int i = 0; i < 2; ++i) {
        start(44100.0f, testsupport::voicePatch().set(P::CoarseTuneFilter, cutoffs[i]));
        const std::vector<float> out = render(0.6, {{0, 0x90, 48, 100}});
        bright[i] = brightness(slice(out, 0.2, 0.6));
        host_.reset();
    }
    EXPECT_GT(bright[1], 2.0 * bright[0]);
}

TEST_F(InstrumentSound, DefaultProgramPlaysFromTheSampleAndHoldClock) {
    ASSERT_TRUE(library_.load(testsupport::pluginPath("Trelmon V"))) << library_.error();
    host_ = trelmon::vsthost::HostedPlugin::create(library_);
    ASSERT_NE(host_, nullptr);
    host_->dispatch(effMainsChanged, 0, 1);
    // No note at all: the sample-and-hold clock triggers the envelopes on its own.
    const std::vector<float> out = render(3.0);
    EXPECT_TRUE(testsupport::allFinite(out));
    EXPECT_LE(testsupport::peak(out), 1.0);
    int sounding = 0, silent = 0;
    for (double t = 0.0; t + 0.05 <= 3.0; t += 0.05) {
        const double level = testsupport::rms(slice(out, t, t + 0.05));
        sounding += level > 1e-3;
        silent += level < 1e-4;
    }
    EXPECT_GE(sounding, 5);
    EXPECT_GE(silent, 5);
}

}  // namespace
