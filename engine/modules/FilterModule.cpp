/*
 * Renders one filter per voice over audio inputs summed with per-input amounts. A voice is either
 * a second-order section (low-pass, high-pass, band-pass, notch) or a four-pole 24 dB loop with
 * resonance feedback. control stores per-voice settings that processBlock picks up. Each block,
 * renderVoice shifts the output buffer, mixes the audio and FM inputs, smooths the cutoff with
 * drift and renders the chosen type. Steady stretches of 24 dB voices are handed back and run in
 * groups on SSE2 or AVX2 lanes by renderSteady. init must run first: every design lookup depends
 * on the tangent and exponent tables it borrows or builds. After the last output release, every
 * voice is cleared once but keeps its settings.
 */
#include "FilterModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "FourPoleLoop.h"
#include "Numeric.h"
#include "SignalGuard.h"
#include "VectorPaths.h"

namespace trelmon {

namespace {

// Number of entries in each table built here when the engine supplies none; lookup interpolates
// between them.
constexpr int kTableSize = 8192;
// Floor in Hz for every designed cutoff; the ceiling is maxCutoff_, 0.45 of the rate.
constexpr double kLowestCutoff = 30.0;
constexpr double kInitialCutoff = 20000.0;
// Beyond this a message cutoff is no frequency at all; it only has to stay finite.
constexpr double kHighestMessageCutoff = 1.0e6;
// Ceiling for the smoothed cutoff, which only keeps it finite before the FM ratio and the
// per-design clamp apply.
constexpr double kHighestSmoothedCutoff = 1.0e12;
// The ranges the resonance and notch controls cover: a quality beyond them (or a negative one)
// turns the sections into undamped or unstable resonators.
constexpr double kHighestResonance = 20.0;
constexpr double kLowestNotch = 0.25;
constexpr double kHighestNotch = 4.0;
// qualityFor caps the 24 dB loop gain here; gains above kKickThreshold are the ones that get a
// noise push to start oscillating.
constexpr double kHighestLoopGain = 4.0;
constexpr double kKickThreshold = 3.99;
// The mixed audio input is clipped to plus or minus this value before filtering.
constexpr float kInputLimit = 5.0f;
// Any state beyond this has left every stable path: the voice starts over from silence.
constexpr double kRunawayLevel = 1.0e6;

// Values below kFlushThreshold in magnitude become exactly zero, so a decaying recursive state
// stops instead of shrinking forever.
double flush(double x) {
    return std::fabs(x) < kFlushThreshold ? 0.0 : x;
}

// Anything else is treated as the 12 dB low-pass by control.
bool knownType(std::int32_t type) {
    return type == FilterModule::kNotch || type == FilterModule::kBandPass || type == FilterModule::kHighPass ||
           type == FilterModule::kLowPass || type == FilterModule::kLowPass24;
}

// Linear interpolation in an engine table, both ends held, NaN at the low end.
double lookup(const LookupTable& t, double x) {
    if (!(x > t.lowest)) return t.values[0];
    if (x >= t.highest) return t.values[t.count - 1];
    // position spans count steps over the range: with 8192 entries over [0, pi/2], x = pi/4 gives
    // position 4096 and so values[4096].
    const double position = (x - t.lowest) * t.count / (static_cast<double>(t.highest) - t.lowest);
    const int i = static_cast<int>(position);
    if (i >= t.count - 1) return t.values[t.count - 1];
    const double f = position - i;
    return (1.0 - f) * t.values[i] + f * t.values[i + 1];
}

// At least two entries are needed because lookup reads values[i + 1], and a positive span keeps
// the division in lookup finite.
bool usable(const LookupTable& t) {
    return t.values && t.count >= 2 && t.highest > t.lowest;
}

}  // namespace

// Codes 0 to 2 are the FM inputs and 3 to 7 the audio inputs, as readInputs reads them; any other
// code is ignored.
int FilterModule::inputIndex(std::int32_t code) {
    return code >= 0 && code <= 7 ? code : -1;
}

// Maps resonance 0..20 to each type's quality. For example, resonance 1 gives 1.01 for notch and
// band-pass, and loop gain 0.2 for the 24 dB type (capped at 4, reached at resonance 20). It gives
// 4.707 for the rest, which sit at 0.707 (about 1/sqrt 2) with no resonance.
double FilterModule::qualityFor(std::int32_t type, double resonance) {
    switch (type) {
    case kNotch:
    case kBandPass: return resonance + 0.01;
    case kLowPass24: return std::min(0.2 * resonance, kHighestLoopGain);
    default: return 4.0 * resonance + 0.707;
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up

std::int32_t FilterModule::init(const FilterParams& params, std::int32_t /*setupCode*/, std::int32_t sampleRate) {
    // Starts from nothing, so a second init replaces everything the first one set up.
    freeBuffers();
    voiceCount_ = clampVoiceCount(params.voiceCount);
    // Out-of-range lengths fall back to the defaults instead of failing the set-up.
    blockLength_ = params.blockLength >= 1 && params.blockLength <= 4096 ? params.blockLength : kBlockSize;
    historyLength_ = params.historyLength >= 0 && params.historyLength <= 256 ? params.historyLength : kHistoryLength;
    const float rate = static_cast<float>(sampleRate);
    setRate(supportedSampleRate(rate) ? rate : kDefaultSampleRate);

    // A usable engine table is borrowed; otherwise one is built here and owned by ownTangent_.
    if (usable(params.tangent)) {
        tangent_ = params.tangent;
    } else {
        ownTangent_.reset(new (std::nothrow) float[kTableSize]);
        if (ownTangent_) {
            for (int i = 0; i < kTableSize; ++i)
                ownTangent_[static_cast<std::size_t>(i)] = static_cast<float>(std::tan(0.5 * kPi * i / kTableSize));
            tangent_ = {kTableSize, ownTangent_.get(), 0.0f, static_cast<float>(0.5 * kPi)};
        }
    }
    if (usable(params.exp512)) {
        exp512_ = params.exp512;
    } else {
        ownExp512_.reset(new (std::nothrow) float[kTableSize]);
        if (ownExp512_) {
            for (int i = 0; i < kTableSize; ++i)
                ownExp512_[static_cast<std::size_t>(i)] = static_cast<float>(std::pow(512.0, -3.0 + 6.0 * i / kTableSize));
            exp512_ = {kTableSize, ownExp512_.get(), -3.0f, 3.0f};
        }
    }

    // Each voice's input row holds the block plus kLookahead samples that stay zero, the silence
    // restartLoop feeds the old loop past the block end.
    const std::size_t inputLength = static_cast<std::size_t>(blockLength_ + kLookahead);
    const bool outputs = outputs_.allocate(1, historyLength_, blockLength_, 1, kLookahead);
    inputStorage_.reset(new (std::nothrow) float[inputLength * kMaxVoices]());
    fmBuffer_.reset(new (std::nothrow) float[static_cast<std::size_t>(blockLength_)]());
    // Any missing table or failed allocation undoes everything and reports 1.
    if (!tangent_.values || !exp512_.values || !outputs || !inputStorage_ || !fmBuffer_) {
        freeBuffers();
        return 1;
    }

    // Each voice's output points at its block start, with history before it and lookahead after,
    // which clearVoice and renderVoice index around.
    for (int v = 0; v < kMaxVoices; ++v) {
        Voice& s = voices_[static_cast<std::size_t>(v)];
        s = Voice{};
        s.output = outputs_.block(0, v);
        s.input = inputStorage_.get() + static_cast<std::size_t>(v) * inputLength;
        clearVoice(s);
    }
    idleEveryVoice();
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    audioAmounts_.fill(0.0f);
    fmAmounts_.fill(0.0f);
    fmBlockConstant_ = true;
    fmBlockValue_ = 0.0f;
    // Seed of the logistic map that drives drift and kick noise; it must stay strictly inside (0,
    // 1), since 0 and 1 both lead to a map stuck at 0.
    chaos_ = 0.1;
    drift_.reset();
    references_.reset();
    return 0;
}

void FilterModule::freeBuffers() {
    tearDown();
    inputStorage_.reset();
    fmBuffer_.reset();
    ownTangent_.reset();
    ownExp512_.reset();
    tangent_ = LookupTable{};
    exp512_ = LookupTable{};
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    for (Voice& s : voices_) s = Voice{};
    idleEveryVoice();
    references_.reset();
}

void FilterModule::setRate(float rate) {
    sampleRate_ = rate;
    // 0.45 of the rate keeps every design below Nyquist and inside the tangent table's span.
    maxCutoff_ = 0.45 * static_cast<double>(rate);
    coefficientGlide_ = glideCoefficient(rate, 0.3);
    // Per-sample glides for coefficients, cutoff and loop resonance; blockCutoffGlide_ below steps
    // once per block instead.
    cutoffGlide_ = glideCoefficient(rate, 5.0);
    resonanceGlide_ = glideCoefficient(rate, 0.5);
    blockCutoffGlide_ =
        1.0 - std::exp(-static_cast<double>(blockLength_) / (10.0 * static_cast<double>(rate) / 1000.0));
}

void FilterModule::updateSampleRate(float rate) {
    if (!supportedSampleRate(rate)) return;
    setRate(rate);
    // Every coefficient was designed for the old rate.
    for (Voice& s : voices_) s.restart = true;
}

// The state of a voice as set up: silent, 12 dB low-pass at 20 kHz.
void FilterModule::clearVoice(Voice& s) {
    // History, block and lookahead are cleared together.
    if (s.output) std::fill(s.output - historyLength_, s.output + blockLength_ + kLookahead, 0.0f);
    if (s.input) std::fill(s.input, s.input + blockLength_ + kLookahead, 0.0f);
    s.type = s.designedType = kLowPass;
    s.messageCutoff = s.smoothedCutoff = kInitialCutoff;
    s.resonanceTarget = s.notch = s.gainDb = 1.0;
    // 2 marks the second-order renderer, so a first 24 dB block sees a kind change and restarts.
    s.previousKind = 2;
    s.restart = false;
    // At 44100 Hz the 20 kHz start is clamped to maxCutoff_, 19845 Hz.
    s.cutoff = clampFinite(kInitialCutoff, kLowestCutoff, maxCutoff_);
    s.designedQ = s.resonanceTarget;
    s.designedCutoff = s.cutoff;
    s.designedNotch = s.notch;
    s.designedGain = s.gainDb;
    // Designs need the tangent table; without it the coefficients keep their defaults.
    if (tangent_.values) designSecondOrder(s.cutoff, s.type, s.designedQ, s.notch, s.target);
    s.current = s.target;
    s.loop = FourPoleState{};
    if (tangent_.values) designSteep(s, s.cutoff);
    s.kickBlocks = 0.0;
    s.crossfade = 0;
}

std::int32_t FilterModule::control(const FilterParams& params, std::int32_t code) {
    // Before a successful init there are no voice buffers, so every message is ignored.
    if (!outputs_.allocated()) return 0;
    switch (code) {
    case kSettingsCode: {
        Voice& s = voices_[static_cast<std::size_t>(clampVoiceIndex(params.voiceIndex, voiceCount_))];
        // NaN leaves the last cutoff in place; other values are clamped to 0..1e6.
        if (!std::isnan(params.cutoff))
            s.messageCutoff = clampFinite(static_cast<double>(params.cutoff), 0.0, kHighestMessageCutoff);
        const double resonance = clampFinite(static_cast<double>(params.resonance), 0.0, kHighestResonance);
        s.gainDb = finiteOr(params.gainDb, 0.0f);
        s.notch = clampFinite(static_cast<double>(params.notch), kLowestNotch, kHighestNotch);
        const std::int32_t type = knownType(params.type) ? params.type : kLowPass;
        const double target = qualityFor(type, resonance);
        // Only a new 24 dB gain past the kick threshold schedules noise; resending the same gain
        // does not kick again.
        if (type == kLowPass24 && target > kKickThreshold && target != s.resonanceTarget) {
            // One period of the message cutoff in seconds, or 100 when the cutoff is 0.
            s.kickPeriod = s.messageCutoff > 0.0 ? 1.0 / s.messageCutoff : 100.0;
            // Only a silent loop needs a push to start oscillating.
            if (s.loop.level < 0.001)
                s.kickBlocks = s.kickPeriod * sampleRate_ * 3.0 / blockLength_ + 0.1;
        }
        s.resonanceTarget = target;
        s.type = type;
        break;
    }
    case kAudioAmountsCode:
        // An amount of 0 makes readInputs leave that input out entirely.
        for (std::size_t k = 0; k < audioAmounts_.size(); ++k) audioAmounts_[k] = finiteOr(params.amount[k], 0.0f);
        break;
    case kFmAmountsCode:
        for (std::size_t k = 0; k < fmAmounts_.size(); ++k) fmAmounts_[k] = finiteOr(params.amount[k], 0.0f);
        break;
    case kVoiceStateCode:
        applyVoiceState(params);
        break;
    case kVoiceCountCode:
        applyVoiceCount(params.voiceCount);
        break;
    case kDriftCode:
        drift_.set(params.driftRate, params.driftDepth);
        break;
    default:
        break;
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Ports

SignalPort* FilterModule::acquireOutput(std::int32_t voice) {
    // Every voice has its own port within output 0.
    if (!outputs_.allocated() || !voiceInRange(voice)) return nullptr;
    references_.acquireKeepingClear();
    return &outputs_.port(0, voice);
}

void FilterModule::releaseOutput(std::int32_t voice) {
    // A release with no outstanding acquire is ignored, so the count never goes below zero.
    if (!outputs_.allocated() || !voiceInRange(voice) || references_.count <= 0) return;
    references_.releaseMarkingClear();
}

void FilterModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index < 0 || !voiceInRange(voice)) return;
    inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
}

void FilterModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

// ---------------------------------------------------------------------------------------------
// Design

double FilterModule::prewarp(double cutoff) const {
    // K = tan(pi f / rate) from the table; for example, f at a quarter of the rate gives tan(pi/4)
    // = 1.
    return lookup(tangent_, kPi * cutoff / static_cast<double>(sampleRate_));
}

double FilterModule::fmRatio(float x) const {
    // x != x holds only for NaN, which gives ratio 1, no modulation.
    if (x != x) return 1.0;
    return lookup(exp512_, static_cast<double>(x));
}

void FilterModule::designSecondOrder(double cutoff, std::int32_t type, double q, double notch, Biquad& out) const {
    // Prototypes in s / w; the bilinear transform with pre-warping then only needs
    // K = tan(pi f / rate): p2 s^2 + p1 s + p0 becomes
    // (p2 + K p1 + K^2 p0) + 2 (K^2 p0 - p2) z^-1 + (p2 - K p1 + K^2 p0) z^-2.
    const double k = prewarp(cutoff);
    double n2 = 0.0, n1 = 0.0, n0 = 0.0;
    // Damping 1/q for every prototype but the notch, which overrides it.
    double d1 = 1.0 / q;
    switch (type) {
    case kNotch:
        n2 = 1.0;
        // Zeros at s = plus or minus j times notch in the normalized prototype, with the damping
        // scaled by the same factor; notch 1 puts them at the cutoff.
        n0 = notch * notch;
        d1 = notch / q;
        break;
    case kBandPass:
        // The numerator s/q gives unity gain at the cutoff.
        n1 = 1.0 / q;
        break;
    case kHighPass:
        n2 = 1.0;
        break;
    default:  // 12 dB low-pass
        n0 = 1.0;
        break;
    }
    const double kk = k * k;
    const double a0 = 1.0 + k * d1 + kk;
    const double inverse = 1.0 / a0;
    // Dividing by a0 leaves a recursion with a leading 1. A low-pass with K = 1 and q = 0.707
    // gives a0 of about 3.414 and b0 of about 0.293.
    out.b0 = (n2 + k * n1 + kk * n0) * inverse;
    out.b1 = 2.0 * (kk * n0 - n2) * inverse;
    out.b2 = (n2 - k * n1 + kk * n0) * inverse;
    out.a1 = 2.0 * (kk - 1.0) * inverse;
    out.a2 = (1.0 - k * d1 + kk) * inverse;
}

void FilterModule::designSteep(Voice& s, double cutoff) const {
    // a = w T with w pre-warped; G = (a (1 + z^-1) / ((a + 2) + (a - 2) z^-1))^4.
    const double a = 2.0 * prewarp(cutoff);
    const double a4 = a * a * a * a;
    const double p = a + 2.0;
    const double m = a - 2.0;
    // Four equal one-pole sections multiply out binomially: a^4 times (1, 4, 6, 4, 1) over (p + m
    // z^-1)^4.
    s.numerator[0] = a4;
    s.numerator[1] = 4.0 * a4;
    s.numerator[2] = 6.0 * a4;
    s.numerator[3] = 4.0 * a4;
    s.numerator[4] = a4;
    s.denominator[0] = p * p * p * p;
    s.denominator[1] = 4.0 * p * p * p * m;
    s.denominator[2] = 6.0 * (a * a - 4.0) * (a * a - 4.0);
    s.denominator[3] = 4.0 * m * m * m * p;
    s.denominator[4] = m * m * m * m;
    s.loop.markStale();
}

// ---------------------------------------------------------------------------------------------
// Rendering

void FilterModule::processBlock() {
    if (!outputs_.allocated()) return;
    // After the last release every voice is cleared once, at the next call: while the module is
    // inactive if the caller still runs it, or else before it renders again once re-patched.
    if (takeClearPending()) {
        for (Voice& s : voices_) {
            // Only these settings survive; clearVoice alone would reset them to the initial 20 kHz
            // low-pass.
            const double cutoff = s.messageCutoff;
            const double resonance = s.resonanceTarget;
            const double gain = s.gainDb;
            const double notch = s.notch;
            const std::int32_t type = s.type;
            clearVoice(s);
            // The settings stay; the filter starts afresh from them.
            s.messageCutoff = cutoff;
            s.resonanceTarget = resonance;
            s.gainDb = gain;
            s.notch = notch;
            s.type = type;
            // The next render redesigns from messageCutoff and starts from zero state.
            s.restart = true;
        }
    }
    if (!references_.active) return;
    // The steady 24 dB loops run several voices at a time, two per SSE2 vector or four per AVX2
    // vector, two vectors at once: a voice whose block ends in one waits for the next such voices.
    // Nothing a later voice sets up reads a waiting voice's loop or output.
    const VectorLevel level = vectorLevel();
    // With a group of 1, each voice that ends in a steady stretch is rendered alone straight away.
    const int group = level == VectorLevel::kAvx2 ? kWideGroup : level == VectorLevel::kSse2 ? kSteadyGroup : 1;
    Voice* waiting[kWideGroup];
    int waitingFrom[kWideGroup];
    int waitingCount = 0;
    auto renderWaiting = [&](int first, int count) {
        renderSteady(waiting + first, waitingFrom + first, count, level);
        for (int l = 0; l < count; ++l) finishVoice(*waiting[first + l]);
    };
    forEachVoiceIn(voicesToVisit(activeVoices()), [&](int v) {
        // A voice in the visit set that is not active is skipped.
        if (!(activeVoices() & voiceBit(v))) return;
        Voice& s = voices_[static_cast<std::size_t>(v)];
        const int steadyFrom = renderVoice(s, v);
        // renderVoice returns where a steady stretch begins; the block length means the voice
        // needs nothing more.
        if (steadyFrom >= blockLength_) {
            finishVoice(s);
            return;
        }
        waiting[waitingCount] = &s;
        waitingFrom[waitingCount] = steadyFrom;
        // A full group runs together at once, then the list starts over.
        if (++waitingCount == group) {
            renderWaiting(0, group);
            waitingCount = 0;
        }
    });
    // What is left of the last group, in ever narrower pieces.
    int next = 0;
    // Leftovers run in pieces of 4, 2 and 1, skipping pieces wider than the group: when 4 is
    // allowed, seven leftovers run as 4, 2 and 1.
    for (const int piece : {4, 2, 1}) {
        if (piece > group) continue;
        while (waitingCount - next >= piece) {
            renderWaiting(next, piece);
            next += piece;
        }
    }
}

float FilterModule::fmAt(int sample) const {
    // A block-constant FM returns its single summed value for every sample.
    return fmBlockConstant_ ? fmBlockValue_ : fmBuffer_[static_cast<std::size_t>(sample)];
}

void FilterModule::readInputs(int v) {
    Voice& s = voices_[static_cast<std::size_t>(v)];
    const int block = blockLength_;

    const float* audio[5];
    int audioCount = 0;
    float gains[5];
    for (std::size_t k = 0; k < 5; ++k) {
        // An unpatched audio input or one with a zero amount is left out of the mix.
        const float* samples = inputSamples(inputs_[3 + k], v);
        if (samples && audioAmounts_[k] != 0.0f) {
            audio[audioCount] = samples;
            gains[audioCount] = audioAmounts_[k];
            ++audioCount;
        }
    }
    // Input by input over the whole block (the sums come out in the same order), so the loops
    // run on vectors.
    float* in = s.input;
    std::fill(in, in + block, 0.0f);
    for (int k = 0; k < audioCount; ++k) {
        const float* samples = audio[k];
        const float gain = gains[k];
        for (int j = 0; j < block; ++j) in[j] += gain * samples[j];
    }
    // NaN counts as silence; the sum is clipped to the range the filter is built for.
    for (int j = 0; j < block; ++j) {
        const float sum = in[j];
        // A sum of 7.2 becomes 5, and NaN becomes 0.
        in[j] = sum != sum ? 0.0f : clampValue(sum, -kInputLimit, kInputLimit);
    }

    const SignalPort* fm[3];
    bool any = false;
    bool allSlow = true;
    for (std::size_t k = 0; k < 3; ++k) {
        const SignalPort* port = inputPort(inputs_[k], v);
        // An FM input counts only when it is patched, has samples and has a nonzero amount.
        fm[k] = (port && port->samples && fmAmounts_[k] != 0.0f) ? port : nullptr;
        if (fm[k]) {
            any = true;
            allSlow = allSlow && fm[k]->slow;
        }
    }
    // The FM is one value for the block when nothing is patched or every patched port is slow;
    // then only each port's first sample is summed.
    fmBlockConstant_ = !any || allSlow;
    fmBlockValue_ = 0.0f;
    if (any && allSlow) {
        for (std::size_t k = 0; k < 3; ++k)
            if (fm[k]) fmBlockValue_ += fmAmounts_[k] * fm[k]->samples[0];
    } else if (any) {
        // Otherwise the amounts-weighted FM is summed per sample into fmBuffer_.
        std::fill(fmBuffer_.get(), fmBuffer_.get() + block, 0.0f);
        for (std::size_t k = 0; k < 3; ++k)
            if (fm[k])
                for (int j = 0; j < block; ++j) fmBuffer_[static_cast<std::size_t>(j)] += fmAmounts_[k] * fm[k]->samples[j];
    }
}

int FilterModule::renderVoice(Voice& s, int v) {
    const int block = blockLength_;
    // The last history samples and the lookahead move to the front: the lookahead (what an old
    // loop rendered past the block end) becomes the start of this block.
    float* buffer = s.output - historyLength_;
    // Moves the last history samples and the previous block's lookahead tail to the front, so
    // output[0..kLookahead) starts with what an old loop rendered.
    std::memmove(buffer, buffer + block, static_cast<std::size_t>(historyLength_ + kLookahead) * sizeof(float));

    readInputs(v);

    // One step of the logistic map x to 4x(1 - x) per rendered voice; the clamps keep it inside
    // (0, 1).
    chaos_ = 4.0 * chaos_ * (1.0 - chaos_);
    if (!(chaos_ > 0.0)) chaos_ = 1e-6;
    if (chaos_ >= 1.0) chaos_ = 0.999999;
    // The message cutoff is scaled by 1 plus the drift's output for the current chaos value.
    const double drifted = (drift_.follow(chaos_) + 1.0) * s.messageCutoff;
    // Each block the smoothed cutoff closes blockCutoffGlide_ of its gap to the drifted target.
    s.smoothedCutoff = clampFinite(s.smoothedCutoff - (s.smoothedCutoff - drifted) * blockCutoffGlide_, 0.0,
                                   kHighestSmoothedCutoff);
    if (s.type != s.designedType) s.restart = true;

    // Kind 1 is the four-pole loop and kind 2 the second-order section; previousKind lets each
    // renderer detect a switch and start afresh.
    const std::int32_t kind = s.type == kLowPass24 ? 1 : 2;
    int steadyFrom = block;
    if (kind == 1)
        steadyFrom = renderSteep(s);
    else
        renderSecondOrder(s);
    s.previousKind = kind;
    return steadyFrom;
}

void FilterModule::finishVoice(Voice& s) {
    const int block = blockLength_;
    const FourPoleState& loop = s.loop;
    bool finite = true;
    // All four taps of x and y are checked; NaN fails the comparison, so it counts as runaway too.
    for (int i = 0; i < 4; ++i)
        finite = finite && std::fabs(loop.x[i]) < kRunawayLevel && std::fabs(loop.y[i]) < kRunawayLevel;
    if (!finite) {
        // Nothing stable gets here; should it happen anyway, the voice goes silent and starts over.
        std::fill(s.output, s.output + block + kLookahead, 0.0f);
        s.loop = FourPoleState{};
        s.restart = true;
    }
}

void FilterModule::renderSecondOrder(Voice& s) {
    const int block = blockLength_;
    const double firstFm = fmAt(0);
    // The block's first FM value sets the ratio used by a constant block and by a restart.
    const double ratio = firstFm != 0.0 ? fmRatio(static_cast<float>(firstFm)) : 1.0;
    const double q = s.resonanceTarget;
    FourPoleState& state = s.loop;  // x1, x2 and y1, y2 live in the shared state values

    auto record = [&](double cutoff) {
        s.designedType = s.type;
        s.designedQ = q;
        s.designedCutoff = cutoff;
        s.designedNotch = s.notch;
        s.designedGain = s.gainDb;
    };

    // A restart, or a switch from the 24 dB loop, designs from scratch, jumps the coefficients
    // straight there and zeroes the state, so nothing glides from stale values.
    if (s.restart || s.previousKind != 2) {
        s.smoothedCutoff = s.messageCutoff;
        s.cutoff = clampFinite(s.smoothedCutoff * ratio, kLowestCutoff, maxCutoff_);
        designSecondOrder(s.cutoff, s.type, q, s.notch, s.target);
        s.current = s.target;
        record(s.cutoff);
        state = FourPoleState{};
        s.restart = false;
    }

    double x1 = state.x[0], x2 = state.x[1], y1 = state.y[0], y2 = state.y[1];
    if (fmBlockConstant_) {
        const double cutoff = clampFinite(s.smoothedCutoff * ratio, kLowestCutoff, maxCutoff_);
        // Redesigns only when something recorded changed; otherwise the stored target is reused.
        if (s.notch != s.designedNotch || s.type != s.designedType || q != s.designedQ ||
            cutoff != s.designedCutoff || s.gainDb != s.designedGain) {
            designSecondOrder(cutoff, s.type, q, s.notch, s.target);
            record(cutoff);
        }
        s.cutoff = cutoff;
        Biquad c = s.current;
        const Biquad& t = s.target;
        const double g = coefficientGlide_;
        // Coefficients glide toward the target each sample, so a setting change does not step the
        // output.
        for (int j = 0; j < block; ++j) {
            c.b0 += (t.b0 - c.b0) * g;
            c.b1 += (t.b1 - c.b1) * g;
            c.b2 += (t.b2 - c.b2) * g;
            c.a1 += (t.a1 - c.a1) * g;
            c.a2 += (t.a2 - c.a2) * g;
            const double x = s.input[j];
            // Direct form I: two input and two output taps, kept in the loop state between blocks.
            const double y = flush(c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            s.output[j] = static_cast<float>(y);
        }
        s.current = c;
    } else {
        for (int j = 0; j < block; ++j) {
            // Per-sample FM glides the cutoff toward each sample's target and redesigns every
            // sample; the last design becomes current, so a later constant block glides from it.
            const double target = fmRatio(fmBuffer_[static_cast<std::size_t>(j)]) * s.smoothedCutoff;
            s.cutoff = clampFinite(s.cutoff - (s.cutoff - target) * cutoffGlide_, kLowestCutoff, maxCutoff_);
            designSecondOrder(s.cutoff, s.type, q, s.notch, s.target);
            const Biquad& c = s.target;
            const double x = s.input[j];
            const double y = flush(c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            s.output[j] = static_cast<float>(y);
        }
        s.current = s.target;
        record(s.cutoff);
    }
    state.x[0] = x1;
    state.x[1] = x2;
    state.y[0] = y1;
    state.y[1] = y2;
}

int FilterModule::renderSteep(Voice& s) {
    const int block = blockLength_;
    const double kTarget = s.resonanceTarget;
    // The loop's highest cutoff falls a little as its gain rises.
    const double limit = (1.0 - kTarget / 64.0) * maxCutoff_;
    const double firstFm = fmAt(0);
    const double ratio = firstFm != 0.0 ? fmRatio(static_cast<float>(firstFm)) : 1.0;

    if (s.restart || s.previousKind != 1) {
        s.smoothedCutoff = s.messageCutoff;
        s.loop = FourPoleState{};
        s.loop.k = kTarget;
        s.cutoff = clampFinite(s.smoothedCutoff * ratio, kLowestCutoff, limit);
        designSteep(s, s.cutoff);
        // A restart at a gain past the kick threshold schedules noise from the last kick period.
        s.kickBlocks = kTarget > kKickThreshold ? s.kickPeriod * sampleRate_ * 3.0 / block + 0.1 : 0.0;
        s.crossfade = 0;
        s.designedType = kLowPass24;
        s.restart = false;
    }

    // While kick blocks remain, logistic-map noise in (-2, 2) is added to the input so the loop
    // has something to ring on.
    if (s.kickBlocks > 0.0) {
        for (int j = 0; j < block; ++j) {
            chaos_ = 4.0 * chaos_ * (1.0 - chaos_);
            if (!(chaos_ > 0.0)) chaos_ = 1e-6;
            if (chaos_ >= 1.0) chaos_ = 0.999999;
            s.input[j] += static_cast<float>((2.0 * chaos_ - 1.0) * 2.0);
        }
        s.kickBlocks = std::max(0.0, s.kickBlocks - 1.0);
    }

    bool perSample = !fmBlockConstant_;
    bool constantTarget = false;
    double blockTarget = 0.0;
    if (fmBlockConstant_) {
        const double target = clampFinite(s.smoothedCutoff * ratio, kLowestCutoff, limit);
        const double c = s.cutoff / target;
        const bool atLimit = s.cutoff >= limit;
        // Small moves are taken in one redesign: within about 2.5% normally, and within 0.5% once
        // the cutoff sits at the limit.
        const bool accept = atLimit ? (c >= 0.995 && c <= 1.005) : (c >= 0.9756 && c <= 1.025);
        if (accept) {
            if (target != s.cutoff) {
                s.cutoff = target;
                designSteep(s, s.cutoff);
            }
        } else {
            // Too far for one step: glide there per sample (or restart the loop) this block.
            perSample = true;
            constantTarget = true;
            blockTarget = target;
        }
    }

    for (int j = 0; j < block; ++j) {
        if (perSample) {
            const double target =
                constantTarget
                    ? blockTarget
                    : clampFinite(s.smoothedCutoff * fmRatio(fmBuffer_[static_cast<std::size_t>(j)]), kLowestCutoff, limit);
            const double c = s.cutoff / target;
            // A jump beyond 2:3 either way restarts the loop at the new cutoff; during the
            // restart's crossfade the cutoff glides.
            if (s.crossfade <= 0 && (c < 0.66 || c > 1.5)) {
                restartLoop(s, j, target);
            } else {
                s.cutoff = clampFinite(s.cutoff - (s.cutoff - target) * cutoffGlide_, kLowestCutoff, limit);
                designSteep(s, s.cutoff);
            }
        }
        // The steady rest of the block is left to the caller, which runs it for several voices at once.
        if (!perSample && s.crossfade <= 0) return j;
        const double y = stepFourPole<ScalarLanes>(s.loop, s.numerator, s.denominator, s.resonanceTarget,
                                                   resonanceGlide_, s.input[j]);
        // The output is twice the loop value; restartLoop halves it again when it seeds the new
        // loop.
        double out = 2.0 * y;
        if (s.crossfade > 0) {
            // Weight b falls from 1 toward 1/kLookahead, blending from the old loop's output
            // (already in s.output) to the new loop's.
            const double b = static_cast<double>(s.crossfade) / kLookahead;
            out = out * (1.0 - b) + b * s.output[j];
            --s.crossfade;
        }
        s.output[j] = flushTiny(static_cast<float>(out));
    }
    return block;
}

FourPoleVoice FilterModule::fourPoleOf(Voice& s) {
    return {s.numerator, s.denominator, s.resonanceTarget, &s.loop};
}

int FilterModule::catchUp(Voice* const* voices, const int* fromSample, int count) {
    // The group starts at the latest steady sample among its voices; earlier voices run their
    // loops alone up to it.
    int from = 0;
    for (int l = 0; l < count; ++l) from = std::max(from, fromSample[l]);
    for (int l = 0; l < count; ++l) {
        Voice& early = *voices[l];
        if (fromSample[l] >= from) continue;
        processFourPole(fourPoleOf(early), resonanceGlide_, early.input + fromSample[l], early.output + fromSample[l],
                        from - fromSample[l]);
    }
    return from;
}

void FilterModule::renderSteady(Voice* const* voices, const int* fromSample, int count, VectorLevel level) {
    const int from = catchUp(voices, fromSample, count);
    FourPoleVoice loops[kWideGroup];
    const float* in[kWideGroup];
    float* out[kWideGroup];
    for (int l = 0; l < count; ++l) {
        loops[l] = fourPoleOf(*voices[l]);
        in[l] = voices[l]->input + from;
        out[l] = voices[l]->output + from;
    }
    const int size = blockLength_ - from;
    const double glide = resonanceGlide_;
    // Eight voices use two AVX2 vectors, and four voices use one AVX2 vector or two SSE2 vectors
    // depending on level. Two voices use one SSE2 vector, and any other count runs voice by voice.
    if (count == 8) {
        processFourPoles<VectorLevel::kAvx2, 2>(loops, glide, in, out, size);
    } else if (count == 4 && level == VectorLevel::kAvx2) {
        processFourPoles<VectorLevel::kAvx2, 1>(loops, glide, in, out, size);
    } else if (count == 4) {
        processFourPoles<VectorLevel::kSse2, 2>(loops, glide, in, out, size);
    } else if (count == 2) {
        processFourPoles<VectorLevel::kSse2, 1>(loops, glide, in, out, size);
    } else {
        for (int l = 0; l < count; ++l) processFourPole(loops[l], glide, in[l], out[l], size);
    }
}

void FilterModule::restartLoop(Voice& s, int sample, double target) {
    const int block = blockLength_;
    float* out = s.output;
    // The old loop runs on for the crossfade, into the lookahead past the block where needed
    // (with silence as its input there: the input's lookahead holds zeros). Below k = 3.5 it runs
    // without its resonance glide and limiter.
    std::fill(out + block, out + block + kLookahead, 0.0f);
    FourPoleState old = s.loop;
    FourPoleVoice voice = fourPoleOf(s);
    voice.state = &old;
    if (old.k >= 3.5)
        processFourPole<true>(voice, resonanceGlide_, s.input + sample, out + sample, kLookahead);
    else
        processFourPole<false>(voice, resonanceGlide_, s.input + sample, out + sample, kLookahead);

    s.cutoff = target;
    designSteep(s, s.cutoff);

    // Seed the output state with a sinusoid at the new cutoff that passes through the old
    // loop's current value, moving the same way, at the amplitude the loop gain sustains.
    const double u = 2.0 * kPi * target / static_cast<double>(sampleRate_);
    // v = 2 cos u is the factor in y[n+1] = v y[n] - y[n-1], which a sinusoid at angle u per
    // sample obeys; the loop taps below are filled with it.
    const double v = 2.0 * std::cos(u);
    const double sn = std::sin(u);
    const double current = out[sample] / 2.0;
    const double k = s.loop.k;
    // The amplitude grows as (k/4)^4: k = 4 gives 1 and k = 2 gives 0.0625, and the 1e-7 keeps it
    // above zero.
    const double amplitude = std::pow(k / 4.0, 4.0) + 1e-7;
    // Solves for the neighbouring sample so a sinusoid through e has this amplitude. A negative d
    // means the current value exceeds the amplitude, so e is pulled in to 99% of it with the same
    // sign.
    double d = current * current * (v * v - 4.0) + (2.0 * sn) * (2.0 * sn) * amplitude * amplitude;
    double e = current;
    if (d < 0.0) {
        d = 0.0;
        e = std::copysign(0.99 * amplitude, current);
    }
    const double root = std::sqrt(d);
    double y1 = (root + v * e) / 2.0;
    // The sign of the old output's last step chooses between the two roots, so the seeded wave
    // keeps moving the same way.
    if ((static_cast<double>(out[sample - 1]) - out[sample]) * (y1 - e) < 0.0) y1 = (v * e - root) / 2.0;
    FourPoleState& loop = s.loop;
    loop.y[0] = y1;
    loop.y[1] = v * loop.y[0] - e;
    loop.y[2] = v * loop.y[1] - loop.y[0];
    loop.y[3] = v * loop.y[2] - loop.y[1];
    loop.x[0] = loop.x[1] = loop.x[2] = loop.x[3] = 0.0;
    loop.level = loop.gain = 1.0;
    // The next kLookahead samples crossfade from the old loop's rendering to the new loop.
    s.crossfade = kLookahead;
}

}  // namespace trelmon
