// The engine's patch points: the 63 outputs and 77 inputs that cords join, where each one lives
// (a module and its port code, or an engine-level port), and the pre-wired source of each input.
#pragma once

#include <array>
#include <cstdint>

namespace trelmon {

// Must equal the number of OutputId values, 0 for OUTPUT_SINE_OSC1 through 62 for
// OUTPUT_FOOT_SWITCH, since the tables are sized by it and indexed by id.
inline constexpr int kOutputCount = 63;
// Likewise the number of InputId values, 0 through IN_LATCH_KEYBOARD = 76.
inline constexpr int kInputCount = 77;
// Marks an input with no cord; being negative, it fails isValidOutput.
inline constexpr std::int32_t kNoCable = -1;

// Enumerators are numbered from 0 in declaration order, and that order is the index into
// kOutputRoutes. Adding, removing or moving one shifts every later entry of both the enum and the
// table.
enum OutputId : std::int32_t {
    OUTPUT_SINE_OSC1, OUTPUT_SAW_OSC1, OUTPUT_TRIANGLE_OSC1, OUTPUT_SQUARE_OSC1, OUTPUT_SYNCHRO_OSC1,
    OUTPUT_SINE_OSC2, OUTPUT_SAW_OSC2, OUTPUT_TRIANGLE_OSC2, OUTPUT_SQUARE_OSC2, OUTPUT_SYNCHRO_OSC2,
    OUTPUT_SINE_OSC3, OUTPUT_SAW_OSC3, OUTPUT_TRIANGLE_OSC3, OUTPUT_SQUARE_OSC3, OUTPUT_SYNCHRO_OSC3,
    OUTPUT_FILTER, OUTPUT_ENVELOPPE1, OUTPUT_ENVELOPPE2, OUTPUT_VCA, OUTPUT_MIXER_LEFT,
    OUTPUT_MIXER_RIGHT, OUTPUT_RIGHT, OUTPUT_LEFT, OUTPUT_REVERB, OUTPUT_EXTERNAL_AUDIO,
    OUTPUT_ENV_FOLLOW, OUTPUT_RINGMOD, OUTPUT_NOISE, OUTPUT_CLOCK_SAMPLE_HOLD, OUTPUT_SAMPLE_HOLD,
    OUTPUT_ELECT_SWITCH, OUTPUT_1_2_VOLTAGE_PROCESSOR, OUTPUT_3_4_VOLTAGE_PROCESSOR,
    OUTPUT_5_6_VOLTAGE_PROCESSOR, OUTPUT_7_VOLTAGE_PROCESSOR, OUTPUT_1_TRACKING, OUTPUT_2_TRACKING,
    OUTPUT_3_TRACKING, OUTPUT_4_TRACKING, OUTPUT_SINE_LFO, OUTPUT_SAW_LFO, OUTPUT_SQUARE_LFO,
    OUTPUT_SQUARE_MONO_LFO, OUTPUT_TRIANGLE_LFO, OUTPUT_GATE_BUS1_SEQUENCER,
    OUTPUT_GATE_BUS2_SEQUENCER, OUTPUT_GATE_BUS3_SEQUENCER, OUTPUT_CLOCK_GATE_SEQUENCER,
    OUTPUT_CLOCK_SEQUENCER, OUTPUT_POSITION1_SEQUENCER, OUTPUT_QUANTIZED_A_SEQUENCER,
    OUTPUT_QUANTIZED_B_SEQUENCER, OUTPUT_A_SEQUENCER, OUTPUT_B_SEQUENCER, OUTPUT_KEYBOARD_VOLTAGE1,
    OUTPUT_KEYBOARD_VOLTAGE4, OUTPUT_KEYBOARD_TRIGG, OUTPUT_KEYBOARD_GATE, OUTPUT_VELOCITE,
    OUTPUT_AFTERTOUCH, OUTPUT_MOLETTE, OUTPUT_PITCHBEND, OUTPUT_FOOT_SWITCH,
};

// The same rule holds for inputs: this order indexes both kInputRoutes and DefaultCableTable.
enum InputId : std::int32_t {
    IN_FM1_OSC1, IN_FM2_OSC1, IN_FM3_OSC1, IN_FM4_OSC1, IN_PWM_OSC1, IN_SYNCHRO_OSC1,
    IN_FM1_OSC2, IN_FM2_OSC2, IN_FM3_OSC2, IN_FM4_OSC2, IN_PWM_OSC2, IN_SYNCHRO_OSC2,
    IN_FM1_OSC3, IN_FM2_OSC3, IN_FM3_OSC3, IN_FM4_OSC3, IN_PWM_OSC3, IN_SYNCHRO_OSC3,
    IN_AUDIO1_FILTER, IN_AUDIO2_FILTER, IN_AUDIO3_FILTER, IN_AUDIO4_FILTER, IN_AUDIO5_FILTER,
    IN_FM1_FILTER, IN_FM2_FILTER, IN_FM3_FILTER, IN_TRIGG_ENVELOPPE_ADSR, IN_TRIGG_ENVELOPPE_ALL,
    IN_AUDIO1_VCA, IN_AUDIO2_VCA, IN_AM_LIN_VCA, IN_AM_EXP_VCA, IN_PAN_MIXER, IN_AUDIO1_MIXER,
    IN_AUDIO2_MIXER, IN_LEFT_MIXER, IN_RIGHT_MIXER, IN_EXTERNE_VIBRATO, IN_AUDIO_REVERB,
    IN_AUDIO_ENV_FOLLOW, IN_AUDIO1_RINGMOD, IN_AUDIO2_RINGMOD, IN_AUDIO_SAMPLE_HOLD,
    IN_CLOCK_SAMPLE_HOLD, IN_A_ELECT_SWITCH, IN_B_ELECT_SWITCH, IN_CLK_ELECT_SWITCH,
    IN_1_VOLTAGE_PROCESSOR, IN_2_VOLTAGE_PROCESSOR, IN_3_VOLTAGE_PROCESSOR, IN_4_VOLTAGE_PROCESSOR,
    IN_5_VOLTAGE_PROCESSOR, IN_6_VOLTAGE_PROCESSOR, IN_7_VOLTAGE_PROCESSOR, IN_8_VOLTAGE_PROCESSOR,
    IN_1_TRACKING, IN_2_TRACKING, IN_3_TRACKING, IN_4_TRACKING, IN_KEYBOARD_SEQUENCEUR,
    IN_CLOCK_FM_SEQUENCEUR, IN_CLOCK_PWM_SEQUENCEUR, IN_A_SEQUENCEUR, IN_B_SEQUENCEUR,
    IN_TRIGG_ON_SEQUENCEUR, IN_TRIGG_OFF_SEQUENCEUR, IN_TRIGG_ON_OFF_SEQUENCEUR,
    IN_TRIGG_STEP_SEQUENCEUR, IN_TRIGG_RESET_SEQUENCEUR, IN_AUTO_REPEAT_KEYBOARD, IN_AM_LFO,
    IN_AM_1_VOLTAGE_PROCESSOR, IN_AM_3_VOLTAGE_PROCESSOR, IN_AM_5_VOLTAGE_PROCESSOR,
    IN_AM_7_VOLTAGE_PROCESSOR, IN_TRIGG_PORTAMENTO, IN_LATCH_KEYBOARD,
};

// Where a patch point lives.
enum class PatchUnit : std::int8_t {
    Oscillator,     // instance 0-2
    Filter,         // single output
    Envelope,       // instance 0 (ENV1) or 1 (ENV2)
    Vca,
    Reverb,
    EnvFollower,
    RingModulator,  // single output
    Noise,          // single output
    SampleHold,
    ElectronicSwitch,
    VoltageProcessor,
    VoltageProcessorAm,  // code: first channel; `instance` 2 means also the channel above
    Tracking,       // instance 0-3
    Lfo,
    Sequencer,
    Engine,         // engine-level port type
};

struct PatchRoute {
    PatchUnit unit;
    // Selects among copies of a unit (oscillator 0-2, envelope 0-1, tracking 0-3) and is 0 where
    // only one exists. For VoltageProcessorAm it is a channel count instead.
    std::int8_t instance;
    // A module's port code, or for Engine the engine's output or input type.
    std::int16_t code;
};

extern const std::array<PatchRoute, kOutputCount> kOutputRoutes;
extern const std::array<PatchRoute, kInputCount> kInputRoutes;

// The pre-wired source of each input, kNoCable for none.
extern const std::array<std::int32_t, kInputCount> DefaultCableTable;

// Recognises the three oscillator sync outputs, ids 4, 9 and 14.
inline bool isSyncOutput(std::int32_t output) {
    return output == OUTPUT_SYNCHRO_OSC1 || output == OUTPUT_SYNCHRO_OSC2 ||
           output == OUTPUT_SYNCHRO_OSC3;
}
// The matching sync inputs, ids 5, 11 and 17.
inline bool isSyncInput(std::int32_t input) {
    return input == IN_SYNCHRO_OSC1 || input == IN_SYNCHRO_OSC2 || input == IN_SYNCHRO_OSC3;
}
// Range check for an OutputId, so kNoCable and any value from 63 up are rejected.
inline bool isValidOutput(std::int32_t output) { return output >= 0 && output < kOutputCount; }
inline bool isValidInput(std::int32_t input) { return input >= 0 && input < kInputCount; }

}  // namespace trelmon
