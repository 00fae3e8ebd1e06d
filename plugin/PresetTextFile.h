// The preset text file "Parametres": three name lines, the preset's "@ATTR" lines, then one line
// per stored parameter with its key and value (cords by output name, tracking curves as a count
// and 255 points). After the name lines the file is a sequence of words whatever the line breaks:
// the bank files carry it as name/value pairs and write it back one pair a line.
//
// Numbers are written as C's "%e" on the platform the format comes from writes them: one digit,
// the point, six digits, 'e', a sign and a three-digit exponent ("5.000000e-001"), always with a
// '.' whatever the locale; they are formatted and parsed here without any locale.
//
// This module knows the format only; where a file lives and what a load does to the instance is
// the preset session's business (PluginPresetSession::readPresetFile and writeParametresFile).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

#include "ProgramRecord.h"

namespace trelmon {

class CCPFileIO;
class Preset;

// --- Numbers ---------------------------------------------------------------------------------

// Room for any number in the file's form with its terminating zero.
inline constexpr std::size_t kFileNumberCapacity = 24;
// Writes the number in the file's form and answers its length; a value that is not finite is
// written as 0, so nothing unreadable ever reaches a file.
std::size_t formatFileNumber(float value, char (&out)[kFileNumberCapacity]);
// The number a word starts with (an optional sign, digits with '.', an optional exponent), as the
// file layer reads numbers: the leading number counts, the rest of the word is ignored. False for
// a word that does not start with a number or whose number is not finite ("nan", "inf"). Values
// beyond the float range saturate; values too small for it become 0.
bool parseFileNumber(std::string_view word, float& value);

// --- Keys ------------------------------------------------------------------------------------

// What the file holds for one parameter id.
enum class FileLine : std::uint8_t {
    None,   // no line: ids without a key (114, 115, 166-168, 173, 176, 264) and the selection
            // ids 256-258, whose keys are read but never written
    Plain,  // "KEY value"
    Cable,  // "KEY OUTPUT_NAME" or "KEY None"
    Curve,  // "KEY 255 " and 255 point lines
};
struct FileLineOfId {
    FileLine kind = FileLine::None;
    const char* key = nullptr;
};
FileLineOfId fileLineOf(int id);

// The id a key names (-1 for a key not in the table, compared whole and case-sensitively) and
// what its value is: the InputId for a cable key, -2 to -5 for the keys of curves 1 to 4, -1 for
// every other key and for a key not in the table.
int keyToParameter(std::string_view key, int& id);
// Stores the value, made safe as setParameter would store it, at the key's word of the record; a
// key that names no stored value (not in the table, or a curve key) changes nothing and answers
// false.
bool setValueByKey(ProgramRecord& record, std::string_view key, float value);

// The output name written for a cable input: "None" when the stored value is not an output (the
// engine's source then comes from the pre-wired table or from the envelope-trigger routing, which
// is no cord of the user's), when the engine has the input unconnected or connected to its
// pre-wired source; the name of the connected output otherwise. The buffer holds 29 bytes.
void cableLineSource(float storedValue, std::int32_t connected, std::int32_t preWired, char* out, std::size_t size);

// --- Writing and reading ---------------------------------------------------------------------

struct PresetFileNames {
    std::string_view bank;
    std::string_view subBank;
    std::string_view preset;
};

// The engine's current source of an input, -1 when none.
using ConnectedOutputOf = std::function<std::int32_t(std::int32_t input)>;

// Writes the whole file to the open file. 0, or -29 at the first write that did not complete
// (nothing more is written then). The attribute lines come from the preset entry when there is
// one. The file is not closed here.
int writePresetText(CCPFileIO& file, const PresetFileNames& names, const Preset* entry, const ProgramRecord& record,
                    const std::int32_t* defaultCables, const ConnectedOutputOf& connectedOutput);

// Reads the file's words into the record until the end of the file: values of known keys replace
// the record's, everything else keeps what the record holds (the caller fills it with the default
// program first). A file can hold anything, so each value and curve point is stored made safe, and
// the amounts that setParameter snaps are snapped once the file is read: a program replaced by
// the record shows no reader a value that its re-application would change. "@ATTR" texts of the
// header go to the preset entry when there is one. Words are read bounded (the rest of an
// over-long word is dropped), name lines are skipped whole, a value that is not a finite number
// leaves its parameter as it was, and a curve list cut short stops at the first word that is not
// a number, which is then read as the next key.
void readPresetText(CCPFileIO& file, ProgramRecord& record, Preset* entry);

}  // namespace trelmon
