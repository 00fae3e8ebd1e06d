/*
 * Renders a per-voice filter in one of two forms: a second-order section (notch, band-pass,
 * high-pass or 12 dB low-pass) designed by the pre-warped bilinear transform, or a 24 dB low-pass
 * made of four equal one-pole stages inside a resonance feedback loop with a level limiter. init
 * builds the lookup tables, buffers and voices, and control stores per-voice settings and input
 * amounts. For each active voice, processBlock shifts its buffers, sums its inputs and renders it.
 * renderSteep hands back the steep loop's steady tail, which then runs for groups of voices in
 * SSE2 or AVX2 lanes that repeat stepLoop's arithmetic in the same order. chaos_ is shared by all
 * voices.
 */
#include "FilterModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#define TRELMON_FILTER_AVX2 1
#include <immintrin.h>
#else
#define TRELMON_FILTER_AVX2 0
#endif

#include "Numeric.h"
#include "SignalGuard.h"
#include "VectorPaths.h"

namespace trelmon {

namespace {

// Entry count of the tangent and exp512 tables that init builds when the caller supplies no usable
// ones.
constexpr int kTableSize = 8192;
// Floor for every designed cutoff; maxCutoff_ (0.45 of the rate) or the steep loop's limit is the
// ceiling.
constexpr double kLowestCutoff = 30.0;
// clearVoice clamps this to maxCutoff_, so at 44100 Hz a cleared voice starts at 19845 Hz.
constexpr double kInitialCutoff = 20000.0;
// Beyond this a message cutoff is no frequency at all; it only has to stay finite.
constexpr double kHighestMessageCutoff = 1.0e6;
// Ceiling for smoothedCutoff after drift, so the product with the FM ratio stays finite before it
// is clamped again.
constexpr double kHighestSmoothedCutoff = 1.0e12;
// The ranges the resonance and notch controls cover: a quality beyond them (or a negative one)
// turns the sections into undamped or unstable resonators.
constexpr double kHighestResonance = 20.0;
// Range for the notch ratio; control clamps every message into it.
constexpr double kLowestNotch = 0.25;
constexpr double kHighestNotch = 4.0;
// Cap on the 24 dB loop gain: qualityFor gives 0.2 × resonance, so a resonance of 20 reaches it
// exactly.
constexpr double kHighestLoopGain = 4.0;
// Loop gains above this value get a noise kick from control and renderSteep.
constexpr double kKickThreshold = 3.99;
// The summed audio input is clipped to ±kInputLimit before filtering.
constexpr float kInputLimit = 5.0f;
// A loop level at or above this zeroes the loop's feedback gain, its output history and the
// current sample.
constexpr double kLimiterCeiling = 5.0;
// Any state beyond this has left every stable path: the voice starts over from silence.
constexpr double kRunawayLevel = 1.0e6;

// Values closer to zero than kFlushThreshold become exactly zero, so decaying feedback ends in
// zeros.
double flush(double x) {
    return std::fabs(x) < kFlushThreshold ? 0.0 : x;
}

// Only these five types are designed; control maps any other code to kLowPass.
bool knownType(std::int32_t type) {
    return type == FilterModule::kNotch || type == FilterModule::kBandPass || type == FilterModule::kHighPass ||
           type == FilterModule::kLowPass || type == FilterModule::kLowPass24;
}

// Linear interpolation in an engine table, both ends held, NaN at the low end.
double lookup(const LookupTable& t, double x) {
    if (!(x > t.lowest)) return t.values[0];
    if (x >= t.highest) return t.values[t.count - 1];
    // Scaling by count rather than count - 1 matches tables built at i / count, as init builds
    // them. For the tangent table, x = π/4 gives position 4096, and the result is values[4096],
    // which is tan(π/4).
    const double position = (x - t.lowest) * t.count / (static_cast<double>(t.highest) - t.lowest);
    const int i = static_cast<int>(position);
    // Past the last interval there is no values[i + 1], so the last value is held.
    if (i >= t.count - 1) return t.values[t.count - 1];
    const double f = position - i;
    return (1.0 - f) * t.values[i] + f * t.values[i + 1];
}

// A table needs values, at least two entries and a positive span; init builds its own when the
// caller's fails this.
bool usable(const LookupTable& t) {
    return t.values && t.count >= 2 && t.highest > t.lowest;
}

#if TRELMON_FILTER_AVX2
// One voice's steady loop as the wide kernel sees it: its design and the loop's state in place.
struct SteadyLane {
    // Numerator and denominator point at the voice's five steep coefficients. The other pointers
    // point into its Loop, so the kernel's final scatter writes the state back in place.
    const double* numerator;
    const double* denominator;
    // The voice's resonanceTarget, copied by value; the kernel never writes it.
    double target;
    double* x;
    double* y;
    double* feedback;
    double* k;
    double* level;
    double* gain;
    double* cachedK;
    double* scale;
    const float* input;
    float* output;
};

// _mm256_set_pd takes its highest element first, so lane 0 lands in element 0, as scatter4
// expects.
__attribute__((target("avx2"))) inline __m256d gather4(const SteadyLane* l, double SteadyLane::*field) {
    return _mm256_set_pd(l[3].*field, l[2].*field, l[1].*field, l[0].*field);
}

// Element i of an array member of each lane's voice; the const overload below reads the
// coefficient arrays.
__attribute__((target("avx2"))) inline __m256d gather4(const SteadyLane* l, double* SteadyLane::*array, int i) {
    return _mm256_set_pd((l[3].*array)[i], (l[2].*array)[i], (l[1].*array)[i], (l[0].*array)[i]);
}

__attribute__((target("avx2"))) inline __m256d gather4(const SteadyLane* l, const double* SteadyLane::*array, int i) {
    return _mm256_set_pd((l[3].*array)[i], (l[2].*array)[i], (l[1].*array)[i], (l[0].*array)[i]);
}

// Writes element n of the vector back through lane n's pointer, undoing gather4.
__attribute__((target("avx2"))) inline void scatter4(__m256d v, SteadyLane* l, double* SteadyLane::*array, int i) {
    alignas(32) double lanes[4];
    _mm256_store_pd(lanes, v);
    for (int n = 0; n < 4; ++n) (l[n].*array)[i] = lanes[n];
}

// Zeroes each element whose magnitude is below the threshold. The sign-cleared compare gives an
// all-ones mask there, and andnot clears it. NaN compares false and passes through, as it does in
// the scalar flush.
__attribute__((target("avx2"))) inline __m256d flushed4(__m256d x, __m256d signMask, __m256d below) {
    return _mm256_andnot_pd(_mm256_cmp_pd(_mm256_andnot_pd(signMask, x), below, _CMP_LT_OQ), x);
}

// The steady 24 dB loop of 4 x Vectors voices, four lanes per vector: the operations of
// FilterModule::stepLoop in the same order, so every lane comes out as its voice would alone.
template <int Vectors>
__attribute__((target("avx2"))) void renderSteadyAvx2(SteadyLane* lanes, int from, int to, double glideValue) {
    const __m256d glide = _mm256_set1_pd(glideValue);
    const __m256d signMask = _mm256_set1_pd(-0.0);
    const __m256d flushBelow = _mm256_set1_pd(static_cast<double>(kFlushThreshold));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d two = _mm256_set1_pd(2.0);
    const __m256d level1_3 = _mm256_set1_pd(1.3);
    const __m256d level1_5 = _mm256_set1_pd(1.5);
    const __m256d gain0_99 = _mm256_set1_pd(0.99);
    const __m256d gain0_9 = _mm256_set1_pd(0.9);
    const __m256d ceiling = _mm256_set1_pd(kLimiterCeiling);
    const __m128 flushBelowF = _mm_set1_ps(kFlushThreshold);
    const __m128 signMaskF = _mm_set1_ps(-0.0f);

    // The whole loop state lives in locals for the block and is written back only at the end.
    __m256d num[Vectors][5], den[Vectors][5], target[Vectors];
    __m256d x[Vectors][4], y[Vectors][4], feedback[Vectors][4];
    __m256d k[Vectors], level[Vectors], gain[Vectors], cachedK[Vectors], scale[Vectors];
    for (int v = 0; v < Vectors; ++v) {
        const SteadyLane* l = lanes + 4 * v;
        for (int i = 0; i < 5; ++i) {
            num[v][i] = gather4(l, &SteadyLane::numerator, i);
            den[v][i] = gather4(l, &SteadyLane::denominator, i);
        }
        target[v] = gather4(l, &SteadyLane::target);
        for (int i = 0; i < 4; ++i) {
            x[v][i] = gather4(l, &SteadyLane::x, i);
            y[v][i] = gather4(l, &SteadyLane::y, i);
            feedback[v][i] = gather4(l, &SteadyLane::feedback, i);
        }
        k[v] = gather4(l, &SteadyLane::k, 0);
        level[v] = gather4(l, &SteadyLane::level, 0);
        gain[v] = gather4(l, &SteadyLane::gain, 0);
        cachedK[v] = gather4(l, &SteadyLane::cachedK, 0);
        scale[v] = gather4(l, &SteadyLane::scale, 0);
    }

    // Samples outside, vectors inside: the independent feedback chains of the vectors overlap in
    // flight.
    for (int j = from; j < to; ++j) {
        for (int v = 0; v < Vectors; ++v) {
            const SteadyLane* l = lanes + 4 * v;
            // As in stepLoop: k glides toward target × gain and is then flushed.
            __m256d kk = flushed4(
                _mm256_sub_pd(k[v], _mm256_mul_pd(_mm256_sub_pd(k[v], _mm256_mul_pd(target[v], gain[v])), glide)),
                signMask, flushBelow);
            // Coefficients are rebuilt for all four lanes when any lane's k changed. An unchanged
            // lane gets the values it already had, so it still matches its scalar result. NEQ_UQ
            // is true for NaN, so the NaN that designSteep leaves in cachedK forces a rebuild.
            if (_mm256_movemask_pd(_mm256_cmp_pd(kk, cachedK[v], _CMP_NEQ_UQ)) != 0) {
                cachedK[v] = kk;
                scale[v] = _mm256_div_pd(one, _mm256_add_pd(_mm256_mul_pd(kk, num[v][0]), den[v][0]));
                for (int i = 0; i < 4; ++i)
                    feedback[v][i] = _mm256_add_pd(_mm256_mul_pd(kk, num[v][i + 1]), den[v][i + 1]);
            }
            // Four float inputs are widened to double, lane 0 lowest.
            const __m256d in = _mm256_cvtps_pd(_mm_set_ps(l[3].input[j], l[2].input[j], l[1].input[j], l[0].input[j]));
            __m256d sum = _mm256_mul_pd(num[v][0], in);
            for (int i = 0; i < 4; ++i) sum = _mm256_add_pd(sum, _mm256_mul_pd(num[v][i + 1], x[v][i]));
            for (int i = 0; i < 4; ++i) sum = _mm256_sub_pd(sum, _mm256_mul_pd(feedback[v][i], y[v][i]));
            __m256d out = flushed4(_mm256_mul_pd(scale[v], sum), signMask, flushBelow);

            // Peak follower: the level jumps up to a louder sample and otherwise falls toward it
            // by the glide.
            const __m256d magnitude = _mm256_andnot_pd(signMask, out);
            const __m256d released = _mm256_sub_pd(level[v], _mm256_mul_pd(_mm256_sub_pd(level[v], magnitude), glide));
            const __m256d newLevel = _mm256_blendv_pd(released, magnitude, _mm256_cmp_pd(magnitude, level[v], _CMP_GT_OQ));
            __m256d gainTarget = one;
            // The gain target is built from the top case down. It starts at 1/level, divided only
            // if some lane needs it, and is then overwritten with 0.9 below 1.5, 0.99 below 1.3
            // and 1 below 1. So a level of 1.4 gives 0.9 and a level of 2 gives 0.5.
            if (_mm256_movemask_pd(_mm256_cmp_pd(newLevel, level1_5, _CMP_NLT_UQ)) != 0)
                gainTarget = _mm256_div_pd(one, newLevel);
            gainTarget = _mm256_blendv_pd(gainTarget, gain0_9, _mm256_cmp_pd(newLevel, level1_5, _CMP_LT_OQ));
            gainTarget = _mm256_blendv_pd(gainTarget, gain0_99, _mm256_cmp_pd(newLevel, level1_3, _CMP_LT_OQ));
            gainTarget = _mm256_blendv_pd(gainTarget, one, _mm256_cmp_pd(newLevel, one, _CMP_LT_OQ));
            // NLT_UQ also catches NaN, matching stepLoop's !(level < ceiling).
            const __m256d tooLoud = _mm256_cmp_pd(newLevel, ceiling, _CMP_NLT_UQ);
            if (_mm256_movemask_pd(tooLoud) != 0) {
                // Only the too-loud lanes lose k, output history and the current sample; the
                // others pass unchanged.
                kk = _mm256_andnot_pd(tooLoud, kk);
                for (int i = 0; i < 4; ++i) y[v][i] = _mm256_andnot_pd(tooLoud, y[v][i]);
                out = _mm256_andnot_pd(tooLoud, out);
            }
            k[v] = kk;
            level[v] = newLevel;
            gain[v] = _mm256_sub_pd(gain[v], _mm256_mul_pd(_mm256_sub_pd(gain[v], gainTarget), glide));
            x[v][3] = x[v][2];
            x[v][2] = x[v][1];
            x[v][1] = x[v][0];
            x[v][0] = in;
            y[v][3] = y[v][2];
            y[v][2] = y[v][1];
            y[v][1] = y[v][0];
            y[v][0] = out;

            // The output is doubled and narrowed to float, then small values are flushed again in
            // single precision.
            __m128 sample = _mm256_cvtpd_ps(_mm256_mul_pd(two, out));
            sample = _mm_andnot_ps(_mm_cmplt_ps(_mm_andnot_ps(signMaskF, sample), flushBelowF), sample);
            alignas(16) float samples[4];
            _mm_store_ps(samples, sample);
            for (int n = 0; n < 4; ++n) l[n].output[j] = samples[n];
        }
    }

    // Write-back in lane order; feedback and scale keep the cache that matches cachedK.
    for (int v = 0; v < Vectors; ++v) {
        SteadyLane* l = lanes + 4 * v;
        for (int i = 0; i < 4; ++i) {
            scatter4(x[v][i], l, &SteadyLane::x, i);
            scatter4(y[v][i], l, &SteadyLane::y, i);
            scatter4(feedback[v][i], l, &SteadyLane::feedback, i);
        }
        scatter4(k[v], l, &SteadyLane::k, 0);
        scatter4(level[v], l, &SteadyLane::level, 0);
        scatter4(gain[v], l, &SteadyLane::gain, 0);
        scatter4(cachedK[v], l, &SteadyLane::cachedK, 0);
        scatter4(scale[v], l, &SteadyLane::scale, 0);
    }
}
#endif

}  // namespace

// Codes 0–2 are the FM inputs and 3–7 the audio inputs, used directly as indices into inputs_.
int FilterModule::inputIndex(std::int32_t code) {
    return code >= 0 && code <= 7 ? code : -1;
}

// Notch and band-pass get Q = resonance + 0.01, which keeps 1/q finite at zero resonance. The 24
// dB loop gets a feedback gain, 0.2 × resonance up to 4. The rest get 4 × resonance + 0.707, so
// zero resonance gives 0.707.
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
    // Releases anything from an earlier init first, so calling init again does not leak.
    freeBuffers();
    voiceCount_ = clampVoiceCount(params.voiceCount);
    // Out-of-range block or history lengths fall back to the defaults instead of failing.
    blockLength_ = params.blockLength >= 1 && params.blockLength <= 4096 ? params.blockLength : kBlockSize;
    historyLength_ = params.historyLength >= 0 && params.historyLength <= 256 ? params.historyLength : kHistoryLength;
    const float rate = static_cast<float>(sampleRate);
    // An unsupported rate falls back to kDefaultSampleRate instead of failing init.
    setRate(supportedSampleRate(rate) ? rate : kDefaultSampleRate);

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

