/*
 * Drives a low-latency audio driver through paudio::DriverHost. It lists the installed drivers,
 * loads one, builds one input or output channel object per driver channel, creates the driver's
 * double buffers and runs the host's process pass from the driver's buffer-switch callback. The
 * driver calls plain static functions, which find the manager through gManager. Each channel keeps
 * its index into bufferInfos_ and asks driverBuffer for the current half, which doubleBufferIndex_
 * selects; each buffer switch sets that index before process() runs. The order of use is
 * openDriver, prepare and start, then stop, release and closeDriver; a reset the driver asks for
 * waits for runPendingReset.
 */
#include "AsioManager.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>

#include "Audio.h"
#include "HostError.h"
#include "MessageBox.h"
#include "SampleConversion.h"

namespace trelmon::standalone {

namespace {

using namespace paudio::driver_error;

// The process's one manager, for the driver's plain callbacks.
std::atomic<AsioManager*> gManager{nullptr};

constexpr double kDefaultRate = 44100.0;
constexpr double kHighestDriverRate = 96000.0;

struct ErrorMapping {
    std::int32_t driverResult;
    HostError error;
};

constexpr ErrorMapping kErrorMap[] = {
    {kOk, errNone},
    {kSuccess, errNone},
    {kNotPresent, errAsioNotPresent},
    {kHardwareMalfunction, errAsioHardware},
    {kInvalidParameter, errAsioInvalidParameter},
    {kInvalidMode, errAsioInvalidMode},
    {kNotAdvancing, errAsioNotAdvancing},
    {kNoClock, errAsioNoClock},
    {kNoMemory, errAsioNoMemory},
};

// The message selectors this host answers as supported.
constexpr std::array<std::int32_t, 7> kSupportedSelectors = {
    paudio::kAsioEngineVersion,     paudio::kAsioResetRequest,      paudio::kAsioResyncRequest,
    paudio::kAsioLatenciesChanged,  paudio::kAsioSupportsTimeInfo,  paudio::kAsioSupportsTimeCode,
    9,
};

constexpr int kInputBlockMultiple = 44;

// Rounds up with integer division for a positive multiple: 256 frames with multiple 44 gives (256
// + 43) / 44 = 6, times 44 = 264, while an exact multiple such as 264 stays 264.
int roundUpToMultiple(int frames, int multiple) {
    return (frames + multiple - 1) / multiple * multiple;
}

// Passed to the driver as its sample-rate-change callback; the new rate is not used here.
void sampleRateDidChange(double) {}

}  // namespace

// --- channels ---

AsioAudioIn::AsioAudioIn(AsioManager& manager, int index, std::string name, int bufferInfoIndex,
                         paudio::SampleType type)
    : AudioIn(index, std::move(name)), manager_(manager), bufferInfoIndex_(bufferInfoIndex), type_(type) {}

// Keeps the unrounded size, which pullFromDriver writes on each pass, and sizes the fifo from the
// rounded one: for 256 frames the fifo holds 4 × 264 = 1056 frames.
int AsioAudioIn::prepare(int blockFrames) {
    blockFrames_ = blockFrames;
    roundedBlock_ = roundUpToMultiple(blockFrames, kInputBlockMultiple);
    fifo_.resize(4 * roundedBlock_, roundedBlock_);
    return 0;
}

int AsioAudioIn::release() {
    fifo_.release();
    return 0;
}

int AsioAudioIn::pullFromDriver() {
    float* first;
    float* second;
    int firstCount;
    int secondCount;
    // When the fifo has no room for a whole block, this pass's driver input is dropped and 0 is
    // still returned.
    if (!fifo_.writeSpan(blockFrames_, first, firstCount, second, secondCount)) return 0;
    // The two spans cover the fifo's wrap-around, so one block of the driver half may be split
    // across them.
    paudio::convertFromAsioSamples(manager_.driverBuffer(bufferInfoIndex_), type_, first, firstCount, second,
                                   secondCount);
    return 0;
}

AsioAudioOut::AsioAudioOut(AsioManager& manager, int index, std::string name, int bufferInfoIndex,
                           paudio::SampleType type)
    : AudioOut(index, std::move(name)), manager_(manager), bufferInfoIndex_(bufferInfoIndex), type_(type) {}

int AsioAudioOut::prepare(int blockFrames) {
    blockFrames_ = blockFrames;
    fifo_.resize(4 * blockFrames, 0);
    return 0;
}

int AsioAudioOut::release() {
    fifo_.release();
    return 0;
}

int AsioAudioOut::getWantedFrames() {
    // With 256-frame blocks and 100 frames queued, 156 are wanted; if only 80 contiguous frames
    // are free, 80 is returned. With more than a block queued, wanted is negative and max turns it
    // into 0.
    const int wanted = blockFrames_ - fifo_.getFill();
    const int writable = fifo_.getContiguousWritable();
    return writable >= wanted ? std::max(wanted, 0) : writable;
}

void AsioAudioOut::pushToDriver() {
    float* first;
    float* second;
    int firstCount;
    int secondCount;
    // With less than a block in the fifo, this pass writes nothing into the driver half.
    if (!fifo_.readSpan(blockFrames_, first, firstCount, second, secondCount)) return;
    void* half = manager_.driverBuffer(bufferInfoIndex_);
    paudio::convertToAsioSamples(first, 0, type_, half, firstCount);
    // The second span is written at offset firstCount of the same half, so a block that wraps in
    // the fifo lands contiguous in the driver buffer.
    paudio::convertToAsioSamples(second, firstCount, type_, half, secondCount);
}

// --- the manager ---

AsioManager::AsioManager(Audio& audio, void* systemHandle) : AudioManager(audio), systemHandle_(systemHandle) {
    // -1 means no latency has been chosen yet; createChannels then adopts the driver's preferred
    // size.
    latency_ = -1;
    callbacks_ = {&AsioManager::asioBufferSwitch, &sampleRateDidChange, &AsioManager::asioMessage,
                  &AsioManager::asioBufferSwitchTimeInfo};
    // The most recently constructed manager receives the driver callbacks.
    gManager.store(this);
    readDriverNames();
}

AsioManager::~AsioManager() {
    // Stops before disposing of the buffers and disposes of them before unloading. The global
    // pointer is cleared only while it still points at this manager, so a newer manager keeps its
    // callbacks.
    if (running_) host_.stop();
    if (buffersCreated_) host_.disposeBuffers();
    host_.unload();
    AsioManager* self = this;
    gManager.compare_exchange_strong(self, nullptr);
}

void AsioManager::readDriverNames() {
    driverNames_.clear();
    for (const paudio::InstalledDriver& driver : paudio::listInstalledDrivers(kMaxDriverNames)) {
        driverNames_.push_back(driver.name);
    }
    namesRead_ = true;
}

std::string AsioManager::getDriverName(int index) {
    if (index < 0 || index >= getDriverCount()) return "none (index error)";
    const std::string& name = driverNames_[static_cast<std::size_t>(index)];
    // The check is case-sensitive: "Foo" becomes "Asio Foo", "Foo ASIO" stays as it is, and "asio
    // Foo" becomes "Asio asio Foo".
    if (name.find("Asio") != std::string::npos || name.find("ASIO") != std::string::npos) return name;
    return "Asio " + name;
}

int AsioManager::mapError(std::int32_t driverResult) {
    // Linear search; kOk and kSuccess both map to errNone, and any result not listed becomes
    // errAsioOther.
    for (const ErrorMapping& mapping : kErrorMap) {
        if (mapping.driverResult == driverResult) return mapping.error;
    }
    return errAsioOther;
}

int AsioManager::activate() {
    readDriverNames();
    return 0;
}

int AsioManager::openDriver(int index) {
    // Reopening the loaded current driver does nothing. Otherwise the sizes are zeroed, so a new
    // driver that reports no buffer size makes prepare refuse with errAsioInvalidMode instead of
    // using stale sizes.
    if (index == currentDriver_ && loaded_) return 0;
    closeDriver();
    minimumSize_ = maximumSize_ = preferredSize_ = granularity_ = 0;
    latency_ = -1;
    if (!namesRead_) readDriverNames();
    if (index < 0 || index >= getDriverCount() || !loadDriver(driverNames_[static_cast<std::size_t>(index)])) {
        return errAsioOpenFailed;
    }
    currentDriver_ = index;
    return 0;
}

bool AsioManager::loadDriver(const std::string& name) {
    // A failed load is retried once after an unload.
    bool loaded = host_.load(name);
    if (!loaded) {
        host_.unload();
        loaded = host_.load(name);
    }
    inputChannels_ = outputChannels_ = 0;
    buffersCreated_ = false;
    blockFrames_ = 0;
    doubleBufferIndex_ = 1;
    if (!loaded || !host_.init(systemHandle_)) {
        host_.unload();
        loaded_ = false;
        return false;
    }
    loaded_ = true;

    double rate = 0.0;
    // If the rate cannot be read, a message box shows the driver's result code and 44100 is
    // assumed.
    if (const std::int32_t result = host_.getSampleRate(rate); result != kOk) {
        char text[64];
        std::snprintf(text, sizeof text, "ASIO cannot get sample rate\n(Error %d)", static_cast<int>(result));
        msgbox::show({.type = 0, .title = "TrelmonV", .text = text, .buttons = {"OK"}});
        rate = kDefaultRate;
    }
    driverRate_ = rate;
    // The negated test also catches NaN. A rate outside (0, 96000] becomes 44100 only when the
    // driver accepts that rate; otherwise the driver's value stays.
    if (!(driverRate_ > 0.0) || driverRate_ > kHighestDriverRate) {
        if (host_.setSampleRate(kDefaultRate) == kOk) driverRate_ = kDefaultRate;
    }
    // A driver that cannot run at the host's rate would fail to start; the host takes the rate
    // the driver runs at instead (the instruments are told the rate after every driver change).
    if (host_.canSampleRate(sampleRate_) != kOk && driverRate_ > 0.0 && driverRate_ <= kHighestDriverRate &&
        host_.canSampleRate(driverRate_) == kOk) {
        sampleRate_ = static_cast<float>(driverRate_);
    }
    // Remembers whether the driver accepts outputReady, so onBufferSwitch calls it only in that
    // case.
    postOutput_ = host_.outputReady() == kOk;
    createChannels();
    return true;
}

void AsioManager::createChannels() {
    std::int32_t inputs = 0;
    std::int32_t outputs = 0;
    // A driver that cannot report its channels gets none, and the sizes stay as openDriver zeroed
    // them.
    if (host_.getChannels(inputs, outputs) != kOk) return;
    if (host_.getBufferSize(minimumSize_, maximumSize_, preferredSize_, granularity_) == kOk) {
        minLatency_ = minimumSize_;
        maxLatency_ = maximumSize_;
        preferredLatency_ = preferredSize_;
        latencyGranularity_ = granularity_;
        if (latency_ == -1) latency_ = preferredSize_;
    }
    inputChannels_ = std::min<int>(inputs, kMaxChannelsPerDirection);
    outputChannels_ = std::min<int>(outputs, kMaxChannelsPerDirection);
    const int total = inputChannels_ + outputChannels_;
    channelInfos_.assign(static_cast<std::size_t>(total), {});
    bufferInfos_.assign(static_cast<std::size_t>(total), {});
    // Inputs take buffer info indices from 0 up to inputChannels_ - 1 and outputs follow them:
    // with 2 inputs and 4 outputs, k = 3 is output channel 1. Each channel later hands k to
    // driverBuffer.
    for (int k = 0; k < total; ++k) {
        const bool isInput = k < inputChannels_;
        const int channel = isInput ? k : k - inputChannels_;
        paudio::DriverBufferInfo& buffer = bufferInfos_[static_cast<std::size_t>(k)];
        buffer.isInput = isInput;
        buffer.channel = channel;
        paudio::DriverChannelInfo& info = channelInfos_[static_cast<std::size_t>(k)];
        info.channel = channel;
        info.isInput = isInput;
        host_.getChannelInfo(info);
        info.isActive = true;
        if (isInput) {
            addInput(std::make_unique<AsioAudioIn>(*this, channel, info.name, k, info.type));
        } else {
            addOutput(std::make_unique<AsioAudioOut>(*this, channel, info.name, k, info.type));
        }
    }
}

// The argument is ignored; the block size comes from the driver.
int AsioManager::prepare(int) {
    if (!loaded_) return errAsioNotLoaded;
    // Buffers from an earlier prepare are disposed of first, so preparing twice never leaves two
    // sets.
    if (buffersCreated_) {
        host_.disposeBuffers();
        buffersCreated_ = false;
    }
    // If the driver cannot report its rate, rate keeps sampleRate_ and nothing is set.
    double rate = sampleRate_;
    host_.getSampleRate(rate);
    if (static_cast<double>(sampleRate_) != rate) {
        if (const std::int32_t result = host_.canSampleRate(sampleRate_); result != kOk) return mapError(result);
        if (const std::int32_t result = host_.setSampleRate(sampleRate_); result != kOk) return mapError(result);
    }
    // A driver with one fixed size gets that size; otherwise latency_ is used, or the preferred
    // size while latency_ is -1.
    if (minimumSize_ == maximumSize_ && maximumSize_ == preferredSize_) {
        blockFrames_ = preferredSize_;
    } else {
        blockFrames_ = latency_ == -1 ? preferredSize_ : latency_;
    }
    // No usable size came from the driver: fifos and buffers of no frames would be converted into.
    if (blockFrames_ <= 0 || blockFrames_ > paudio::kMaxDriverBufferFrames) return errAsioInvalidMode;
    // Channel fifos are sized before the driver buffers are created, so a failure here leaves no
    // driver buffers behind.
    if (const int result = AudioManager::prepare(blockFrames_)) return result;
    const auto total = static_cast<std::int32_t>(bufferInfos_.size());
    if (const std::int32_t result = host_.createBuffers(bufferInfos_.data(), total, blockFrames_, &callbacks_);
        result != kOk) {
        return mapError(result);
    }
    buffersCreated_ = true;
    // Latencies can only be read once the buffers exist.
    host_.getLatencies(inputLatency_, outputLatency_);
    return 0;
}

int AsioManager::release() {
    if (running_) stop();
    if (buffersCreated_) {
        host_.disposeBuffers();
        buffersCreated_ = false;
    }
    return AudioManager::release();
}

int AsioManager::start() {
    if (!loaded_ || !buffersCreated_) return errAsioNotPrepared;
    // The half the driver plays first holds one rendered block.
    doubleBufferIndex_ = 1;
    process();
    const std::int32_t result = host_.start();
    // running_ follows the driver's answer, and mapError turns success into 0.
    running_ = result == kOk;
    return mapError(result);
}

int AsioManager::stop() {
    if (running_) host_.stop();
    running_ = false;
    return 0;
}

int AsioManager::closeDriver() {
    // release runs first so the buffers are disposed of before the unload, and the infos are
    // cleared so the next driver's channels start from none.
    release();
    AudioManager::closeDriver();
    channelInfos_.clear();
    bufferInfos_.clear();
    if (loaded_) host_.unload();
    loaded_ = false;
    currentDriver_ = -1;
    return 0;
}

int AsioManager::showControlPanel() {
    return mapError(host_.controlPanel());
}

int AsioManager::canSampleRate(float rate) {
    // Without a loaded driver this answers errNoAsioDriver, while setSampleRate answers
    // errAsioNotLoaded.
    if (!loaded_) return errNoAsioDriver;
    return host_.canSampleRate(rate) == kOk ? 0 : errSampleRateUnsupported;
}

int AsioManager::setSampleRate(float rate) {
    if (!loaded_) return errAsioNotLoaded;
    if (host_.canSampleRate(rate) != kOk) return errSampleRateUnsupported;
    const float previous = sampleRate_;
    // sampleRate_ takes the new value before the driver call and gets the old value back if the
    // driver refuses.
    sampleRate_ = rate;
    if (const std::int32_t result = host_.setSampleRate(rate); result != kOk) {
        sampleRate_ = previous;
        return mapError(result);
    }
    return 0;
}

void* AsioManager::driverBuffer(int bufferInfoIndex) const {
    // An out-of-range index gives nullptr. The half is the one named by the last buffer switch, or
    // 1 after loadDriver or start.
    if (bufferInfoIndex < 0 || bufferInfoIndex >= static_cast<int>(bufferInfos_.size())) return nullptr;
    return bufferInfos_[static_cast<std::size_t>(bufferInfoIndex)].buffers[doubleBufferIndex_.load(std::memory_order_relaxed)];
}

bool AsioManager::restart() {
    stop();
    release();
    // start runs only after prepare succeeds; prepare's argument is ignored.
    return prepare(0) == 0 && start() == 0;
}

void AsioManager::requestReset() {
    // The flag is set before the notifier runs, so the GUI thread it wakes finds the request.
    resetPending_ = true;
    if (auto notify = resetNotifier_.load()) notify(resetNotifierUser_.load());
}

bool AsioManager::runPendingReset() {
    // exchange clears the flag as it reads it, so several requests made before one run lead to one
    // restart.
    if (!resetPending_.exchange(false)) return false;
    // When no driver is loaded, nothing is restarted, but the request still counts as handled.
    if (loaded_ && !restart()) {
        // A driver that cannot run again (its device or server went away) is closed, and no
        // driver is current: choosing it again opens it anew.
        if (audio_.current() == this) audio_.stopDriver();
        closeDriver();
    }
    return true;
}

void AsioManager::setResetNotifier(void (*notify)(void*), void* user) {
    // The user is stored before the notifier, so a requestReset that loads the new notifier also
    // sees its user.
    resetNotifierUser_ = user;
    resetNotifier_ = notify;
}

void AsioManager::onBufferSwitch(std::int32_t index) {
    // The half is stored before process() so that every driverBuffer call during this pass names
    // it.
    doubleBufferIndex_.store(index, std::memory_order_relaxed);
    process();
    if (postOutput_) host_.outputReady();
}

void AsioManager::asioBufferSwitch(std::int32_t index, bool directProcess) {
    paudio::DriverTimeInfo time;
    // The time flags stay unset when the position cannot be read; asioBufferSwitchTimeInfo ignores
    // the time info either way.
    std::int64_t position = 0;
    std::int64_t systemTime = 0;
    if (AsioManager* manager = gManager.load(); manager && manager->host_.getSamplePosition(position, systemTime) == kOk) {
        time.samplePosition = static_cast<double>(position);
        time.systemTimeNanos = systemTime;
        time.flags = paudio::kSystemTimeValid | paudio::kSamplePositionValid;
    }
    asioBufferSwitchTimeInfo(&time, index, directProcess);
}

paudio::DriverTimeInfo* AsioManager::asioBufferSwitchTimeInfo(paudio::DriverTimeInfo*, std::int32_t index, bool) {
    AsioManager* manager = gManager.load();
    // A half the driver does not have is never converted into.
    if (!manager || (index != 0 && index != 1)) return nullptr;
    manager->onBufferSwitch(index);
    return nullptr;
}

std::int32_t AsioManager::asioMessage(std::int32_t selector, std::int32_t value, void*, double*) {
    switch (selector) {
        case paudio::kAsioSelectorSupported:
            // Answers 1 only for selectors listed in kSupportedSelectors.
            return std::find(kSupportedSelectors.begin(), kSupportedSelectors.end(), value) != kSupportedSelectors.end()
                       ? 1
                       : 0;
        case paudio::kAsioEngineVersion:
            return 2;
        case paudio::kAsioResetRequest:
            // Restarting stops the driver, which waits for its own thread: never from the
            // driver's side. The GUI thread carries it out.
            if (AsioManager* manager = gManager.load()) manager->requestReset();
            return 1;
        // These are acknowledged without any action.
        case paudio::kAsioResyncRequest:
        case paudio::kAsioLatenciesChanged:
        case paudio::kAsioSupportsTimeInfo:
            return 1;
        default:
            return 0;
    }
}

}  // namespace trelmon::standalone
