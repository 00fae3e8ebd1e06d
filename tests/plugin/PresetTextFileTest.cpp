// The "Parametres" text file on its own: the number form, the keys, the lines a write produces,
// a write followed by a read, and reads of hostile files.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "CCPFileIO.h"
#include "CableParameters.h"
#include "CablePatching.h"
#include "ParameterTable.h"
#include "PresetNodes.h"
#include "PresetStoreConfig.h"
#include "ParameterApplication.h"
#include "PresetTextFile.h"
#include "ProgramRecord.h"
#include "TestSupport.h"

namespace {

using namespace trelmon;
using P = ParamId;

// Formats through formatFileNumber into a buffer of kFileNumberCapacity and checks that the
// returned length equals the length up to the terminating NUL, so a count that disagrees with the
// text fails the test.
std::string format(float value) {
    char text[kFileNumberCapacity];
    const std::size_t length = formatFileNumber(value, text);
    EXPECT_EQ(length, std::string(text).size());
    return text;
}

// The written form is a six-decimal mantissa with a signed exponent of at least three digits. For
// example, 0.09375 becomes 9.375000e-002 and 123456.789 rounds to 1.234568e+005. NaN and infinity
// are both written as plain zero.
TEST(PresetTextNumbers, WrittenInTheFilesOwnForm) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.5f, "5.000000e-001"},
        {1.0f, "1.000000e+000"},
        {255.0f, "2.550000e+002"},
        {0.0f, "0.000000e+000"},
        {-2.0f, "-2.000000e+000"},
        {0.09375f, "9.375000e-002"},
        {0.1f, "1.000000e-001"},
        {123456.789f, "1.234568e+005"},
        {1e-7f, "1.000000e-007"},
        {FLT_MAX, "3.402823e+038"},
        {-FLT_MAX, "-3.402823e+038"},
        {std::numeric_limits<float>::denorm_min(), "1.401298e-045"},
        {std::numeric_limits<float>::quiet_NaN(), "0.000000e+000"},
        {std::numeric_limits<float>::infinity(), "0.000000e+000"},
    };
    for (const auto& c : cases) EXPECT_EQ(format(c.value), c.text) << c.value;
}

// Only the leading number of a word is read, so "0.75xyz" gives 0.75. A comma ends the number, so
// "1,5" gives 1. Magnitudes beyond float clamp to plus or minus FLT_MAX and underflow gives 0.
// NaN, infinities, words, the empty word, a lone sign, a doubled sign and a lone point are
// refused.
TEST(PresetTextNumbers, ReadWithThePointAndTheLeadingNumberOnly) {
    const struct {
        const char* word;
        bool number;
        float value;
    } cases[] = {
        {"5.000000e-001", true, 0.5f},
        {"1.000000e+000", true, 1.0f},
        {"2.550000e+002", true, 255.0f},
        {"-2", true, -2.0f},
        {"+0.25", true, 0.25f},
        {"0.75xyz", true, 0.75f},
        {"1,5", true, 1.0f},  // a comma is no decimal point
        {"1e999", true, FLT_MAX},
        {"-1e999", true, -FLT_MAX},
        {"1e39", true, FLT_MAX},
        {"1e-999", true, 0.0f},
        {"nan", false, 0.0f},
        {"-inf", false, 0.0f},
        {"None", false, 0.0f},
        {"", false, 0.0f},
        {"+", false, 0.0f},
        {"+-1", false, 0.0f},
        {".", false, 0.0f},
    };
    for (const auto& c : cases) {
        // The seed is not a valid answer in any case, so a parse that reports success without
        // storing anything is caught.
        float value = -123.0f;
        EXPECT_EQ(parseFileNumber(c.word, value), c.number) << c.word;
        if (c.number) {
            EXPECT_EQ(value, c.value) << c.word;
        }
    }
    // Every float written is read back within the six decimals of the form.
    for (float value : {0.5f, 1.0f / 3.0f, 0.09375f, 62.0f, -1.0f, 1e-30f, 0.123456789f}) {
        float back = 0.0f;
        ASSERT_TRUE(parseFileNumber(format(value), back));
        EXPECT_NEAR(back, value, std::fabs(value) * 5e-7f) << value;
    }
}

