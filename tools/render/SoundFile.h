// Writes planar stereo float samples to a WAV file through libsndfile.
#pragma once

#include <string>
#include <vector>

namespace trelmon {

enum class SampleFormat { Pcm16, Pcm24, Float32 };

struct SampleFormatName {
    const char* option;       // the value of --format
    const char* description;  // what the tool prints
    SampleFormat format;
};

inline constexpr SampleFormatName kSampleFormats[] = {
    {"16", "16-bit", SampleFormat::Pcm16},
    {"24", "24-bit", SampleFormat::Pcm24},
    {"float", "32-bit float", SampleFormat::Float32},
};

// Writes the file. A sample that is not finite is written as silence; integer formats clip at
// full scale, the float format keeps what lies beyond it. Empty on success, else libsndfile's
// reason.
std::string writeStereoWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                           int sampleRate, SampleFormat format);

}  // namespace trelmon
