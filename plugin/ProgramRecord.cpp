/*
 * Holds one program as a flat array of 32-bit words that several threads share. Every read and
 * write goes through `loadWord` and `storeWord`, and every change sits inside a `WriteScope` so
 * that `snapshot` can tell whether a copy overlapped one. Texts, curves and whole-record copies
 * are moved word by word, and text bytes pass through a local buffer. `writeDefaultProgram` builds
 * the default program from these same writers inside one outer bracket.
 */
#include "ProgramRecord.h"

#include <algorithm>
#include <cstring>

namespace trelmon {

namespace {

struct TextPlace {
    std::size_t byte;
    std::size_t size;
};

// ProgramName, and any value not listed, gives the name field.
constexpr TextPlace placeOf(RecordText field) {
    switch (field) {
    case RecordText::Header:
        return {kRecordHeaderByte, kRecordHeaderSize};
    case RecordText::Location:
        return {kRecordLocationByte, kRecordLocationSize};
    case RecordText::ProgramName:
        break;
    }
    return {kRecordNameByte, kRecordNameSize};
}

// Sized for the largest field: the header is 32 bytes, the location 64 and the name 48, so the
// local buffers of readText and writeText always hold a whole field.
constexpr std::size_t kLargestText = 64;
static_assert(kRecordHeaderSize <= kLargestText && kRecordLocationSize <= kLargestText &&
              kRecordNameSize <= kLargestText);

// An out-of-range index is clamped rather than rejected: curve 2 starts at 1076 + 2 × 4 × 255 =
// 3116, and curve 7 is treated as curve 3, at 4136.
std::size_t curveByte(int curve) {
    const int k = std::clamp(curve, 0, kRecordCurveCount - 1);
    return kRecordCurvesByte + static_cast<std::size_t>(k) * 4 * kRecordCurvePoints;
}

}  // namespace

float ProgramRecord::parameter(int id) const noexcept {
    // Ids with no stored word read as 0 instead of indexing the record.
    if (!isStoredParameter(id)) return 0.0f;
    return loadFloat(static_cast<std::size_t>(parameterInfo(id)->byte));
}

void ProgramRecord::setParameter(int id, float value) noexcept {
    if (!isStoredParameter(id)) return;
    const std::size_t byte = static_cast<std::size_t>(parameterInfo(id)->byte);
    // A program re-applied stores every value again: one that is there already is no change.
    if (loadWord(byte / 4) == std::bit_cast<std::uint32_t>(value)) return;
    storeFloat(byte, value);
}

std::size_t ProgramRecord::readText(RecordText field, char* out, std::size_t outSize) const noexcept {
    if (!out || outSize == 0) return 0;
    const TextPlace place = placeOf(field);
    char text[kLargestText];
    // The field is read one atomic word at a time into the local buffer and only then scanned, so
    // the scan works on a stable copy.
    for (std::size_t w = 0; w < place.size / 4; ++w) {
        const std::uint32_t word = loadWord(place.byte / 4 + w);
        std::memcpy(text + 4 * w, &word, 4);
    }
    std::size_t length = 0;
    while (length < place.size && text[length] != 0) ++length;
    // The copy is bounded both by the field and by the caller: a 48-byte name read into a 10-byte
    // buffer gives at most 9 characters plus the terminator.
    length = std::min(length, outSize - 1);
    std::memcpy(out, text, length);
    out[length] = 0;
    return length;
}

void ProgramRecord::writeText(RecordText field, std::string_view text) noexcept {
    WriteScope scope(*this);
    const TextPlace place = placeOf(field);
    // The zeroed buffer and the cut to size - 1 mean the field always ends in at least one zero
    // byte, and old text past the new end is cleared.
    char bytes[kLargestText] = {};
    const std::size_t length = std::min(text.size(), place.size - 1);
    std::memcpy(bytes, text.data(), length);
    for (std::size_t w = 0; w < place.size / 4; ++w) {
        std::uint32_t word;
        std::memcpy(&word, bytes + 4 * w, 4);
        storeWord(place.byte / 4 + w, word);
    }
}

void ProgramRecord::readCurve(int curve, float* points) const noexcept {
    if (!points) return;
    const std::size_t first = curveByte(curve) / 4;
    for (int i = 0; i < kRecordCurvePoints; ++i)
        points[i] = std::bit_cast<float>(loadWord(first + static_cast<std::size_t>(i)));
}

void ProgramRecord::writeCurve(int curve, const float* points) noexcept {
    if (!points) return;
    WriteScope scope(*this);
    const std::size_t first = curveByte(curve) / 4;
    for (int i = 0; i < kRecordCurvePoints; ++i)
        storeWord(first + static_cast<std::size_t>(i), std::bit_cast<std::uint32_t>(points[i]));
}

void ProgramRecord::copyTo(unsigned char* bytes) const noexcept {
    if (!bytes) return;
    for (std::size_t w = 0; w < kProgramRecordWords; ++w) {
        const std::uint32_t word = loadWord(w);
        std::memcpy(bytes + 4 * w, &word, 4);
    }
}

// Answers false when a change was open or began during the copy, so the caller must retry.
bool ProgramRecord::snapshot(unsigned char* bytes) const noexcept {
    if (!bytes) return false;
    // Ended is read before begun: equal counts then mean that every change begun so far has ended.
    const std::uint32_t ended = writesEnded_.load(std::memory_order_seq_cst);
    const std::uint32_t begun = writesBegun_.load(std::memory_order_seq_cst);
    if (begun != ended) return false;
    copyTo(bytes);
    // If begun is unchanged after the copy, no change started while the words were being read.
    return writesBegun_.load(std::memory_order_seq_cst) == begun;
}

void ProgramRecord::copyFrom(const unsigned char* bytes, std::size_t size) noexcept {
    if (!bytes) return;
    WriteScope scope(*this);
    // The chunk is cut to the record's size. For example, 5270 bytes give 1317 whole words and a
    // tail of 2 bytes.
    size = std::min(size, kProgramRecordSize);
    const std::size_t whole = size / 4;
    for (std::size_t w = 0; w < whole; ++w) {
        std::uint32_t word;
        std::memcpy(&word, bytes + 4 * w, 4);
        storeWord(w, word);
    }
    if (const std::size_t tail = size % 4) {
        // A chunk that ends inside a word replaces only its own bytes of it.
        std::uint32_t word = loadWord(whole);
        // Little-endian layout means the tail bytes overwrite the low bytes of word `whole`, and
        // the rest of that word keeps its old value.
        std::memcpy(&word, bytes + 4 * whole, tail);
        storeWord(whole, word);
    }
}

void ProgramRecord::copyFrom(const ProgramRecord& other) noexcept {
    WriteScope scope(*this);
    // The other record is read word by word without a snapshot, so a change to it during the copy
    // can land partly.
    for (std::size_t w = 0; w < kProgramRecordWords; ++w) storeWord(w, other.loadWord(w));
}

void ProgramRecord::publishChanges(const ProgramRecord& next, const ProgramRecord& base) noexcept {
    WriteScope scope(*this);
    for (std::size_t w = 0; w < kProgramRecordWords; ++w) {
        const std::uint32_t word = next.loadWord(w);
        // Words equal to the base are not stored, so a value another thread wrote there since the
        // base was taken survives.
        if (word != base.loadWord(w)) storeWord(w, word);
    }
}

bool ProgramRecord::soundsAs(const ProgramRecord& other) const noexcept {
    // The range covers words 9 to 1288: the parameters and curves. It excludes the version,
    // header, location, name and MIDI channel.
    for (std::size_t w = kRecordParametersByte / 4; w < kRecordLocationByte / 4; ++w)
        if (loadWord(w) != other.loadWord(w)) return false;
    return true;
}

void writeDefaultProgram(ProgramRecord& record) noexcept {
    // The outer bracket makes the nested brackets of every writer below count as one change, so a
    // snapshot sees either none of the default program or all of it.
    ProgramRecord::WriteScope scope(record);
    record.storeFloat(kRecordVersionByte, kRecordVersion);
    record.writeText(RecordText::Header, kRecordHeaderText);
    record.writeText(RecordText::ProgramName, kDefaultProgramName);
    // Value-initialised, so every point of each curve becomes 0.0f.
    const std::array<float, kRecordCurvePoints> flat{};
    for (int k = 0; k < kRecordCurveCount; ++k) record.writeCurve(k, flat.data());
    for (const ParameterInfo& info : kParameterTable)
        if (hasDefaultValue(info)) record.setParameter(info.id, info.defaultValue);
}

}  // namespace trelmon