// keyToParameter returns an input number for a cable key, -1 for a plain key and -2 to -5 for
// curves 1 to 4. It writes the id into its out-argument, or -1 when the key is unknown. Matching
// is case-sensitive, so "width_osc1" is unknown. MODE_AM1_VCA shows that an id lying among the
// cables still counts as plain.
TEST(PresetTextKeys, KeysNameTheirParametersCablesAndCurves) {
    int id = 0;
    EXPECT_EQ(keyToParameter("WIDTH_OSC1", id), -1);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(keyToParameter("IN_FM1_FILTER", id), IN_FM1_FILTER);
    EXPECT_EQ(id, 198);
    EXPECT_EQ(keyToParameter("MODE_AM1_VCA", id), -1);  // a switch inside the cable range
    EXPECT_EQ(id, 207);
    EXPECT_EQ(keyToParameter("COURBE1_TRACKING", id), -2);
    EXPECT_EQ(keyToParameter("COURBE4_TRACKING", id), -5);
    EXPECT_EQ(id, 262);
    EXPECT_EQ(keyToParameter("FICHIER_MENU", id), -1);
    EXPECT_EQ(id, 256);
    EXPECT_EQ(keyToParameter("width_osc1", id), -1);
    EXPECT_EQ(id, -1);

    // setValueByKey stores values for plain keys, including the menu keys, but refuses curve keys
    // as well as unknown ones.
    ProgramRecord record;
    EXPECT_TRUE(setValueByKey(record, "RESONANCE_FILTER", 0.25f));
    EXPECT_EQ(record.parameter(P::ResonanceFilter), 0.25f);
    EXPECT_TRUE(setValueByKey(record, "BANQUE_MENU", 0.5f));
    EXPECT_EQ(record.parameter(P::BanqueMenu), 0.5f);
    EXPECT_FALSE(setValueByKey(record, "COURBE2_TRACKING", 1.0f));
    EXPECT_FALSE(setValueByKey(record, "NOT_A_KEY", 1.0f));

    // What a write gives each id.
    EXPECT_EQ(fileLineOf(P::WidthOsc1).kind, FileLine::Plain);
    EXPECT_EQ(fileLineOf(P::InFm1Osc1).kind, FileLine::Cable);
    EXPECT_EQ(fileLineOf(P::ModeAm1Vca).kind, FileLine::Plain);
    EXPECT_EQ(fileLineOf(P::Courbe1Tracking).kind, FileLine::Curve);
    // These eleven stored ids get no line on writing: the wheels, the sequencer buttons, the
    // switches, the three menus and the MIDI channel. The two out-of-range ids, 265 and -1, get
    // none either. The menu keys are still accepted on reading.
    const int withoutLine[] = {P::PitchBendWheel, P::ModulationWheel, P::SequencerStepButton, P::SequencerResetButton,
                               P::SequencerRunButton, P::GlideSwitch, P::A440Switch, P::FichierMenu, P::BanqueMenu,
                               P::InstrumentMenu, P::MidiChannel, 265, -1};
    for (int none : withoutLine) EXPECT_EQ(fileLineOf(none).kind, FileLine::None) << none;
}

