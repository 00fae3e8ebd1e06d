// The plug-in's MIDI input: the events a host sends, turned into notes, controllers, selections
// and parameter changes of its plug-in object. Its state for one host block is the note queue with
// frame offsets and the smoother that glides controllers from the first to the last value received
// in a block; events behind a program change whose preset is not read yet wait, in order.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>

struct VstEvents;

namespace trelmon {

class MidiControlMap;
class PlayedInstrument;
class PluginPresetSession;
class SynthEngine;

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

// Everything here runs on the audio thread, except the channel filter and the activity flag, which
// other threads read and write. Notes and parameters go to the instrument it plays; aftertouch and
// the hold pedal straight to the engine; controllers learn into the controller map; bank selects
// and program changes select through the preset session.
class MidiInput {
public:
    MidiInput(PlayedInstrument& instrument, SynthEngine& engine, MidiControlMap& controlMap, PluginPresetSession& presets)
        : instrument_(instrument), engine_(engine), controlMap_(controlMap), presets_(presets) {}
    MidiInput(const MidiInput&) = delete;
    MidiInput& operator=(const MidiInput&) = delete;

    // Empties the queue, the smoother and the activity, and lets every channel through.
    void reset();
    // The host's events of one call.
    void receive(const VstEvents& events);
    // The events left waiting by earlier calls: they sound at the start of this one.
    void replayWaitingEvents();
    // Plays the queued notes whose frame is due, in order.
    template <typename Due>
    void playNotesWhile(Due&& due);
    // Rewinds the queue's reading for a new block; endBlock forgets the block's notes.
    void beginBlock() { queue_.readPosition = 0; }
    void endBlock();
    // One glide step of the controllers onto the parameters the controller map names.
    void smoothControllers();

    // 1 to 16 lets only that channel through; anything else every channel.
    void setChannelFilter(int channel) { channel_.store(channel, std::memory_order_relaxed); }
    int channelFilter() const { return channel_.load(std::memory_order_relaxed); }
    // Read and clear whether MIDI arrived since the last call.
    int takeActivity() { return activity_.exchange(0, std::memory_order_relaxed); }
    int waitingEvents() const { return waitingCount_.load(std::memory_order_relaxed); }

private:
    // One MIDI event; false when it selects a preset that must be waited for (nothing done then).
    bool handleEvent(int status, int data1, int data2, int deltaFrames);
    bool handleControlChange(int cc, int value);
    bool programChange(int program);
    // A bank select: selects the index (kept within the count) unless the place is there already.
    bool selectByController(int id, int index, int count, int current);
    // Sets a selection parameter (loading when a program change asked for it) and tells the editor.
    void select(int id, float value, bool fromMemory);
    void keepWaiting(int status, int data1, int data2);
    static float selectionValue(int index, int count);
    void playQueuedNote(int at);

    PlayedInstrument& instrument_;
    SynthEngine& engine_;
    MidiControlMap& controlMap_;
    PluginPresetSession& presets_;
    MidiEventQueue queue_;
    ControllerSmoother smoother_;
    std::atomic<int> activity_{0};
    std::atomic<int> channel_{-1};

    struct WaitingEvent {
        unsigned char status;
        unsigned char data1;
        unsigned char data2;
    };
    static constexpr int kWaitingCapacity = 1024;
    std::array<WaitingEvent, kWaitingCapacity> waiting_{};
    std::atomic<int> waitingCount_{0};
};

template <typename Due>
void MidiInput::playNotesWhile(Due&& due) {
    while (queue_.readPosition < queue_.count && due(queue_.deltaFrames[static_cast<std::size_t>(queue_.readPosition)])) {
        playQueuedNote(queue_.readPosition);
        ++queue_.readPosition;
    }
}

}  // namespace trelmon
