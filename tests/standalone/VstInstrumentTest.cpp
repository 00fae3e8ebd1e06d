// Hosting an installed instrument: which names load, the answers to the instrument's requests,
// the window's MIDI filter and clock, slicing and closing. Most tests run the recording
// instrument, which shows what the host sent it.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "HostError.h"
#include "HostInstallation.h"

namespace trelmon {

namespace {

using standalone::VstInstrument;
using standalonetest::HostInstallation;
using standalonetest::recordOf;

// A name given to loadPlugin and the result it must return, 0 meaning the load succeeded.
struct NameCase {
    const char* name;
    int result;
};

// Only installed instruments load, and only from their own folder.
constexpr NameCase kNameCases[] = {
    {"Trelmon V", 0},
    {"TRELMON v", 0},
    {"Recording Instrument", 0},
    {"", standalone::errPluginLoadFailed},
    {".", standalone::errPluginLoadFailed},
    {"..", standalone::errPluginLoadFailed},
    {"../trelmon v", standalone::errPluginLoadFailed},
    {"trelmon v/../Trelmon V", standalone::errPluginLoadFailed},
    {"..\\Trelmon V", standalone::errPluginLoadFailed},
    {"Not Installed", standalone::errPluginLoadFailed},
};

TEST(VstInstrumentLoading, OnlyInstalledInstrumentsLoadAndOnlyFromTheirFolder) {
    HostInstallation installation;
    for (const NameCase& c : kNameCases) {
        SCOPED_TRACE(c.name);
        // Each name gets a fresh instrument, so one load cannot affect the next.
        VstInstrument instrument(0);
        EXPECT_EQ(instrument.loadPlugin(c.name), c.result);
        // hasPlugin must agree with the result: true only after a load that returned 0.
        EXPECT_EQ(instrument.hasPlugin(), c.result == 0);
    }
    // A name with a NUL in it, an absolute path and a name that only differs by a path.
    VstInstrument withNul(0);
    // The explicit length 12 keeps the NUL and the "/x" after it inside the string, so the whole
    // name, not just "Trelmon V", reaches loadPlugin.
    EXPECT_EQ(withNul.loadPlugin(std::string("Trelmon V\0/x", 12)), standalone::errPluginLoadFailed);
    VstInstrument absolute(0);
    // Even the full path of an installed library is refused.
    EXPECT_EQ(absolute.loadPlugin(testsupport::pluginPath("Trelmon V")), standalone::errPluginLoadFailed);
    // None of these refusals records a message box, unlike the missing-library case below.
    EXPECT_TRUE(installation.registry.boxes().empty());
}

TEST(VstInstrumentLoading, AnInstalledInstrumentWithoutItsLibraryShowsWhy) {
    HostInstallation installation;
    testsupport::TempFolder empty("empty-install");
    // Fennic is registered with an install folder that holds no library.
    standalonetest::installInstrument("Fennic", empty.path());
    mreg::RegistryKey withoutFolder;
    // Creates a key with no "installdir" value, which enumeration must pass over.
    ASSERT_EQ(mreg::createKey(mreg::RegistryKey::root(mreg::Hive::LocalMachine), "Software\\Mervane\\No Folder",
                              mreg::Access::ReadWrite, withoutFolder),
              0);
    standalone::enumerateInstalledInstruments();

    ASSERT_EQ(standalone::countInstalledInstruments(), 3);  // the key without "installdir" is skipped
    // A lookup given "Fen-nic" finds the entry registered as Fennic.
    EXPECT_NE(standalone::lookupInstalledInstrument("Fen-nic"), nullptr);
    // For an unknown name, findInstalledInstrument still returns an entry, here the one named
    // "trelmon v".
    EXPECT_EQ(standalone::findInstalledInstrument("Unknown")->name, "trelmon v");

    VstInstrument instrument(0);
    // The name resolves but no library file exists, so the load fails and exactly one box is
    // recorded.
    EXPECT_EQ(instrument.loadPlugin("Fen-nic"), standalone::errPluginLoadFailed);
    EXPECT_EQ(installation.registry.boxes(), std::vector<std::string>{"2|Could not load dll"});
}

TEST(VstInstrumentLoading, TheLibraryIsTheFolderEntryMatchingTheNameWithoutRegardToCase) {
    testsupport::TempFolder folder("libraries");
    testsupport::writeFile(folder.path() / "trelmon v.SO", "");
    // With only a differently cased entry in the folder, that entry is found.
    EXPECT_EQ(standalone::findInstrumentLibrary(folder.path().string(), "Trelmon V"), (folder.path() / "trelmon v.SO").string());
    testsupport::writeFile(folder.path() / "Trelmon V.so", "");
    // Once an entry with the name's exact case exists, it is returned instead.
    EXPECT_EQ(standalone::findInstrumentLibrary(folder.path().string(), "Trelmon V"), (folder.path() / "Trelmon V.so").string());
    // A relative folder gives an empty string.
    EXPECT_EQ(standalone::findInstrumentLibrary("relative/folder", "Trelmon V"), "");
    EXPECT_EQ(standalone::findInstrumentLibrary(folder.path().string(), "Other"), "");
}

TEST(VstInstrumentHost, AnswersBeforeAndAfterTheInstanceExists) {
    HostInstallation installation;
    VstInstrument instrument(0);
    ASSERT_EQ(instrument.loadPlugin("Recording Instrument"), 0);
    recording::Recording& record = recordOf(instrument);
    // The record holds the host's answers during the library's entry call, before the instance
    // existed: version 7, the vendor string, and zero for time, automation and window size.
    EXPECT_EQ(record.versionDuringMain, 7);
    EXPECT_STREQ(record.vendorDuringMain, "MervaneStandalone");
    EXPECT_EQ(record.timeDuringMain, 0);
    EXPECT_EQ(record.automateDuringMain, 0);
    EXPECT_EQ(record.sizeWindowDuringMain, 0);

    // With a null effect the callback still answers version and identity; canDo and an unknown
    // opcode give 0.
    EXPECT_EQ(VstInstrument::hostCallback(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f), 7);
    EXPECT_EQ(VstInstrument::hostCallback(nullptr, audioMasterCurrentId, 0, 0, nullptr, 0.0f), 0x4D5A5348);
    EXPECT_EQ(VstInstrument::hostCallback(nullptr, audioMasterCanDo, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(VstInstrument::hostCallback(nullptr, 999, 0, 0, nullptr, 0.0f), 0);

    instrument.setSampleRate(48000.0f);
    instrument.setKnobMode(2);
    EXPECT_EQ(record.sampleRate, 48000.0f);
    EXPECT_EQ(record.knobMode, 2);
    int width = 0;
    int height = 0;
    EXPECT_EQ(instrument.getEditorRect(width, height), standalone::errNoPlugin);  // no rectangle given

    // An idle pass that asks for idle time, as an editor's pointer-tracking loop does, gets one
    // pass from inside it and no deeper one.
    instrument.editIdle();
    // Two idles: the outer call and the one nested inside it; the deeper request inside that
    // nested pass is not served.
    EXPECT_EQ(record.editIdles, 2);
    EXPECT_EQ(record.deepestIdle, 2);
}

// One filter case: the window's settings, a message from a device, what reaches the ring (0: none).
struct FilterCase {
    // device -1 and channel 0 mean any; fromDevice is the device the message arrives from.
    const char* what;
    int device;
    int channel;
    bool range;
    int low;
    int high;
    int octave;
    int fromDevice;
    int message;
    int queued;
};

// As the cases read, messages pack status in the low byte and key in the next. Channel 3 matches
// status 0x92, so channels count from 1. Each octave moves the key by 12: 0x48 (72) goes to 0x54
// (84). 0x78 (120) plus three octaves clamps to 0x7F, and a shift of 1<<29 octaves still only
// reaches 127. The range 60 to 72 keeps 72 and drops 73 and 59.
constexpr FilterCase kFilterCases[] = {
    {"every device, every channel", -1, 0, false, 0, 127, 0, 3, 0x643C90, 0x643C90},
    {"the chosen device", 1, 0, false, 0, 127, 0, 1, 0x643C90, 0x643C90},
    {"another device", 1, 0, false, 0, 127, 0, 0, 0x643C90, 0},
    {"channel 3 passes on 3", -1, 3, false, 0, 127, 0, 0, 0x643C92, 0x643C92},
    {"channel 3 drops channel 1", -1, 3, false, 0, 127, 0, 0, 0x643C90, 0},
    {"system messages take the channel test", -1, 3, false, 0, 127, 0, 0, 0xFE, 0},
    {"system messages pass on every channel", -1, 0, false, 0, 127, 0, 0, 0xFE, 0xFE},
    {"MIDI clock is never queued", -1, 0, false, 0, 127, 0, 0, 0xF8, 0},
    {"top of the range, octave up", -1, 0, true, 60, 72, 1, 0, 0x644890, 0x645490},
    {"above the range", -1, 0, true, 60, 72, 1, 0, 0x644990, 0},
    {"below the range, note off", -1, 0, true, 60, 72, 0, 0, 0x003B80, 0},
    {"key pressure in the range", -1, 0, true, 60, 72, 0, 0, 0x203CA0, 0x203CA0},
    {"controllers ignore the range", -1, 0, true, 60, 72, 2, 0, 0x7F01B0, 0x7F01B0},
    {"three octaves up clamp at 127", -1, 0, false, 0, 127, 3, 0, 0x647890, 0x647F90},
    {"three octaves down clamp at 0", -1, 0, false, 0, 127, -3, 0, 0x641090, 0x640090},
    {"a stored shift beyond reason", -1, 0, false, 0, 127, 1 << 29, 0, 0x641090, 0x647F90},
};

TEST(VstInstrumentMidi, TheWindowFilterPassesShiftsOrDrops) {
    for (const FilterCase& c : kFilterCases) {
        SCOPED_TRACE(c.what);
        VstInstrument instrument(0);
        instrument.setMidiInput(c.device);
        instrument.setMidiChannel(c.channel);
        instrument.setRangeEnabled(c.range);
        instrument.setRange(c.low, c.high);
        instrument.setOctave(c.octave);
        // The filter decides what enters the ring, so popping shows whether the message was queued
        // and how it was changed.
        instrument.filterMidiMessage(c.fromDevice, c.message);
        EXPECT_EQ(instrument.popMidiMessage(), c.queued);
        // A second pop of 0 shows that at most one message was queued per case.
        EXPECT_EQ(instrument.popMidiMessage(), 0);
    }
}

TEST(VstInstrumentMidi, SettingsMarkTheWindowModifiedOnlyWhenTheyChange) {
    VstInstrument instrument(0);
    // Setting channel 0 and range 0 to 127 leaves the mark clear, since these equal the values the
    // instrument starts with.
    instrument.setMidiChannel(0);
    instrument.setRange(0, 127);
    EXPECT_FALSE(instrument.isModified());
    instrument.setMidiChannel(5);
    EXPECT_TRUE(instrument.isModified());
}

// The time the installed clock reports, in the milliseconds the test's arithmetic assumes;
// setClock is static, so every instrument reads it.
std::int64_t gNow = 0;
std::int64_t testClock() {
    return gNow;
}

TEST(VstInstrumentMidi, MidiClockGivesTheTempoFromTheSecondQuarterNote) {
    HostInstallation installation;
    VstInstrument::setClock(&testClock);
    VstInstrument instrument(0);
    ASSERT_EQ(instrument.loadPlugin("Recording Instrument"), 0);
    instrument.setMidiChannel(5);  // the clock counts whatever the channel
    gNow = 1000;                   // 24 clocks every 500 ms: 120 beats per minute
    int clocks = 0;
    auto clock = [&] {
        // Clock n arrives at 1000 + n*500/24, so clock 24 falls at 1500 and clock 48 at 2000.
        gNow = 1000 + (++clocks) * 500 / 24;
        instrument.filterMidiMessage(0, 0xF8);
    };
    for (int i = 0; i < 47; ++i) clock();
    // Through clock 47 only one quarter note has ended, so no tempo is known and the time request
    // returns 0.
    EXPECT_LE(instrument.tempo(), 0.0);
    EXPECT_EQ(instrument.onHostRequest(audioMasterGetTime, 0, 0), 0);
    clock();
    const auto* info = reinterpret_cast<const VstTimeInfo*>(instrument.onHostRequest(audioMasterGetTime, 0, 0));
    ASSERT_NE(info, nullptr);
    // Clocks 24 to 48 span 500 ms, a quarter note every half second: 60000 / 500 = 120.
    EXPECT_DOUBLE_EQ(info->tempo, 120.0);
    // Only the tempo flag is set, and the sample position stays 0.
    EXPECT_EQ(info->flags, kVstTempoValid);
    EXPECT_EQ(info->samplePos, 0.0);

    // A quarter note within no time at all leaves the tempo alone.
    for (int i = 0; i < 24; ++i) instrument.filterMidiMessage(0, 0xF8);
    EXPECT_DOUBLE_EQ(instrument.tempo(), 120.0);
    // Clock bytes are counted but never queued, so the ring stays empty.
    EXPECT_EQ(instrument.popMidiMessage(), 0);
    // Clears the static clock so later tests do not read gNow.
    VstInstrument::setClock(nullptr);
}

TEST(VstInstrumentMidi, AFullRingKeepsWhatWaits) {
    VstInstrument instrument(0);
    // The ring takes 256 messages; the keys cycle through 0 to 127, so each message is a note on.
    for (int i = 0; i < 256; ++i) EXPECT_TRUE(instrument.pushMidiMessage(0x7F0090 | (i % 128) << 8));
    // The 257th is refused without overwriting anything already queued.
    EXPECT_FALSE(instrument.pushMidiMessage(0x003C80));
    // Oldest first: the first message pushed, key 0, comes out first.
    EXPECT_EQ(instrument.popMidiMessage(), 0x7F0090);
    instrument.clearMidiQueue();
    EXPECT_EQ(instrument.popMidiMessage(), 0);
}

// The slices of a device block: at most one message before each, the last slice shorter.
struct SliceCase {
    int frames;
    std::vector<recording::Call> calls;
};

TEST(VstInstrumentRendering, EveryBlockIsCutIntoSlicesOf44WithOneMessageBeforeEach) {
    HostInstallation installation;
    const SliceCase cases[] = {
        {100, {{'E', 0x7F4090, true}, {'P', 44, true}, {'E', 0x7F4190, true}, {'P', 44, true}, {'E', 0x7F4290, true}, {'P', 12, true}}},
        {88, {{'E', 0x7F4090, true}, {'P', 44, true}, {'E', 0x7F4190, true}, {'P', 44, true}}},
        {20, {{'E', 0x7F4090, true}, {'P', 20, true}}},
    };
    for (const SliceCase& c : cases) {
        SCOPED_TRACE(c.frames);
        VstInstrument instrument(0);
        ASSERT_EQ(instrument.loadPlugin("Recording Instrument"), 0);
        // Ten notes at once.
        for (int key = 0x40; key < 0x4A; ++key) instrument.pushMidiMessage(0x7F0090 | key << 8);
        std::vector<float> left(static_cast<std::size_t>(c.frames)), right(static_cast<std::size_t>(c.frames));
        float* outputs[2] = {left.data(), right.data()};
        // Slices of 44: 100 frames give 44, 44 and 12, each preceded by exactly one queued note.
        instrument.processSliced(nullptr, 0, outputs, 2, c.frames);
        const recording::Recording& record = recordOf(instrument);
        ASSERT_EQ(record.calls.size(), c.calls.size());
        for (std::size_t i = 0; i < c.calls.size(); ++i) {
            EXPECT_EQ(record.calls[i].kind, c.calls[i].kind);
            EXPECT_EQ(record.calls[i].value, c.calls[i].value);
            EXPECT_TRUE(record.calls[i].allBuffers);
        }
        EXPECT_EQ(record.eventsPerCall, 1);
        // The last sample is written too, so the short final slice reaches the end of the block.
        EXPECT_EQ(left.back(), recording::kOutputLevel);
        // The notes that found no slice wait for the next block.
        const int sent = (c.frames + 43) / 44;
        EXPECT_EQ(instrument.popMidiMessage(), 0x7F0090 | (0x40 + sent) << 8);
    }
}

TEST(VstInstrumentRendering, PanicSilencesEveryChannelBeforeWhatWaits) {
    HostInstallation installation;
    VstInstrument instrument(0);
    ASSERT_EQ(instrument.loadPlugin("Recording Instrument"), 0);
    instrument.pushMidiMessage(0x7F3C90);
    instrument.queuePanic();
    std::vector<float> left(20 * 44), right(20 * 44);
    float* outputs[2] = {left.data(), right.data()};
    instrument.processSliced(nullptr, 0, outputs, 2, 20 * 44);
    std::vector<int> events;
    for (const recording::Call& call : recordOf(instrument).calls)
        if (call.kind == 'E') events.push_back(call.value);
    std::vector<int> expected;
    for (int channel = 0; channel < 16; ++channel) expected.push_back(0x7BB0 | channel);
    // Only sixteen messages, one for each channel 0 to 15, reach the instrument in this block; the
    // note pushed before the panic is not among them.
    EXPECT_EQ(events, expected);
}

TEST(VstInstrumentRendering, InstrumentChannelsWithoutADeviceChannelRenderIntoScratch) {
    HostInstallation installation;
    VstInstrument instrument(0);
    ASSERT_EQ(instrument.loadPlugin("Recording Instrument"), 0);
    // One device output, and a pair restored at the device's last channel.
    std::vector<float> only(64);
    float* one[1] = {only.data()};
    // A block with a single device output; the instrument's other outputs must still get buffers.
    instrument.processSliced(nullptr, 0, one, 1, 64);
    instrument.setOutputPair(0, 1);
    // Setting pair (0,1) after that block changes nothing, so the instrument stays unmodified.
    EXPECT_FALSE(instrument.isModified());
    std::vector<float> a(64), b(64), in(64, 0.25f);
    float* two[2] = {a.data(), b.data()};
    float* inputs[1] = {in.data()};
    // Pair (1,2) sends the instrument's first output to device channel 1.
    instrument.setOutputPair(1, 2);
    instrument.processSliced(inputs, 1, two, 2, 64);

    // Every process call must receive a buffer for each instrument channel, whatever the device
    // offers.
    for (const recording::Call& call : recordOf(instrument).calls) EXPECT_TRUE(call.kind != 'P' || call.allBuffers);
    EXPECT_EQ(only[63], recording::kOutputLevel);
    EXPECT_EQ(a[0], 0.0f);  // no instrument output maps to device channel 0
    EXPECT_EQ(b[0], recording::kOutputLevel + 0.25f);  // instrument output 0, with input 0 added
}

TEST(VstInstrumentRendering, ClosingWithoutAnInstanceEmptiesTheRing) {
    HostInstallation installation;
    VstInstrument instrument(0);
    ASSERT_EQ(instrument.loadPlugin("Recording Instrument"), 0);
    recording::Recording& record = recordOf(instrument);
    // Closing before any instance was created still closes the editor and the instrument once
    // each.
    EXPECT_EQ(instrument.closePlugin(), 0);
    EXPECT_EQ(record.editCloses, 1);
    EXPECT_EQ(record.closes, 1);
    instrument.pushMidiMessage(0x643C90);
    std::vector<float> left(44), right(44);
    float* outputs[2] = {left.data(), right.data()};
    instrument.processSliced(nullptr, 0, outputs, 2, 44);
    // The message pushed after closing is emptied from the ring by the next block.
    EXPECT_EQ(instrument.popMidiMessage(), 0);
    // Nothing is written to the outputs while no instrument is loaded.
    EXPECT_EQ(left[0], 0.0f);
    // Dispatch on a closed instrument returns 0.
    EXPECT_EQ(instrument.dispatch(effEditIdle, 0, 0, nullptr, 0.0f), 0);
    EXPECT_EQ(instrument.closePlugin(), 0);
    // A second close does nothing more, so the count stays at one.
    EXPECT_EQ(record.closes, 1);
}

}  // namespace

}  // namespace trelmon
