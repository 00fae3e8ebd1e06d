// The ring modulator: the product of two audio inputs, either directly or, in the high-quality
// mode, at twice the sample rate: both inputs are interpolated by 2 through the half-band
// low-pass RingModFirTable (two polyphase phases), multiplied, and decimated back through the
// same filter, so the product's images above the original Nyquist frequency do not alias.
#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "ModuleProtocol.h"

namespace trelmon {

inline constexpr int kRingModFirTaps = 66;

namespace detail {
// First half of the symmetric filter, h[0] to h[32].
inline constexpr std::array<double, kRingModFirTaps / 2> kRingModFirHalf = {
    -0.000404385842, -0.000726230961, 4.83662116e-05, 0.00185822333,  0.00247612222,
    0.000295580321,  -0.00217638987,  -0.000864607523, 0.00299427575, 0.00298724662,
    -0.00242004509,  -0.0051312067,   0.000826966199, 0.00728081525,  0.00237858278,
    -0.00844812024,  -0.00701133049,  0.00780981078,  0.0126821654,   -0.00440606641,
    -0.018473614,    -0.00255584167,  0.0230506029,   0.0137314877,   -0.0245846449,
    -0.0298017111,   0.0204749146,    0.0523946745,   -0.0057261412,  -0.0882307071,
    -0.0374637062,   0.185831745,     0.404464895,
};

constexpr std::array<double, kRingModFirTaps> mirrorRingModFir() {
    std::array<double, kRingModFirTaps> h{};
    for (int k = 0; k < kRingModFirTaps / 2; ++k) {
        h[static_cast<std::size_t>(k)] = kRingModFirHalf[static_cast<std::size_t>(k)];
        h[static_cast<std::size_t>(kRingModFirTaps - 1 - k)] = kRingModFirHalf[static_cast<std::size_t>(k)];
    }
    return h;
}
}  // namespace detail

// The 66 coefficients of the factor-2 half-band low-pass, h[65 - k] = h[k]; they sum to 1.0063.
inline constexpr std::array<double, kRingModFirTaps> RingModFirTable = detail::mirrorRingModFir();

struct RingModulatorParams : ModuleRecord {
    float amount1 = 0.0f;
    float amount2 = 0.0f;
    std::int32_t highQuality = 0;
};

class RingModulatorModule : public VoiceModule {
public:
    using Params = RingModulatorParams;

    static constexpr std::int32_t kSetupCode = 35;
    static constexpr std::int32_t kVoiceCountCode = 35;
    static constexpr std::int32_t kVoiceStateCode = 36;
    static constexpr std::int32_t kSettingsCode = 34;
    // A ring of 512 values whose newest 256 are always contiguous.
    static constexpr std::int32_t kRingLength = 512;
    static constexpr std::int32_t kRingRestart = 256;

    RingModulatorModule() = default;
    RingModulatorModule(const RingModulatorModule&) = delete;
    RingModulatorModule& operator=(const RingModulatorModule&) = delete;

    std::int32_t init(const RingModulatorParams& params, std::int32_t setupCode, std::int32_t sampleRate);
    void freeBuffers();
    std::int32_t control(const RingModulatorParams& params, std::int32_t code);
    void processBlock();
    void updateSampleRate(float rate);
    SignalPort* acquireOutput(std::int32_t voice);
    void releaseOutput(std::int32_t voice);
    void connectInput(std::int32_t code, SignalPort* port, std::int32_t voice);
    void disconnectInput(std::int32_t code, std::int32_t voice);

private:
    // One resampling ring: each value is written at two positions 256 apart, so the newest 256
    // values can be read as one contiguous run.
    struct Ring {
        float* values = nullptr;
        std::int32_t first = kRingRestart;
        std::int32_t second = 0;

        void push(float v);
        // The newest `count` values (count <= 256), oldest first.
        const float* newest(int count) const { return values + first - count; }
        void clear();
    };
    enum RingKind { kInterpolation1 = 0, kInterpolation2 = 1, kDecimation = 2, kRingKinds = 3 };

    static int inputIndex(std::int32_t code);
    Ring& ring(int voice, int kind) { return rings_[static_cast<std::size_t>(voice * kRingKinds + kind)]; }
    void silenceVoice(int voice);
    void renderVoice(int voice);
    void renderHighQuality(int voice, const float* in1, const float* in2, float* out);

    std::array<InputSlot, 2> inputs_{};
    float amount1_ = 0.0f;
    float amount2_ = 0.0f;
    std::int32_t highQuality_ = 0;
    std::unique_ptr<float[]> ringStorage_;
    std::array<Ring, kMaxVoices * kRingKinds> rings_{};
};

static_assert(PatchedModule<RingModulatorModule>);
static_assert(PerVoiceModule<RingModulatorModule>);

}  // namespace trelmon