// A name is written only when the stored value is non-negative and the connected output differs
// from the input's pre-wired one. The name written is that of the connected output. A negative
// stored value gives "None" even when routing has connected something, as the S&H clock case with
// -1 shows.
TEST(PresetTextKeys, CableLinesNameOnlyTheUsersCords) {
    char name[kOutputNameCapacity];
    const struct {
        float stored;
        std::int32_t connected;
        std::int32_t preWired;
        const char* written;
    } cases[] = {
        {15.0f, OUTPUT_FILTER, kNoCable, "OUTPUT_FILTER"},
        {15.0f, kNoCable, kNoCable, "None"},                          // its amount is 0: disconnected
        {54.0f, OUTPUT_KEYBOARD_VOLTAGE1, OUTPUT_KEYBOARD_VOLTAGE1, "None"},  // its pre-wired source
        {-1.0f, OUTPUT_KEYBOARD_VOLTAGE1, OUTPUT_KEYBOARD_VOLTAGE1, "None"},
        {-2.0f, kNoCable, OUTPUT_KEYBOARD_GATE, "None"},
        // The envelope trigger routing patches the S&H clock in without any cord of the user's.
        {-1.0f, OUTPUT_CLOCK_SAMPLE_HOLD, OUTPUT_KEYBOARD_GATE, "None"},
        {28.0f, OUTPUT_CLOCK_SAMPLE_HOLD, OUTPUT_KEYBOARD_GATE, "OUTPUT_CLOCK_SAMPLE_HOLD"},
    };
    for (const auto& c : cases) {
        cableLineSource(c.stored, c.connected, c.preWired, name, sizeof name);
        EXPECT_STREQ(name, c.written) << c.stored << " " << c.connected;
    }
}

// Files written and read through the preset library's file layer.
class PresetTextFiles : public ::testing::Test {
protected:
    // Builds a file layer from the process-wide store configuration and opens the fixture's path
    // with a C-style mode string. A failed open is flagged, but the object is returned anyway.
    std::unique_ptr<trelmon::CCPFileIO> open(const std::string& mode) {
        auto io = trelmon::createFileIO(trelmon::PresetStoreConfig::processWide());
        EXPECT_EQ(io->open(path_.string(), mode.c_str()), 0);
        return io;
    }
    // The record the engine would have: each cable connected to what it names.
    std::string write(const ProgramRecord& record, const trelmon::Preset* entry = nullptr) {
        auto io = open("wb");
        const auto connected = [&record](std::int32_t input) -> std::int32_t {
            for (const ParameterInfo& info : kParameterTable) {
                if (info.kind != ParameterKind::Cable || info.input != input) continue;
                const float value = record.parameter(info.id);
                return value >= 0.0f ? static_cast<std::int32_t>(value) : DefaultCableTable[static_cast<std::size_t>(input)];
            }
            return kNoCable;
        };
        EXPECT_EQ(writePresetText(*io, {"Factory", "Basses", "Deep"}, entry, record, DefaultCableTable.data(), connected), 0);
        EXPECT_EQ(io->close(), 0);
        return testsupport::readFile(path_);
    }
    // Reads a text into the default program.
    void read(const std::string& text, ProgramRecord& record, trelmon::Preset* entry = nullptr) {
        testsupport::writeFile(path_, text);
        writeDefaultProgram(record);
        auto io = open("rb");
        readPresetText(*io, record, entry);
        io->close();
    }

    // Each test gets its own temporary folder, and the file inside it is always named
    // "Parametres".
    testsupport::TempFolder folder_{"text-file"};
    std::filesystem::path path_ = folder_.path() / "Parametres";
};