    // Each voice's input slice holds a block plus the lookahead.
    const std::size_t inputLength = static_cast<std::size_t>(blockLength_ + kLookahead);
    const bool outputs = outputs_.allocate(1, historyLength_, blockLength_, 1, kLookahead);
    inputStorage_.reset(new (std::nothrow) float[inputLength * kMaxVoices]());
    fmBuffer_.reset(new (std::nothrow) float[static_cast<std::size_t>(blockLength_)]());
    // Any failed table or buffer undoes everything and init returns 1.
    if (!tangent_.values || !exp512_.values || !outputs || !inputStorage_ || !fmBuffer_) {
        freeBuffers();
        return 1;
    }

    // Every voice up to kMaxVoices is set up, so a later rise in voice count finds ready buffers.
    for (int v = 0; v < kMaxVoices; ++v) {
        Voice& s = voices_[static_cast<std::size_t>(v)];
        s = Voice{};
        s.output = outputs_.block(0, v);
        // Slices laid end to end, each voice inputLength floats after the last.
        s.input = inputStorage_.get() + static_cast<std::size_t>(v) * inputLength;
        clearVoice(s);
    }
    idleEveryVoice();
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    audioAmounts_.fill(0.0f);
    fmAmounts_.fill(0.0f);
    // With no FM connected, the block-constant path with a zero value applies.
    fmBlockConstant_ = true;
    fmBlockValue_ = 0.0f;
    // Seed of the logistic map that drives the kick noise and the drift.
    chaos_ = 0.1;
    drift_.reset();
    references_.reset();
    return 0;
}

