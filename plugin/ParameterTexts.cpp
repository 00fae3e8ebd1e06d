#include "ParameterTexts.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "Numeric.h"
#include "ParameterTable.h"
#include "ParameterTapers.h"
#include "ProgramRecord.h"

namespace trelmon {

namespace {

// A text written into a caller's buffer, never past its end and always terminated. Numbers go
// through to_chars, which knows no locale.
class TextOut {
public:
    TextOut(char* out, std::size_t size) noexcept : out_(out), size_(size) {
        if (out_ && size_ > 0) out_[0] = '\0';
    }

    TextOut& text(std::string_view s) noexcept {
        for (char c : s) put(c);
        return *this;
    }
    // Fixed notation with the given number of decimals, as "%.<n>f" writes it.
    TextOut& fixed(double value, int decimals) noexcept {
        char digits[400];  // the widest double in fixed notation, with its decimals
        const auto result = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
        if (result.ec == std::errc()) text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
        return *this;
    }
    // A whole number; with withSign a "+" before values from 0 up, as "%+d" writes it.
    TextOut& integer(long long value, bool withSign = false) noexcept {
        if (withSign && value >= 0) put('+');
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof digits, value);
        if (result.ec == std::errc()) text(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
        return *this;
    }

private:
    void put(char c) noexcept {
        if (!out_ || length_ + 1 >= size_) return;
        out_[length_++] = c;
        out_[length_] = '\0';
    }

