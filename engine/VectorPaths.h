// Whether the modules render several voices at once in vector registers. Both paths give the
// same samples; switching the vector paths off forces the one-voice path everywhere, so tests can
// run both and compare them.
#pragma once

#include <atomic>

namespace trelmon {

inline std::atomic<bool>& vectorPathsSwitch() {
    static std::atomic<bool> on{true};
    return on;
}

inline bool vectorPaths() {
    return vectorPathsSwitch().load(std::memory_order_relaxed);
}

inline void setVectorPaths(bool on) {
    vectorPathsSwitch().store(on, std::memory_order_relaxed);
}

}  // namespace trelmon
