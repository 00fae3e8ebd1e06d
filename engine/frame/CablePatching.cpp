/*
 * Fills the tables declared in CablePatching.h that place every patch point and give each input
 * its pre-wired cord. kOutputRoutes and kInputRoutes hold one PatchRoute per OutputId or InputId.
 * DefaultCableTable holds one OutputId, or kNoCable, per InputId. In all three the position of an
 * entry is its id, so entries must follow the enum order. The builders osc, unit and engine pack
 * plain ints into PatchRoute's narrow fields. Port codes within a module need not follow id order,
 * as the oscillator rows show.
 */
#include "CablePatching.h"

namespace trelmon {

namespace {
// Builds an oscillator route with the instance first and the port code second; osc(1, 3) sits at
// index 7, OUTPUT_TRIANGLE_OSC2. The casts do not check range, so an instance past 127 or a code
// past 32767 would be stored as a different number.
constexpr PatchRoute osc(int instance, int code) { return {PatchUnit::Oscillator, static_cast<std::int8_t>(instance), static_cast<std::int16_t>(code)}; }
// The argument order differs from osc: the code comes second and the instance last, defaulting to
// 0. For VoltageProcessorAm the third argument is a channel count rather than an instance: 2
// covers the named channel and the one above, 1 only the named one. unit(PatchUnit::Tracking, 3,
// 2) lands at index 37, OUTPUT_3_TRACKING.
constexpr PatchRoute unit(PatchUnit u, int code, int instance = 0) { return {u, static_cast<std::int8_t>(instance), static_cast<std::int16_t>(code)}; }
// Engine ports always have instance 0 and carry the engine's port type as the code. Output types
// and input types are separate numberings: engine(0) is OUTPUT_KEYBOARD_TRIGG in kOutputRoutes but
// IN_PAN_MIXER in kInputRoutes.
constexpr PatchRoute engine(int type) { return {PatchUnit::Engine, 0, static_cast<std::int16_t>(type)}; }
}  // namespace

// Indexed by OutputId; the code is the module's port code or the engine output type.
const std::array<PatchRoute, kOutputCount> kOutputRoutes = {{
    osc(0, 4), osc(0, 1), osc(0, 3), osc(0, 2), osc(0, 16),
    osc(1, 4), osc(1, 1), osc(1, 3), osc(1, 2), osc(1, 16),
    osc(2, 4), osc(2, 1), osc(2, 3), osc(2, 2), osc(2, 16),
    unit(PatchUnit::Filter, 0),
    unit(PatchUnit::Envelope, 80, 0),
    unit(PatchUnit::Envelope, 80, 1),
    unit(PatchUnit::Vca, 2),
    engine(19),  // OUTPUT_MIXER_LEFT
    engine(20),  // OUTPUT_MIXER_RIGHT
    engine(18),  // OUTPUT_RIGHT
    engine(17),  // OUTPUT_LEFT
    unit(PatchUnit::Reverb, 2),
    engine(16),  // OUTPUT_EXTERNAL_AUDIO
    unit(PatchUnit::EnvFollower, 3),
    unit(PatchUnit::RingModulator, 0),
    unit(PatchUnit::Noise, 0),
    unit(PatchUnit::SampleHold, 5),
    unit(PatchUnit::SampleHold, 4),
    unit(PatchUnit::ElectronicSwitch, 4),
    unit(PatchUnit::VoltageProcessor, 0),
    unit(PatchUnit::VoltageProcessor, 2),
    unit(PatchUnit::VoltageProcessor, 4),
    unit(PatchUnit::VoltageProcessor, 6),
    unit(PatchUnit::Tracking, 3, 0),
    unit(PatchUnit::Tracking, 3, 1),
    unit(PatchUnit::Tracking, 3, 2),
    unit(PatchUnit::Tracking, 3, 3),
    unit(PatchUnit::Lfo, 65),
    unit(PatchUnit::Lfo, 67),
    unit(PatchUnit::Lfo, 66),
    unit(PatchUnit::Lfo, 70),
    unit(PatchUnit::Lfo, 69),
    unit(PatchUnit::Sequencer, 53),
    unit(PatchUnit::Sequencer, 54),
    unit(PatchUnit::Sequencer, 55),
    unit(PatchUnit::Sequencer, 56),
    unit(PatchUnit::Sequencer, 52),
    unit(PatchUnit::Sequencer, 57),
    unit(PatchUnit::Sequencer, 50),
    unit(PatchUnit::Sequencer, 51),
    unit(PatchUnit::Sequencer, 48),
    unit(PatchUnit::Sequencer, 49),
    engine(2),   // OUTPUT_KEYBOARD_VOLTAGE1
    engine(3),   // OUTPUT_KEYBOARD_VOLTAGE4
    engine(0),   // OUTPUT_KEYBOARD_TRIGG
    engine(1),   // OUTPUT_KEYBOARD_GATE
    engine(5),   // OUTPUT_VELOCITE
    engine(6),   // OUTPUT_AFTERTOUCH
    engine(4),   // OUTPUT_MOLETTE
    engine(7),   // OUTPUT_PITCHBEND
    engine(22),  // OUTPUT_FOOT_SWITCH
}};

// Indexed by InputId.
const std::array<PatchRoute, kInputCount> kInputRoutes = {{
    osc(0, 9), osc(0, 10), osc(0, 11), osc(0, 12), osc(0, 14), osc(0, 16),
    osc(1, 9), osc(1, 10), osc(1, 11), osc(1, 12), osc(1, 14), osc(1, 16),
    osc(2, 9), osc(2, 10), osc(2, 11), osc(2, 12), osc(2, 14), osc(2, 16),
    unit(PatchUnit::Filter, 3), unit(PatchUnit::Filter, 4), unit(PatchUnit::Filter, 5),
    unit(PatchUnit::Filter, 6), unit(PatchUnit::Filter, 7),
    unit(PatchUnit::Filter, 0), unit(PatchUnit::Filter, 1), unit(PatchUnit::Filter, 2),
    unit(PatchUnit::Envelope, 0, 0),  // IN_TRIGG_ENVELOPPE_ADSR
    unit(PatchUnit::Envelope, 0, 1),  // IN_TRIGG_ENVELOPPE_ALL
    unit(PatchUnit::Vca, 0), unit(PatchUnit::Vca, 1), unit(PatchUnit::Vca, 3), unit(PatchUnit::Vca, 4),
    engine(0),  // IN_PAN_MIXER
    engine(1),  // IN_AUDIO1_MIXER
    engine(2),  // IN_AUDIO2_MIXER
    engine(5),  // IN_LEFT_MIXER
    engine(6),  // IN_RIGHT_MIXER
    engine(3),  // IN_EXTERNE_VIBRATO
    engine(7),  // IN_AUDIO_REVERB
    unit(PatchUnit::EnvFollower, 1),
    unit(PatchUnit::RingModulator, 1), unit(PatchUnit::RingModulator, 2),
    unit(PatchUnit::SampleHold, 1), unit(PatchUnit::SampleHold, 2),
    unit(PatchUnit::ElectronicSwitch, 1), unit(PatchUnit::ElectronicSwitch, 2),
    unit(PatchUnit::ElectronicSwitch, 3),
    unit(PatchUnit::VoltageProcessor, 0), unit(PatchUnit::VoltageProcessor, 1),
    unit(PatchUnit::VoltageProcessor, 2), unit(PatchUnit::VoltageProcessor, 3),
    unit(PatchUnit::VoltageProcessor, 4), unit(PatchUnit::VoltageProcessor, 5),
    unit(PatchUnit::VoltageProcessor, 6), unit(PatchUnit::VoltageProcessor, 7),
    unit(PatchUnit::Tracking, 1, 0), unit(PatchUnit::Tracking, 1, 1),
    unit(PatchUnit::Tracking, 1, 2), unit(PatchUnit::Tracking, 1, 3),
    unit(PatchUnit::Sequencer, 39), unit(PatchUnit::Sequencer, 36), unit(PatchUnit::Sequencer, 35),
    unit(PatchUnit::Sequencer, 37), unit(PatchUnit::Sequencer, 38), unit(PatchUnit::Sequencer, 34),
    unit(PatchUnit::Sequencer, 33), unit(PatchUnit::Sequencer, 32), unit(PatchUnit::Sequencer, 40),
    unit(PatchUnit::Sequencer, 41),
    engine(4),  // IN_AUTO_REPEAT_KEYBOARD
    unit(PatchUnit::Lfo, 70),
    unit(PatchUnit::VoltageProcessorAm, 0, 2),  // channels 0 and 1
    unit(PatchUnit::VoltageProcessorAm, 2, 2),  // channels 2 and 3
    unit(PatchUnit::VoltageProcessorAm, 4, 2),  // channels 4 and 5
    unit(PatchUnit::VoltageProcessorAm, 6, 1),  // channel 6 only
    engine(8),  // IN_TRIGG_PORTAMENTO
    engine(9),  // IN_LATCH_KEYBOARD
}};

// Indexed by InputId, holding OutputId values. IN_AUDIO1_VCA takes OUTPUT_FILTER and
// IN_AUDIO2_MIXER takes OUTPUT_VCA, so the default patch runs filter to VCA to mixer. All three
// sync inputs start unpatched. The list must keep exactly kInputCount entries: a short brace list
// would fill the remaining inputs with 0, which is OUTPUT_SINE_OSC1, not kNoCable.
const std::array<std::int32_t, kInputCount> DefaultCableTable = {{
    OUTPUT_KEYBOARD_VOLTAGE1, OUTPUT_SAMPLE_HOLD, OUTPUT_ENVELOPPE1, OUTPUT_SINE_OSC2, kNoCable, kNoCable,
    OUTPUT_KEYBOARD_VOLTAGE1, OUTPUT_SAMPLE_HOLD, OUTPUT_ENVELOPPE1, OUTPUT_SQUARE_OSC1, OUTPUT_NOISE, kNoCable,
    OUTPUT_KEYBOARD_VOLTAGE1, OUTPUT_NOISE, OUTPUT_ENVELOPPE1, OUTPUT_SINE_OSC2, OUTPUT_SINE_OSC2, kNoCable,
    OUTPUT_RINGMOD, OUTPUT_SQUARE_OSC1, OUTPUT_SQUARE_OSC2, OUTPUT_SAW_OSC3, OUTPUT_NOISE,
    OUTPUT_KEYBOARD_VOLTAGE4, OUTPUT_ENVELOPPE1, OUTPUT_SINE_OSC2,
    OUTPUT_KEYBOARD_GATE, OUTPUT_KEYBOARD_GATE,
    OUTPUT_FILTER, OUTPUT_RINGMOD, OUTPUT_ENVELOPPE2, OUTPUT_ENVELOPPE1,
    kNoCable,             // IN_PAN_MIXER
    OUTPUT_FILTER,        // IN_AUDIO1_MIXER
    OUTPUT_VCA,           // IN_AUDIO2_MIXER
    kNoCable, kNoCable,   // IN_LEFT_MIXER, IN_RIGHT_MIXER
    OUTPUT_SINE_LFO,      // IN_EXTERNE_VIBRATO
    kNoCable,             // IN_AUDIO_REVERB
    OUTPUT_EXTERNAL_AUDIO,
    OUTPUT_SAW_OSC1, OUTPUT_SINE_OSC2,
    OUTPUT_NOISE, kNoCable,
    kNoCable, kNoCable, OUTPUT_CLOCK_SAMPLE_HOLD,
    kNoCable, kNoCable, kNoCable, kNoCable, kNoCable, kNoCable, kNoCable, kNoCable,
    kNoCable, kNoCable, kNoCable, kNoCable,
    OUTPUT_KEYBOARD_VOLTAGE1, OUTPUT_GATE_BUS1_SEQUENCER, kNoCable, kNoCable, kNoCable, kNoCable,
    kNoCable, kNoCable, kNoCable, kNoCable,
    kNoCable,  // IN_AUTO_REPEAT_KEYBOARD
    kNoCable,  // IN_AM_LFO
    kNoCable, kNoCable, kNoCable, kNoCable,
    kNoCable, kNoCable,
}};

}  // namespace trelmon
