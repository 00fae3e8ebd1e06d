/*
 * Loads an audio driver library listed in the registry and passes calls through to the driver
 * object that the library makes. load looks up the library by driver name, opens it, and asks its
 * entry point for a driver of this host's interface version; unload releases the driver and then
 * closes the library. Every other call returns kNotPresent while no driver is loaded, and several
 * check what the driver hands back: channel counts, buffer sizes, buffer pointers and channel
 * descriptions. Failures are kept as a message and printed.
 */
#include "DriverHost.h"

#include <dlfcn.h>

#include <cstdio>

#include "Registry.h"

namespace trelmon::paudio {

namespace {

bool usableSize(std::int32_t frames) {
    // Frame counts from 1 to kMaxDriverBufferFrames inclusive.
    return frames > 0 && frames <= kMaxDriverBufferFrames;
}

}  // namespace

// Each subkey of the driver list that has a non-empty library value becomes one driver, in the
// order the registry gives, up to maxCount; unreadable entries are skipped, and an unreadable list
// gives an empty result.
std::vector<InstalledDriver> listInstalledDrivers(std::size_t maxCount) {
    std::vector<InstalledDriver> drivers;
    mreg::RegistryKey list;
    const mreg::RegistryKey root = mreg::RegistryKey::root(mreg::Hive::LocalMachine, mreg::Access::Read);
    if (mreg::openKey(root, kDriverListKey, mreg::Access::Read, list) != mreg::kSuccess) return drivers;
    std::vector<std::string> names;
    if (mreg::enumSubKeys(list, names) != mreg::kSuccess) return drivers;
    for (const std::string& name : names) {
        if (drivers.size() >= maxCount) break;
        mreg::RegistryKey entry;
        std::string library;
        if (mreg::openKey(list, name, mreg::Access::Read, entry) != mreg::kSuccess) continue;
        if (mreg::queryString(entry, kDriverLibraryValue, library) != mreg::kSuccess || library.empty()) continue;
        drivers.push_back({name, library});
    }
    return drivers;
}

DriverHost::~DriverHost() {
    unload();
}

void DriverHost::fail(std::string message) {
    // Keeps the message for later queries and prints it on stderr.
    error_ = std::move(message);
    std::fprintf(stderr, "audio driver: %s\n", error_.c_str());
}

bool DriverHost::load(const std::string& name) {
    // A driver already loaded is released first, so a failed load leaves none loaded.
    unload();
    error_.clear();
    std::string library;
    // SIZE_MAX puts no cap on the list; the first entry with the name wins.
    for (const InstalledDriver& driver : listInstalledDrivers(SIZE_MAX)) {
        if (driver.name == name) {
            library = driver.library;
            break;
        }
    }
    if (library.empty()) {
        fail("no installed driver \"" + name + "\"");
        return false;
    }
    // A relative path would be looked up in the library search path, so a registry entry could
    // name any library there.
    if (library.front() != '/') {
        fail("the library of driver \"" + name + "\" is not an absolute path: " + library);
        return false;
    }
    // RTLD_NOW makes unresolved symbols fail here instead of mid-stream, and RTLD_LOCAL keeps the
    // library's symbols away from libraries opened later.
    library_ = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library_) {
        const char* reason = dlerror();
        fail("cannot load " + library + ": " + (reason ? reason : "unknown error"));
        return false;
    }
    auto entry = reinterpret_cast<DriverEntryPoint>(dlsym(library_, kDriverEntryPoint));
    if (!entry) {
        fail(library + " is not a driver library: no " + kDriverEntryPoint);
        // Closes the library that was opened but gave no driver.
        unload();
        return false;
    }
    // A null result means the library makes no driver for this interface version.
    driver_ = entry(kDriverInterfaceVersion);
    if (!driver_) {
        fail(library + " makes no driver for this host");
        unload();
        return false;
    }
    return true;
}

void DriverHost::unload() {
    if (driver_) {
        // The driver is released before its library is closed, as its code lives in that library.
        driver_->release();
        driver_ = nullptr;
    }
    if (library_) {
        dlclose(library_);
        library_ = nullptr;
    }
}

bool DriverHost::init(void* systemHandle) {
    if (!driver_) return false;
    if (driver_->init(systemHandle)) return true;
    char message[124] = {};
    driver_->getErrorMessage(message);
    // The last byte is forced to a terminator in case the driver filled the whole buffer.
    message[sizeof message - 1] = '\0';
    fail(std::string("the driver does not start: ") + message);
    return false;
}

