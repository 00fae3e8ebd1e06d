// The parameter table, the record layout, the default program and the conversions checked against
// each other, so that a slip in one of them shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "CablePatching.h"
#include "ParameterApplication.h"
#include "ParameterTable.h"
#include "ParameterTapers.h"
#include "ProgramRecord.h"

namespace {

using trelmon::ParameterKind;
using trelmon::parameterInfo;
using P = trelmon::ParamId;

TEST(ParameterTable, KeysAreUniqueWellFormedWords) {
    std::set<std::string> keys;
    int withoutKey = 0;
    for (const auto& info : trelmon::kParameterTable) {
        if (!info.key) {
            ++withoutKey;
            continue;
        }
        const std::string key = info.key;
        EXPECT_TRUE(keys.insert(key).second) << "duplicate key " << key;
        EXPECT_LE(key.size(), 29u) << key;
        // The casts to unsigned char keep std::isupper and std::isdigit defined for every char
        // value, including negative ones.
        EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'; })) << key;
        EXPECT_EQ(trelmon::parameterIdForKey(key), info.id) << key;
    }
    // Exactly eight entries carry no key. The loop below names them and checks that the lookup by
    // id also answers null for each of them.
    EXPECT_EQ(withoutKey, 8);
    for (int id : {P::PitchBendWheel, P::ModulationWheel, P::SequencerStepButton, P::SequencerResetButton,
                   P::SequencerRunButton, P::GlideSwitch, P::A440Switch, P::MidiChannel})
        EXPECT_EQ(trelmon::parameterKey(id), nullptr) << id;
}

// A key matches only as a whole and only in the same case. Lower case, an extra trailing
// character, a missing last character and the empty string all give -1, while known keys give
// their ids (0 and 256 here).
TEST(ParameterTable, KeysMatchWholeAndCaseSensitively) {
    EXPECT_EQ(trelmon::parameterIdForKey("WIDTH_OSC1"), 0);
    EXPECT_EQ(trelmon::parameterIdForKey("width_osc1"), -1);
    EXPECT_EQ(trelmon::parameterIdForKey("WIDTH_OSC1X"), -1);
    EXPECT_EQ(trelmon::parameterIdForKey("WIDTH_OSC"), -1);
    EXPECT_EQ(trelmon::parameterIdForKey(""), -1);
    EXPECT_EQ(trelmon::parameterIdForKey("FICHIER_MENU"), 256);
    // The FichierMenu key counts as read-only and the KeybAutoRepeat key does not.
    EXPECT_TRUE(trelmon::isReadOnlyKey(P::FichierMenu));
    EXPECT_FALSE(trelmon::isReadOnlyKey(P::KeybAutoRepeat));
}

// Each case ties a key to both its parameter id and the engine input that it patches. For example,
// IN_AUDIO2_VCA is id 204 feeding input 29, so a swap between the AUDIO1 and AUDIO2 entries fails
// here.
TEST(ParameterTable, CableKeysNameTheirInputs) {
    struct Case {
        const char* key;
        int id;
        int input;
    };
    for (const Case& c : {Case{"IN_AUDIO2_VCA", 204, 29}, Case{"IN_AUDIO1_RINGMOD", 216, 40},
                          Case{"IN_AUDIO1_VCA", 203, 28}, Case{"IN_AUDIO2_RINGMOD", 217, 41},
                          Case{"IN_PAN_MIXER", 213, 32}, Case{"IN_AM_LFO", 240, 70}}) {
        EXPECT_EQ(trelmon::parameterIdForKey(c.key), c.id) << c.key;
        EXPECT_EQ(parameterInfo(c.id)->input, c.input) << c.key;
    }
    // 73 cable inputs: every InputId but the jackless sync inputs and the auto-repeat input.
    std::set<int> inputs;
    // A non-cable entry must carry input -1. A cable entry must lie in ids 178 to 252 and name an
    // input no other cable names, so the set's size counts distinct inputs.
    for (const auto& info : trelmon::kParameterTable) {
        if (info.kind != ParameterKind::Cable) {
            EXPECT_EQ(info.input, -1) << info.id;
            continue;
        }
        // That span holds 75 ids, while only 73 entries are cables.
        EXPECT_TRUE(info.id >= 178 && info.id <= 252) << info.id;
        EXPECT_TRUE(inputs.insert(info.input).second) << info.id;
    }
    // One distinct input per cable entry, 73 in all, means no two cables share an input.
    EXPECT_EQ(inputs.size(), 73u);
    // The three sync inputs and the keyboard auto-repeat input must not be reachable through any
    // cable parameter.
    for (int jackless : {trelmon::IN_SYNCHRO_OSC1, trelmon::IN_SYNCHRO_OSC2, trelmon::IN_SYNCHRO_OSC3,
                         trelmon::IN_AUTO_REPEAT_KEYBOARD})
        EXPECT_EQ(inputs.count(jackless), 0u) << jackless;
    // The VCA's two mode switches sit among the cables' ids.
    EXPECT_EQ(parameterInfo(P::ModeAm1Vca)->kind, ParameterKind::Switch2);
    EXPECT_EQ(parameterInfo(P::ModeAm2Vca)->kind, ParameterKind::Switch2);
}

// A program chunk saved by an earlier build (tests/golden/program_chunk.bin) with a value of its
// own in every parameter word, a name, a location and four curves: hosts keep these bytes in
// their projects, so this build must read every field from where that build wrote it. To write
// the file again after a change that is meant to move the layout, run this test with
// TRELMON_WRITE_GOLDEN set to the folder to write into.
float keptValue(int id) { return static_cast<float>(id + 1) / 1024.0f; }
// Each point of each curve gets its own value: curve k, point i gives k + i/512, so curve 2, point
// 256 gives 2.5. A curve read from the wrong offset or in the wrong order would then differ.
float keptCurvePoint(int curve, int point) { return static_cast<float>(curve) + static_cast<float>(point) / 512.0f; }
constexpr const char* kKeptName = "Kept_Layout";
constexpr const char* kKeptLocation = "Bank/Sub_Bank/Preset";

// The test reads the kept chunk and checks every parameter word, the MIDI channel, both texts and
// all curve points. With TRELMON_WRITE_GOLDEN set, it first writes the file again from the same
// generators.
TEST(ParameterTable, AChunkSavedByAnEarlierBuildGivesBackEveryField) {
    const std::string file = std::string(TRELMON_GOLDEN_DIR) + "/program_chunk.bin";
    // The new file goes into the named folder, while the check below still reads from
    // TRELMON_GOLDEN_DIR.
    if (const char* writeInto = std::getenv("TRELMON_WRITE_GOLDEN")) {
        trelmon::ProgramRecord record;
        // Every table entry, curve notices included, is set to its own kept value.
        for (const auto& info : trelmon::kParameterTable) record.setParameter(info.id, keptValue(info.id));
        record.writeText(trelmon::RecordText::ProgramName, kKeptName);
        record.writeText(trelmon::RecordText::Location, kKeptLocation);
        for (int k = 0; k < trelmon::kRecordCurveCount; ++k) {
            std::vector<float> points(trelmon::kRecordCurvePoints);
            for (int i = 0; i < trelmon::kRecordCurvePoints; ++i) points[static_cast<std::size_t>(i)] = keptCurvePoint(k, i);
            record.writeCurve(k, points.data());
        }
        std::vector<unsigned char> bytes(trelmon::kProgramRecordSize);
        record.copyTo(bytes.data());
        std::ofstream out(std::string(writeInto) + "/program_chunk.bin", std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        ASSERT_TRUE(out.good());
    }
    std::ifstream in(file, std::ios::binary);
    // If the file is missing, the stream yields nothing, kept is empty and the size assertion
    // below stops the test.
    const std::vector<unsigned char> kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_EQ(kept.size(), trelmon::kProgramRecordSize) << file;
    trelmon::ProgramRecord record;
    record.copyFrom(kept.data(), kept.size());
    for (const auto& info : trelmon::kParameterTable) {
        // Curve notices own no parameter word (the tiling test skips them too), so no value is
        // expected back for them.
        if (info.kind == ParameterKind::CurveNotice) continue;
        EXPECT_EQ(record.parameter(info.id), keptValue(info.id)) << "id " << info.id;
    }
    // The MIDI channel is also read through its own accessor, which must return the same stored
    // word.
    EXPECT_EQ(record.midiChannel(), keptValue(P::MidiChannel));
    // The zero-filled buffer holds the location plus a terminator and is reused for the name.
    char text[trelmon::kRecordLocationSize + 1] = {};
    record.readText(trelmon::RecordText::ProgramName, text, sizeof text);
    EXPECT_STREQ(text, kKeptName);
    record.readText(trelmon::RecordText::Location, text, sizeof text);
    EXPECT_STREQ(text, kKeptLocation);
    for (int k = 0; k < trelmon::kRecordCurveCount; ++k) {
        std::vector<float> points(trelmon::kRecordCurvePoints);
        record.readCurve(k, points.data());
        // ASSERT stops at the first wrong point instead of reporting every later point of a
        // shifted curve.
        for (int i = 0; i < trelmon::kRecordCurvePoints; ++i)
            ASSERT_EQ(points[static_cast<std::size_t>(i)], keptCurvePoint(k, i)) << "curve " << k << " point " << i;
    }
}

TEST(ParameterTable, RecordFieldsTileTheWholeRecordWithoutOverlapOrGap) {
    // Every byte of the record belongs to exactly one field or parameter word.
    std::vector<int> owner(trelmon::kProgramRecordSize, 0);
    // claim raises a per-byte counter, so an overlap leaves a 2 and a gap leaves a 0.
    auto claim = [&](std::size_t begin, std::size_t size) {
        for (std::size_t b = begin; b < begin + size; ++b) ++owner[b];
    };
    claim(trelmon::kRecordVersionByte, 4);
    claim(trelmon::kRecordHeaderByte, trelmon::kRecordHeaderSize);
    // Curve points are four-byte floats, so the area spans count × points × 4 bytes.
    claim(trelmon::kRecordCurvesByte, 4u * trelmon::kRecordCurveCount * trelmon::kRecordCurvePoints);
    claim(trelmon::kRecordLocationByte, trelmon::kRecordLocationSize);
    claim(trelmon::kRecordNameByte, trelmon::kRecordNameSize);
    int words = 0;
    for (const auto& info : trelmon::kParameterTable) {
        if (info.kind == ParameterKind::CurveNotice) continue;
        // Every parameter word starts on a four-byte boundary.
        EXPECT_EQ(info.byte % 4, 0) << info.id;
        claim(static_cast<std::size_t>(info.byte), 4);
        ++words;
    }
    EXPECT_EQ(words, 261);  // 260 in the parameter area and the MIDI channel at its end
    // This runs after all claims, so the first byte left at 0 or raised above 1 is reported with
    // its offset.
    for (std::size_t b = 0; b < owner.size(); ++b) ASSERT_EQ(owner[b], 1) << "byte " << b;
}

TEST(ParameterTable, KindsByIdRange) {
    auto kindCount = [](ParameterKind kind) {
        return std::count_if(std::begin(trelmon::kParameterTable), std::end(trelmon::kParameterTable),
                             [kind](const auto& info) { return info.kind == kind; });
    };
    // Ids 0 to 117 are all continuous controls.
    for (int id = 0; id < 118; ++id) EXPECT_EQ(parameterInfo(id)->kind, ParameterKind::Continuous) << id;
    EXPECT_EQ(kindCount(ParameterKind::Cable), 73);
    EXPECT_EQ(kindCount(ParameterKind::CurveNotice), 4);
    EXPECT_EQ(kindCount(ParameterKind::Selection), 3);
    EXPECT_EQ(parameterInfo(P::NbrVoices)->kind, ParameterKind::VoiceCount);
    EXPECT_EQ(parameterInfo(P::MidiChannel)->kind, ParameterKind::MidiChannel);
    // A negative id and id 265 both give null rather than an entry.
    EXPECT_EQ(parameterInfo(-1), nullptr);
    EXPECT_EQ(parameterInfo(265), nullptr);
}

// Every entry that is not Continuous has a null taper. The converse is not required: a continuous
// control may lack one, as WidthOsc1 shows.
TEST(ParameterTable, OnlyContinuousControlsHaveATaper) {
    for (const auto& info : trelmon::kParameterTable) {
        if (info.kind != ParameterKind::Continuous) {
            EXPECT_EQ(info.taper, nullptr) << "id " << info.id;
        }
    }
    // Oscillator 1's width is stored but never converted: its message carries a fixed width.
    EXPECT_EQ(parameterInfo(P::WidthOsc1)->taper, nullptr);
}

// Stored ids from FichierMenu through Courbe4Tracking, plus the MIDI channel, get no default and
// keep a zero in kDefaultParameterValues. Every other id has a default, and a cable's default is
// -1.
TEST(ParameterTable, DefaultProgramGivesEveryStoredIdButSelectionAndChannel) {
    for (const auto& info : trelmon::kParameterTable) {
        const int id = info.id;
        // The selection, the curve notices and the MIDI channel.
        const bool leftAlone = (id >= P::FichierMenu && id <= P::Courbe4Tracking) || id == P::MidiChannel;
        EXPECT_EQ(trelmon::hasDefaultValue(info), !leftAlone) << "id " << id;
        if (leftAlone) {
            EXPECT_EQ(trelmon::kDefaultParameterValues[static_cast<std::size_t>(id)], 0.0f) << id;
        } else if (info.kind == ParameterKind::Cable) {
            EXPECT_EQ(info.defaultValue, -1.0f) << id;
        }
    }
}

// Any entry handled in the LoneCable group must be a cable. OnDelay is handled in the StoredOnly
// group instead.
TEST(ParameterTable, CablesAloneInTheirGroupAreCables) {
    for (const auto& info : trelmon::kParameterTable) {
        if (info.handler.group == trelmon::ParameterGroup::LoneCable) {
            EXPECT_EQ(info.kind, ParameterKind::Cable) << info.id;
        }
    }
    EXPECT_EQ(parameterInfo(P::OnDelay)->handler.group, trelmon::ParameterGroup::StoredOnly);
}

}  // namespace
