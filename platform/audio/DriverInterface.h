// The low-latency driver interface: what a driver library offers the host and what the host hands
// back. A driver lives in a shared library, listed in the registry layer (DriverHost.h), which
// exports one C entry point that makes the driver object; both sides are built by this project's
// compiler, so the driver is a plain abstract class.
//
// The calls follow the usual double-buffer driver model: the host asks for channels, buffer sizes
// and rates, creates two halves of one block per channel, and the driver calls the buffer switch
// with the index of the half to process while it plays or records the other one.
#pragma once

#include <cstdint>

namespace trelmon::paudio {

// Driver result codes; the host maps them to its own errors.
namespace driver_error {
inline constexpr std::int32_t kOk = 0;
inline constexpr std::int32_t kSuccess = 0x3F4847A0;  // "true" answer of the yes/no calls
inline constexpr std::int32_t kNotPresent = -1000;
inline constexpr std::int32_t kHardwareMalfunction = -999;
inline constexpr std::int32_t kInvalidParameter = -998;
inline constexpr std::int32_t kInvalidMode = -997;
inline constexpr std::int32_t kNotAdvancing = -996;
inline constexpr std::int32_t kNoClock = -995;
inline constexpr std::int32_t kNoMemory = -994;
}  // namespace driver_error

// Sample formats of a channel's buffers. MSB/LSB: byte order; the Int32 types with a width keep
// that many significant bits right-justified in a 32-bit container.
enum class SampleType : std::int32_t {
    Int16MSB = 0,
    Int24MSB = 1,
    Int32MSB = 2,
    Float32MSB = 3,
    Float64MSB = 4,
    Int32MSB16 = 8,
    Int32MSB18 = 9,
    Int32MSB20 = 10,
    Int32MSB24 = 11,
    Int16LSB = 16,
    Int24LSB = 17,
    Int32LSB = 18,
    Float32LSB = 19,
    Float64LSB = 20,
    Int32LSB16 = 24,
    Int32LSB18 = 25,
    Int32LSB20 = 26,
    Int32LSB24 = 27,
};

// Bytes one sample of the type takes in a driver buffer; 0 for a type this host does not know.
int sampleBytes(SampleType type);

inline constexpr int kChannelNameSize = 32;

struct DriverChannelInfo {
    std::int32_t channel = 0;  // asked: index among the inputs or among the outputs
    bool isInput = false;      // asked
    bool isActive = false;
    std::int32_t group = 0;
    SampleType type = SampleType::Float32LSB;
    char name[kChannelNameSize] = {};
};

struct DriverBufferInfo {
    bool isInput = false;
    std::int32_t channel = 0;
    void* buffers[2] = {nullptr, nullptr};  // filled by createBuffers: the two halves
};

// Flags of DriverTimeInfo.
inline constexpr std::uint32_t kSystemTimeValid = 1u << 0;
inline constexpr std::uint32_t kSamplePositionValid = 1u << 1;
inline constexpr std::uint32_t kSampleRateValid = 1u << 2;

struct DriverTimeInfo {
    double samplePosition = 0.0;
    std::int64_t systemTimeNanos = 0;
    double sampleRate = 0.0;
    std::uint32_t flags = 0;
};

// Message selectors of DriverCallbacks::message.
inline constexpr std::int32_t kAsioSelectorSupported = 1;
inline constexpr std::int32_t kAsioEngineVersion = 2;
inline constexpr std::int32_t kAsioResetRequest = 3;
inline constexpr std::int32_t kAsioBufferSizeChange = 4;
inline constexpr std::int32_t kAsioResyncRequest = 5;
inline constexpr std::int32_t kAsioLatenciesChanged = 6;
inline constexpr std::int32_t kAsioSupportsTimeInfo = 7;
inline constexpr std::int32_t kAsioSupportsTimeCode = 8;

// The host's plain callbacks; a driver may call them from any thread, the buffer switch from its
// audio thread.
struct DriverCallbacks {
    void (*bufferSwitch)(std::int32_t index, bool directProcess);
    void (*sampleRateDidChange)(double rate);
    std::int32_t (*message)(std::int32_t selector, std::int32_t value, void* message, double* opt);
    DriverTimeInfo* (*bufferSwitchTimeInfo)(DriverTimeInfo* time, std::int32_t index, bool directProcess);
};

// A driver object. Results are driver_error codes unless said otherwise. The object is made by the
// library's entry point and given back with release(), never deleted by the host.
class AudioDriver {
public:
    // Connects to the device; false when it is not there (errorMessage says why).
    virtual bool init(void* systemHandle) = 0;
    // Why the last call failed, at most 123 characters and a terminating zero.
    virtual void getErrorMessage(char* text124) = 0;
    virtual std::int32_t start() = 0;
    // Returns once no buffer switch runs any more.
    virtual std::int32_t stop() = 0;
    virtual std::int32_t getChannels(std::int32_t& inputs, std::int32_t& outputs) = 0;
    virtual std::int32_t getLatencies(std::int32_t& input, std::int32_t& output) = 0;
    virtual std::int32_t getBufferSize(std::int32_t& minimum, std::int32_t& maximum,
                                       std::int32_t& preferred, std::int32_t& granularity) = 0;
    // kOk when the device can run at the rate.
    virtual std::int32_t canSampleRate(double rate) = 0;
    virtual std::int32_t getSampleRate(double& rate) = 0;
    virtual std::int32_t setSampleRate(double rate) = 0;
    virtual std::int32_t getSamplePosition(std::int64_t& position, std::int64_t& systemTimeNanos) = 0;
    // Fills the info for info.channel and info.isInput.
    virtual std::int32_t getChannelInfo(DriverChannelInfo& info) = 0;
    virtual std::int32_t createBuffers(DriverBufferInfo* infos, std::int32_t channelCount, std::int32_t frames,
                                       const DriverCallbacks* callbacks) = 0;
    virtual std::int32_t disposeBuffers() = 0;
    virtual std::int32_t controlPanel() = 0;
    // kOk when the driver wants to hear that the output half is ready.
    virtual std::int32_t outputReady() = 0;
    // Leaves the device and frees the object.
    virtual void release() = 0;

protected:
    ~AudioDriver() = default;
};

// The one export of a driver library: makes a driver object for this interface version, or none.
inline constexpr int kDriverInterfaceVersion = 1;
inline constexpr const char* kDriverEntryPoint = "trelmonCreateAudioDriver";
using DriverEntryPoint = AudioDriver* (*)(int interfaceVersion);

}  // namespace trelmon::paudio

#define TRELMON_AUDIO_DRIVER_ENTRY \
    extern "C" __attribute__((visibility("default"))) trelmon::paudio::AudioDriver* trelmonCreateAudioDriver
