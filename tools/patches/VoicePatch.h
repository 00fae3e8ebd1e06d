// The basic voice patch used by sound tests, the renderer and the benchmarks: three oscillators
// through the filter and the VCA, both envelopes triggered by the keyboard gate, polyphonic.
#pragma once

#include "ProgramChunkBuilder.h"

namespace testsupport {

inline ProgramChunkBuilder voicePatch() {
    using P = trelmon::ParamId;
    return ProgramChunkBuilder{
        // poly, 8 voices
        {P::MonoUniPoly, 0.0f}, {P::NbrVoices, 7.0f},
        // envelopes on the keyboard gate, no hold
        {P::ChoixTriggEnveloppes, 1.0f}, {P::KeyboardHold, 1.0f},
        // 8' range
        {P::RangeOsc1, 0.7f}, {P::RangeOsc2, 0.7f}, {P::RangeOsc3, 0.7f},
        // no fine detune
        {P::FineTuneOsc1, 0.5f}, {P::FineTuneOsc2, 0.5f}, {P::FineTuneOsc3, 0.5f},
        // no coarse transposition
        {P::CoarseTuneOsc1, 0.5f}, {P::CoarseTuneOsc2, 0.5f}, {P::CoarseTuneOsc3, 0.5f},
        // every oscillator follows the keyboard
        {P::AmountFm1Osc1, 1.0f}, {P::AmountFm1Osc2, 1.0f}, {P::AmountFm1Osc3, 1.0f},
        // no vibrato
        {P::DepthVibrato, 0.0f},
        // squares 1, 2, saw 3
        {P::AmountAudio1Filter, 0.0f}, {P::AmountAudio2Filter, 0.5f}, {P::AmountAudio3Filter, 0.5f},
        {P::AmountAudio4Filter, 0.5f}, {P::AmountAudio5Filter, 0.0f},
        // 12 dB low-pass
        {P::TypeFilter, 0.7f}, {P::FineTuneFilter, 0.5f}, {P::CoarseTuneFilter, 0.6f},
        {P::ResonanceFilter, 0.0f},
        {P::AmountFm1Filter, 0.0f}, {P::AmountFm2Filter, 0.0f}, {P::AmountFm3Filter, 0.0f},
        // ADSR
        {P::AttackEnveloppe1, 0.25f}, {P::DecayEnveloppe1, 0.5f}, {P::SustainEnveloppe1, 0.8f},
        {P::ReleaseEnveloppe1, 0.5f},
        // AR: 10 ms attack, 100 ms release
        {P::AttackEnveloppe2, 0.25f}, {P::ReleaseEnveloppe2, 0.5f},
        // filter through the VCA on ENV2
        {P::AmountAudio1Vca, 1.0f}, {P::AmountAudio2Vca, 0.0f}, {P::AmountAmLinVca, 1.0f},
        {P::AmountAmExpVca, 0.0f},
        // only the VCA reaches the mix
        {P::AmountAudio1Mixer, 0.0f}, {P::AmountAudio2Mixer, 1.0f}, {P::AmountPanMixer, 0.5f},
        // 0 dB, no general detune
        {P::VolumeGeneral, 0.7f}, {P::TuneGeneral, 0.5f},
    };
}

}  // namespace testsupport
