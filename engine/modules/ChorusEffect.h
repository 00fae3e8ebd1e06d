// The chorus on the final mix: the mono mix written into two delay lines, each read at a delay
// that one slow sine swings exponentially around a base and a second, slower sine spreads apart
// in opposite directions for the left and the right channel.
#pragma once

#include <cstdint>

#include "ChorusTap.h"
#include "DelayLine.h"

namespace trelmon {

struct ChorusParams {
    float aux = 0.0f;      // stored without effect
    float rate = 0.0f;     // Hz
    float depth = 0.0f;
    float spreadRate = 0.02f;  // Hz
    float spread = 0.25f;
    float baseDelay = 20.0f;  // ms
    float dryWet = 0.0f;
};

class ChorusEffect {
public:
    static constexpr std::int32_t kSettingsCode = 25;
    static constexpr float kLineMs = 1000.0f;
    // Smoothing time of wet, depth and base delay, in ms.
    static constexpr float kGlideMs = 0.3f;

    ChorusEffect() = default;
    ChorusEffect(const ChorusEffect&) = delete;
    ChorusEffect& operator=(const ChorusEffect&) = delete;

    // Allocates both lines; 1 when an allocation failed (everything freed again).
    std::int32_t init(std::int32_t sampleRate, std::int32_t blockLength);
    std::int32_t control(const ChorusParams& params, std::int32_t code);
    // Adds the chorus of a mono input into left and right.
    void processBlock(const float* input, float* left, float* right, std::int32_t count);
    void updateSampleRate(float rate);
    // Empties both lines, at no cost whatever their length; settings and modulation stay.
    void clear();
    // Silent blocks are skipped while the state holds only zeros (the default); off, every
    // block is computed, which tests compare against.
    void setSilenceSkipping(bool on) { skipSilence_ = on; }
    // True when the lines hold nothing but zeros within reach of the sweep.
    bool atRest() const { return silentRun_ >= lines_[0].length(); }
    void freeBuffers();

    float wetTarget() const { return wetTarget_; }
    float depthTarget() const { return depthTarget_; }
    float baseDelayTarget() const { return baseDelayTarget_; }
    float spreadAmount() const { return spreadAmount_; }
    float modulationFrequency() const { return modulation_.frequency(); }
    float spreadFrequency() const { return spreadTap_.frequency(); }

private:
    void computeCoefficient();
    // True when both lines hold nothing but zeros within reach and the block's input is silent,
    // so every read of the block is zero.
    bool silentBlock(const float* input, std::int32_t count) const;
    // Moves glides, sweeps and lines on by a silent block, exactly as rendering it would.
    void skipSilentBlock(std::int32_t count);
    // The factor and offsets that skipped blocks left to be read from the sweeps' phases.
    void readSkippedSweeps();

    float sampleRate_ = 44100.0f;
    std::int32_t blockLength_ = 44;
    float coefficient_ = 0.0f;
    float aux_ = 0.0f;
    float wetTarget_ = 1.0f;
    float wet_ = 1.0f;
    float depthTarget_ = 0.5f;
    float depth_ = 0.5f;
    float baseDelayTarget_ = 5.0f;
    float baseDelay_ = 5.0f;
    float spreadAmount_ = 0.1f;
    float modulationFactor_ = 0.0f;
    float leftOffset_ = 0.0f;
    float rightOffset_ = 0.0f;
    // Consecutive silent samples written into the lines, counted up to the line length: once it
    // is reached, nothing but zeros is left to read.
    std::int32_t silentRun_ = 0;
    // Skipped blocks moved the sweeps' phases without reading their tables: the factor and
    // offsets are read once sound comes back, with the spread of the last skipped block.
    bool sweepsSkipped_ = false;
    float skippedSpread_ = 0.0f;
    bool skipSilence_ = true;
    DelayLine lines_[2];
    ChorusTap modulation_;  // the main sweep of the delay
    ChorusTap spreadTap_;   // the slow spread between the two lines
};

}  // namespace trelmon
