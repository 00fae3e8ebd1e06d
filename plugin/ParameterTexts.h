// The names and value texts of the parameters: the 8-character names that hosts show for their
// 118 parameters, the long names that the editor shows in its popups and MIDI-learn windows, and
// the value of each control in the engine's units (hertz, milliseconds, semitones, decibels,
// switch positions) rendered from the stored values of the program record.
//
// Every text is written with a bound: nothing passes the size a caller gives, and numbers are
// written without any locale, so a host that changed the process's locale still gets "0.5000".
#pragma once

#include <cstddef>

namespace trelmon {

class ProgramRecord;

// The most the plug-in writes into a host's parameter text buffer, terminating zero included.
inline constexpr std::size_t kHostParameterTextCapacity = 64;
// The size of the editor's text buffer.
inline constexpr std::size_t kParameterTextBufferSize = 1024;

// The 8-character host name of an id; nullptr for an id without one (all but 0 to 117 and 171).
const char* shortParameterName(int id) noexcept;
// The long name of an id; nullptr for an id without one (ids above 255 included).
const char* longParameterName(int id) noexcept;

// What a host is told, each written into out of the given size (at least 1), cut to fit and
// terminated. The name is the short name, or "Param <id>" for an id without one.
void formatParameterName(int id, char* out, std::size_t size) noexcept;
// " %" for every parameter.
void formatParameterLabel(char* out, std::size_t size) noexcept;
// The stored value with four decimals.
void formatParameterDisplay(float value, char* out, std::size_t size) noexcept;

// The value text of an id from the stored values of the record. False, with out emptied, for the
// ids that have none (121, 123, 127, 128, 132-135, 139, 140, 143-146, 163, 164, 166-168, 170, 173,
// the cables 178-252, 254 and every id outside 0 to 255).
bool formatParameterValueText(int id, const ProgramRecord& record, char* out, std::size_t size) noexcept;

// The editor's text buffer: one per thread, so the editor's GUI thread and a host thread asking at
// the same moment never write into each other's text. A text stays valid until the next call of
// either function on the same thread, whatever the instance.
//
// The long name, the empty text for an id without one.
const char* parameterLongNameText(int id) noexcept;
// The value text, or nullptr (the buffer emptied) for an id without one.
const char* parameterValueText(int id, const ProgramRecord& record) noexcept;

}  // namespace trelmon
