/*
 * Reads and writes the preset text file. A compile-time table gives each parameter id its key and
 * its line kind: a plain number, a cable source name, or a curve list. writePresetText walks that
 * table in id order and builds each line in a LineWriter, which writes nothing more once a write
 * has failed. readPresetText drives a WordReader through the header words and then through
 * key/value pairs, which readKeyValue sorts by the kind keyToParameter answers; snapping runs only
 * after the whole file is read.
 */
#include "PresetTextFile.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

#include "CCPFileIO.h"
#include "CableParameters.h"
#include "ParameterApplication.h"
#include "ParameterTable.h"
#include "PresetNodes.h"

namespace trelmon {

namespace {

// Curve lists are always written at the full record length, and a larger count read from a file is
// clamped to it.
constexpr int kCurveListLength = kRecordCurvePoints;
// Words are kept up to the store's word limit; a longer one is cut (no key or output name comes
// near that length, so a cut word never names one).
constexpr std::size_t kWordCapacity = 256;

// Ids the table never reaches, and ids with no key or a read-only key, keep the default None entry
// and so get no line; entries are placed by id, so the table's order does not matter.
constexpr std::array<FileLineOfId, kParameterCount> makeFileLines() {
    std::array<FileLineOfId, kParameterCount> lines{};
    for (const ParameterInfo& info : kParameterTable) {
        FileLineOfId line;
        if (info.key && !isReadOnlyKey(info.id)) {
            line.key = info.key;
            line.kind = info.kind == ParameterKind::Cable         ? FileLine::Cable
                        : info.kind == ParameterKind::CurveNotice ? FileLine::Curve
                                                                  : FileLine::Plain;
        }
        lines[static_cast<std::size_t>(info.id)] = line;
    }
    return lines;
}
constexpr std::array<FileLineOfId, kParameterCount> kFileLines = makeFileLines();

// The words of a file after its name lines, with one word of look-back for a curve list cut short.
class WordReader {
public:
    explicit WordReader(CCPFileIO& file) : file_(file) {}

