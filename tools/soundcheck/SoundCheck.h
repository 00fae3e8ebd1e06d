// What the sound check plays and how it compares two renderings of one sound. Shared by the
// trelmon-soundcheck tool, which compares two builds of the instrument, and by the golden-sound
// test, which compares this build with renderings kept in the repository.
#pragma once

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "FullPatch.h"
#include "PhrasePlayer.h"
#include "VstHost.h"

namespace trelmon::soundcheck {

constexpr float kRate = 44100.0f;
constexpr int kHostBlock = 512;

// Notes from the very first sample, so that the sample-exact span has sound in it: a chord that
// grows, a low note, one in the treble, then everything released with time for the tails.
constexpr testsupport::PhraseEvent kPhrase[] = {
    {0.00, 0x90, 48, 100}, {0.00, 0x90, 55, 90},  {0.20, 0x90, 60, 110}, {0.35, 0x80, 48, 0},
    {0.40, 0x90, 63, 80},  {0.45, 0x90, 67, 95},  {1.50, 0x80, 55, 0},   {1.50, 0x80, 60, 0},
    {1.60, 0x90, 36, 100}, {2.40, 0x90, 79, 90},  {2.90, 0x80, 79, 0},   {3.20, 0x80, 36, 0},
    {3.20, 0x80, 63, 0},   {3.20, 0x80, 67, 0},
};

using Rendering = testsupport::StereoSound;

// Plays the phrase for the given time through an instance that holds the sound to be played.
inline Rendering play(vsthost::HostedPlugin& plugin, double seconds) {
    return testsupport::playPhrase(plugin, kPhrase, static_cast<int>(seconds * kRate), kRate, kHostBlock);
}

// A comparison renders offline, as the project's renderer does: a program change then loads its
// preset at once instead of waiting for the instance's preset reader, so two runs are alike.
inline void startPlaying(vsthost::HostedPlugin& plugin) {
    plugin.setProcessLevel(kVstProcessLevelOffline);
    plugin.dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
    plugin.dispatch(effSetBlockSize, 0, kHostBlock);
    plugin.dispatch(effMainsChanged, 0, 1);
}

inline void loadFullPatch(vsthost::HostedPlugin& plugin) {
    std::vector<unsigned char> chunk = testsupport::fullPatch().bytes();
    plugin.dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data());
}

using testsupport::loadedLocation;
using testsupport::selectPreset;

// Renderings are kept as raw little-endian float32, left and right interleaved.
inline bool writeRendering(const std::string& path, const Rendering& sound) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    for (std::size_t i = 0; i < sound.left.size(); ++i) {
        const float frame[2] = {sound.left[i], sound.right[i]};
        out.write(reinterpret_cast<const char*>(frame), sizeof frame);
    }
    return static_cast<bool>(out);
}

inline bool readRendering(const std::string& path, Rendering& sound) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    float frame[2];
    while (in.read(reinterpret_cast<char*>(frame), sizeof frame)) {
        sound.left.push_back(frame[0]);
        sound.right.push_back(frame[1]);
    }
    return true;
}

// What "the same sound" allows. Over the first half second every sample agrees; later, small
// differences of summation order grow through phase and feedback, so the whole rendering is
// compared by its level and its spectrum.
constexpr double kExactSeconds = 0.5;
constexpr double kSampleTolerance = 1e-5;
constexpr double kLevelToleranceDb = 0.1;
constexpr double kBandToleranceDb = 0.5;
// Bands this far below the loudest band hold leakage and rounding, not the sound.
constexpr double kBandRangeDb = 80.0;

struct Comparison {
    double largestSampleDifference = 0.0;  // over the exact span
    double levelDifferenceDb = 0.0;
    double largestBandDifferenceDb = 0.0;
    bool sameLength = true;
    bool same() const {
        return sameLength && largestSampleDifference <= kSampleTolerance && levelDifferenceDb <= kLevelToleranceDb &&
               largestBandDifferenceDb <= kBandToleranceDb;
    }
};

