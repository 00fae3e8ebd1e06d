/*
 * Carries out the patch's cords on the modules: each InputId and OutputId is looked up in
 * kInputRoutes or kOutputRoutes, and the route's unit, instance and code pick the module and port
 * call. Two tables hold the cords: the atomic requested_, which requestConnect, requestDisconnect
 * and connectedOutput use at once, and cables_, which connect and disconnect change while they
 * acquire, connect, disconnect and release the ports for every voice. After each change of
 * cables_, recomputeGating derives the two flags the renderer reads from it: whether the envelopes
 * gate the voices, and whether the envelope triggers come from the keyboard.
 */
#include "Patchbay.h"

namespace trelmon {

namespace {

// Voice indices run from 0 to kMaxVoices - 1; any other voice makes the dispatch calls below do
// nothing.
bool validVoice(std::int32_t voice) {
    return voice >= 0 && voice < kMaxVoices;
}

}  // namespace

Patchbay::Patchbay(ModuleRack& rack, EngineSignals& signals) : rack_(rack), signals_(signals) {
    clear();
}

void Patchbay::clear() {
    // Only the two tables and the flags reset here: no module's port is connected, disconnected or
    // released, and with every entry empty recomputeGating leaves both flags true.
    cables_.fill(kNoCable);
    for (auto& cable : requested_) cable.store(kNoCable, std::memory_order_relaxed);
    recomputeGating();
}

namespace {
// Outputs whose voice-0 samples come from rendering voice 0, which stops while it rests: the
// modules that follow the voice state, and the engine's per-voice outputs that its keyboard and
// mixer stages render for active voices only (the gates follow the notes alone).
constexpr bool renderedPerVoice(std::int32_t output) {
    // The unit decides first: every output of these modules counts as rendered per voice, whatever
    // its code; any other unit falls through to the engine outputs listed next.
    switch (kOutputRoutes[static_cast<std::size_t>(output)].unit) {
    case PatchUnit::Oscillator:
    case PatchUnit::Filter:
    case PatchUnit::Vca:
    case PatchUnit::EnvFollower:
    case PatchUnit::RingModulator:
    case PatchUnit::Noise:
    case PatchUnit::SampleHold:
    case PatchUnit::ElectronicSwitch:
    case PatchUnit::VoltageProcessor:
    case PatchUnit::Tracking:
    case PatchUnit::Lfo:
        return true;
    default:
        break;
    }
    switch (output) {
    case OUTPUT_MIXER_LEFT:
    case OUTPUT_MIXER_RIGHT:
    case OUTPUT_KEYBOARD_VOLTAGE1:
    case OUTPUT_KEYBOARD_VOLTAGE4:
    case OUTPUT_VELOCITE:
    case OUTPUT_AFTERTOUCH:
    // Quantized from each voice's own keyboard value.
    case OUTPUT_QUANTIZED_A_SEQUENCER:
    case OUTPUT_QUANTIZED_B_SEQUENCER:
        return true;
    default:
        return false;
    }
}

// Inputs that each voice reads for itself, so that what voice 0 reads only shapes voice 0.
constexpr bool readPerVoice(std::int32_t input) {
    // As above, the unit settles it for module inputs; of the rest, only the four engine inputs
    // tested below are read per voice.
    switch (kInputRoutes[static_cast<std::size_t>(input)].unit) {
    case PatchUnit::Oscillator:
    case PatchUnit::Filter:
    case PatchUnit::Vca:
    case PatchUnit::EnvFollower:
    case PatchUnit::RingModulator:
    case PatchUnit::SampleHold:
    case PatchUnit::ElectronicSwitch:
    case PatchUnit::VoltageProcessor:
    case PatchUnit::VoltageProcessorAm:
    case PatchUnit::Tracking:
        return true;
    default:
        break;
    }
    return input == IN_EXTERNE_VIBRATO || input == IN_TRIGG_PORTAMENTO || input == IN_PAN_MIXER ||
           input == IN_KEYBOARD_SEQUENCEUR;
}
}  // namespace

void Patchbay::recomputeGating() {
    // The loop ends at the first cord that clears gated; with no cords at all it stays true.
    bool gated = true;
    for (int input = 0; input < kInputCount && gated; ++input) {
        const std::int32_t output = cables_[static_cast<std::size_t>(input)];
        // Mixer audio 1 keeps the first voices on whenever its amount is not 0; the engine asks.
        if (output == kNoCable || input == IN_AUDIO1_MIXER) continue;
        switch (input) {
        case IN_AM_LIN_VCA:
        case IN_AM_EXP_VCA:
            // The VCA's AM inputs keep the gating only when an envelope drives them: any other
            // source could open the VCA while every envelope is idle.
            gated = kOutputRoutes[static_cast<std::size_t>(output)].unit == PatchUnit::Envelope;
            break;
        // The mixer sums what reaches these for every active voice, voice 0 included.
        case IN_AUDIO2_MIXER:
            gated = output == OUTPUT_VCA;
            break;
        case IN_LEFT_MIXER:
        case IN_RIGHT_MIXER:
            // Any cord into the left or right mixer input breaks the gating, whatever its source.
            gated = false;
            break;
        default:
            // A cord keeps the gating when each voice reads it for itself, or when its source is
            // not rendered per voice. Example: an oscillator output into a filter input keeps it,
            // since the filter reads per voice; the same output into an input whose unit is Lfo,
            // which is not read per voice, clears it.
            gated = readPerVoice(input) || !renderedPerVoice(output);
            break;
        }
    }
    voicesGated_ = gated;

    // Each of the two envelope trigger inputs must be empty or fed by the keyboard's gate or
    // trigger output; any other source on either one clears the flag.
    envelopeTriggersFromKeyboard_ = true;
    for (const std::int32_t input : {IN_TRIGG_ENVELOPPE_ADSR, IN_TRIGG_ENVELOPPE_ALL}) {
        const std::int32_t output = cables_[static_cast<std::size_t>(input)];
        if (output != kNoCable && output != OUTPUT_KEYBOARD_GATE && output != OUTPUT_KEYBOARD_TRIGG)
            envelopeTriggersFromKeyboard_ = false;
    }
}

bool Patchbay::requestConnect(std::int32_t output, std::int32_t input) {
    // Invalid identifiers, and a sync output into a non-sync input, are the only refusals.
    if (!isValidOutput(output) || !isValidInput(input)) return false;
    // A sync output carries cycle positions, not samples: it feeds only an oscillator's sync.
    if (isSyncOutput(output) && !isSyncInput(input)) return false;
    std::int32_t expected = kNoCable;
    // The compare-exchange sets the source only if the input has none. When the input already has
    // a source, the old one stays and the call still returns true, because the cord itself was
    // valid. The renderer's connect applies the same rule to cables_.
    requested_[static_cast<std::size_t>(input)].compare_exchange_strong(expected, output);
    return true;
}

void Patchbay::requestDisconnect(std::int32_t input) {
    // The input is used as an index without a check, so callers validate it first. This store is
    // sequentially consistent, unlike the relaxed stores in clear.
    requested_[static_cast<std::size_t>(input)].store(kNoCable);
}

std::int32_t Patchbay::connectedOutput(std::int32_t input) const {
    if (!isValidInput(input)) return kNoCable;
    // Reads the requested view, so a cord that was just requested shows here before connect has
    // applied it to the modules.
    return requested_[static_cast<std::size_t>(input)].load();
}

void Patchbay::connect(std::int32_t output, std::int32_t input) {
    std::int32_t& entry = cables_[static_cast<std::size_t>(input)];
    // The input indexes cables_ without a check. An input that already has a source keeps it, and
    // nothing is acquired.
    if (entry != kNoCable) return;
    entry = output;
    // The output is acquired once per voice, kMaxVoices times in all, and each voice's port goes
    // to the same voice of the input.
    for (int v = 0; v < kMaxVoices; ++v) connectInput(input, acquireOutput(output, v), v);
    recomputeGating();
}

void Patchbay::disconnect(std::int32_t input) {
    std::int32_t& entry = cables_[static_cast<std::size_t>(input)];
    if (entry == kNoCable) return;
    const std::int32_t output = entry;
    // The entry is cleared before the port calls. Every voice's input is disconnected before any
    // voice's output is released, so while an output is released no input of this cord still
    // points at it.
    entry = kNoCable;
    for (int v = 0; v < kMaxVoices; ++v) disconnectInput(input, v);
    for (int v = 0; v < kMaxVoices; ++v) releaseOutput(output, v);
    recomputeGating();
}

SignalPort* Patchbay::acquireOutput(std::int32_t output, std::int32_t voice) {
    // Identifiers or voices out of range give nullptr, as does a unit with no outputs.
    if (!isValidOutput(output) || !validVoice(voice)) return nullptr;
    const PatchRoute route = kOutputRoutes[static_cast<std::size_t>(output)];
    ModuleRack& r = rack_;
    switch (route.unit) {
    // For the oscillators and tracking modules, the route's instance picks the array element and
    // the code picks the output within the module.
    case PatchUnit::Oscillator: return r.oscillators[static_cast<std::size_t>(route.instance)].acquireOutput(route.code, voice);
    // The filter, ring modulator and noise are addressed by voice alone, without a code.
    case PatchUnit::Filter: return r.filter.acquireOutput(voice);
    // envelope(index) maps instance 0 to env1 and any other instance to env2.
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
    // Engine routes go to the engine's own signals, not to a rack module.
    case PatchUnit::Engine: return signals_.acquireOutput(route.code, voice);
    // The AM routes exist only as inputs, so they fall through to nullptr.
    case PatchUnit::VoltageProcessorAm: break;
    }
    return nullptr;
}

void Patchbay::releaseOutput(std::int32_t output, std::int32_t voice) {
    // Mirrors acquireOutput unit by unit, so each acquire in connect meets its release in
    // disconnect.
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
    case PatchUnit::VoltageProcessorAm:
        r.voltageProcessors.connectAmInput(route.code, port, voice);
        // A route with instance 2 feeds the AM inputs code and code + 1 from the same port;
        // disconnectInput undoes both in the same way.
        if (route.instance == 2) r.voltageProcessors.connectAmInput(route.code + 1, port, voice);
        break;
    case PatchUnit::Tracking: r.tracking[static_cast<std::size_t>(route.instance)].connectInput(route.code, port, voice); break;
    case PatchUnit::Lfo: r.lfo.connectInput(route.code, port, voice); break;
    case PatchUnit::Sequencer: r.sequencer.connectInput(route.code, port, voice); break;
    case PatchUnit::Engine: signals_.connectInput(route.code, port, voice); break;
    // Reverb and noise take no inputs through the patchbay, so a cord routed to them does nothing
    // here.
    case PatchUnit::Reverb:
    case PatchUnit::Noise: break;
    }
}

void Patchbay::disconnectInput(std::int32_t input, std::int32_t voice) {
    // Same guards and dispatch as connectInput, without a port.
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
