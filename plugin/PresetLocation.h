// The instance's place in the shared preset store: bank, sub-bank and preset indices with their
// counts, the three current names (shown for the current place), the names of the preset last read
// from or written to its file (the instance finds its place again by them when the store changes),
// and the three save-as flags that the preset file writer consumes.
//
// Threads. Indices and counts are atomics: the selection parameters 256 to 258 move them from any
// thread. The names and the save-as flags are read and written only while the calling thread holds
// the store lock (presets::StoreGuard): the preset operations, the preset file reader and writer,
// the tree listener and the chunk restore all hold it. The audio thread takes it only in an offline
// render; live, a program change that it loads from memory leaves the names to the next thread
// that takes the lock (PluginPresetSession::LocationLock).
#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trelmon {

struct PresetLocation {
    static constexpr std::size_t kNameCapacity = 1024;
    using Name = std::array<char, kNameCapacity>;

    std::atomic<std::int32_t> bank{0};
    std::atomic<std::int32_t> subBank{0};
    std::atomic<std::int32_t> preset{0};
    // Banks including the "All" bank; sub-banks of the current bank; presets of the current
    // sub-bank (-1 for a sub-bank that does not exist).
    std::atomic<std::int32_t> bankCount{0};
    std::atomic<std::int32_t> subBankCount{0};
    std::atomic<std::int32_t> presetCount{0};

    Name bankName{};
    Name subBankName{};
    Name presetName{};
    Name loadedBankName{};
    Name loadedSubBankName{};
    Name loadedPresetName{};

    // Set by the save-as operations, consumed by the writer.
    int saveAsNewPreset = 0;
    int saveAsNewSubBank = 0;
    int saveAsNewBank = 0;

    void copyCurrentToLoaded();
    void copyLoadedToCurrent();
};

// The text of a name field: up to its first zero, never beyond the field.
std::string_view nameText(const PresetLocation::Name& name);
std::string nameString(const PresetLocation::Name& name);
// Replaces a name field with the text, cut to the field's size less one, zero-filled after it.
void setNameText(PresetLocation::Name& name, std::string_view text);

// The record's location text of three names: bank, "/", sub-bank, "/", preset, cut to the
// buffer's size less one and terminated. Answers its length.
std::size_t joinLocationText(std::string_view bank, std::string_view subBank, std::string_view preset, char* out,
                             std::size_t size);

// An index kept inside 0 to count - 1 the way the preset operations wrap it: at or above the count
// it becomes 0, below 0 it becomes count - 1; with no entries (count 0 or less) it is 0.
std::int32_t wrapPresetIndex(std::int32_t index, std::int32_t count);
// The selection value of an index: index / count, or 0 when there is nothing to count.
float selectionValueOf(std::int32_t index, std::int32_t count);

}  // namespace trelmon
