// The program record as the host sees it through the chunk, the program name and the location
// text, with hostile chunks among the cases.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "CablePatching.h"
#include "InProcessPlugin.h"
#include "ParameterApplication.h"
#include "ProgramChunkBuilder.h"

namespace {

using plugintest::InProcess;
using testsupport::ProgramChunkBuilder;
using P = trelmon::ParamId;

// Reads a float at any byte offset through memcpy, so an unaligned offset such as 5268 is fine;
// the bytes are taken in the machine's own order.
float floatAt(const std::vector<unsigned char>& bytes, std::size_t byte) {
    float value;
    std::memcpy(&value, bytes.data() + byte, sizeof value);
    return value;
}

// Writes a float at any byte offset through memcpy; the offset plus four must lie inside the
// vector, since nothing checks it.
void putFloat(std::vector<unsigned char>& bytes, std::size_t byte, float value) {
    std::memcpy(bytes.data() + byte, &value, sizeof value);
}

// Checks the half-open range [begin, end); an empty range (begin == end) counts as all zero.
bool allZero(const std::vector<unsigned char>& bytes, std::size_t begin, std::size_t end) {
    for (std::size_t b = begin; b < end; ++b)
        if (bytes[b] != 0) return false;
    return true;
}

TEST(ProgramChunk, FreshInstanceHoldsTheStartupPresetZeroFilledElsewhere) {
    // The test store's presets are all the default program; the instance starts on the first
    // preset of the "All" bank's first sub-bank (bank 2 of 3).
    InProcess<> plugin;
    // Both calls must give the same pointer and size, so a program chunk and a bank chunk share
    // one 5272-byte record.
    void* first = nullptr;
    void* second = nullptr;
    EXPECT_EQ(plugin->getChunk(&first, false), 5272);
    EXPECT_EQ(plugin->getChunk(&second, true), 5272);
    EXPECT_EQ(first, second);

    const std::vector<unsigned char> chunk = plugin.chunk();
    // The record starts with the version float 1.0f, then header text from byte 4: its 13
    // characters end at 17 and zeros fill the field up to byte 36.
    EXPECT_EQ(floatAt(chunk, 0), 1.0f);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data() + 4)), "Trelmonv V1.0");
    EXPECT_TRUE(allZero(chunk, 4 + 13, 36));
    // The program name field runs from 5220 to 5268 (48 bytes); the location text field sits
    // before it, from 5156 to 5220 (64 bytes).
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data() + 5220)), "defaut");
    EXPECT_TRUE(allZero(chunk, 5220 + 6, 5268));
    // Bytes 1076 to 5156 are 4080 bytes of curve data, all zero for flat curves.
    EXPECT_TRUE(allZero(chunk, 1076, 5156));  // four flat curves
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data() + 5156)), "All/Basses/Deep");
    EXPECT_TRUE(allZero(chunk, 5156 + 15, 5220));
    // The last float, at 5268, is the MIDI channel; 5268 + 4 gives the 5272-byte size.
    EXPECT_EQ(floatAt(chunk, 5268), 0.0f);
    for (int id = 0; id < trelmon::kParameterCount; ++id) {
        // The three menu parameters follow the preset location rather than the default table, so
        // they are checked one by one below.
        if (id >= P::FichierMenu && id <= P::InstrumentMenu) continue;
        EXPECT_EQ(plugin->getParameter(id), trelmon::kDefaultParameterValues[static_cast<std::size_t>(id)]) << id;
    }
    // Bank 2 of 3 is stored as 2/3, while the first sub-bank and first preset are both stored as
    // 0.
    EXPECT_EQ(plugin->getParameter(P::FichierMenu), 2.0f / 3.0f);
    EXPECT_EQ(plugin->getParameter(P::BanqueMenu), 0.0f);
    EXPECT_EQ(plugin->getParameter(P::InstrumentMenu), 0.0f);
    // The builder's defaults with just these two changes must match the live record byte for byte.
    EXPECT_EQ(chunk, ProgramChunkBuilder().set(P::FichierMenu, 2.0f / 3.0f).location("All/Basses/Deep").bytes());
}

