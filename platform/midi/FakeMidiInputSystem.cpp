/*
 * Keeps a fixed list of devices, addressed by index, that a test drives by hand. open() stores the
 * callback and instance, start() and stop() flip the started flag, and close() resets the device
 * to its name alone. deliver() reads the callback under the mutex and calls it after releasing it.
 * Indices set by failOpen() or failStart() make those calls answer kOpenFailed.
 */
#include "FakeMidiInputSystem.h"

namespace trelmon::midisys {

FakeMidiInputSystem::FakeMidiInputSystem(std::vector<std::string> names) {
    // Names are cut to 31 characters: a 40-character name keeps its first 31.
    for (std::string& name : names) devices_.push_back(Device{name.substr(0, 31)});
}

FakeMidiInputSystem::Device* FakeMidiInputSystem::find(int index) {
    // A negative or too-large index gives null, which each caller turns into kBadDevice, kNotOpen
    // or false.
    return index >= 0 && index < static_cast<int>(devices_.size()) ? &devices_[static_cast<std::size_t>(index)] : nullptr;
}

// Read without the lock: the vector's size never changes after construction.
int FakeMidiInputSystem::deviceCount() {
    return static_cast<int>(devices_.size());
}

std::string FakeMidiInputSystem::deviceName(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Device* device = find(index);
    return device ? device->name : std::string();
}

int FakeMidiInputSystem::open(int index, ShortMessageCallback callback, void* instance) {
    std::lock_guard<std::mutex> lock(mutex_);
    Device* device = find(index);
    if (!device) return kBadDevice;
    // Checked after the range test, so a bad index answers kBadDevice even if it is the failing
    // one.
    if (index == failOpen_ || !callback) return kOpenFailed;
    device->callback = callback;
    device->instance = instance;
    device->open = true;
    return kOk;
}

int FakeMidiInputSystem::start(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    Device* device = find(index);
    if (!device || !device->open) return kNotOpen;
    // Reached only for an open device, so a closed one still answers kNotOpen.
    if (index == failStart_) return kOpenFailed;
    device->started = true;
    return kOk;
}

int FakeMidiInputSystem::stop(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    Device* device = find(index);
    if (!device || !device->open) return kNotOpen;
    device->started = false;
    return kOk;
}

int FakeMidiInputSystem::close(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    Device* device = find(index);
    if (!device || !device->open) return kNotOpen;
    *device = Device{device->name};
    return kOk;
}

bool FakeMidiInputSystem::deliver(int index, int message) {
    ShortMessageCallback callback = nullptr;
    void* instance = nullptr;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const Device* device = find(index);
        if (!device || !device->open || !device->started) return false;
        callback = device->callback;
        instance = device->instance;
    }
    // Called outside the lock, so the callback may call close() or isOpen() without deadlocking.
    callback(instance, message);
    return true;
}

bool FakeMidiInputSystem::isOpen(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Device* device = find(index);
    return device && device->open;
}

bool FakeMidiInputSystem::isStarted(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    const Device* device = find(index);
    return device && device->started;
}

}  // namespace trelmon::midisys
