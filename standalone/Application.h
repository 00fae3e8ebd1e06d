// The host's process-wide core: the audio protocols, the MIDI inputs and the table of instrument
// slots, one VstInstrument per instrument window. The audio thread renders every slot into the
// device's outputs and clips them; the MIDI thread hands every message to every slot's filter.
//
// The slot table is shared without a lock: the GUI thread replaces it whole when it grows and
// clears entries, and frees an old table or a closed slot's instrument only after the audio and
// MIDI passes that could still hold it have ended.
#pragma once

#include <array>
#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "Audio.h"
#include "Midi.h"
#include "PassEpoch.h"
#include "VstInstrument.h"

namespace trelmon::standalone {

// How slots ask their window for changes: (slot, opcode, index, value, user).
using WindowCallback = VstIntPtr (*)(int slot, int opcode, int index, VstIntPtr value, void* user);
// How the windows hear that the device channels may have changed: (user).
using DevicesCallback = void (*)(void* user);

class Application {
public:
    static constexpr int kInitialSlots = 4;
    static constexpr int kCpuHistorySize = 10;

    Application();
    virtual ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    // The process's one application, created on first use (by the GUI thread, before any other
    // thread starts).
    static Application& getInstance();

    // Takes the audio protocols (built with their owner, the given Audio) and the MIDI inputs:
    // registers the process callback, opens every MIDI input and registers the MIDI callback.
    void init(std::unique_ptr<Audio> audio, std::unique_ptr<Midi> midi);
    // Closes every MIDI input, removes the process callback and closes every slot.
    void shutdown();

    // GUI thread: a new slot with the installed instrument name; the slot index or a HostError.
    int openSlot(const std::string& instrumentName);
    // GUI thread: closes the slot's instrument and frees the slot; nothing for an empty one.
    void closeSlot(int slot);
    // GUI thread: the slot's instrument, none for an empty slot.
    VstInstrument* instrument(int slot) const;
    int highestSlot() const { return highestSlot_.load(); }
    int slotCapacity() const;

    // Audio thread: every slot adds into the outputs, which are then clipped to [-1, 1].
    void onAudioBlock(float** inputs, int inputCount, float** outputs, int outputCount, int frames);
    // MIDI thread: the message to every slot's filter.
    int onMidiMessage(int device, int message);

    // GUI thread: effEditOpen with the native parent window; 0, or errNoPlugin for an empty slot.
    int openEditor(int slot, void* parentWindow);
    // GUI thread: effEditIdle to every slot; nothing when a pass is already running.
    void idleEditors();

    // GUI thread: the protocol and driver choices of the preferences and the profile. Every open
    // instrument is then told the rate of whatever now plays, so none keeps the rate of the
    // driver before, and the windows hear that the channels changed.
    int selectProtocol(int index);
    int selectDriver(int index);
    // GUI thread: the current driver's channels may be others now (a change of protocol or
    // driver, a driver that restarted); every window lists them again.
    void devicesChanged();
    void setDevicesCallback(DevicesCallback callback, void* user);
    // The current protocol's; 0 (errSampleRateUnsupported for canSampleRate) without one.
    int setAudioSampleRate(float rate);
    int canSampleRate(float rate) const;
    int setLatency(int frames);
    void setModified(int slot, bool modified);
    bool isModified(int slot) const;

    void panic();
    // The mean of the last ten load entries (1.0 = all of the audio's time spent rendering).
    float cpuLoad() const;
    void setKnobMode(int mode);
    int knobMode() const { return knobMode_; }
    void setInstrumentsSampleRate(float rate);
    VstIntPtr dispatchToSlot(int slot, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt);

    void setWindowCallback(WindowCallback callback, void* user);
    VstIntPtr callWindowCallback(int slot, int opcode, int index, VstIntPtr value);

    Audio* audio() const { return audio_.get(); }
    Midi* midi() const { return midi_.get(); }

private:
    struct SlotTable {
        explicit SlotTable(int size);
        int capacity;
        std::unique_ptr<std::atomic<VstInstrument*>[]> entries;
    };

    void growSlotTable();
    void waitForReaders() const;
    void measureLoad(double processingMs, int frames);

    std::unique_ptr<Audio> audio_;
    std::unique_ptr<Midi> midi_;
    std::unique_ptr<SlotTable> slots_;  // the table in force, owned by the GUI thread
    std::vector<std::unique_ptr<VstInstrument>> instruments_;
    std::atomic<SlotTable*> table_{nullptr};
    std::atomic<int> highestSlot_{0};
    int knobMode_ = 0;
    bool idleBusy_ = false;
    PassEpoch audioPasses_;
    PassEpoch midiPasses_;

    // Written by the audio thread only; the history is read by the GUI thread.
    double processingMs_ = 0.0;
    double audioMs_ = 0.0;
    std::array<std::atomic<float>, kCpuHistorySize> cpuHistory_{};
    int historyIndex_ = 0;

    std::atomic<WindowCallback> windowCallback_{nullptr};
    std::atomic<void*> windowCallbackUser_{nullptr};
    DevicesCallback devicesCallback_ = nullptr;  // GUI thread only
    void* devicesCallbackUser_ = nullptr;
};

}  // namespace trelmon::standalone