TEST(ProgramChunk, RefusedChunksChangeNothing) {
    InProcess<> plugin;
    plugin->setParameter(P::CoarseTuneOsc2, 0.25f);
    const std::vector<unsigned char> before = plugin.chunk();
    std::vector<unsigned char> wrongVersion = ProgramChunkBuilder().set(P::CoarseTuneOsc2, 0.75f).bytes();
    // Only exactly 1.0f is accepted: the next float above 1, zero, a negative and NaN (which
    // compares unequal to anything) are all refused with 1.
    const float versions[] = {1.0000001f, 0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN()};
    for (float version : versions) {
        putFloat(wrongVersion, 0, version);
        EXPECT_EQ(plugin.restore(wrongVersion), 1) << version;
    }
    // Three bytes cannot hold the version float, so the chunk is refused before anything is read.
    unsigned char three[3] = {0, 0, 0x80};
    EXPECT_EQ(plugin->setChunk(three, 3, false), 1);
    // A null pointer is refused even when its size claims a full record.
    EXPECT_EQ(plugin->setChunk(nullptr, 5272, false), 1);
    // After every refusal the record is still the one from before, the 0.25 tuning included.
    EXPECT_EQ(plugin.chunk(), before);
}

TEST(ProgramChunk, ShortChunkReplacesOnlyItsOwnBytesAndReappliesEverything) {
    InProcess<> plugin;
    plugin->setParameter(P::CoarseTuneOsc2, 0.25f);
    // Counts the editor's change notices before the restore, so only the restore's own notices are
    // measured.
    const int told = plugin.editor().parameterChanges();
    std::vector<unsigned char> expected = plugin.chunk();

    std::vector<unsigned char> four(4);
    putFloat(four, 0, 1.0f);
    // Four bytes carrying just the version count as a valid chunk.
    EXPECT_EQ(plugin.restore(four), 0);
    // The restore re-applies all 265 parameters even though the chunk holds none of them.
    EXPECT_EQ(plugin.editor().parameterChanges() - told, 265);
    // Bytes the chunk does not reach keep their current values, so CoarseTuneOsc2 is still 0.25.
    EXPECT_EQ(plugin.chunk(), expected);

    // Six bytes: the version and the first two bytes of the header text only.
    std::vector<unsigned char> six = {0, 0, 0x80, 0x3f, 'X', 'Y'};
    // Only bytes 4 and 5 are overwritten; the rest of the header text and everything after stays
    // as it was.
    EXPECT_EQ(plugin.restore(six), 0);
    expected[4] = 'X';
    expected[5] = 'Y';
    EXPECT_EQ(plugin.chunk(), expected);
}

TEST(ProgramChunk, OversizedChunkTakesTheRecordOnly) {
    InProcess<> plugin;
    std::vector<unsigned char> big = ProgramChunkBuilder().set(P::Mixe5_6VoltageProcessor, 0.125f).name("Big").bytes();
    // Padding the chunk to 9000 bytes with 0xEE must not matter: only the first 5272 are read.
    big.resize(9000, 0xEE);
    EXPECT_EQ(plugin.restore(big), 0);
    EXPECT_EQ(plugin->getParameter(P::Mixe5_6VoltageProcessor), 0.125f);
    // Cut back to the record size, the padded chunk must equal what the plugin now holds.
    big.resize(5272);
    EXPECT_EQ(plugin.chunk(), big);
}

TEST(ProgramChunk, NaNFilledChunkRestoresSafeValues) {
    InProcess<> plugin;
    // Every byte 0xFF: every float is NaN, every text unterminated.
    std::vector<unsigned char> hostile(5272, 0xFF);
    // The version must be valid or the chunk would be refused and no NaN would reach the
    // parameters.
    putFloat(hostile, 0, 1.0f);
    EXPECT_EQ(plugin.restore(hostile), 0);
    for (int id = 0; id < trelmon::kParameterCount; ++id) {
        const float value = plugin->getParameter(id);
        ASSERT_FALSE(std::isnan(value)) << id;
        const trelmon::ParameterInfo* info = trelmon::parameterInfo(id);
        // A NaN cable value falls back to -2.0, which leaves the input without a cable (checked
        // below).
        if (info->kind == trelmon::ParameterKind::Cable) {
            EXPECT_EQ(value, -2.0f) << id;
        } else if (info->kind != trelmon::ParameterKind::CurveNotice) {
            EXPECT_EQ(value, trelmon::kDefaultParameterValues[static_cast<std::size_t>(id)]) << id;
        }
    }
    // A NaN voice count and a NaN MIDI channel give one voice and a channel filter of 0.
    EXPECT_EQ(plugin->engine().requestedVoiceCount(), 1);
    EXPECT_EQ(plugin->midiInput().channelFilter(), 0);
    for (int input = 0; input < trelmon::kInputCount; ++input) EXPECT_EQ(plugin->cableSourceOf(input), trelmon::kNoCable) << input;

    // Texts read back bounded: 24 characters for the host, 63 for the location names.
    char name[40];
    // The 'z' fill shows how far getProgramName writes: 24 characters, a terminator at 24, and
    // byte 25 left untouched.
    std::memset(name, 'z', sizeof name);
    plugin->getProgramName(name);
    EXPECT_EQ(std::strlen(name), 24u);
    EXPECT_EQ(name[25], 'z');
    // An unterminated location text gives a bank name cut at 63 characters; with no '/' among the
    // bytes, the sub-bank stays empty.
    EXPECT_EQ(::strnlen(plugin->presets().location().bankName.data(), 1024), 63u);
    EXPECT_EQ(plugin->presets().location().subBankName[0], 0);
    // The loaded bank name mirrors the bank name across the whole 64-byte field.
    EXPECT_EQ(std::memcmp(plugin->presets().location().loadedBankName.data(), plugin->presets().location().bankName.data(), 64), 0);
}

