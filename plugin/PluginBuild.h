// What tells the instrument build from the effect build. Each plug-in library links exactly one
// definition of kPluginBuild.
#pragma once

#include <cstdint>

namespace trelmon {

struct PluginBuild {
    bool isSynth;
    std::int32_t uniqueId;
    const char* effectName;
};

extern const PluginBuild kPluginBuild;

inline constexpr PluginBuild kInstrumentBuild{true, 0x005A4F4C, "Trelmonv"};
inline constexpr PluginBuild kEffectBuild{false, 0x005A4F46, "Trelmonv Efx"};

}  // namespace trelmon
