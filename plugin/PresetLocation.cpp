/*
 * Helpers for the preset location: copying name triples between current and loaded, reading and
 * writing the fixed, zero-terminated name fields, joining three names into bounded text, and
 * wrapping or scaling selection indices.
 */
#include "PresetLocation.h"

#include <algorithm>
#include <cstring>

namespace trelmon {

void PresetLocation::copyCurrentToLoaded() {
    loadedBankName = bankName;
    loadedSubBankName = subBankName;
    loadedPresetName = presetName;
}

void PresetLocation::copyLoadedToCurrent() {
    bankName = loadedBankName;
    subBankName = loadedSubBankName;
    presetName = loadedPresetName;
}

std::string_view nameText(const PresetLocation::Name& name) {
    // A field with no zero yields all 1024 characters.
    return std::string_view(name.data(), ::strnlen(name.data(), name.size()));
}

std::string nameString(const PresetLocation::Name& name) {
    return std::string(nameText(name));
}

void setNameText(PresetLocation::Name& name, std::string_view text) {
    // Keeping size less one guarantees a final zero: a 2000-character text keeps 1023, and byte
    // 1023 stays zero.
    const std::size_t length = std::min(text.size(), name.size() - 1);
    // The source may be this very field: move before clearing the tail.
    std::memmove(name.data(), text.data(), length);
    std::fill(name.begin() + static_cast<std::ptrdiff_t>(length), name.end(), '\0');
}

std::size_t joinLocationText(std::string_view bank, std::string_view subBank, std::string_view preset, char* out,
                             std::size_t size) {
    if (!out || size == 0) return 0;
    std::size_t length = 0;
    auto append = [&](std::string_view text) {
        // The length never passes size less one, so this cannot underflow; with size 4, "ab",
        // "cd", "ef" give "ab/", later parts cut to nothing.
        const std::size_t n = std::min(text.size(), size - 1 - length);
        std::memcpy(out + length, text.data(), n);
        length += n;
    };
    append(bank);
    append("/");
    append(subBank);
    append("/");
    append(preset);
    out[length] = 0;
    return length;
}

std::int32_t wrapPresetIndex(std::int32_t index, std::int32_t count) {
    if (count <= 0) return 0;
    // No modulo: with count 5, index 5 or 9 gives 0, index -1 or -7 gives 4.
    if (index >= count) return 0;
    if (index < 0) return count - 1;
    return index;
}

float selectionValueOf(std::int32_t index, std::int32_t count) {
    if (count <= 0) return 0.0f;
    // Index 2 of 4 gives 0.5.
    return static_cast<float>(index) / static_cast<float>(count);
}

}  // namespace trelmon
