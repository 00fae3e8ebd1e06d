/*
 * Keeps one process-wide map from resource id to CBitmap behind a mutex, filled lazily by
 * getBitmap and getKeyedBitmap. The map is emptied when the user count, raised by addUser and
 * lowered by removeUser, returns to zero.
 */
#include "BitmapCache.h"

#include <map>
#include <mutex>

#include "CBitmap.h"

namespace trelmon {

namespace {
struct Cache {
    std::mutex mutex;
    std::map<int, CBitmap*> bitmaps;
    int users = 0;
};
Cache& cache() {
    static Cache instance;
    return instance;
}

CBitmap* fetch(int id, bool keyed) {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    auto it = c.bitmaps.find(id);
    // The first request for an id decides keying: a later getKeyedBitmap of an id fetched plain
    // gets the unkeyed bitmap.
    if (it != c.bitmaps.end()) return it->second;
    auto* bitmap = new CBitmap(id);
    if (keyed) bitmap->setTransparentColor(kTransparentKeyColor);
    c.bitmaps.emplace(id, bitmap);
    return bitmap;
}
}  // namespace

void BitmapCache::addUser() {
    std::lock_guard<std::mutex> lock(cache().mutex);
    ++cache().users;
}

void BitmapCache::removeUser() {
    Cache& c = cache();
    std::lock_guard<std::mutex> lock(c.mutex);
    // An unbalanced removeUser is ignored rather than driving the count below zero.
    if (c.users <= 0) return;
    if (--c.users > 0) return;
    for (auto& [id, bitmap] : c.bitmaps) bitmap->forget();
    c.bitmaps.clear();
}

CBitmap* BitmapCache::getBitmap(int id) {
    return fetch(id, false);
}

CBitmap* BitmapCache::getKeyedBitmap(int id) {
    return fetch(id, true);
}

int BitmapCache::cachedCount() {
    std::lock_guard<std::mutex> lock(cache().mutex);
    return static_cast<int>(cache().bitmaps.size());
}

}  // namespace trelmon
