// Test access to the engine's internals (SynthEngine names this class its friend). One shared
// definition for every test program, so all tests see the same probe.
#pragma once

#include "SynthEngine.h"

namespace trelmon {

class SynthEngineProbe {
public:
    explicit SynthEngineProbe(SynthEngine& engine) : e_(engine) {}

    float glideRate() const { return e_.keyboard_.glideRate_; }
    float bendRange() const { return e_.keyboard_.bendRange_; }
    float volumeTarget() const { return e_.settings_.volumeTarget; }
    float generalTune() const { return e_.settings_.generalTune; }
    float oscillatorFrequency(int k) const { return e_.settings_.oscFrequency[static_cast<std::size_t>(k)]; }
    float oscillatorPulseWidth(int k) const { return e_.settings_.oscPulseWidth[static_cast<std::size_t>(k)]; }
    std::int32_t oscillatorFreeRunning(int k) const { return e_.settings_.oscFreeRunning[static_cast<std::size_t>(k)]; }
    std::int32_t a440On() const { return e_.settings_.a440On; }
    std::int32_t holdFlag() const { return e_.keyboard_.holdFlag(); }
    std::int32_t autoRepeatMode() const { return e_.keyboard_.autoRepeatMode_; }
    std::int32_t pendingNotes() const { return (keyboard().queueWrite_ - keyboard().queueRead_ + kNoteQueueSize) % kNoteQueueSize; }
    std::int32_t queuedNote(int offset) const { return keyboard().queueNotes_[static_cast<std::size_t>((keyboard().queueRead_ + offset) % kNoteQueueSize)]; }
    std::int32_t queuedVelocity(int offset) const { return keyboard().queueVelocities_[static_cast<std::size_t>((keyboard().queueRead_ + offset) % kNoteQueueSize)]; }
    std::int32_t externalRead() const { return e_.externalRead_; }
    std::int32_t externalWrite() const { return e_.externalWrite_; }
    std::int32_t engineOutputReferences(std::int32_t type) const { return e_.signals_.references(type); }
    std::int32_t cableTableEntry(std::int32_t input) const { return e_.patchbay_.cableEntry(input); }
    float aftertouchTarget(int v) const { return e_.keyboard_.voice(v).aftertouchTarget; }
    void setVoiceState(int v, std::int32_t state) { e_.keyboard_.setVoiceState(v, state); }
    float mixAmount1() const { return e_.settings_.mixAmount1; }
    float pan() const { return e_.settings_.pan; }
    std::int32_t delayOn() const { return e_.settings_.delayOn; }
    std::int32_t chorusOn() const { return e_.settings_.chorusOn; }
    float externalGain() const { return e_.settings_.externalGain; }
    float vibratoDepth() const { return e_.keyboard_.vibratoDepth_; }
    float reverbLeftAmount() const { return e_.settings_.reverbLeftAmount; }
    std::int32_t glideFlag() const { return e_.keyboard_.glideFlag_; }
    std::int32_t legato() const { return e_.keyboard_.legato_; }
    float filterCutoff() const { return e_.settings_.filterCutoff; }
    std::int32_t filterType() const { return e_.settings_.filterType; }
    OscillatorModule& oscillator(int k) { return e_.rack_.oscillators[static_cast<std::size_t>(k)]; }
    FilterModule& filter() { return e_.rack_.filter; }
    VcaModule& vca() { return e_.rack_.vca; }
    NoiseModule& noise() { return e_.rack_.noise; }
    LfoModule& lfo() { return e_.rack_.lfo; }
    SequencerModule& sequencer() { return e_.rack_.sequencer; }

private:
    const VoiceAllocator& keyboard() const { return e_.keyboard_; }

    SynthEngine& e_;
};

}  // namespace trelmon
