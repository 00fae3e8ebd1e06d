// The output-device protocol's view of a sound device: a list of devices, an opened device set to
// 16-bit stereo PCM at one rate, and a looping buffer of interleaved 16-bit stereo frames that the
// device plays at its own clock. The host writes ahead of the play cursor through lock and unlock.
// ALSA PCM backs it (AlsaOutput.h); tests use a fake whose cursor they move (FakeOutput.h).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace trelmon::paudio {

// The device list has room for this many entries; further devices are not listed.
inline constexpr int kMaxOutputDevices = 256;
// Interleaved 16-bit stereo.
inline constexpr int kOutputFrameBytes = 4;

struct OutputDeviceInfo {
    std::string id;           // how the system opens it
    std::string description;  // what the user sees
    std::string module;       // the system's name of the device's driver
};

// A span of a looping buffer open for writing: the second region is where it wraps to the start.
struct LockedRegions {
    std::int16_t* first = nullptr;
    int firstBytes = 0;
    std::int16_t* second = nullptr;
    int secondBytes = 0;
};

class LoopingBuffer {
public:
    virtual ~LoopingBuffer() = default;
    virtual int sizeBytes() const = 0;
    // Opens bytes bytes from offset for writing (offset and bytes within the buffer, whole
    // frames); false when that cannot be done. What is written counts once unlocked.
    virtual bool lock(int offsetBytes, int bytes, LockedRegions& regions) noexcept = 0;
    virtual void unlock(const LockedRegions& regions) noexcept = 0;
    // Plays in a loop from the play cursor; false when playback cannot start.
    virtual bool play() noexcept = 0;
    virtual void stop() noexcept = 0;
    virtual void setPlayCursor(int offsetBytes) noexcept = 0;
    // The offset of the next frame the device takes; everything before it, back to the last
    // write, may be written again.
    virtual bool getPlayCursor(int& offsetBytes) noexcept = 0;
};

class OutputDevice {
public:
    virtual ~OutputDevice() = default;
    // Sets the device to 16-bit stereo PCM at the rate; false when it cannot run so.
    virtual bool setFormat(int rate) = 0;
    // A looping buffer of frames frames in the device's format, or none.
    virtual std::unique_ptr<LoopingBuffer> createLoopingBuffer(int rate, int frames) = 0;
};

class OutputSystem {
public:
    virtual ~OutputSystem() = default;
    // The output devices, at most kMaxOutputDevices.
    virtual std::vector<OutputDeviceInfo> listDevices() = 0;
    // Opens a device by its id; none when it cannot be opened.
    virtual std::unique_ptr<OutputDevice> openDevice(const std::string& id) = 0;
};

}  // namespace trelmon::paudio
