// Builds a program chunk: the default program with any parameters changed, so a test or a tool
// can set up a patch (cords, voices, switches, name, MIDI channel, curves) through the host's
// chunk interface. Header-only: it needs the plug-in core's program record.
#pragma once

#include <array>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "ProgramRecord.h"

namespace testsupport {

// The value of a cable parameter whose input takes this output.
constexpr float cableFrom(trelmon::OutputId output) {
    return static_cast<float>(output);
}

class ProgramChunkBuilder {
public:
    ProgramChunkBuilder() { trelmon::writeDefaultProgram(record_); }
    ProgramChunkBuilder(std::initializer_list<std::pair<int, float>> values) : ProgramChunkBuilder() {
        for (const auto& [id, value] : values) set(id, value);
    }

    // Any stored id 0 to 264 (264 is the MIDI channel); the value goes in as it is.
    ProgramChunkBuilder& set(int id, float value) {
        record_.setParameter(id, value);
        return *this;
    }
    ProgramChunkBuilder& name(std::string_view text) {
        record_.writeText(trelmon::RecordText::ProgramName, text);
        return *this;
    }
    ProgramChunkBuilder& location(std::string_view text) {
        record_.writeText(trelmon::RecordText::Location, text);
        return *this;
    }
    ProgramChunkBuilder& curve(int k, const std::array<float, trelmon::kRecordCurvePoints>& points) {
        record_.writeCurve(k, points.data());
        return *this;
    }

    std::vector<unsigned char> bytes() const {
        std::vector<unsigned char> chunk(trelmon::kProgramRecordSize);
        record_.copyTo(chunk.data());
        return chunk;
    }

private:
    trelmon::ProgramRecord record_;
};

}  // namespace testsupport