std::int32_t DriverHost::start() {
    return driver_ ? driver_->start() : driver_error::kNotPresent;
}

std::int32_t DriverHost::stop() {
    return driver_ ? driver_->stop() : driver_error::kNotPresent;
}

std::int32_t DriverHost::getChannels(std::int32_t& inputs, std::int32_t& outputs) {
    if (!driver_) return driver_error::kNotPresent;
    std::int32_t in = 0;
    std::int32_t out = 0;
    const std::int32_t result = driver_->getChannels(in, out);
    if (result != driver_error::kOk) return result;
    // On failure or a negative count the caller's values are left untouched.
    if (in < 0 || out < 0) return driver_error::kInvalidMode;
    inputs = in;
    outputs = out;
    return result;
}

std::int32_t DriverHost::getLatencies(std::int32_t& input, std::int32_t& output) {
    return driver_ ? driver_->getLatencies(input, output) : driver_error::kNotPresent;
}

std::int32_t DriverHost::getBufferSize(std::int32_t& minimum, std::int32_t& maximum, std::int32_t& preferred,
                                       std::int32_t& granularity) {
    if (!driver_) return driver_error::kNotPresent;
    std::int32_t low = 0, high = 0, usual = 0, step = 0;
    const std::int32_t result = driver_->getBufferSize(low, high, usual, step);
    if (result != driver_error::kOk) return result;
    // Each of the three sizes must be usable; the granularity is passed on unchecked.
    if (!usableSize(low) || !usableSize(high) || !usableSize(usual)) return driver_error::kInvalidMode;
    minimum = low;
    maximum = high;
    preferred = usual;
    granularity = step;
    return result;
}

std::int32_t DriverHost::canSampleRate(double rate) {
    return driver_ ? driver_->canSampleRate(rate) : driver_error::kNotPresent;
}

std::int32_t DriverHost::getSampleRate(double& rate) {
    return driver_ ? driver_->getSampleRate(rate) : driver_error::kNotPresent;
}

std::int32_t DriverHost::setSampleRate(double rate) {
    return driver_ ? driver_->setSampleRate(rate) : driver_error::kNotPresent;
}

std::int32_t DriverHost::getSamplePosition(std::int64_t& position, std::int64_t& systemTimeNanos) noexcept {
    return driver_ ? driver_->getSamplePosition(position, systemTimeNanos) : driver_error::kNotPresent;
}

std::int32_t DriverHost::getChannelInfo(DriverChannelInfo& info) {
    if (!driver_) return driver_error::kNotPresent;
    // The channel and direction asked for are put back after the call, so the driver cannot change
    // which channel the answer describes.
    const std::int32_t channel = info.channel;
    const bool isInput = info.isInput;
    const std::int32_t result = driver_->getChannelInfo(info);
    info.channel = channel;
    info.isInput = isInput;
    // The name is cut to fit its array.
    info.name[kChannelNameSize - 1] = '\0';
    return result;
}

std::int32_t DriverHost::createBuffers(DriverBufferInfo* infos, std::int32_t channelCount, std::int32_t frames,
                                       const DriverCallbacks* callbacks) {
    if (!driver_) return driver_error::kNotPresent;
    // A pointer to channel entries is required only when at least one channel is asked for.
    if (!usableSize(frames) || channelCount < 0 || (channelCount > 0 && !infos)) return driver_error::kInvalidParameter;
    const std::int32_t result = driver_->createBuffers(infos, channelCount, frames, callbacks);
    if (result != driver_error::kOk) return result;
    for (std::int32_t i = 0; i < channelCount; ++i) {
        // Each channel needs both halves of its double buffer; if any is missing, all buffers are
        // given back and the call fails as out of memory.
        if (!infos[i].buffers[0] || !infos[i].buffers[1]) {
            driver_->disposeBuffers();
            return driver_error::kNoMemory;
        }
    }
    return result;
}

std::int32_t DriverHost::disposeBuffers() {
    return driver_ ? driver_->disposeBuffers() : driver_error::kNotPresent;
}

std::int32_t DriverHost::controlPanel() {
    return driver_ ? driver_->controlPanel() : driver_error::kNotPresent;
}

std::int32_t DriverHost::outputReady() noexcept {
    return driver_ ? driver_->outputReady() : driver_error::kNotPresent;
}

}  // namespace trelmon::paudio
