// What a parameter change does: the value is made safe and stored in the program record, then the
// handler of the parameter's group recomputes every engine field the group owns from the stored
// values of all its ids and sends the engine its messages and cable connections.
//
// The handlers reach the outside only through ParameterSink: the plug-in object forwards to its
// engine, its cable operation, the preset location and the MIDI input; tests record.
#pragma once

#include <array>
#include <cstdint>

#include "ControlMessage.h"
#include "ParameterTable.h"
#include "ProgramRecord.h"

namespace trelmon {

class ParameterSink {
public:
    // One engine message. The message is the caller's own copy, filled for this call only.
    virtual void control(const ControlMessage& message, ControlMessageId id) = 0;
    // One cable input (value as stored, amount of its knob or 1).
    virtual void connectCableParameter(float value, float amount, std::int32_t input) = 0;
    // Hands tracking curve k (0 to 3) of the record to the engine.
    virtual void loadTrackingCurve(std::int32_t curve) = 0;
    // Moves the preset location after parameter 256, 257 or 258 changed (and loads the preset
    // when a program change asked for it).
    virtual void applyPresetSelection(std::int32_t id) = 0;
    // The MIDI input follows the channel (0 any, 1 to 16 one).
    virtual void applyMidiChannel(std::int32_t channel) = 0;
    // The tempo that tempo-synced modules follow, in beats per minute.
    virtual double hostTempo() const = 0;
    // Set only while the preset text file's reader re-applies a loaded preset.
    virtual bool reapplyingPreset() const = 0;

protected:
    ~ParameterSink() = default;
};

// The groups of ids that share one handler.
enum class ParameterGroup : std::uint8_t {
    StoredOnly,
    OscillatorTuning,      // index: oscillator 0 to 2
    OscillatorModulation,  // index: oscillator 0 to 2
    Filter,
    Envelope1,
    Envelope2,
    ManualGate,
    EnvelopeTrigger,
    Vca,
    Mixer,
    Reverb,
    EnvFollower,
    RingModulator,
    Noise,
    SampleHold,
    ElectronicSwitch,
    ExternalAudio,
    VoltageProcessor,  // index: channel pair 0 to 3
    Tracking,          // index: module 0 to 3
    Lfo,
    Effects,
    SequencerStepValue,
    SequencerStepBus,
    SequencerClock,
    SequencerButtons,
    Portamento,
    PlayMode,
    VoiceDetune,
    Hold,
    Glide,
    A440,
    BenderRange,
    PitchBend,
    ModWheel,
    VoicesAndRepeat,
    General,
    LoneCable,  // a cable input alone in its group, applied with amount 1
    PresetSelection,
    TrackingCurve,
    MidiChannel,
};

struct GroupRun {
    std::int16_t first;
    std::int16_t last;
    ParameterGroup group;
    std::int8_t index = 0;
};

// clang-format off
inline constexpr GroupRun kParameterGroupRuns[] = {
    // Oscillators
    {0, 2, ParameterGroup::OscillatorTuning, 0}, {118, 119, ParameterGroup::OscillatorTuning, 0},
    {8, 10, ParameterGroup::OscillatorTuning, 1}, {120, 121, ParameterGroup::OscillatorTuning, 1},
    {16, 18, ParameterGroup::OscillatorTuning, 2}, {122, 123, ParameterGroup::OscillatorTuning, 2},
    {3, 7, ParameterGroup::OscillatorModulation, 0}, {178, 182, ParameterGroup::OscillatorModulation, 0},
    {11, 15, ParameterGroup::OscillatorModulation, 1}, {183, 187, ParameterGroup::OscillatorModulation, 1},
    {19, 23, ParameterGroup::OscillatorModulation, 2}, {188, 192, ParameterGroup::OscillatorModulation, 2},
    // Filter
    {24, 35, ParameterGroup::Filter}, {124, 124, ParameterGroup::Filter}, {193, 200, ParameterGroup::Filter},
    // Envelopes
    {36, 39, ParameterGroup::Envelope1}, {40, 41, ParameterGroup::Envelope2},
    {125, 125, ParameterGroup::ManualGate},
    {126, 126, ParameterGroup::EnvelopeTrigger}, {201, 202, ParameterGroup::EnvelopeTrigger},
    // VCA, mixer, effects of the voice path
    {42, 45, ParameterGroup::Vca}, {203, 208, ParameterGroup::Vca},
    {46, 48, ParameterGroup::Mixer}, {209, 213, ParameterGroup::Mixer},
    {49, 50, ParameterGroup::Reverb},
    {214, 214, ParameterGroup::LoneCable},
    {51, 51, ParameterGroup::EnvFollower}, {215, 215, ParameterGroup::EnvFollower},
    {52, 53, ParameterGroup::RingModulator}, {127, 128, ParameterGroup::RingModulator},
    {216, 217, ParameterGroup::RingModulator},
    {54, 55, ParameterGroup::Noise},
    {56, 57, ParameterGroup::SampleHold}, {142, 142, ParameterGroup::SampleHold}, {218, 218, ParameterGroup::SampleHold},
    {219, 219, ParameterGroup::LoneCable},
    {220, 222, ParameterGroup::ElectronicSwitch},
    {113, 113, ParameterGroup::ExternalAudio},
    // Voltage processors: mix, lag, AM, link and invert of each channel pair
    {58, 58, ParameterGroup::VoltageProcessor, 0}, {62, 62, ParameterGroup::VoltageProcessor, 0},
    {66, 66, ParameterGroup::VoltageProcessor, 0}, {132, 132, ParameterGroup::VoltageProcessor, 0},
    {59, 59, ParameterGroup::VoltageProcessor, 1}, {63, 63, ParameterGroup::VoltageProcessor, 1},
    {67, 67, ParameterGroup::VoltageProcessor, 1}, {129, 129, ParameterGroup::VoltageProcessor, 1},
    {133, 133, ParameterGroup::VoltageProcessor, 1},
    {60, 60, ParameterGroup::VoltageProcessor, 2}, {64, 64, ParameterGroup::VoltageProcessor, 2},
    {68, 68, ParameterGroup::VoltageProcessor, 2}, {130, 130, ParameterGroup::VoltageProcessor, 2},
    {134, 134, ParameterGroup::VoltageProcessor, 2},
    {61, 61, ParameterGroup::VoltageProcessor, 3}, {65, 65, ParameterGroup::VoltageProcessor, 3},
    {69, 69, ParameterGroup::VoltageProcessor, 3}, {131, 131, ParameterGroup::VoltageProcessor, 3},
    {135, 135, ParameterGroup::VoltageProcessor, 3},
    {223, 234, ParameterGroup::LoneCable},
    // Tracking modules: amount, smoothing, frequency and sync of each module
    {70, 70, ParameterGroup::Tracking, 0}, {74, 74, ParameterGroup::Tracking, 0},
    {78, 78, ParameterGroup::Tracking, 0}, {143, 143, ParameterGroup::Tracking, 0},
    {71, 71, ParameterGroup::Tracking, 1}, {75, 75, ParameterGroup::Tracking, 1},
    {79, 79, ParameterGroup::Tracking, 1}, {144, 144, ParameterGroup::Tracking, 1},
    {72, 72, ParameterGroup::Tracking, 2}, {76, 76, ParameterGroup::Tracking, 2},
    {80, 80, ParameterGroup::Tracking, 2}, {145, 145, ParameterGroup::Tracking, 2},
    {73, 73, ParameterGroup::Tracking, 3}, {77, 77, ParameterGroup::Tracking, 3},
    {81, 81, ParameterGroup::Tracking, 3}, {146, 146, ParameterGroup::Tracking, 3},
    {235, 238, ParameterGroup::LoneCable},
    // LFO, chorus and delay
    {82, 85, ParameterGroup::Lfo}, {141, 141, ParameterGroup::Lfo}, {239, 239, ParameterGroup::Lfo},
    {240, 240, ParameterGroup::LoneCable},
    {86, 91, ParameterGroup::Effects}, {136, 138, ParameterGroup::Effects}, {140, 140, ParameterGroup::Effects},
    {263, 263, ParameterGroup::Effects},
    {139, 139, ParameterGroup::StoredOnly},
    // Sequencer
    {92, 107, ParameterGroup::SequencerStepValue},
    {147, 162, ParameterGroup::SequencerStepBus},
    {108, 111, ParameterGroup::SequencerClock}, {163, 165, ParameterGroup::SequencerClock},
    {169, 170, ParameterGroup::SequencerClock},
    {166, 168, ParameterGroup::SequencerButtons},
    {241, 250, ParameterGroup::LoneCable},
    // Keyboard, voices and wheels
    {112, 112, ParameterGroup::Portamento}, {174, 175, ParameterGroup::Portamento},
    {253, 253, ParameterGroup::PlayMode},
    {171, 171, ParameterGroup::VoiceDetune},
    {172, 172, ParameterGroup::Hold},
    {173, 173, ParameterGroup::Glide},
    {176, 176, ParameterGroup::A440},
    {177, 177, ParameterGroup::BenderRange},
    {114, 114, ParameterGroup::PitchBend},
    {115, 115, ParameterGroup::ModWheel},
    {251, 252, ParameterGroup::LoneCable},
    {254, 255, ParameterGroup::VoicesAndRepeat},
    {116, 117, ParameterGroup::General},
    // Preset selection, curves, MIDI channel
    {256, 258, ParameterGroup::PresetSelection},
    {259, 262, ParameterGroup::TrackingCurve},
    {264, 264, ParameterGroup::MidiChannel},
};
// clang-format on

struct GroupOfId {
    ParameterGroup group = ParameterGroup::StoredOnly;
    std::int8_t index = -1;  // -1: no run names this id
};

namespace application_detail {
constexpr std::array<GroupOfId, kParameterCount> makeGroupIndex() {
    std::array<GroupOfId, kParameterCount> groups{};
    for (const GroupRun& run : kParameterGroupRuns)
        for (int id = run.first; id <= run.last; ++id) groups[static_cast<std::size_t>(id)] = {run.group, run.index};
    return groups;
}
constexpr bool runsCoverEveryIdOnce() {
    std::array<int, kParameterCount> hits{};
    for (const GroupRun& run : kParameterGroupRuns)
        for (int id = run.first; id <= run.last; ++id) ++hits[static_cast<std::size_t>(id)];
    for (int hit : hits)
        if (hit != 1) return false;
    return true;
}
}  // namespace application_detail

static_assert(application_detail::runsCoverEveryIdOnce(), "every id belongs to exactly one group");

inline constexpr std::array<GroupOfId, kParameterCount> kParameterGroupOfId = application_detail::makeGroupIndex();

// Continuous ids whose stored value reaches the engine without a taper: sustain, chorus depth,
// delay feedbacks, sequencer step values, pitch bend, modulation wheel, voice detune, bender range.
struct RawRun {
    std::int16_t first;
    std::int16_t last;
};
inline constexpr RawRun kRawParameters[] = {
    {38, 38}, {87, 87}, {89, 90}, {92, 107}, {114, 115}, {171, 171}, {177, 177},
};
// Oscillator 1's width is stored, saved and shown, but its tuning message always carries 0.499.
inline constexpr int kUnappliedWidthId = 0;
inline constexpr float kOscillator1Width = 0.499f;

// A value as its kind allows it to be stored: switches, buttons and continuous controls 0 to 1,
// selections 0 to 1, the voice count 0 to 31, the MIDI channel a whole number 0 to 16 (anything
// else any channel), cables as safeCableValue says. A value that is not a number takes the
// default program's value. Ids that store nothing keep the value as it is.
float safeParameterValue(int id, float value) noexcept;

// Step 1: stores the safe value (snapped for ids 33 and 109) and answers the value the editor is
// to be told: the safe value, and for id 109 the snapped one. Ids that store nothing answer the
// value unchanged.
float storeParameter(ProgramRecord& record, int id, float value) noexcept;

// Step 2: runs the handler of the id's group from the stored values.
void applyParameter(int id, ProgramRecord& record, ParameterSink& sink);

// The bank, sub-bank or preset index of a selection value: s x c + 0.5 truncated, then kept
// within 0 to c - 1. A count of 0 or less gives 0.
std::int32_t selectionIndex(float selection, std::int32_t count) noexcept;
// The number of voices a stored voice-count value gives, 1 to 32.
std::int32_t voiceCountOf(float value) noexcept;
// The MIDI channel filter a stored channel gives: 1 to 16, or 0 for any channel.
std::int32_t midiChannelOf(float value) noexcept;
// A tracking-curve point as the engine may take it: -1 to 1, the flat 0 for a value that is not
// a number.
float safeCurvePoint(float value) noexcept;

}  // namespace trelmon
