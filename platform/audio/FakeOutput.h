// The output devices' test double: a device list of the test's choosing and a looping buffer
// whose play cursor the test moves by hand, with failures to order. Single-threaded: the test
// runs the host's timer ticks itself.
#pragma once

#include <memory>
#include <set>

#include "OutputDevice.h"

namespace trelmon::paudio {

// What a test sees of the last looping buffer made; it outlives the buffer.
struct FakeBufferState {
    int frames = 0;
    std::vector<std::int16_t> samples;  // interleaved left, right
    int playCursorFrame = 0;
    bool playing = false;
    int playCalls = 0;
    int stopCalls = 0;
    int locks = 0;
    bool failLock = false;
    bool failPlay = false;
    bool released = false;

    std::int16_t left(int frame) const { return samples[static_cast<std::size_t>(2 * frame)]; }
    std::int16_t right(int frame) const { return samples[static_cast<std::size_t>(2 * frame + 1)]; }
};

class FakeOutputSystem final : public OutputSystem {
public:
    std::vector<OutputDeviceInfo> devices;
    std::set<std::string> unopenable;  // ids whose open fails
    bool failFormat = false;
    bool failBuffer = false;
    bool failPlay = false;  // new buffers refuse to play until the test lets them
    int openDevices = 0;  // devices open at the moment

    std::vector<OutputDeviceInfo> listDevices() override;
    std::unique_ptr<OutputDevice> openDevice(const std::string& id) override;

    // The last looping buffer made; none before the first.
    const std::shared_ptr<FakeBufferState>& buffer() const { return buffer_; }

private:
    friend class FakeOutputDevice;
    std::shared_ptr<FakeBufferState> buffer_;
};

}  // namespace trelmon::paudio