inline void fft(std::vector<std::complex<double>>& x) {
    const std::size_t n = x.size();
    for (std::size_t i = 1, j = 0; i < n; ++i) {
        std::size_t bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(x[i], x[j]);
    }
    for (std::size_t length = 2; length <= n; length <<= 1) {
        const std::complex<double> step = std::polar(1.0, -2.0 * M_PI / static_cast<double>(length));
        for (std::size_t i = 0; i < n; i += length) {
            std::complex<double> w = 1.0;
            for (std::size_t k = 0; k < length / 2; ++k) {
                const std::complex<double> a = x[i + k];
                const std::complex<double> b = x[i + k + length / 2] * w;
                x[i + k] = a + b;
                x[i + k + length / 2] = a - b;
                w *= step;
            }
        }
    }
}

constexpr double kLowestBand = 25.0;
constexpr int kBandCount = 30;  // third octaves from 25 Hz to 20 kHz

// The long-term power of the mono mix in third-octave bands (Hann windows of 4096 samples, half
// overlapping), in dB.
inline std::vector<double> thirdOctaveBands(const Rendering& sound) {
    constexpr std::size_t kWindow = 4096;
    std::vector<double> power(kWindow / 2 + 1, 0.0);
    std::vector<std::complex<double>> frame(kWindow);
    for (std::size_t start = 0; start + kWindow <= sound.left.size(); start += kWindow / 2) {
        for (std::size_t i = 0; i < kWindow; ++i) {
            const double hann = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i) / kWindow);
            frame[i] = hann * 0.5 * (static_cast<double>(sound.left[start + i]) + sound.right[start + i]);
        }
        fft(frame);
        for (std::size_t k = 0; k < power.size(); ++k) power[k] += std::norm(frame[k]);
    }
    std::vector<double> bands(kBandCount, 0.0);
    for (std::size_t k = 1; k < power.size(); ++k) {
        const double frequency = static_cast<double>(k) * kRate / kWindow;
        const int band = static_cast<int>(std::floor(3.0 * std::log2(frequency / kLowestBand)));
        if (band >= 0 && band < kBandCount) bands[static_cast<std::size_t>(band)] += power[k];
    }
    for (double& band : bands) band = 10.0 * std::log10(band + 1e-30);
    return bands;
}

inline double levelDb(const Rendering& sound) {
    double sum = 0.0;
    for (std::size_t i = 0; i < sound.left.size(); ++i)
        sum += static_cast<double>(sound.left[i]) * sound.left[i] + static_cast<double>(sound.right[i]) * sound.right[i];
    return 10.0 * std::log10(sum / std::max<double>(1.0, 2.0 * static_cast<double>(sound.left.size())) + 1e-30);
}

inline Comparison compare(const Rendering& before, const Rendering& after) {
    Comparison result;
    result.sameLength = before.left.size() == after.left.size() && before.right.size() == after.right.size();
    if (!result.sameLength) return result;
    const std::size_t exact = std::min(before.left.size(), static_cast<std::size_t>(kExactSeconds * kRate));
    for (std::size_t i = 0; i < exact; ++i)
        result.largestSampleDifference =
            std::max({result.largestSampleDifference, std::fabs(static_cast<double>(before.left[i]) - after.left[i]),
                      std::fabs(static_cast<double>(before.right[i]) - after.right[i])});
    result.levelDifferenceDb = std::fabs(levelDb(before) - levelDb(after));
    const std::vector<double> a = thirdOctaveBands(before), b = thirdOctaveBands(after);
    const double loudest = std::max(*std::max_element(a.begin(), a.end()), *std::max_element(b.begin(), b.end()));
    for (std::size_t k = 0; k < a.size(); ++k)
        if (std::max(a[k], b[k]) > loudest - kBandRangeDb)
            result.largestBandDifferenceDb = std::max(result.largestBandDifferenceDb, std::fabs(a[k] - b[k]));
    return result;
}

}  // namespace trelmon::soundcheck
