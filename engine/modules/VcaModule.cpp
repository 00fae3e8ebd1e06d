/*
 * Renders the amplifier block by block. control stores bounded amounts and modes, and the connect
 * and acquire calls keep counts of filled input slots and of output references. updateActivity
 * switches the module on only while both counts are non-zero. For each rendered voice, computeGain
 * first fills the shared gain buffer from the AM inputs, then renderVoice mixes the two audio
 * inputs and multiplies them by that gain. init must succeed before processBlock renders anything;
 * a failed set-up or allocation frees everything and returns 1.
 */
#include "VcaModule.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "Numeric.h"
#include "SignalGuard.h"

namespace trelmon {

namespace {

// Exponential response: 10^(8 (a x - 1)), unity at a x = 1 and 160 dB down at a x = 0.
constexpr float kDecadesPerUnit = 8.0f;
// ln 10, so that exp(d · ln 10) equals 10^d.
constexpr float kLn10 = 2.302585093f;
// Caps the exponent so that the gain stays a finite float (10^38 < FLT_MAX).
constexpr float kMaxGainDecades = 38.0f;
constexpr float kGlideMs = 1.0f;

// Example: a x = 0.5 gives 8 (0.5 − 1) = −4 decades, a gain of 0.0001 (−80 dB); a x = 6 would give
// 40 decades and is held at 38.
float exponentialGain(float ax) {
    const float decades = std::min(kDecadesPerUnit * (ax - 1.0f), kMaxGainDecades);
    return std::exp(decades * kLn10);
}

// One AM input into the gain buffer. Linear: x a. Exponential: glide towards 10^(8 (a x - 1)).
template <bool Add>
void writeAm(const float* x, float amount, std::int32_t mode, float coefficient, float& glide,
             float* gain, int length) {
    // Mode 0 is linear: no glide is applied and this input's glide state is left as it was, so a
    // later switch to exponential resumes from that value.
    if (mode == 0) {
        for (int i = 0; i < length; ++i) {
            const float g = x[i] * amount;
            gain[i] = Add ? gain[i] + g : g;
        }
        return;
    }
    float g = glide;
    // AM sources (envelopes, LFOs) often hold still: reuse the target while the input does.
    float lastAx = 0.0f;
    // The cache starts at a x = 0 with its target 10^−8, so leading samples of 0 need no exp call.
    float target = exponentialGain(lastAx);
    for (int i = 0; i < length; ++i) {
        const float ax = boundedSample(amount * x[i]);
        if (ax != lastAx) {
            lastAx = ax;
            target = exponentialGain(ax);
        }
        // One-pole step towards the target: with the coefficient near 0.0206 at 48 kHz, each
        // sample covers about 2 % of the remaining distance.
        g = flushTiny(g - (g - target) * coefficient);
        gain[i] = Add ? gain[i] + g : g;
    }
    // The glide state carries into the next block for this voice and input, so the gain keeps
    // moving smoothly across block boundaries.
    glide = g;
}

}  // namespace

std::int32_t VcaModule::init(const VcaParams& params, std::int32_t setupCode, std::int32_t sampleRate) {
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    audio1Amount_ = audio2Amount_ = amLinearAmount_ = amExponentialAmount_ = 0.0f;
    linearMode_ = 0;
    // The default modes match VcaParams: the linear AM input answers linearly and the exponential
    // one exponentially.
    exponentialMode_ = 1;
    connectedInputs_ = 0;
    holdsData_.fill(false);
    linearInputGlide_.fill(0.0f);
    exponentialInputGlide_.fill(0.0f);
    // A sample rate of 0 or below from the host falls back to the default rate.
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    if (!setUp(params, setupCode == kSetupCode, rate, 1, 0)) {
        freeBuffers();
        return 1;
    }
    // Sets glideCoefficient_ for the chosen rate before the first block.
    updateSampleRate(rate);
    // One gain buffer of blockLength_ samples serves all voices, because each voice's gain is
    // computed just before that voice renders. It starts zeroed, and nothrow turns a failed
    // allocation into a return of 1 instead of an exception.
    gain_.reset(new (std::nothrow) float[static_cast<std::size_t>(blockLength_)]());
    if (!gain_) {
        freeBuffers();
        return 1;
    }
    return 0;
}

void VcaModule::freeBuffers() {
    tearDown();
    gain_.reset();
}

std::int32_t VcaModule::control(const VcaParams& params, std::int32_t code) {
    if (code == kVoiceCountCode) {
        const std::int32_t old = applyVoiceCount(params.voiceCount);
        // Voices from the new count up to the old one are marked as holding no data.
        for (std::int32_t v = voiceCount_; v < old; ++v) holdsData_.set(static_cast<std::size_t>(v), false);
    } else if (code == kVoiceStateCode) {
        applyVoiceState(params);
    } else if (code == kSettingsCode) {
        audio1Amount_ = boundedSetting(params.audio1Amount, 0.0f, -kSignalLimit, kSignalLimit);
        audio2Amount_ = boundedSetting(params.audio2Amount, 0.0f, -kSignalLimit, kSignalLimit);
        amLinearAmount_ = boundedSetting(params.amLinearAmount, 0.0f, -kSignalLimit, kSignalLimit);
        amExponentialAmount_ = boundedSetting(params.amExponentialAmount, 0.0f, -kSignalLimit, kSignalLimit);
        // Any non-zero mode value selects the exponential response.
        linearMode_ = params.linearMode != 0 ? 1 : 0;
        exponentialMode_ = params.exponentialMode != 0 ? 1 : 0;
    }
    return 0;
}

void VcaModule::updateSampleRate(float rate) {
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    sampleRate_ = rate;
    // Per-sample coefficient for a 1 ms time constant: at 48000 Hz, 1 ms is 48 samples, so the
    // coefficient is 1 − e^(−1/48) ≈ 0.0206.
    glideCoefficient_ = 1.0f - std::exp(-1.0f / (rate / 1000.0f * kGlideMs));
}

// Maps the engine's input codes to inputs_ indices; code 2 and any other unlisted code give −1,
// which connectInput ignores.
int VcaModule::inputIndex(std::int32_t code) {
    switch (code) {
    case 0: return kAudio1;
    case 1: return kAudio2;
    case 3: return kAmLinear;
    case 4: return kAmExponential;
    default: return -1;
    }
}

void VcaModule::updateActivity() {
    // Both conditions are needed: an output reference with nothing connected, or inputs with no
    // reader, leave the module inactive.
    const bool active = references_.count > 0 && connectedInputs_ > 0;
    if (active && !references_.active) {
        references_.active = 1;
        // clearPending is raised only on the switch from inactive to active.
        references_.clearPending = 1;
    } else if (!active && references_.active) {
        references_.active = 0;
        // The engine renders the VCA only while it is active, and a consumer may still read the
        // output after the last input went: silence it now rather than leave a frozen block.
        if (outputs_.allocated()) clearReleased();
    }
}

SignalPort* VcaModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    // A wrong code, missing buffers or an out-of-range voice returns null and takes no reference,
    // so the count only covers ports actually handed out.
    if (code != kOutputCode || !outputs_.allocated() || !voiceInRange(voice)) return nullptr;
    ++references_.count;
    updateActivity();
    return &outputs_.port(0, voice);
}

void VcaModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (code != kOutputCode) return;
    // The count stops at zero, so an extra release cannot push it below zero.
    if (references_.count > 0) --references_.count;
    updateActivity();
}

void VcaModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index < 0 || !voiceInRange(voice)) return;
    SignalPort*& slot = inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)];
    // Counted by occupied slots, so the count can neither drift nor fall below zero.
    if (slot && !port) --connectedInputs_;
    if (!slot && port) ++connectedInputs_;
    slot = port;
    updateActivity();
}

void VcaModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

bool VcaModule::computeGain(int voice) {
    const std::size_t v = static_cast<std::size_t>(voice);
    const SignalPort* linear = inputPort(inputs_[kAmLinear], voice);
    const SignalPort* exponential = inputPort(inputs_[kAmExponential], voice);
    // An input whose amount is 0 is treated as unconnected, and its glide state is not advanced.
    const bool linearActive = linear && amLinearAmount_ != 0.0f;
    const bool exponentialActive = exponential && amExponentialAmount_ != 0.0f;
    if (!linearActive && !exponentialActive) return false;
    float* gain = gain_.get();
    // The first active input overwrites the buffer and the second adds to it, so with both active
    // the gain is their sum, and nothing from the previous voice is left in the buffer.
    if (linearActive)
        writeAm<false>(linear->samples, amLinearAmount_, linearMode_, glideCoefficient_,
                       linearInputGlide_[v], gain, blockLength_);
    if (exponentialActive) {
        if (linearActive)
            writeAm<true>(exponential->samples, amExponentialAmount_, exponentialMode_,
                          glideCoefficient_, exponentialInputGlide_[v], gain, blockLength_);
        else
            writeAm<false>(exponential->samples, amExponentialAmount_, exponentialMode_,
                           glideCoefficient_, exponentialInputGlide_[v], gain, blockLength_);
    }
    return true;
}

void VcaModule::renderVoice(int voice) {
    // Marked as holding data even when the block ends up silent, since a zero-filled block is
    // still written.
    holdsData_.set(static_cast<std::size_t>(voice), true);
    const bool gained = computeGain(voice);
    outputs_.advance(0, voice);
    float* out = outputs_.block(0, voice);
    const SignalPort* port1 = inputs_[kAudio1][static_cast<std::size_t>(voice)];
    const SignalPort* port2 = inputs_[kAudio2][static_cast<std::size_t>(voice)];
    // An audio input with an amount of 0 is skipped like an unconnected one.
    const float* in1 = port1 && audio1Amount_ != 0.0f ? port1->samples : nullptr;
    const float* in2 = port2 && audio2Amount_ != 0.0f ? port2->samples : nullptr;
    // With no active AM input the gain counts as 0, so silence is written without reading the
    // audio inputs.
    if (!gained || (!in1 && !in2)) {
        std::fill(out, out + blockLength_, 0.0f);
        return;
    }
    const float* gain = gain_.get();
    const float a1 = audio1Amount_;
    const float a2 = audio2Amount_;
    // A patch can bring any value here; the output stays a bounded number.
    if (in1 && in2) {
        for (int i = 0; i < blockLength_; ++i) out[i] = boundedSample((a1 * in1[i] + a2 * in2[i]) * gain[i]);
    } else if (in1) {
        for (int i = 0; i < blockLength_; ++i) out[i] = boundedSample(a1 * in1[i] * gain[i]);
    } else {
        for (int i = 0; i < blockLength_; ++i) out[i] = boundedSample(a2 * in2[i] * gain[i]);
    }
}

void VcaModule::processBlock() {
    // Nothing renders before init has allocated both the outputs and the gain buffer, or after
    // freeBuffers.
    if (!outputs_.allocated() || !gain_) return;
    if (skipInactive()) return;
    renderActiveVoices([this](int v) { renderVoice(v); });
}

}  // namespace trelmon
