// How wide the modules render: several voices at once in vector registers (two per SSE2 vector,
// four per AVX2 vector where the processor has it), or one voice at a time. Every width gives the
// same samples; capping the width lets tests run each path and compare them.
#pragma once

#include <algorithm>
#include <atomic>

namespace trelmon {

enum class VectorLevel : int { kScalar = 0, kSse2 = 1, kAvx2 = 2 };

// The widest level this processor runs, found once.
inline VectorLevel processorVectorLevel() {
#if defined(__x86_64__) && defined(__GNUC__)
    static const VectorLevel level = __builtin_cpu_supports("avx2") ? VectorLevel::kAvx2 : VectorLevel::kSse2;
    return level;
#elif defined(__SSE2__)
    return VectorLevel::kSse2;
#else
    return VectorLevel::kScalar;
#endif
}

inline std::atomic<int>& vectorLevelCap() {
    static std::atomic<int> cap{static_cast<int>(VectorLevel::kAvx2)};
    return cap;
}

// The level the modules use: the processor's, or less when capped.
inline VectorLevel vectorLevel() {
    return static_cast<VectorLevel>(
        std::min(static_cast<int>(processorVectorLevel()), vectorLevelCap().load(std::memory_order_relaxed)));
}

inline void capVectorLevel(VectorLevel level) {
    vectorLevelCap().store(static_cast<int>(level), std::memory_order_relaxed);
}

}  // namespace trelmon
