// Parameter names and value texts: the host's name, label and display texts within the host's
// buffer sizes, the long names, and the value texts in the engine's units with their windows.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <thread>
#include <utility>

#include "InProcessPlugin.h"
#include "ParameterTexts.h"
#include "ProgramRecord.h"

namespace {

using namespace trelmon;

// A default program with some values changed, and the value text of one id from it.
class TextRecord {
public:
    TextRecord(std::initializer_list<std::pair<int, float>> values = {}) {
        writeDefaultProgram(record_);
        for (const auto& [id, value] : values) record_.setParameter(id, value);
    }
    std::string text(int id) const {
        char out[kParameterTextBufferSize];
        std::memset(out, 'x', sizeof out);
        if (!formatParameterValueText(id, record_, out, sizeof out)) return "<none:" + std::string(out) + ">";
        return out;
    }

private:
    ProgramRecord record_;
};

struct TextCase {
    std::initializer_list<std::pair<int, float>> values;
    int id;
    const char* expected;
};

TEST(ParameterTexts, ValueTextsInTheEngineUnits) {
    const TextCase cases[] = {
        {{{0, 0.5f}}, 0, "0.50"},
        {{{1, 0.5f}}, 1, "1.0000"},
        {{{117, 1.0f}}, 117, "1.0595"},
        {{{3, 1.0f}}, 3, "1.0000"},
        {{{24, 0.5f}, {25, 0.5f}}, 24, "300.0000 Hz"},  // both knobs show the resulting cutoff
        {{{24, 0.5f}, {25, 0.5f}}, 25, "300.0000 Hz"},
        {{{26, 0.5f}, {124, 0.5f}}, 26, "0.10"},
        {{{26, 0.5f}, {124, 0.9f}}, 26, "0.95"},  // the steep curve in the fifth filter type
        {{{27, 0.5f}}, 27, "1.0000 (Notch)"},
        {{{27, 0.505f}}, 27, "1.0300"},
        {{{36, 0.5f}}, 36, "100.00 mS"},
        {{{37, 1.0f}}, 37, "30000.00 mS"},
        {{{41, 0.0f}}, 41, "1.00 mS"},
        {{{51, 0.5f}}, 51, "50.00 mS"},
        {{{38, 0.25f}}, 38, "0.2500"},
        {{{48, 0.5f}}, 48, "Left:0.50 Right:0.50"},
        {{{48, 0.0f}}, 48, "Left:1.00 Right:0.00"},
        {{{58, 0.25f}}, 58, "In 1:0.7500 , In 2:0.2500"},
        {{{61, 1.0f}}, 61, "In 7:0.0000 , In 8:1.0000"},
        {{{66, 0.5f}}, 66, "0.0000"},
        {{{110, 0.0f}}, 110, "-1.0000"},
        {{{84, 1.0f}}, 84, "3000.00 ms"},
        {{{86, 0.5f}}, 86, "1.00 Hz"},
        {{{88, 1.0f}}, 88, "1.0000"},
        {{{92, 0.75f}}, 92, "0.7500 : +12 semi-tone"},
        {{{92, 0.5f}}, 92, "0.5000 : +0 semi-tone"},
        {{{107, 0.0f}}, 107, "0.0000 : -24 semi-tone"},
        {{{111, 1.0f}}, 111, "0.9900"},
        {{{114, 0.5f}}, 114, "0.0000"},
        {{{114, 1.0f}}, 114, "1.0000"},
        {{{116, 0.5f}}, 116, "-20.00 dB"},
        {{{116, 0.8f}}, 116, "5.00 dB"},
        // Rate and tempo texts: the sample and hold follows the tempo below 0.5, the others from 0.5.
        {{{57, 0.5f}, {142, 0.0f}}, 57, "Tempo*2.0"},
        {{{57, 0.5f}, {142, 1.0f}}, 57, "5.00 Hz"},
        {{{82, 0.4375f}, {141, 1.0f}}, 82, "Tempo"},
        {{{82, 0.0f}, {141, 1.0f}}, 82, "Tempo/8.0"},
        {{{82, 0.5f}, {141, 0.0f}}, 82, "5.00 Hz"},
        {{{80, 1.0f}, {145, 1.0f}}, 80, "Tempo*9.0"},
        {{{80, 1.0f}, {145, 0.0f}}, 80, "100.00 Hz"},
        {{{108, 0.375f}, {165, 1.0f}}, 108, "Tempo/2.0"},
        {{{136, 0.5f}, {138, 0.0f}}, 136, "200.00 ms"},
        {{{137, 0.5f}, {138, 1.0f}}, 137, "Tempo*2.0"},
        // Switches.
        {{{118, 0.1f}}, 118, "Low : 0.3 - 30 Hz"},
        {{{120, 0.5f}}, 120, "1 octave below"},
        {{{122, 0.9f}}, 122, "1 octaves above"},
        {{{119, 1.0f}}, 119, "Synchro 2 -> 1"},
        {{{124, 0.0f}}, 124, "Notch 12dB"},
        {{{124, 0.9f}}, 124, "Low Pass 24 dB"},
        {{{125, 0.0f}}, 125, "KeyBoard Trigg"},
        {{{126, 0.0f}}, 126, "S&H Trigg"},
        {{{129, 0.0f}}, 129, "Off"},
        {{{131, 1.0f}}, 131, "Link 7-8 -> 5-6"},
        {{{138, 1.0f}}, 138, "Midi Sync"},
        {{{142, 0.0f}}, 142, "Midi Sync"},
        {{{147, 0.0f}}, 147, "Bus 3 (reset/skip function)"},
        {{{162, 0.5f}}, 162, "Bus 2"},
        {{{169, 1.0f}}, 169, "Skip"},
        {{{172, 0.0f}}, 172, "Keyboard Hold"},
        {{{176, 1.0f}}, 176, "On"},
        {{{175, 0.0f}}, 175, "Retrigg"},
        {{{255, 1.0f}}, 255, "Keyb Gate"},
        // Bender range.
        {{{177, 0.0f}}, 177, "1 semi-tone"},
        {{{177, 0.1f}}, 177, "5 semi-tones"},
        {{{177, 0.5f}}, 177, "2 octaves"},
        {{{177, 1.0f}}, 177, "4 octaves"},
        // Playing mode with the voice count.
        {{{253, 0.0f}}, 253, "Polyphonic"},
        {{{253, 0.5f}, {254, 0.09375f}}, 253, "Unison 1 Voices"},
        {{{253, 0.5f}, {254, 7.0f}}, 253, "Unison 8 Voices"},
        {{{253, 1.0f}}, 253, "Monophonic"},
    };
    for (const TextCase& c : cases) EXPECT_EQ(TextRecord(c.values).text(c.id), c.expected) << "id " << c.id;
}

TEST(ParameterTexts, CoarseTuneShowsHertzOnlyBelowASixthOfItsRangeSwitch) {
    // Semitones from the middle of the knob, whatever the oscillator.
    EXPECT_EQ(TextRecord({{2, 0.5f}, {118, 0.5f}}).text(2), "+0 semi-tones");
    EXPECT_EQ(TextRecord({{10, 1.0f}, {120, 0.5f}}).text(10), "+24 semi-tones");
    EXPECT_EQ(TextRecord({{18, 0.0f}, {122, 0.5f}}).text(18), "-24 semi-tones");
    // The lowest range below 1/6 shows hertz.
    EXPECT_EQ(TextRecord({{2, 0.5f}, {118, 0.1f}}).text(2), "1.0000 Hz");
    EXPECT_EQ(TextRecord({{10, 1.0f}, {120, 0.0f}}).text(10), "30.0000 Hz");
    // From 1/6 on the text shows semitones, although the engine plays its lowest range up to 0.2.
    EXPECT_EQ(TextRecord({{2, 0.5f}, {118, 1.0f / 6.0f}}).text(2), "+0 semi-tones");
    EXPECT_EQ(TextRecord({{2, 0.5f}, {118, 0.19f}}).text(2), "+0 semi-tones");
    // A stored value beyond any range never makes the conversion undefined.
    EXPECT_EQ(TextRecord({{2, 1e30f}, {118, 0.5f}}).text(2), "+2147483623 semi-tones");
    EXPECT_EQ(TextRecord({{2, -1e30f}, {118, 0.5f}}).text(2), "-2147483672 semi-tones");
}

TEST(ParameterTexts, NoiseColourAtExactlyAQuarterIsWhite) {
    EXPECT_EQ(TextRecord({{54, 0.1f}}).text(54), "Low Freq.Noise: 0.10");
    EXPECT_EQ(TextRecord({{54, 0.25f}}).text(54), "   White Noise: 0.25");
    EXPECT_EQ(TextRecord({{54, 0.3f}}).text(54), "    Pink Noise: 0.30");
    EXPECT_EQ(TextRecord({{54, 0.5f}}).text(54), "   White Noise: 0.50");
}

TEST(ParameterTexts, FilterFmTuningMarksOnlyWhileTheInputIsPreWired) {
    // Amount 0.1105 lies in the tuned window and below 0.111: the tuned window comes first.
    EXPECT_EQ(TextRecord({{33, 0.4105f}}).text(33), "0.1105 (** Tuned **)");
    EXPECT_EQ(TextRecord({{33, 0.4f}}).text(33), "0.1000 ( --> Tuned )");
    EXPECT_EQ(TextRecord({{33, 0.5f}}).text(33), "0.2000 ( <-- Tuned )");
    // A cord in the input (or no connection) shows the amount alone.
    EXPECT_EQ(TextRecord({{33, 0.4105f}, {198, 15.0f}}).text(33), "0.1105");
    EXPECT_EQ(TextRecord({{33, 0.5f}, {198, -2.0f}}).text(33), "0.2000");
}

TEST(ParameterTexts, SequencerFmWindowsInTheirWrittenOrder) {
    // Free running: approaching a ratio, on it, then approaching the next one.
    EXPECT_EQ(TextRecord({{109, 0.45f}}).text(109), "0.1500 ( --> Frequency * 2 )");
    EXPECT_EQ(TextRecord({{109, 0.4666667f}}).text(109), "0.1667 ( ==  Frequency * 2)");
    EXPECT_EQ(TextRecord({{109, 0.5f}}).text(109), "0.2000 ( -->  Frequency * 3)");
    EXPECT_EQ(TextRecord({{109, 0.65f}}).text(109), "0.4000 ( -->  Frequency * 6)");
    EXPECT_EQ(TextRecord({{109, 0.7f}}).text(109), "0.5000 ( ==  Frequency * 8)");
    EXPECT_EQ(TextRecord({{109, 0.95f}}).text(109), "0.9000");
    // Tempo-synced: the ratio alone.
    EXPECT_EQ(TextRecord({{109, 0.0f}, {165, 1.0f}}).text(109), "No Modulation");
    EXPECT_EQ(TextRecord({{109, 0.5f}, {165, 1.0f}}).text(109), "Frequency * 2");
    EXPECT_EQ(TextRecord({{109, 0.7f}, {165, 1.0f}}).text(109), "Frequency * 8");
    EXPECT_EQ(TextRecord({{109, 1.0f}, {165, 1.0f}}).text(109), "Frequency * 16");
}

TEST(ParameterTexts, IdsWithoutValueTextGiveNoneAndAnEmptyBuffer) {
    const TextRecord record;
    for (int id : {121, 123, 127, 128, 132, 135, 139, 140, 143, 146, 163, 164, 166, 168, 170, 173, 178, 198, 252,
                   254, 256, 259, 264, 265, 300, -1, INT_MIN, INT_MAX})
        EXPECT_EQ(record.text(id), "<none:>") << id;
}

TEST(ParameterTexts, LongNames) {
    const std::pair<int, const char*> cases[] = {
        {0, "Width Osc1"},          {51, "Amount Audio Env.Follow."}, {92, "Sequencer Set Step 1"},
        {107, "Sequencer Set Step 16"}, {129, "Linl 3-4 Volt. Proc."}, {147, "Sequencer Bus Switch Step 1"},
        {162, "Sequencer Bus Switch Step 16"}, {176, "A440 generation"}, {253, "Mode"}, {255, "Keyb. Repeat"},
    };
    for (const auto& [id, name] : cases) EXPECT_STREQ(parameterLongNameText(id), name) << id;
    for (int id : {127, 128, 178, 254, 256, 264, 300, -3}) EXPECT_STREQ(parameterLongNameText(id), "") << id;
}

TEST(ParameterTexts, HostTextsStayWithinTheirBuffer) {
    // Every host parameter has a name of at most the conventional 8 characters.
    for (int id = 0; id < 118; ++id) {
        ASSERT_NE(shortParameterName(id), nullptr) << id;
        EXPECT_LE(std::strlen(shortParameterName(id)), 8u) << id;
    }
    struct Bounded {
        char bytes[96];
        Bounded() { std::memset(bytes, 0x7F, sizeof bytes); }
        bool untouchedFrom(std::size_t at) const {
            for (std::size_t i = at; i < sizeof bytes; ++i)
                if (bytes[i] != 0x7F) return false;
            return true;
        }
    };
    // Within the VST 2 length whatever the value or id, and never a cut number: fewer decimals
    // first, then the exponent form; a name's prefix gives way to its number.
    const std::pair<float, const char*> displays[] = {
        {0.5f, "0.5000"},       {-2.0f, "-2.0000"},     {31.0f, "31.0000"},
        {1234.5f, "1234.500"},  {12345.678f, "12345.68"}, {1e30f, "1.00e+30"},
        {FLT_MAX, "3.40e+38"},  {-FLT_MAX, "-3.4e+38"}, {std::nanf(""), "nan"},
        {-INFINITY, "-inf"},
    };
    for (const auto& [value, shown] : displays) {
        Bounded display;
        formatParameterDisplay(value, display.bytes, kHostParameterTextCapacity);
        EXPECT_STREQ(display.bytes, shown) << value;
        EXPECT_TRUE(display.untouchedFrom(kHostParameterTextCapacity)) << value;
    }
    const std::pair<int, const char*> names[] = {{5, "AmnFM3O1"}, {-5, "Param -5"}, {118, "Param118"},
                                                 {12345, "P12345"}, {INT_MIN, "Param"}};
    for (const auto& [id, shown] : names) {
        Bounded name;
        formatParameterName(id, name.bytes, kHostParameterTextCapacity);
        EXPECT_STREQ(name.bytes, shown) << id;
        EXPECT_TRUE(name.untouchedFrom(kHostParameterTextCapacity)) << id;
    }
    Bounded valueText;
    ProgramRecord record;
    record.setParameter(58, -FLT_MAX);
    ASSERT_TRUE(formatParameterValueText(58, record, valueText.bytes, 64));
    EXPECT_EQ(std::strlen(valueText.bytes), 63u);
    EXPECT_TRUE(valueText.untouchedFrom(64));
}

TEST(ParameterTexts, PluginAnswersTheHostAndTheEditor) {
    plugintest::InProcess<> plugin;
    char text[256];
    plugin->getParameterName(0, text);
    EXPECT_STREQ(text, "WidthO1");
    plugin->getParameterName(118, text);
    EXPECT_STREQ(text, "Param118");
    plugin->getParameterName(171, text);
    EXPECT_STREQ(text, "VoicDetu");
    plugin->getParameterLabel(5, text);
    EXPECT_STREQ(text, " %");
    plugin->setParameter(7, 0.5f);
    plugin->getParameterDisplay(7, text);
    EXPECT_STREQ(text, "0.5000");
    plugin->getParameterDisplay(260, text);  // a curve notice reads 0
    EXPECT_STREQ(text, "0.0000");

    // The editor's texts follow the record: step 1 of the sequencer at 0.75 is an octave up.
    plugin->setParameter(92, 0.75f);
    EXPECT_STREQ(plugin->getParameterValueText(92), "0.7500 : +12 semi-tone");
    EXPECT_EQ(plugin->getParameterValueText(121), nullptr);
    // One buffer for both texts: a long name, then a value text, leaves only the value text.
    const char* name = plugin->getParameterLongName(92);
    const char* value = plugin->getParameterValueText(92);
    EXPECT_EQ(name, value);
    EXPECT_STREQ(name, "0.7500 : +12 semi-tone");

    // Another thread has a buffer of its own: its texts never overwrite this thread's.
    const char* mine = plugin->getParameterLongName(2);
    const char* theirs = nullptr;
    std::thread other([&] { theirs = plugin->getParameterLongName(117); });
    other.join();
    EXPECT_NE(mine, theirs);
    EXPECT_STREQ(mine, "Coarse Tune Osc1");
}

TEST(ParameterTexts, HostSeesNamesLabelsAndDisplaysThroughTheDispatcher) {
    testsupport::ScopedRegistry registry;
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->text(effGetParamName, 0), "WidthO1");
    EXPECT_EQ(host->text(effGetParamName, 117), "GenTune");
    EXPECT_EQ(host->text(effGetParamLabel, 48), " %");
    host->setParameter(48, 0.25f);
    EXPECT_EQ(host->text(effGetParamDisplay, 48), "0.2500");
    // Indices beyond the host's parameters get nothing.
    EXPECT_EQ(host->text(effGetParamName, 118), "");
    EXPECT_EQ(host->text(effGetParamName, -1), "");
}

}  // namespace
