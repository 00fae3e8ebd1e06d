// The names and value texts of the parameters: the 8-character names that hosts show for their
// 118 parameters, the long names that the editor shows in its popups and MIDI-learn windows, and
// the value of each control in the engine's units (hertz, milliseconds, semitones, decibels,
// switch positions) rendered from the stored values of the program record.
//
// Every text is written with a bound: nothing passes the size a caller gives, and numbers are
// written without any locale, so a host that changed the process's locale still gets "0.5000".
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace trelmon {

class ProgramRecord;

enum class ValueTextKind : std::uint8_t {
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

// The texts of a switch, one per position: 2 positions are read against 0.5, 3 against 1/3 and
// 2/3, 5 against 0.2, 0.4, 0.6 and 0.8.
struct ChoiceTexts {
    int positions;
    std::array<const char*, 5> texts;
};

// How the value text of one parameter is written (its column of the parameter table).
struct ValueText {
    ValueTextKind kind = ValueTextKind::None;
    std::int16_t partner = -1;            // the other parameter the text depends on
    const ChoiceTexts* choice = nullptr;  // the texts of a switch
};

constexpr ValueText choiceText(const ChoiceTexts& texts) {
    return {ValueTextKind::Choice, -1, &texts};
}

// clang-format off
inline constexpr ChoiceTexts kRangeTexts{5, {"Low : 0.3 - 30 Hz", "2 octaves below", "1 octave below", "Tuned", "1 octaves above"}};
inline constexpr ChoiceTexts kSynchroTexts{2, {"Synchro Off", "Synchro 2 -> 1"}};
inline constexpr ChoiceTexts kFilterTypeTexts{5, {"Notch 12dB", "Band Pass 12 dB", "High Pass 12 dB", "Low Pass 12 dB", "Low Pass 24 dB"}};
// The start button shows the trigger texts, the other way round from the trigger choice.
inline constexpr ChoiceTexts kStartEnvelopeTexts{2, {"KeyBoard Trigg", "S&H Trigg"}};
inline constexpr ChoiceTexts kTriggerChoiceTexts{2, {"S&H Trigg", "KeyBoard Trigg"}};
inline constexpr ChoiceTexts kLink34Texts{2, {"Off", "Link 3-4 -> 1-2"}};
inline constexpr ChoiceTexts kLink56Texts{2, {"Off", "Link 5-6 -> 3-4"}};
inline constexpr ChoiceTexts kLink78Texts{2, {"Off", "Link 7-8 -> 5-6"}};
inline constexpr ChoiceTexts kFreeOrSyncTexts{2, {"free", "Midi Sync"}};
// The sample and hold follows the tempo below 0.5.
inline constexpr ChoiceTexts kSyncOrFreeTexts{2, {"Midi Sync", "free"}};
inline constexpr ChoiceTexts kBusSwitchTexts{3, {"Bus 3 (reset/skip function)", "Bus 2", "Bus 1"}};
inline constexpr ChoiceTexts kBus3ModeTexts{3, {"Reset", "Off", "Skip"}};
inline constexpr ChoiceTexts kKeyboardHoldTexts{2, {"Keyboard Hold", "Off"}};
inline constexpr ChoiceTexts kOffOnTexts{2, {"Off", "On"}};
inline constexpr ChoiceTexts kRetriggLegatoTexts{2, {"Retrigg", "Legato"}};
inline constexpr ChoiceTexts kKeyboardRepeatTexts{3, {"On", "Off", "Keyb Gate"}};
// clang-format on

// The most the plug-in writes into a host's parameter name, label and display buffer, terminating
// zero included: the VST 2 length of 8 characters and the terminator, whatever buffer the host
// passes (hosts size it to that length).
inline constexpr std::size_t kHostParameterTextCapacity = 9;
// The size of the editor's text buffer.
inline constexpr std::size_t kParameterTextBufferSize = 1024;

// The 8-character host name of an id; nullptr for an id without one (all but 0 to 117 and 171).
const char* shortParameterName(int id) noexcept;
// The long name of an id; nullptr for an id without one (ids above 255 included).
const char* longParameterName(int id) noexcept;

// What a host is told, each written into out of the given size (at least 1), terminated and made
// to fit without changing what it says where that can be done. The name is the short name, or
// "Param <id>" for an id without one; where that does not fit, the blank goes first, then the
// prefix shrinks to "P", and a number that fits nowhere leaves "Param" alone.
void formatParameterName(int id, char* out, std::size_t size) noexcept;
// " %" for every parameter.
void formatParameterLabel(char* out, std::size_t size) noexcept;
// The stored value with four decimals; where that does not fit, with fewer, then in exponent form
// ("3.40e+38"); only a buffer too small for any of them gets a cut text.
void formatParameterDisplay(float value, char* out, std::size_t size) noexcept;

// The value text of an id from the stored values of the record. False, with out emptied, for the
// ids that have none (121, 123, 127, 128, 132-135, 139, 140, 143-146, 163, 164, 166-168, 170, 173,
// the cables 178-252, 254 and every id outside 0 to 255).
bool formatParameterValueText(int id, const ProgramRecord& record, char* out, std::size_t size) noexcept;

// The editor's text buffer: one per thread, so the editor's GUI thread and a host thread asking at
// the same moment never write into each other's text. A text stays valid until the next call of
// either function on the same thread, whatever the instance.
//
// The long name, the empty text for an id without one.
const char* parameterLongNameText(int id) noexcept;
// The value text, or nullptr (the buffer emptied) for an id without one.
const char* parameterValueText(int id, const ProgramRecord& record) noexcept;

}  // namespace trelmon
