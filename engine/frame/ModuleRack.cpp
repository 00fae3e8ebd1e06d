/*
 * Sets up the engine's modules and drives them block by block. init builds each module's parameter
 * record from defaults and stamps it with the voice count and with the block and history lengths
 * that the first oscillator reports. It then runs each module's set-up code. Later changes edit
 * these records and call control with a module's code. takeActivity snapshots which modules are
 * active; sendVoiceState and processVoiceModules use that snapshot to skip idle ones, while
 * processAll runs every module.
 */
#include "ModuleRack.h"

namespace trelmon {

namespace {

// The sequencer keeps its own 16 voices whatever the engine's count.
constexpr std::int32_t kSequencerVoices = 16;

}  // namespace

// The oscillators come first, because the block and history lengths stamped into every later
// record come from oscillator 0. An oscillator failure returns at once. After that, the ok &&
// chain skips the set-up of every module following the first failure. All oscillators share one
// record and get the numbers 1 to kOscillators.
bool ModuleRack::init(const EngineTables& tables, std::int32_t voiceCount, std::int32_t rate) {
    oscillatorParams = OscillatorParams{};
    oscillatorParams.voiceCount = voiceCount;
    oscillatorParams.sine = tables.sine();
    oscillatorParams.exp10 = tables.exp10();
    oscillatorParams.exp16 = tables.exp16();
    for (int k = 0; k < kOscillators; ++k)
        if (oscillators[static_cast<std::size_t>(k)].init(oscillatorParams, OscillatorModule::kSetupCode, rate, k + 1) != 0)
            return false;
    blockLength_ = oscillators[0].blockLength();
    historyLength_ = oscillators[0].historyLength();

    // Writes the shared sizes into a record, after its defaults and before module-specific fields.
    auto stamp = [this, voiceCount](ModuleRecord& record) {
        record.voiceCount = voiceCount;
        record.blockLength = blockLength_;
        record.historyLength = historyLength_;
    };
    filterParams = FilterParams{};
    stamp(filterParams);
    filterParams.exp512 = tables.exp512();
    filterParams.exp8 = tables.exp8();
    filterParams.exp10 = tables.exp10();
    filterParams.tangent = tables.tangent();
    filterParams.sine = tables.sine();
    bool ok = filter.init(filterParams, FilterModule::kSetupCode, rate) == 0;
    // Both envelopes share one record.
    envelopeParams = EnvelopeParams{};
    stamp(envelopeParams);
    ok = ok && env1.init(envelopeParams, EnvelopeModule::kSetupCode, rate) == 0;
    ok = ok && env2.init(envelopeParams, EnvelopeModule::kSetupCode, rate) == 0;
    vcaParams = VcaParams{};
    stamp(vcaParams);
    ok = ok && vca.init(vcaParams, VcaModule::kSetupCode, rate) == 0;
    // The delay and chorus take only the rate (and, for the chorus, the block length), with no
    // record.
    ok = ok && delay.init(rate) == 0;
    ok = ok && chorus.init(rate, blockLength_) == 0;
    voltageProcessorParams = VoltageProcessorParams{};
    stamp(voltageProcessorParams);
    ok = ok && voltageProcessors.init(voltageProcessorParams, VoltageProcessorModule::kSetupCode, rate) == 0;
    noiseParams = NoiseParams{};
    stamp(noiseParams);
    ok = ok && noise.init(noiseParams, NoiseModule::kSetupCode, rate) == 0;
    ringModulatorParams = RingModulatorParams{};
    stamp(ringModulatorParams);
    ok = ok && ringModulator.init(ringModulatorParams, RingModulatorModule::kSetupCode, rate) == 0;
    sampleHoldParams = SampleHoldParams{};
    stamp(sampleHoldParams);
    ok = ok && sampleHold.init(sampleHoldParams, SampleHoldModule::kSetupCode, rate) == 0;
    switchParams = ElectronicSwitchParams{};
    stamp(switchParams);
    ok = ok && electronicSwitch.init(switchParams, ElectronicSwitchModule::kSetupCode, rate) == 0;
    trackingParams = TrackingParams{};
    stamp(trackingParams);
    // All tracking modules share one record.
    for (auto& module : tracking) ok = ok && module.init(trackingParams, TrackingModule::kSetupCode, rate) == 0;
    followerParams = EnvFollowerParams{};
    stamp(followerParams);
    ok = ok && follower.init(followerParams, EnvFollowerModule::kSetupCode, rate) == 0;
    reverbParams = ReverbParams{};
    stamp(reverbParams);
    ok = ok && reverb.init(reverbParams, ReverbModule::kSetupCode, rate) == 0;
    lfoParams = LfoParams{};
    stamp(lfoParams);
    // The LFO gets the sine table's count and values, not the table object.
    lfoParams.sineCount = tables.sine().count;
    lfoParams.sineValues = tables.sine().values;
    ok = ok && lfo.init(lfoParams, LfoModule::kSetupCode, rate) == 0;
    sequencerParams = SequencerParams{};
    stamp(sequencerParams);
    // Overrides the stamped count with the sequencer's own 16.
    sequencerParams.voiceCount = kSequencerVoices;
    ok = ok && sequencer.init(sequencerParams, SequencerModule::kSetupCode, rate) == 0;
    return ok;
}

void ModuleRack::freeBuffers() {
    for (auto& oscillator : oscillators) oscillator.freeBuffers();
    filter.freeBuffers();
    env1.freeBuffers();
    env2.freeBuffers();
    vca.freeBuffers();
    voltageProcessors.freeBuffers();
    noise.freeBuffers();
    lfo.freeBuffers();
    follower.freeBuffers();
    ringModulator.freeBuffers();
    sampleHold.freeBuffers();
    electronicSwitch.freeBuffers();
    for (auto& module : tracking) module.freeBuffers();
    delay.freeBuffers();
    chorus.freeBuffers();
    reverb.freeBuffers();
    sequencer.freeBuffers();
}

// Each module's record gets the count before its code is sent. Unlike init, the sequencer receives
// the engine's count here too. The delay, chorus and reverb are not sent it.
void ModuleRack::setVoiceCount(std::int32_t count) {
    auto send = [count](auto& module, auto& params, std::int32_t code) {
        params.voiceCount = count;
        module.control(params, code);
    };
    send(filter, filterParams, FilterModule::kVoiceCountCode);
    for (auto& oscillator : oscillators) send(oscillator, oscillatorParams, OscillatorModule::kVoiceCountCode);
    send(env1, envelopeParams, EnvelopeModule::kVoiceCountCode);
    send(env2, envelopeParams, EnvelopeModule::kVoiceCountCode);
    send(vca, vcaParams, VcaModule::kVoiceCountCode);
    send(voltageProcessors, voltageProcessorParams, VoltageProcessorModule::kVoiceCountCode);
    send(noise, noiseParams, NoiseModule::kVoiceCountCode);
    send(follower, followerParams, EnvFollowerModule::kVoiceCountCode);
    send(sampleHold, sampleHoldParams, SampleHoldModule::kVoiceCountCode);
    send(electronicSwitch, switchParams, ElectronicSwitchModule::kVoiceCountCode);
    for (auto& module : tracking) send(module, trackingParams, TrackingModule::kVoiceCountCode);
    send(ringModulator, ringModulatorParams, RingModulatorModule::kVoiceCountCode);
    send(lfo, lfoParams, LfoModule::kVoiceCountCode);
    send(sequencer, sequencerParams, SequencerModule::kVoiceCountCode);
}

// The reverb is included; the delay and chorus are not.
void ModuleRack::setIdleVoiceSkipping(bool on) {
    auto set = [on](VoiceModule& module) { module.setIdleVoiceSkipping(on); };
    set(filter);
    for (auto& oscillator : oscillators) set(oscillator);
    set(env1);
    set(env2);
    set(vca);
    set(voltageProcessors);
    set(noise);
    set(follower);
    set(sampleHold);
    set(electronicSwitch);
    for (auto& module : tracking) set(module);
    set(ringModulator);
    set(lfo);
    set(sequencer);
    set(reverb);
}

// Must run before sendVoiceState (when toAll is false) and before processVoiceModules, which read
// only this snapshot. The envelopes, voltage processors, sequencer and reverb have no flag.
void ModuleRack::takeActivity() {
    activity.vca = vca.isActive();
    activity.noise = noise.isActive();
    activity.ringModulator = ringModulator.isActive();
    activity.sampleHold = sampleHold.isActive();
    activity.electronicSwitch = electronicSwitch.isActive();
    activity.follower = follower.isActive();
    activity.lfo = lfo.isActive();
    activity.filter = filter.isActive();
    for (int k = 0; k < kOscillators; ++k) activity.oscillators[k] = oscillators[static_cast<std::size_t>(k)].isActive();
    for (int k = 0; k < kTrackingModules; ++k) activity.tracking[k] = tracking[static_cast<std::size_t>(k)].isActive();
}

// The voltage processors always receive the state; toAll sends to the others regardless of
// activity. The voice index and state stay in the shared records after the call. The envelopes and
// sequencer are not told here.
void ModuleRack::sendVoiceState(int v, std::int32_t state, bool toAll) {
    auto send = [v, state](auto& module, auto& params, std::int32_t code) {
        params.voiceIndex = v;
        params.voiceState = state;
        module.control(params, code);
    };
    if (toAll || activity.vca) send(vca, vcaParams, VcaModule::kVoiceStateCode);
    send(voltageProcessors, voltageProcessorParams, VoltageProcessorModule::kVoiceStateCode);
    if (toAll || activity.noise) send(noise, noiseParams, NoiseModule::kVoiceStateCode);
    if (toAll || activity.ringModulator) send(ringModulator, ringModulatorParams, RingModulatorModule::kVoiceStateCode);
    if (toAll || activity.sampleHold) send(sampleHold, sampleHoldParams, SampleHoldModule::kVoiceStateCode);
    if (toAll || activity.electronicSwitch) send(electronicSwitch, switchParams, ElectronicSwitchModule::kVoiceStateCode);
    for (int k = 0; k < kTrackingModules; ++k)
        if (toAll || activity.tracking[k]) send(tracking[static_cast<std::size_t>(k)], trackingParams, TrackingModule::kVoiceStateCode);
    if (toAll || activity.follower) send(follower, followerParams, EnvFollowerModule::kVoiceStateCode);
    if (toAll || activity.lfo) send(lfo, lfoParams, LfoModule::kVoiceStateCode);
    if (toAll || activity.filter) send(filter, filterParams, FilterModule::kVoiceStateCode);
    for (int k = 0; k < kOscillators; ++k)
        if (toAll || activity.oscillators[k]) send(oscillators[static_cast<std::size_t>(k)], oscillatorParams, OscillatorModule::kVoiceStateCode);
}

// Sends the voice index through the envelope record that both envelopes share.
void ModuleRack::silenceEnvelopes(int voice) {
    envelopeParams.voiceIndex = voice;
    env1.control(envelopeParams, EnvelopeModule::kSilenceVoiceCode);
    env2.control(envelopeParams, EnvelopeModule::kSilenceVoiceCode);
}

// Runs in a fixed order: tracking, oscillators, filter, voltage processors, the other voice
// modules, then the VCA. The voltage processors run regardless of activity. The envelopes, LFO and
// sequencer are not run here.
void ModuleRack::processVoiceModules() {
    for (int k = 0; k < kTrackingModules; ++k)
        if (activity.tracking[k]) tracking[static_cast<std::size_t>(k)].processBlock();
    for (int k = 0; k < kOscillators; ++k)
        if (activity.oscillators[k]) oscillators[static_cast<std::size_t>(k)].processBlock();
    if (activity.filter) filter.processBlock();
    voltageProcessors.processBlock();
    if (activity.noise) noise.processBlock();
    if (activity.ringModulator) ringModulator.processBlock();
    if (activity.sampleHold) sampleHold.processBlock();
    if (activity.electronicSwitch) electronicSwitch.processBlock();
    if (activity.follower) follower.processBlock();
    if (activity.vca) vca.processBlock();
}

// Runs every module whatever its activity, starting with the sequencer and envelopes. The delay,
// chorus and reverb are not run here.
void ModuleRack::processAll() {
    sequencer.processBlock();
    env1.processBlock();
    env2.processBlock();
    for (auto& oscillator : oscillators) oscillator.processBlock();
    filter.processBlock();
    voltageProcessors.processBlock();
    noise.processBlock();
    follower.processBlock();
    ringModulator.processBlock();
    sampleHold.processBlock();
    electronicSwitch.processBlock();
    for (auto& module : tracking) module.processBlock();
    lfo.processBlock();
    vca.processBlock();
}

// Every module receives the new rate except the reverb.
void ModuleRack::updateSampleRate(float rate) {
    filter.updateSampleRate(rate);
    for (auto& oscillator : oscillators) oscillator.updateSampleRate(rate);
    env1.updateSampleRate(rate);
    env2.updateSampleRate(rate);
    vca.updateSampleRate(rate);
    voltageProcessors.updateSampleRate(rate);
    noise.updateSampleRate(rate);
    follower.updateSampleRate(rate);
    ringModulator.updateSampleRate(rate);
    sampleHold.updateSampleRate(rate);
    electronicSwitch.updateSampleRate(rate);
    for (auto& module : tracking) module.updateSampleRate(rate);
    lfo.updateSampleRate(rate);
    delay.updateSampleRate(rate);
    chorus.updateSampleRate(rate);
    sequencer.updateSampleRate(rate);
}

}  // namespace trelmon
