// The whole chain on the stepped test driver: a note from the fake MIDI system goes through
// Application::onMidiMessage to the built instrument in a slot, Application::onAudioBlock renders
// it, and the "Asio" protocol converts it into the driver's half, which the driver records.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Application.h"
#include "AsioManager.h"
#include "DXManager.h"
#include "FakeMidiInputSystem.h"
#include "FakeOutput.h"
#include "HostInstallation.h"
#include "SignalMeasures.h"
#include "TestDrivers.h"
#include "VoicePatch.h"

namespace trelmon {

namespace {

constexpr int kBlock = 256;
constexpr int kNoteBlock = 4;  // the notes are played before this block is rendered
constexpr int kBlocks = 260;   // 1.5 seconds

// One installation for every host of a test: a plug-in library that stays loaded keeps the path
// it was first loaded from.
struct ChainInstallation {
    ChainInstallation() { testsupport::registerAudioDriver("Test Driver", testsupport::testDriverPath()); }
    standalonetest::HostInstallation installation;
};

struct ChainHost {
    ChainHost() {
        paudio::TestDriverConfig config;
        config.stepped = true;
        config.inputs = 0;
        config.minimumFrames = config.maximumFrames = config.preferredFrames = kBlock;
        config.recordFrames = kBlocks * kBlock;
        testDriver->configure(config);

        auto audio = std::make_unique<standalone::Audio>();
        std::vector<std::unique_ptr<standalone::AudioManager>> protocols;
        protocols.push_back(std::make_unique<standalone::DXManager>(*audio, outputs, standalone::DXTick::Manual));
        protocols.push_back(std::make_unique<standalone::AsioManager>(*audio, nullptr));
        audio->openProtocols(std::move(protocols));
        application.init(std::move(audio), std::make_unique<standalone::MidiDirectX>(midiSystem));
        EXPECT_EQ(application.audio()->selectProtocol(1), 0);
        EXPECT_EQ(application.audio()->selectDriver(0), 0);
        const int slot = application.openSlot("Trelmon V");
        EXPECT_EQ(slot, 0);
        std::vector<unsigned char> chunk =
            testsupport::voicePatch().set(trelmon::ParamId::CoarseTuneFilter, 0.45f).bytes();
        EXPECT_EQ(application.instrument(slot)->setChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
    }
    ~ChainHost() { application.shutdown(); }

    // Plays the notes before block kNoteBlock is rendered and returns the left output as the
    // driver played it.
    std::vector<float> play(const std::vector<int>& noteOns) {
        for (int block = 1; block < kBlocks; ++block) {
            if (block == kNoteBlock) {
                for (int message : noteOns) EXPECT_TRUE(midiSystem.deliver(0, message));
            }
            EXPECT_TRUE(testDriver->step());
        }
        std::vector<float> left(static_cast<std::size_t>(testDriver->recordedFrames()));
        testDriver->copyRecording(0, left.data(), static_cast<int>(left.size()));
        return left;
    }

    testsupport::TestDriverLibrary testDriver;
    paudio::FakeOutputSystem outputs;
    midisys::FakeMidiInputSystem midiSystem{{"Keyboard"}};
    standalone::Application application;
};

std::size_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    std::size_t i = 0;
    while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
    return i;
}

TEST(AudioChain, MidiNotesSoundFromTheDriverAtTheirPitchOneSliceApart) {
    constexpr int kA4 = 0x644590;
    constexpr int kE5 = 0x644C90;
    ChainInstallation installation;
    std::vector<float> one;
    {
        ChainHost host;
        one = host.play({kA4});
    }
    std::vector<float> two;
    {
        ChainHost host;
        two = host.play({kA4, kE5});
    }
    ASSERT_EQ(one.size(), static_cast<std::size_t>(kBlocks - 1) * kBlock);

    // The driver plays block k in its k-th period, so the notes' block starts at frame 4 x 256.
    // The first note sounds from the first 44-frame slice of that block; the second note, queued
    // with it, from the slice after.
    const std::vector<float> silence(one.size(), 0.0f);
    const std::size_t noteBlockStart = kNoteBlock * kBlock;
    const std::size_t firstOnset = firstDifference(one, silence);
    EXPECT_GE(firstOnset, noteBlockStart);
    EXPECT_LT(firstOnset, noteBlockStart + standalone::VstInstrument::kSliceFrames);
    const std::size_t secondOnset = firstDifference(one, two);
    EXPECT_EQ(secondOnset, firstOnset + standalone::VstInstrument::kSliceFrames);

    const std::vector<float> steady(one.begin() + 22050, one.end());
    const double cents = 1200.0 * std::log2(testsupport::measureFrequency(steady, 44100.0) / 440.0);
    EXPECT_LT(std::fabs(cents), 1.0);
    EXPECT_GT(testsupport::rms(steady), 0.01);
    EXPECT_LE(testsupport::peak(two), 1.0);
}

}  // namespace

}  // namespace trelmon
