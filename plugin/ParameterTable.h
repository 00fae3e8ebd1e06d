// The 265 internal parameters, one row each: the id, its text key in the preset, bank and
// controller-map files, the place of its value in the program record, the kind of value it holds,
// its value in the default program, the handler group that carries it to the engine, the taper
// that turns it into an engine value, the names the host and the editor show, how its value text
// is written and, for a cable input, the engine input it feeds. Adding or checking a parameter
// means reading its row.
//
// The table keeps the record's order, module by module, so that it reads side by side with the
// record layout; lookups by id go through an index built from it at compile time.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "CablePatching.h"
#include "ParameterIds.h"
#include "ParameterTapers.h"
#include "ParameterTexts.h"

namespace trelmon {

// Id of the Courbe1Tracking row, the first of the four CurveNotice rows that close the table.
// Those rows hold bytes 1076, 2096, 3116 and 4136, each 1020 above the one before. Among ids 0 to
// 264 they are the only ids isStoredParameter rejects.
inline constexpr int kFirstCurveNotice = ParamId::Courbe1Tracking;

// The kind decides how a stored value is read and which helpers below set a row apart: CurveNotice
// makes isStoredParameter false, and Selection, MidiChannel and CurveNotice make hasDefaultValue
// false. Every Cable row defaults to -1. Every Selection and CurveNotice row, the MidiChannel row
// and every Button row default to 0.
enum class ParameterKind : std::uint8_t {
    Continuous,   // 0 to 1, converted through a taper or used as it is
    // SeqStart and ModeAm2Vca default to 1.0, the upper position. Every other Switch2 row defaults
    // to 0.0, the lower one; a value of exactly 0.5 already counts as upper.
    Switch2,      // below 0.5 / 0.5 and above
    // KeybAutoRepeat's default 0.5 is at least 1/3 and below 2/3, so it sits in the middle
    // position. MonoUniPoly's 1.0 sits in the last position. The sixteen bus switches and
    // SkipResetSequenceur start at 0, the first position.
    Switch3,      // below 1/3 / below 2/3 / 2/3 and above
    // The three oscillator ranges default to 0.5, which lies between 0.4 and 0.6, the third of the
    // five positions. TypeFilter's 0.0 is the first position, and a value of exactly 0.8 already
    // reaches the fifth.
    Switch5,      // below 0.2, 0.4, 0.6, 0.8 / 0.8 and above
    // Four rows have this kind: StartEnveloppes and the three sequencer buttons. The sequencer
    // buttons have no key, so a pressed state is never written to or read from a file.
    Button,       // momentary: the value is its pressed state
    // Every cable row defaults to -1, so the default program leaves each input on its pre-wired
    // source. Which values outside -2 and the OutputIds are let through is for safeCableValue to
    // decide.
    Cable,        // OutputId of the source, -1 pre-wired source, -2 no connection
    // selectionIndex turns the stored value back into an index. With 5 entries, index 2 is stored
    // as 0.4, and 0.4 x 5 + 0.5 = 2.5 truncates back to 2. The 0.5 keeps a value stored slightly
    // low from dropping to index 1.
    Selection,    // index divided by count of the bank, sub-bank or preset
    // Only NbrVoices has this kind. voiceCountOf turns its stored value into 1 to 32 voices.
    VoiceCount,   // the voice count minus 1
    // Only the MidiChannel row has this kind. Its byte 5268 lies beyond every other row's, it has
    // no key, and hasDefaultValue leaves the channel as it was when the default program is
    // written.
    MidiChannel,  // 0 any channel, 1 to 16 one channel
    // The four Courbe rows, the table's last. They hold no value word; a change reaches the engine
    // through loadTrackingCurve.
    CurveNotice,  // not stored: hands a tracking curve to the engine
};

// The groups of ids that share one handler (ParameterApplication): a change of any id of a group
// recomputes every engine field the group owns.
enum class ParameterGroup : std::uint8_t {
    // Only the OnDelay row is in this group. The other delay and chorus rows, and TrappeEffets,
    // belong to Effects.
    StoredOnly,
    // Per oscillator: width, fine tune, coarse tune, range and synchro, five rows each, told apart
    // by the handler index. Oscillator 1's width row has no taper because its tuning message
    // carries kOscillator1Width whatever the width holds.
    OscillatorTuning,      // index: oscillator 0 to 2
    // Per oscillator: the FM1 to FM4 and PWM amounts and their five cable inputs, ten rows each. A
    // cable change reruns the whole group, so each cable is connected again with the amount of its
    // knob.
    OscillatorModulation,  // index: oscillator 0 to 2
    // The filter's twenty-one rows: both tunes, resonance, notch, type, five audio and three FM
    // amounts, and their eight cable inputs. A type change also reruns the resonance, whose
    // handler uses a steep curve in the fifth type.
    Filter,
    // Attack, decay, sustain and release of the first envelope. Sustain has no taper and reaches
    // the engine as stored.
    Envelope1,
    // The second envelope has only two rows, attack and release.
    Envelope2,
    // StartEnveloppes alone, the button that gates the envelopes by hand.
    ManualGate,
    // The trigger choice switch and its two trigger cable inputs.
    EnvelopeTrigger,
    // Four amounts, the two AM mode switches and four cable inputs. The mode switches' bytes 372
    // and 376 follow the cables' 356 to 368, although their rows come first.
    Vca,
    // Two audio amounts, pan, and five cable inputs: two audio, left, right and pan.
    Mixer,
    // Only the two reverb amounts. The reverb's audio cable is a LoneCable row.
    Reverb,
    // The follower's amount, which uses LagTaper, and its audio cable input.
    EnvFollower,
    // Two amounts, the DC and HQ switches, and two audio cable inputs.
    RingModulator,
    // Noise colour and level, both plain knobs without a cable.
    Noise,
    // Level, rate, synchro switch and audio cable input. The clock cable input is a LoneCable row.
    // The rate's value text reads the synchro switch.
    SampleHold,
    // Three cable inputs and no knob, so every electronic-switch change is a cable change.
    ElectronicSwitch,
    // AmountExternalAudio alone.
    ExternalAudio,
    // Index 0 owns mix, lag, AM amount and invert for inputs 1-2. Indices 1 to 3 add a link
    // switch, so they own five rows each. All twelve voltage-processor cable inputs are LoneCable
    // rows instead. The mix and AM knobs also pass through their curves as 1 - v.
    VoltageProcessor,  // index: channel pair 0 to 3
    // Amount, smooth, frequency and synchro for each of the four modules, chosen by index. The
    // modules' cable inputs are LoneCable rows.
    Tracking,          // index: module 0 to 3
    // Speed, vibrato depth and delay, AM amount, synchro switch and the external vibrato cable.
    // The LFO's AM cable input is a LoneCable row.
    Lfo,
    // Chorus rate, depth, dry/wet and on switch; delay feedbacks, times, dry/wet and synchro; and
    // TrappeEffets. Eleven rows, without OnDelay.
    Effects,
    // The sixteen step levels share one unindexed group, so changing any one step recomputes all
    // sixteen.
    SequencerStepValue,
    // The sixteen per-step bus switches, each with three positions.
    SequencerStepBus,
    // Rate, FM, PWM and width amounts, the 16-step and random switches, synchro, the bus 3 mode
    // (SkipResetSequenceur) and SeqStart: nine rows.
    SequencerClock,
    // The step, reset and run buttons, none of which has a key.
    SequencerButtons,
    // Portamento time, its on switch and the legato switch.
    Portamento,
    // MonoUniPoly alone. Its value text also reads NbrVoices, which sits in VoicesAndRepeat.
    PlayMode,
    // VoiceDetune alone, untapered.
    VoiceDetune,
    // KeyboardHold alone.
    Hold,
    // GlideSwitch alone, which has no key.
    Glide,
    // A440Switch alone, which has no key but has a long name.
    A440,
    // CoarseBenderOsc alone, untapered.
    BenderRange,
    // PitchBendWheel alone. It has no key, so wheel positions are never saved to files.
    PitchBend,
    // ModulationWheel alone, likewise keyless.
    ModWheel,
    // NbrVoices and KeybAutoRepeat.
    VoicesAndRepeat,
    // General volume and general tune.
    General,
    // Each LoneCable row is a cable input with no amount row sharing its group: the reverb audio,
    // the sample-and-hold clock, all voltage-processor and tracking inputs, the LFO AM, the ten
    // sequencer inputs, the portamento trigger and the keyboard latch.
    LoneCable,  // a cable input alone in its group, applied with amount 1
    // FichierMenu, BanqueMenu and InstrumentMenu. A change goes to applyPresetSelection.
    PresetSelection,
    // The four curve notices. Each hands its curve, 0 to 3, to loadTrackingCurve.
    TrackingCurve,
    // The MidiChannel row alone. Its stored value reaches applyMidiChannel through midiChannelOf.
    MidiChannel,
};

// The group selects the handler; the index selects which module that handler recomputes.
struct ParameterHandler {
    ParameterGroup group;
    // Only OscillatorTuning, OscillatorModulation, VoltageProcessor and Tracking rows set this.
    // Every other row writes just the group and gets 0.
    std::int8_t index = 0;
};

// One row, filled positionally in the order of these fields. The members after the handler have
// defaults, so a short row takes them. For example, ModeAm1Vca's row gives five values and is left
// with no taper, no names, no value text and input -1.
struct ParameterInfo {
    // makeRowIndex files each row under this id, so each id may appear in exactly one row.
    ParamId id;
    // Eight rows have no key: the three sequencer buttons, GlideSwitch, A440Switch, both wheels
    // and MidiChannel. parameterIdForKey passes over them, and parameterKey answers nullptr for
    // them.
    const char* key;            // nullptr: the value appears in no file
    // Bytes are 4 apart from 36, but the rows do not follow byte order: ModeAm1Vca (372) comes
    // before the VCA cables (356), DryWetDelay (764) before TimeLeftDelay (752), and
    // RateSequenceur (912) before the bus switches (844). Code must look up the byte and never
    // derive it from the row.
    std::int16_t byte;          // offset of the value in the program record; a notice: its curve
    ParameterKind kind;
    // For Selection, MidiChannel and CurveNotice rows this 0 is never written. For cables, -1
    // keeps the pre-wired source. For switches it is read by the thresholds of the kind.
    float defaultValue;         // the default program's value (see hasDefaultValue)
    ParameterHandler handler;
    // Every switch, button, selection and cable row, and some continuous rows such as Sustain, the
    // delay feedbacks, the sequencer steps and both wheels, have none here. Handlers may still
    // apply other curves, as the table's own comment lists.
    const TaperCurve* taper = nullptr;  // nullptr: the stored value reaches the engine as it is
    // Null for most switches, all cables and both delay times, which then show the host no short
    // name.
    const char* hostName = nullptr;     // the 8-character name hosts show
    // Null for every cable row and for the unnamed switches such as ModeAm1Vca, the ring modulator
    // switches and the voltage-processor inverts.
    const char* longName = nullptr;     // the name the editor shows in its popups
    // Besides the kind, some rows name a second id that their text reads: each coarse tune names
    // its oscillator's range, the resonance names the filter type, and the tempo-based rates name
    // their synchro switch.
    ValueText text = {};                // how the value text is written; None: it has none
    // Set only on Cable rows, where it is the engine input passed to connectCableParameter. It
    // stays -1 on all others.
    std::int8_t input = -1;             // the InputId a cable parameter feeds
};

namespace parameter_rows {
using P = ParamId;
using K = ParameterKind;
using G = ParameterGroup;
using T = ValueTextKind;

// clang-format off
// Offsets are those of the record layout; id 140 has its word at 740, between the chorus dry/wet
// and the delay feedbacks. Oscillator 1's width has no taper: its tuning message always carries
// the same width. A handler may use a curve beyond its row's: the voltage processors' mix and AM
// knobs also go through theirs as 1 - v, the coarse tunes take the low-frequency curve only in
// their oscillator's lowest range, and the filter resonance the steep curve in the fifth filter
// type.
inline constexpr ParameterInfo kTable[] = {
    // Oscillator 1
    {P::WidthOsc1, "WIDTH_OSC1", 36, K::Continuous, 0.5f, {G::OscillatorTuning, 0}, nullptr, "WidthO1", "Width Osc1", {T::Width}},
    {P::FineTuneOsc1, "FINE_TUNE_OSC1", 40, K::Continuous, 0.5f, {G::OscillatorTuning, 0}, &FineTuneTaper, "FinTunO1", "Fine Tune Osc1", {T::FineTune}},
    {P::CoarseTuneOsc1, "COARSE_TUNE_OSC1", 44, K::Continuous, 0.5f, {G::OscillatorTuning, 0}, &LowFrequencyTaper, "CoaTunO1", "Coarse Tune Osc1", {T::CoarseTune, P::RangeOsc1}},
    {P::AmountFm1Osc1, "AMOUNT_FM1_OSC1", 48, K::Continuous, 1.0f, {G::OscillatorModulation, 0}, &AmountTaper, "AmnFM1O1", "Amount FM1 Osc1", {T::Amount}},
    {P::AmountFm2Osc1, "AMOUNT_FM2_OSC1", 52, K::Continuous, 0.0f, {G::OscillatorModulation, 0}, &AmountTaper, "AmnFM2O1", "Amount FM2 Osc1", {T::Amount}},
    {P::AmountFm3Osc1, "AMOUNT_FM3_OSC1", 56, K::Continuous, 0.0f, {G::OscillatorModulation, 0}, &AmountTaper, "AmnFM3O1", "Amount FM3 Osc1", {T::Amount}},
    {P::AmountFm4Osc1, "AMOUNT_FM4_OSC1", 60, K::Continuous, 0.0f, {G::OscillatorModulation, 0}, &AmountTaper, "AmnFM4O1", "Amount FM4 Osc1", {T::Amount}},
    {P::AmountPwmOsc1, "AMOUNT_PWM_OSC1", 64, K::Continuous, 0.0f, {G::OscillatorModulation, 0}, &AmountTaper, "AmnPWMO1", "Amount PWM Osc1", {T::Amount}},
    {P::RangeOsc1, "RANGE_OSC1", 68, K::Switch5, 0.5f, {G::OscillatorTuning, 0}, nullptr, nullptr, "Range Osc1", choiceText(kRangeTexts)},
    {P::SynchroOsc1, "SYNCHRO_OSC1", 72, K::Switch2, 0.0f, {G::OscillatorTuning, 0}, nullptr, nullptr, "Synchronisation Osc1", choiceText(kSynchroTexts)},
    {P::InFm1Osc1, "IN_FM1_OSC1", 76, K::Cable, -1.0f, {G::OscillatorModulation, 0}, nullptr, nullptr, nullptr, {}, IN_FM1_OSC1},
    {P::InFm2Osc1, "IN_FM2_OSC1", 80, K::Cable, -1.0f, {G::OscillatorModulation, 0}, nullptr, nullptr, nullptr, {}, IN_FM2_OSC1},
    {P::InFm3Osc1, "IN_FM3_OSC1", 84, K::Cable, -1.0f, {G::OscillatorModulation, 0}, nullptr, nullptr, nullptr, {}, IN_FM3_OSC1},
    {P::InFm4Osc1, "IN_FM4_OSC1", 88, K::Cable, -1.0f, {G::OscillatorModulation, 0}, nullptr, nullptr, nullptr, {}, IN_FM4_OSC1},
    {P::InPwmOsc1, "IN_PWM_OSC1", 92, K::Cable, -1.0f, {G::OscillatorModulation, 0}, nullptr, nullptr, nullptr, {}, IN_PWM_OSC1},
    // Oscillator 2
    {P::WidthOsc2, "WIDTH_OSC2", 96, K::Continuous, 0.5f, {G::OscillatorTuning, 1}, &WidthTaper, "WidthO2", "Width Osc2", {T::Width}},
    {P::FineTuneOsc2, "FINE_TUNE_OSC2", 100, K::Continuous, 0.5f, {G::OscillatorTuning, 1}, &FineTuneTaper, "FinTunO2", "Fine Tune Osc2", {T::FineTune}},
    {P::CoarseTuneOsc2, "COARSE_TUNE_OSC2", 104, K::Continuous, 0.5f, {G::OscillatorTuning, 1}, &LowFrequencyTaper, "CoaTunO2", "Coarse Tune Osc2", {T::CoarseTune, P::RangeOsc2}},
    {P::AmountFm1Osc2, "AMOUNT_FM1_OSC2", 108, K::Continuous, 0.0f, {G::OscillatorModulation, 1}, &AmountTaper, "AmnFM1O2", "Amount FM1 Osc2", {T::Amount}},
    {P::AmountFm2Osc2, "AMOUNT_FM2_OSC2", 112, K::Continuous, 0.0f, {G::OscillatorModulation, 1}, &AmountTaper, "AmnFM2O2", "Amount FM2 Osc2", {T::Amount}},
    {P::AmountFm3Osc2, "AMOUNT_FM3_OSC2", 116, K::Continuous, 0.0f, {G::OscillatorModulation, 1}, &AmountTaper, "AmnFM3O2", "Amount FM3 Osc2", {T::Amount}},
    {P::AmountFm4Osc2, "AMOUNT_FM4_OSC2", 120, K::Continuous, 0.0f, {G::OscillatorModulation, 1}, &AmountTaper, "AmnFM4O2", "Amount FM4 Osc2", {T::Amount}},
    {P::AmountPwmOsc2, "AMOUNT_PWM_OSC2", 124, K::Continuous, 0.0f, {G::OscillatorModulation, 1}, &AmountTaper, "AmnPWMO2", "Amount PWM Osc2", {T::Amount}},
    {P::RangeOsc2, "RANGE_OSC2", 128, K::Switch5, 0.5f, {G::OscillatorTuning, 1}, nullptr, nullptr, "Range Osc2", choiceText(kRangeTexts)},
    {P::SynchroOsc2, "SYNCHRO_OSC2", 132, K::Switch2, 0.0f, {G::OscillatorTuning, 1}, nullptr, nullptr, "Synchronisation Osc2"},
    {P::InFm1Osc2, "IN_FM1_OSC2", 136, K::Cable, -1.0f, {G::OscillatorModulation, 1}, nullptr, nullptr, nullptr, {}, IN_FM1_OSC2},
    {P::InFm2Osc2, "IN_FM2_OSC2", 140, K::Cable, -1.0f, {G::OscillatorModulation, 1}, nullptr, nullptr, nullptr, {}, IN_FM2_OSC2},
    {P::InFm3Osc2, "IN_FM3_OSC2", 144, K::Cable, -1.0f, {G::OscillatorModulation, 1}, nullptr, nullptr, nullptr, {}, IN_FM3_OSC2},
    {P::InFm4Osc2, "IN_FM4_OSC2", 148, K::Cable, -1.0f, {G::OscillatorModulation, 1}, nullptr, nullptr, nullptr, {}, IN_FM4_OSC2},
    {P::InPwmOsc2, "IN_PWM_OSC2", 152, K::Cable, -1.0f, {G::OscillatorModulation, 1}, nullptr, nullptr, nullptr, {}, IN_PWM_OSC2},
    // Oscillator 3
    {P::WidthOsc3, "WIDTH_OSC3", 156, K::Continuous, 0.5f, {G::OscillatorTuning, 2}, &WidthTaper, "WidthO3", "Width Osc3", {T::Width}},
    {P::FineTuneOsc3, "FINE_TUNE_OSC3", 160, K::Continuous, 0.5f, {G::OscillatorTuning, 2}, &FineTuneTaper, "FinTunO3", "Fine Tune Osc3", {T::FineTune}},
    {P::CoarseTuneOsc3, "COARSE_TUNE_OSC3", 164, K::Continuous, 0.5f, {G::OscillatorTuning, 2}, &LowFrequencyTaper, "CoaTunO3", "Coarse Tune Osc3", {T::CoarseTune, P::RangeOsc3}},
    {P::AmountFm1Osc3, "AMOUNT_FM1_OSC3", 168, K::Continuous, 0.0f, {G::OscillatorModulation, 2}, &AmountTaper, "AmnFM1O3", "Amount FM1 Osc3", {T::Amount}},
    {P::AmountFm2Osc3, "AMOUNT_FM2_OSC3", 172, K::Continuous, 0.0f, {G::OscillatorModulation, 2}, &AmountTaper, "AmnFM2O3", "Amount FM2 Osc3", {T::Amount}},
    {P::AmountFm3Osc3, "AMOUNT_FM3_OSC3", 176, K::Continuous, 0.0f, {G::OscillatorModulation, 2}, &AmountTaper, "AmnFM3O3", "Amount FM3 Osc3", {T::Amount}},
    {P::AmountFm4Osc3, "AMOUNT_FM4_OSC3", 180, K::Continuous, 0.0f, {G::OscillatorModulation, 2}, &AmountTaper, "AmnFM4O3", "Amount FM4 Osc3", {T::Amount}},
    {P::AmountPwmOsc3, "AMOUNT_PWM_OSC3", 184, K::Continuous, 0.0f, {G::OscillatorModulation, 2}, &AmountTaper, "AmnPWMO3", "Amount PWM Osc3", {T::Amount}},
    {P::RangeOsc3, "RANGE_OSC3", 188, K::Switch5, 0.5f, {G::OscillatorTuning, 2}, nullptr, nullptr, "Range Osc3", choiceText(kRangeTexts)},
    {P::SynchroOsc3, "SYNCHRO_OSC3", 192, K::Switch2, 0.0f, {G::OscillatorTuning, 2}, nullptr, nullptr, "Synchronisation Osc3"},
    {P::InFm1Osc3, "IN_FM1_OSC3", 196, K::Cable, -1.0f, {G::OscillatorModulation, 2}, nullptr, nullptr, nullptr, {}, IN_FM1_OSC3},
    {P::InFm2Osc3, "IN_FM2_OSC3", 200, K::Cable, -1.0f, {G::OscillatorModulation, 2}, nullptr, nullptr, nullptr, {}, IN_FM2_OSC3},
    {P::InFm3Osc3, "IN_FM3_OSC3", 204, K::Cable, -1.0f, {G::OscillatorModulation, 2}, nullptr, nullptr, nullptr, {}, IN_FM3_OSC3},
    {P::InFm4Osc3, "IN_FM4_OSC3", 208, K::Cable, -1.0f, {G::OscillatorModulation, 2}, nullptr, nullptr, nullptr, {}, IN_FM4_OSC3},
    {P::InPwmOsc3, "IN_PWM_OSC3", 212, K::Cable, -1.0f, {G::OscillatorModulation, 2}, nullptr, nullptr, nullptr, {}, IN_PWM_OSC3},
    // Filter
    {P::FineTuneFilter, "FINE_TUNE_FILTER", 216, K::Continuous, 0.5f, {G::Filter}, &FineTuneTaper, "TuneFil", "Fine Tune Filter", {T::Cutoff}},
    {P::CoarseTuneFilter, "COARSE_TUNE_FILTER", 220, K::Continuous, 0.5f, {G::Filter}, &CutoffTaper, "CoarFil", "Coarse Tune Filter", {T::Cutoff}},
    {P::ResonanceFilter, "RESONANCE_FILTER", 224, K::Continuous, 0.5f, {G::Filter}, &ResonanceTaper, "ResFil", "Resonance Filter", {T::Resonance, P::TypeFilter}},
    {P::NotchFreqFilter, "NOTCH_FREQ_FILTER", 228, K::Continuous, 0.5f, {G::Filter}, &NotchTaper, "NotcFil", "Notch Frequency Filter", {T::Notch}},
    {P::AmountAudio1Filter, "AMOUNT_AUDIO1_FILTER", 232, K::Continuous, 0.0f, {G::Filter}, &AmountTaper, "AmIn1Fil", "Amount Audio In1 Filter", {T::Amount}},
    {P::AmountAudio2Filter, "AMOUNT_AUDIO2_FILTER", 236, K::Continuous, 1.0f, {G::Filter}, &AmountTaper, "AmIn2Fil", "Amount Audio In2 Filter", {T::Amount}},
    {P::AmountAudio3Filter, "AMOUNT_AUDIO3_FILTER", 240, K::Continuous, 0.0f, {G::Filter}, &AmountTaper, "AmIn3Fil", "Amount Audio In3 Filter", {T::Amount}},
    {P::AmountAudio4Filter, "AMOUNT_AUDIO4_FILTER", 244, K::Continuous, 0.0f, {G::Filter}, &AmountTaper, "AmIn4Fil", "Amount Audio In4 Filter", {T::Amount}},
    {P::AmountAudio5Filter, "AMOUNT_AUDIO5_FILTER", 248, K::Continuous, 0.0f, {G::Filter}, &AmountTaper, "AmIn5Fil", "Amount Audio In5 Filter", {T::Amount}},
    {P::AmountFm1Filter, "AMOUNT_FM1_FILTER", 252, K::Continuous, 0.0f, {G::Filter}, &AmountTaper, "AmFm1Fil", "Amount FM1 Filter", {T::FilterFm1, P::InFm1Filter}},
    {P::AmountFm2Filter, "AMOUNT_FM2_FILTER", 256, K::Continuous, 0.0f, {G::Filter}, &AmountTaper, "AmFm2Fil", "Amount FM2 Filter", {T::Amount}},
    {P::AmountFm3Filter, "AMOUNT_FM3_FILTER", 260, K::Continuous, 0.0f, {G::Filter}, &AmountTaper, "AmFm3Fil", "Amount FM3 Filter", {T::Amount}},
    {P::TypeFilter, "TYPE_FILTER", 264, K::Switch5, 0.0f, {G::Filter}, nullptr, nullptr, "Type Filter", choiceText(kFilterTypeTexts)},
    {P::InAudio1Filter, "IN_AUDIO1_FILTER", 268, K::Cable, -1.0f, {G::Filter}, nullptr, nullptr, nullptr, {}, IN_AUDIO1_FILTER},
    {P::InAudio2Filter, "IN_AUDIO2_FILTER", 272, K::Cable, -1.0f, {G::Filter}, nullptr, nullptr, nullptr, {}, IN_AUDIO2_FILTER},
    {P::InAudio3Filter, "IN_AUDIO3_FILTER", 276, K::Cable, -1.0f, {G::Filter}, nullptr, nullptr, nullptr, {}, IN_AUDIO3_FILTER},
    {P::InAudio4Filter, "IN_AUDIO4_FILTER", 280, K::Cable, -1.0f, {G::Filter}, nullptr, nullptr, nullptr, {}, IN_AUDIO4_FILTER},
    {P::InAudio5Filter, "IN_AUDIO5_FILTER", 284, K::Cable, -1.0f, {G::Filter}, nullptr, nullptr, nullptr, {}, IN_AUDIO5_FILTER},
    {P::InFm1Filter, "IN_FM1_FILTER", 288, K::Cable, -1.0f, {G::Filter}, nullptr, nullptr, nullptr, {}, IN_FM1_FILTER},
    {P::InFm2Filter, "IN_FM2_FILTER", 292, K::Cable, -1.0f, {G::Filter}, nullptr, nullptr, nullptr, {}, IN_FM2_FILTER},
    {P::InFm3Filter, "IN_FM3_FILTER", 296, K::Cable, -1.0f, {G::Filter}, nullptr, nullptr, nullptr, {}, IN_FM3_FILTER},
    // Envelopes
    {P::AttackEnveloppe1, "ATTACK_ENVELOPPE1", 300, K::Continuous, 0.0f, {G::Envelope1}, &AttackTaper, "AttEnv1", "Attack Envelope1", {T::Attack}},
    {P::DecayEnveloppe1, "DECAY_ENVELOPPE1", 304, K::Continuous, 0.0f, {G::Envelope1}, &DecayTaper, "DecEnv1", "Decay Envelope1", {T::Decay}},
    {P::SustainEnveloppe1, "SUSTAIN_ENVELOPPE1", 308, K::Continuous, 1.0f, {G::Envelope1}, nullptr, "SusEnv1", "Sustain Envelope1", {T::Plain}},
    {P::ReleaseEnveloppe1, "RELEASE_ENVELOPPE1", 312, K::Continuous, 0.0f, {G::Envelope1}, &ReleaseTaper, "RelEnv1", "Release Envelope1", {T::Release}},
    {P::AttackEnveloppe2, "ATTACK_ENVELOPPE2", 316, K::Continuous, 0.0f, {G::Envelope2}, &AttackTaper, "AttEnv2", "Attack Envelope2", {T::Attack}},
    {P::ReleaseEnveloppe2, "RELEASE_ENVELOPPE2", 320, K::Continuous, 0.0f, {G::Envelope2}, &ReleaseTaper, "RelEnv2", "Release Envelope2", {T::Release}},
    {P::StartEnveloppes, "START_ENVELOPPES", 324, K::Button, 0.0f, {G::ManualGate}, nullptr, nullptr, "Start Envelope", choiceText(kStartEnvelopeTexts)},
    {P::ChoixTriggEnveloppes, "CHOIX_TRIGG_ENVELOPPES", 328, K::Switch2, 0.0f, {G::EnvelopeTrigger}, nullptr, nullptr, "Envelope Trigg Choice", choiceText(kTriggerChoiceTexts)},
    {P::InTriggEnveloppeAdsr, "IN_TRIGG_ENVELOPPE_ADSR", 332, K::Cable, -1.0f, {G::EnvelopeTrigger}, nullptr, nullptr, nullptr, {}, IN_TRIGG_ENVELOPPE_ADSR},
    {P::InTriggEnveloppeAll, "IN_TRIGG_ENVELOPPE_ALL", 336, K::Cable, -1.0f, {G::EnvelopeTrigger}, nullptr, nullptr, nullptr, {}, IN_TRIGG_ENVELOPPE_ALL},
    // VCA
    {P::AmountAudio1Vca, "AMOUNT_AUDIO1_VCA", 340, K::Continuous, 1.0f, {G::Vca}, &AmountTaper, "AmIn1Vca", "Amount Audio1 Vca", {T::Amount}},
    {P::AmountAudio2Vca, "AMOUNT_AUDIO2_VCA", 344, K::Continuous, 0.0f, {G::Vca}, &AmountTaper, "AmIn2Vca", "Amount Audio2 Vca", {T::Amount}},
    {P::AmountAmLinVca, "AMOUNT_AM_LIN_VCA", 348, K::Continuous, 0.0f, {G::Vca}, &AmountTaper, "AmAmLVca", "Amount Am Lin. Vca", {T::Amount}},
    {P::AmountAmExpVca, "AMOUNT_AM_EXP_VCA", 352, K::Continuous, 1.0f, {G::Vca}, &AmountTaper, "AmAmEVca", "Amount Am Exp. Vca", {T::Amount}},
    {P::ModeAm1Vca, "MODE_AM1_VCA", 372, K::Switch2, 0.0f, {G::Vca}},
    {P::ModeAm2Vca, "MODE_AM2_VCA", 376, K::Switch2, 1.0f, {G::Vca}},
    {P::InAudio1Vca, "IN_AUDIO1_VCA", 356, K::Cable, -1.0f, {G::Vca}, nullptr, nullptr, nullptr, {}, IN_AUDIO1_VCA},
    {P::InAudio2Vca, "IN_AUDIO2_VCA", 360, K::Cable, -1.0f, {G::Vca}, nullptr, nullptr, nullptr, {}, IN_AUDIO2_VCA},
    {P::InAmLinVca, "IN_AM_LIN_VCA", 364, K::Cable, -1.0f, {G::Vca}, nullptr, nullptr, nullptr, {}, IN_AM_LIN_VCA},
    {P::InAmExpVca, "IN_AM_EXP_VCA", 368, K::Cable, -1.0f, {G::Vca}, nullptr, nullptr, nullptr, {}, IN_AM_EXP_VCA},
    // Mixer
    {P::AmountAudio1Mixer, "AMOUNT_AUDIO1_MIXER", 380, K::Continuous, 0.0f, {G::Mixer}, &AmountTaper, "AmIn1Mix", "Amount Audio1 Mixer", {T::Amount}},
    {P::AmountAudio2Mixer, "AMOUNT_AUDIO2_MIXER", 384, K::Continuous, 1.0f, {G::Mixer}, &AmountTaper, "AmIn2Mix", "Amount Audio2 Mixer", {T::Amount}},
    {P::AmountPanMixer, "AMOUNT_PAN_MIXER", 388, K::Continuous, 0.5f, {G::Mixer}, &PanTaper, "PanMix", "Panoramic Mixer", {T::Pan}},
    {P::InAudio1Mixer, "IN_AUDIO1_MIXER", 392, K::Cable, -1.0f, {G::Mixer}, nullptr, nullptr, nullptr, {}, IN_AUDIO1_MIXER},
    {P::InAudio2Mixer, "IN_AUDIO2_MIXER", 396, K::Cable, -1.0f, {G::Mixer}, nullptr, nullptr, nullptr, {}, IN_AUDIO2_MIXER},
    {P::InLeftMixer, "IN_LEFT_MIXER", 400, K::Cable, -1.0f, {G::Mixer}, nullptr, nullptr, nullptr, {}, IN_LEFT_MIXER},
    {P::InRightMixer, "IN_RIGHT_MIXER", 404, K::Cable, -1.0f, {G::Mixer}, nullptr, nullptr, nullptr, {}, IN_RIGHT_MIXER},
    {P::InPanMixer, "IN_PAN_MIXER", 408, K::Cable, -1.0f, {G::Mixer}, nullptr, nullptr, nullptr, {}, IN_PAN_MIXER},
    // Reverb
    {P::AmountLeftReverb, "AMOUNT_LEFT_REVERB", 412, K::Continuous, 0.0f, {G::Reverb}, &AmountTaper, "AmLefRev", "Amount Left Reverb", {T::Amount}},
    {P::AmountRightReverb, "AMOUNT_RIGHT_REVERB", 416, K::Continuous, 0.0f, {G::Reverb}, &AmountTaper, "AmRigRev", "Amount Right Reverb", {T::Amount}},
    {P::InAudioReverb, "IN_AUDIO_REVERB", 420, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_AUDIO_REVERB},
    // Envelope follower
    {P::AmountAudioEnvFollow, "AMOUNT_AUDIO_ENV_FOLLOW", 424, K::Continuous, 0.0f, {G::EnvFollower}, &LagTaper, "AmAudE.F", "Amount Audio Env.Follow.", {T::Lag}},
    {P::InAudioEnvFollow, "IN_AUDIO_ENV_FOLLOW", 428, K::Cable, -1.0f, {G::EnvFollower}, nullptr, nullptr, nullptr, {}, IN_AUDIO_ENV_FOLLOW},
    // Ring modulator
    {P::AmountAudio1Ringmod, "AMOUNT_AUDIO1_RINGMOD", 432, K::Continuous, 0.0f, {G::RingModulator}, &AmountTaper, "AmAud1RM", "Amount Audio1 Ring Mod.", {T::Amount}},
    {P::AmountAudio2Ringmod, "AMOUNT_AUDIO2_RINGMOD", 436, K::Continuous, 0.0f, {G::RingModulator}, &AmountTaper, "AmAud2RM", "Amount Audio2 Ring Mod.", {T::Amount}},
    {P::SelectDcRingmod, "SELECT_DC_RINGMOD", 440, K::Switch2, 0.0f, {G::RingModulator}},
    {P::SelectHqRingmod, "SELECT_HQ_RINGMOD", 444, K::Switch2, 0.0f, {G::RingModulator}},
    {P::InAudio1Ringmod, "IN_AUDIO1_RINGMOD", 448, K::Cable, -1.0f, {G::RingModulator}, nullptr, nullptr, nullptr, {}, IN_AUDIO1_RINGMOD},
    {P::InAudio2Ringmod, "IN_AUDIO2_RINGMOD", 452, K::Cable, -1.0f, {G::RingModulator}, nullptr, nullptr, nullptr, {}, IN_AUDIO2_RINGMOD},
    // Noise
    {P::CutofffNoise, "CUTOFFF_NOISE", 456, K::Continuous, 0.0f, {G::Noise}, &NoiseColourTaper, "TimbNois", "Timbral Noise", {T::Noise}},
    {P::LevelNoise, "LEVEL_NOISE", 460, K::Continuous, 0.0f, {G::Noise}, &AmountTaper, "LevNois", "Level Noise", {T::Plain}},
    // Sample and hold
    {P::LevelSampleHold, "LEVEL_SAMPLE_HOLD", 464, K::Continuous, 0.0f, {G::SampleHold}, &AmountTaper, "LevS&H", "Level Sample&Hold", {T::Plain}},
    {P::RateSampleHold, "RATE_SAMPLE_HOLD", 468, K::Continuous, 0.5f, {G::SampleHold}, &RateTaper, "RatS&H", "Rate Sample&Hold", {T::TempoWhenOff, P::SynchroSampleHold}},
    {P::SynchroSampleHold, "SYNCHRO_SAMPLE_HOLD", 472, K::Switch2, 0.0f, {G::SampleHold}, nullptr, nullptr, "Mode Sample&Hold", choiceText(kSyncOrFreeTexts)},
    {P::InAudioSampleHold, "IN_AUDIO_SAMPLE_HOLD", 476, K::Cable, -1.0f, {G::SampleHold}, nullptr, nullptr, nullptr, {}, IN_AUDIO_SAMPLE_HOLD},
    {P::InClockSampleHold, "IN_CLOCK_SAMPLE_HOLD", 480, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_CLOCK_SAMPLE_HOLD},
    // Electronic switch
    {P::InAElectSwitch, "IN_A_ELECT_SWITCH", 484, K::Cable, -1.0f, {G::ElectronicSwitch}, nullptr, nullptr, nullptr, {}, IN_A_ELECT_SWITCH},
    {P::InBElectSwitch, "IN_B_ELECT_SWITCH", 488, K::Cable, -1.0f, {G::ElectronicSwitch}, nullptr, nullptr, nullptr, {}, IN_B_ELECT_SWITCH},
    {P::InClkElectSwitch, "IN_CLK_ELECT_SWITCH", 492, K::Cable, -1.0f, {G::ElectronicSwitch}, nullptr, nullptr, nullptr, {}, IN_CLK_ELECT_SWITCH},
    // Voltage processors
    {P::Mixe1_2VoltageProcessor, "MIXE_1_2_VOLTAGE_PROCESSOR", 496, K::Continuous, 0.0f, {G::VoltageProcessor, 0}, &AmountTaper, "Mix12VP", "Mixe In 1-2 Volt. Proc.", {T::VoltageMix}},
    {P::Mixe3_4VoltageProcessor, "MIXE_3_4_VOLTAGE_PROCESSOR", 500, K::Continuous, 0.5f, {G::VoltageProcessor, 1}, &AmountTaper, "Mix34VP", "Mixe In 3-4 Volt. Proc.", {T::VoltageMix}},
    {P::Mixe5_6VoltageProcessor, "MIXE_5_6_VOLTAGE_PROCESSOR", 504, K::Continuous, 0.5f, {G::VoltageProcessor, 2}, &AmountTaper, "Mix56VP", "Mixe In 5-6 Volt. Proc.", {T::VoltageMix}},
    {P::Level7VoltageProcessor, "LEVEL_7_VOLTAGE_PROCESSOR", 508, K::Continuous, 0.0f, {G::VoltageProcessor, 3}, &AmountTaper, "Lev7VP", "Mixe In 7-8 Volt. Proc.", {T::VoltageMix}},
    {P::Lag1_2VoltageProcessor, "LAG_1_2_VOLTAGE_PROCESSOR", 512, K::Continuous, 0.0f, {G::VoltageProcessor, 0}, &LagTaper, "Lag12VP", "Lag In 1-2 Volt. Proc.", {T::Plain}},
    {P::Lag3_4VoltageProcessor, "LAG_3_4_VOLTAGE_PROCESSOR", 516, K::Continuous, 0.0f, {G::VoltageProcessor, 1}, &LagTaper, "Lag34VP", "Lag In 3-4 Volt. Proc.", {T::Plain}},
    {P::Lag5_6VoltageProcessor, "LAG_5_6_VOLTAGE_PROCESSOR", 520, K::Continuous, 0.0f, {G::VoltageProcessor, 2}, &LagTaper, "Lag56VP", "Lag In 5-6 Volt. Proc.", {T::Plain}},
    {P::Lag7VoltageProcessor, "LAG_7_VOLTAGE_PROCESSOR", 524, K::Continuous, 0.0f, {G::VoltageProcessor, 3}, &LagTaper, "Lag7VP", "Lag In 7-8 Volt. Proc.", {T::Plain}},
    {P::AmountAm1VoltageProcessor, "AMOUNT_AM_1_VOLTAGE_PROCESSOR", 604, K::Continuous, 0.5f, {G::VoltageProcessor, 0}, &BipolarTaper, "AM12VP", "Amount AM 1-2 Volt. Proc.", {T::Bipolar}},
    {P::AmountAm3VoltageProcessor, "AMOUNT_AM_3_VOLTAGE_PROCESSOR", 608, K::Continuous, 0.5f, {G::VoltageProcessor, 1}, &BipolarTaper, "AM34P", "Amount AM 3-4 Volt. Proc.", {T::Bipolar}},
    {P::AmountAm5VoltageProcessor, "AMOUNT_AM_5_VOLTAGE_PROCESSOR", 612, K::Continuous, 0.5f, {G::VoltageProcessor, 2}, &BipolarTaper, "AM56VP", "Amount AM 5-6 Volt. Proc.", {T::Bipolar}},
    {P::AmountAm7VoltageProcessor, "AMOUNT_AM_7_VOLTAGE_PROCESSOR", 616, K::Continuous, 0.5f, {G::VoltageProcessor, 3}, &BipolarTaper, "AM7VP", "Amount AM 7-8 Volt. Proc.", {T::Bipolar}},
    {P::Link3_4VoltageProcessor, "LINK_3_4_VOLTAGE_PROCESSOR", 528, K::Switch2, 0.0f, {G::VoltageProcessor, 1}, nullptr, nullptr, "Linl 3-4 Volt. Proc.", choiceText(kLink34Texts)},
    {P::Link5_6VoltageProcessor, "LINK_5_6_VOLTAGE_PROCESSOR", 532, K::Switch2, 0.0f, {G::VoltageProcessor, 2}, nullptr, nullptr, "Linl 5-6 Volt. Proc.", choiceText(kLink56Texts)},
    {P::Link7VoltageProcessor, "LINK_7_VOLTAGE_PROCESSOR", 536, K::Switch2, 0.0f, {G::VoltageProcessor, 3}, nullptr, nullptr, "Linl 7-8 Volt. Proc.", choiceText(kLink78Texts)},
    {P::Inv1_2VoltageProcessor, "INV_1_2_VOLTAGE_PROCESSOR", 540, K::Switch2, 0.0f, {G::VoltageProcessor, 0}},
    {P::Inv3_4VoltageProcessor, "INV_3_4_VOLTAGE_PROCESSOR", 544, K::Switch2, 0.0f, {G::VoltageProcessor, 1}},
    {P::Inv5_6VoltageProcessor, "INV_5_6_VOLTAGE_PROCESSOR", 548, K::Switch2, 0.0f, {G::VoltageProcessor, 2}},
    {P::Inv7VoltageProcessor, "INV_7_VOLTAGE_PROCESSOR", 552, K::Switch2, 0.0f, {G::VoltageProcessor, 3}},
    {P::In1VoltageProcessor, "IN_1_VOLTAGE_PROCESSOR", 556, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_1_VOLTAGE_PROCESSOR},
    {P::In2VoltageProcessor, "IN_2_VOLTAGE_PROCESSOR", 560, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_2_VOLTAGE_PROCESSOR},
    {P::In3VoltageProcessor, "IN_3_VOLTAGE_PROCESSOR", 564, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_3_VOLTAGE_PROCESSOR},
    {P::In4VoltageProcessor, "IN_4_VOLTAGE_PROCESSOR", 568, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_4_VOLTAGE_PROCESSOR},
    {P::In5VoltageProcessor, "IN_5_VOLTAGE_PROCESSOR", 572, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_5_VOLTAGE_PROCESSOR},
    {P::In6VoltageProcessor, "IN_6_VOLTAGE_PROCESSOR", 576, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_6_VOLTAGE_PROCESSOR},
    {P::In7VoltageProcessor, "IN_7_VOLTAGE_PROCESSOR", 580, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_7_VOLTAGE_PROCESSOR},
    {P::In8VoltageProcessor, "IN_8_VOLTAGE_PROCESSOR", 584, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_8_VOLTAGE_PROCESSOR},
    {P::InAm1VoltageProcessor, "IN_AM_1_VOLTAGE_PROCESSOR", 588, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_AM_1_VOLTAGE_PROCESSOR},
    {P::InAm3VoltageProcessor, "IN_AM_3_VOLTAGE_PROCESSOR", 592, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_AM_3_VOLTAGE_PROCESSOR},
    {P::InAm5VoltageProcessor, "IN_AM_5_VOLTAGE_PROCESSOR", 596, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_AM_5_VOLTAGE_PROCESSOR},
    {P::InAm7VoltageProcessor, "IN_AM_7_VOLTAGE_PROCESSOR", 600, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_AM_7_VOLTAGE_PROCESSOR},
    // Tracking modules
    {P::Amount1Tracking, "AMOUNT_1_TRACKING", 620, K::Continuous, 0.5f, {G::Tracking, 0}, &BipolarTaper, "AmInTr1", "Amount In Tracking1", {T::Bipolar}},
    {P::Amount2Tracking, "AMOUNT_2_TRACKING", 624, K::Continuous, 0.5f, {G::Tracking, 1}, &BipolarTaper, "AmInTr2", "Amount In Tracking2", {T::Bipolar}},
    {P::Amount3Tracking, "AMOUNT_3_TRACKING", 628, K::Continuous, 0.5f, {G::Tracking, 2}, &BipolarTaper, "AmInTr3", "Amount In Tracking3", {T::Bipolar}},
    {P::Amount4Tracking, "AMOUNT_4_TRACKING", 632, K::Continuous, 0.5f, {G::Tracking, 3}, &BipolarTaper, "AmInTr4", "Amount In Tracking4", {T::Bipolar}},
    {P::Smooth1Tracking, "SMOOTH_1_TRACKING", 636, K::Continuous, 0.5f, {G::Tracking, 0}, &LagTaper, "SmootTr1", "Smooth Tracking1", {T::Plain}},
    {P::Smooth2Tracking, "SMOOTH_2_TRACKING", 640, K::Continuous, 0.5f, {G::Tracking, 1}, &LagTaper, "SmootTr2", "Smooth Tracking2", {T::Plain}},
    {P::Smooth3Tracking, "SMOOTH_3_TRACKING", 644, K::Continuous, 0.5f, {G::Tracking, 2}, &LagTaper, "SmootTr3", "Smooth Tracking3", {T::Plain}},
    {P::Smooth4Tracking, "SMOOTH_4_TRACKING", 648, K::Continuous, 0.5f, {G::Tracking, 3}, &LagTaper, "SmootTr4", "Smooth Tracking4", {T::Plain}},
    {P::Freq1Tracking, "FREQ_1_TRACKING", 652, K::Continuous, 0.5f, {G::Tracking, 0}, &RateTaper, "FreqTr1", "Frequency Tracking1", {T::TempoWhenOn, P::Synchro1Tracking}},
    {P::Freq2Tracking, "FREQ_2_TRACKING", 656, K::Continuous, 0.5f, {G::Tracking, 1}, &RateTaper, "FreqTr2", "Frequency Tracking2", {T::TempoWhenOn, P::Synchro2Tracking}},
    {P::Freq3Tracking, "FREQ_3_TRACKING", 660, K::Continuous, 0.5f, {G::Tracking, 2}, &RateTaper, "FreqTr3", "Frequency Tracking3", {T::TempoWhenOn, P::Synchro3Tracking}},
    {P::Freq4Tracking, "FREQ_4_TRACKING", 664, K::Continuous, 0.5f, {G::Tracking, 3}, &RateTaper, "FreqTr4", "Frequency Tracking4", {T::TempoWhenOn, P::Synchro4Tracking}},
    {P::Synchro1Tracking, "SYNCHRO_1_TRACKING", 668, K::Switch2, 0.0f, {G::Tracking, 0}},
    {P::Synchro2Tracking, "SYNCHRO_2_TRACKING", 672, K::Switch2, 0.0f, {G::Tracking, 1}},
    {P::Synchro3Tracking, "SYNCHRO_3_TRACKING", 676, K::Switch2, 0.0f, {G::Tracking, 2}},
    {P::Synchro4Tracking, "SYNCHRO_4_TRACKING", 680, K::Switch2, 0.0f, {G::Tracking, 3}},
    {P::In1Tracking, "IN_1_TRACKING", 684, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_1_TRACKING},
    {P::In2Tracking, "IN_2_TRACKING", 688, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_2_TRACKING},
    {P::In3Tracking, "IN_3_TRACKING", 692, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_3_TRACKING},
    {P::In4Tracking, "IN_4_TRACKING", 696, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_4_TRACKING},
    // LFO and vibrato
    {P::SpeedLfo, "SPEED_LFO", 700, K::Continuous, 0.5f, {G::Lfo}, &RateTaper, "SpeedLfo", "Lfo Speed", {T::TempoWhenOn, P::SynchroLfo}},
    {P::DepthVibrato, "DEPTH_VIBRATO", 704, K::Continuous, 0.5f, {G::Lfo}, &AmountTaper, "DepthVib", "Vibrato Depth", {T::Plain}},
    {P::DelaiVibrato, "DELAI_VIBRATO", 708, K::Continuous, 0.5f, {G::Lfo}, &TimeTaper, "DelayVib", "Vibrato Delay", {T::VibratoDelay}},
    {P::AmountAmLfo, "AMOUNT_AM_LFO", 716, K::Continuous, 0.5f, {G::Lfo}, &AmountTaper, "AmtAMLfo", "Amount AM Lfo", {T::Amount}},
    {P::SynchroLfo, "SYNCHRO_LFO", 712, K::Switch2, 0.0f, {G::Lfo}, nullptr, nullptr, "Lfo Mode", choiceText(kFreeOrSyncTexts)},
    {P::InExterneVibrato, "IN_EXTERNE_VIBRATO", 720, K::Cable, -1.0f, {G::Lfo}, nullptr, nullptr, nullptr, {}, IN_EXTERNE_VIBRATO},
    {P::InAmLfo, "IN_AM_LFO", 724, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_AM_LFO},
    // Chorus
    {P::RateChorus, "RATE_CHORUS", 728, K::Continuous, 0.5f, {G::Effects}, &LowFrequencyTaper, "RateChor", "Chorus Rate", {T::ChorusRate}},
    {P::DepthChorus, "DEPTH_CHORUS", 732, K::Continuous, 0.5f, {G::Effects}, nullptr, "DeptChor", "Chorus Depth", {T::Plain}},
    {P::DryWetChorus, "DRY_WET_CHORUS", 736, K::Continuous, 0.0f, {G::Effects}, &DryWetTaper, "DryWChor", "Chorus Dry/Wet", {T::DryWet}},
    {P::OnChorus, "ON_CHORUS", 740, K::Switch2, 0.0f, {G::Effects}},
    // Stereo delay
    {P::FeedbackLeftDelay, "FEEDBACK_LEFT_DELAY", 744, K::Continuous, 0.5f, {G::Effects}, nullptr, "FeedLDel", "Delay FeedBack Left", {T::Plain}},
    {P::FeedbackRightDelay, "FEEDBACK_RIGHT_DELAY", 748, K::Continuous, 0.5f, {G::Effects}, nullptr, "FeedRDel", "Delay FeedBack Right", {T::Plain}},
    {P::DryWetDelay, "DRY_WET_DELAY", 764, K::Continuous, 0.0f, {G::Effects}, &DryWetTaper, "DryWeDel", "Delay Dry/Wet", {T::DryWet}},
    {P::TimeLeftDelay, "TIME_LEFT_DELAY", 752, K::Continuous, 0.5f, {G::Effects}, &TimeTaper, nullptr, "Delay Time Left", {T::DelayTime, P::SynchroDelay}},
    {P::TimeRightDelay, "TIME_RIGHT_DELAY", 756, K::Continuous, 0.5f, {G::Effects}, &TimeTaper, nullptr, "Delay Time Right", {T::DelayTime, P::SynchroDelay}},
    {P::SynchroDelay, "SYNCHRO_DELAY", 760, K::Switch2, 0.0f, {G::Effects}, nullptr, nullptr, "Delay Mode", choiceText(kFreeOrSyncTexts)},
    {P::OnDelay, "ON_DELAY", 768, K::Switch2, 0.0f, {G::StoredOnly}},
    // Sequencer
    {P::SetPas1Sequenceur, "SET_PAS1_SEQUENCEUR", 772, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Step1Seq", "Sequencer Set Step 1", {T::SequencerStep}},
    {P::SetPas2Sequenceur, "SET_PAS2_SEQUENCEUR", 776, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Step2Seq", "Sequencer Set Step 2", {T::SequencerStep}},
    {P::SetPas3Sequenceur, "SET_PAS3_SEQUENCEUR", 780, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Step3Seq", "Sequencer Set Step 3", {T::SequencerStep}},
    {P::SetPas4Sequenceur, "SET_PAS4_SEQUENCEUR", 784, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Step4Seq", "Sequencer Set Step 4", {T::SequencerStep}},
    {P::SetPas5Sequenceur, "SET_PAS5_SEQUENCEUR", 788, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Step5Seq", "Sequencer Set Step 5", {T::SequencerStep}},
    {P::SetPas6Sequenceur, "SET_PAS6_SEQUENCEUR", 792, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Step6Seq", "Sequencer Set Step 6", {T::SequencerStep}},
    {P::SetPas7Sequenceur, "SET_PAS7_SEQUENCEUR", 796, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Step7Seq", "Sequencer Set Step 7", {T::SequencerStep}},
    {P::SetPas8Sequenceur, "SET_PAS8_SEQUENCEUR", 800, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Step8Seq", "Sequencer Set Step 8", {T::SequencerStep}},
    {P::SetPas9Sequenceur, "SET_PAS9_SEQUENCEUR", 804, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Step9Seq", "Sequencer Set Step 9", {T::SequencerStep}},
    {P::SetPas10Sequenceur, "SET_PAS10_SEQUENCEUR", 808, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Ste10Seq", "Sequencer Set Step 10", {T::SequencerStep}},
    {P::SetPas11Sequenceur, "SET_PAS11_SEQUENCEUR", 812, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Ste11Seq", "Sequencer Set Step 11", {T::SequencerStep}},
    {P::SetPas12Sequenceur, "SET_PAS12_SEQUENCEUR", 816, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Ste12Seq", "Sequencer Set Step 12", {T::SequencerStep}},
    {P::SetPas13Sequenceur, "SET_PAS13_SEQUENCEUR", 820, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Ste13Seq", "Sequencer Set Step 13", {T::SequencerStep}},
    {P::SetPas14Sequenceur, "SET_PAS14_SEQUENCEUR", 824, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Ste14Seq", "Sequencer Set Step 14", {T::SequencerStep}},
    {P::SetPas15Sequenceur, "SET_PAS15_SEQUENCEUR", 828, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Ste15Seq", "Sequencer Set Step 15", {T::SequencerStep}},
    {P::SetPas16Sequenceur, "SET_PAS16_SEQUENCEUR", 832, K::Continuous, 0.5f, {G::SequencerStepValue}, nullptr, "Ste16Seq", "Sequencer Set Step 16", {T::SequencerStep}},
    {P::RateSequenceur, "RATE_SEQUENCEUR", 912, K::Continuous, 0.5f, {G::SequencerClock}, &RateTaper, "RateSeq", "Sequencer Rate", {T::TempoWhenOn, P::SynchroSequenceur}},
    {P::AmountFmSequenceur, "AMOUNT_FM_SEQUENCEUR", 916, K::Continuous, 0.0f, {G::SequencerClock}, &AmountTaper, "AmFMSeq", "Sequencer Amount FM", {T::SequencerFm, P::SynchroSequenceur}},
    {P::AmountPwmSequenceur, "AMOUNT_PWM_SEQUENCEUR", 920, K::Continuous, 1.0f, {G::SequencerClock}, &BipolarTaper, "AmPWSeq", "Sequencer Amount PWM", {T::Bipolar}},
    {P::WidthSequenceur, "WIDTH_SEQUENCEUR", 924, K::Continuous, 0.5f, {G::SequencerClock}, &SequencerWidthTaper, "WidthSeq", "Sequencer Pulse Width", {T::SequencerWidth}},
    {P::SwitchPas1Sequenceur, "SWITCH_PAS1_SEQUENCEUR", 844, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 1", choiceText(kBusSwitchTexts)},
    {P::SwitchPas2Sequenceur, "SWITCH_PAS2_SEQUENCEUR", 848, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 2", choiceText(kBusSwitchTexts)},
    {P::SwitchPas3Sequenceur, "SWITCH_PAS3_SEQUENCEUR", 852, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 3", choiceText(kBusSwitchTexts)},
    {P::SwitchPas4Sequenceur, "SWITCH_PAS4_SEQUENCEUR", 856, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 4", choiceText(kBusSwitchTexts)},
    {P::SwitchPas5Sequenceur, "SWITCH_PAS5_SEQUENCEUR", 860, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 5", choiceText(kBusSwitchTexts)},
    {P::SwitchPas6Sequenceur, "SWITCH_PAS6_SEQUENCEUR", 864, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 6", choiceText(kBusSwitchTexts)},
    {P::SwitchPas7Sequenceur, "SWITCH_PAS7_SEQUENCEUR", 868, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 7", choiceText(kBusSwitchTexts)},
    {P::SwitchPas8Sequenceur, "SWITCH_PAS8_SEQUENCEUR", 872, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 8", choiceText(kBusSwitchTexts)},
    {P::SwitchPas9Sequenceur, "SWITCH_PAS9_SEQUENCEUR", 876, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 9", choiceText(kBusSwitchTexts)},
    {P::SwitchPas10Sequenceur, "SWITCH_PAS10_SEQUENCEUR", 880, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 10", choiceText(kBusSwitchTexts)},
    {P::SwitchPas11Sequenceur, "SWITCH_PAS11_SEQUENCEUR", 884, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 11", choiceText(kBusSwitchTexts)},
    {P::SwitchPas12Sequenceur, "SWITCH_PAS12_SEQUENCEUR", 888, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 12", choiceText(kBusSwitchTexts)},
    {P::SwitchPas13Sequenceur, "SWITCH_PAS13_SEQUENCEUR", 892, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 13", choiceText(kBusSwitchTexts)},
    {P::SwitchPas14Sequenceur, "SWITCH_PAS14_SEQUENCEUR", 896, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 14", choiceText(kBusSwitchTexts)},
    {P::SwitchPas15Sequenceur, "SWITCH_PAS15_SEQUENCEUR", 900, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 15", choiceText(kBusSwitchTexts)},
    {P::SwitchPas16Sequenceur, "SWITCH_PAS16_SEQUENCEUR", 904, K::Switch3, 0.0f, {G::SequencerStepBus}, nullptr, nullptr, "Sequencer Bus Switch Step 16", choiceText(kBusSwitchTexts)},
    {P::Select16Sequenceur, "SELECT_16_SEQUENCEUR", 836, K::Switch2, 0.0f, {G::SequencerClock}},
    {P::SelectRandomSequenceur, "SELECT_RANDOM_SEQUENCEUR", 840, K::Switch2, 0.0f, {G::SequencerClock}},
    {P::SynchroSequenceur, "SYNCHRO_SEQUENCEUR", 908, K::Switch2, 0.0f, {G::SequencerClock}, nullptr, nullptr, "Sequencer Mode", choiceText(kFreeOrSyncTexts)},
    {P::SequencerStepButton, nullptr, 928, K::Button, 0.0f, {G::SequencerButtons}},
    {P::SequencerResetButton, nullptr, 932, K::Button, 0.0f, {G::SequencerButtons}},
    {P::SequencerRunButton, nullptr, 936, K::Button, 0.0f, {G::SequencerButtons}},
    {P::SkipResetSequenceur, "SKIP_RESET_SEQUENCEUR", 940, K::Switch3, 0.0f, {G::SequencerClock}, nullptr, nullptr, "Bus 3 Mode", choiceText(kBus3ModeTexts)},
    {P::SeqStart, "SEQ_START", 944, K::Switch2, 1.0f, {G::SequencerClock}},
    {P::InKeyboardSequenceur, "IN_KEYBOARD_SEQUENCEUR", 948, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_KEYBOARD_SEQUENCEUR},
    {P::InClockFmSequenceur, "IN_CLOCK_FM_SEQUENCEUR", 952, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_CLOCK_FM_SEQUENCEUR},
    {P::InClockPwmSequenceur, "IN_CLOCK_PWM_SEQUENCEUR", 956, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_CLOCK_PWM_SEQUENCEUR},
    {P::InASequenceur, "IN_A_SEQUENCEUR", 960, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_A_SEQUENCEUR},
    {P::InBSequenceur, "IN_B_SEQUENCEUR", 964, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_B_SEQUENCEUR},
    {P::InTriggOnSequenceur, "IN_TRIGG_ON_SEQUENCEUR", 968, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_TRIGG_ON_SEQUENCEUR},
    {P::InTriggOffSequenceur, "IN_TRIGG_OFF_SEQUENCEUR", 972, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_TRIGG_OFF_SEQUENCEUR},
    {P::InTriggOnOffSequenceur, "IN_TRIGG_ON_OFF_SEQUENCEUR", 976, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_TRIGG_ON_OFF_SEQUENCEUR},
    {P::InTriggStepSequenceur, "IN_TRIGG_STEP_SEQUENCEUR", 980, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_TRIGG_STEP_SEQUENCEUR},
    {P::InTriggResetSequenceur, "IN_TRIGG_RESET_SEQUENCEUR", 984, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_TRIGG_RESET_SEQUENCEUR},
    // Keyboard, voices and wheels
    {P::Portamento, "PORTAMENTO", 1004, K::Continuous, 0.5f, {G::Portamento}, &LagTaper, "Portamen", "Portamento Time", {T::Plain}},
    {P::VoiceDetune, "VOICE_DETUNE", 988, K::Continuous, 0.0f, {G::VoiceDetune}, nullptr, "VoicDetu", "Voice Detune", {T::Plain}},
    {P::KeyboardHold, "KEYBOARD_HOLD", 1000, K::Switch2, 0.0f, {G::Hold}, nullptr, nullptr, "Keyboard Hold", choiceText(kKeyboardHoldTexts)},
    {P::GlideSwitch, nullptr, 1008, K::Switch2, 0.0f, {G::Glide}},
    {P::PortamentoOn, "PORTAMENTO_ON", 1012, K::Switch2, 0.0f, {G::Portamento}, nullptr, nullptr, "Portamento", choiceText(kOffOnTexts)},
    {P::LegatoOn, "LEGATO_ON", 1016, K::Switch2, 0.0f, {G::Portamento}, nullptr, nullptr, "Playing Mode", choiceText(kRetriggLegatoTexts)},
    {P::A440Switch, nullptr, 1056, K::Switch2, 0.0f, {G::A440}, nullptr, nullptr, "A440 generation", choiceText(kOffOnTexts)},
    {P::CoarseBenderOsc, "COARSE_BENDER_OSC", 1052, K::Continuous, 0.0f, {G::BenderRange}, nullptr, nullptr, "Osc. Coarse Bender", {T::BenderRange}},
    {P::PitchBendWheel, nullptr, 1044, K::Continuous, 0.5f, {G::PitchBend}, nullptr, "PitchBnd", "Pitch Bend Wheel", {T::PitchBend}},
    {P::ModulationWheel, nullptr, 1048, K::Continuous, 0.0f, {G::ModWheel}, nullptr, "WheelMod", "Modulation Wheel", {T::Plain}},
    {P::InTriggPortamento, "IN_TRIGG_PORTAMENTO", 1024, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_TRIGG_PORTAMENTO},
    {P::InLatchKeyboard, "IN_LATCH_KEYBOARD", 1028, K::Cable, -1.0f, {G::LoneCable}, nullptr, nullptr, nullptr, {}, IN_LATCH_KEYBOARD},
    {P::MonoUniPoly, "MONO_UNI_POLY", 992, K::Switch3, 1.0f, {G::PlayMode}, nullptr, nullptr, "Mode", {T::PlayMode, P::NbrVoices}},
    {P::NbrVoices, "NBR_VOICES", 996, K::VoiceCount, 0.09375f, {G::VoicesAndRepeat}},
    {P::KeybAutoRepeat, "KEYB_AUTO_REPEAT", 1068, K::Switch3, 0.5f, {G::VoicesAndRepeat}, nullptr, nullptr, "Keyb. Repeat", choiceText(kKeyboardRepeatTexts)},
    // General
    {P::AmountExternalAudio, "AMOUNT_EXTERNAL_AUDIO", 1020, K::Continuous, 0.0f, {G::ExternalAudio}, &AmountTaper, "AmExtAud", "Amount External Audio", {T::Amount}},
    {P::VolumeGeneral, "VOLUME_GENERAL", 1060, K::Continuous, 0.5f, {G::General}, &VolumeTaper, "GenVol", "General Volume", {T::Volume}},
    {P::TuneGeneral, "TUNE_GENERAL", 1064, K::Continuous, 0.5f, {G::General}, &FineTuneTaper, "GenTune", "General Tune", {T::FineTune}},
    {P::TrappeEffets, "TRAPPE_EFFETS", 1072, K::Switch2, 0.0f, {G::Effects}},
    {P::MidiChannel, nullptr, 5268, K::MidiChannel, 0.0f, {G::MidiChannel}},
    // Preset selection and curves
    {P::FichierMenu, "FICHIER_MENU", 1032, K::Selection, 0.0f, {G::PresetSelection}},
    {P::BanqueMenu, "BANQUE_MENU", 1036, K::Selection, 0.0f, {G::PresetSelection}},
    {P::InstrumentMenu, "INSTRUMENT_MENU", 1040, K::Selection, 0.0f, {G::PresetSelection}},
    {P::Courbe1Tracking, "COURBE1_TRACKING", 1076, K::CurveNotice, 0.0f, {G::TrackingCurve}},
    {P::Courbe2Tracking, "COURBE2_TRACKING", 2096, K::CurveNotice, 0.0f, {G::TrackingCurve}},
    {P::Courbe3Tracking, "COURBE3_TRACKING", 3116, K::CurveNotice, 0.0f, {G::TrackingCurve}},
    {P::Courbe4Tracking, "COURBE4_TRACKING", 4136, K::CurveNotice, 0.0f, {G::TrackingCurve}},
};
// clang-format on
}  // namespace parameter_rows

// A reference to the row array, so every lookup shares one table.
inline constexpr const auto& kParameterTable = parameter_rows::kTable;
// Adding a row without raising kParameterCount, or the reverse, stops the build here.
static_assert(std::size(kParameterTable) == kParameterCount);

namespace parameter_table_detail {
// Runs at compile time. Every slot starts at -1, then each row writes its own row number into the
// slot of its id. If two rows share an id, the later one wins, and because the counts are equal,
// some other id is left at -1.
constexpr std::array<std::int16_t, kParameterCount> makeRowIndex() {
    std::array<std::int16_t, kParameterCount> index{};
    // -1 marks an id no row has claimed yet. everyIdHasOneRow looks for it.
    for (auto& row : index) row = -1;
    // With 265 rows, every row number fits in int16.
    for (std::size_t row = 0; row < std::size(kParameterTable); ++row)
        index[static_cast<std::size_t>(kParameterTable[row].id)] = static_cast<std::int16_t>(row);
    return index;
}
// True only if no slot kept its -1, meaning each id from 0 to kParameterCount - 1 has a row.
constexpr bool everyIdHasOneRow(const std::array<std::int16_t, kParameterCount>& index) {
    for (std::int16_t row : index)
        if (row < 0) return false;
    return true;
}
}  // namespace parameter_table_detail

// The row of each id.
inline constexpr std::array<std::int16_t, kParameterCount> kParameterRowOfId =
    parameter_table_detail::makeRowIndex();
// Together with the count check above, this rejects both a missing id and a duplicated one at
// build time.
static_assert(parameter_table_detail::everyIdHasOneRow(kParameterRowOfId));

// The row of an id; nullptr for ids outside 0 to 264.
constexpr const ParameterInfo* parameterInfo(int id) {
    // Checks the id's range first, so the index read never leaves the array. A lookup is then two
    // array reads, with no search.
    return isParameterId(id) ? &kParameterTable[kParameterRowOfId[static_cast<std::size_t>(id)]] : nullptr;
}

// Whether the id has a value word in the program record (every id but the curve notices).
constexpr bool isStoredParameter(int id) {
    // Both out-of-range ids and the four curve notices give false.
    const ParameterInfo* info = parameterInfo(id);
    return info && info->kind != ParameterKind::CurveNotice;
}

// Whether the default program writes the id's value: not for the preset selection and the MIDI
// channel, which keep what they hold, nor for the curve notices, which have no word.
constexpr bool hasDefaultValue(const ParameterInfo& info) {
    // Kinds whose value the default program leaves alone. A Selection or MidiChannel value
    // survives a reset to the default program.
    return info.kind != ParameterKind::Selection && info.kind != ParameterKind::MidiChannel &&
           info.kind != ParameterKind::CurveNotice;
}

// The keys of the preset selection are understood when a file is read and never written.
constexpr bool isReadOnlyKey(int id) {
    // Accepts every id numbered from FichierMenu to InstrumentMenu. This is right only while the
    // three selection ids are the only ids in that span of ParamId.
    return id >= ParamId::FichierMenu && id <= ParamId::InstrumentMenu;
}

// The id a key names, compared whole and case-sensitively; -1 for a text that names none.
int parameterIdForKey(std::string_view key);

// The key of an id; nullptr for ids without one and outside the table.
const char* parameterKey(int id);

}  // namespace trelmon