// Leaves empty tables and buffer-less voices; clearVoice and the design calls check
// tangent_.values before using the table.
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
    // At 48000 Hz the highest cutoff is 21600 Hz.
    maxCutoff_ = 0.45 * static_cast<double>(rate);
    // Per-sample glides for the biquad coefficients, the FM cutoff and the loop k, gain and level.
    coefficientGlide_ = glideCoefficient(rate, 0.3);
    cutoffGlide_ = glideCoefficient(rate, 5.0);
    resonanceGlide_ = glideCoefficient(rate, 0.5);
    // One-pole step per block with a 10 ms time constant: a 64-sample block at 48000 Hz gives 1 −
    // e^(−64/480) ≈ 0.125.
    blockCutoffGlide_ =
        1.0 - std::exp(-static_cast<double>(blockLength_) / (10.0 * static_cast<double>(rate) / 1000.0));
}

void FilterModule::updateSampleRate(float rate) {
    // An unsupported rate is ignored entirely and the old rate stays.
    if (!supportedSampleRate(rate)) return;
    setRate(rate);
    // Every coefficient was designed for the old rate.
    for (Voice& s : voices_) s.restart = true;
}

// The state of a voice as set up: silent, 12 dB low-pass at 20 kHz.
void FilterModule::clearVoice(Voice& s) {
    // Clears the history before the block as well as the block and its lookahead.
    if (s.output) std::fill(s.output - historyLength_, s.output + blockLength_ + kLookahead, 0.0f);
    if (s.input) std::fill(s.input, s.input + blockLength_ + kLookahead, 0.0f);
    s.type = s.designedType = kLowPass;
    s.messageCutoff = s.smoothedCutoff = kInitialCutoff;
    s.resonanceTarget = s.notch = s.gainDb = 1.0;
    // 2 is the second-order kind, matching kLowPass, so the first render keeps this design without
    // a restart.
    s.previousKind = 2;
    s.restart = false;
    s.cutoff = clampFinite(kInitialCutoff, kLowestCutoff, maxCutoff_);
    s.designedQ = s.resonanceTarget;
    s.designedCutoff = s.cutoff;
    s.designedNotch = s.notch;
    s.designedGain = s.gainDb;
    // Designs only when the tangent table exists, since prewarp reads it.
    if (tangent_.values) designSecondOrder(s.cutoff, s.type, s.designedQ, s.notch, s.target);
    s.current = s.target;
    s.loop = Loop{};
    // Level and gain start at 1, where the limiter asks for a gain of 1.
    s.loop.level = s.loop.gain = 1.0;
    if (tangent_.values) designSteep(s, s.cutoff);
    s.kickBlocks = 0.0;
    s.crossfade = 0;
}

