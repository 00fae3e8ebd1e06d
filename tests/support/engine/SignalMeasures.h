// Measures of rendered signals for the tests: frequency, level and finiteness.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace testsupport {

// Frequency of a steady tone from its rising zero crossings, each placed by interpolation, over
// the whole buffer (a small fraction of a cent for a clean periodic signal).
double measureFrequency(const std::vector<float>& samples, double sampleRate);
double rms(const std::vector<float>& samples, std::size_t begin = 0, std::size_t end = SIZE_MAX);
double peak(const std::vector<float>& samples);
bool allFinite(const std::vector<float>& samples);

}  // namespace testsupport
