// The plug-in's MIDI state for one host block: the note queue with frame offsets, and the
// smoother that glides controllers from the first to the last value received in a block.
#pragma once

#include <array>
#include <cstdint>

struct MidiEventQueue {
    static constexpr int kCapacity = 128;

    std::array<int, kCapacity> note{};
    std::array<int, kCapacity> velocity{};
    std::array<int, kCapacity> deltaFrames{};
    int count = 0;
    int readPosition = 0;

    void clear();
    // Once full, every further entry overwrites the last one.
    void push(int noteNumber, int velocityValue, int frame);
};

struct ControllerSmoother {
    static constexpr int kSlots = 128;
    static constexpr int kMaxInUse = 127;

    std::array<float, kSlots> target{};
    std::array<float, kSlots> current{};
    std::array<int, kSlots> controller{};
    int count = 0;
    float fastCoefficient = 0.0f;
    float slowCoefficient = 0.0f;

    // Fixed coefficients of 1 ms and 6 ms at 44.1 kHz, whatever the sample rate.
    void init();
    // A new value of a controller: every slot of it gets the target, or a free slot takes it.
    void setTarget(int cc, float value);
    // One smoothing step; apply(cc, value) is called for every slot that moved.
    template <typename Apply>
    void step(Apply&& apply);
};

template <typename Apply>
void ControllerSmoother::step(Apply&& apply) {
    for (int i = 0; i < count; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        const int cc = controller[s];
        if (cc == -1) continue;
        const float diff = current[s] - target[s];
        const float coefficient = (diff > 0.2f || diff < -0.2f) ? fastCoefficient : slowCoefficient;
        float next = current[s] - coefficient * diff;
        const float distance = next - target[s];
        if (distance < 0.01f && distance > -0.01f) {
            controller[s] = -1;
            next = target[s];
        }
        apply(cc, next);
        current[s] = next;
    }
}
