// The host side of the low-latency driver interface: the list of installed drivers, kept in the
// registry layer, and the one loaded driver, whose answers are checked before the host uses them.
//
// Installed drivers: HKEY_LOCAL_MACHINE "Software\Mervane Audio Drivers" has one subkey per
// driver, named as the driver, whose string value "library" is the absolute path of its shared
// library. The install step writes the entries of the drivers it installs.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "DriverInterface.h"

namespace trelmon::paudio {

inline constexpr const char* kDriverListKey = "Software\\Mervane Audio Drivers";
inline constexpr const char* kDriverLibraryValue = "library";
// Buffer sizes above this are refused as well as sizes of 0 or less: the host sizes its fifos by
// them, and no device runs blocks of more than three quarters of a second.
inline constexpr std::int32_t kMaxDriverBufferFrames = 32768;

struct InstalledDriver {
    std::string name;
    std::string library;
};

// The drivers of the registry, in the order they were entered, at most maxCount; entries without
// a library path are left out.
std::vector<InstalledDriver> listInstalledDrivers(std::size_t maxCount);

class DriverHost {
public:
    DriverHost() = default;
    ~DriverHost();
    DriverHost(const DriverHost&) = delete;
    DriverHost& operator=(const DriverHost&) = delete;

    // Loads the library of the installed driver with this name and makes its driver object (the
    // previous one is unloaded first). False when there is no such driver, its library does not
    // load or has no entry point, or it makes no driver; error() says which.
    bool load(const std::string& name);
    // Releases the driver object and closes its library.
    void unload();
    bool isLoaded() const { return driver_ != nullptr; }
    const std::string& error() const { return error_; }

    // The driver's calls; without a loaded driver each answers driver_error::kNotPresent (init:
    // false). Answers the host cannot use are refused with driver_error::kInvalidMode: negative
    // channel counts, buffer sizes of 0 or less or above kMaxDriverBufferFrames; createBuffers
    // answers kNoMemory when the driver left a half without memory. Channel names always end in
    // a zero within their array.
    bool init(void* systemHandle);
    std::int32_t start();
    std::int32_t stop();
    std::int32_t getChannels(std::int32_t& inputs, std::int32_t& outputs);
    std::int32_t getLatencies(std::int32_t& input, std::int32_t& output);
    std::int32_t getBufferSize(std::int32_t& minimum, std::int32_t& maximum, std::int32_t& preferred,
                               std::int32_t& granularity);
    std::int32_t canSampleRate(double rate);
    std::int32_t getSampleRate(double& rate);
    std::int32_t setSampleRate(double rate);
    std::int32_t getSamplePosition(std::int64_t& position, std::int64_t& systemTimeNanos) noexcept;
    std::int32_t getChannelInfo(DriverChannelInfo& info);
    std::int32_t createBuffers(DriverBufferInfo* infos, std::int32_t channelCount, std::int32_t frames,
                               const DriverCallbacks* callbacks);
    std::int32_t disposeBuffers();
    std::int32_t controlPanel();
    std::int32_t outputReady() noexcept;

private:
    void fail(std::string message);

    void* library_ = nullptr;
    AudioDriver* driver_ = nullptr;
    std::string error_;
};

}  // namespace trelmon::paudio
