// The application's audio core with the fake device and the fake MIDI system: a note from a MIDI
// device reaches the instrument of a slot and sounds on the device at its pitch; every slot mixes
// into the device's outputs, clipped; the slot table grows and shrinks.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "Application.h"
#include "FakeAudioDevice.h"
#include "FakeMidiInputSystem.h"
#include "HostError.h"
#include "HostInstallation.h"
#include "SignalMeasures.h"
#include "VoicePatch.h"

namespace trelmon {

namespace {

using standalone::Application;
using standalonetest::FakeAudio;
using standalonetest::FakeDeviceShape;
using standalonetest::HostInstallation;

struct Host {
    explicit Host(FakeDeviceShape shape) : fake(shape) {
        device = fake.device;
        application.init(std::move(fake.audio), std::make_unique<standalone::MidiDirectX>(midiSystem));
    }
    // Runs the device for seconds of audio.
    void play(double seconds) {
        const auto periods = static_cast<int>(std::ceil(seconds * device->getSampleRate() / 256.0));
        for (int i = 0; i < periods; ++i) device->runPeriod();
    }

    HostInstallation installation;
    midisys::FakeMidiInputSystem midiSystem{{"Keyboard", "Pads"}};
    FakeAudio fake;
    standalonetest::FakeAudioManager* device = nullptr;
    Application application;
};

TEST(ApplicationAudio, ANoteFromAMidiDeviceSoundsAtItsPitchAtTheDeviceRate) {
    Host host({.outputs = 2, .inputs = 0, .blockFrames = 256, .sampleRate = 48000.0f});
    const int slot = host.application.openSlot("Trelmon V");
    ASSERT_EQ(slot, 0);
    std::vector<unsigned char> chunk = testsupport::voicePatch().set(trelmon::ParamId::CoarseTuneFilter, 0.45f).bytes();
    ASSERT_EQ(host.application.instrument(slot)->setChunk(chunk.data(), static_cast<int>(chunk.size())), 0);
    host.play(0.1);
    EXPECT_LT(testsupport::peak(host.device->out(0).played), 1e-4);  // silent before the note

    host.application.instrument(slot)->setMidiInput(1);
    host.midiSystem.deliver(0, 0x644890);  // the other device: not this window's
    host.midiSystem.deliver(1, 0x644590);  // A4
    host.device->out(0).played.clear();
    host.device->out(1).played.clear();
    host.play(1.6);

    const std::vector<float>& played = host.device->out(0).played;
    const std::vector<float> steady(played.begin() + 14400, played.end());
    const double cents = 1200.0 * std::log2(testsupport::measureFrequency(steady, 48000.0) / 440.0);
    EXPECT_LT(std::fabs(cents), 1.0);
    EXPECT_GT(testsupport::rms(steady), 0.01);
    EXPECT_LE(testsupport::peak(played), 1.0);
    EXPECT_EQ(host.device->out(1).played.size(), played.size());
}

TEST(ApplicationAudio, EverySlotMixesIntoTheDeviceAndTheSumIsClipped) {
    Host host({.outputs = 1, .inputs = 1, .blockFrames = 256});
    // One device output: each instrument's second output renders into scratch, not the device.
    for (int i = 0; i < 3; ++i) ASSERT_EQ(host.application.openSlot("Recording Instrument"), i);
    host.device->in(0).signal = {-9.0f, std::nanf(""), -3.25f};
    host.play(0.01);
    const std::vector<float>& played = host.device->out(0).played;
    ASSERT_GE(played.size(), 4u);
    EXPECT_EQ(played[0], -1.0f);  // 3 x (0.5 - 9)
    EXPECT_EQ(played[1], 0.0f);   // NaN never reaches the device
    EXPECT_EQ(played[2], -1.0f);
    EXPECT_EQ(played[3], 1.0f);   // 3 x 0.5
    EXPECT_EQ(host.application.cpuLoad() >= 0.0f, true);
}

TEST(ApplicationAudio, AFailedOpenLeavesTheSlotFree) {
    Host host({});
    EXPECT_EQ(host.application.openSlot("../Trelmon V"), standalone::errPluginLoadFailed);
    EXPECT_EQ(host.application.openSlot("Recording Instrument"), 0);
    EXPECT_EQ(host.application.highestSlot(), 0);
}

TEST(ApplicationSlots, TheTableGrowsWholeAndTheHighestSlotFallsBackPastEmptyOnes) {
    Host host({});
    host.application.setKnobMode(2);
    for (int i = 0; i < 5; ++i) ASSERT_EQ(host.application.openSlot("Recording Instrument"), i);
    EXPECT_EQ(host.application.slotCapacity(), 8);
    EXPECT_EQ(host.application.highestSlot(), 4);
    EXPECT_EQ(standalonetest::recordOf(*host.application.instrument(4)).knobMode, 2);
    EXPECT_EQ(standalonetest::recordOf(*host.application.instrument(4)).sampleRate, 44100.0f);

    // Every slot, old and new, still plays and hears MIDI after the growth.
    host.midiSystem.deliver(0, 0x643C90);
    host.play(0.01);
    for (int i = 0; i < 5; ++i) {
        const auto& calls = standalonetest::recordOf(*host.application.instrument(i)).calls;
        ASSERT_FALSE(calls.empty());
        EXPECT_EQ(calls.front().kind, 'E');
    }

    for (int slot : {1, 2, 3}) host.application.closeSlot(slot);
    EXPECT_EQ(host.application.highestSlot(), 4);
    host.application.closeSlot(4);
    EXPECT_EQ(host.application.highestSlot(), 0);
    host.application.closeSlot(0);
    EXPECT_EQ(host.application.highestSlot(), 0);
    host.application.closeSlot(0);
    host.application.closeSlot(-1);
    EXPECT_EQ(host.application.openSlot("Recording Instrument"), 0);
}

}  // namespace

}  // namespace trelmon
