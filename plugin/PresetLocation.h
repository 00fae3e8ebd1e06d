// The instance's place in the shared preset store: bank, sub-bank and preset indices with their
// counts, the three current names and the names of the last loaded preset.
//
// Seam: only what the parameter model needs is here (the selection of parameters 256 to 258
// moves the indices; a chunk's location text fills the names). The preset operations, the save-as
// flags and the listener that re-finds the loaded preset by name come with the presets in the
// plug-in, which own this structure.
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

struct PresetLocation {
    static constexpr std::size_t kNameCapacity = 1024;
    using Name = std::array<char, kNameCapacity>;

    // Moved by parameters 256 to 258 from any thread.
    std::atomic<std::int32_t> bank{0};
    std::atomic<std::int32_t> subBank{0};
    std::atomic<std::int32_t> preset{0};
    std::atomic<std::int32_t> bankCount{0};
    std::atomic<std::int32_t> subBankCount{0};
    std::atomic<std::int32_t> presetCount{0};

    // Current names, and the names of the preset last loaded. Only chunk restores and preset
    // operations touch them, never the audio thread's parameter path.
    Name bankName{};
    Name subBankName{};
    Name presetName{};
    Name loadedBankName{};
    Name loadedSubBankName{};
    Name loadedPresetName{};
};
