// What a parameter change does: the value is made safe and stored in the program record, then the
// handler of the parameter's group recomputes every engine field the group owns from the stored
// values of all its ids and sends the engine its messages and cable connections.
//
// The handlers reach the outside only through ParameterSink: the plug-in object forwards to its
// engine, its cable operation, the preset location and the MIDI input; tests record.
#pragma once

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
    // Moves the preset location after a selection parameter (bank, sub-bank, preset) changed (and loads the preset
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

// Oscillator 1's width is stored, saved and shown, but its tuning message always carries 0.499.
inline constexpr float kOscillator1Width = 0.499f;

// A value as its kind allows it to be stored: switches, buttons and continuous controls 0 to 1,
// selections 0 to 1, the voice count 0 to 31, the MIDI channel a whole number 0 to 16 (anything
// else any channel), cables as safeCableValue says. A value that is not a number takes the
// default program's value. Ids that store nothing keep the value as it is.
float safeParameterValue(int id, float value) noexcept;

// Step 1: stores the safe value (snapped for the filter's first FM amount and the sequencer's FM
// amount) and answers the value the editor is to be told: the safe value, and for the
// sequencer's FM amount the snapped one. Ids that store nothing answer the value unchanged.
float storeParameter(ProgramRecord& record, int id, float value) noexcept;

// Snaps the stored values that step 1 snaps (the filter's first FM amount, the sequencer's FM
// amount) as the record's other values stand.
void snapStoredValues(ProgramRecord& record) noexcept;
// Brings a whole record to what step 1 and the curve hand-over would leave in it: every stored
// value made safe, the two amounts snapped, every curve point made safe. Re-applying the record
// then changes none of its values, so a record made safe aside (a chunk, a preset) can replace
// the program without a reader on another thread ever seeing a value the program would not keep.
void makeProgramSafe(ProgramRecord& record) noexcept;

// Step 2: runs the handler of the id's group (its row's handler) from the stored values.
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
