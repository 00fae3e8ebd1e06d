// The full patch that the peer benchmark and the sound check play: 32 voices in poly, three
// oscillators through the 24 dB filter and the VCA, both envelopes, the LFO, the reverb and the
// chorus, as parameter ids and values on top of the default program.
#pragma once

#include "ProgramChunkBuilder.h"

namespace testsupport {

inline ProgramChunkBuilder fullPatch() {
    using P = trelmon::ParamId;
    return ProgramChunkBuilder{
        // poly, 32 voices
        {P::MonoUniPoly, 0.0f}, {P::NbrVoices, 31.0f},
        // keyboard-triggered envelopes, no hold
        {P::ChoixTriggEnveloppes, 1.0f}, {P::KeyboardHold, 1.0f},
        // three oscillators in the 8' range
        {P::RangeOsc1, 0.7f}, {P::RangeOsc2, 0.7f}, {P::RangeOsc3, 0.7f},
        // all three follow the keyboard
        {P::AmountFm1Osc1, 1.0f}, {P::AmountFm1Osc2, 1.0f}, {P::AmountFm1Osc3, 1.0f},
        // slightly detuned
        {P::FineTuneOsc2, 0.52f}, {P::FineTuneOsc3, 0.48f},
        // saw 1, square 2, saw 3 into the filter
        {P::InAudio1Filter, cableFrom(trelmon::OUTPUT_SAW_OSC1)},
        {P::InAudio2Filter, cableFrom(trelmon::OUTPUT_SQUARE_OSC2)},
        {P::InAudio3Filter, cableFrom(trelmon::OUTPUT_SAW_OSC3)},
        {P::AmountAudio1Filter, 0.7f}, {P::AmountAudio2Filter, 0.7f}, {P::AmountAudio3Filter, 0.7f},
        {P::AmountAudio4Filter, 0.0f}, {P::AmountAudio5Filter, 0.0f},
        // 24 dB low-pass, envelope-swept
        {P::TypeFilter, 0.9f}, {P::CoarseTuneFilter, 0.55f}, {P::ResonanceFilter, 0.4f},
        {P::AmountFm2Filter, 0.6f},
        // ADSR
        {P::AttackEnveloppe1, 0.2f}, {P::DecayEnveloppe1, 0.5f}, {P::SustainEnveloppe1, 0.6f},
        {P::ReleaseEnveloppe1, 0.5f},
        // AR
        {P::AttackEnveloppe2, 0.1f}, {P::ReleaseEnveloppe2, 0.5f},
        // VCA: filter in, linear AM from ENV2
        {P::AmountAudio1Vca, 1.0f}, {P::AmountAmLinVca, 1.0f}, {P::AmountAmExpVca, 0.0f},
        // the VCA into the mix
        {P::AmountAudio1Mixer, 0.0f}, {P::AmountAudio2Mixer, 0.8f}, {P::AmountPanMixer, 0.5f},
        // LFO vibrato
        {P::SpeedLfo, 0.4f}, {P::DepthVibrato, 0.3f}, {P::AmountAmLfo, 0.6f},
        // reverb returns
        {P::AmountLeftReverb, 0.4f}, {P::AmountRightReverb, 0.4f},
        // chorus on
        {P::TrappeEffets, 1.0f}, {P::RateChorus, 0.3f}, {P::DepthChorus, 0.5f}, {P::DryWetChorus, 0.4f},
        {P::OnChorus, 1.0f},
        {P::VolumeGeneral, 0.6f},
    };
}

}  // namespace testsupport
