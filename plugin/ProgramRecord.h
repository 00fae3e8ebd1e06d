// The whole sound state of an instance in one flat block of 5272 bytes: the stored parameter
// values, the four tracking curves, the preset location text, the program name and the MIDI
// channel. Hosts keep these bytes in their projects, so the layout is a stored format, fixed
// byte for byte (little-endian, IEEE-754 float32).
//
// Several threads read and write the record at once (the host's parameter and chunk threads, the
// editor, the audio thread for MIDI controllers), so every access goes through atomic loads and
// stores of its 32-bit words; texts are copied word by word too. Relaxed order is enough for the
// words themselves: each is a value of its own. Every change is bracketed by two counters, so a
// whole copy (the chunk a host fetches) can tell whether a change overlapped it and try again:
// a copy that `snapshot` accepts is the record as it stood at one moment.
#pragma once

#include <array>
#include <atomic>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "ParameterTable.h"

namespace trelmon {

static_assert(std::endian::native == std::endian::little, "the record is stored little-endian");

inline constexpr std::size_t kProgramRecordSize = 5272;
inline constexpr std::size_t kProgramRecordWords = kProgramRecordSize / 4;

// Layout.
inline constexpr std::size_t kRecordVersionByte = 0;
inline constexpr std::size_t kRecordHeaderByte = 4;
inline constexpr std::size_t kRecordHeaderSize = 32;
inline constexpr std::size_t kRecordParametersByte = 36;
inline constexpr std::size_t kRecordParameterWords = 260;
inline constexpr std::size_t kRecordCurvesByte = 1076;
inline constexpr int kRecordCurveCount = 4;
inline constexpr int kRecordCurvePoints = 255;
inline constexpr std::size_t kRecordLocationByte = 5156;
inline constexpr std::size_t kRecordLocationSize = 64;
inline constexpr std::size_t kRecordNameByte = 5220;
inline constexpr std::size_t kRecordNameSize = 48;
inline constexpr std::size_t kRecordMidiChannelByte = 5268;

static_assert(kRecordParametersByte + 4 * kRecordParameterWords == kRecordCurvesByte);
static_assert(kRecordCurvesByte + 4 * kRecordCurveCount * kRecordCurvePoints == kRecordLocationByte);
static_assert(kRecordMidiChannelByte + 4 == kProgramRecordSize);

inline constexpr float kRecordVersion = 1.0f;
inline constexpr std::string_view kRecordHeaderText = "Trelmonv V1.0";
inline constexpr std::string_view kDefaultProgramName = "defaut";

enum class RecordText { Header, Location, ProgramName };

class ProgramRecord {
public:
    ProgramRecord() = default;
    ProgramRecord(const ProgramRecord&) = delete;
    ProgramRecord& operator=(const ProgramRecord&) = delete;

    // Brackets a run of changes that belongs together (storeWord calls, a preset replacing the
    // program); brackets nest. Every writing operation below brackets itself, except storeWord.
    class WriteScope {
    public:
        explicit WriteScope(ProgramRecord& record) noexcept : record_(record) { record_.beginWrite(); }
        ~WriteScope() { record_.endWrite(); }
        WriteScope(const WriteScope&) = delete;
        WriteScope& operator=(const WriteScope&) = delete;

    private:
        ProgramRecord& record_;
    };

    // Words and the change counts are sequentially consistent, so a copy that saw any word of a
    // change also sees the count that announced it (on x86 a load costs no more than a plain one).
    std::uint32_t loadWord(std::size_t index) const noexcept {
        return std::atomic_ref<std::uint32_t>(words_[index]).load(std::memory_order_seq_cst);
    }
    // One word, not bracketed: a caller that others may copy from holds a WriteScope around it.
    void storeWord(std::size_t index, std::uint32_t word) noexcept {
        std::atomic_ref<std::uint32_t>(words_[index]).store(word, std::memory_order_seq_cst);
    }
    // The float at a word-aligned byte offset inside the record.
    float loadFloat(std::size_t byte) const noexcept { return std::bit_cast<float>(loadWord(byte / 4)); }
    void storeFloat(std::size_t byte, float value) noexcept {
        WriteScope scope(*this);
        storeWord(byte / 4, std::bit_cast<std::uint32_t>(value));
    }

