// The skin bitmaps compiled into the editor: PNG bytes addressed by resource id. Keyed bitmaps
// use pure green (0, 255, 0) as their transparent colour.
#pragma once

#include <cstddef>
#include <span>

namespace trelmon::skins {

// The PNG file of a bitmap resource; empty for an id that names no bitmap.
std::span<const unsigned char> skinBitmapPng(int resourceId);

namespace detail {
struct SkinPng {
    int id;
    const unsigned char* bytes;
    std::size_t size;
};
// Written by the skin generator, in ascending id order.
extern const SkinPng skinPngTable[];
extern const std::size_t skinPngCount;
}  // namespace detail

}  // namespace trelmon::skins
