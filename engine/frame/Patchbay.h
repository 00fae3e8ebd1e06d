// The cords of the patch: the cable table (which output feeds each input), the view of it that
// callers on other threads see at once, and the dispatch of every OutputId and InputId to the
// port operation of its module or of the engine's own signals.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "CablePatching.h"
#include "EngineSignals.h"
#include "ModuleProtocol.h"
#include "ModuleRack.h"

namespace trelmon {

class Patchbay {
public:
    Patchbay(ModuleRack& rack, EngineSignals& signals);

    // No cords.
    void clear();

    // What callers see at once, before the renderer applies the change: a connection is taken
    // only by an input without a source. False when the cord cannot be made at all.
    bool requestConnect(std::int32_t output, std::int32_t input);
    void requestDisconnect(std::int32_t input);
    std::int32_t connectedOutput(std::int32_t input) const;

    // The cable table itself, changed by the gate holder: a connection holds the output for all
    // 32 voices and connects it to the input; an input that already has a source is left alone.
    void connect(std::int32_t output, std::int32_t input);
    void disconnect(std::int32_t input);
    std::int32_t cableEntry(std::int32_t input) const { return cables_[static_cast<std::size_t>(input)]; }
    // True when the voice modules can be heard, or can drive anything outside the voices, only
    // through a VCA that nothing but the envelopes opens: with every envelope idle, no voice then
    // reaches the output or the shared modules, so even voice 0 may rest.
    bool voicesGatedByEnvelopes() const { return voicesGated_; }
    // True when the envelopes' triggers are unpatched or come from the keyboard's gate or
    // trigger: a voice's trigger then changes only in a block in which the keyboard wrote it.
    bool envelopeTriggersFromKeyboard() const { return envelopeTriggersFromKeyboard_; }

    // Port dispatch by OutputId / InputId; identifiers outside the tables do nothing.
    SignalPort* acquireOutput(std::int32_t output, std::int32_t voice);
    void releaseOutput(std::int32_t output, std::int32_t voice);
    void connectInput(std::int32_t input, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t input, std::int32_t voice);

private:
    void recomputeGating();

    ModuleRack& rack_;
    EngineSignals& signals_;
    std::array<std::int32_t, kInputCount> cables_{};
    std::array<std::atomic<std::int32_t>, kInputCount> requested_{};
    bool voicesGated_ = true;
    bool envelopeTriggersFromKeyboard_ = true;
};

}  // namespace trelmon