// std::getline drops the final '\n' without adding an empty element, so a file ending in a newline
// yields exactly one entry per written line.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Checks the header of padded name lines, then the attributes in insertion order. "style=a=b"
// stays whole because the value keeps every '=' after the first. After that come the keyed ids in
// id order.
TEST_F(PresetTextFiles, AWrittenFileHasNamesAttributesAndOneLinePerKeyInIdOrder) {
    ProgramRecord record;
    writeDefaultProgram(record);
    record.setParameter(P::FichierMenu, 0.5f);
    // Curve index 1 is written under COURBE2_TRACKING, which is why the point check below marks
    // point 3 of Courbe2Tracking only.
    std::array<float, kRecordCurvePoints> curve{};
    curve[3] = 0.5f;
    record.writeCurve(1, curve.data());
    trelmon::Preset entry;
    entry.parseAttribute("author=me");
    entry.parseAttribute("style=a=b");
    const std::string text = write(record, &entry);
    // Lines end in a bare LF, and the text ends with one too.
    EXPECT_EQ(text.find('\r'), std::string::npos);
    EXPECT_EQ(text.back(), '\n');
    const std::vector<std::string> lines = linesOf(text);

    ASSERT_GT(lines.size(), 5u);
    EXPECT_EQ(lines[0], "Nom du fichier      : Factory");
    EXPECT_EQ(lines[1], "Nom de la banque    : Basses");
    EXPECT_EQ(lines[2], "Nom de l'instrument : Deep");
    EXPECT_EQ(lines[3], "@ATTR author=me");
    EXPECT_EQ(lines[4], "@ATTR style=a=b");
    EXPECT_EQ(lines[5], "WIDTH_OSC1 5.000000e-001");

    // Every keyed id once, in id order, each curve key followed by its 255 points.
    std::size_t at = 5;
    int keyed = 0;
    for (int id = 0; id < kParameterCount; ++id) {
        const FileLineOfId what = fileLineOf(id);
        if (what.kind == FileLine::None) continue;
        ++keyed;
        ASSERT_LT(at, lines.size());
        const std::string& line = lines[at++];
        EXPECT_EQ(line.substr(0, line.find(' ')), what.key) << id;
        if (what.kind == FileLine::Curve) {
            // A curve key's line carries the point count, 255, in number form followed by a
            // trailing blank. Each point then follows on a line of its own.
            EXPECT_EQ(line, std::string(what.key) + " 2.550000e+002 ");
            for (int point = 0; point < kRecordCurvePoints; ++point) {
                const bool marked = id == P::Courbe2Tracking && point == 3;
                EXPECT_EQ(lines[at++], marked ? "5.000000e-001" : "0.000000e+000") << id << " " << point;
            }
        }
    }
    EXPECT_EQ(at, lines.size());
    // Matches the eleven in-range ids that have no line.
    EXPECT_EQ(keyed, kParameterCount - 11);
    // FichierMenu was set to 0.5, yet no menu key is written.
    EXPECT_EQ(text.find("MENU"), std::string::npos);
    // The default program leaves IN_FM1_OSC1 without a cord of the user's, and holds 0.09375 for
    // NBR_VOICES.
    EXPECT_NE(text.find("\nIN_FM1_OSC1 None\n"), std::string::npos);
    EXPECT_NE(text.find("\nNBR_VOICES 9.375000e-002\n"), std::string::npos);
}

