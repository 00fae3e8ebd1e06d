// Test access to the engine's internals (SynthEngine names this class its friend). One shared
// definition for every test program, so all tests see the same probe.
#pragma once

#include "SynthEngine.h"

namespace trelmon {

class SynthEngineProbe {
public:
    explicit SynthEngineProbe(SynthEngine& engine) : e_(engine) {}

    float glideRate() const { return e_.glideRate_; }
    float bendRange() const { return e_.bendRange_; }
    float volumeTarget() const { return e_.volumeTarget_; }
    float generalTune() const { return e_.generalTune_; }
    float oscillatorFrequency(int k) const { return e_.oscFrequency_[static_cast<std::size_t>(k)]; }
    float oscillatorPulseWidth(int k) const { return e_.oscPulseWidth_[static_cast<std::size_t>(k)]; }
    std::int32_t oscillatorFreeRunning(int k) const { return e_.oscFreeRunning_[static_cast<std::size_t>(k)]; }
    std::int32_t a440On() const { return e_.a440On_; }
    std::int32_t holdFlag() const { return e_.holdFlag_; }
    std::int32_t autoRepeatMode() const { return e_.autoRepeatMode_; }
    std::int32_t pendingNotes() const { return (e_.queueWrite_ - e_.queueRead_ + kNoteQueueSize) % kNoteQueueSize; }
    std::int32_t queuedNote(int offset) const { return e_.queueNotes_[static_cast<std::size_t>((e_.queueRead_ + offset) % kNoteQueueSize)]; }
    std::int32_t queuedVelocity(int offset) const { return e_.queueVelocities_[static_cast<std::size_t>((e_.queueRead_ + offset) % kNoteQueueSize)]; }
    std::int32_t externalRead() const { return e_.externalRead_; }
    std::int32_t externalWrite() const { return e_.externalWrite_; }
    std::int32_t engineOutputReferences(std::int32_t type) const { return e_.engineOutputs_[static_cast<std::size_t>(type)].references; }
    std::int32_t cableTableEntry(std::int32_t input) const { return e_.cableTable_[static_cast<std::size_t>(input)]; }
    float aftertouchTarget(int v) const { return e_.voices_[static_cast<std::size_t>(v)].aftertouchTarget; }
    void setVoiceState(int v, std::int32_t state) { e_.voices_[static_cast<std::size_t>(v)].state = state; }
    float mixAmount1() const { return e_.mixAmount1_; }
    float pan() const { return e_.pan_; }
    std::int32_t delayOn() const { return e_.delayOn_; }
    std::int32_t chorusOn() const { return e_.chorusOn_; }
    float externalGain() const { return e_.externalGain_; }
    float vibratoDepth() const { return e_.vibratoDepth_; }
    float reverbLeftAmount() const { return e_.reverbLeftAmount_; }
    std::int32_t glideFlag() const { return e_.glideFlag_; }
    std::int32_t legato() const { return e_.legato_; }
    float filterCutoff() const { return e_.filterCutoff_; }
    std::int32_t filterType() const { return e_.filterType_; }
    OscillatorModule& oscillator(int k) { return e_.oscillators_[static_cast<std::size_t>(k)]; }
    FilterModule& filter() { return e_.filter_; }
    VcaModule& vca() { return e_.vca_; }
    NoiseModule& noise() { return e_.noise_; }
    LfoModule& lfo() { return e_.lfo_; }
    SequencerModule& sequencer() { return e_.sequencer_; }

private:
    SynthEngine& e_;
};

}  // namespace trelmon
