// Patch cords as parameter values: a cable-input parameter holds the OutputId patched into its
// input, -1 for the input's pre-wired source or -2 for no connection. This module makes such a
// value safe, turns it into engine connections that change only what differs, and names the
// outputs for the preset text file.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "CablePatching.h"
#include "Numeric.h"

namespace trelmon {

inline constexpr float kCablePreWired = -1.0f;
inline constexpr float kCableNone = -2.0f;

// Room for the longest output name and its terminating zero.
inline constexpr std::size_t kOutputNameCapacity = 29;

// The name of each OutputId in the preset text file; the oscillators' sync outputs (4, 9, 14)
// have no jack and no name.
// clang-format off
inline constexpr std::array<const char*, kOutputCount> kOutputNames{
    "OUTPUT_SINE_OSC1", "OUTPUT_SAW_OSC1", "OUTPUT_TRIANGLE_OSC1", "OUTPUT_SQUARE_OSC1", nullptr,
    "OUTPUT_SINE_OSC2", "OUTPUT_SAW_OSC2", "OUTPUT_TRIANGLE_OSC2", "OUTPUT_SQUARE_OSC2", nullptr,
    "OUTPUT_SINE_OSC3", "OUTPUT_SAW_OSC3", "OUTPUT_TRIANGLE_OSC3", "OUTPUT_SQUARE_OSC3", nullptr,
    "OUTPUT_FILTER", "OUTPUT_ENVELOPPE1", "OUTPUT_ENVELOPPE2", "OUTPUT_VCA", "OUTPUT_MIXER_LEFT",
    "OUTPUT_MIXER_RIGHT", "OUTPUT_RIGHT", "OUTPUT_LEFT", "OUTPUT_REVERB", "OUTPUT_EXTERNAL_AUDIO",
    "OUTPUT_ENV_FOLLOW", "OUTPUT_RINGMOD", "OUTPUT_NOISE", "OUTPUT_CLOCK_SAMPLE_HOLD", "OUTPUT_SAMPLE_HOLD",
    "OUTPUT_ELECT_SWITCH", "OUTPUT_1_2_VOLTAGE_PROCESSOR", "OUTPUT_3_4_VOLTAGE_PROCESSOR",
    "OUTPUT_5_6_VOLTAGE_PROCESSOR", "OUTPUT_7_VOLTAGE_PROCESSOR", "OUTPUT_1_TRACKING", "OUTPUT_2_TRACKING",
    "OUTPUT_3_TRACKING", "OUTPUT_4_TRACKING", "OUTPUT_SINE_LFO", "OUTPUT_SAW_LFO", "OUTPUT_SQUARE_LFO",
    "OUTPUT_SQUARE_MONO_LFO", "OUTPUT_TRIANGLE_LFO", "OUTPUT_GATE_BUS1_SEQUENCER",
    "OUTPUT_GATE_BUS2_SEQUENCER", "OUTPUT_GATE_BUS3_SEQUENCER", "OUTPUT_CLOCK_GATE_SEQUENCER",
    "OUTPUT_CLOCK_SEQUENCER", "OUTPUT_POSITION1_SEQUENCER", "OUTPUT_QUANTIZED_A_SEQUENCER",
    "OUTPUT_QUANTIZED_B_SEQUENCER", "OUTPUT_A_SEQUENCER", "OUTPUT_B_SEQUENCER", "OUTPUT_KEYBOARD_VOLTAGE1",
    "OUTPUT_KEYBOARD_VOLTAGE4", "OUTPUT_KEYBOARD_TRIGG", "OUTPUT_KEYBOARD_GATE", "OUTPUT_VELOCITE",
    "OUTPUT_AFTERTOUCH", "OUTPUT_MOLETTE", "OUTPUT_PITCHBEND", "OUTPUT_FOOT_SWITCH",
};
// clang-format on

// Names understood when reading and never written.
struct OutputAlias {
    const char* name;
    std::int32_t output;
};
inline constexpr OutputAlias kOutputAliases[] = {
    {"OUTPUT_KEYB_GATE", OUTPUT_KEYBOARD_GATE},
    {"OUTPUT_KEYB_TRIGG", OUTPUT_KEYBOARD_TRIGG},
};

inline constexpr const char* kNoOutputName = "None";

// The OutputId an output name names, compared whole and case-sensitively; -1 for "None" and for
// any other text.
std::int32_t outputJackIndex(const char* name) noexcept;
// Writes the name of an output, terminating zero included, cut to the buffer; "None" for the sync
// outputs and for every value outside 0 to 62.
void outputJackName(char* buffer, std::size_t size, std::int32_t output) noexcept;

// A cable value as it may be stored and applied: an output 0 to 62 other than a sync output,
// -1 (the pre-wired source, also for every other negative whole number) or -2. A fraction, a
// value above 62, a value that is not a number or a sync output means no connection (-2), so an
// unusable output never reaches the engine's tables.
float safeCableValue(float value) noexcept;

// Applies one cable input. The engine (or a stand-in with the same three calls) is changed only
// where the connection differs: setting a cable to the value it already has costs nothing. An
// amount of exactly 0 disconnects the input whatever the value. `defaultCables` is the pre-wired
// source of each input (none when null).
template <typename Patchbay>
void connectCableParameter(Patchbay& engine, const std::int32_t* defaultCables, float value, float amount,
                           std::int32_t input) {
    if (!isValidInput(input)) return;
    std::int32_t source = saturatingTrunc<std::int32_t>(value, static_cast<std::int32_t>(kCableNone));
    // Values above the last output mean no connection: they must not reach the cable table.
    if (source >= kOutputCount) source = static_cast<std::int32_t>(kCableNone);
    const std::int32_t connected = engine.connectedOutput(input);
    if (amount == 0.0f) {
        if (connected >= 0) engine.disconnectCable(input);
        return;
    }
    if (source >= 0) {
        if (connected == source) return;
        engine.disconnectCable(input);
        engine.connectCable(source, input);
        return;
    }
    if (source == static_cast<std::int32_t>(kCableNone)) {
        if (connected >= 0) engine.disconnectCable(input);
        return;
    }
    const std::int32_t preWired = defaultCables ? defaultCables[input] : kNoCable;
    if (connected == preWired) return;
    engine.disconnectCable(input);
    if (preWired >= 0) engine.connectCable(preWired, input);
}

}  // namespace trelmon