TEST_F(PresetTextFiles, AWriteThenAReadRestoresWhatTheFormCanHold) {
    ProgramRecord written;
    writeDefaultProgram(written);
    int n = 0;
    // (n * 7919) % 1000 / 999 spreads the plain values over [0, 1] in a scattered order. For
    // example, n = 1 gives 919 / 999, about 0.92.
    for (const ParameterInfo& info : kParameterTable) {
        ++n;
        if (fileLineOf(info.id).kind == FileLine::Plain)
            written.setParameter(info.id, static_cast<float>((n * 7919) % 1000) / 999.0f);
    }
    // Cords: patched outputs come back; -1, -2 and a cord onto the pre-wired source come back as -1.
    written.setParameter(P::InFm1Osc1, 15.0f);
    written.setParameter(P::InPanMixer, 40.0f);
    written.setParameter(P::InASequenceur, 52.0f);
    // Both -2 and a cord onto the input's pre-wired source are written as "None", so each of them
    // reads back as -1.
    written.setParameter(P::InAudio1Filter, -2.0f);
    written.setParameter(P::InFm1Filter, static_cast<float>(DefaultCableTable[IN_FM1_FILTER]));
    written.setParameter(P::NbrVoices, 7.0f);
    std::array<float, kRecordCurvePoints> curve{};
    for (int k = 0; k < 4; ++k) {
        for (int i = 0; i < kRecordCurvePoints; ++i) curve[static_cast<std::size_t>(i)] = std::sin(0.1f * static_cast<float>(i * (k + 1)));
        written.writeCurve(k, curve.data());
    }
    // As a program holds it: the sequencer's FM amount snapped to its sync switch.
    makeProgramSafe(written);
    write(written);

    ProgramRecord read;
    PresetTextFiles::read(testsupport::readFile(path_), read);
    for (int id = 0; id < kParameterCount; ++id) {
        const FileLineOfId what = fileLineOf(id);
        const float expected = written.parameter(id);
        if (what.kind == FileLine::Plain) {
            // The error bound is absolute for values of magnitude up to 1 and relative above that,
            // as with NBR_VOICES set to 7.
            EXPECT_NEAR(read.parameter(id), expected, 5e-7f * std::max(1.0f, std::fabs(expected))) << id;
        } else if (what.kind == FileLine::Cable) {
            // A cord is non-negative and differs from the input's default source. Anything else is
            // expected back as -1.
            const bool cord = expected >= 0.0f && expected != static_cast<float>(DefaultCableTable[static_cast<std::size_t>(parameterInfo(id)->input)]);
            EXPECT_EQ(read.parameter(id), cord ? expected : -1.0f) << id;
        }
    }
    EXPECT_EQ(read.parameter(P::InFm1Osc1), 15.0f);
    EXPECT_EQ(read.parameter(P::InAudio1Filter), -1.0f);
    EXPECT_EQ(read.parameter(P::InFm1Filter), -1.0f);
    // The sine points lie in [-1, 1], so an absolute bound of 5e-7 matches the six written
    // decimals.
    for (int k = 0; k < 4; ++k) {
        std::array<float, kRecordCurvePoints> before{}, after{};
        written.readCurve(k, before.data());
        read.readCurve(k, after.data());
        for (int i = 0; i < kRecordCurvePoints; ++i)
            ASSERT_NEAR(after[static_cast<std::size_t>(i)], before[static_cast<std::size_t>(i)], 5e-7f) << k << " " << i;
    }
}

