/*
 * Renders the ring modulator per voice. Each active voice scales input 1 by amount1 and input 2 by
 * amount2, multiplies them, and mixes the product with the scaled input 1 weighted by 1 - amount2.
 * In the high-quality mode every voice uses three rings cut from one allocation made by init: two
 * interpolation rings fed one sample per input sample, and a decimation ring fed two products per
 * input sample. All three are read through constexpr weights derived from RingModFirTable.
 * processBlock renders nothing until init has allocated both the output ports and the ring
 * storage, and freeBuffers drops both.
 */
#include "RingModulatorModule.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "SignalGuard.h"

namespace trelmon {

namespace {

// Interpolation by 2 reads the newest 33 values (oldest first) through the two polyphase phases
// of the filter; the sums run over the older 32 of them, each phase scaled by 2 to keep the
// level of the zero-stuffed signal.
constexpr int kInterpolationSpan = 33;
constexpr int kPhaseTaps = 32;
// The decimation reads its newest 66 values; 6 leading zero weights make the run a multiple of 8.
constexpr int kDecimationPadding = 6;
// 72 values, which dot sums in nine runs of eight lanes.
constexpr int kDecimationSpan = kRingModFirTaps + kDecimationPadding;

// The sums run in single precision on eight independent lanes, which the compiler keeps in
// vector registers; the result differs from a plain double sum only far below the signal's
// own float resolution.
struct ResamplingWeights {
    std::array<float, kPhaseTaps> even{};  // 2 h[63 - 2k]: the first sub-sample
    std::array<float, kPhaseTaps> odd{};   // 2 h[64 - 2k]: the second sub-sample
    std::array<float, kDecimationSpan> decimation{};  // 0 x 6, then h[65 - k]
};

// The weights are reversed because dot walks its window oldest first: in the decimation the newest
// value x[71] meets h[0] and x[6] meets h[65]; in the even phase x[31] meets 2 h[1] and x[0] meets
// 2 h[63].
constexpr ResamplingWeights makeWeights() {
    ResamplingWeights w{};
    for (int k = 0; k < kPhaseTaps; ++k) {
        w.even[static_cast<std::size_t>(k)] = static_cast<float>(2.0 * RingModFirTable[static_cast<std::size_t>(63 - 2 * k)]);
        w.odd[static_cast<std::size_t>(k)] = static_cast<float>(2.0 * RingModFirTable[static_cast<std::size_t>(64 - 2 * k)]);
    }
    for (int k = 0; k < kRingModFirTaps; ++k)
        w.decimation[static_cast<std::size_t>(kDecimationPadding + k)] =
            static_cast<float>(RingModFirTable[static_cast<std::size_t>(kRingModFirTaps - 1 - k)]);
    return w;
}

constexpr ResamplingWeights kWeights = makeWeights();

// Sums x[k] * weights[k] on eight lanes and then adds the lanes pairwise; N must be a multiple of
// 8, as both the 32- and the 72-value weights are.
template <std::size_t N>
float dot(const float* x, const std::array<float, N>& weights) {
    static_assert(N % 8 == 0);
    float lanes[8] = {};
    for (std::size_t k = 0; k < N; k += 8)
        for (std::size_t j = 0; j < 8; ++j) lanes[j] += x[k + j] * weights[k + j];
    return ((lanes[0] + lanes[4]) + (lanes[1] + lanes[5])) + ((lanes[2] + lanes[6]) + (lanes[3] + lanes[7]));
}

}  // namespace

// values[second] always mirrors values[first] 256 below it, so when first reaches 512 and restarts
// at 256, the lower half already holds the last 256 values. Example: a push at first 511 also
// writes 255; first then becomes 256, and newest(33) reads positions 223 to 255.
void RingModulatorModule::Ring::push(float v) {
    values[first] = v;
    values[second] = v;
    ++first;
    ++second;
    if (first >= kRingLength) {
        first = kRingRestart;
        second = 0;
    }
}

// Zeros all 512 values and puts both positions back where a new ring starts.
void RingModulatorModule::Ring::clear() {
    std::fill(values, values + kRingLength, 0.0f);
    first = kRingRestart;
    second = 0;
}

// Returns 0 on success and 1 when setUp or the ring allocation fails, after freeing what was made;
// a non-positive sample rate falls back to kDefaultSampleRate.
std::int32_t RingModulatorModule::init(const RingModulatorParams& params, std::int32_t setupCode,
                                       std::int32_t sampleRate) {
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    amount1_ = amount2_ = 0.0f;
    highQuality_ = 0;
    holdsData_.fill(false);
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    if (!setUp(params, setupCode == kSetupCode, rate, 1, 0)) {
        freeBuffers();
        return 1;
    }
    const std::size_t ringCount = rings_.size();
    // One zero-initialized block holds every ring at 512 floats each; nothrow turns a failed
    // allocation into the null check below.
    ringStorage_.reset(new (std::nothrow) float[ringCount * kRingLength]());
    if (!ringStorage_) {
        freeBuffers();
        return 1;
    }
    for (std::size_t i = 0; i < ringCount; ++i) rings_[i] = Ring{ringStorage_.get() + i * kRingLength};
    return 0;
}

void RingModulatorModule::freeBuffers() {
    tearDown();
    ringStorage_.reset();
    // Resetting the rings drops their pointers into the freed storage.
    rings_.fill(Ring{});
}

// kSetupCode and kVoiceCountCode share 35, so here 35 always means a voice count; other codes are
// ignored, and every call returns 0.
std::int32_t RingModulatorModule::control(const RingModulatorParams& params, std::int32_t code) {
    if (code == kSettingsCode) {
        amount1_ = boundedSetting(params.amount1, 0.0f, -kSignalLimit, kSignalLimit);
        amount2_ = boundedSetting(params.amount2, 0.0f, -kSignalLimit, kSignalLimit);
        highQuality_ = params.highQuality != 0 ? 1 : 0;
    } else if (code == kVoiceCountCode) {
        const std::int32_t old = applyVoiceCount(params.voiceCount);
        // Voices beyond the new count lose their holds-data mark, so a later silenceVoice returns
        // early for them.
        for (std::int32_t v = voiceCount_; v < old; ++v) holdsData_.set(static_cast<std::size_t>(v), false);
    } else if (code == kVoiceStateCode) {
        applyVoiceState(params);
    }
    return 0;
}

void RingModulatorModule::updateSampleRate(float rate) {
    // A non-positive or non-finite rate keeps the previous one.
    if (rate > 0.0f && std::isfinite(rate)) sampleRate_ = rate;
}

SignalPort* RingModulatorModule::acquireOutput(std::int32_t voice) {
    return acquire(0, voice);
}

void RingModulatorModule::releaseOutput(std::int32_t /*voice*/) {
    if (references_.count <= 0) return;
    release();
    // The engine stops calling an inactive ring modulator, so the once-only clear happens here.
    if (!references_.active && outputs_.allocated()) clearReleased();
}

// Code 1 is the input scaled by amount1 and code 2 the modulating input; any other code gives -1,
// which connectInput ignores.
int RingModulatorModule::inputIndex(std::int32_t code) {
    switch (code) {
    case 1: return 0;
    case 2: return 1;
    default: return -1;
    }
}

void RingModulatorModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index >= 0 && voiceInRange(voice))
        inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
}

void RingModulatorModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

void RingModulatorModule::silenceVoice(int voice) {
    // The high-quality mode's filter rings go with the voice's output.
    if (!holdsData_[static_cast<std::size_t>(voice)]) return;
    VoiceModule::silenceVoice(voice);
    ring(voice, kInterpolation1).clear();
    ring(voice, kDecimation).clear();
}

void RingModulatorModule::renderHighQuality(int voice, const float* in1, const float* in2, float* out) {
    Ring& interpolation1 = ring(voice, kInterpolation1);
    Ring& interpolation2 = ring(voice, kInterpolation2);
    Ring& decimation = ring(voice, kDecimation);
    const float a1 = amount1_;
    const float a2 = amount2_;
    // At amount2 0 only x1 passes; at 1 only the filtered product d remains.
    const float dry = 1.0f - a2;
    for (int i = 0; i < blockLength_; ++i) {
        const float x1 = boundedSample(in1[i] * a1);
        const float x2 = boundedSample(in2[i] * a2);
        interpolation1.push(x1);
        interpolation2.push(x2);
        const float* w1 = interpolation1.newest(kInterpolationSpan);
        const float* w2 = interpolation2.newest(kInterpolationSpan);
        // Each input sample yields two products at the doubled rate, even phase first, so the
        // decimation ring advances by two per sample while d is taken once.
        decimation.push(dot(w1, kWeights.even) * dot(w2, kWeights.even));
        decimation.push(dot(w1, kWeights.odd) * dot(w2, kWeights.odd));
        const float d = dot(decimation.newest(kDecimationSpan), kWeights.decimation);
        out[i] = boundedSample(dry * x1 + d);
    }
}

void RingModulatorModule::renderVoice(int voice) {
    const std::size_t v = static_cast<std::size_t>(voice);
    const SignalPort* port1 = inputs_[0][v];
    const SignalPort* port2 = inputs_[1][v];
    if (!port1) {
        // Without input 1 there is nothing to modulate.
        silenceVoice(voice);
        return;
    }
    holdsData_.set(v, true);
    outputs_.advance(0, voice);
    float* out = outputs_.block(0, voice);
    const float* in1 = port1->samples;
    const float a1 = amount1_;
    // With input 2 unpatched the output is input 1 scaled by amount1 alone; amount2 is not
    // applied.
    if (!port2) {
        for (int i = 0; i < blockLength_; ++i) out[i] = boundedSample(in1[i] * a1);
        return;
    }
    const float* in2 = port2->samples;
    if (highQuality_) {
        renderHighQuality(voice, in1, in2, out);
        return;
    }
    const float a2 = amount2_;
    const float dry = 1.0f - a2;
    // Per sample out = x1 (1 - a2 + a2 in2). With a2 = 0.5, an input-2 value of -1 cancels x1 and
    // +1 passes it unchanged.
    for (int i = 0; i < blockLength_; ++i) {
        const float x1 = boundedSample(in1[i] * a1);
        out[i] = boundedSample(dry * x1 + x1 * boundedSample(in2[i]) * a2);
    }
}

void RingModulatorModule::processBlock() {
    if (!outputs_.allocated() || !ringStorage_) return;
    if (skipInactive()) return;
    renderActiveVoices([this](int v) { renderVoice(v); });
}

}  // namespace trelmon
