// Conversion between the host's float samples and a driver buffer's sample type. Runs inside the
// buffer switch: no allocation, no lock.
#pragma once

#include "DriverInterface.h"

namespace trelmon::paudio {

// Writes count samples of source into the driver buffer, starting at sample frameOffset of it.
// A sample that is not a number is written as 0. Integer types keep samples within [-1, 1],
// scale in double and truncate toward zero, so +1.0 gives the largest positive value even in 32
// bits; float types are copied. Types whose significant bits fill only part of a 32-bit container
// write only the bytes that hold those bits and leave the other bytes as they are. A type this
// host does not know writes nothing.
void convertToAsioSamples(const float* source, int frameOffset, SampleType type, void* driverBuffer, int count) noexcept;

// Reads firstCount + secondCount consecutive samples from the start of the driver buffer into the
// two destinations. A float sample that is not finite reads as 0. A type this host does not know
// reads nothing.
void convertFromAsioSamples(const void* driverBuffer, SampleType type, float* first, int firstCount, float* second,
                            int secondCount) noexcept;

}  // namespace trelmon::paudio