TEST_F(PresetTextFiles, HostileFilesAreReadSafely) {
    const std::string header = "Nom du fichier      : B\nNom de la banque    : S\nNom de l'instrument : P\n";
    // Longer than any key or output name, used to check that an oversized word is skipped without
    // shifting the words that follow it.
    const std::string longWord(5000, 'X');
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::pair<int, float>> expected;  // others stay at the default program
    };
    // The cases rest on the pairing rule: any run of blanks, tabs or line ends separates words,
    // and an unknown key takes one word as its value. So "#x" swallows FINE_TUNE_OSC2, which stays
    // at its default. The 4000 extra fives are read as digits of 0.25, giving 0.25555556. Cord
    // names are case-sensitive, so "output_vca" reads as -1. A '#' line in the header is skipped
    // whole, and NUL bytes separate words like blanks.
    const std::vector<Case> cases = {
        {"CRLF lines", "Nom du fichier      : B\r\nNom de la banque    : S\r\nNom de l'instrument : P\r\n"
                       "WIDTH_OSC2 2.500000e-001\r\nFINE_TUNE_OSC2 7.500000e-001\r\n",
         {{P::WidthOsc2, 0.25f}, {P::FineTuneOsc2, 0.75f}}},
        {"lines joined by blanks and tabs", header + "WIDTH_OSC2 0.25 \t FINE_TUNE_OSC2\t0.75 IN_FM1_OSC1 OUTPUT_VCA",
         {{P::WidthOsc2, 0.25f}, {P::FineTuneOsc2, 0.75f}, {P::InFm1Osc1, 18.0f}}},
        {"no header at all", "WIDTH_OSC2 0.25", {{P::WidthOsc2, 0.25f}}},
        {"last value without a line end", header + "FINE_TUNE_OSC2 0.125", {{P::FineTuneOsc2, 0.125f}}},
        {"a key without its value", header + "WIDTH_OSC2 0.25 FINE_TUNE_OSC2", {{P::WidthOsc2, 0.25f}}},
        {"an unknown key takes one word", header + "BOGUS 12 WIDTH_OSC2 0.25 #x FINE_TUNE_OSC2 0.75",
         {{P::WidthOsc2, 0.25f}}},
        {"an over-long key", header + longWord + " 0.3 WIDTH_OSC2 0.25", {{P::WidthOsc2, 0.25f}}},
        {"an over-long number", header + "WIDTH_OSC2 0.25" + std::string(4000, '5') + " FINE_TUNE_OSC2 0.75",
         {{P::WidthOsc2, 0.25555556f}, {P::FineTuneOsc2, 0.75f}}},
        {"values that are not finite numbers", header + "WIDTH_OSC2 nan FINE_TUNE_OSC2 inf COARSE_TUNE_OSC2 -inf "
                                                        "AMOUNT_FM1_OSC2 None RESONANCE_FILTER 0.25",
         {{P::ResonanceFilter, 0.25f}}},
        {"a comment line before the keys", "# WIDTH_OSC2 0.9\n" + header + "# FINE_TUNE_OSC2 0.9\nWIDTH_OSC2 0.25",
         {{P::WidthOsc2, 0.25f}}},
        {"a name line of any length", "Nom du fichier      : " + std::string(3000, 'n') + " WIDTH_OSC2 0.9\nWIDTH_OSC2 0.25",
         {{P::WidthOsc2, 0.25f}}},
        {"cords by name", header + "IN_FM1_OSC1 OUTPUT_FILTER IN_FM2_OSC1 None IN_FM3_OSC1 output_vca "
                                   "IN_FM4_OSC1 OUTPUT_KEYB_GATE IN_PWM_OSC1 " + longWord,
         {{P::InFm1Osc1, 15.0f},
          {P::InFm2Osc1, -1.0f},
          {P::InFm3Osc1, -1.0f},
          {P::InFm4Osc1, 57.0f},
          {P::InPwmOsc1, -1.0f}}},
        {"the selection keys are read", header + "FICHIER_MENU 5.000000e-001", {{P::FichierMenu, 0.5f}}},
        {"zero bytes and binary junk",
         std::string(2, '\0') + "WIDTH_OSC2" + std::string(1, '\0') + "0.25 \xff\x01 7\x7f FINE_TUNE_OSC2 0.75",
         {{P::WidthOsc2, 0.25f}, {P::FineTuneOsc2, 0.75f}}},
        {"an empty file", "", {}},
    };
    for (const Case& c : cases) {
        ProgramRecord record;
        read(c.text, record);
        // Starts from the default values and overrides only the listed ids. Parameters that are
        // not stored are skipped.
        std::array<float, kParameterCount> expected = kDefaultParameterValues;
        for (const auto& [id, value] : c.expected) expected[static_cast<std::size_t>(id)] = value;
        for (int id = 0; id < kParameterCount; ++id) {
            if (!isStoredParameter(id)) continue;
            EXPECT_NEAR(record.parameter(id), expected[static_cast<std::size_t>(id)], 1e-6f) << c.what << ": id " << id;
        }
    }
}

