// Test access to the engine's internals (SynthEngine names this class its friend), for the few
// facts no caller can see: the applied cable table (callers see only the requested one) and
// whether the filter module still renders (an unheard module shows nothing outside but saved
// work). One shared definition for every test program, so all tests see the same probe.
#pragma once

#include "SynthEngine.h"

namespace trelmon {

class SynthEngineProbe {
public:
    explicit SynthEngineProbe(SynthEngine& engine) : e_(engine) {}

    std::int32_t cableTableEntry(std::int32_t input) const { return e_.patchbay_.cableEntry(input); }
    FilterModule& filter() { return e_.rack_.filter; }

private:
    SynthEngine& e_;
};

}  // namespace trelmon
