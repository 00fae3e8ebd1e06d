// The oversampled band-limited unit steps from which the oscillators build their saw and pulse
// edges. Each table holds one step sampled at `oversampling` points per output sample; point
// `length / 2` is the instant of the discontinuity, the table starts at 0 and ends at 1.
#pragma once

#include <cstdint>
#include <vector>

namespace trelmon {

struct BandLimitedStep {
    std::int32_t oversampling = 0;  // points per output sample
    std::int32_t length = 0;        // points, even
    std::int32_t taps = 0;          // output samples the step spans: length / oversampling
    const float* values = nullptr;
    // The same points grouped by sub-sample offset: the points p, p + oversampling,
    // p + 2 oversampling, ... lie side by side from byOffset[p * offsetStride], so a step written
    // into whole samples reads its points from one short run instead of one per memory page.
    const float* byOffset = nullptr;
    std::int32_t offsetStride = 0;  // points per offset: length / oversampling, rounded up
};

// How one table is made: the running sum of a Kaiser-windowed sinc whose window spans the
// whole table. The cut-off (a fraction of the sample rate) sits just below half the rate so
// that everything the step could fold back lies in the window's stop band.
struct BandLimitedStepDesign {
    std::int32_t oversampling;
    std::int32_t length;
    double cutoff;
    double kaiserBeta;
};

// Up to 44.1 kHz, up to 48 kHz, and above. The lengths and oversampling factors are part of the
// oscillators' timing (taps and confirmation delay follow from them); cut-off and window were
// chosen by measuring the alias products of saws from 100 Hz to 8 kHz: at 44.1 kHz every alias
// of a 2 kHz saw lies more than 100 dB below its fundamental and the pass band is flat within
// 0.3 dB up to 0.4 of the rate. The third table serves 88.2 kHz and up, where only content
// folding from above 0.75 of the rate could reach the audible band, so its span is short and
// its cut-off lower.
inline constexpr BandLimitedStepDesign kBandLimitedStepDesigns[3] = {
    {512, 16384, 0.45, 8.0},
    {1024, 34950, 0.45, 8.0},
    {2048, 40400, 0.40, 7.0},
};

// Builds one table into `values` (resized to the design's length).
void buildBandLimitedStep(const BandLimitedStepDesign& design, std::vector<float>& values);

// The three tables, built once per process on first use (never on the audio thread: the
// oscillators ask for them in init) into the library's static storage, where no exit handler
// takes them down.
const BandLimitedStep& bandLimitedStep(int index);

// The table for a sample rate: up to 44100 Hz the first, up to 48000 Hz the second, above that
// the third.
const BandLimitedStep& bandLimitedStepForRate(float sampleRate);

}  // namespace trelmon
