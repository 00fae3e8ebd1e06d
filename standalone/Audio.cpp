/*
 * Holds the protocol managers and the indices of the current protocol and driver, and forwards
 * queries to the current manager. Selecting a protocol closes the old one and activates the new
 * one. Selecting a driver opens, prepares and starts it on the current manager, and stopDriver
 * stops and releases it. The process callback and its user pointer are atomics, so the GUI thread
 * can swap them while the audio thread calls through them.
 */
#include "Audio.h"

#include "HostError.h"

namespace trelmon::standalone {

Audio::~Audio() {
    // Stops and closes through the managers before destroying them, so no driver is left running
    // in a destroyed manager.
    stopDriver();
    closeProtocol();
    protocols_.clear();
}

void Audio::openProtocols(std::vector<std::unique_ptr<AudioManager>> protocols) {
    // The old current protocol is closed while its manager still exists; the old managers are
    // destroyed only when protocols_ is replaced.
    closeProtocol();
    protocols_ = std::move(protocols);
    selectProtocol(0);
}

std::string Audio::getProtocolName(int index) const {
    AudioManager* manager = protocol(index);
    return manager ? manager->getName() : std::string();
}

AudioManager* Audio::protocol(int index) const {
    return index >= 0 && index < getProtocolCount() ? protocols_[static_cast<std::size_t>(index)].get() : nullptr;
}

int Audio::selectProtocol(int index) {
    if (index == currentProtocol_) return 0;
    AudioManager* next = protocol(index);
    // An out-of-range index changes nothing and returns 0.
    if (!next) return 0;
    closeProtocol();
    const int result = next->activate();
    // Becomes current whether or not activation succeeded.
    currentProtocol_ = index;
    return result;
}

void Audio::closeProtocol() {
    AudioManager* manager = current();
    if (!manager) return;
    stopDriver();
    manager->closeDriver();
    currentProtocol_ = -1;
}

int Audio::selectDriver(int index) {
    if (index == currentDriver_) return 0;
    stopDriver();
    AudioManager* manager = current();
    // A negative index, or having no protocol, ends here with only the earlier stop done.
    if (index < 0 || !manager) return 0;
    int result = manager->openDriver(index);
    if (result == 0) result = manager->prepare(0);
    if (result == 0) result = manager->start();
    if (result != 0) {
        // A failed start leaves nothing prepared behind.
        manager->stop();
        manager->release();
        return result;
    }
    // Recorded only on full success, so after a failure currentDriver_ stays at the -1 that
    // stopDriver left.
    currentDriver_ = index;
    return 0;
}

int Audio::stopDriver() {
    AudioManager* manager = current();
    // With no driver current nothing is stopped, but the index is still reset.
    if (currentDriver_ < 0 || !manager) {
        currentDriver_ = -1;
        return 0;
    }
    manager->stop();
    // release's result is returned; stop's result is not.
    const int result = manager->release();
    currentDriver_ = -1;
    return result;
}

void Audio::setProcessCallback(ProcessCallback callback, void* user) {
    // The user is stored before the callback, so an audio thread that loads the new callback also
    // sees its user.
    callbackUser_.store(user);
    callback_.store(callback);
}

void Audio::clearProcessCallback() {
    // The user pointer is left as it was; callProcessCallback reads it only when a callback is
    // set.
    callback_.store(nullptr);
}

void Audio::callProcessCallback(float** inputs, int inputCount, float** outputs, int outputCount, int frames) {
    if (ProcessCallback callback = callback_.load())
        callback(inputs, inputCount, outputs, outputCount, frames, callbackUser_.load());
}

void Audio::getLatencyRange(int& minimum, int& maximum, int& granularity) const {
    // Without a current protocol the three outputs are left untouched.
    if (AudioManager* manager = current()) {
        minimum = manager->getMinLatency();
        maximum = manager->getMaxLatency();
        granularity = manager->getLatencyGranularity();
    }
}

int Audio::getDriverCount() const {
    AudioManager* manager = current();
    return manager ? manager->getDriverCount() : 0;
}

std::string Audio::getDriverName(int index) const {
    AudioManager* manager = current();
    return manager ? manager->getDriverName(index) : std::string();
}

int Audio::getOutputCount() const {
    AudioManager* manager = current();
    return manager ? manager->getOutputCount() : 0;
}

std::string Audio::getOutputName(int index) const {
    AudioManager* manager = current();
    return manager ? manager->getOutputName(index) : std::string();
}

int Audio::getInputCount() const {
    AudioManager* manager = current();
    return manager ? manager->getInputCount() : 0;
}

std::string Audio::getInputName(int index) const {
    AudioManager* manager = current();
    return manager ? manager->getInputName(index) : std::string();
}

int Audio::getLatency() const {
    AudioManager* manager = current();
    return manager ? manager->getLatency() : 0;
}

int Audio::setLatency(int frames) {
    AudioManager* manager = current();
    return manager ? manager->setLatency(frames) : 0;
}

float Audio::getSampleRate() const {
    AudioManager* manager = current();
    return manager ? manager->getSampleRate() : 0.0f;
}

int Audio::setSampleRate(float rate) {
    AudioManager* manager = current();
    return manager ? manager->setSampleRate(rate) : 0;
}

int Audio::canSampleRate(float rate) const {
    AudioManager* manager = current();
    return manager ? manager->canSampleRate(rate) : errSampleRateUnsupported;
}

bool Audio::hasControlPanel() const {
    AudioManager* manager = current();
    return manager && manager->hasControlPanel();
}

int Audio::showControlPanel() {
    AudioManager* manager = current();
    return manager ? manager->showControlPanel() : 0;
}

}  // namespace trelmon::standalone
