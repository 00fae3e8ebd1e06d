// The voltage-controlled filter: five audio inputs mixed and filtered per voice by one of five types, with resonance, three exponential FM inputs, key tracking and drift.
#pragma once

#include <array>
#include <cstdint>

#include "ModuleProtocol.h"

namespace trelmon {

// The module's settings record, with one amount per audio input plus the lookup tables that travel
// with the settings.
struct FilterParams : ModuleRecord {
    float cutoff = 10000.0f;
    float resonance = 1.0f;
    float gainDb = 1.0f;
    float notch = 1.0f;
    std::int32_t type = 6;
    // Value-initialised, so all five amounts start at zero.
    float amount[5]{};
    float driftRate = 0.0f;
    float driftDepth = 0.0f;
    LookupTable exp512{};
    LookupTable exp8{};
    LookupTable exp10{};
    LookupTable tangent{};
    LookupTable sine{};
};

// Copy construction and assignment are deleted, so each instance is used where it was created.
class FilterModule : public VoiceModule {
public:
    static constexpr std::int32_t kSetupCode = 3;
    static constexpr std::int32_t kVoiceCountCode = 6;
    static constexpr std::int32_t kVoiceStateCode = 4;

    FilterModule() = default;
    FilterModule(const FilterModule&) = delete;
    FilterModule& operator=(const FilterModule&) = delete;

    std::int32_t init(const FilterParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const FilterParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t voice);
    void releaseOutput(std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

private:
    // Static: the slot chosen depends only on the code.
    static int inputIndex(std::int32_t code);

    // Eight slots, matching the five audio inputs and three FM inputs.
    std::array<InputSlot, 8> inputs_{};
    // Holds a copy of the FilterParams it was last given.
    FilterParams settings_{};
};

}  // namespace trelmon
