/*
 * Fills libsndfile's description of the file from the chosen sample format, opens the file for
 * writing, interleaves the two channels frame by frame through a per-sample filter and writes them
 * in one call, then closes it. The first failure's text is returned; an empty string means
 * success.
 */
#include "SoundFile.h"

#include <sndfile.h>

#include <algorithm>
#include <cmath>

namespace trelmon {

std::string writeStereoWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                           int sampleRate, SampleFormat format) {
    SF_INFO info{};
    info.samplerate = sampleRate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | (format == SampleFormat::Pcm16   ? SF_FORMAT_PCM_16
                                   : format == SampleFormat::Pcm24 ? SF_FORMAT_PCM_24
                                                                   : SF_FORMAT_FLOAT);
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    // There is no handle when the open fails, so libsndfile is asked with a null handle for the
    // reason the last open failed.
    if (!file) return sf_strerror(nullptr);
    const bool clips = format != SampleFormat::Float32;
    auto sample = [clips](float x) {
        if (!std::isfinite(x)) return 0.0f;
        return clips ? std::clamp(x, -1.0f, 1.0f) : x;
    };
    // With unequal channels the longer one's tail is dropped: 100 left and 90 right samples write
    // 90 frames.
    const std::size_t frames = std::min(left.size(), right.size());
    std::vector<float> interleaved(2 * frames);
    for (std::size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = sample(left[i]);
        interleaved[2 * i + 1] = sample(right[i]);
    }
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    std::string error = written == static_cast<sf_count_t>(frames) ? std::string() : std::string(sf_strerror(file));
    // A close failure is reported only when the write itself succeeded, so the first error wins.
    if (sf_close(file) != 0 && error.empty()) error = "the file could not be closed";
    return error;
}

}  // namespace trelmon
