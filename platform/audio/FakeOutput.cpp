/*
 * Implements the output test double. Each FakeLoopingBuffer works on a FakeBufferState that it
 * shares with the system's buffer(), so a test can read the written samples and move the cursor
 * even after the buffer is gone. A FakeOutputDevice counts itself in openDevices while it lives,
 * and it reads the system's failure flags at each call.
 */
#include "FakeOutput.h"

#include <algorithm>

namespace trelmon::paudio {

namespace {

class FakeLoopingBuffer final : public LoopingBuffer {
public:
    explicit FakeLoopingBuffer(std::shared_ptr<FakeBufferState> state) : state_(std::move(state)) {}
    ~FakeLoopingBuffer() override { state_->released = true; }

    int sizeBytes() const override { return state_->frames * kOutputFrameBytes; }
    bool lock(int offsetBytes, int bytes, LockedRegions& regions) noexcept override {
        const int size = sizeBytes();
        // Offsets outside the buffer and spans longer than it are refused, so one lock wraps at
        // most once; a span that ends exactly at the end gets no second region.
        if (state_->failLock || offsetBytes < 0 || offsetBytes >= size || bytes <= 0 || bytes > size) return false;
        ++state_->locks;
        const int firstBytes = std::min(bytes, size - offsetBytes);
        // Offsets are in bytes and samples are 16-bit, so halving gives the sample index. With 4
        // frames (16 bytes), lock(12, 8) gives first at sample 6 for 4 bytes and second at sample
        // 0 for 4 bytes.
        regions.first = state_->samples.data() + offsetBytes / 2;
        regions.firstBytes = firstBytes;
        regions.second = bytes > firstBytes ? state_->samples.data() : nullptr;
        regions.secondBytes = bytes - firstBytes;
        return true;
    }
    // Writes go straight into samples through the regions, so unlocking has nothing to copy.
    void unlock(const LockedRegions&) noexcept override {}
    bool play() noexcept override {
        ++state_->playCalls;
        if (state_->failPlay) return false;
        state_->playing = true;
        return true;
    }
    void stop() noexcept override {
        ++state_->stopCalls;
        state_->playing = false;
    }
    void setPlayCursor(int offsetBytes) noexcept override { state_->playCursorFrame = offsetBytes / kOutputFrameBytes; }
    bool getPlayCursor(int& offsetBytes) noexcept override {
        offsetBytes = state_->playCursorFrame * kOutputFrameBytes;
        return true;
    }

private:
    std::shared_ptr<FakeBufferState> state_;
};

}  // namespace

class FakeOutputDevice final : public OutputDevice {
public:
    explicit FakeOutputDevice(FakeOutputSystem& system) : system_(system) { ++system_.openDevices; }
    ~FakeOutputDevice() override { --system_.openDevices; }

    bool setFormat(int rate) override {
        rate_ = rate;
        return !system_.failFormat;
    }
    std::unique_ptr<LoopingBuffer> createLoopingBuffer(int rate, int frames) override {
        // Any rate other than the one of the last setFormat is refused, and rate_ starts at 0, so
        // a buffer needs setFormat first.
        if (system_.failBuffer || rate != rate_ || frames <= 0) return nullptr;
        auto state = std::make_shared<FakeBufferState>();
        state->frames = frames;
        // This is copied once, so changing the system's failPlay afterwards leaves this buffer
        // alone; only state->failPlay changes it.
        state->failPlay = system_.failPlay;
        // Not silence, so a test sees which frames the host wrote.
        state->samples.assign(static_cast<std::size_t>(frames) * 2, 0x5555);
        system_.buffer_ = state;
        return std::make_unique<FakeLoopingBuffer>(state);
    }

private:
    FakeOutputSystem& system_;
    int rate_ = 0;
};

std::vector<OutputDeviceInfo> FakeOutputSystem::listDevices() {
    std::vector<OutputDeviceInfo> listed = devices;
    if (listed.size() > static_cast<std::size_t>(kMaxOutputDevices)) listed.resize(kMaxOutputDevices);
    return listed;
}

std::unique_ptr<OutputDevice> FakeOutputSystem::openDevice(const std::string& id) {
    if (unopenable.count(id)) return nullptr;
    return std::make_unique<FakeOutputDevice>(*this);
}

}  // namespace trelmon::paudio
