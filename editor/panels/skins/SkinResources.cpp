/*
 * Finds a compiled-in skin PNG by binary search over the generator's table, which is sorted by id,
 * and returns an empty span when no entry has that id.
 */
#include "SkinResources.h"

#include <algorithm>

namespace trelmon::skins {

std::span<const unsigned char> skinBitmapPng(int resourceId) {
    const std::span<const detail::SkinPng> table(detail::skinPngTable, detail::skinPngCount);
    const auto it = std::lower_bound(table.begin(), table.end(), resourceId,
                                     [](const detail::SkinPng& entry, int id) { return entry.id < id; });
    if (it == table.end() || it->id != resourceId) return {};
    return {it->bytes, it->size};
}

}  // namespace trelmon::skins
