/*
 * Keeps the table of patch cords from module outputs to module inputs and turns each cord into
 * per-voice port links inside the rack's modules. requestConnect and requestDisconnect only record
 * the wanted cord in atomic slots that connectedOutput reads. connect and disconnect apply a cord
 * to cables_ and walk every voice, fetching the source port from its module and handing it to the
 * destination input. Output and input numbers are looked up in kOutputRoutes and kInputRoutes,
 * whose unit, instance and code steer four switch-based dispatch methods to the right rack module
 * or to the engine signals. disconnect undoes connect in reverse order: inputs first, then the
 * source.
 */
#include "Patchbay.h"

namespace trelmon {

namespace {

// Accepts voices 0 to kMaxVoices - 1; the four dispatch methods drop any call whose voice falls
// outside that range.
bool validVoice(std::int32_t voice) {
    return voice >= 0 && voice < kMaxVoices;
}

}  // namespace

// clear() empties both the applied table and the requested slots, so a new patchbay holds no
// cords.
Patchbay::Patchbay(ModuleRack& rack, EngineSignals& signals) : rack_(rack), signals_(signals) {
    clear();
}

// Writes kNoCable into the applied table and into every requested slot without calling any module,
// so port links made earlier by connect stay in place in the modules.
void Patchbay::clear() {
    cables_.fill(kNoCable);
    for (auto& cable : requested_) cable.store(kNoCable, std::memory_order_relaxed);
}

// Checks both numbers, and that a sync output goes only to a sync input, then records the request.
// The compare-exchange writes only into an empty slot: an input that already names an output keeps
// it, and the call still returns true. No port is linked until connect runs.
bool Patchbay::requestConnect(std::int32_t output, std::int32_t input) {
    if (!isValidOutput(output) || !isValidInput(input)) return false;
    // A sync output carries cycle positions, not samples: it feeds only an oscillator's sync.
    if (isSyncOutput(output) && !isSyncInput(input)) return false;
    std::int32_t expected = kNoCable;
    requested_[static_cast<std::size_t>(input)].compare_exchange_strong(expected, output);
    return true;
}

// Clears the request unconditionally; the applied cord and its port links stay until disconnect
// runs.
void Patchbay::requestDisconnect(std::int32_t input) {
    requested_[static_cast<std::size_t>(input)].store(kNoCable);
}

// Reports the requested cord, not the applied one, so a request shows here before connect has run;
// an invalid input reads as kNoCable.
std::int32_t Patchbay::connectedOutput(std::int32_t input) const {
    if (!isValidInput(input)) return kNoCable;
    return requested_[static_cast<std::size_t>(input)].load();
}

// An input that already carries a cord is left alone, so replacing a cord needs disconnect first.
// For each voice the source port, null where the module offers none, is passed to the input, so
// one cord links kMaxVoices port pairs.
void Patchbay::connect(std::int32_t output, std::int32_t input) {
    std::int32_t& entry = cables_[static_cast<std::size_t>(input)];
    if (entry != kNoCable) return;
    entry = output;
    for (int v = 0; v < kMaxVoices; ++v) connectInput(input, acquireOutput(output, v), v);
}

// Clears the entry before unlinking, then detaches the input for every voice before releasing the
// source once per voice, matching the kMaxVoices acquires that connect made.
void Patchbay::disconnect(std::int32_t input) {
    std::int32_t& entry = cables_[static_cast<std::size_t>(input)];
    if (entry == kNoCable) return;
    const std::int32_t output = entry;
    entry = kNoCable;
    for (int v = 0; v < kMaxVoices; ++v) disconnectInput(input, v);
    for (int v = 0; v < kMaxVoices; ++v) releaseOutput(output, v);
}

// Resolves an output number through kOutputRoutes and asks the owning module for one voice's port.
// Oscillators and tracking pick their module by indexing with route.instance, envelopes through
// the rack's envelope(). Filter, ring modulator and noise take no code. A VoltageProcessorAm
// route, an invalid number or an invalid voice gives null.
SignalPort* Patchbay::acquireOutput(std::int32_t output, std::int32_t voice) {
    if (!isValidOutput(output) || !validVoice(voice)) return nullptr;
    const PatchRoute route = kOutputRoutes[static_cast<std::size_t>(output)];
    ModuleRack& r = rack_;
    switch (route.unit) {
    case PatchUnit::Oscillator: return r.oscillators[static_cast<std::size_t>(route.instance)].acquireOutput(route.code, voice);
    case PatchUnit::Filter: return r.filter.acquireOutput(voice);
    case PatchUnit::Envelope: return r.envelope(route.instance).acquireOutput(route.code, voice);
    case PatchUnit::Vca: return r.vca.acquireOutput(route.code, voice);
    case PatchUnit::Reverb: return r.reverb.acquireOutput(route.code, voice);
    case PatchUnit::EnvFollower: return r.follower.acquireOutput(route.code, voice);
    case PatchUnit::RingModulator: return r.ringModulator.acquireOutput(voice);
    case PatchUnit::Noise: return r.noise.acquireOutput(voice);
    case PatchUnit::SampleHold: return r.sampleHold.acquireOutput(route.code, voice);
    case PatchUnit::ElectronicSwitch: return r.electronicSwitch.acquireOutput(route.code, voice);
    case PatchUnit::VoltageProcessor: return r.voltageProcessors.acquireOutput(route.code, voice);
    case PatchUnit::Tracking: return r.tracking[static_cast<std::size_t>(route.instance)].acquireOutput(route.code, voice);
    case PatchUnit::Lfo: return r.lfo.acquireOutput(route.code, voice);
    case PatchUnit::Sequencer: return r.sequencer.acquireOutput(route.code, voice);
    case PatchUnit::Engine: return signals_.acquireOutput(route.code, voice);
    case PatchUnit::VoltageProcessorAm: break;
    }
    return nullptr;
}

// Uses the same dispatch as acquireOutput, so each release reaches the module and code that
// granted the port.
void Patchbay::releaseOutput(std::int32_t output, std::int32_t voice) {
    if (!isValidOutput(output) || !validVoice(voice)) return;
    const PatchRoute route = kOutputRoutes[static_cast<std::size_t>(output)];
    ModuleRack& r = rack_;
    switch (route.unit) {
    case PatchUnit::Oscillator: r.oscillators[static_cast<std::size_t>(route.instance)].releaseOutput(route.code, voice); break;
    case PatchUnit::Filter: r.filter.releaseOutput(voice); break;
    case PatchUnit::Envelope: r.envelope(route.instance).releaseOutput(route.code, voice); break;
    case PatchUnit::Vca: r.vca.releaseOutput(route.code, voice); break;
    case PatchUnit::Reverb: r.reverb.releaseOutput(route.code, voice); break;
    case PatchUnit::EnvFollower: r.follower.releaseOutput(route.code, voice); break;
    case PatchUnit::RingModulator: r.ringModulator.releaseOutput(voice); break;
    case PatchUnit::Noise: r.noise.releaseOutput(voice); break;
    case PatchUnit::SampleHold: r.sampleHold.releaseOutput(route.code, voice); break;
    case PatchUnit::ElectronicSwitch: r.electronicSwitch.releaseOutput(route.code, voice); break;
    case PatchUnit::VoltageProcessor: r.voltageProcessors.releaseOutput(route.code, voice); break;
    case PatchUnit::Tracking: r.tracking[static_cast<std::size_t>(route.instance)].releaseOutput(route.code, voice); break;
    case PatchUnit::Lfo: r.lfo.releaseOutput(route.code, voice); break;
    case PatchUnit::Sequencer: r.sequencer.releaseOutput(route.code, voice); break;
    case PatchUnit::Engine: signals_.releaseOutput(route.code, voice); break;
    case PatchUnit::VoltageProcessorAm: break;
    }
}

// Passes a port, possibly null, to the input named by kInputRoutes. Envelopes take no code; reverb
// and noise routes accept nothing here.
void Patchbay::connectInput(std::int32_t input, SignalPort* port, std::int32_t voice) {
    if (!isValidInput(input) || !validVoice(voice)) return;
    const PatchRoute route = kInputRoutes[static_cast<std::size_t>(input)];
    ModuleRack& r = rack_;
    switch (route.unit) {
    case PatchUnit::Oscillator: r.oscillators[static_cast<std::size_t>(route.instance)].connectInput(route.code, port, voice); break;
    case PatchUnit::Filter: r.filter.connectInput(route.code, port, voice); break;
    case PatchUnit::Envelope: r.envelope(route.instance).connectInput(port, voice); break;
    case PatchUnit::Vca: r.vca.connectInput(route.code, port, voice); break;
    case PatchUnit::EnvFollower: r.follower.connectInput(route.code, port, voice); break;
    case PatchUnit::RingModulator: r.ringModulator.connectInput(route.code, port, voice); break;
    case PatchUnit::SampleHold: r.sampleHold.connectInput(route.code, port, voice); break;
    case PatchUnit::ElectronicSwitch: r.electronicSwitch.connectInput(route.code, port, voice); break;
    case PatchUnit::VoltageProcessor: r.voltageProcessors.connectInput(route.code, port, voice); break;
    // Instance 2 of an AM route drives two adjacent AM inputs, code and code + 1, with the same
    // port.
    case PatchUnit::VoltageProcessorAm:
        r.voltageProcessors.connectAmInput(route.code, port, voice);
        if (route.instance == 2) r.voltageProcessors.connectAmInput(route.code + 1, port, voice);
        break;
    case PatchUnit::Tracking: r.tracking[static_cast<std::size_t>(route.instance)].connectInput(route.code, port, voice); break;
    case PatchUnit::Lfo: r.lfo.connectInput(route.code, port, voice); break;
    case PatchUnit::Sequencer: r.sequencer.connectInput(route.code, port, voice); break;
    case PatchUnit::Engine: signals_.connectInput(route.code, port, voice); break;
    case PatchUnit::Reverb:
    case PatchUnit::Noise: break;
    }
}

// Mirror of connectInput that empties the slot; instance 2 of an AM route empties both of its
// inputs.
void Patchbay::disconnectInput(std::int32_t input, std::int32_t voice) {
    if (!isValidInput(input) || !validVoice(voice)) return;
    const PatchRoute route = kInputRoutes[static_cast<std::size_t>(input)];
    ModuleRack& r = rack_;
    switch (route.unit) {
    case PatchUnit::Oscillator: r.oscillators[static_cast<std::size_t>(route.instance)].disconnectInput(route.code, voice); break;
    case PatchUnit::Filter: r.filter.disconnectInput(route.code, voice); break;
    case PatchUnit::Envelope: r.envelope(route.instance).disconnectInput(voice); break;
    case PatchUnit::Vca: r.vca.disconnectInput(route.code, voice); break;
    case PatchUnit::EnvFollower: r.follower.disconnectInput(route.code, voice); break;
    case PatchUnit::RingModulator: r.ringModulator.disconnectInput(route.code, voice); break;
    case PatchUnit::SampleHold: r.sampleHold.disconnectInput(route.code, voice); break;
    case PatchUnit::ElectronicSwitch: r.electronicSwitch.disconnectInput(route.code, voice); break;
    case PatchUnit::VoltageProcessor: r.voltageProcessors.disconnectInput(route.code, voice); break;
    case PatchUnit::VoltageProcessorAm:
        r.voltageProcessors.disconnectAmInput(route.code, voice);
        if (route.instance == 2) r.voltageProcessors.disconnectAmInput(route.code + 1, voice);
        break;
    case PatchUnit::Tracking: r.tracking[static_cast<std::size_t>(route.instance)].disconnectInput(route.code, voice); break;
    case PatchUnit::Lfo: r.lfo.disconnectInput(route.code, voice); break;
    case PatchUnit::Sequencer: r.sequencer.disconnectInput(route.code, voice); break;
    case PatchUnit::Engine: signals_.disconnectInput(route.code, voice); break;
    case PatchUnit::Reverb:
    case PatchUnit::Noise: break;
    }
}

}  // namespace trelmon
