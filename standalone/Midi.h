// The host's MIDI inputs: every input device of the system, opened at once, each short message
// handed with its device index to one registered callback. Which device an instrument listens to
// is decided by the instrument's own filter, not by opening or closing devices.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "MidiInputSystem.h"

namespace trelmon::standalone {

class Midi;

// Called on the system's MIDI thread.
using MidiCallback = int (*)(int device, int message, void* user);

class MidiIn {
public:
    MidiIn(int index, std::string name) : index_(index), name_(std::move(name)) {}
    virtual ~MidiIn() = default;
    MidiIn(const MidiIn&) = delete;
    MidiIn& operator=(const MidiIn&) = delete;

    // 0 or a HostError.
    virtual int open() = 0;
    virtual int close() = 0;

    int index() const { return index_; }
    const std::string& name() const { return name_; }

protected:
    int index_;
    std::string name_;
};

class Midi {
public:
    Midi() = default;
    // Closes and deletes every device.
    virtual ~Midi();
    Midi(const Midi&) = delete;
    Midi& operator=(const Midi&) = delete;

    virtual int openAll() = 0;
    virtual int closeAll() = 0;
    // The registered callback's answer, 0 when none is registered.
    virtual int dispatchMessage(int device, int message);

    int setCallback(MidiCallback callback, void* user);
    int getDeviceCount() const { return static_cast<int>(devices_.size()); }
    // "none" for an index out of range.
    std::string getDeviceName(int index) const;

protected:
    std::vector<std::unique_ptr<MidiIn>> devices_;

private:
    std::atomic<MidiCallback> callback_{nullptr};
    std::atomic<void*> callbackUser_{nullptr};
};

// One input of the system's MIDI layer.
class MidiInDx : public MidiIn {
public:
    MidiInDx(Midi& owner, midisys::MidiInputSystem& system, int index);
    ~MidiInDx() override;

    // Opens the system device with our callback and starts input: errMidiOpen, errMidiStart.
    int open() override;
    // Stops and closes whatever was done; 0.
    int close() override;

private:
    static void onSystemMessage(void* instance, int message);

    Midi& owner_;
    midisys::MidiInputSystem& system_;
    bool opened_ = false;
    bool started_ = false;
};

// Every MIDI input device of the system, one MidiInDx each.
class MidiDirectX : public Midi {
public:
    explicit MidiDirectX(midisys::MidiInputSystem& system = midisys::systemMidi());

    // Opens every device in index order; stops at and returns the first error.
    int openAll() override;
    // Closes every device in index order; stops at and returns the first error.
    int closeAll() override;
};

}  // namespace trelmon::standalone
