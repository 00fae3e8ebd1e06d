// The parameter table, the record layout, the default program and the conversions checked against
// each other, so that a slip in one of them shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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
        EXPECT_TRUE(std::all_of(key.begin(), key.end(), [](char c) { return std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c)) || c == '_'; })) << key;
        EXPECT_EQ(trelmon::parameterIdForKey(key), info.id) << key;
    }
    // Pitch bend, modulation wheel, the sequencer's three buttons, glide, A440 and MIDI channel.
    EXPECT_EQ(withoutKey, 8);
    for (int id : {114, 115, 166, 167, 168, 173, 176, 264}) EXPECT_EQ(trelmon::parameterKey(id), nullptr) << id;
}

TEST(ParameterTable, KeysMatchWholeAndCaseSensitively) {
    EXPECT_EQ(trelmon::parameterIdForKey("WIDTH_OSC1"), 0);
    EXPECT_EQ(trelmon::parameterIdForKey("width_osc1"), -1);
    EXPECT_EQ(trelmon::parameterIdForKey("WIDTH_OSC1X"), -1);
    EXPECT_EQ(trelmon::parameterIdForKey("WIDTH_OSC"), -1);
    EXPECT_EQ(trelmon::parameterIdForKey(""), -1);
    EXPECT_EQ(trelmon::parameterIdForKey("FICHIER_MENU"), 256);
    EXPECT_TRUE(trelmon::isReadOnlyKey(256));
    EXPECT_FALSE(trelmon::isReadOnlyKey(255));
}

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
    for (const auto& info : trelmon::kParameterTable) {
        if (info.kind != ParameterKind::Cable) {
            EXPECT_EQ(info.input, -1) << info.id;
            continue;
        }
        EXPECT_TRUE(info.id >= 178 && info.id <= 252) << info.id;
        EXPECT_TRUE(inputs.insert(info.input).second) << info.id;
    }
    EXPECT_EQ(inputs.size(), 73u);
    for (int jackless : {trelmon::IN_SYNCHRO_OSC1, trelmon::IN_SYNCHRO_OSC2, trelmon::IN_SYNCHRO_OSC3,
                         trelmon::IN_AUTO_REPEAT_KEYBOARD})
        EXPECT_EQ(inputs.count(jackless), 0u) << jackless;
    EXPECT_EQ(parameterInfo(207)->kind, ParameterKind::Switch2);
    EXPECT_EQ(parameterInfo(208)->kind, ParameterKind::Switch2);
}

// The record layout as the program record's own table gives it: first byte, first id, last id.
struct LayoutRun {
    int byte;
    int first;
    int last;
};
constexpr LayoutRun kRecordLayout[] = {
    {36, 0, 7}, {68, 118, 119}, {76, 178, 182}, {96, 8, 15}, {128, 120, 121}, {136, 183, 187},
    {156, 16, 23}, {188, 122, 123}, {196, 188, 192}, {216, 24, 35}, {264, 124, 124}, {268, 193, 200},
    {300, 36, 41}, {324, 125, 126}, {332, 201, 202}, {340, 42, 45}, {356, 203, 208}, {380, 46, 48},
    {392, 209, 213}, {412, 49, 50}, {420, 214, 214}, {424, 51, 51}, {428, 215, 215}, {432, 52, 53},
    {440, 127, 128}, {448, 216, 217}, {456, 54, 57}, {472, 142, 142}, {476, 218, 222}, {496, 58, 65},
    {528, 129, 135}, {556, 223, 234}, {604, 66, 81}, {668, 143, 146}, {684, 235, 238}, {700, 82, 84},
    {712, 141, 141}, {716, 85, 85}, {720, 239, 240}, {728, 86, 88}, {744, 89, 90}, {752, 136, 138},
    {764, 91, 91}, {768, 139, 139}, {772, 92, 107}, {836, 163, 164}, {844, 147, 162}, {908, 165, 165},
    {912, 108, 111}, {928, 166, 170}, {948, 241, 250}, {988, 171, 171}, {992, 253, 254},
    {1000, 172, 172}, {1004, 112, 112}, {1008, 173, 175}, {1020, 113, 113}, {1024, 251, 252},
    {1032, 256, 258}, {1044, 114, 115}, {1052, 177, 177}, {1056, 176, 176}, {1060, 116, 117},
    {1068, 255, 255}, {1072, 263, 263},
    // Left out of the layout table, given by the parameter table.
    {740, 140, 140},
};

