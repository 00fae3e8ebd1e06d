/*
 * Keeps float samples in one allocation as an index pair: read_ chases write_, and the fill is the
 * distance between them modulo size. readSpan, writeSpan and readInto move an index by whatever
 * count they are given. peekReadSpan and peekWriteSpan hand out one contiguous piece without
 * moving anything; consumeRead and commitWrite then move the index, bounded by the fill or the
 * free room. compact rotates the storage so that a wrapped readable region starts at 0.
 */
#include "SampleFifo.h"

#include <algorithm>
#include <cmath>

namespace trelmon::standalone {

void SampleFifo::resize(int size, int preFill) {
    release();
    if (size <= 0) return;
    buffer_ = std::make_unique<float[]>(static_cast<std::size_t>(size));  // zeroed: silence
    size_ = size;
    read_ = 0;
    // Write is kept below size, so the pre-fill never makes the ring look empty: preFill 10 in a
    // ring of 8 queues 7.
    write_ = std::clamp(preFill, 0, size - 1);
}

void SampleFifo::release() {
    buffer_.reset();
    size_ = 0;
    read_ = 0;
    write_ = 0;
}

int SampleFifo::getFill() const {
    if (!buffer_) return 0;
    // Wrapped case: size 8, read 6 and write 2 give 8 - 6 + 2 = 4 frames.
    return write_ >= read_ ? write_ - read_ : size_ - read_ + write_;
}

int SampleFifo::getContiguousReadable() const {
    return write_ < read_ ? size_ - read_ : write_ - read_;
}

int SampleFifo::getContiguousWritable() const {
    return write_ >= read_ ? size_ - write_ : read_ - write_;
}

int SampleFifo::clampCount(int n) const {
    return std::clamp(n, 0, size_);
}

bool SampleFifo::readSpan(int n, float*& first, int& firstCount, float*& second, int& secondCount) {
    if (!buffer_) {
        first = second = nullptr;
        firstCount = secondCount = 0;
        return false;
    }
    n = clampCount(n);
    first = buffer_.get() + read_;
    firstCount = std::min(n, size_ - read_);
    second = buffer_.get();
    secondCount = n - firstCount;
    // The modulo wraps the index: read 6 plus 4 frames in a ring of 8 ends at 2, with pieces of 2
    // and 2.
    read_ = (read_ + n) % size_;
    return true;
}

bool SampleFifo::writeSpan(int n, float*& first, int& firstCount, float*& second, int& secondCount) {
    if (!buffer_) {
        first = second = nullptr;
        firstCount = secondCount = 0;
        return false;
    }
    n = clampCount(n);
    first = buffer_.get() + write_;
    firstCount = std::min(n, size_ - write_);
    second = buffer_.get();
    secondCount = n - firstCount;
    write_ = (write_ + n) % size_;
    return true;
}

void SampleFifo::readInto(float* destination, int n) {
    float* first;
    float* second;
    int firstCount;
    int secondCount;
    if (!readSpan(n, first, firstCount, second, secondCount)) return;
    std::copy_n(first, firstCount, destination);
    std::copy_n(second, secondCount, destination + firstCount);
}

void SampleFifo::readInterleaved16(std::int16_t* destination, int firstSlot, int n) {
    if (!buffer_) return;
    std::int16_t* slot = destination + firstSlot;
    for (int i = 0; i < n; ++i) {
        const float sample = buffer_[static_cast<std::size_t>(read_)];
        // The samples come clipped; a value outside [-1, 1] or NaN still converts without overflow.
        const float bounded = std::isnan(sample) ? 0.0f : std::clamp(sample, -1.0f, 1.0f);
        *slot = static_cast<std::int16_t>(bounded * 32767.0f);
        slot += 2;
        read_ = (read_ + 1) % size_;
    }
}

bool SampleFifo::compact() {
    if (!buffer_) return true;
    if (read_ == write_) {
        read_ = write_ = 0;
        return true;
    }
    if (read_ <= write_) return true;
    // One rotation puts the readable frames at the start, in order.
    const int fill = getFill();
    // With size 8, read 6 and write 2, frames 6, 7, 0 and 1 move to 0 to 3, and write becomes 4.
    std::rotate(buffer_.get(), buffer_.get() + read_, buffer_.get() + size_);
    read_ = 0;
    write_ = fill;
    return true;
}

bool SampleFifo::makeReadableContiguous(int n) {
    if (n > 0 && getContiguousReadable() >= n) return true;
    while (!compact()) {
    }
    return getContiguousReadable() >= n;
}

int SampleFifo::peekReadSpan(int wanted, float*& span) {
    span = nullptr;
    if (!buffer_ || wanted <= 0) return 0;
    span = buffer_.get() + read_;
    return std::min(wanted, getContiguousReadable());
}

int SampleFifo::peekWriteSpan(int wanted, float*& span) {
    span = nullptr;
    if (!buffer_ || wanted <= 0) return 0;
    span = buffer_.get() + write_;
    // One slot stays free: with fill 4 in a ring of 8 the room is 3, even though 4 frames lie
    // contiguous before read.
    const int room = size_ - 1 - getFill();
    return std::max(0, std::min({wanted, getContiguousWritable(), room}));
}

void SampleFifo::consumeRead(int frames) {
    if (!buffer_ || frames <= 0) return;
    // A count above the fill is cut down to it, so reading never passes write.
    read_ = (read_ + std::min(frames, getFill())) % size_;
}

void SampleFifo::commitWrite(int frames) {
    if (!buffer_ || frames <= 0) return;
    write_ = (write_ + std::min(frames, size_ - 1 - getFill())) % size_;
}

}  // namespace trelmon::standalone
