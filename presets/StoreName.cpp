/*
 * Checks names and words that come into the store, and makes unique names by adding a decimal
 * counter, trimming the base so the result stays within kMaxNameLength.
 */
#include "StoreName.h"

#include <algorithm>

namespace trelmon {

bool isValidStoreWord(std::string_view word) {
    if (word.empty() || word.size() > kMaxNameLength) return false;
    for (unsigned char c : word)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool isValidStoreName(std::string_view name) {
    if (!isValidStoreWord(name)) return false;
    return name.find('/') == std::string_view::npos && name.find('\\') == std::string_view::npos;
}

std::string nameWithCounter(const std::string& base, int counter) {
    const std::string digits = std::to_string(counter);
    // Example: a 255-byte base with counter 12 keeps its first 253 bytes, then "12".
    const std::size_t room = kMaxNameLength - digits.size();
    return (base.size() > room ? base.substr(0, room) : base) + digits;
}

std::string uniqueStoreName(const std::string& requested, const std::vector<std::string>& siblings) {
    auto taken = [&](const std::string& name) {
        return std::find(siblings.begin(), siblings.end(), name) != siblings.end();
    };
    // A name that would not survive a name file is not used; the node gets a default name.
    const std::string base = isValidStoreName(requested) ? requested : std::string();
    if (!base.empty() && !taken(base)) return base;
    const std::string stem = base.empty() ? std::string("Default") : base;
    // Counting from 0: with "Lead" and "Lead0" taken, the result is "Lead1".
    for (int counter = 0;; ++counter) {
        std::string candidate = nameWithCounter(stem, counter);
        if (!taken(candidate)) return candidate;
    }
}

}  // namespace trelmon