std::int32_t FilterModule::control(const FilterParams& params, std::int32_t code) {
    // Messages before a successful init are ignored.
    if (!outputs_.allocated()) return 0;
    switch (code) {
    case kSettingsCode: {
        Voice& s = voices_[static_cast<std::size_t>(clampVoiceIndex(params.voiceIndex, voiceCount_))];
        // A NaN cutoff keeps the previous value.
        if (!std::isnan(params.cutoff))
            s.messageCutoff = clampFinite(static_cast<double>(params.cutoff), 0.0, kHighestMessageCutoff);
        const double resonance = clampFinite(static_cast<double>(params.resonance), 0.0, kHighestResonance);
        // A non-finite gain becomes 0; the gain is only compared to decide on a redesign.
        s.gainDb = finiteOr(params.gainDb, 0.0f);
        s.notch = clampFinite(static_cast<double>(params.notch), kLowestNotch, kHighestNotch);
        const std::int32_t type = knownType(params.type) ? params.type : kLowPass;
        const double target = qualityFor(type, resonance);
        // A loop gain above the threshold that differs from the voice's current target arms a
        // kick. For a 500 Hz cutoff the period is 2 ms; at 48000 Hz with 64-sample blocks that
        // gives 4.6 kick blocks, and renderSteep then kicks for 5 blocks.
        if (type == kLowPass24 && target > kKickThreshold && target != s.resonanceTarget) {
            s.kickPeriod = s.messageCutoff > 0.0 ? 1.0 / s.messageCutoff : 100.0;
            // Only a silent loop needs a push to start oscillating.
            if (s.loop.level < 0.001)
                s.kickBlocks = s.kickPeriod * sampleRate_ * 3.0 / blockLength_ + 0.1;
        }
        // For second-order types this is a Q; for the 24 dB type it is the loop gain.
        s.resonanceTarget = target;
        s.type = type;
        break;
    }
    case kAudioAmountsCode:
        // A non-finite amount becomes 0, and readInputs skips inputs with a zero amount.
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
    // Only after init, and only for a voice in range; each acquire counts a reference.
    if (!outputs_.allocated() || !voiceInRange(voice)) return nullptr;
    references_.acquireKeepingClear();
    return &outputs_.port(0, voice);
}

void FilterModule::releaseOutput(std::int32_t voice) {
    // A release without an outstanding reference is ignored.
    if (!outputs_.allocated() || !voiceInRange(voice) || references_.count <= 0) return;
    references_.releaseMarkingClear();
}

void FilterModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    // Unknown codes and out-of-range voices are ignored.
    if (index < 0 || !voiceInRange(voice)) return;
    inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
}

void FilterModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

// ---------------------------------------------------------------------------------------------
// Design

double FilterModule::prewarp(double cutoff) const {
    // K = tan(π f / rate) from the table; for example, 1000 Hz at 48000 Hz gives tan(0.0654) ≈
    // 0.0655.
    return lookup(tangent_, kPi * cutoff / static_cast<double>(sampleRate_));
}

double FilterModule::fmRatio(float x) const {
    // NaN leaves the cutoff unchanged; other values give 512^x, held at the table ends.
    if (x != x) return 1.0;
    return lookup(exp512_, static_cast<double>(x));
}

void FilterModule::designSecondOrder(double cutoff, std::int32_t type, double q, double notch, Biquad& out) const {
    // Prototypes in s / w; the bilinear transform with pre-warping then only needs
    // K = tan(pi f / rate): p2 s^2 + p1 s + p0 becomes
    // (p2 + K p1 + K^2 p0) + 2 (K^2 p0 - p2) z^-1 + (p2 - K p1 + K^2 p0) z^-2.
    const double k = prewarp(cutoff);
    double n2 = 0.0, n1 = 0.0, n0 = 0.0;
    // The damping term of the prototype denominator s² + d1 s + 1.
    double d1 = 1.0 / q;
    switch (type) {
    case kNotch:
        n2 = 1.0;
        n0 = notch * notch;
        // The zeros sit at the notch ratio, and the damping scales with it to keep the same Q.
        d1 = notch / q;
        break;
    case kBandPass:
        n1 = 1.0 / q;
        break;
    case kHighPass:
        n2 = 1.0;
        break;
    default:  // 12 dB low-pass
        n0 = 1.0;
        break;
    }
    // Dividing by a0 normalises a0 to 1. For a low-pass with q = 0.707 and K = 1: a0 = 3.414, b0 =
    // b2 = 0.293, b1 = 0.586, a1 = 0 and a2 = 0.172, which gives unity gain at DC.
    const double kk = k * k;
    const double a0 = 1.0 + k * d1 + kk;
    const double inverse = 1.0 / a0;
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
    // NaN never equals k, so the next stepLoop rebuilds scale and feedback from the new
    // coefficients.
    s.loop.cachedK = std::numeric_limits<double>::quiet_NaN();
}

// ---------------------------------------------------------------------------------------------
// Rendering

void FilterModule::processBlock() {
    if (!outputs_.allocated()) return;
    // After the last release every voice is cleared once, at the next call: while the module is
    // inactive if the caller still runs it, or else before it renders again once re-patched.
    if (takeClearPending()) {
        // Each voice's settings are saved, cleared with the rest of the voice, and then restored.
        for (Voice& s : voices_) {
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
            s.restart = true;
        }
    }
    // An inactive module renders nothing, and the output keeps its last contents.
    if (!references_.active) return;
    // The steady 24 dB loops run several voices at a time, two per SSE2 vector or four per AVX2
    // vector, two vectors at once: a voice whose block ends in one waits for the next such voices.
    // Nothing a later voice sets up reads a waiting voice's loop or output.
    const VectorLevel level = vectorLevel();
    // A group of 1 sends each steady voice at once to the scalar renderSteady.
    const int group = level == VectorLevel::kAvx2 ? kWideGroup : level == VectorLevel::kSse2 ? kSteadyGroup : 1;
    Voice* waiting[kWideGroup];
    int waitingFrom[kWideGroup];
    int waitingCount = 0;
    // Runs the steady rest of the waiting voices from `first` on, `count` of them, as wide as the
    // level allows, and finishes them.
    auto renderWaiting = [&](int first, int count) {
        Voice* const* voices = waiting + first;
        const int* from = waitingFrom + first;
        // 8 voices run as two AVX2 vectors, and 4 as one AVX2 vector or two SSE2 vectors. 2 voices
        // run as one SSE2 vector, and any other count runs scalar.
        if (count == 8) {
            renderSteadyWide<2>(voices, from);
        } else if (count == 4 && level == VectorLevel::kAvx2) {
            renderSteadyWide<1>(voices, from);
        } else if (count == 4) {
            renderSteadyLanes<2>(voices, from);
        } else if (count == 2) {
            renderSteadyLanes<1>(voices, from);
        } else {
            for (int l = 0; l < count; ++l) renderSteady(*voices[l], from[l]);
        }
        // finishVoice runs only after the steady rest, so its runaway check sees the state at the
        // block's end.
        for (int l = 0; l < count; ++l) finishVoice(*voices[l]);
    };
    forEachVoiceIn(voicesToVisit(activeVoices()), [&](int v) {
        // A voice can be visited and still not be active; it is skipped.
        if (!(activeVoices() & voiceBit(v))) return;
        Voice& s = voices_[static_cast<std::size_t>(v)];
        const int steadyFrom = renderVoice(s, v);
        // A full-block result means the voice is done: second-order, or steep and per-sample to
        // the end.
        if (steadyFrom >= blockLength_) {
            finishVoice(s);
            return;
        }
        waiting[waitingCount] = &s;
        waitingFrom[waitingCount] = steadyFrom;
        if (++waitingCount == group) {
            renderWaiting(0, group);
            waitingCount = 0;
        }
    });
    // What is left of the last group, in ever narrower pieces.
    int next = 0;
    // Leftovers go in narrower pieces: 7 waiting voices with a group of 8 run as 4, then 2, then
    // 1.
    for (const int piece : {4, 2, 1}) {
        if (piece > group) continue;
        while (waitingCount - next >= piece) {
            renderWaiting(next, piece);
            next += piece;
        }
    }
}

