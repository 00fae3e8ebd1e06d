// The editor's clock: a 64-bit count of milliseconds from a monotonic source, so a change of the
// system's time of day never stalls or rushes an editor timer. Only differences are meaningful.
#pragma once

#include <cstdint>

namespace trelmon {

using EditorClockSource = std::int64_t (*)();

std::int64_t currentTimeMillis();

// Replaces the clock (tests); null restores the monotonic clock.
void setEditorClockSource(EditorClockSource source);

}  // namespace trelmon
