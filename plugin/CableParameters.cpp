/*
 * Translates between output names and OutputIds in both directions and reduces a raw cable value
 * to one that may be stored. Reading accepts an output's own name or one of its aliases, while
 * writing gives only the own name.
 */
#include "CableParameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace trelmon {

std::int32_t outputJackIndex(const char* name) noexcept {
    if (!name || std::strcmp(name, kNoOutputName) == 0) return kNoCable;
    for (std::int32_t output = 0; output < kOutputCount; ++output) {
        const char* known = kOutputNames[static_cast<std::size_t>(output)];
        // Sync outputs have a null entry, so they are never matched by a name of their own.
        if (known && std::strcmp(name, known) == 0) return output;
        for (const OutputAlias& alias : kOutputAliases)
            if (alias.output == output && std::strcmp(name, alias.name) == 0) return output;
    }
    return kNoCable;
}

void outputJackName(char* buffer, std::size_t size, std::int32_t output) noexcept {
    if (!buffer || size == 0) return;
    const char* name = isValidOutput(output) ? kOutputNames[static_cast<std::size_t>(output)] : nullptr;
    if (!name) name = kNoOutputName;
    // The name is cut to size - 1 bytes to leave room for the zero: with size 8, "OUTPUT_FILTER"
    // becomes "OUTPUT_".
    const std::size_t length = std::min(std::strlen(name), size - 1);
    std::memcpy(buffer, name, length);
    buffer[length] = 0;
}

float safeCableValue(float value) noexcept {
    if (std::isnan(value)) return kCableNone;
    if (value != std::trunc(value) || value > static_cast<float>(kOutputCount - 1)) return kCableNone;
    if (value == kCableNone) return kCableNone;
    // Any other negative whole number, minus infinity included, becomes the pre-wired source: -5
    // gives -1.
    if (value < 0.0f) return kCablePreWired;
    const std::int32_t output = static_cast<std::int32_t>(value);
    if (isSyncOutput(output)) return kCableNone;
    return static_cast<float>(output);
}

}  // namespace trelmon
