// The rules for texts that enter the store from outside (bank files, chunks, the tree cache).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trelmon {

inline constexpr std::size_t kMaxNameLength = 255;

// A bank, sub-bank or preset name: one word of 1 to 255 bytes, without white space, control
// characters, '/' or '\'. Such a name survives a name file and the location text unchanged.
bool isValidStoreName(std::string_view name);

// A word of a preset's parameter text: 1 to 255 bytes, without white space or control
// characters, so that writing it back one pair a line keeps the sequence of words.
bool isValidStoreWord(std::string_view word);

// The name followed by the counter in decimal, the name shortened so that both stay within the
// name limit.
std::string nameWithCounter(const std::string& base, int counter);

// The requested name when it is a valid store name and no sibling bears it; else the name (or
// "Default" for an invalid one) followed by the first counter 0, 1, 2 ... that no sibling bears.
std::string uniqueStoreName(const std::string& requested, const std::vector<std::string>& siblings);

}  // namespace trelmon
