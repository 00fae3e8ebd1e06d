// Limits of the tree cache "ambt.dat": a cache beyond them is taken as damaged and rebuilt from
// the folders.
#pragma once

inline constexpr int kMaxCacheCount = 65536;     // banks, sub-banks per bank, presets per sub-bank
inline constexpr long kMaxCacheNodes = 1L << 20;  // all nodes of one cache
