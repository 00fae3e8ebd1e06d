/*
 * Gives milliseconds from a replaceable source: an atomically stored function pointer, when set,
 * is used instead of the steady clock, whose epoch is unspecified.
 */
#include "EditorClock.h"

#include <atomic>
#include <chrono>

namespace trelmon {

namespace {
std::atomic<EditorClockSource> gSource{nullptr};
}

std::int64_t currentTimeMillis() {
    if (EditorClockSource source = gSource.load(std::memory_order_acquire)) return source();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

void setEditorClockSource(EditorClockSource source) {
    gSource.store(source, std::memory_order_release);
}

}  // namespace trelmon