TEST(ProgramChunk, HostileValuesAreAppliedAndStoredSafely) {
    InProcess<> plugin;
    const std::vector<unsigned char> chunk = ProgramChunkBuilder()
                                                 .set(P::InAudio1Vca, 1e9f)         // beyond the outputs
                                                 .set(P::InAudio2Vca, 9.0f)         // a sync output
                                                 .set(P::InAmLinVca, 17.5f)         // a fraction
                                                 .set(P::InAmExpVca, -40.0f)        // another negative
                                                 .set(P::AmountAudio2Vca, 1.0f)     // amounts of the three
                                                 .set(P::AmountAmLinVca, 1.0f)
                                                 .set(P::NbrVoices, -50.0f)         // voice count below 1
                                                 .set(P::MonoUniPoly, 0.0f)         // poly
                                                 .set(P::AmountFm1Osc1, std::numeric_limits<float>::infinity())
                                                 .set(P::MidiChannel, 17.0f)
                                                 .bytes();
    EXPECT_EQ(plugin.restore(chunk), 0);
    // Cable values outside the allowed sources (too large, a sync output, a fraction) all become
    // -2.0 with no cable.
    EXPECT_EQ(plugin->getParameter(P::InAudio1Vca), -2.0f);
    EXPECT_EQ(plugin->getParameter(P::InAudio2Vca), -2.0f);
    EXPECT_EQ(plugin->getParameter(P::InAmLinVca), -2.0f);
    // -40 is kept as -1, which this test shows connects the input to OUTPUT_ENVELOPPE1.
    EXPECT_EQ(plugin->getParameter(P::InAmExpVca), -1.0f);
    EXPECT_EQ(plugin->cableSourceOf(trelmon::IN_AUDIO1_VCA), trelmon::kNoCable);
    EXPECT_EQ(plugin->cableSourceOf(trelmon::IN_AUDIO2_VCA), trelmon::kNoCable);
    EXPECT_EQ(plugin->cableSourceOf(trelmon::IN_AM_LIN_VCA), trelmon::kNoCable);
    EXPECT_EQ(plugin->cableSourceOf(trelmon::IN_AM_EXP_VCA), trelmon::OUTPUT_ENVELOPPE1);
    // -50 voices is stored as 0, and the engine asks for and runs a single voice.
    EXPECT_EQ(plugin->getParameter(P::NbrVoices), 0.0f);
    EXPECT_EQ(plugin->engine().requestedVoiceCount(), 1);
    EXPECT_EQ(plugin->engine().voiceCount(), 1);
    // An infinite amount is held at 1.0, and a MIDI channel of 17 becomes 0.
    EXPECT_EQ(plugin->getParameter(P::AmountFm1Osc1), 1.0f);
    EXPECT_EQ(plugin->getParameter(P::MidiChannel), 0.0f);
    EXPECT_EQ(plugin->midiInput().channelFilter(), 0);
}

// Watches a restore from inside: the record as the first re-applied parameter finds it.
struct WatchedRestore : trelmon::CTrelmonv {
    using CTrelmonv::CTrelmonv;
    // Takes a copy of the record at the first setParameter call after watching is set; the empty
    // check keeps later calls from replacing it.
    void setParameter(VstInt32 id, float value) override {
        if (watching && atFirst.empty()) {
            atFirst.resize(trelmon::kProgramRecordSize);
            programRecord().copyTo(atFirst.data());
        }
        CTrelmonv::setParameter(id, value);
    }
    // Starts false so that setParameter calls made while the instance is being built are not
    // captured.
    bool watching = false;
    std::vector<unsigned char> atFirst;
};

