#include "DXManager.h"

#include <algorithm>
#include <cstring>

#include "Audio.h"
#include "HostError.h"

namespace trelmon::standalone {

namespace {

constexpr std::int64_t kTickNanos = 1000000;  // 1 ms

}  // namespace

DXAudioOut::DXAudioOut(DXManager& manager, int index, std::string name, std::string deviceId, bool isRight)
    : AudioOut(index, std::move(name)), manager_(manager), deviceId_(std::move(deviceId)), isRight_(isRight) {}

DXAudioOut::~DXAudioOut() {
    stop();
    release();
}

int DXAudioOut::prepare(int) {
    bufferFrames_ = 2 * manager_.getMaxLatency();
    fifo_.resize(bufferFrames_, manager_.getLatency());
    if (isRight_) return 0;
    writeFrame_ = 0;
    buffer_.reset();
    device_ = manager_.system().openDevice(deviceId_);
    if (!device_) return errDirectSoundCreate;
    // The device is ours alone once open: there is no cooperative level to set.
    if (!device_->setFormat(DXManager::kSampleRate)) return errPrimaryBuffer;
    buffer_ = device_->createLoopingBuffer(DXManager::kSampleRate, bufferFrames_);
    if (!buffer_) return errSecondaryBuffer;
    paudio::LockedRegions regions;
    if (buffer_->lock(0, buffer_->sizeBytes(), regions)) {
        std::memset(regions.first, 0, static_cast<std::size_t>(regions.firstBytes));
        buffer_->unlock(regions);
    }
    return 0;
}

int DXAudioOut::release() {
    fifo_.release();
    buffer_.reset();
    device_.reset();
    return 0;
}

int DXAudioOut::start() {
    if (isRight_) return 0;
    busy_ = false;
    // The buffer is checked before the timer starts, so a failed start leaves no timer running.
    if (!buffer_) return errNoBuffer;
    playPending_ = true;
    written_ = false;
    buffer_->setPlayCursor(0);
    if (buffer_->play()) playPending_ = false;
    if (manager_.tickSource() == DXTick::Timer && !timer_.start(kTickNanos, &DXAudioOut::timerTick, this)) {
        buffer_->stop();
        return errTimer;
    }
    return 0;
}

int DXAudioOut::stop() {
    if (isRight_) return 0;
    timer_.stop();
    if (buffer_) buffer_->stop();
    return 0;
}

int DXAudioOut::getWantedFrames() {
    if (isRight_) return 0;
    return std::max(0, std::min(manager_.getLatency() - fifo_.getFill(), fifo_.getContiguousWritable()));
}

void DXAudioOut::timerTick(void* self) {
    static_cast<DXAudioOut*>(self)->onTimer();
}

void DXAudioOut::onTimer() {
    if (isRight_ || !buffer_) return;
    // A playback start that failed is tried again at every tick.
    if (playPending_) {
        if (!buffer_->play()) return;
        playPending_ = false;
    }
    if (busy_.exchange(true)) return;
    int playBytes = 0;
    if (buffer_->getPlayCursor(playBytes)) {
        const int play = std::clamp(playBytes / paudio::kOutputFrameBytes, 0, bufferFrames_ - 1);
        // Until the first write nothing is queued, wherever the device has played to since the
        // start: the first write goes where it reads next. Later, a write never fills the buffer
        // up to the play cursor (it is at most the latency, and at least that much is free
        // whenever it happens), so the cursor on the write position means the device ran dry.
        if (!written_) writeFrame_ = play;
        freeFrames_ = (play - writeFrame_ + bufferFrames_) % bufferFrames_;
        if (freeFrames_ == 0) freeFrames_ = bufferFrames_;
        const int queued = bufferFrames_ - freeFrames_;
        const int latency = manager_.getLatency();
        if (queued < latency) {
            const int frames = std::min(latency, fifo_.getFill());
            bool written = true;
            if (frames > 0) {
                paudio::LockedRegions regions;
                written = buffer_->lock(writeFrame_ * paudio::kOutputFrameBytes, frames * paudio::kOutputFrameBytes,
                                        regions);
                if (written) {
                    DXAudioOut* rightChannel = manager_.right();
                    SampleFifo* rightFifo = rightChannel ? &rightChannel->fifo() : nullptr;
                    const int firstFrames = regions.firstBytes / paudio::kOutputFrameBytes;
                    const int secondFrames = regions.secondBytes / paudio::kOutputFrameBytes;
                    fifo_.readInterleaved16(regions.first, 0, firstFrames);
                    if (rightFifo) rightFifo->readInterleaved16(regions.first, 1, firstFrames);
                    if (secondFrames > 0) {
                        fifo_.readInterleaved16(regions.second, 0, secondFrames);
                        if (rightFifo) rightFifo->readInterleaved16(regions.second, 1, secondFrames);
                    }
                    buffer_->unlock(regions);
                    writeFrame_ = (writeFrame_ + frames) % bufferFrames_;
                    written_ = true;
                }
            }
            // A failed lock skips this tick's write and its pass; the next tick tries again.
            if (written) manager_.process();
        }
    }
    busy_ = false;
}

DXManager::DXManager(Audio& audio, paudio::OutputSystem& system, DXTick tick)
    : AudioManager(audio), system_(system), tick_(tick) {
    minLatency_ = kMinLatency;
    maxLatency_ = kMaxLatency;
    preferredLatency_ = kMaxLatency;
    latencyGranularity_ = kLatencyGranularity;
    latency_ = kMaxLatency;
    sampleRate_ = static_cast<float>(kSampleRate);
    devices_ = system_.listDevices();
    if (devices_.size() > static_cast<std::size_t>(paudio::kMaxOutputDevices)) devices_.resize(paudio::kMaxOutputDevices);
}

std::string DXManager::getDriverName(int index) {
    if (index < 0 || index >= getDriverCount()) return std::string();
    return devices_[static_cast<std::size_t>(index)].description;
}

int DXManager::openDriver(int index) {
    closeDriver();
    if (index >= 0 && index < getDriverCount()) {
        addDevicePair(devices_[static_cast<std::size_t>(index)]);
        currentDevice_ = index;
    }
    return 0;
}

int DXManager::closeDriver() {
    currentDevice_ = -1;
    return AudioManager::closeDriver();
}

void DXManager::addDevicePair(const paudio::OutputDeviceInfo& device) {
    addOutput(std::make_unique<DXAudioOut>(*this, 0, device.description, device.id, false));
    addOutput(std::make_unique<DXAudioOut>(*this, 1, device.description, device.id, true));
}

int DXManager::setLatency(int frames) {
    // A stored latency outside the range would let a write reach frames still to be played.
    const int latency = std::clamp(frames, kMinLatency, kMaxLatency);
    currentLatency_ = latency;
    latency_ = latency;
    return 0;
}

int DXManager::canSampleRate(float rate) {
    return rate == static_cast<float>(kSampleRate) ? 0 : errSampleRateUnsupported;
}

}  // namespace trelmon::standalone