    // The stored value of a parameter; 0 for the curve notices and ids outside 0 to 264.
    float parameter(int id) const noexcept;
    // Writes the value word of a parameter as it is; ids without a word are left alone.
    void setParameter(int id, float value) noexcept;

    float midiChannel() const noexcept { return loadFloat(kRecordMidiChannelByte); }
    void setMidiChannel(float channel) noexcept { storeFloat(kRecordMidiChannelByte, channel); }

    // A bounded, terminated copy of a text field: at most outSize - 1 characters, and never more
    // than the field holds before its first zero (or its end, when a chunk left it unterminated).
    // Answers the length copied.
    std::size_t readText(RecordText field, char* out, std::size_t outSize) const noexcept;
    // Writes the text cut to the field's size less one, and zeros the rest of the field.
    void writeText(RecordText field, std::string_view text) noexcept;

    // Tracking curve k (0 to 3): 255 points.
    void readCurve(int curve, float* points) const noexcept;
    void writeCurve(int curve, const float* points) noexcept;

    // The whole record as bytes, word by word (changes may land while it copies).
    void copyTo(unsigned char* bytes) const noexcept;
    // The whole record as it stood at one moment: false, with the bytes to be thrown away, when a
    // change was under way or landed while it copied.
    bool snapshot(unsigned char* bytes) const noexcept;
    // Replaces the first `size` bytes of the record (at most the whole record) with these.
    void copyFrom(const unsigned char* bytes, std::size_t size) noexcept;
    // Makes this record a word-for-word copy of another.
    void copyFrom(const ProgramRecord& other) noexcept;
    // Publishes a record built aside: every word in which `next` differs from `base` (the copy of
    // this record that `next` was built from) is stored, one atomic word at a time, inside one
    // bracket. A reader meanwhile sees each word as it was or as `next` has it, a whole copy sees
    // the record before or after, and a word that `next` leaves alone keeps whatever another
    // thread stored in it meanwhile.
    void publishChanges(const ProgramRecord& next, const ProgramRecord& base) noexcept;
    // Whether another record holds the same parameter values and curves: the same sound,
    // whatever its location, name and MIDI channel.
    bool soundsAs(const ProgramRecord& other) const noexcept;

private:
    void beginWrite() noexcept { writesBegun_.fetch_add(1, std::memory_order_seq_cst); }
    void endWrite() noexcept { writesEnded_.fetch_add(1, std::memory_order_seq_cst); }

    alignas(std::atomic_ref<std::uint32_t>::required_alignment) mutable std::array<std::uint32_t, kProgramRecordWords> words_{};
    std::atomic<std::uint32_t> writesBegun_{0};
    std::atomic<std::uint32_t> writesEnded_{0};
};

namespace program_record_detail {
constexpr std::array<float, kParameterCount> makeDefaultValues() {
    std::array<float, kParameterCount> values{};
    for (const ParameterInfo& info : kParameterTable)
        if (hasDefaultValue(info)) values[static_cast<std::size_t>(info.id)] = info.defaultValue;
    return values;
}
}  // namespace program_record_detail

// The default program's value of each id (the table's column); 0 for the ids it leaves alone
// (the preset selection, the MIDI channel) and for the curve notices. A value that is not a number
// is replaced by this.
inline constexpr std::array<float, kParameterCount> kDefaultParameterValues =
    program_record_detail::makeDefaultValues();

// The default program: version, header text, name "defaut", four flat curves and the default
// value of every parameter that has one. The preset selection, the MIDI channel and the location
// text keep what they hold.
void writeDefaultProgram(ProgramRecord& record) noexcept;

}  // namespace trelmon