float FilterModule::fmAt(int sample) const {
    // Reads the block-constant FM value, or else sample `sample` of the summed FM buffer.
    return fmBlockConstant_ ? fmBlockValue_ : fmBuffer_[static_cast<std::size_t>(sample)];
}

void FilterModule::readInputs(int v) {
    Voice& s = voices_[static_cast<std::size_t>(v)];
    const int block = blockLength_;

    const float* audio[5];
    int audioCount = 0;
    float gains[5];
    // Only connected audio inputs (slots 3–7) with a nonzero amount join the sum.
    for (std::size_t k = 0; k < 5; ++k) {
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
        // For example, inputs of 3.0 and 4.0 at amount 1 sum to 7 and are clipped to 5.
        in[j] = sum != sum ? 0.0f : clampValue(sum, -kInputLimit, kInputLimit);
    }

    const SignalPort* fm[3];
    bool any = false;
    bool allSlow = true;
    for (std::size_t k = 0; k < 3; ++k) {
        const SignalPort* port = inputPort(inputs_[k], v);
        // An FM input counts only with a port, samples and a nonzero amount.
        fm[k] = (port && port->samples && fmAmounts_[k] != 0.0f) ? port : nullptr;
        if (fm[k]) {
            any = true;
            allSlow = allSlow && fm[k]->slow;
        }
    }
    // Slow ports are read at sample 0 only, so a block whose FM ports are all slow gets one
    // constant value.
    fmBlockConstant_ = !any || allSlow;
    fmBlockValue_ = 0.0f;
    if (any && allSlow) {
        for (std::size_t k = 0; k < 3; ++k)
            if (fm[k]) fmBlockValue_ += fmAmounts_[k] * fm[k]->samples[0];
    } else if (any) {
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
    // The ranges overlap, so memmove is needed. With a 64-sample block, the last historyLength_
    // samples of the old block become the history, and the old lookahead becomes output[0 ..
    // kLookahead).
    std::memmove(buffer, buffer + block, static_cast<std::size_t>(historyLength_ + kLookahead) * sizeof(float));

    readInputs(v);

    // Logistic map with r = 4. The guards keep it inside (0, 1), since at 0 it would stay at 0 and
    // 1 maps to 0.
    chaos_ = 4.0 * chaos_ * (1.0 - chaos_);
    if (!(chaos_ > 0.0)) chaos_ = 1e-6;
    if (chaos_ >= 1.0) chaos_ = 0.999999;
    const double drifted = (drift_.follow(chaos_) + 1.0) * s.messageCutoff;
    // The cutoff moves toward the drifted message cutoff by one block step, with the 10 ms time
    // constant of setRate.
    s.smoothedCutoff = clampFinite(s.smoothedCutoff - (s.smoothedCutoff - drifted) * blockCutoffGlide_, 0.0,
                                   kHighestSmoothedCutoff);
    if (s.type != s.designedType) s.restart = true;

    // previousKind records which renderer ran, so a switch between the two kinds makes the new
    // renderer restart.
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
    const Loop& loop = s.loop;
    bool finite = true;
    // Any history at or beyond kRunawayLevel, or NaN, which fails the compare, counts as a
    // runaway.
    for (int i = 0; i < 4; ++i)
        finite = finite && std::fabs(loop.x[i]) < kRunawayLevel && std::fabs(loop.y[i]) < kRunawayLevel;
    if (!finite) {
        // Nothing stable gets here; should it happen anyway, the voice goes silent and starts over.
        std::fill(s.output, s.output + block + kLookahead, 0.0f);
        s.loop = Loop{};
        s.restart = true;
    }
}

void FilterModule::renderSecondOrder(Voice& s) {
    const int block = blockLength_;
    const double firstFm = fmAt(0);
    // The ratio from the first FM sample; only the block-constant path uses it.
    const double ratio = firstFm != 0.0 ? fmRatio(static_cast<float>(firstFm)) : 1.0;
    const double q = s.resonanceTarget;
    Loop& state = s.loop;  // x1, x2 and y1, y2 live in the shared state values

    auto record = [&](double cutoff) {
        s.designedType = s.type;
        s.designedQ = q;
        s.designedCutoff = cutoff;
        s.designedNotch = s.notch;
        s.designedGain = s.gainDb;
    };

    // A restart jumps straight to the message cutoff without the block glide and starts from a
    // cleared state.
    if (s.restart || s.previousKind != 2) {
        s.smoothedCutoff = s.messageCutoff;
        s.cutoff = clampFinite(s.smoothedCutoff * ratio, kLowestCutoff, maxCutoff_);
        designSecondOrder(s.cutoff, s.type, q, s.notch, s.target);
        s.current = s.target;
        record(s.cutoff);
        state = Loop{};
        state.level = state.gain = 1.0;
        s.restart = false;
    }

    double x1 = state.x[0], x2 = state.x[1], y1 = state.y[0], y2 = state.y[1];
    if (fmBlockConstant_) {
        const double cutoff = clampFinite(s.smoothedCutoff * ratio, kLowestCutoff, maxCutoff_);
        // A redesign happens only when a design input changed. The coefficients then glide per
        // sample from current to target, so a change does not jump.
        if (s.notch != s.designedNotch || s.type != s.designedType || q != s.designedQ ||
            cutoff != s.designedCutoff || s.gainDb != s.designedGain) {
            designSecondOrder(cutoff, s.type, q, s.notch, s.target);
            record(cutoff);
        }
        s.cutoff = cutoff;
        Biquad c = s.current;
        const Biquad& t = s.target;
        const double g = coefficientGlide_;
        for (int j = 0; j < block; ++j) {
            c.b0 += (t.b0 - c.b0) * g;
            c.b1 += (t.b1 - c.b1) * g;
            c.b2 += (t.b2 - c.b2) * g;
            c.a1 += (t.a1 - c.a1) * g;
            c.a2 += (t.a2 - c.a2) * g;
            const double x = s.input[j];
            const double y = flush(c.b0 * x + c.b1 * x1 + c.b2 * x2 - c.a1 * y1 - c.a2 * y2);
            x2 = x1;
            x1 = x;
            y2 = y1;
            y1 = y;
            s.output[j] = static_cast<float>(y);
        }
        s.current = c;
    } else {
        // Per-sample FM: the cutoff glides toward each sample's target, and the section is
        // redesigned every sample with no coefficient glide.
        for (int j = 0; j < block; ++j) {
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
        // The next constant block starts gliding from the last design, with no jump.
        s.current = s.target;
        record(s.cutoff);
    }
    state.x[0] = x1;
    state.x[1] = x2;
    state.y[0] = y1;
    state.y[1] = y2;
}

double FilterModule::stepLoop(const Voice& s, Loop& loop, double x, bool fullModel) const {
    const double* b = s.numerator;
    const double* a = s.denominator;
    // Only fullModel lets k glide toward target × gain; the limiter lowers the gain to lower the
    // feedback.
    if (fullModel) loop.k = flush(loop.k - (loop.k - s.resonanceTarget * loop.gain) * resonanceGlide_);
    const double k = loop.k;
    // Written with ! so the NaN cachedK from designSteep triggers a rebuild.
    if (!(k == loop.cachedK)) {
        loop.cachedK = k;
        // Solves the delay-free feedback y = G(x − k y) sample by sample: (A + k B) y = B x, so
        // the newest y is divided by k b0 + a0, and older outputs use the coefficients k b_i +
        // a_i.
        loop.scale = 1.0 / (k * b[0] + a[0]);
        for (int i = 0; i < 4; ++i) loop.feedback[i] = k * b[i + 1] + a[i + 1];
    }
    double y = loop.scale * (b[0] * x + b[1] * loop.x[0] + b[2] * loop.x[1] + b[3] * loop.x[2] + b[4] * loop.x[3] -
                             loop.feedback[0] * loop.y[0] - loop.feedback[1] * loop.y[1] -
                             loop.feedback[2] * loop.y[2] - loop.feedback[3] * loop.y[3]);
    y = flush(y);
    if (fullModel) {
        const double magnitude = std::fabs(y);
        // Peak follower: instant rise, then a glide back down.
        loop.level = magnitude > loop.level ? magnitude : loop.level - (loop.level - magnitude) * resonanceGlide_;
        double gainTarget;
        // A level of 1.4 gives 0.9 and a level of 2 gives 0.5, so loops above 1.5 are pulled
        // toward unity.
        if (loop.level < 1.0) gainTarget = 1.0;
        else if (loop.level < 1.3) gainTarget = 0.99;
        else if (loop.level < 1.5) gainTarget = 0.9;
        else gainTarget = 1.0 / loop.level;
        if (!(loop.level < kLimiterCeiling)) {
            // Far too loud: the loop loses its feedback and its memory at once.
            loop.k = 0.0;
            loop.y[0] = loop.y[1] = loop.y[2] = loop.y[3] = 0.0;
            y = 0.0;
        }
        loop.gain -= (loop.gain - gainTarget) * resonanceGlide_;
    }
    // The histories shift only after y is known, since y[0] must hold this sample's output.
    loop.x[3] = loop.x[2];
    loop.x[2] = loop.x[1];
    loop.x[1] = loop.x[0];
    loop.x[0] = x;
    loop.y[3] = loop.y[2];
    loop.y[2] = loop.y[1];
    loop.y[1] = loop.y[0];
    loop.y[0] = y;
    return y;
}

int FilterModule::renderSteep(Voice& s) {
    const int block = blockLength_;
    const double kTarget = s.resonanceTarget;
    // The loop's highest cutoff falls a little as its gain rises.
    const double limit = (1.0 - kTarget / 64.0) * maxCutoff_;
    const double firstFm = fmAt(0);
    const double ratio = firstFm != 0.0 ? fmRatio(static_cast<float>(firstFm)) : 1.0;

    // After a restart k starts at its target without a glide. A kick is scheduled only for a loop
    // gain above the threshold, using the period from the last settings message.
    if (s.restart || s.previousKind != 1) {
        s.smoothedCutoff = s.messageCutoff;
        s.loop = Loop{};
        s.loop.k = kTarget;
        s.loop.level = s.loop.gain = 1.0;
        s.cutoff = clampFinite(s.smoothedCutoff * ratio, kLowestCutoff, limit);
        designSteep(s, s.cutoff);
        s.kickBlocks = kTarget > kKickThreshold ? s.kickPeriod * sampleRate_ * 3.0 / block + 0.1 : 0.0;
        s.crossfade = 0;
        s.designedType = kLowPass24;
        s.restart = false;
    }

    if (s.kickBlocks > 0.0) {
        for (int j = 0; j < block; ++j) {
            chaos_ = 4.0 * chaos_ * (1.0 - chaos_);
            if (!(chaos_ > 0.0)) chaos_ = 1e-6;
            if (chaos_ >= 1.0) chaos_ = 0.999999;
            // Noise of up to ±2 is added after the input was clipped. chaos_ is shared, so the
            // order in which voices are rendered changes each voice's noise.
            s.input[j] += static_cast<float>((2.0 * chaos_ - 1.0) * 2.0);
        }
        s.kickBlocks = std::max(0.0, s.kickBlocks - 1.0);
    }

    // Per-sample FM always runs the scalar path for the whole block.
    bool perSample = !fmBlockConstant_;
    bool constantTarget = false;
    double blockTarget = 0.0;
    if (fmBlockConstant_) {
        const double target = clampFinite(s.smoothedCutoff * ratio, kLowestCutoff, limit);
        const double c = s.cutoff / target;
        const bool atLimit = s.cutoff >= limit;
        // Within ±2.5% (±0.5% at the limit) the cutoff jumps and is redesigned once. From 1000 Hz
        // to 1020 Hz, c = 0.980 is accepted; to 1100 Hz, c = 0.909 falls to a per-sample glide.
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
        // The steady rest of the block is left to the caller, which runs it for two voices at once.
        if (!perSample && s.crossfade <= 0) return j;
        const double y = stepLoop(s, s.loop, s.input[j], true);
        double out = 2.0 * y;
        if (s.crossfade > 0) {
            // b falls from 1 toward 1/kLookahead, blending away from the old loop's output, which
            // restartLoop already wrote into s.output.
            const double b = static_cast<double>(s.crossfade) / kLookahead;
            out = out * (1.0 - b) + b * s.output[j];
            --s.crossfade;
        }
        s.output[j] = flushTiny(static_cast<float>(out));
    }
    return block;
}

void FilterModule::renderSteady(Voice& s, int from) {
    // On a local copy of the loop, so its state stays in registers.
    Loop loop = s.loop;
    const float* in = s.input;
    float* out = s.output;
    // Runs the full model from the voice's own start to the block end.
    for (int j = from; j < blockLength_; ++j) out[j] = flushTiny(static_cast<float>(2.0 * stepLoop(s, loop, in[j], true)));
    s.loop = loop;
}

// Returns the latest steady start among the voices; earlier voices step scalar up to it. For
// starts of 0 and 12, the first voice renders samples 0–11 alone, and both then run in lanes from
// 12.
int FilterModule::catchUp(Voice* const* voices, const int* fromSample, int count) {
    int from = 0;
    for (int l = 0; l < count; ++l) from = std::max(from, fromSample[l]);
    for (int l = 0; l < count; ++l) {
        Voice& early = *voices[l];
        if (fromSample[l] >= from) continue;
        Loop loop = early.loop;
        for (int j = fromSample[l]; j < from; ++j)
            early.output[j] = flushTiny(static_cast<float>(2.0 * stepLoop(early, loop, early.input[j], true)));
        early.loop = loop;
    }
    return from;
}

template <int Vectors>
void FilterModule::renderSteadyWide(Voice* const* voices, const int* fromSample) {
    constexpr int kLanes = 4 * Vectors;
#if TRELMON_FILTER_AVX2
    // All voices start from one sample, since the lanes share the loop counter.
    const int from = catchUp(voices, fromSample, kLanes);
    SteadyLane lanes[kLanes];
    for (int l = 0; l < kLanes; ++l) {
        Voice& s = *voices[l];
        Loop& loop = s.loop;
        // The lanes point into each voice's own loop, so the kernel's write-back updates it
        // directly.
        lanes[l] = SteadyLane{s.numerator, s.denominator, s.resonanceTarget, loop.x, loop.y, loop.feedback,
                              &loop.k, &loop.level, &loop.gain, &loop.cachedK, &loop.scale, s.input, s.output};
    }
    renderSteadyAvx2<Vectors>(lanes, from, blockLength_, resonanceGlide_);
#else
    // Without AVX2 the group is split into halves for the SSE2 path.
    renderSteadyLanes<Vectors>(voices, fromSample);
    renderSteadyLanes<Vectors>(voices + 2 * Vectors, fromSample + 2 * Vectors);
#endif
}

template <int Vectors>
void FilterModule::renderSteadyLanes(Voice* const* voices, const int* fromSample) {
    constexpr int kLanes = 2 * Vectors;
#if defined(__SSE2__)
    // Each lane takes the same operations in the same order as stepLoop, so each voice comes out
    // exactly as it would alone. A voice whose steady part starts earlier first catches up on its
    // own. Two vectors in one loop keep two independent feedback chains in flight at once.
    const int from = catchUp(voices, fromSample, kLanes);

    // The lo voice takes element 0 and the hi voice element 1; unpair reads them back the same
    // way.
    auto pair = [](double lo, double hi) { return _mm_set_pd(hi, lo); };
    const __m128d glide = _mm_set1_pd(resonanceGlide_);
    const __m128d signMask = _mm_set1_pd(-0.0);
    const __m128d flushBelow = _mm_set1_pd(static_cast<double>(kFlushThreshold));
    const __m128d one = _mm_set1_pd(1.0);
    const __m128d two = _mm_set1_pd(2.0);
    const __m128d level1_3 = _mm_set1_pd(1.3);
    const __m128d level1_5 = _mm_set1_pd(1.5);
    const __m128d gain0_99 = _mm_set1_pd(0.99);
    const __m128d gain0_9 = _mm_set1_pd(0.9);
    const __m128d ceiling = _mm_set1_pd(kLimiterCeiling);
    const __m128 flushBelowF = _mm_set1_ps(kFlushThreshold);
    const __m128 signMaskF = _mm_set1_ps(-0.0f);
    // A bitwise blend built from and, andnot and or, since plain SSE2 has no blendv.
    auto select = [](__m128d mask, __m128d yes, __m128d no) {
        return _mm_or_pd(_mm_and_pd(mask, yes), _mm_andnot_pd(mask, no));
    };
    // Same flush as flushed4: elements whose magnitude is below the threshold become zero.
    auto flushed = [&](__m128d x) { return _mm_andnot_pd(_mm_cmplt_pd(_mm_andnot_pd(signMask, x), flushBelow), x); };

    struct Lanes {
        __m128d num[5], den[5], target;
        __m128d x[4], y[4];
        __m128d k, level, gain, cachedK, scale, feedback[4];
        const float* inLo;
        const float* inHi;
        float* outLo;
        float* outHi;
    };
    Lanes g[Vectors];
    for (int v = 0; v < Vectors; ++v) {
        Voice& lo = *voices[2 * v];
        Voice& hi = *voices[2 * v + 1];
        Lanes& l = g[v];
        for (int i = 0; i < 5; ++i) {
            l.num[i] = pair(lo.numerator[i], hi.numerator[i]);
            l.den[i] = pair(lo.denominator[i], hi.denominator[i]);
        }
        l.target = pair(lo.resonanceTarget, hi.resonanceTarget);
        for (int i = 0; i < 4; ++i) {
            l.x[i] = pair(lo.loop.x[i], hi.loop.x[i]);
            l.y[i] = pair(lo.loop.y[i], hi.loop.y[i]);
            l.feedback[i] = pair(lo.loop.feedback[i], hi.loop.feedback[i]);
        }
        l.k = pair(lo.loop.k, hi.loop.k);
        l.level = pair(lo.loop.level, hi.loop.level);
        l.gain = pair(lo.loop.gain, hi.loop.gain);
        l.cachedK = pair(lo.loop.cachedK, hi.loop.cachedK);
        l.scale = pair(lo.loop.scale, hi.loop.scale);
        l.inLo = lo.input;
        l.inHi = hi.input;
        l.outLo = lo.output;
        l.outHi = hi.output;
    }

    for (int j = from; j < blockLength_; ++j) {
        for (int v = 0; v < Vectors; ++v) {
            Lanes& l = g[v];
            __m128d k = flushed(_mm_sub_pd(l.k, _mm_mul_pd(_mm_sub_pd(l.k, _mm_mul_pd(l.target, l.gain)), glide)));
            if (_mm_movemask_pd(_mm_cmpneq_pd(k, l.cachedK)) != 0) {
                l.cachedK = k;
                l.scale = _mm_div_pd(one, _mm_add_pd(_mm_mul_pd(k, l.num[0]), l.den[0]));
                for (int i = 0; i < 4; ++i) l.feedback[i] = _mm_add_pd(_mm_mul_pd(k, l.num[i + 1]), l.den[i + 1]);
            }
            // Loads one float per voice, interleaves them lo then hi and widens them to double.
            const __m128d in = _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(l.inLo + j), _mm_load_ss(l.inHi + j)));
            __m128d sum = _mm_mul_pd(l.num[0], in);
            for (int i = 0; i < 4; ++i) sum = _mm_add_pd(sum, _mm_mul_pd(l.num[i + 1], l.x[i]));
            for (int i = 0; i < 4; ++i) sum = _mm_sub_pd(sum, _mm_mul_pd(l.feedback[i], l.y[i]));
            __m128d out = flushed(_mm_mul_pd(l.scale, sum));

            const __m128d magnitude = _mm_andnot_pd(signMask, out);
            const __m128d released = _mm_sub_pd(l.level, _mm_mul_pd(_mm_sub_pd(l.level, magnitude), glide));
            const __m128d level = select(_mm_cmpgt_pd(magnitude, l.level), magnitude, released);
            __m128d gainTarget = one;
            // The division runs only when a lane needs it; the selects below then replace the
            // cases under 1.5, 1.3 and 1.
            if (_mm_movemask_pd(_mm_cmpnlt_pd(level, level1_5)) != 0) gainTarget = _mm_div_pd(one, level);
            gainTarget = select(_mm_cmplt_pd(level, level1_5), gain0_9, gainTarget);
            gainTarget = select(_mm_cmplt_pd(level, level1_3), gain0_99, gainTarget);
            gainTarget = select(_mm_cmplt_pd(level, one), one, gainTarget);
            const __m128d tooLoud = _mm_cmpnlt_pd(level, ceiling);
            if (_mm_movemask_pd(tooLoud) != 0) {
                // Far too loud: that voice's loop loses its feedback and its memory at once.
                k = _mm_andnot_pd(tooLoud, k);
                for (__m128d& state : l.y) state = _mm_andnot_pd(tooLoud, state);
                out = _mm_andnot_pd(tooLoud, out);
            }
            l.k = k;
            l.level = level;
            l.gain = _mm_sub_pd(l.gain, _mm_mul_pd(_mm_sub_pd(l.gain, gainTarget), glide));
            l.x[3] = l.x[2];
            l.x[2] = l.x[1];
            l.x[1] = l.x[0];
            l.x[0] = in;
            l.y[3] = l.y[2];
            l.y[2] = l.y[1];
            l.y[1] = l.y[0];
            l.y[0] = out;

            __m128 sample = _mm_cvtpd_ps(_mm_mul_pd(two, out));
            sample = _mm_andnot_ps(_mm_cmplt_ps(_mm_andnot_ps(signMaskF, sample), flushBelowF), sample);
            _mm_store_ss(l.outLo + j, sample);
            // The shuffle moves the hi element to position 0 for the second single-float store.
            _mm_store_ss(l.outHi + j, _mm_shuffle_ps(sample, sample, 1));
        }
    }

    auto unpair = [](__m128d v, double& lo, double& hi) {
        _mm_store_sd(&lo, v);
        _mm_storeh_pd(&hi, v);
    };
    for (int v = 0; v < Vectors; ++v) {
        Loop& lo = voices[2 * v]->loop;
        Loop& hi = voices[2 * v + 1]->loop;
        const Lanes& l = g[v];
        for (int i = 0; i < 4; ++i) {
            unpair(l.x[i], lo.x[i], hi.x[i]);
            unpair(l.y[i], lo.y[i], hi.y[i]);
            unpair(l.feedback[i], lo.feedback[i], hi.feedback[i]);
        }
        unpair(l.k, lo.k, hi.k);
        unpair(l.level, lo.level, hi.level);
        unpair(l.gain, lo.gain, hi.gain);
        unpair(l.cachedK, lo.cachedK, hi.cachedK);
        unpair(l.scale, lo.scale, hi.scale);
    }
#else
    // Without SSE2 each voice runs alone from its own start.
    for (int l = 0; l < kLanes; ++l) renderSteady(*voices[l], fromSample[l]);
#endif
}