    char* out_;
    std::size_t size_;
    std::size_t length_ = 0;
};

struct NamedId {
    std::int16_t id;
    const char* name;
};

// clang-format off
constexpr NamedId kShortNames[] = {
    {0, "WidthO1"}, {1, "FinTunO1"}, {2, "CoaTunO1"}, {3, "AmnFM1O1"}, {4, "AmnFM2O1"}, {5, "AmnFM3O1"},
    {6, "AmnFM4O1"}, {7, "AmnPWMO1"}, {8, "WidthO2"}, {9, "FinTunO2"}, {10, "CoaTunO2"}, {11, "AmnFM1O2"},
    {12, "AmnFM2O2"}, {13, "AmnFM3O2"}, {14, "AmnFM4O2"}, {15, "AmnPWMO2"}, {16, "WidthO3"}, {17, "FinTunO3"},
    {18, "CoaTunO3"}, {19, "AmnFM1O3"}, {20, "AmnFM2O3"}, {21, "AmnFM3O3"}, {22, "AmnFM4O3"}, {23, "AmnPWMO3"},
    {24, "TuneFil"}, {25, "CoarFil"}, {26, "ResFil"}, {27, "NotcFil"}, {28, "AmIn1Fil"}, {29, "AmIn2Fil"},
    {30, "AmIn3Fil"}, {31, "AmIn4Fil"}, {32, "AmIn5Fil"}, {33, "AmFm1Fil"}, {34, "AmFm2Fil"}, {35, "AmFm3Fil"},
    {36, "AttEnv1"}, {37, "DecEnv1"}, {38, "SusEnv1"}, {39, "RelEnv1"}, {40, "AttEnv2"}, {41, "RelEnv2"},
    {42, "AmIn1Vca"}, {43, "AmIn2Vca"}, {44, "AmAmLVca"}, {45, "AmAmEVca"}, {46, "AmIn1Mix"}, {47, "AmIn2Mix"},
    {48, "PanMix"}, {49, "AmLefRev"}, {50, "AmRigRev"}, {51, "AmAudE.F"}, {52, "AmAud1RM"}, {53, "AmAud2RM"},
    {54, "TimbNois"}, {55, "LevNois"}, {56, "LevS&H"}, {57, "RatS&H"}, {58, "Mix12VP"}, {59, "Mix34VP"},
    {60, "Mix56VP"}, {61, "Lev7VP"}, {62, "Lag12VP"}, {63, "Lag34VP"}, {64, "Lag56VP"}, {65, "Lag7VP"},
    {66, "AM12VP"}, {67, "AM34P"}, {68, "AM56VP"}, {69, "AM7VP"}, {70, "AmInTr1"}, {71, "AmInTr2"},
    {72, "AmInTr3"}, {73, "AmInTr4"}, {74, "SmootTr1"}, {75, "SmootTr2"}, {76, "SmootTr3"}, {77, "SmootTr4"},
    {78, "FreqTr1"}, {79, "FreqTr2"}, {80, "FreqTr3"}, {81, "FreqTr4"}, {82, "SpeedLfo"}, {83, "DepthVib"},
    {84, "DelayVib"}, {85, "AmtAMLfo"}, {86, "RateChor"}, {87, "DeptChor"}, {88, "DryWChor"}, {89, "FeedLDel"},
    {90, "FeedRDel"}, {91, "DryWeDel"}, {92, "Step1Seq"}, {93, "Step2Seq"}, {94, "Step3Seq"}, {95, "Step4Seq"},
    {96, "Step5Seq"}, {97, "Step6Seq"}, {98, "Step7Seq"}, {99, "Step8Seq"}, {100, "Step9Seq"}, {101, "Ste10Seq"},
    {102, "Ste11Seq"}, {103, "Ste12Seq"}, {104, "Ste13Seq"}, {105, "Ste14Seq"}, {106, "Ste15Seq"},
    {107, "Ste16Seq"}, {108, "RateSeq"}, {109, "AmFMSeq"}, {110, "AmPWSeq"}, {111, "WidthSeq"},
    {112, "Portamen"}, {113, "AmExtAud"}, {114, "PitchBnd"}, {115, "WheelMod"}, {116, "GenVol"},
    {117, "GenTune"}, {171, "VoicDetu"},
};

constexpr NamedId kLongNames[] = {
    {0, "Width Osc1"}, {1, "Fine Tune Osc1"}, {2, "Coarse Tune Osc1"}, {3, "Amount FM1 Osc1"},
    {4, "Amount FM2 Osc1"}, {5, "Amount FM3 Osc1"}, {6, "Amount FM4 Osc1"}, {7, "Amount PWM Osc1"},
    {8, "Width Osc2"}, {9, "Fine Tune Osc2"}, {10, "Coarse Tune Osc2"}, {11, "Amount FM1 Osc2"},
    {12, "Amount FM2 Osc2"}, {13, "Amount FM3 Osc2"}, {14, "Amount FM4 Osc2"}, {15, "Amount PWM Osc2"},
    {16, "Width Osc3"}, {17, "Fine Tune Osc3"}, {18, "Coarse Tune Osc3"}, {19, "Amount FM1 Osc3"},
    {20, "Amount FM2 Osc3"}, {21, "Amount FM3 Osc3"}, {22, "Amount FM4 Osc3"}, {23, "Amount PWM Osc3"},
    {24, "Fine Tune Filter"}, {25, "Coarse Tune Filter"}, {26, "Resonance Filter"},
    {27, "Notch Frequency Filter"}, {28, "Amount Audio In1 Filter"}, {29, "Amount Audio In2 Filter"},
    {30, "Amount Audio In3 Filter"}, {31, "Amount Audio In4 Filter"}, {32, "Amount Audio In5 Filter"},
    {33, "Amount FM1 Filter"}, {34, "Amount FM2 Filter"}, {35, "Amount FM3 Filter"}, {36, "Attack Envelope1"},
    {37, "Decay Envelope1"}, {38, "Sustain Envelope1"}, {39, "Release Envelope1"}, {40, "Attack Envelope2"},
    {41, "Release Envelope2"}, {42, "Amount Audio1 Vca"}, {43, "Amount Audio2 Vca"},
    {44, "Amount Am Lin. Vca"}, {45, "Amount Am Exp. Vca"}, {46, "Amount Audio1 Mixer"},
    {47, "Amount Audio2 Mixer"}, {48, "Panoramic Mixer"}, {49, "Amount Left Reverb"},
    {50, "Amount Right Reverb"}, {51, "Amount Audio Env.Follow."}, {52, "Amount Audio1 Ring Mod."},
    {53, "Amount Audio2 Ring Mod."}, {54, "Timbral Noise"}, {55, "Level Noise"}, {56, "Level Sample&Hold"},
    {57, "Rate Sample&Hold"}, {58, "Mixe In 1-2 Volt. Proc."}, {59, "Mixe In 3-4 Volt. Proc."},
    {60, "Mixe In 5-6 Volt. Proc."}, {61, "Mixe In 7-8 Volt. Proc."}, {62, "Lag In 1-2 Volt. Proc."},
    {63, "Lag In 3-4 Volt. Proc."}, {64, "Lag In 5-6 Volt. Proc."}, {65, "Lag In 7-8 Volt. Proc."},
    {66, "Amount AM 1-2 Volt. Proc."}, {67, "Amount AM 3-4 Volt. Proc."}, {68, "Amount AM 5-6 Volt. Proc."},
    {69, "Amount AM 7-8 Volt. Proc."}, {70, "Amount In Tracking1"}, {71, "Amount In Tracking2"},
    {72, "Amount In Tracking3"}, {73, "Amount In Tracking4"}, {74, "Smooth Tracking1"},
    {75, "Smooth Tracking2"}, {76, "Smooth Tracking3"}, {77, "Smooth Tracking4"}, {78, "Frequency Tracking1"},
    {79, "Frequency Tracking2"}, {80, "Frequency Tracking3"}, {81, "Frequency Tracking4"}, {82, "Lfo Speed"},
    {83, "Vibrato Depth"}, {84, "Vibrato Delay"}, {85, "Amount AM Lfo"}, {86, "Chorus Rate"},
    {87, "Chorus Depth"}, {88, "Chorus Dry/Wet"}, {89, "Delay FeedBack Left"}, {90, "Delay FeedBack Right"},
    {91, "Delay Dry/Wet"},
    {92, "Sequencer Set Step 1"}, {93, "Sequencer Set Step 2"}, {94, "Sequencer Set Step 3"},
    {95, "Sequencer Set Step 4"}, {96, "Sequencer Set Step 5"}, {97, "Sequencer Set Step 6"},
    {98, "Sequencer Set Step 7"}, {99, "Sequencer Set Step 8"}, {100, "Sequencer Set Step 9"},
    {101, "Sequencer Set Step 10"}, {102, "Sequencer Set Step 11"}, {103, "Sequencer Set Step 12"},
    {104, "Sequencer Set Step 13"}, {105, "Sequencer Set Step 14"}, {106, "Sequencer Set Step 15"},
    {107, "Sequencer Set Step 16"},
    {108, "Sequencer Rate"}, {109, "Sequencer Amount FM"}, {110, "Sequencer Amount PWM"},
    {111, "Sequencer Pulse Width"}, {112, "Portamento Time"}, {113, "Amount External Audio"},
    {114, "Pitch Bend Wheel"}, {115, "Modulation Wheel"}, {116, "General Volume"}, {117, "General Tune"},
    {118, "Range Osc1"}, {119, "Synchronisation Osc1"}, {120, "Range Osc2"}, {121, "Synchronisation Osc2"},
    {122, "Range Osc3"}, {123, "Synchronisation Osc3"}, {124, "Type Filter"}, {125, "Start Envelope"},
    {126, "Envelope Trigg Choice"}, {129, "Linl 3-4 Volt. Proc."}, {130, "Linl 5-6 Volt. Proc."},
    {131, "Linl 7-8 Volt. Proc."}, {136, "Delay Time Left"}, {137, "Delay Time Right"}, {138, "Delay Mode"},
    {141, "Lfo Mode"}, {142, "Mode Sample&Hold"},
    {147, "Sequencer Bus Switch Step 1"}, {148, "Sequencer Bus Switch Step 2"},
    {149, "Sequencer Bus Switch Step 3"}, {150, "Sequencer Bus Switch Step 4"},
    {151, "Sequencer Bus Switch Step 5"}, {152, "Sequencer Bus Switch Step 6"},
    {153, "Sequencer Bus Switch Step 7"}, {154, "Sequencer Bus Switch Step 8"},
    {155, "Sequencer Bus Switch Step 9"}, {156, "Sequencer Bus Switch Step 10"},
    {157, "Sequencer Bus Switch Step 11"}, {158, "Sequencer Bus Switch Step 12"},
    {159, "Sequencer Bus Switch Step 13"}, {160, "Sequencer Bus Switch Step 14"},
    {161, "Sequencer Bus Switch Step 15"}, {162, "Sequencer Bus Switch Step 16"},
    {165, "Sequencer Mode"}, {169, "Bus 3 Mode"}, {171, "Voice Detune"}, {172, "Keyboard Hold"},
    {174, "Portamento"}, {175, "Playing Mode"}, {176, "A440 generation"}, {177, "Osc. Coarse Bender"},
    {253, "Mode"}, {255, "Keyb. Repeat"},
};
// clang-format on

// The names by id, built once from the lists above.
constexpr std::array<const char*, kParameterCount> namesById(const NamedId* names, std::size_t count) {
    std::array<const char*, kParameterCount> byId{};
    for (std::size_t i = 0; i < count; ++i) byId[static_cast<std::size_t>(names[i].id)] = names[i].name;
    return byId;
}
constexpr std::array<const char*, kParameterCount> kShortNameOfId = namesById(kShortNames, std::size(kShortNames));
constexpr std::array<const char*, kParameterCount> kLongNameOfId = namesById(kLongNames, std::size(kLongNames));

// The texts of a switch, one per position: 2 positions are read against 0.5, 3 against 1/3 and
// 2/3, 5 against 0.2, 0.4, 0.6 and 0.8.
struct ChoiceTexts {
    int positions;
    std::array<const char*, 5> texts;
};

// clang-format off
constexpr ChoiceTexts kRangeTexts{5, {"Low : 0.3 - 30 Hz", "2 octaves below", "1 octave below", "Tuned", "1 octaves above"}};
constexpr ChoiceTexts kSynchroTexts{2, {"Synchro Off", "Synchro 2 -> 1"}};
constexpr ChoiceTexts kFilterTypeTexts{5, {"Notch 12dB", "Band Pass 12 dB", "High Pass 12 dB", "Low Pass 12 dB", "Low Pass 24 dB"}};
// The start button shows the trigger texts, the other way round from the trigger choice.
constexpr ChoiceTexts kStartEnvelopeTexts{2, {"KeyBoard Trigg", "S&H Trigg"}};
constexpr ChoiceTexts kTriggerChoiceTexts{2, {"S&H Trigg", "KeyBoard Trigg"}};
constexpr ChoiceTexts kLink34Texts{2, {"Off", "Link 3-4 -> 1-2"}};
constexpr ChoiceTexts kLink56Texts{2, {"Off", "Link 5-6 -> 3-4"}};
constexpr ChoiceTexts kLink78Texts{2, {"Off", "Link 7-8 -> 5-6"}};
constexpr ChoiceTexts kFreeOrSyncTexts{2, {"free", "Midi Sync"}};
// The sample and hold follows the tempo below 0.5.
constexpr ChoiceTexts kSyncOrFreeTexts{2, {"Midi Sync", "free"}};
constexpr ChoiceTexts kBusSwitchTexts{3, {"Bus 3 (reset/skip function)", "Bus 2", "Bus 1"}};
constexpr ChoiceTexts kBus3ModeTexts{3, {"Reset", "Off", "Skip"}};
constexpr ChoiceTexts kKeyboardHoldTexts{2, {"Keyboard Hold", "Off"}};
constexpr ChoiceTexts kOffOnTexts{2, {"Off", "On"}};
constexpr ChoiceTexts kRetriggLegatoTexts{2, {"Retrigg", "Legato"}};
constexpr ChoiceTexts kKeyboardRepeatTexts{3, {"On", "Off", "Keyb Gate"}};
// clang-format on

int choicePosition(int positions, float v) {
    switch (positions) {
    case 2:
        return v < 0.5f ? 0 : 1;
    case 3:
        return v < 1.0f / 3.0f ? 0 : v < 2.0f / 3.0f ? 1 : 2;
    default:
        return v < 0.2f ? 0 : v < 0.4f ? 1 : v < 0.6f ? 2 : v < 0.8f ? 3 : 4;
    }
}

enum class TextKind : std::uint8_t {
    None,
    Width,           // WidthTaper, 2 decimals
    FineTune,        // FineTuneTaper, 4 decimals
    CoarseTune,      // hertz in the oscillator's lowest range (the partner), semitones otherwise
    Amount,          // AmountTaper, 4 decimals
    Cutoff,          // cutoff times fine tune of the filter, in hertz
    Resonance,       // the steep curve in the fifth filter type (the partner)
    Notch,           // NotchTaper, marked in the middle of the knob
    FilterFm1,       // AmountTaper, with the tuning marks while the input is pre-wired (the partner)
    Attack,          // milliseconds
    Decay,
    Release,
    Lag,
    Plain,           // the value itself, 4 decimals
    Pan,             // left and right shares
    Noise,           // the noise colour by range of the value
    TempoWhenOff,    // the tempo text while the partner switch is below 0.5, else the rate text
    TempoWhenOn,     // the tempo text while the partner switch is 0.5 or more, else the rate text
    VoltageMix,      // the two input shares of a voltage-processor mixer
    Bipolar,         // BipolarTaper, 4 decimals
    VibratoDelay,    // TimeTaper, milliseconds
    ChorusRate,      // LowFrequencyTaper, hertz
    DryWet,          // DryWetTaper, 4 decimals
    SequencerStep,   // the value and its semitone
    SequencerFm,     // the musical windows of the sequencer's FM amount
    SequencerWidth,  // SequencerWidthTaper, 4 decimals
    PitchBend,       // -1 to 1
    Volume,          // decibels
    Choice,          // a switch: one text per position
    DelayTime,       // the tempo text while the delay follows the tempo (the partner), else milliseconds
    BenderRange,     // semitones and octaves
    PlayMode,        // poly, unison with its voice count (the partner), mono
};

struct ValueTextRun {
    std::int16_t first;
    std::int16_t last;
    TextKind kind;
    std::int16_t partner = -1;              // the other parameter the text depends on
    const ChoiceTexts* choice = nullptr;    // the texts of a switch
};

// clang-format off
constexpr ValueTextRun kValueTextRuns[] = {
    {0, 0, TextKind::Width}, {8, 8, TextKind::Width}, {16, 16, TextKind::Width},
    {1, 1, TextKind::FineTune}, {9, 9, TextKind::FineTune}, {17, 17, TextKind::FineTune}, {117, 117, TextKind::FineTune},
    {2, 2, TextKind::CoarseTune, 118}, {10, 10, TextKind::CoarseTune, 120}, {18, 18, TextKind::CoarseTune, 122},
    {3, 7, TextKind::Amount}, {11, 15, TextKind::Amount}, {19, 23, TextKind::Amount}, {28, 32, TextKind::Amount},
    {34, 35, TextKind::Amount}, {42, 47, TextKind::Amount}, {49, 50, TextKind::Amount}, {52, 53, TextKind::Amount},
    {85, 85, TextKind::Amount}, {113, 113, TextKind::Amount},
    {24, 25, TextKind::Cutoff},
    {26, 26, TextKind::Resonance, 124},
    {27, 27, TextKind::Notch},
    {33, 33, TextKind::FilterFm1, 198},
    {36, 36, TextKind::Attack}, {40, 40, TextKind::Attack},
    {37, 37, TextKind::Decay},
    {39, 39, TextKind::Release}, {41, 41, TextKind::Release},
    {51, 51, TextKind::Lag},
    {38, 38, TextKind::Plain}, {55, 56, TextKind::Plain}, {62, 65, TextKind::Plain}, {74, 77, TextKind::Plain},
    {83, 83, TextKind::Plain}, {87, 87, TextKind::Plain}, {89, 90, TextKind::Plain}, {112, 112, TextKind::Plain},
    {115, 115, TextKind::Plain}, {171, 171, TextKind::Plain},
    {48, 48, TextKind::Pan},
    {54, 54, TextKind::Noise},
    {57, 57, TextKind::TempoWhenOff, 142},
    {58, 61, TextKind::VoltageMix},
    {66, 73, TextKind::Bipolar}, {110, 110, TextKind::Bipolar},
    {78, 78, TextKind::TempoWhenOn, 143}, {79, 79, TextKind::TempoWhenOn, 144},
    {80, 80, TextKind::TempoWhenOn, 145}, {81, 81, TextKind::TempoWhenOn, 146},
    {82, 82, TextKind::TempoWhenOn, 141},
    {84, 84, TextKind::VibratoDelay},
    {86, 86, TextKind::ChorusRate},
    {88, 88, TextKind::DryWet}, {91, 91, TextKind::DryWet},
    {92, 107, TextKind::SequencerStep},
    {108, 108, TextKind::TempoWhenOn, 165},
    {109, 109, TextKind::SequencerFm, 165},
    {111, 111, TextKind::SequencerWidth},
    {114, 114, TextKind::PitchBend},
    {116, 116, TextKind::Volume},
    {118, 118, TextKind::Choice, -1, &kRangeTexts}, {120, 120, TextKind::Choice, -1, &kRangeTexts},
    {122, 122, TextKind::Choice, -1, &kRangeTexts},
    {119, 119, TextKind::Choice, -1, &kSynchroTexts},
    {124, 124, TextKind::Choice, -1, &kFilterTypeTexts},
    {125, 125, TextKind::Choice, -1, &kStartEnvelopeTexts},
    {126, 126, TextKind::Choice, -1, &kTriggerChoiceTexts},
    {129, 129, TextKind::Choice, -1, &kLink34Texts}, {130, 130, TextKind::Choice, -1, &kLink56Texts},
    {131, 131, TextKind::Choice, -1, &kLink78Texts},
    {136, 137, TextKind::DelayTime, 138},
    {138, 138, TextKind::Choice, -1, &kFreeOrSyncTexts}, {141, 141, TextKind::Choice, -1, &kFreeOrSyncTexts},
    {165, 165, TextKind::Choice, -1, &kFreeOrSyncTexts},
    {142, 142, TextKind::Choice, -1, &kSyncOrFreeTexts},
    {147, 162, TextKind::Choice, -1, &kBusSwitchTexts},
    {169, 169, TextKind::Choice, -1, &kBus3ModeTexts},
    {172, 172, TextKind::Choice, -1, &kKeyboardHoldTexts},
    {174, 174, TextKind::Choice, -1, &kOffOnTexts}, {176, 176, TextKind::Choice, -1, &kOffOnTexts},
    {175, 175, TextKind::Choice, -1, &kRetriggLegatoTexts},
    {177, 177, TextKind::BenderRange},
    {253, 253, TextKind::PlayMode, 254},
    {255, 255, TextKind::Choice, -1, &kKeyboardRepeatTexts},
};
// clang-format on

constexpr std::array<std::int16_t, kParameterCount> makeValueTextRunOfId() {
    std::array<std::int16_t, kParameterCount> runOfId{};
    for (auto& run : runOfId) run = -1;
    for (std::size_t r = 0; r < std::size(kValueTextRuns); ++r)
        for (int id = kValueTextRuns[r].first; id <= kValueTextRuns[r].last; ++id)
            runOfId[static_cast<std::size_t>(id)] = static_cast<std::int16_t>(r);
    return runOfId;
}
constexpr bool valueTextRunsDoNotOverlap() {
    std::array<int, kParameterCount> hits{};
    for (const ValueTextRun& run : kValueTextRuns)
        for (int id = run.first; id <= run.last; ++id) ++hits[static_cast<std::size_t>(id)];
    for (int hit : hits)
        if (hit > 1) return false;
    return true;
}
static_assert(valueTextRunsDoNotOverlap(), "every id has at most one value text");
constexpr std::array<std::int16_t, kParameterCount> kValueTextRunOfId = makeValueTextRunOfId();

// The windows into which the sequencer's FM amount snaps when it follows its own rate: below the
// first bound of each pair the amount is approaching the musical ratio, up to the second it is on it.
struct FmWindow {
    float bound;
    bool inclusive;  // "up to" (<=) rather than "below" (<)
    const char* suffix;
};
// clang-format off
constexpr FmWindow kFreeFmWindows[] = {
    {0.1616667f, true, " ( --> Frequency * 2 )"}, {0.1716667f, false, " ( ==  Frequency * 2)"},
    {0.25916f, true, " ( -->  Frequency * 3)"},   {0.26916f, false, " ( ==  Frequency * 3)"},
    {0.3283333f, true, " ( --> Frequency * 4)"},  {0.3383333f, false, " ( ==  Frequency * 4)"},
    {0.425827f, true, " ( -->  Frequency * 6)"},  {0.435827f, false, " ( ==  Frequency * 6)"},
    {0.495f, true, " ( --> Frequency * 8)"},      {0.505f, false, " ( ==  Frequency * 8)"},
    {0.6616667f, true, " ( --> Frequency * 16)"}, {0.6716667f, false, " ( ==  Frequency * 16)"},
};
// In tempo-synced mode the amount is one of the ratios: the first window below whose bound it lies.
struct SyncedFmStep {
    float below;
    const char* text;
};
constexpr SyncedFmStep kSyncedFmSteps[] = {
    {0.0833f, "No Modulation"}, {0.215f, "Frequency * 2"}, {0.2987f, "Frequency * 3"},
    {0.3804f, "Frequency * 4"}, {0.4654f, "Frequency * 6"}, {0.583f, "Frequency * 8"},
};
// clang-format on
constexpr const char* kSyncedFmTop = "Frequency * 16";

void rateText(TextOut& out, float v) {
    out.fixed(applyTaper(RateTaper, v), 2).text(" Hz");
}

void tempoText(TextOut& out, float v) {
    const float r = ratioStep(v);
    if (r < 0.0f)
        out.text("Tempo/").fixed(-r, 1);
    else if (r == 1.0f)
        out.text("Tempo");
    else
        out.text("Tempo*").fixed(r, 1);
}

void sequencerFmText(TextOut& out, float v, bool synced) {
    const float a = applyTaper(AmountTaper, v);
    if (synced) {
        for (const SyncedFmStep& step : kSyncedFmSteps)
            if (a < step.below) {
                out.text(step.text);
                return;
            }
        out.text(kSyncedFmTop);
        return;
    }
    out.fixed(a, 4);
    // Tested in this order: the first window that holds the amount names it.
    for (const FmWindow& window : kFreeFmWindows)
        if (window.inclusive ? a <= window.bound : a < window.bound) {
            out.text(window.suffix);
            return;
        }
}

// Whole numbers from stored floats: truncated (or rounded, halves away from zero) with
// saturation, so no stored value, however large or not a number, is undefined to convert.
long long truncated(float x) {
    return saturatingTrunc<int>(x);
}
long long rounded(float x) {
    return saturatingTrunc<int>(std::round(x));
}

void writeValueText(TextOut& out, const ValueTextRun& run, int id, const ProgramRecord& record) {
    const float v = record.parameter(id);
    const float partner = run.partner >= 0 ? record.parameter(run.partner) : 0.0f;
    switch (run.kind) {
    case TextKind::None:
        break;
    case TextKind::Width:
        out.fixed(applyTaper(WidthTaper, v), 2);
        break;
    case TextKind::FineTune:
        out.fixed(applyTaper(FineTuneTaper, v), 4);
        break;
    case TextKind::CoarseTune:
        if (partner < 1.0f / 6.0f)
            out.fixed(applyTaper(LowFrequencyTaper, v), 4).text(" Hz");
        else
            out.integer(truncated(48.0f * v) - 24, true).text(" semi-tones");
        break;
    case TextKind::Amount:
        out.fixed(applyTaper(AmountTaper, v), 4);
        break;
    case TextKind::Cutoff: {
        const float cutoff = applyTaper(CutoffTaper, record.parameter(25)) * applyTaper(FineTuneTaper, record.parameter(24));
        out.fixed(cutoff, 4).text(" Hz");
        break;
    }
    case TextKind::Resonance: {
        const float resonance = partner < 0.8f ? applyTaper(ResonanceTaper, v) : applyTaper(SteepResonanceTaper, v);
        out.fixed(resonance * 0.05f, 2);
        break;
    }
    case TextKind::Notch:
        out.fixed(applyTaper(NotchTaper, v), 4);
        if (v > 0.495f && v < 0.505f) out.text(" (Notch)");
        break;
    case TextKind::FilterFm1: {
        const float a = applyTaper(AmountTaper, v);
        out.fixed(a, 4);
        // Only while the input takes its pre-wired source do the marks mean the key tracking.
        if (partner == -1.0f) {
            if (a > 0.11f && a < 0.112f)
                out.text(" (** Tuned **)");
            else if (a < 0.111f)
                out.text(" ( --> Tuned )");
            else
                out.text(" ( <-- Tuned )");
        }
        break;
    }
    case TextKind::Attack:
        out.fixed(applyTaper(AttackTaper, v), 2).text(" mS");
        break;
    case TextKind::Decay:
        out.fixed(applyTaper(DecayTaper, v), 2).text(" mS");
        break;
    case TextKind::Release:
        out.fixed(applyTaper(ReleaseTaper, v), 2).text(" mS");
        break;
    case TextKind::Lag:
        out.fixed(applyTaper(LagTaper, v), 2).text(" mS");
        break;
    case TextKind::Plain:
        out.fixed(v, 4);
        break;
    case TextKind::Pan: {
        const float p = applyTaper(PanTaper, v);
        out.text("Left:").fixed(1.0f - p, 2).text(" Right:").fixed(p, 2);
        break;
    }
    case TextKind::Noise:
        // Exactly 0.25 is neither below it nor strictly above it: it shows the white noise.
        if (v < 0.25f)
            out.text("Low Freq.Noise: ");
        else if (v > 0.25f && v < 0.5f)
            out.text("    Pink Noise: ");
        else
            out.text("   White Noise: ");
        out.fixed(v, 2);
        break;
    case TextKind::TempoWhenOff:
        if (partner < 0.5f)
            tempoText(out, v);
        else
            rateText(out, v);
        break;
    case TextKind::TempoWhenOn:
        if (partner >= 0.5f)
            tempoText(out, v);
        else
            rateText(out, v);
        break;
    case TextKind::VoltageMix: {
        const int first = 2 * (id - 58) + 1;
        out.text("In ").integer(first).text(":").fixed(1.0f - v, 4);
        out.text(" , In ").integer(first + 1).text(":").fixed(v, 4);
        break;
    }
    case TextKind::Bipolar:
        out.fixed(applyTaper(BipolarTaper, v), 4);
        break;
    case TextKind::VibratoDelay:
        out.fixed(applyTaper(TimeTaper, v), 2).text(" ms");
        break;
    case TextKind::ChorusRate:
        out.fixed(applyTaper(LowFrequencyTaper, v), 2).text(" Hz");
        break;
    case TextKind::DryWet:
        out.fixed(applyTaper(DryWetTaper, v), 4);
        break;
    case TextKind::SequencerStep:
        out.fixed(v, 4).text(" : ").integer(rounded(48.0f * v - 24.0f), true).text(" semi-tone");
        break;
    case TextKind::SequencerFm:
        sequencerFmText(out, v, partner >= 0.5f);
        break;
    case TextKind::SequencerWidth:
        out.fixed(applyTaper(SequencerWidthTaper, v), 4);
        break;
    case TextKind::PitchBend:
        out.fixed(2.0f * v - 1.0f, 4);
        break;
    case TextKind::Volume:
        out.fixed(applyTaper(VolumeTaper, v), 2).text(" dB");
        break;
    case TextKind::Choice:
        out.text(run.choice->texts[static_cast<std::size_t>(choicePosition(run.choice->positions, v))]);
        break;
    case TextKind::DelayTime:
        if (partner >= 0.5f)
            tempoText(out, v);
        else
            out.fixed(applyTaper(TimeTaper, v), 2).text(" ms");
        break;
    case TextKind::BenderRange: {
        const long long n = truncated(47.0f * v) + 1;
        switch (n) {
        case 1: out.integer(n).text(" semi-tone"); break;
        case 12: out.text("1 octave"); break;
        case 24: out.text("2 octaves"); break;
        case 36: out.text("3 octaves"); break;
        case 48: out.text("4 octaves"); break;
        default: out.integer(n).text(" semi-tones"); break;
        }
        break;
    }
    case TextKind::PlayMode:
        if (v < 1.0f / 3.0f)
            out.text("Polyphonic");
        else if (v < 2.0f / 3.0f)
            out.text("Unison ").integer(truncated(partner + 1.0f)).text(" Voices");
        else
            out.text("Monophonic");
        break;
    }
}

// The editor's text buffer of the calling thread.
thread_local char tTextBuffer[kParameterTextBufferSize];

}  // namespace

const char* shortParameterName(int id) noexcept {
    return isParameterId(id) ? kShortNameOfId[static_cast<std::size_t>(id)] : nullptr;
}

const char* longParameterName(int id) noexcept {
    return isParameterId(id) ? kLongNameOfId[static_cast<std::size_t>(id)] : nullptr;
}

void formatParameterName(int id, char* out, std::size_t size) noexcept {
    TextOut text(out, size);
    if (const char* name = shortParameterName(id))
        text.text(name);
    else
        text.text("Param ").integer(id);
}

void formatParameterLabel(char* out, std::size_t size) noexcept {
    TextOut(out, size).text(" %");
}

void formatParameterDisplay(float value, char* out, std::size_t size) noexcept {
    TextOut(out, size).fixed(value, 4);
}

bool formatParameterValueText(int id, const ProgramRecord& record, char* out, std::size_t size) noexcept {
    TextOut text(out, size);
    if (!isParameterId(id)) return false;
    const std::int16_t run = kValueTextRunOfId[static_cast<std::size_t>(id)];
    if (run < 0) return false;
    writeValueText(text, kValueTextRuns[static_cast<std::size_t>(run)], id, record);
    return true;
}

const char* parameterLongNameText(int id) noexcept {
    const char* name = longParameterName(id);
    TextOut(tTextBuffer, sizeof tTextBuffer).text(name ? name : "");
    return tTextBuffer;
}

const char* parameterValueText(int id, const ProgramRecord& record) noexcept {
    return formatParameterValueText(id, record, tTextBuffer, sizeof tTextBuffer) ? tTextBuffer : nullptr;
}

}  // namespace trelmon