// Whatever a chunk holds, the record is brought into range before any of it is published: the
// program that the re-application starts from is already the one it ends with, so no other
// thread can read a raw chunk value in between.
TEST(ProgramChunk, ARestorePublishesOnlyTheValuesItKeeps) {
    std::array<float, trelmon::kRecordCurvePoints> wildCurve{};
    // Alternates the curve points between 1e30 and -5 so that both ends have to be clamped.
    for (int i = 0; i < trelmon::kRecordCurvePoints; ++i) wildCurve[static_cast<std::size_t>(i)] = i % 2 ? 1e30f : -5.0f;
    std::vector<unsigned char> nanFilled(trelmon::kProgramRecordSize, 0xFF);
    putFloat(nanFilled, 0, 1.0f);
    std::vector<unsigned char> shortHostile = ProgramChunkBuilder().set(P::WidthOsc1, 1e30f).set(P::FineTuneOsc1, -1e30f).bytes();
    // 4 bytes of version, 32 of header and 8 for the two floats give 44.
    shortHostile.resize(44);  // the version, the header and those two values
    const std::pair<const char*, std::vector<unsigned char>> cases[] = {
        {"every float NaN", nanFilled},
        {"values far outside", ProgramChunkBuilder{{P::AmountFm2Osc1, 1e30f},
                                                   {P::AmountFm3Osc1, -1e30f},
                                                   {P::InFm1Osc1, 1e9f},
                                                   {P::InFm1Osc2, 17.5f},
                                                   {P::InFm2Osc2, testsupport::cableFrom(trelmon::OUTPUT_SYNCHRO_OSC2)},
                                                   {P::NbrVoices, 1e30f},
                                                   {P::MidiChannel, 17.7f},
                                                   {P::FichierMenu, -3.0f}}
                                   .curve(2, wildCurve)
                                   .name(std::string(47, 'N'))
                                   .bytes()},
        {"amounts that snap", ProgramChunkBuilder{{P::SynchroSequenceur, 1.0f},
                                                  {P::AmountFmSequenceur, 0.5f},
                                                  {P::InFm1Filter, -1.0f},
                                                  {P::AmountFm1Filter, 0.4111f}}
                                  .bytes()},
        {"shorter than the record", shortHostile},
    };
    for (const auto& [what, chunk] : cases) {
        InProcess<WatchedRestore> plugin;
        plugin->watching = true;
        // Each case gets a fresh instance, so the snapshot belongs to this restore alone.
        ASSERT_EQ(plugin.restore(chunk), 0) << what;
        ASSERT_FALSE(plugin->atFirst.empty()) << what;
        // The record seen by the first re-applied parameter already equals the final record, so
        // clamping ends before any value is published.
        EXPECT_EQ(plugin->atFirst, plugin.chunk()) << what;
        for (int id = 0; id < trelmon::kParameterCount; ++id) {
            const float value = plugin->getParameter(id);
            // Every final value must already be safe: passing it through safeParameterValue again
            // must change nothing.
            EXPECT_EQ(trelmon::safeParameterValue(id, value), value) << what << " " << id;
        }
    }
}

TEST(ProgramChunk, MidiChannelOfARestoredChunk) {
    struct Case {
        float stored;
        int channel;
    };
    InProcess<> plugin;
    // 5.9 is cut down to 5 and 16 is kept; 17, -3 and 1e20 fall outside and become 0.
    for (const Case& c : {Case{17.0f, 0}, Case{-3.0f, 0}, Case{5.9f, 5}, Case{16.0f, 16}, Case{1e20f, 0}}) {
        EXPECT_EQ(plugin.restore(ProgramChunkBuilder().set(P::MidiChannel, c.stored).bytes()), 0);
        EXPECT_EQ(plugin->midiInput().channelFilter(), c.channel) << c.stored;
        EXPECT_EQ(plugin->getParameter(P::MidiChannel), static_cast<float>(c.channel)) << c.stored;
        // The editor shows the same channel that the MIDI filter uses.
        EXPECT_EQ(plugin.editor().midiChannel(), c.channel) << c.stored;
    }
}