TEST_F(PresetTextFiles, CurveListsAreCountedAndStopAtTheFirstWordThatIsNoNumber) {
    const struct {
        const char* text;
        std::vector<float> points;  // the first points of curve 1; the rest stay 0
        float width;                // WIDTH_OSC2 afterwards
    } cases[] = {
        {"COURBE1_TRACKING 3 0.1 0.2 0.3 WIDTH_OSC2 0.4", {0.1f, 0.2f, 0.3f}, 0.4f},
        {"COURBE1_TRACKING 3 0.1 0.2 WIDTH_OSC2 0.4", {0.1f, 0.2f}, 0.4f},  // cut short
        {"COURBE1_TRACKING 2.9 0.1 0.2 WIDTH_OSC2 0.4", {0.1f, 0.2f}, 0.4f},
        {"COURBE1_TRACKING 2 0.1 0.2 0.3 0.4", {0.1f, 0.2f}, 0.5f},          // 0.3 taken as a key
        {"COURBE1_TRACKING 0 0.1 WIDTH_OSC2 0.4", {}, 0.5f},                 // 0.1 a key, eats WIDTH_OSC2
        {"COURBE1_TRACKING -7 WIDTH_OSC2 0.4", {}, 0.4f},
        {"COURBE1_TRACKING nan WIDTH_OSC2 0.4", {}, 0.4f},
        {"COURBE1_TRACKING 0.5 0.25 0.75", {}, 0.5f},                        // 0.25 a key, eats 0.75
        {"COURBE1_TRACKING 2 0.1", {0.1f}, 0.5f},                            // the end of the file
    };
    for (const auto& c : cases) {
        ProgramRecord record;
        read(c.text, record);
        std::array<float, kRecordCurvePoints> points{};
        record.readCurve(0, points.data());
        for (int i = 0; i < kRecordCurvePoints; ++i) {
            const float expected = static_cast<std::size_t>(i) < c.points.size() ? c.points[static_cast<std::size_t>(i)] : 0.0f;
            ASSERT_EQ(points[static_cast<std::size_t>(i)], expected) << c.text << " point " << i;
        }
        EXPECT_EQ(record.parameter(P::WidthOsc2), c.width) << c.text;
    }
    // A count above 255 reads 255 points; the numbers after them are read as keys.
    std::string text = "COURBE3_TRACKING 1e30";
    for (int i = 0; i < 255 + 46; ++i) text += " 0.5";
    text += " WIDTH_OSC2 0.0625";
    ProgramRecord record;
    read(text, record);
    std::array<float, kRecordCurvePoints> points{};
    record.readCurve(2, points.data());
    for (float point : points) ASSERT_EQ(point, 0.5f);
    EXPECT_EQ(record.parameter(P::WidthOsc2), 0.0625f);
}

TEST_F(PresetTextFiles, AttributesOfTheHeaderGoToThePresetEntry) {
    trelmon::Preset entry;
    ProgramRecord record;
    // The header gives three distinct names. A second "author" is ignored, and the 400-byte value
    // tests the 255-byte cut on a word.
    read("Nom du fichier      : B\n@ATTR author=me\n@ATTR author=other\n@ATTR mood=dark=ish\n"
         "@ATTR x=" + std::string(400, 'v') + "\nWIDTH_OSC2 0.25",
         record, &entry);
    ASSERT_EQ(entry.getAttributeCount(), 3);
    EXPECT_EQ(entry.getAttribute(0)->getName(), "author");
    EXPECT_EQ(entry.getAttribute(0)->getValue(), "me");  // the first value wins
    EXPECT_EQ(entry.getAttribute(1)->getValue(), "dark=ish");
    // The word "x=vvv..." is cut to 255 bytes, and two of them are the name and '='.
    EXPECT_EQ(entry.getAttribute(2)->getValue().size(), 255u - 2u);  // the word is cut at 255 bytes
    EXPECT_EQ(record.parameter(P::WidthOsc2), 0.25f);

    // A text without '=' is read as a key (it takes the next word) and the header goes on.
    trelmon::Preset other;
    // "noequals" becomes a key that takes WIDTH_OSC2, so the width stays at its default. The later
    // "@ATTR a=1" is still kept because the header goes on.
    read("@ATTR noequals WIDTH_OSC2 @ATTR a=1 FINE_TUNE_OSC2 0.75", record, &other);
    EXPECT_EQ(record.parameter(P::WidthOsc2), 0.5f);
    EXPECT_EQ(record.parameter(P::FineTuneOsc2), 0.75f);
    ASSERT_EQ(other.getAttributeCount(), 1);
    EXPECT_EQ(other.getAttribute(0)->getName(), "a");
    // Without an entry every attribute is read that way.
    read("@ATTR a=1 WIDTH_OSC2 0.25 FINE_TUNE_OSC2 0.75", record);
    EXPECT_EQ(record.parameter(P::WidthOsc2), 0.5f);
    EXPECT_EQ(record.parameter(P::FineTuneOsc2), 0.5f);
}

}  // namespace
