// A ring of float samples of one audio channel, between a device and the host's process loop.
// Read equal to write means empty, so a ring of size frames holds at most size - 1 of them.
// Sized on the GUI thread while the device is stopped; afterwards only the audio thread uses it.
#pragma once

#include <cstdint>
#include <memory>

namespace trelmon::standalone {

class SampleFifo {
public:
    SampleFifo() = default;
    SampleFifo(const SampleFifo&) = delete;
    SampleFifo& operator=(const SampleFifo&) = delete;

    // size frames of silence with preFill of them queued; size 0 leaves no buffer.
    void resize(int size, int preFill);
    void release();

    bool hasBuffer() const { return buffer_ != nullptr; }
    int size() const { return size_; }
    int readIndex() const { return read_; }
    int writeIndex() const { return write_; }

    int getFill() const;
    int getContiguousReadable() const;
    int getContiguousWritable() const;

    // The n frames at the read (write) index in up to two pieces: first count frames at first,
    // the rest at the buffer's start; the index advances by n. False without a buffer.
    bool readSpan(int n, float*& first, int& firstCount, float*& second, int& secondCount);
    bool writeSpan(int n, float*& first, int& firstCount, float*& second, int& secondCount);

    // Copies n frames out and advances the read index.
    void readInto(float* destination, int n);
    // Each of n frames as sample x 32767 (truncated) into every second 16-bit slot from first on.
    void readInterleaved16(std::int16_t* destination, int firstSlot, int n);

    // One rotation step towards a contiguous readable span; true when the readable frames are
    // contiguous (an empty ring starts again at 0).
    bool compact();
    // Whether n frames can be read in one piece, compacting first when they cannot yet.
    bool makeReadableContiguous(int n);

    // The process loop's spans: a pointer to up to wanted frames in one piece, without moving any
    // index; the caller moves the index by the frames it used with consumeRead / commitWrite.
    // A write span never lets the ring fill up to the point where it would read as empty.
    int peekReadSpan(int wanted, float*& span);
    int peekWriteSpan(int wanted, float*& span);
    void consumeRead(int frames);
    void commitWrite(int frames);

private:
    int clampCount(int n) const;

    std::unique_ptr<float[]> buffer_;
    int size_ = 0;
    int read_ = 0;
    int write_ = 0;
};

}  // namespace trelmon::standalone
