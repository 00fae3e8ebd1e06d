/*
 * Fans short MIDI messages from every system input out to one callback registered on Midi.
 * MidiDirectX makes one MidiInDx per system device at construction; each registers onSystemMessage
 * with itself as the instance, which forwards the message and its device index through the owner's
 * dispatchMessage. The callback and its user pointer are atomics because messages arrive on the
 * MIDI thread while setCallback runs elsewhere.
 */
#include "Midi.h"

#include "HostError.h"

namespace trelmon::standalone {

Midi::~Midi() {
    // MidiInDx::close resets its flags, so the second close in each device's own destructor does
    // nothing.
    for (auto& device : devices_) device->close();
}

int Midi::dispatchMessage(int device, int message) {
    MidiCallback callback = callback_.load();
    return callback ? callback(device, message, callbackUser_.load()) : 0;
}

int Midi::setCallback(MidiCallback callback, void* user) {
    // The user pointer is stored before the callback, so a dispatch that loads the new callback
    // also loads its user pointer.
    callbackUser_.store(user);
    callback_.store(callback);
    return 0;
}

std::string Midi::getDeviceName(int index) const {
    if (index < 0 || index >= getDeviceCount()) return "none";
    return devices_[static_cast<std::size_t>(index)]->name();
}

MidiInDx::MidiInDx(Midi& owner, midisys::MidiInputSystem& system, int index)
    : MidiIn(index, system.deviceName(index).substr(0, 31)), owner_(owner), system_(system) {}

MidiInDx::~MidiInDx() {
    MidiInDx::close();
}

int MidiInDx::open() {
    if (opened_) return 0;
    if (system_.open(index_, &MidiInDx::onSystemMessage, this) != midisys::kOk) return errMidiOpen;
    opened_ = true;
    // When start fails the device stays marked opened, so a later close still closes it.
    if (system_.start(index_) != midisys::kOk) return errMidiStart;
    started_ = true;
    return 0;
}

int MidiInDx::close() {
    if (started_) system_.stop(index_);
    if (opened_) system_.close(index_);
    started_ = false;
    opened_ = false;
    return 0;
}

void MidiInDx::onSystemMessage(void* instance, int message) {
    auto* self = static_cast<MidiInDx*>(instance);
    self->owner_.dispatchMessage(self->index_, message);
}

MidiDirectX::MidiDirectX(midisys::MidiInputSystem& system) {
    const int count = system.deviceCount();
    // Only the devices present at construction are listed; the index of each is its position in
    // devices_.
    for (int i = 0; i < count; ++i) devices_.push_back(std::make_unique<MidiInDx>(*this, system, i));
}

int MidiDirectX::openAll() {
    for (auto& device : devices_)
        if (const int result = device->open()) return result;
    return 0;
}

int MidiDirectX::closeAll() {
    // MidiInDx::close always answers 0, so for these devices every one is closed.
    for (auto& device : devices_)
        if (const int result = device->close()) return result;
    return 0;
}

}  // namespace trelmon::standalone
