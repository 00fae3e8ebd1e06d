/*
 * Keeps one step counter, arming point and fault kind for each FileStep, all held in atomics. The
 * file layer asks fileStepAllowed before each write, flush or rename. Tests arm, read and reset
 * these values in between.
 */
#include "FileFaults.h"

#include <atomic>
#include <csignal>
#include <unistd.h>

namespace trelmon {

namespace presets {

namespace {

constexpr int kSteps = 3;

struct StepFault {
    std::atomic<long> taken{0};
    std::atomic<long> armedAt{0};
    std::atomic<FileFault> fault{FileFault::Fail};
};

StepFault gSteps[kSteps];
std::atomic<bool> gDurable{true};

StepFault& stepOf(FileStep step) { return gSteps[static_cast<int>(step)]; }

}  // namespace

void armFileFault(FileStep step, long k, FileFault fault) {
    StepFault& state = stepOf(step);
    state.fault.store(fault);
    state.taken.store(0);
    state.armedAt.store(k < 1 ? 0 : k);
}

void disarmFileFaults() {
    for (StepFault& state : gSteps) state.armedAt.store(0);
}

long fileStepsTaken(FileStep step) { return stepOf(step).taken.load(); }

void resetFileSteps() {
    for (StepFault& state : gSteps) state.taken.store(0);
}

bool fileStepAllowed(FileStep step) {
    StepFault& state = stepOf(step);
    // Every call counts, armed or not. The fault fires only when the count equals armedAt, so
    // arming at 3 fails just the third step, and later steps pass again.
    const long taken = state.taken.fetch_add(1) + 1;
    const long armedAt = state.armedAt.load();
    if (armedAt == 0 || taken != armedAt) return true;
    if (state.fault.load() == FileFault::Kill) {
        ::kill(::getpid(), SIGKILL);
        ::_exit(137);  // not reached
    }
    return false;
}

void setDurableWrites(bool durable) { gDurable.store(durable); }
bool durableWrites() { return gDurable.load(); }

}  // namespace presets

}  // namespace trelmon
