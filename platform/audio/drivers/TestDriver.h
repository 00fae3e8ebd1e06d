// The test driver: a driver library without a device, for tests. It offers the channels, buffer
// sizes, rates and sample type it is told, plays each output half by recording it (as floats) and
// feeds its input halves from a signal it is given. Free running, it calls the buffer switch from
// a thread of its own; stepped, the test calls every period itself.
//
// A test loads the library with dlopen (the same file the registry lists, so both share one copy)
// and reaches its control through the exported trelmonTestDriver().
#pragma once

#include <cstdint>

#include "DriverInterface.h"

namespace trelmon::paudio {

struct TestDriverConfig {
    bool initSucceeds = true;
    std::int32_t inputs = 2;
    std::int32_t outputs = 2;
    std::int32_t minimumFrames = 256;
    std::int32_t maximumFrames = 256;
    std::int32_t preferredFrames = 256;
    std::int32_t granularity = 0;
    double rate = 44100.0;              // the rate the driver runs at first
    double supportedRates[4] = {44100.0, 48000.0, 0.0, 0.0};  // 0 ends the list
    bool answersRate = true;            // getSampleRate fails when false
    SampleType type = SampleType::Float32LSB;
    std::int32_t startResult = driver_error::kOk;
    bool wantsOutputReady = true;
    bool namesFillTheirArray = false;   // channel names of 32 characters with no terminating zero
    bool stepped = false;               // the test calls step(); no thread of the driver's own
    std::int32_t recordFrames = 0;      // frames kept of each output channel
    std::int32_t resetRequestAtSwitch = -1;  // sends a reset request from inside that buffer switch
};

class TestDriverControl {
public:
    // Takes effect for the next driver object the library makes; sizes the recording.
    virtual void configure(const TestDriverConfig& config) = 0;
    // The signal the input channels play, looped; kept as a copy of up to 65536 frames.
    virtual void setInputSignal(const float* samples, std::int32_t frames) = 0;
    // Stepped mode: one period (record the playing half, fill the input half, buffer switch).
    // False when the driver is not running.
    virtual bool step() = 0;
    // Free running: waits until at least count buffer switches ran, at most ten seconds.
    virtual bool waitForSwitches(std::int32_t count) = 0;
    virtual std::int32_t switchCount() const = 0;
    virtual std::int32_t outputReadyCount() const = 0;
    // Frames recorded of each output channel, and a copy of them (at most frames of them).
    virtual std::int32_t recordedFrames() const = 0;
    virtual void copyRecording(std::int32_t channel, float* destination, std::int32_t frames) const = 0;
    // Calls the host's message callback, as a driver does.
    virtual std::int32_t sendMessage(std::int32_t selector, std::int32_t value) = 0;
    // How often the host started and stopped the driver.
    virtual std::int32_t startCount() const = 0;
    virtual bool isRunning() const = 0;

protected:
    ~TestDriverControl() = default;
};

using TestDriverAccess = TestDriverControl* (*)();
inline constexpr const char* kTestDriverAccess = "trelmonTestDriver";

}  // namespace trelmon::paudio