TEST(ParameterTable, OffsetsFollowTheRecordLayout) {
    for (const LayoutRun& run : kRecordLayout)
        for (int id = run.first; id <= run.last; ++id)
            EXPECT_EQ(parameterInfo(id)->byte, run.byte + 4 * (id - run.first)) << "id " << id;
    EXPECT_EQ(parameterInfo(140)->byte, 740);
    EXPECT_EQ(parameterInfo(264)->byte, static_cast<int>(trelmon::kRecordMidiChannelByte));
    EXPECT_EQ(parameterInfo(259)->byte, 1076);
    EXPECT_EQ(parameterInfo(262)->byte, 4136);
}

TEST(ParameterTable, RecordFieldsTileTheWholeRecordWithoutOverlapOrGap) {
    // Every byte of the record belongs to exactly one field or parameter word.
    std::vector<int> owner(trelmon::kProgramRecordSize, 0);
    auto claim = [&](std::size_t begin, std::size_t size) {
        for (std::size_t b = begin; b < begin + size; ++b) ++owner[b];
    };
    claim(trelmon::kRecordVersionByte, 4);
    claim(trelmon::kRecordHeaderByte, trelmon::kRecordHeaderSize);
    claim(trelmon::kRecordCurvesByte, 4u * trelmon::kRecordCurveCount * trelmon::kRecordCurvePoints);
    claim(trelmon::kRecordLocationByte, trelmon::kRecordLocationSize);
    claim(trelmon::kRecordNameByte, trelmon::kRecordNameSize);
    int words = 0;
    for (const auto& info : trelmon::kParameterTable) {
        if (info.kind == ParameterKind::CurveNotice) continue;
        EXPECT_EQ(info.byte % 4, 0) << info.id;
        claim(static_cast<std::size_t>(info.byte), 4);
        ++words;
    }
    EXPECT_EQ(words, 261);  // 260 in the parameter area and the MIDI channel at its end
    for (std::size_t b = 0; b < owner.size(); ++b) ASSERT_EQ(owner[b], 1) << "byte " << b;
}

TEST(ParameterTable, KindsByIdRange) {
    auto kindCount = [](ParameterKind kind) {
        return std::count_if(std::begin(trelmon::kParameterTable), std::end(trelmon::kParameterTable),
                             [kind](const auto& info) { return info.kind == kind; });
    };
    for (int id = 0; id < 118; ++id) EXPECT_EQ(parameterInfo(id)->kind, ParameterKind::Continuous) << id;
    EXPECT_EQ(kindCount(ParameterKind::Cable), 73);
    EXPECT_EQ(kindCount(ParameterKind::CurveNotice), 4);
    EXPECT_EQ(kindCount(ParameterKind::Selection), 3);
    EXPECT_EQ(parameterInfo(254)->kind, ParameterKind::VoiceCount);
    EXPECT_EQ(parameterInfo(264)->kind, ParameterKind::MidiChannel);
    EXPECT_EQ(parameterInfo(-1), nullptr);
    EXPECT_EQ(parameterInfo(265), nullptr);
}

TEST(ParameterTable, OnlyContinuousControlsHaveATaper) {
    for (const auto& info : trelmon::kParameterTable) {
        if (info.kind != ParameterKind::Continuous) {
            EXPECT_EQ(info.taper, nullptr) << "id " << info.id;
        }
    }
    // Oscillator 1's width is stored but never converted: its message carries a fixed width.
    EXPECT_EQ(parameterInfo(trelmon::ParamId::WidthOsc1)->taper, nullptr);
}

TEST(ParameterTable, DefaultProgramGivesEveryStoredIdButSelectionAndChannel) {
    for (const auto& info : trelmon::kParameterTable) {
        const int id = info.id;
        const bool leftAlone = (id >= 256 && id <= 262) || id == 264;
        EXPECT_EQ(trelmon::hasDefaultValue(info), !leftAlone) << "id " << id;
        if (leftAlone) {
            EXPECT_EQ(trelmon::kDefaultParameterValues[static_cast<std::size_t>(id)], 0.0f) << id;
        } else if (info.kind == ParameterKind::Cable) {
            EXPECT_EQ(info.defaultValue, -1.0f) << id;
        }
    }
    EXPECT_EQ(trelmon::kDefaultParameterValues[254], 0.09375f);
    EXPECT_EQ(trelmon::kDefaultParameterValues[253], 1.0f);
    EXPECT_EQ(trelmon::kDefaultParameterValues[207], 0.0f);
    EXPECT_EQ(trelmon::kDefaultParameterValues[208], 1.0f);
}

TEST(ParameterTable, CablesAloneInTheirGroupAreCables) {
    for (const auto& info : trelmon::kParameterTable) {
        if (info.handler.group == trelmon::ParameterGroup::LoneCable) {
            EXPECT_EQ(info.kind, ParameterKind::Cable) << info.id;
        }
    }
    EXPECT_EQ(parameterInfo(139)->handler.group, trelmon::ParameterGroup::StoredOnly);
}

}  // namespace
