// The table of the host's audio protocols (index 0 "Direct X", index 1 "Asio") with the current
// protocol and driver, and the one process callback that every protocol's loop calls.
#pragma once

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "AudioManager.h"

namespace trelmon::standalone {

// inputs and outputs hold one buffer pointer per device channel; the output spans come zeroed and
// the callback adds into them.
using ProcessCallback = void (*)(float** inputs, int inputCount, float** outputs, int outputCount,
                                 int frames, void* user);

class Audio {
public:
    Audio() = default;
    virtual ~Audio();
    Audio(const Audio&) = delete;
    Audio& operator=(const Audio&) = delete;

    // Takes the protocol objects, built with this Audio as their owner, in protocol order, and
    // makes protocol 0 current.
    void openProtocols(std::vector<std::unique_ptr<AudioManager>> protocols);
    int getProtocolCount() const { return static_cast<int>(protocols_.size()); }
    std::string getProtocolName(int index) const;
    AudioManager* protocol(int index) const;

    // GUI thread. Closes the current protocol and activates index, which becomes current whatever
    // activation answers; that answer is returned. Nothing when index is current.
    int selectProtocol(int index);
    void closeProtocol();
    // Opens, prepares and starts driver index of the current protocol; the first error leaves no
    // driver current. A negative index only stops the current driver. Nothing when index is current.
    int selectDriver(int index);
    int stopDriver();

    int currentProtocolIndex() const { return currentProtocol_; }
    int currentDriverIndex() const { return currentDriver_; }
    AudioManager* current() const { return protocol(currentProtocol_); }

    void setProcessCallback(ProcessCallback callback, void* user);
    void clearProcessCallback();
    // Audio thread: the registered callback, nothing when none.
    void callProcessCallback(float** inputs, int inputCount, float** outputs, int outputCount, int frames);

    // Forwarders to the current protocol: 0, none or an empty name without one
    // (errSampleRateUnsupported for canSampleRate).
    void getLatencyRange(int& minimum, int& maximum, int& granularity) const;
    int getDriverCount() const;
    std::string getDriverName(int index) const;
    int getOutputCount() const;
    std::string getOutputName(int index) const;
    int getInputCount() const;
    std::string getInputName(int index) const;
    int getLatency() const;
    int setLatency(int frames);
    float getSampleRate() const;
    int setSampleRate(float rate);
    int canSampleRate(float rate) const;
    bool hasControlPanel() const;
    int showControlPanel();

private:
    std::vector<std::unique_ptr<AudioManager>> protocols_;
    int currentProtocol_ = -1;
    int currentDriver_ = -1;
    std::atomic<ProcessCallback> callback_{nullptr};
    std::atomic<void*> callbackUser_{nullptr};
};

}  // namespace trelmon::standalone
