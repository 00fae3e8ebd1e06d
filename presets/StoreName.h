// The rules for texts that enter the store from outside (bank files, chunks, the tree cache).
#pragma once

#include <cstddef>
#include <string_view>

inline constexpr std::size_t kMaxNameLength = 255;

// A bank, sub-bank or preset name: one word of 1 to 255 bytes, without white space, control
// characters, '/' or '\'. Such a name survives a name file and the location text unchanged.
bool isValidStoreName(std::string_view name);

// A word of a preset's parameter text: 1 to 255 bytes, without white space or control
// characters, so that writing it back one pair a line keeps the sequence of words.
bool isValidStoreWord(std::string_view word);
