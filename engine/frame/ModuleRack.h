// Every synthesis module of one engine with the parameter record that serves it, and the calls
// that reach all of them at once: set-up and release, the voice count, the per-voice state, the
// block order of the voice modules and a sample-rate change. The modules are public members:
// the engine's units address them directly, statically.
#pragma once

#include <array>
#include <cstdint>

#include "ChorusEffect.h"
#include "DelayEffect.h"
#include "ElectronicSwitchModule.h"
#include "EngineTables.h"
#include "EnvFollowerModule.h"
#include "EnvelopeModule.h"
#include "FilterModule.h"
#include "LfoModule.h"
#include "ModuleProtocol.h"
#include "NoiseModule.h"
#include "OscillatorModule.h"
#include "ReverbModule.h"
#include "RingModulatorModule.h"
#include "SampleHoldModule.h"
#include "SequencerModule.h"
#include "TrackingModule.h"
#include "VcaModule.h"
#include "VoltageProcessorModule.h"

namespace trelmon {

inline constexpr int kOscillators = 3;
inline constexpr int kTrackingModules = 4;

class ModuleRack {
public:
    ModuleRack() = default;
    ModuleRack(const ModuleRack&) = delete;
    ModuleRack& operator=(const ModuleRack&) = delete;

    // Sets up every module at the given rate and voice count with the engine's tables. The
    // block and history lengths come from oscillator 1 and are handed to every other module.
    // False when any set-up failed; the caller then frees the rack.
    bool init(const EngineTables& tables, std::int32_t voiceCount, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t blockLength() const { return blockLength_; }
    std::int32_t historyLength() const { return historyLength_; }

    // Sends the voice count to every module that keeps one.
    void setVoiceCount(std::int32_t count);
    void setIdleVoiceSkipping(bool on);
    // Takes each voice module's activity once for the coming block.
    void takeActivity();
    // Sends a voice's state to the voltage processors and to every module active this block
    // (every module, when toAll is set).
    void sendVoiceState(int voice, std::int32_t state, bool toAll);
    // Silences one voice in both envelopes.
    void silenceEnvelopes(int voice);
    // Renders the voice modules that follow the voice settings, in their fixed order:
    // tracking, oscillators, filter, voltage processors, noise, ring modulator, sample and hold,
    // switch, envelope follower, VCA.
    void processVoiceModules();
    // One block of every module, so each clears its idle voices (before a rate change).
    void processAll();
    void updateSampleRate(float rate);

    EnvelopeModule& envelope(int index) { return index == 0 ? env1 : env2; }
    const EnvelopeModule& envelope(int index) const { return index == 0 ? env1 : env2; }

    // Which modules are active in the current block.
    struct Activity {
        bool vca, noise, ringModulator, sampleHold, electronicSwitch, follower, lfo, filter;
        bool oscillators[kOscillators];
        bool tracking[kTrackingModules];
    };
    Activity activity{};

    std::array<OscillatorModule, kOscillators> oscillators;
    FilterModule filter;
    EnvelopeModule env1;
    EnvelopeModule env2;
    VcaModule vca;
    VoltageProcessorModule voltageProcessors;
    NoiseModule noise;
    LfoModule lfo;
    EnvFollowerModule follower;
    RingModulatorModule ringModulator;
    SampleHoldModule sampleHold;
    ElectronicSwitchModule electronicSwitch;
    std::array<TrackingModule, kTrackingModules> tracking;
    DelayEffect delay;
    ChorusEffect chorus;
    ReverbModule reverb;
    SequencerModule sequencer;

    OscillatorParams oscillatorParams;
    FilterParams filterParams;
    EnvelopeParams envelopeParams;
    VcaParams vcaParams;
    VoltageProcessorParams voltageProcessorParams;
    NoiseParams noiseParams;
    LfoParams lfoParams;
    EnvFollowerParams followerParams;
    RingModulatorParams ringModulatorParams;
    SampleHoldParams sampleHoldParams;
    ElectronicSwitchParams switchParams;
    TrackingParams trackingParams;
    SequencerParams sequencerParams;
    ReverbParams reverbParams;
    ChorusParams chorusParams;
    DelayParams delayParams;

private:
    std::int32_t blockLength_ = kBlockSize;
    std::int32_t historyLength_ = kHistoryLength;
};

}  // namespace trelmon
