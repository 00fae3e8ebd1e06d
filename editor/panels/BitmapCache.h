// The editor's bitmaps, each decoded once per process (per plug-in library) and shared by every
// editor; released when the last editor object goes.
#pragma once

namespace trelmon {

class CBitmap;

class BitmapCache {
public:
    static void addUser();
    // The last user releases every cached bitmap.
    static void removeUser();
    // The cached bitmap of the resource id, made on first use (an empty bitmap when the resource
    // is missing, which draws nothing).
    static CBitmap* getBitmap(int id);
    // The same, and a bitmap made here gets green as its transparent colour.
    static CBitmap* getKeyedBitmap(int id);
    static int cachedCount();
};

}  // namespace trelmon
