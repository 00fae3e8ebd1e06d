// Writes interleaved stereo float samples as a 16-bit PCM WAV file, clipping to full scale.
#pragma once

#include <string>
#include <vector>

bool writeStereoWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                    int sampleRate);
