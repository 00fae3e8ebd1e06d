// One input and one output channel of an open audio driver, each with its sample fifo between the
// driver and the process loop. A back-end derives one class of each kind.
//
// The process loop takes spans in two steps: a channel hands out a span without moving its fifo
// (readSpan / writeSpan), and once the loop knows how many frames every channel could give, it
// moves each fifo by exactly the frames that were used (consumeSpan / commitSpan). A channel that
// hands out fewer frames than asked therefore never leaves the others out of step.
#pragma once

#include <string>

#include "SampleFifo.h"

namespace trelmon::standalone {

class AudioIn {
public:
    AudioIn(int channelIndex, std::string name) : channelIndex_(channelIndex), name_(std::move(name)) {}
    virtual ~AudioIn() = default;
    AudioIn(const AudioIn&) = delete;
    AudioIn& operator=(const AudioIn&) = delete;

    // Called on the GUI thread while the driver is stopped; 0 or a HostError.
    virtual int start() = 0;
    virtual int stop() = 0;
    // Sizes the fifo for the driver's block.
    virtual int prepare(int blockFrames) = 0;
    // Frees the fifo.
    virtual int release() = 0;
    virtual bool isReady(int a, int b) = 0;
    // Audio thread: at most wanted, never more than the fifo holds in one piece.
    virtual int getAvailableFrames(int wanted);
    // Audio thread: a span of up to frames readable frames in one piece; the fifo does not move.
    virtual int readSpan(int frames, float*& span, int& got);
    // Audio thread: the loop used this many frames of the span last handed out.
    virtual void consumeSpan(int frames);
    // Copies frames out of the fifo with the channel's gain and keeps its peak.
    virtual int readWithGain(int frames, float* destination);
    // Audio thread, at the start of every pass: takes the driver's new input into the fifo.
    virtual int pullFromDriver() = 0;
    virtual int getBlockFrames() = 0;

    int channelIndex() const { return channelIndex_; }
    const std::string& name() const { return name_; }
    SampleFifo& fifo() { return fifo_; }
    float peak() const { return peak_; }
    void setTargetGain(float gain) { targetGain_ = gain; }

protected:
    int channelIndex_;
    std::string name_;
    float currentGain_ = 1.0f;
    float targetGain_ = 1.0f;
    float peak_ = 0.0f;
    SampleFifo fifo_;
};

class AudioOut {
public:
    AudioOut(int channelIndex, std::string name) : channelIndex_(channelIndex), name_(std::move(name)) {}
    virtual ~AudioOut() = default;
    AudioOut(const AudioOut&) = delete;
    AudioOut& operator=(const AudioOut&) = delete;

    virtual int prepare(int blockFrames) = 0;
    virtual int release() = 0;
    virtual int start() = 0;
    virtual int stop() = 0;
    // Audio thread: the frames this channel wants the loop to render now.
    virtual int getWantedFrames() = 0;
    // Audio thread: a span of up to frames writable frames in one piece; the fifo does not move.
    // The base hands out the fifo's span, never filling it to where it would read as empty.
    virtual int writeSpan(int frames, float*& span, int& got);
    // Audio thread: the loop rendered this many frames into the span last handed out.
    virtual void commitSpan(int frames);
    // Audio thread, at the end of every pass: hands the rendered frames to the driver.
    virtual void pushToDriver() {}

    int channelIndex() const { return channelIndex_; }
    const std::string& name() const { return name_; }
    SampleFifo& fifo() { return fifo_; }

protected:
    int channelIndex_;
    std::string name_;
    SampleFifo fifo_;
};

}  // namespace trelmon::standalone
