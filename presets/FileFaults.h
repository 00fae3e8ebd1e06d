// The fault seam of the file layer: tests make the k-th write, flush or rename of this process
// fail, or kill the process right there, to show what a full disk or a crash leaves behind.
// Untouched, every step simply goes ahead.
#pragma once

namespace trelmon {

namespace presets {

enum class FileStep { Write, Flush, Rename };
enum class FileFault { Fail, Kill };

// From now on the k-th step of that kind (counted from 1 after the call) fails or kills the
// process with SIGKILL; any earlier arming of that kind is replaced. k below 1 disarms it.
void armFileFault(FileStep step, long k, FileFault fault);
void disarmFileFaults();
// The steps of each kind taken since the last arming or reset.
long fileStepsTaken(FileStep step);
void resetFileSteps();

// Called by the file layer before a step: false when the step must fail.
bool fileStepAllowed(FileStep step);

// Whether a finished file is forced to the disk (fsync) before it replaces the old one. On by
// default; tests that only kill the process may turn it off, the page cache outlives the process.
void setDurableWrites(bool durable);
bool durableWrites();

}  // namespace presets

}  // namespace trelmon
