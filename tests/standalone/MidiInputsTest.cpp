// The host's MIDI inputs: every device of the system opened at once, each short message passed on
// with its device index.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "FakeMidiInputSystem.h"
#include "HostError.h"
#include "Midi.h"

namespace trelmon {

namespace {

struct Received {
    std::vector<std::pair<int, int>> messages;
    static int callback(int device, int message, void* user) {
        static_cast<Received*>(user)->messages.emplace_back(device, message);
        return 0;
    }
};

TEST(MidiInputs, EveryDevicePassesEveryShortMessageWithItsIndex) {
    midisys::FakeMidiInputSystem system({"Keys", "Pads"});
    standalone::MidiDirectX midi(system);
    ASSERT_EQ(midi.getDeviceCount(), 2);
    EXPECT_EQ(midi.getDeviceName(1), "Pads");
    EXPECT_EQ(midi.getDeviceName(-1), "none");
    EXPECT_EQ(midi.getDeviceName(2), "none");

    EXPECT_EQ(midi.openAll(), 0);
    // Before a callback is registered messages go nowhere.
    EXPECT_TRUE(system.deliver(0, 0x403C90));
    Received received;
    midi.setCallback(&Received::callback, &received);
    system.deliver(1, 0xFE);  // active sensing is a message like any other
    system.deliver(0, 0x003C80);
    EXPECT_EQ(received.messages, (std::vector<std::pair<int, int>>{{1, 0xFE}, {0, 0x003C80}}));

    EXPECT_EQ(midi.closeAll(), 0);
    EXPECT_FALSE(system.isOpen(0));
    EXPECT_FALSE(system.deliver(1, 0xFE));
}

TEST(MidiInputs, AFailingDeviceLeavesTheOnesAfterItUnopened) {
    midisys::FakeMidiInputSystem system({"A", "B", "C"});
    system.failOpen(1);
    standalone::MidiDirectX midi(system);
    EXPECT_EQ(midi.openAll(), standalone::errMidiOpen);
    EXPECT_TRUE(system.isStarted(0));
    EXPECT_FALSE(system.isOpen(2));

    midisys::FakeMidiInputSystem noStart({"A"});
    noStart.failStart(0);
    standalone::MidiDirectX other(noStart);
    EXPECT_EQ(other.openAll(), standalone::errMidiStart);
}

TEST(MidiInputs, ASystemWithoutDevicesGivesAnEmptySet) {
    midisys::FakeMidiInputSystem system({});
    standalone::MidiDirectX midi(system);
    EXPECT_EQ(midi.getDeviceCount(), 0);
    EXPECT_EQ(midi.openAll(), 0);
}

// The sequencer of this machine, if it has one: every device has a name that fits the device
// list, and a message length is known for every status byte a short message can start with.
TEST(MidiInputs, SequencerDevicesHaveNamesAndMessagesHaveLengths) {
    midisys::MidiInputSystem& system = midisys::systemMidi();
    for (int i = 0; i < system.deviceCount(); ++i) EXPECT_LE(system.deviceName(i).size(), 31u);
    EXPECT_EQ(midisys::shortMessageLength(0x90), 3);
    EXPECT_EQ(midisys::shortMessageLength(0xC5), 2);
    EXPECT_EQ(midisys::shortMessageLength(0xD0), 2);
    EXPECT_EQ(midisys::shortMessageLength(0xE1), 3);
    EXPECT_EQ(midisys::shortMessageLength(0xF8), 1);
    EXPECT_EQ(midisys::shortMessageLength(0xF0), 0);
    EXPECT_EQ(midisys::shortMessageLength(0x40), 0);
}

}  // namespace

}  // namespace trelmon
