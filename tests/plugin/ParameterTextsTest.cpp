// Parameter names and value texts: the host's name, label and display texts within the host's
// buffer sizes, the long names, and the value texts in the engine's units with their windows.
#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <span>
#include <string>
#include <thread>
#include <utility>

#include "InProcessPlugin.h"
#include "ParameterTexts.h"
#include "ProgramRecord.h"

namespace {

using namespace trelmon;
using P = ParamId;

// A default program with some values changed, and the value text of one id from it.
class TextRecord {
public:
    TextRecord(std::initializer_list<std::pair<int, float>> values = {}) {
        writeDefaultProgram(record_);
        for (const auto& [id, value] : values) set(id, value);
    }
    void set(int id, float value) { record_.setParameter(id, value); }
    std::string text(int id) const {
        char out[kParameterTextBufferSize];
        std::memset(out, 'x', sizeof out);
        if (!formatParameterValueText(id, record_, out, sizeof out)) return "<none:" + std::string(out) + ">";
        return out;
    }

private:
    ProgramRecord record_;
};

// The text of one parameter at a value, with the other parameters that its text depends on.
struct TextCase {
    ParamId id;
    float value;
    std::initializer_list<std::pair<int, float>> others;
    const char* expected;
};

void expectTexts(std::span<const TextCase> cases) {
    for (const TextCase& c : cases) {
        TextRecord record(c.others);
        record.set(c.id, c.value);
        EXPECT_EQ(record.text(c.id), c.expected) << "id " << c.id << " at " << c.value;
    }
}

TEST(ParameterTexts, ValueTextsInTheEngineUnits) {
    const TextCase cases[] = {
        {P::WidthOsc1, 0.5f, {}, "0.50"},
        {P::FineTuneOsc1, 0.5f, {}, "1.0000"},
        {P::TuneGeneral, 1.0f, {}, "1.0595"},
        {P::AmountFm1Osc1, 1.0f, {}, "1.0000"},
        // Both knobs show the resulting cutoff.
        {P::FineTuneFilter, 0.5f, {{P::CoarseTuneFilter, 0.5f}}, "300.0000 Hz"},
        {P::CoarseTuneFilter, 0.5f, {{P::FineTuneFilter, 0.5f}}, "300.0000 Hz"},
        {P::ResonanceFilter, 0.5f, {{P::TypeFilter, 0.5f}}, "0.10"},
        {P::ResonanceFilter, 0.5f, {{P::TypeFilter, 0.9f}}, "0.95"},  // the fifth filter type's steep curve
        {P::NotchFreqFilter, 0.5f, {}, "1.0000 (Notch)"},
        {P::NotchFreqFilter, 0.505f, {}, "1.0300"},
        {P::AttackEnveloppe1, 0.5f, {}, "100.00 mS"},
        {P::DecayEnveloppe1, 1.0f, {}, "30000.00 mS"},
        {P::ReleaseEnveloppe2, 0.0f, {}, "1.00 mS"},
        {P::AmountAudioEnvFollow, 0.5f, {}, "50.00 mS"},
        {P::SustainEnveloppe1, 0.25f, {}, "0.2500"},
        {P::AmountPanMixer, 0.5f, {}, "Left:0.50 Right:0.50"},
        {P::AmountPanMixer, 0.0f, {}, "Left:1.00 Right:0.00"},
        {P::Mixe1_2VoltageProcessor, 0.25f, {}, "In 1:0.7500 , In 2:0.2500"},
        {P::Level7VoltageProcessor, 1.0f, {}, "In 7:0.0000 , In 8:1.0000"},
        {P::AmountAm1VoltageProcessor, 0.5f, {}, "0.0000"},
        {P::AmountPwmSequenceur, 0.0f, {}, "-1.0000"},
        {P::DelaiVibrato, 1.0f, {}, "3000.00 ms"},
        {P::RateChorus, 0.5f, {}, "1.00 Hz"},
        {P::DryWetChorus, 1.0f, {}, "1.0000"},
        {P::SetPas1Sequenceur, 0.75f, {}, "0.7500 : +12 semi-tone"},
        {P::SetPas1Sequenceur, 0.5f, {}, "0.5000 : +0 semi-tone"},
        {P::SetPas16Sequenceur, 0.0f, {}, "0.0000 : -24 semi-tone"},
        {P::WidthSequenceur, 1.0f, {}, "0.9900"},
        {P::PitchBendWheel, 0.5f, {}, "0.0000"},
        {P::PitchBendWheel, 1.0f, {}, "1.0000"},
        {P::VolumeGeneral, 0.5f, {}, "-20.00 dB"},
        {P::VolumeGeneral, 0.8f, {}, "5.00 dB"},
        // Rate and tempo texts: the sample and hold follows the tempo below 0.5, the others from 0.5.
        {P::RateSampleHold, 0.5f, {{P::SynchroSampleHold, 0.0f}}, "Tempo*2.0"},
        {P::RateSampleHold, 0.5f, {{P::SynchroSampleHold, 1.0f}}, "5.00 Hz"},
        {P::SpeedLfo, 0.4375f, {{P::SynchroLfo, 1.0f}}, "Tempo"},
        {P::SpeedLfo, 0.0f, {{P::SynchroLfo, 1.0f}}, "Tempo/8.0"},
        {P::SpeedLfo, 0.5f, {{P::SynchroLfo, 0.0f}}, "5.00 Hz"},
        {P::Freq3Tracking, 1.0f, {{P::Synchro3Tracking, 1.0f}}, "Tempo*9.0"},
        {P::Freq3Tracking, 1.0f, {{P::Synchro3Tracking, 0.0f}}, "100.00 Hz"},
        {P::RateSequenceur, 0.375f, {{P::SynchroSequenceur, 1.0f}}, "Tempo/2.0"},
        {P::TimeLeftDelay, 0.5f, {{P::SynchroDelay, 0.0f}}, "200.00 ms"},
        {P::TimeRightDelay, 0.5f, {{P::SynchroDelay, 1.0f}}, "Tempo*2.0"},
        // Switches.
        {P::RangeOsc1, 0.1f, {}, "Low : 0.3 - 30 Hz"},
        {P::RangeOsc2, 0.5f, {}, "1 octave below"},
        {P::RangeOsc3, 0.9f, {}, "1 octaves above"},
        {P::SynchroOsc1, 1.0f, {}, "Synchro 2 -> 1"},
        {P::TypeFilter, 0.0f, {}, "Notch 12dB"},
        {P::TypeFilter, 0.9f, {}, "Low Pass 24 dB"},
        {P::StartEnveloppes, 0.0f, {}, "KeyBoard Trigg"},
        {P::ChoixTriggEnveloppes, 0.0f, {}, "S&H Trigg"},
        {P::Link3_4VoltageProcessor, 0.0f, {}, "Off"},
        {P::Link7VoltageProcessor, 1.0f, {}, "Link 7-8 -> 5-6"},
        {P::SynchroDelay, 1.0f, {}, "Midi Sync"},
        {P::SynchroSampleHold, 0.0f, {}, "Midi Sync"},
        {P::SwitchPas1Sequenceur, 0.0f, {}, "Bus 3 (reset/skip function)"},
        {P::SwitchPas16Sequenceur, 0.5f, {}, "Bus 2"},
        {P::SkipResetSequenceur, 1.0f, {}, "Skip"},
        {P::KeyboardHold, 0.0f, {}, "Keyboard Hold"},
        {P::A440Switch, 1.0f, {}, "On"},
        {P::LegatoOn, 0.0f, {}, "Retrigg"},
        {P::KeybAutoRepeat, 1.0f, {}, "Keyb Gate"},
        // Bender range.
        {P::CoarseBenderOsc, 0.0f, {}, "1 semi-tone"},
        {P::CoarseBenderOsc, 0.1f, {}, "5 semi-tones"},
        {P::CoarseBenderOsc, 0.5f, {}, "2 octaves"},
        {P::CoarseBenderOsc, 1.0f, {}, "4 octaves"},
        // Playing mode with the voice count.
        {P::MonoUniPoly, 0.0f, {}, "Polyphonic"},
        {P::MonoUniPoly, 0.5f, {{P::NbrVoices, 0.09375f}}, "Unison 1 Voices"},
        {P::MonoUniPoly, 0.5f, {{P::NbrVoices, 7.0f}}, "Unison 8 Voices"},
        {P::MonoUniPoly, 1.0f, {}, "Monophonic"},
    };
    expectTexts(cases);
}

TEST(ParameterTexts, CoarseTuneShowsHertzOnlyBelowASixthOfItsRangeSwitch) {
    const TextCase cases[] = {
        // Semitones from the middle of the knob, whatever the oscillator.
        {P::CoarseTuneOsc1, 0.5f, {{P::RangeOsc1, 0.5f}}, "+0 semi-tones"},
        {P::CoarseTuneOsc2, 1.0f, {{P::RangeOsc2, 0.5f}}, "+24 semi-tones"},
        {P::CoarseTuneOsc3, 0.0f, {{P::RangeOsc3, 0.5f}}, "-24 semi-tones"},
        // The lowest range below 1/6 shows hertz.
        {P::CoarseTuneOsc1, 0.5f, {{P::RangeOsc1, 0.1f}}, "1.0000 Hz"},
        {P::CoarseTuneOsc2, 1.0f, {{P::RangeOsc2, 0.0f}}, "30.0000 Hz"},
        // From 1/6 on the text shows semitones, although the engine plays its lowest range up to 0.2.
        {P::CoarseTuneOsc1, 0.5f, {{P::RangeOsc1, 1.0f / 6.0f}}, "+0 semi-tones"},
        {P::CoarseTuneOsc1, 0.5f, {{P::RangeOsc1, 0.19f}}, "+0 semi-tones"},
        // A stored value beyond any range never makes the conversion undefined.
        {P::CoarseTuneOsc1, 1e30f, {{P::RangeOsc1, 0.5f}}, "+2147483623 semi-tones"},
        {P::CoarseTuneOsc1, -1e30f, {{P::RangeOsc1, 0.5f}}, "-2147483672 semi-tones"},
    };
    expectTexts(cases);
}

TEST(ParameterTexts, NoiseColourAtExactlyAQuarterIsWhite) {
    const TextCase cases[] = {
        {P::CutofffNoise, 0.1f, {}, "Low Freq.Noise: 0.10"},
        {P::CutofffNoise, 0.25f, {}, "   White Noise: 0.25"},
        {P::CutofffNoise, 0.3f, {}, "    Pink Noise: 0.30"},
        {P::CutofffNoise, 0.5f, {}, "   White Noise: 0.50"},
    };
    expectTexts(cases);
}

TEST(ParameterTexts, FilterFmTuningMarksOnlyWhileTheInputIsPreWired) {
    const TextCase cases[] = {
        // Amount 0.1105 lies in the tuned window and below 0.111: the tuned window comes first.
        {P::AmountFm1Filter, 0.4105f, {}, "0.1105 (** Tuned **)"},
        {P::AmountFm1Filter, 0.4f, {}, "0.1000 ( --> Tuned )"},
        {P::AmountFm1Filter, 0.5f, {}, "0.2000 ( <-- Tuned )"},
        // A cord in the input (or no connection) shows the amount alone.
        {P::AmountFm1Filter, 0.4105f, {{P::InFm1Filter, 15.0f}}, "0.1105"},
        {P::AmountFm1Filter, 0.5f, {{P::InFm1Filter, -2.0f}}, "0.2000"},
    };
    expectTexts(cases);
}

TEST(ParameterTexts, SequencerFmWindowsInTheirWrittenOrder) {
    const TextCase cases[] = {
        // Free running: approaching a ratio, on it, then approaching the next one.
        {P::AmountFmSequenceur, 0.45f, {}, "0.1500 ( --> Frequency * 2 )"},
        {P::AmountFmSequenceur, 0.4666667f, {}, "0.1667 ( ==  Frequency * 2)"},
        {P::AmountFmSequenceur, 0.5f, {}, "0.2000 ( -->  Frequency * 3)"},
        {P::AmountFmSequenceur, 0.65f, {}, "0.4000 ( -->  Frequency * 6)"},
        {P::AmountFmSequenceur, 0.7f, {}, "0.5000 ( ==  Frequency * 8)"},
        {P::AmountFmSequenceur, 0.95f, {}, "0.9000"},
        // Tempo-synced: the ratio alone.
        {P::AmountFmSequenceur, 0.0f, {{P::SynchroSequenceur, 1.0f}}, "No Modulation"},
        {P::AmountFmSequenceur, 0.5f, {{P::SynchroSequenceur, 1.0f}}, "Frequency * 2"},
        {P::AmountFmSequenceur, 0.7f, {{P::SynchroSequenceur, 1.0f}}, "Frequency * 8"},
        {P::AmountFmSequenceur, 1.0f, {{P::SynchroSequenceur, 1.0f}}, "Frequency * 16"},
    };
    expectTexts(cases);
}

TEST(ParameterTexts, IdsWithoutValueTextGiveNoneAndAnEmptyBuffer) {
    const TextRecord record;
    const int withoutText[] = {
        P::SynchroOsc2, P::SynchroOsc3, P::SelectDcRingmod, P::SelectHqRingmod, P::Inv1_2VoltageProcessor,
        P::Inv7VoltageProcessor, P::OnDelay, P::OnChorus, P::Synchro1Tracking, P::Synchro4Tracking,
        P::Select16Sequenceur, P::SelectRandomSequenceur, P::SequencerStepButton, P::SequencerRunButton, P::SeqStart,
        P::GlideSwitch, P::InFm1Osc1, P::InFm1Filter, P::InLatchKeyboard, P::NbrVoices, P::FichierMenu,
        P::Courbe1Tracking, P::MidiChannel,
        // and ids outside the table
        265, 300, -1, INT_MIN, INT_MAX};
    for (int id : withoutText) EXPECT_EQ(record.text(id), "<none:>") << id;
}

TEST(ParameterTexts, LongNamesAreTheEditorsNamesAndEmptyForIdsWithoutOne) {
    const std::pair<int, const char*> cases[] = {
        {P::WidthOsc1, "Width Osc1"},
        {P::AmountAudioEnvFollow, "Amount Audio Env.Follow."},
        {P::SetPas1Sequenceur, "Sequencer Set Step 1"},
        {P::SetPas16Sequenceur, "Sequencer Set Step 16"},
        {P::Link3_4VoltageProcessor, "Linl 3-4 Volt. Proc."},
        {P::SwitchPas1Sequenceur, "Sequencer Bus Switch Step 1"},
        {P::SwitchPas16Sequenceur, "Sequencer Bus Switch Step 16"},
        {P::A440Switch, "A440 generation"},
        {P::MonoUniPoly, "Mode"},
        {P::KeybAutoRepeat, "Keyb. Repeat"},
    };
    for (const auto& [id, name] : cases) EXPECT_STREQ(parameterLongNameText(id), name) << id;
    const int withoutName[] = {P::SelectDcRingmod, P::SelectHqRingmod, P::InFm1Osc1, P::NbrVoices, P::FichierMenu,
                               P::MidiChannel, 300, -3};
    for (int id : withoutName) EXPECT_STREQ(parameterLongNameText(id), "") << id;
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
    const std::pair<int, const char*> names[] = {{P::AmountFm3Osc1, "AmnFM3O1"}, {-5, "Param -5"}, {118, "Param118"},
                                                 {12345, "P12345"}, {INT_MIN, "Param"}};
    for (const auto& [id, shown] : names) {
        Bounded name;
        formatParameterName(id, name.bytes, kHostParameterTextCapacity);
        EXPECT_STREQ(name.bytes, shown) << id;
        EXPECT_TRUE(name.untouchedFrom(kHostParameterTextCapacity)) << id;
    }
    Bounded valueText;
    ProgramRecord record;
    record.setParameter(P::Mixe1_2VoltageProcessor, -FLT_MAX);
    ASSERT_TRUE(formatParameterValueText(P::Mixe1_2VoltageProcessor, record, valueText.bytes, 64));
    EXPECT_EQ(std::strlen(valueText.bytes), 63u);
    EXPECT_TRUE(valueText.untouchedFrom(64));
}

TEST(ParameterTexts, PluginAnswersTheHostAndTheEditor) {
    plugintest::InProcess<> plugin;
    char text[256];
    plugin->getParameterName(P::WidthOsc1, text);
    EXPECT_STREQ(text, "WidthO1");
    plugin->getParameterName(118, text);
    EXPECT_STREQ(text, "Param118");
    plugin->getParameterName(P::VoiceDetune, text);
    EXPECT_STREQ(text, "VoicDetu");
    plugin->getParameterLabel(P::AmountFm3Osc1, text);
    EXPECT_STREQ(text, " %");
    plugin->setParameter(P::AmountPwmOsc1, 0.5f);
    plugin->getParameterDisplay(P::AmountPwmOsc1, text);
    EXPECT_STREQ(text, "0.5000");
    plugin->getParameterDisplay(P::Courbe2Tracking, text);  // a curve notice reads 0
    EXPECT_STREQ(text, "0.0000");

    // The editor's texts follow the record: step 1 of the sequencer at 0.75 is an octave up.
    plugin->setParameter(P::SetPas1Sequenceur, 0.75f);
    EXPECT_STREQ(plugin->getParameterValueText(P::SetPas1Sequenceur), "0.7500 : +12 semi-tone");
    EXPECT_EQ(plugin->getParameterValueText(P::SynchroOsc2), nullptr);
    // One buffer for both texts: a long name, then a value text, leaves only the value text.
    const char* name = plugin->getParameterLongName(P::SetPas1Sequenceur);
    const char* value = plugin->getParameterValueText(P::SetPas1Sequenceur);
    EXPECT_EQ(name, value);
    EXPECT_STREQ(name, "0.7500 : +12 semi-tone");

    // Another thread has a buffer of its own: its texts never overwrite this thread's.
    const char* mine = plugin->getParameterLongName(P::CoarseTuneOsc1);
    const char* theirs = nullptr;
    std::thread other([&] { theirs = plugin->getParameterLongName(P::TuneGeneral); });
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
