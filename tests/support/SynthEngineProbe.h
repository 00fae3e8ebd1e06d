// Test access to the engine's internals (SynthEngine names this class its friend), for the few
// facts no caller can see: the external FIFO's indices, the applied cable table, the reference
// counts of the engine's own outputs and the filter module itself. One shared
// definition for every test program, so all tests see the same probe.
#pragma once

#include "SynthEngine.h"

namespace trelmon {

class SynthEngineProbe {
public:
    explicit SynthEngineProbe(SynthEngine& engine) : e_(engine) {}

    std::int32_t externalRead() const { return e_.externalRead_; }
    std::int32_t externalWrite() const { return e_.externalWrite_; }
    std::int32_t engineOutputReferences(std::int32_t type) const { return e_.signals_.references(type); }
    std::int32_t cableTableEntry(std::int32_t input) const { return e_.patchbay_.cableEntry(input); }
    FilterModule& filter() { return e_.rack_.filter; }

private:
    SynthEngine& e_;
};

}  // namespace trelmon
