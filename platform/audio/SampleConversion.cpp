/*
 * Converts between the host's floats and driver sample types through one table of layouts, which
 * gives each type's container size, byte order, scale and where its significant bytes sit. Both
 * directions look up the layout and step through the driver buffer one container at a time,
 * starting from the first significant byte. They move only valueBytes bytes, with storeBytes or
 * loadBytes. Integer samples pass through toInteger, or through signExtend and fromInteger; float
 * samples are copied bit for bit. The same table answers sampleBytes.
 */
#include "SampleConversion.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace trelmon::paudio {

namespace {

enum class Order { Big, Little };

// How one sample type sits in its container: the integer scale (0 for float types), the container
// size, which bytes hold the significant bits and how many bits they are.
struct TypeLayout {
    SampleType type;
    int containerBytes;
    Order order;
    bool isFloat;
    double scale;       // float -> integer
    int firstByte;      // first byte of the significant bytes, counted in memory order
    int valueBytes;     // how many bytes hold them
    int significantBits;
};

// Each scale is 2^(bits-1) - 1. For a right-justified type in a 32-bit container, firstByte is
// where its low bytes begin in memory: 2 for Int32MSB16, 1 for Int32MSB24, 0 for Int32LSB16.
constexpr TypeLayout kLayouts[] = {
    {SampleType::Int16MSB, 2, Order::Big, false, 32767.0, 0, 2, 16},
    {SampleType::Int24MSB, 3, Order::Big, false, 8388607.0, 0, 3, 24},
    {SampleType::Int32MSB, 4, Order::Big, false, 2147483647.0, 0, 4, 32},
    {SampleType::Float32MSB, 4, Order::Big, true, 0.0, 0, 4, 32},
    {SampleType::Float64MSB, 8, Order::Big, true, 0.0, 0, 8, 64},
    {SampleType::Int32MSB16, 4, Order::Big, false, 32767.0, 2, 2, 16},
    {SampleType::Int32MSB18, 4, Order::Big, false, 131071.0, 1, 3, 18},
    {SampleType::Int32MSB20, 4, Order::Big, false, 524287.0, 1, 3, 20},
    {SampleType::Int32MSB24, 4, Order::Big, false, 8388607.0, 1, 3, 24},
    {SampleType::Int16LSB, 2, Order::Little, false, 32767.0, 0, 2, 16},
    {SampleType::Int24LSB, 3, Order::Little, false, 8388607.0, 0, 3, 24},
    {SampleType::Int32LSB, 4, Order::Little, false, 2147483647.0, 0, 4, 32},
    {SampleType::Float32LSB, 4, Order::Little, true, 0.0, 0, 4, 32},
    {SampleType::Float64LSB, 8, Order::Little, true, 0.0, 0, 8, 64},
    {SampleType::Int32LSB16, 4, Order::Little, false, 32767.0, 0, 2, 16},
    {SampleType::Int32LSB18, 4, Order::Little, false, 131071.0, 0, 3, 18},
    {SampleType::Int32LSB20, 4, Order::Little, false, 524287.0, 0, 3, 20},
    {SampleType::Int32LSB24, 4, Order::Little, false, 8388607.0, 0, 3, 24},
};

// This is a linear search. It returns nullptr for a type outside the table; the conversions then
// write or read nothing, and sampleBytes gives 0.
const TypeLayout* findLayout(SampleType type) noexcept {
    for (const TypeLayout& layout : kLayouts) {
        if (layout.type == type) return &layout;
    }
    return nullptr;
}

// Stores the low valueBytes bytes of bits at out in the given byte order.
inline void storeBytes(unsigned char* out, std::uint64_t bits, int valueBytes, Order order) noexcept {
    for (int i = 0; i < valueBytes; ++i) {
        // Big order puts the most significant byte first: 0x123456 in 3 bytes is 12 34 56, and in
        // Little order it is 56 34 12.
        const int shift = order == Order::Big ? 8 * (valueBytes - 1 - i) : 8 * i;
        out[i] = static_cast<unsigned char>(bits >> shift);
    }
}

inline std::uint64_t loadBytes(const unsigned char* in, int valueBytes, Order order) noexcept {
    std::uint64_t bits = 0;
    for (int i = 0; i < valueBytes; ++i) {
        const int shift = order == Order::Big ? 8 * (valueBytes - 1 - i) : 8 * i;
        bits |= static_cast<std::uint64_t>(in[i]) << shift;
    }
    return bits;
}

// The scale is applied in double: 2147483647 has no float, and in float +1.0 would become 2^31,
// which no 32-bit integer holds.
inline std::int32_t toInteger(float sample, double scale) noexcept {
    if (std::isnan(sample)) return 0;
    const double clipped = std::clamp(static_cast<double>(sample), -1.0, 1.0);
    // The cast truncates toward zero: 0.5 at scale 32767 gives 16383, and -1.0 gives -32767.
    return static_cast<std::int32_t>(clipped * scale);
}

inline float finiteOrZero(double value) noexcept {
    // The value is tested in double before it is narrowed, so a NaN or infinite stored sample
    // reads as 0.
    return std::isfinite(value) ? static_cast<float>(value) : 0.0f;
}

// The integer held in the significant bits, sign-extended.
inline std::int32_t signExtend(std::uint64_t bits, int significantBits) noexcept {
    const std::uint64_t mask = significantBits >= 64 ? ~0ull : (1ull << significantBits) - 1;
    const std::uint64_t value = bits & mask;
    const std::uint64_t signBit = 1ull << (significantBits - 1);
    // Flipping the sign bit and then subtracting it sign-extends the value. With 16 bits, 0xFFFF
    // becomes 0x7FFF - 0x8000 = -1, and 0x7FFF becomes 0xFFFF - 0x8000 = 32767.
    return static_cast<std::int32_t>(static_cast<std::int64_t>(value ^ signBit) - static_cast<std::int64_t>(signBit));
}

inline float fromInteger(std::int32_t value, int significantBits) noexcept {
    // Sixteen-bit samples read back with the factor they were written with, so 0x7FFF reads 1.0;
    // the wider ones with a power of two, so the most negative value reads -1.0.
    if (significantBits == 16) return static_cast<float>(value / 32767.0);
    // With 24 bits, -8388608 reads as -1.0 and 8388607 reads as 8388607/8388608.
    return static_cast<float>(std::ldexp(static_cast<double>(value), -(significantBits - 1)));
}

}  // namespace