TEST(ProgramChunk, RoundTripInProcessRestoresEveryParameter) {
    InProcess<> source;
    // Sets the first 118 ids to spread-out values; for example, id 3 gives 111 % 101 = 10, so
    // 0.10.
    for (int id = 0; id < 118; ++id) source->setParameter(id, static_cast<float>((id * 37) % 101) / 100.0f);
    // These overwrite some of the values above with raw cable numbers and settings that are not
    // fractions.
    source->setParameter(P::InFm1Osc1, 15.0f);
    source->setParameter(P::InPanMixer, 40.0f);
    source->setParameter(P::In8VoltageProcessor, -2.0f);
    // 7 restores as a requested count of 8, just as 0 gave 1 in the NaN test.
    source->setParameter(P::NbrVoices, 7.0f);
    source->setParameter(P::MonoUniPoly, 0.5f);
    source->setParameter(P::KeyboardHold, 1.0f);
    source->setParameter(P::MidiChannel, 3.0f);
    char name[] = "Round trip";
    source->setProgramName(name);
    const std::vector<unsigned char> saved = source.chunk();

    InProcess<> target;
    EXPECT_EQ(target.restore(saved), 0);
    // The restored record must come out byte for byte the same as the saved one.
    EXPECT_EQ(target.chunk(), saved);
    for (int id = 0; id < trelmon::kParameterCount; ++id) EXPECT_EQ(target->getParameter(id), source->getParameter(id)) << id;
    for (int input = 0; input < trelmon::kInputCount; ++input)
        EXPECT_EQ(target->cableSourceOf(input), source->cableSourceOf(input)) << input;
    EXPECT_EQ(target->cableSourceOf(trelmon::IN_FM1_OSC1), 15);
    EXPECT_EQ(target->engine().requestedVoiceCount(), 8);
    EXPECT_EQ(target->midiInput().channelFilter(), 3);
}

TEST(ProgramChunk, ProgramNameIsBoundedBothWays) {
    InProcess<> plugin;
    std::string longName(80, 'n');
    plugin->setProgramName(longName.data());
    const std::vector<unsigned char> chunk = plugin.chunk();
    // An 80-character name is kept as 47 characters plus a terminator in the 48-byte field.
    EXPECT_EQ(::strnlen(reinterpret_cast<const char*>(chunk.data() + 5220), 48), 47u);
    EXPECT_EQ(floatAt(chunk, 5268), 0.0f);  // the MIDI channel after the name is untouched
    // 33 bytes, so a write past the 24 characters and their terminator would show up as a missing
    // 'z'.
    char out[25 + 8];
    std::memset(out, 'z', sizeof out);
    plugin->getProgramName(out);
    EXPECT_EQ(std::string(out), std::string(24, 'n'));
    EXPECT_EQ(out[25], 'z');
    char shortName[] = "Lead";
    // A shorter name replaces the longer one completely; no tail of 'n' is left behind.
    plugin->setProgramName(shortName);
    plugin->getProgramName(out);
    EXPECT_STREQ(out, "Lead");
}

TEST(ProgramChunk, LocationTextJoinsAndSplitsTheNames) {
    InProcess<> plugin;
    trelmon::PresetLocation& at = plugin->presets().location();
    // Clears the field and copies at most size - 1 bytes, so every name stays terminated.
    auto put = [](trelmon::PresetLocation::Name& name, const std::string& text) {
        name.fill(0);
        std::memcpy(name.data(), text.data(), std::min(text.size(), name.size() - 1));
    };
    put(at.bankName, "Factory");
    put(at.subBankName, "Leads");
    put(at.presetName, "Saw/Square");
    // Joins the bank, sub-bank and preset names with '/'; a '/' inside the preset name is kept as
    // it is.
    plugin->storeLocationText();
    std::vector<unsigned char> chunk = plugin.chunk();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data() + 5156)), "Factory/Leads/Saw/Square");

    // Names longer than the field are cut at 63 characters; nothing after the field changes.
    put(at.bankName, std::string(900, 'b'));
    put(at.subBankName, std::string(31, 's'));
    plugin->storeLocationText();
    chunk = plugin.chunk();
    EXPECT_EQ(::strnlen(reinterpret_cast<const char*>(chunk.data() + 5156), 64), 63u);
    // The cut must not spill into the name field that starts at 5220.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(chunk.data() + 5220)), "defaut");

    struct Case {
        const char* text;
        const char* bank;
        const char* subBank;
        const char* preset;
    };
    // The first '/' ends the bank and the second ends the sub-bank; everything after that, slashes
    // included, is the preset. Empty or missing parts give empty names.
    for (const Case& c : {Case{"A/B/C/D", "A", "B", "C/D"}, Case{"Solo", "Solo", "", ""}, Case{"", "", "", ""},
                          Case{"A//C", "A", "", "C"}, Case{"A/B", "A", "B", ""}}) {
        EXPECT_EQ(plugin.restore(ProgramChunkBuilder().location(c.text).bytes()), 0);
        EXPECT_STREQ(at.bankName.data(), c.bank) << c.text;
        EXPECT_STREQ(at.subBankName.data(), c.subBank) << c.text;
        EXPECT_STREQ(at.presetName.data(), c.preset) << c.text;
        // Restoring sets the loaded preset name to the same text as the preset name.
        EXPECT_STREQ(at.loadedPresetName.data(), c.preset) << c.text;
    }
}

}  // namespace
