// Gains that glide toward their targets with a one-pole step per sample and snap onto them
// once within 0.0001: the general volume on the stereo output, and the pan gains that spread
// the mono mix over the two channels.
#pragma once

namespace trelmon {

// A gliding value is close enough to its target to snap onto it.
inline constexpr float kGainSnap = 0.0001f;

// One gain on both channels, in place. A target of 0, once reached, zeroes the output.
class GainRamp {
public:
    void init(float value, float coefficient) {
        value_ = value;
        coefficient_ = coefficient;
    }
    void setCoefficient(float coefficient) { coefficient_ = coefficient; }
    float value() const { return value_; }
    // Takes the target at once, without the glide.
    void settle(float target) { value_ = target; }
    void process(float* left, float* right, int length, float target);
    // A gain that a non-finite value reached starts again from the target.
    void recoverNonFinite(float target);

private:
    float value_ = 1.0f;
    float coefficient_ = 1.0f;
};

// A left and a right gain from one mono signal into two channels; both snap together.
class PanGainRamp {
public:
    void init(float left, float right, float coefficient) {
        left_ = left;
        right_ = right;
        coefficient_ = coefficient;
    }
    void setCoefficient(float coefficient) { coefficient_ = coefficient; }
    // Takes the targets at once, without the glide.
    void settle(float targetLeft, float targetRight) {
        left_ = targetLeft;
        right_ = targetRight;
    }
    void process(const float* mono, float* left, float* right, int length, float targetLeft, float targetRight);
    // Gains that a non-finite value reached start again from the centre.
    void recoverNonFinite();

private:
    float left_ = 0.5f;
    float right_ = 0.5f;
    float coefficient_ = 1.0f;
};

}  // namespace trelmon
