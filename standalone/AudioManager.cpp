/*
 * Holds the open driver's channels, passes the lifecycle calls on to them and runs the process
 * loop. A pass first pulls driver input. It then repeatedly sizes a frame count from the outputs'
 * wants and the inputs' fill, collects one span per channel, zeroes the outputs, calls the owner's
 * process callback and moves every fifo by the frames rendered. Finally it pushes output to the
 * driver. The pointer arrays are scratch space reused by every pass and indexed like the channel
 * lists.
 */
#include "AudioManager.h"

#include <algorithm>
#include <cstring>

#include "Audio.h"

namespace trelmon::standalone {

AudioManager::AudioManager(Audio& audio) : audio_(audio) {
    // Room for every channel once, so that opening a driver does not grow the lists later.
    outputs_.reserve(kMaxChannels);
    inputs_.reserve(kMaxChannels);
}

AudioManager::~AudioManager() = default;

int AudioManager::prepare(int blockFrames) {
    for (auto& in : inputs_)
        if (const int result = in->prepare(blockFrames)) return result;
    for (auto& out : outputs_)
        if (const int result = out->prepare(blockFrames)) return result;
    return 0;
}

int AudioManager::release() {
    for (auto& out : outputs_)
        if (const int result = out->release()) return result;
    return 0;
}

int AudioManager::getOutputCount() {
    return static_cast<int>(outputs_.size());
}

std::string AudioManager::getOutputName(int index) {
    const AudioOut* out = output(index);
    return out ? out->name() : std::string();
}

int AudioManager::getInputCount() {
    return static_cast<int>(inputs_.size());
}

std::string AudioManager::getInputName(int index) {
    const AudioIn* in = input(index);
    return in ? in->name() : std::string();
}

int AudioManager::start() {
    for (auto& in : inputs_)
        if (const int result = in->start(); result < 0) return result;
    for (auto& out : outputs_)
        if (const int result = out->start(); result < 0) return result;
    return 0;
}

int AudioManager::stop() {
    for (auto& in : inputs_)
        if (const int result = in->stop(); result < 0) return result;
    for (auto& out : outputs_)
        if (const int result = out->stop(); result < 0) return result;
    return 0;
}

int AudioManager::closeDriver() {
    // Clearing the lists destroys the channels; the span arrays are nulled so that none points
    // into a freed fifo.
    inputs_.clear();
    outputs_.clear();
    inputPointers_.fill(nullptr);
    outputPointers_.fill(nullptr);
    return 0;
}

AudioIn* AudioManager::input(int index) {
    // An index out of range gives nullptr, which the name getters turn into an empty string.
    return index >= 0 && index < static_cast<int>(inputs_.size()) ? inputs_[static_cast<std::size_t>(index)].get()
                                                                   : nullptr;
}

AudioOut* AudioManager::output(int index) {
    return index >= 0 && index < static_cast<int>(outputs_.size())
               ? outputs_[static_cast<std::size_t>(index)].get()
               : nullptr;
}

bool AudioManager::addInput(std::unique_ptr<AudioIn> channel) {
    // A null channel is refused, as is one past the limit; with the constructor's reserve, pushing
    // never reallocates.
    if (!channel || inputs_.size() >= kMaxChannels) return false;
    inputs_.push_back(std::move(channel));
    return true;
}

bool AudioManager::addOutput(std::unique_ptr<AudioOut> channel) {
    if (!channel || outputs_.size() >= kMaxChannels) return false;
    outputs_.push_back(std::move(channel));
    return true;
}

int AudioManager::getAvailableFrames() {
    // The outputs ask for as much as the most eager of them wants; every input can only lower it.
    int frames = 0;
    // For example, outputs wanting 512 and 256 give 512, and an input holding 300 contiguous
    // frames lowers it to 300. With no outputs the result is 0, so process renders nothing.
    for (auto& out : outputs_) frames = std::max(frames, out->getWantedFrames());
    for (auto& in : inputs_) frames = in->getAvailableFrames(frames);
    return frames;
}

void AudioManager::process() {
    beginBlock();
    const int inputCount = static_cast<int>(inputs_.size());
    const int outputCount = static_cast<int>(outputs_.size());
    int frames = getAvailableFrames();
    // The count is recomputed after each pass, so frames a fifo could not give in one piece are
    // taken by a further pass.
    while (frames >= 1) {
        // Every channel hands out its span first; the pass renders as many frames as the
        // shortest span holds, and every fifo then moves by exactly that many.
        for (int i = 0; i < inputCount; ++i) {
            int got = 0;
            inputs_[static_cast<std::size_t>(i)]->readSpan(frames, inputPointers_[static_cast<std::size_t>(i)], got);
            frames = std::min(frames, got);
        }
        for (int j = 0; j < outputCount; ++j) {
            int got = 0;
            outputs_[static_cast<std::size_t>(j)]->writeSpan(frames, outputPointers_[static_cast<std::size_t>(j)], got);
            frames = std::min(frames, got);
        }
        // Any channel handing out an empty span ends the loop before anything is rendered or
        // moved.
        if (frames < 1) break;
        for (int j = 0; j < outputCount; ++j)
            std::memset(outputPointers_[static_cast<std::size_t>(j)], 0, sizeof(float) * static_cast<std::size_t>(frames));
        audio_.callProcessCallback(inputPointers_.data(), inputCount, outputPointers_.data(), outputCount, frames);
        // Inputs and outputs all move by the same count, which keeps every fifo in step for the
        // next pass.
        for (int i = 0; i < inputCount; ++i) inputs_[static_cast<std::size_t>(i)]->consumeSpan(frames);
        for (int j = 0; j < outputCount; ++j) outputs_[static_cast<std::size_t>(j)]->commitSpan(frames);
        frames = getAvailableFrames();
    }
    endBlock();
}

void AudioManager::beginBlock() {
    for (auto& in : inputs_) in->pullFromDriver();
}

void AudioManager::endBlock() {
    for (auto& out : outputs_) out->pushToDriver();
}

}  // namespace trelmon::standalone
