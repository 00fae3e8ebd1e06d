// Every driver sample type, both ways: the bytes a float becomes and the float those bytes read
// back as.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "SampleConversion.h"

namespace trelmon {

namespace {

using paudio::SampleType;
using Bytes = std::vector<std::uint8_t>;

// Bytes of the container that a type does not write keep this value.
constexpr std::uint8_t kUntouched = 0xEE;
constexpr std::uint8_t U = kUntouched;

struct Conversion {
    SampleType type;
    float sample;
    Bytes written;    // the whole container, after writing onto untouched bytes
    double readBack;  // what the written bytes read as
};

const Conversion kConversions[] = {
    {SampleType::Int16MSB, 1.0f, {0x7F, 0xFF}, 1.0},
    {SampleType::Int16MSB, -1.0f, {0x80, 0x01}, -1.0},
    {SampleType::Int24MSB, 0.5f, {0x3F, 0xFF, 0xFF}, 4194303.0 / 8388608.0},
    {SampleType::Int32MSB, 1.0f, {0x7F, 0xFF, 0xFF, 0xFF}, 2147483647.0 / 2147483648.0},
    {SampleType::Int32MSB, -1.0f, {0x80, 0x00, 0x00, 0x01}, -2147483647.0 / 2147483648.0},
    {SampleType::Float32MSB, 0.25f, {0x3E, 0x80, 0x00, 0x00}, 0.25},
    {SampleType::Float64MSB, -0.5f, {0xBF, 0xE0, 0, 0, 0, 0, 0, 0}, -0.5},
    {SampleType::Int32MSB16, -1.0f, {U, U, 0x80, 0x01}, -1.0},
    {SampleType::Int32MSB18, -1.0f, {U, 0xFE, 0x00, 0x01}, -131071.0 / 131072.0},
    {SampleType::Int32MSB20, 0.5f, {U, 0x03, 0xFF, 0xFF}, 262143.0 / 524288.0},
    {SampleType::Int32MSB24, -1.0f, {U, 0x80, 0x00, 0x01}, -8388607.0 / 8388608.0},
    {SampleType::Int16LSB, -1.0f, {0x01, 0x80}, -1.0},
    {SampleType::Int16LSB, 1.0f, {0xFF, 0x7F}, 1.0},
    {SampleType::Int24LSB, -1.0f, {0x01, 0x00, 0x80}, -8388607.0 / 8388608.0},
    {SampleType::Int32LSB, 1.0f, {0xFF, 0xFF, 0xFF, 0x7F}, 2147483647.0 / 2147483648.0},
    {SampleType::Float32LSB, 0.75f, {0x00, 0x00, 0x40, 0x3F}, 0.75},
    {SampleType::Float64LSB, 0.5f, {0, 0, 0, 0, 0, 0, 0xE0, 0x3F}, 0.5},
    {SampleType::Int32LSB16, 0.5f, {0xFF, 0x3F, U, U}, 16383.0 / 32767.0},
    {SampleType::Int32LSB18, 1.0f, {0xFF, 0xFF, 0x01, U}, 131071.0 / 131072.0},
    {SampleType::Int32LSB20, -0.5f, {0x01, 0x00, 0xFC, U}, -262143.0 / 524288.0},
    {SampleType::Int32LSB24, 1.0f, {0xFF, 0xFF, 0x7F, U}, 8388607.0 / 8388608.0},
};

std::string describe(const Conversion& c) {
    return "type " + std::to_string(static_cast<int>(c.type)) + " sample " + std::to_string(c.sample);
}

TEST(SampleConversion, EveryTypeBothWays) {
    for (const Conversion& c : kConversions) {
        SCOPED_TRACE(describe(c));
        ASSERT_EQ(paudio::sampleBytes(c.type), static_cast<int>(c.written.size()));
        Bytes buffer(c.written.size(), kUntouched);
        paudio::convertToAsioSamples(&c.sample, 0, c.type, buffer.data(), 1);
        EXPECT_EQ(buffer, c.written);
        float read = 123.0f;
        paudio::convertFromAsioSamples(c.written.data(), c.type, &read, 1, nullptr, 0);
        EXPECT_EQ(read, static_cast<float>(c.readBack));
    }
}

TEST(SampleConversion, FullScaleValuesReadAsTheirLimits) {
    // 0x7FFF reads 1.0 in 16 bits, the most negative 24-bit value -1.0.
    const Bytes int16 = {0xFF, 0x7F};
    const Bytes int24 = {0x00, 0x00, 0x80};
    float value = 0.0f;
    paudio::convertFromAsioSamples(int16.data(), SampleType::Int16LSB, &value, 1, nullptr, 0);
    EXPECT_EQ(value, 1.0f);
    paudio::convertFromAsioSamples(int24.data(), SampleType::Int24LSB, &value, 1, nullptr, 0);
    EXPECT_EQ(value, -1.0f);
}

TEST(SampleConversion, NotANumberIsSilenceAndLoudSamplesSaturate) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float samples[] = {nan, 2.0f, -inf};
    std::int32_t integers[3] = {7, 7, 7};
    paudio::convertToAsioSamples(samples, 0, SampleType::Int32LSB, integers, 3);
    EXPECT_EQ(integers[0], 0);
    EXPECT_EQ(integers[1], 2147483647);
    EXPECT_EQ(integers[2], -2147483647);

    float floats[3] = {7.0f, 7.0f, 7.0f};
    paudio::convertToAsioSamples(samples, 0, SampleType::Float32LSB, floats, 1);
    EXPECT_EQ(floats[0], 0.0f);

    // A driver's float input that is not finite reaches the instruments as silence.
    const float driverInput[] = {nan, inf, 0.5f};
    float read[3] = {};
    paudio::convertFromAsioSamples(driverInput, SampleType::Float32LSB, read, 3, nullptr, 0);
    EXPECT_EQ(read[0], 0.0f);
    EXPECT_EQ(read[1], 0.0f);
    EXPECT_EQ(read[2], 0.5f);
}

TEST(SampleConversion, OffsetsPiecesAndUnknownTypes) {
    // Writing at a frame offset, as the second piece of a wrapped fifo is written.
    const float samples[] = {0.5f, -0.5f};
    std::int16_t buffer[4] = {1, 1, 1, 1};
    paudio::convertToAsioSamples(samples, 2, SampleType::Int16LSB, buffer, 2);
    EXPECT_EQ(buffer[0], 1);
    EXPECT_EQ(buffer[1], 1);
    EXPECT_EQ(buffer[2], 16383);
    EXPECT_EQ(buffer[3], -16383);

    // Reading consecutive samples into two destinations.
    const std::int16_t driver[] = {32767, 0, -32767};
    float first[2] = {};
    float second[1] = {};
    paudio::convertFromAsioSamples(driver, SampleType::Int16LSB, first, 2, second, 1);
    EXPECT_EQ(first[0], 1.0f);
    EXPECT_EQ(first[1], 0.0f);
    EXPECT_EQ(second[0], -1.0f);

    // A type this host does not know is neither written nor read.
    const auto unknown = static_cast<SampleType>(5);
    EXPECT_EQ(paudio::sampleBytes(unknown), 0);
    std::int16_t untouched[2] = {9, 9};
    paudio::convertToAsioSamples(samples, 0, unknown, untouched, 2);
    EXPECT_EQ(untouched[0], 9);
    float destination[2] = {3.0f, 3.0f};
    paudio::convertFromAsioSamples(driver, unknown, destination, 2, nullptr, 0);
    EXPECT_EQ(destination[0], 3.0f);
}

}  // namespace

}  // namespace trelmon