    // A pushed-back word is replayed once without touching the file; otherwise the next word
    // overwrites the buffer, and any answer from readWord other than 0 ends the reading.
    bool next() {
        if (pending_) {
            pending_ = false;
            return true;
        }
        return file_.readWord(word_, sizeof word_) == 0;
    }
    // Only one word of look-back works, because the replayed word is whatever the buffer still
    // holds.
    void pushBack() { pending_ = true; }
    // Drops the rest of the current line, whatever its length.
    void skipLine() {
        char c = 0;
        while (file_.read(&c, 1, 1) > 0)
            if (c == '\n') return;
    }
    const char* word() const { return word_; }
    std::string_view view() const { return word_; }

private:
    CCPFileIO& file_;
    char word_[kWordCapacity] = {};
    bool pending_ = false;
};

// One key and the words of its value. False when the file ended before the value was complete.
bool readKeyValue(WordReader& words, ProgramRecord& record) {
    int id = -1;
    // The kind is 0 or more for a cable (its input), -1 for a plain or unknown key, and -2 or less
    // for a curve.
    const int kind = keyToParameter(words.view(), id);
    if (kind >= 0) {
        if (!words.next()) return false;
        // A cable's value word is an output name, and it is stored as that output's jack index.
        record.setParameter(id, safeParameterValue(id, static_cast<float>(outputJackIndex(words.word()))));
        return true;
    }
    if (kind == -1) {
        if (!words.next()) return false;
        float value = 0.0f;
        // Keys not in the table, and values that are no number, change nothing.
        if (id >= 0 && parseFileNumber(words.view(), value)) record.setParameter(id, safeParameterValue(id, value));
        return true;
    }
    // Maps kind -2 to curve 0 and kind -5 to curve 3.
    const int curve = -2 - kind;
    if (!words.next()) return false;
    float countValue = 0.0f;
    int count = 0;
    // A count word of "3.7" reads 3 points, and "300" reads kCurveListLength points; "0" or a
    // non-number reads none, so the curve is written back unchanged.
    if (parseFileNumber(words.view(), countValue) && countValue >= 1.0f)
        count = countValue >= static_cast<float>(kCurveListLength) ? kCurveListLength : static_cast<int>(countValue);
    std::array<float, kRecordCurvePoints> points{};
    // The points start from the record's current curve, so a short list replaces only its leading
    // points.
    record.readCurve(curve, points.data());
    bool complete = true;
    for (int i = 0; i < count; ++i) {
        if (!words.next()) {
            complete = false;
            break;
        }
        float point = 0.0f;
        if (!parseFileNumber(words.view(), point)) {
            // The list is shorter than its count: this word is the next key.
            words.pushBack();
            break;
        }
        points[static_cast<std::size_t>(i)] = safeCurvePoint(point);
    }
    // Points read before an early end of file are kept; the false result then stops the caller.
    record.writeCurve(curve, points.data());
    return complete;
}

// Builds one line in a string and hands it to the file in a single write; after the first failure,
// every later end() writes nothing.
class LineWriter {
public:
    explicit LineWriter(CCPFileIO& file) : file_(file) {}
    LineWriter& text(std::string_view text) {
        line_.append(text);
        return *this;
    }
    LineWriter& number(float value) {
        char digits[kFileNumberCapacity];
        line_.append(digits, formatFileNumber(value, digits));
        return *this;
    }
    bool ok() const { return !failed_; }
    // Writes the line built so far; false once a write has failed.
    bool end() {
        if (failed_) return false;
        if (file_.write(line_.data(), 1, line_.size()) != 0) failed_ = true;
        line_.clear();
        return !failed_;
    }

private:
    CCPFileIO& file_;
    std::string line_;
    bool failed_ = false;
};

}  // namespace

// For example, 0.5 becomes "5.000000e-01" from to_chars and is then padded to "5.000000e-001"; the
// longest result, "-d.dddddde+ddd", takes 14 characters.
std::size_t formatFileNumber(float value, char (&out)[kFileNumberCapacity]) {
    const double number = std::isfinite(value) ? static_cast<double>(value) : 0.0;
    char scientific[kFileNumberCapacity];
    const auto converted = std::to_chars(scientific, scientific + sizeof scientific, number,
                                         std::chars_format::scientific, 6);
    const std::string_view text(scientific, static_cast<std::size_t>(converted.ptr - scientific));
    // "[-]d.dddddde[+-]dd": the exponent gets three digits.
    const std::size_t e = text.find('e');
    const std::string_view mantissa = text.substr(0, e);
    const char sign = text[e + 1];
    const std::string_view digits = text.substr(e + 2);
    std::size_t length = 0;
    auto put = [&](std::string_view part) {
        std::memcpy(out + length, part.data(), part.size());
        length += part.size();
    };
    put(mantissa);
    put("e");
    put(std::string_view(&sign, 1));
    for (std::size_t pad = digits.size(); pad < 3; ++pad) put("0");
    put(digits);
    out[length] = '\0';
    return length;
}

bool parseFileNumber(std::string_view word, float& value) {
    const char* begin = word.data();
    const char* end = begin + word.size();
    // The '+' is skipped because from_chars rejects a leading '+'; in "++1" and "+-1" the '+'
    // stays, so the parse fails.
    if (begin < end && *begin == '+' && begin + 1 < end && begin[1] != '-' && begin[1] != '+') ++begin;
    double number = 0.0;
    const auto parsed = std::from_chars(begin, end, number, std::chars_format::general);
    if (parsed.ec == std::errc::invalid_argument) return false;
    if (parsed.ec == std::errc::result_out_of_range) {
        // Too large or too small for a double: the sign and the size the text asks for.
        const std::string_view digits(begin, static_cast<std::size_t>(parsed.ptr - begin));
        const std::size_t e = digits.find_first_of("eE");
        // "1e-400" counts as tiny and becomes 0, while "-1e400" becomes -DBL_MAX and is then
        // clamped to -FLT_MAX.
        const bool tiny = e != std::string_view::npos && e + 1 < digits.size() && digits[e + 1] == '-';
        number = tiny ? 0.0 : (*begin == '-' ? -DBL_MAX : DBL_MAX);
    } else if (!std::isfinite(number)) {
        return false;
    }
    // A value inside the double range but beyond the float range saturates, so "1e39" is stored as
    // FLT_MAX.
    value = static_cast<float>(std::clamp(number, -static_cast<double>(FLT_MAX), static_cast<double>(FLT_MAX)));
    return true;
}

FileLineOfId fileLineOf(int id) {
    // An id out of range gets None with a null key, so the caller writes no line for it.
    return isParameterId(id) ? kFileLines[static_cast<std::size_t>(id)] : FileLineOfId{};
}

int keyToParameter(std::string_view key, int& id) {
    id = parameterIdForKey(key);
    const ParameterInfo* info = parameterInfo(id);
    // An unknown key answers -1, just like a plain key, and the caller tells the two apart by id.
    if (!info) return -1;
    if (info->kind == ParameterKind::Cable) return info->input;
    // The first curve-notice id answers -2, and the next ones answer -3, -4 and -5.
    if (info->kind == ParameterKind::CurveNotice) return -2 - (id - kFirstCurveNotice);
    return -1;
}

bool setValueByKey(ProgramRecord& record, std::string_view key, float value) {
    const int id = parameterIdForKey(key);
    if (!isStoredParameter(id)) return false;
    record.setParameter(id, safeParameterValue(id, value));
    return true;
}

void cableLineSource(float storedValue, std::int32_t connected, std::int32_t preWired, char* out, std::size_t size) {
    // A stored value of 5 with connected 5 and pre-wired 5 writes the name for -1; so does any
    // negative stored value.
    const bool patched = storedValue >= 0.0f && connected >= 0 && connected != preWired;
    outputJackName(out, size, patched ? connected : -1);
}

int writePresetText(CCPFileIO& file, const PresetFileNames& names, const Preset* entry, const ProgramRecord& record,
                    const std::int32_t* defaultCables, const ConnectedOutputOf& connectedOutput) {
    LineWriter line(file);
    // The results of the header ends are not checked here; a failure still sets the flag that ok()
    // reports at the end.
    line.text("Nom du fichier      : ").text(names.bank).text("\n").end();
    line.text("Nom de la banque    : ").text(names.subBank).text("\n").end();
    line.text("Nom de l'instrument : ").text(names.preset).text("\n").end();
    if (entry) {
        for (int i = 0; i < entry->getAttributeCount(); ++i) {
            const PresetParam* attribute = entry->getAttribute(i);
            if (!attribute) continue;
            line.text("@ATTR ").text(attribute->getName()).text("=").text(attribute->getValue()).text("\n").end();
        }
    }
    for (int id = 0; id < kParameterCount; ++id) {
        const FileLineOfId what = fileLineOf(id);
        switch (what.kind) {
        case FileLine::None:
            break;
        case FileLine::Plain: {
            float value = record.parameter(id);
            // A non-finite stored value is written as the id's default rather than as the 0 that
            // formatFileNumber would give.
            if (!std::isfinite(value)) value = kDefaultParameterValues[static_cast<std::size_t>(id)];
            line.text(what.key).text(" ").number(value).text("\n").end();
            break;
        }
        case FileLine::Cable: {
            const std::int32_t input = parameterInfo(id)->input;
            // Without a callback, every cable counts as unconnected and is written with the name
            // for -1.
            const std::int32_t connected = connectedOutput ? connectedOutput(input) : kNoCable;
            const std::int32_t preWired = defaultCables ? defaultCables[input] : kNoCable;
            char source[kOutputNameCapacity];
            cableLineSource(record.parameter(id), connected, preWired, source, sizeof source);
            line.text(what.key).text(" ").text(source).text("\n").end();
            break;
        }
        case FileLine::Curve: {
            std::array<float, kRecordCurvePoints> points{};
            record.readCurve(id - kFirstCurveNotice, points.data());
            // The count word is followed by a space before the newline, and each point then takes
            // its own line.
            line.text(what.key).text(" ").number(static_cast<float>(kCurveListLength)).text(" \n").end();
            for (float point : points) line.number(point).text("\n").end();
            break;
        }
        }
    }
    return line.ok() ? 0 : -29;
}

namespace {

// Lines that start with the word "Nom" or with '#' are dropped whole, and "@ATTR" passes its next
// word to the entry. The first word of any other kind ends the header, and from then on only
// key/value pairs follow until the file ends.
void readWords(CCPFileIO& file, ProgramRecord& record, Preset* entry) {
    WordReader words(file);
    if (!words.next()) return;
    bool header = true;
    while (true) {
        if (header) {
            const std::string_view word = words.view();
            if (word == "Nom" || word.starts_with('#')) {
                words.skipLine();
                if (!words.next()) return;
                continue;
            }
            if (word == "@ATTR") {
                if (!words.next()) return;
                // A text the entry refuses (or no entry) is read as a key; the header goes on.
                if (!(entry && entry->parseAttribute(words.view()) == 0) && !readKeyValue(words, record)) return;
                if (!words.next()) return;
                continue;
            }
            header = false;
        }
        if (!readKeyValue(words, record)) return;
        if (!words.next()) return;
    }
}

}  // namespace

void readPresetText(CCPFileIO& file, ProgramRecord& record, Preset* entry) {
    readWords(file, record, entry);
    // Snapping runs after reading, so it always sees the last value each key had in the file.
    snapStoredValues(record);
}

}  // namespace trelmon
