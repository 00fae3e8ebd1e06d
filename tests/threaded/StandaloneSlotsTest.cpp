// The standalone host's slots under its three threads: while an audio thread renders the fake
// device and a MIDI thread plays the fake MIDI system, the GUI thread opens slots (growing the
// table) and closes them. No instance may be closed while it renders or be called afterwards, and
// no closed slot's object may be touched once freed (AddressSanitizer and ThreadSanitizer watch).
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "Application.h"
#include "FakeAudioDevice.h"
#include "FakeMidiInputSystem.h"
#include "HostInstallation.h"

namespace {

TEST(StandaloneSlots, ClosingWhileRenderingAndFilteringIsSafe) {
    standalonetest::HostInstallation installation;
    trelmon::midisys::FakeMidiInputSystem midiSystem({"Keyboard"});
    for (int round = 0; round < 4; ++round) {
        standalonetest::FakeAudio fake({.outputs = 2, .inputs = 0, .blockFrames = 64});
        standalonetest::FakeAudioManager* device = fake.device;
        auto application = std::make_unique<trelmon::standalone::Application>();
        application->init(std::move(fake.audio), std::make_unique<trelmon::standalone::MidiDirectX>(midiSystem));

        std::atomic<bool> stop{false};
        std::thread audio([&] {
            while (!stop.load()) {
                device->runPeriod();
                device->out(0).played.clear();
                device->out(1).played.clear();
            }
        });
        std::thread midi([&] {
            for (int i = 0; !stop.load(); ++i) midiSystem.deliver(0, 0x640090 | (36 + i % 48) << 8 | (i % 2) << 4);
        });

        std::vector<recording::Recording*> records;
        for (int cycle = 0; cycle < 3; ++cycle) {
            for (int i = 0; i < 6; ++i) {
                const int slot = application->openSlot("Recording Instrument");
                ASSERT_GE(slot, 0);
                recording::Recording& record = standalonetest::recordOf(*application->instrument(slot));
                record.processMicroseconds.store(20);
                records.push_back(&record);
            }
            // Close in an order that leaves gaps, then the rest.
            for (int slot : {4, 1, 5, 0, 3, 2}) application->closeSlot(slot);
        }
        stop.store(true);
        audio.join();
        midi.join();
        application.reset();

        for (const recording::Recording* record : records) {
            EXPECT_EQ(record->closes.load(), 1);
            EXPECT_EQ(record->editCloses.load(), 1);
            EXPECT_FALSE(record->closedWhileProcessing.load());
            EXPECT_FALSE(record->processedAfterClose.load());
        }
    }
}

}  // namespace