int sampleBytes(SampleType type) {
    const TypeLayout* layout = findLayout(type);
    return layout ? layout->containerBytes : 0;
}

void convertToAsioSamples(const float* source, int frameOffset, SampleType type, void* driverBuffer,
                          int count) noexcept {
    const TypeLayout* layout = findLayout(type);
    // Invalid arguments return without touching the buffer.
    if (!layout || !source || !driverBuffer || count <= 0 || frameOffset < 0) return;
    // Writing starts at the first significant byte of sample frameOffset; for Int32MSB24 with
    // frameOffset 2 that is byte 9. The buffer must hold frameOffset + count samples.
    unsigned char* out = static_cast<unsigned char*>(driverBuffer) +
                         static_cast<std::ptrdiff_t>(frameOffset) * layout->containerBytes + layout->firstByte;
    const int step = layout->containerBytes;
    if (layout->isFloat) {
        for (int i = 0; i < count; ++i, out += step) {
            const float sample = std::isnan(source[i]) ? 0.0f : source[i];
            const std::uint64_t bits = layout->containerBytes == 4
                                           ? std::bit_cast<std::uint32_t>(sample)
                                           : std::bit_cast<std::uint64_t>(static_cast<double>(sample));
            storeBytes(out, bits, layout->valueBytes, layout->order);
        }
        return;
    }
    for (int i = 0; i < count; ++i, out += step) {
        // These are the integer's two's-complement bits; storeBytes keeps only the low valueBytes
        // bytes, so -1 in Int16 becomes 0xFFFF.
        const auto bits = static_cast<std::uint32_t>(toInteger(source[i], layout->scale));
        storeBytes(out, bits, layout->valueBytes, layout->order);
    }
}

void convertFromAsioSamples(const void* driverBuffer, SampleType type, float* first, int firstCount, float* second,
                            int secondCount) noexcept {
    const TypeLayout* layout = findLayout(type);
    if (!layout || !driverBuffer) return;
    const unsigned char* in = static_cast<const unsigned char*>(driverBuffer) + layout->firstByte;
    const int step = layout->containerBytes;
    // The lambda captures in by reference, so the second piece carries on where the first one
    // stopped.
    auto readPiece = [&](float* destination, int count) {
        // A null destination skips its count of samples without reading them, and a negative count
        // skips nothing, so a caller can read only the second piece.
        if (!destination) {
            in += static_cast<std::ptrdiff_t>(std::max(count, 0)) * step;
            return;
        }
        for (int i = 0; i < count; ++i, in += step) {
            const std::uint64_t bits = loadBytes(in, layout->valueBytes, layout->order);
            if (!layout->isFloat) {
                destination[i] = fromInteger(signExtend(bits, layout->significantBits), layout->significantBits);
            } else if (layout->containerBytes == 4) {
                destination[i] = finiteOrZero(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
            } else {
                destination[i] = finiteOrZero(std::bit_cast<double>(bits));
            }
        }
    };
    readPiece(first, firstCount);
    readPiece(second, secondCount);
}

}  // namespace trelmon::paudio
