#include "MidiInput.h"

#include <cmath>

void MidiEventQueue::clear() {
    note.fill(0);
    velocity.fill(0);
    deltaFrames.fill(0);
    count = 0;
    readPosition = 0;
}

void MidiEventQueue::push(int noteNumber, int velocityValue, int frame) {
    const std::size_t at = static_cast<std::size_t>(count);
    note[at] = noteNumber;
    velocity[at] = velocityValue;
    deltaFrames[at] = frame;
    ++count;
    if (count >= kCapacity) count = kCapacity - 1;
}

void ControllerSmoother::init() {
    count = 0;
    controller.fill(-1);
    target.fill(0.0f);
    current.fill(0.0f);
    fastCoefficient = 1.0f - std::exp(-1000.0f / 44100.0f);
    slowCoefficient = 1.0f - std::exp(-1000.0f / (6.0f * 44100.0f));
}

void ControllerSmoother::setTarget(int cc, float value) {
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (controller[static_cast<std::size_t>(i)] == cc) {
            target[static_cast<std::size_t>(i)] = value;
            found = true;
        }
    }
    if (found) return;
    for (int i = 0; i < count; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        if (controller[s] == -1) {
            controller[s] = cc;
            target[s] = current[s] = value;
            return;
        }
    }
    const std::size_t s = static_cast<std::size_t>(count);
    controller[s] = cc;
    target[s] = current[s] = value;
    if (count < kMaxInUse) ++count;
}
