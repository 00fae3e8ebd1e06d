// A MIDI system of named devices that a test plays: deliver() hands a packed short message to the
// device's callback, on the calling thread, while the device is open and started.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "MidiInputSystem.h"

namespace trelmon::midisys {

class FakeMidiInputSystem : public MidiInputSystem {
public:
    explicit FakeMidiInputSystem(std::vector<std::string> names);

    int deviceCount() override;
    std::string deviceName(int index) override;
    int open(int index, ShortMessageCallback callback, void* instance) override;
    int start(int index) override;
    int stop(int index) override;
    int close(int index) override;

    // Whether the message reached an open, started device.
    bool deliver(int index, int message);
    bool isOpen(int index);
    bool isStarted(int index);
    // From now on open (start) of this device fails.
    void failOpen(int index) { failOpen_ = index; }
    void failStart(int index) { failStart_ = index; }

private:
    struct Device {
        std::string name;
        ShortMessageCallback callback = nullptr;
        void* instance = nullptr;
        bool open = false;
        bool started = false;
    };
    Device* find(int index);

    std::mutex mutex_;
    std::vector<Device> devices_;
    int failOpen_ = -1;
    int failStart_ = -1;
};

}  // namespace trelmon::midisys
