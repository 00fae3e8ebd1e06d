// The one-pole DC blocker on the engine's mono mix: the pole 10^(-16 / rate) follows the input's
// slow average, which is taken away from every sample.
#pragma once

namespace trelmon {

class DcBlocker {
public:
    void init(float sampleRate);
    // A new rate moves the pole and keeps the state.
    void setSampleRate(float sampleRate);
    void reset() { state_ = 0.0f; }
    // In place; the state and the output flush to 0 below the flush threshold.
    void process(float* block, int length);
    // A state that a non-finite sample reached starts again from 0.
    void recoverNonFinite();
    // A silent block at a state of 0 is written as zeros without the filter's steps (the
    // default); off, every sample is filtered, which tests compare against.
    void setSilenceSkipping(bool on) { skipSilence_ = on; }

private:
    float pole_ = 0.0f;
    float gain_ = 0.0f;  // 1 - pole
    float state_ = 0.0f;
    bool skipSilence_ = true;
};

}  // namespace trelmon
