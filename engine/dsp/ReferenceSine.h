// The 440 Hz reference tone: the engine's sine table read with linear interpolation at a phase
// that advances 440 table lengths per second, at a quarter of full scale.
#pragma once

namespace trelmon {

class ReferenceSine {
public:
    // The table holds `points` points and one guard point equal to the first.
    void init(const float* table, int points, float sampleRate);
    void setSampleRate(float sampleRate);
    void reset() { phase_ = 0.0f; }
    // Writes one block of the tone.
    void process(float* out, int length);

private:
    const float* table_ = nullptr;
    int points_ = 0;
    float step_ = 0.0f;
    float phase_ = 0.0f;
};

}  // namespace trelmon
