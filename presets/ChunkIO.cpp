/*
 * Builds and parses one tagged record at a time in fixed member buffers. setTag and setPayload (or
 * setCountPayload) fill the record, attach binds the CCPFileIO, and writeRecord sends the tag, two
 * length bytes and the payload in that order. readRecord refills the same tag, length and payload
 * buffers from the file, and getPayload or getPayloadInt then read them back. Only the last record
 * is kept: each read or set replaces the one before.
 */
#include "ChunkIO.h"

#include <charconv>
#include <cstring>

#include "CCPFileIO.h"

namespace trelmon {

std::string formatCount(int count) {
    char digits[16];
    // Widening to long long lets INT_MIN be negated without overflow, and its 10 digits fit in the
    // buffer.
    const long long value = count;
    const unsigned long long magnitude = value < 0 ? static_cast<unsigned long long>(-value) : static_cast<unsigned long long>(value);
    const auto result = std::to_chars(digits, digits + sizeof digits, magnitude);
    std::string text(digits, result.ptr);
    // Padding comes before the sign: -5 gives magnitude 5, text "5", then "05", then "-05".
    if (text.size() < 2) text.insert(0, 2 - text.size(), '0');
    return count < 0 ? "-" + text : text;
}

ChunkIO::ChunkIO() = default;

int ChunkIO::setTag(const char* text) {
    if (!text) return -1;
    // Up to four characters; a shorter text leaves zero bytes.
    const std::size_t length = ::strnlen(text, 4);
    std::memset(tag_, 0, sizeof tag_);
    std::memcpy(tag_, text, length);
    return 0;
}

int ChunkIO::setPayload(const void* bytes, std::size_t length) {
    if (!bytes && length > 0) return -1;
    if (length > kMaxPayload) return -6;
    if (length > 0) std::memcpy(payload_, bytes, length);
    length_ = static_cast<std::uint16_t>(length);
    // payload_ has one byte beyond kMaxPayload, so the terminator fits even at length 512.
    payload_[length] = '\0';
    return 0;
}

int ChunkIO::setCountPayload(int count) { return setPayload(formatCount(count)); }

int ChunkIO::attach(CCPFileIO* file) {
    // The pointer is stored before the null check, so attach(nullptr) also unbinds any earlier
    // file.
    file_ = file;
    if (!file) return -1;
    return file->getState() == 0 ? 0 : -8;
}

int ChunkIO::writeRecord() {
    if (!file_) return -1;
    if (length_ == 0) return -3;
    std::memcpy(scratch_, tag_, 4);
    // The length is big-endian: 300 (0x012C) is stored as the bytes 0x01 and 0x2C.
    scratch_[4] = static_cast<unsigned char>(length_ >> 8);
    scratch_[5] = static_cast<unsigned char>(length_ & 0xFF);
    if (file_->write(scratch_, 1, 4) != 0) return -3;
    if (file_->write(scratch_ + 4, 1, 1) != 0 || file_->write(scratch_ + 5, 1, 1) != 0) return -3;
    if (file_->write(payload_, length_, 1) != 0) return -3;
    return 0;
}

int ChunkIO::readRecord(const char* expectedTag) {
    if (!file_) return -1;
    if (file_->read(scratch_, 1, 4) != 4) return -2;
    std::memcpy(tag_, scratch_, 4);
    // This is set before the length is checked, so it reflects this tag even when the rest of the
    // record fails to read. A null expectedTag never matches.
    tagMatched_ = expectedTag && std::strncmp(tag_, expectedTag, 4) == 0;
    if (file_->read(scratch_ + 4, 1, 2) != 2) return -2;
    const unsigned length = scratch_[4] * 256u + scratch_[5];
    // On -6 here the payload bytes stay unread in the file, and length_ keeps its old value.
    if (length > kMaxPayload) return -6;
    if (length == 0) return -2;
    if (file_->read(payload_, 1, length) != static_cast<int>(length)) return -2;
    length_ = static_cast<std::uint16_t>(length);
    payload_[length] = '\0';
    return 0;
}

int ChunkIO::getPayload(std::string& text) const {
    text.assign(payload_, length_);
    return 0;
}

int ChunkIO::getPayloadInt(int& number) const {
    const char* begin = payload_;
    const char* end = payload_ + length_;
    // from_chars takes no '+' sign, so one is skipped here: "+12" gives 12, while "+" alone leaves
    // begin at end and fails.
    if (begin != end && *begin == '+') ++begin;
    int value = 0;
    const auto result = std::from_chars(begin, end, value);
    // Out-of-range values, trailing text such as "12 " and an empty payload all give -5, and
    // number is left untouched.
    if (result.ec != std::errc() || result.ptr != end || begin == end) return -5;
    number = value;
    return 0;
}

int ChunkIO::flush() { return file_ ? file_->flush() : 0; }

}  // namespace trelmon
