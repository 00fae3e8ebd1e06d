#include "BandLimitedStepTable.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <type_traits>

#include "Numeric.h"

namespace trelmon {

namespace {

// Modified Bessel function of the first kind, order 0, by its power series.
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    const double half = 0.5 * x;
    for (int k = 1; k < 200; ++k) {
        const double factor = half / static_cast<double>(k);
        term *= factor * factor;
        sum += term;
        if (term < 1e-17 * sum) break;
    }
    return sum;
}

constexpr std::int32_t evenLength(const BandLimitedStepDesign& design) { return design.length & ~1; }

constexpr std::int32_t offsetStrideOf(const BandLimitedStepDesign& design) {
    return (evenLength(design) + design.oversampling - 1) / design.oversampling;
}

constexpr std::size_t valueCount() {
    std::size_t count = 0;
    for (const BandLimitedStepDesign& design : kBandLimitedStepDesigns) count += static_cast<std::size_t>(evenLength(design));
    return count;
}

constexpr std::size_t byOffsetCount() {
    std::size_t count = 0;
    for (const BandLimitedStepDesign& design : kBandLimitedStepDesigns)
        count += static_cast<std::size_t>(design.oversampling) * static_cast<std::size_t>(offsetStrideOf(design));
    return count;
}

// The tables live in the library's own static storage and own nothing on the heap, so nothing
// takes them down before the library goes: a host may call exit() while its audio thread still
// renders, and exit handlers that freed the tables would pull them from under the oscillators.
struct StepTables {
    float values[valueCount()];
    float byOffset[byOffsetCount()];
    BandLimitedStep steps[3];
};
static_assert(std::is_trivially_destructible_v<StepTables>);

StepTables gTables;

bool buildTables(StepTables& tables) {
    std::vector<float> built;
    float* values = tables.values;
    float* byOffset = tables.byOffset;
    for (std::size_t t = 0; t < std::size(tables.steps); ++t) {
        const BandLimitedStepDesign& design = kBandLimitedStepDesigns[t];
        buildBandLimitedStep(design, built);
        const std::int32_t length = evenLength(design);
        const std::int32_t over = design.oversampling;
        const std::int32_t stride = offsetStrideOf(design);
        std::copy(built.begin(), built.end(), values);
        std::fill(byOffset, byOffset + static_cast<std::size_t>(over) * static_cast<std::size_t>(stride), 0.0f);
        for (std::int32_t i = 0; i < length; ++i)
            byOffset[static_cast<std::size_t>((i % over) * stride + i / over)] = built[static_cast<std::size_t>(i)];
        tables.steps[t] = {over, length, length / over, values, byOffset, stride};
        values += length;
        byOffset += static_cast<std::size_t>(over) * static_cast<std::size_t>(stride);
    }
    return true;
}

}  // namespace

void buildBandLimitedStep(const BandLimitedStepDesign& design, std::vector<float>& values) {
    // An odd length would put the discontinuity between two points.
    const std::int32_t length = evenLength(design);
    const std::int32_t centre = length / 2;
    const double over = static_cast<double>(design.oversampling);
    const double halfSpan = static_cast<double>(centre) / over;  // in output samples
    const double inverseWindowNorm = 1.0 / besselI0(design.kaiserBeta);

    // The impulse response, sampled on the table's grid; the window is 0 at both ends so the
    // response is symmetric about the centre point.
    std::vector<double> impulse(static_cast<std::size_t>(length));
    double total = 0.0;
    for (std::int32_t j = 0; j < length; ++j) {
        const double t = static_cast<double>(j - centre) / over;
        const double r = t / halfSpan;
        const double window = std::fabs(r) >= 1.0
                                  ? 0.0
                                  : besselI0(design.kaiserBeta * std::sqrt(1.0 - r * r)) * inverseWindowNorm;
        const double x = 2.0 * design.cutoff * t;
        const double sinc = x == 0.0 ? 1.0 : std::sin(kPi * x) / (kPi * x);
        impulse[static_cast<std::size_t>(j)] = sinc * window;
        total += impulse[static_cast<std::size_t>(j)];
    }

    // Running sum, each point taking half of its own impulse so that the centre reads exactly
    // 0.5; normalised so the step rises from 0 to exactly 1.
    values.assign(static_cast<std::size_t>(length), 0.0f);
    double sum = 0.0;
    for (std::int32_t j = 0; j < length; ++j) {
        const double own = impulse[static_cast<std::size_t>(j)];
        values[static_cast<std::size_t>(j)] = static_cast<float>((sum + 0.5 * own) / total);
        sum += own;
    }
}

const BandLimitedStep& bandLimitedStep(int index) {
    [[maybe_unused]] static const bool built = buildTables(gTables);
    const int clamped = index < 0 ? 0 : (index > 2 ? 2 : index);
    return gTables.steps[static_cast<std::size_t>(clamped)];
}

const BandLimitedStep& bandLimitedStepForRate(float sampleRate) {
    if (sampleRate > 48000.0f) return bandLimitedStep(2);
    if (sampleRate > 44100.0f) return bandLimitedStep(1);
    return bandLimitedStep(0);
}

}  // namespace trelmon