void FilterModule::restartLoop(Voice& s, int sample, double target) {
    const int block = blockLength_;
    float* out = s.output;
    // The old loop runs on for the crossfade, into the lookahead past the block where needed
    // (with silence as its input there).
    std::fill(out + block, out + block + kLookahead, 0.0f);
    Loop old = s.loop;
    // Only a loop near oscillation keeps its k glide and limiter for the fade; others run their
    // coefficients alone.
    const bool fullModel = old.k >= 3.5;
    for (int m = 0; m < kLookahead; ++m) {
        const int j = sample + m;
        const double x = j < block ? s.input[j] : 0.0;
        out[j] = flushTiny(static_cast<float>(2.0 * stepLoop(s, old, x, fullModel)));
    }

    // The cutoff jumps straight to the target; the crossfade hides the change.
    s.cutoff = target;
    designSteep(s, s.cutoff);

    // Seed the output state with a sinusoid at the new cutoff that passes through the old
    // loop's current value, moving the same way, at the amplitude the loop gain sustains.
    const double u = 2.0 * kPi * target / static_cast<double>(sampleRate_);
    // With v = 2 cos u, the recurrence y_next = v y − y_prev is a sinusoid at the new cutoff.
    const double v = 2.0 * std::cos(u);
    const double sn = std::sin(u);
    // Halved to undo the output gain of 2.
    const double current = out[sample] / 2.0;
    const double k = s.loop.k;
    // The loop gain gives the amplitude: k = 4 gives about 1, and k = 3.6 gives 0.9⁴ ≈ 0.656.
    const double amplitude = std::pow(k / 4.0, 4.0) + 1e-7;
    // For two neighbouring sinusoid samples e and y1, y1² − v e y1 + e² = A² sin² u. Solving for
    // y1 gives this discriminant. It is negative only when |e| exceeds the amplitude; e is then
    // pulled to 0.99 of it with its sign kept, and the root becomes 0.
    double d = current * current * (v * v - 4.0) + (2.0 * sn) * (2.0 * sn) * amplitude * amplitude;
    double e = current;
    if (d < 0.0) {
        d = 0.0;
        e = std::copysign(0.99 * amplitude, current);
    }
    const double root = std::sqrt(d);
    double y1 = (root + v * e) / 2.0;
    // The root with + is tried first. The − root replaces it when y1 − e has the same sign as
    // out[sample] − out[sample − 1].
    if ((static_cast<double>(out[sample - 1]) - out[sample]) * (y1 - e) < 0.0) y1 = (v * e - root) / 2.0;
    Loop& loop = s.loop;
    loop.y[0] = y1;
    // The older entries follow from the recurrence, so the history is an exact sinusoid at the new
    // cutoff.
    loop.y[1] = v * loop.y[0] - e;
    loop.y[2] = v * loop.y[1] - loop.y[0];
    loop.y[3] = v * loop.y[2] - loop.y[1];
    // The input history starts empty; level and gain restart at unity.
    loop.x[0] = loop.x[1] = loop.x[2] = loop.x[3] = 0.0;
    loop.level = loop.gain = 1.0;
    // renderSteep blends the new loop in over the next kLookahead samples and does not restart
    // again meanwhile.
    s.crossfade = kLookahead;
}

}  // namespace trelmon
