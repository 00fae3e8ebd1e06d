// Reads and writes the tagged records of the bank files and the tree cache: a 4-byte tag, a
// 2-byte big-endian length (1 to 512) and that many bytes of text, one record after the other.
// Codes: -1 no file or absent argument, -2 a record not read whole (an empty payload included),
// -3 a part of a record not written, -5 a count payload that is not a decimal number,
// -6 a length above 512, -8 a file that is not open.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace trelmon {

class CCPFileIO;

inline constexpr std::size_t kMaxPayload = 512;

class ChunkIO {
public:
    ChunkIO();

    // The first four characters of the text become the tag of the next record.
    int setTag(const char* text);
    // Copies the payload of the next record; -6 above 512 bytes (nothing changes).
    int setPayload(const void* bytes, std::size_t length);
    int setPayload(std::string_view text) { return setPayload(text.data(), text.size()); }
    // A count as the text "%.2d" (at least two digits).
    int setCountPayload(int count);
    // Binds the file; -8 when it is not open (it is bound all the same).
    int attach(CCPFileIO* file);
    // Writes tag, length and payload. An empty payload is refused with -3 before anything is
    // written, so no record is ever left half in a file.
    int writeRecord();
    // Reads one record and notes whether its tag was the expected one.
    int readRecord(const char* expectedTag);
    bool tagMatched() const { return tagMatched_; }
    // The payload of the last record read (or set), exactly.
    int getPayload(std::string& text) const;
    // The payload read as a whole decimal integer of the int range: -5 for any other text.
    int getPayloadInt(int& number) const;
    int flush();

    std::string_view tag() const { return std::string_view(tag_, 4); }
    std::uint16_t length() const { return length_; }

private:
    char tag_[4] = {0, 0, 0, 0};
    std::uint16_t length_ = 0;
    unsigned char scratch_[6] = {};
    CCPFileIO* file_ = nullptr;
    bool tagMatched_ = false;
    char payload_[kMaxPayload + 1] = {};
};

// "%.2d": 5 is "05", 12 is "12", 100 is "100", -5 is "-05".
std::string formatCount(int count);

}  // namespace trelmon
