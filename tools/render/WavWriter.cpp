/*
 * Writes a 44-byte RIFF/WAVE header for 16-bit stereo PCM, then each frame as two samples, left
 * before right. put16 and put32 spell out the little-endian byte order themselves, so the result
 * does not depend on the machine's byte order.
 */
#include "WavWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <fstream>

namespace {

void put16(std::ofstream& out, std::uint16_t value) {
    const char bytes[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(bytes, 2);
}

void put32(std::ofstream& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8) out.put(static_cast<char>((value >> shift) & 0xFF));
}

std::int16_t toPcm(float sample) {
    if (!std::isfinite(sample)) return 0;
    const float clipped = std::clamp(sample, -1.0f, 1.0f);
    // Scaling by 32767 maps -1 to -32767 and 1 to 32767, so -32768 is never written.
    return static_cast<std::int16_t>(std::lrint(clipped * 32767.0f));
}

}  // namespace

bool writeStereoWav(const std::string& path, const std::vector<float>& left, const std::vector<float>& right,
                    int sampleRate) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    const std::uint32_t frames = static_cast<std::uint32_t>(std::min(left.size(), right.size()));
    // Four bytes per frame, two channels of two bytes each: 44100 frames give 176400 data bytes.
    const std::uint32_t dataBytes = frames * 4;
    out.write("RIFF", 4);
    // 36 counts what follows this field apart from the samples: "WAVE" (4), the fmt chunk with its
    // header (8 + 16) and the data chunk header (8).
    put32(out, 36 + dataBytes);
    out.write("WAVEfmt ", 8);
    put32(out, 16);
    put16(out, 1);  // PCM
    put16(out, 2);
    put32(out, static_cast<std::uint32_t>(sampleRate));
    put32(out, static_cast<std::uint32_t>(sampleRate) * 4);
    put16(out, 4);
    put16(out, 16);
    out.write("data", 4);
    put32(out, dataBytes);
    for (std::uint32_t i = 0; i < frames; ++i) {
        put16(out, static_cast<std::uint16_t>(toPcm(left[i])));
        put16(out, static_cast<std::uint16_t>(toPcm(right[i])));
    }
    // A failed write anywhere above leaves the stream in a failed state, which this test reports.
    return static_cast<bool>(out);
}
