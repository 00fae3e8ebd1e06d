// The system's MIDI input devices, in the shape that the host's MIDI inputs expect of them: a
// numbered list of devices with names, each opened with a callback that receives every short
// message as a packed int (status in bits 0-7, first data byte in bits 8-15, second in 16-23).
// System-exclusive data is never delivered. Two systems: the ALSA sequencer, and a fake one that
// the tests play, because CI machines have no sequencer device.
#pragma once

#include <string>

namespace trelmon::midisys {

// Called on the system's MIDI thread with the instance given to open.
using ShortMessageCallback = void (*)(void* instance, int message);

inline constexpr int kOk = 0;
inline constexpr int kBadDevice = 1;
inline constexpr int kOpenFailed = 2;
inline constexpr int kNotOpen = 3;

class MidiInputSystem {
public:
    virtual ~MidiInputSystem() = default;
    // The devices seen when the system was created; devices added later are not seen.
    virtual int deviceCount() = 0;
    // The device's name, at most 31 characters; empty for an index out of range.
    virtual std::string deviceName(int index) = 0;
    // Opens device index for the callback; messages flow only between start and stop.
    virtual int open(int index, ShortMessageCallback callback, void* instance) = 0;
    virtual int start(int index) = 0;
    virtual int stop(int index) = 0;
    virtual int close(int index) = 0;
    // Why the system offers no device at all (no sequencer to open), in words for the user; empty
    // while it works.
    virtual std::string unavailableReason() { return {}; }
};

// The ALSA sequencer of this machine, created on first use. Without a sequencer it has no devices.
MidiInputSystem& systemMidi();

// A message's length from its status byte; 0 for data bytes and system-exclusive.
int shortMessageLength(unsigned char status);

}  // namespace trelmon::midisys
