/*
 * Runs blocks of the four-pole resonance loop for one voice per double, or two or four voices per
 * SSE2 or AVX2 vector, with the path chosen at compile time by the VectorLevel parameter.
 * renderChains gathers each voice's coefficients and state into lane vectors, calls stepFourPole
 * once per sample for every chain, and then scatters the state back, so the state lives in each
 * voice's FourPoleLanes between blocks. The SSE2 and AVX2 lane types supply the arithmetic,
 * compares, masks, flushes and float input and output that stepFourPole uses, each matching
 * ScalarLanes, including how it treats NaN. When a width's lanes are not built, processFourPoles
 * splits the voices over narrower lanes, and the explicit instantiations at the end are the
 * combinations this unit provides.
 */
#include "FourPoleLoop.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define TRELMON_FOUR_POLE_SSE2 1
#else
#define TRELMON_FOUR_POLE_SSE2 0
#endif
// The AVX2 lanes are built for this one unit only (see the region below); the processor is asked
// at run time before they run.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#include <immintrin.h>
#define TRELMON_FOUR_POLE_AVX2 1
#else
#define TRELMON_FOUR_POLE_AVX2 0
#endif

namespace trelmon {

namespace {

// Voice n of chain c is voices[c × kWidth + n], and it reads in[c × kWidth + n] and writes out[c ×
// kWidth + n]; with AVX2 and two chains, voices 0–3 fill chain 0 and voices 4–7 fill chain 1. The
// caller provides Chains × kWidth voices, inputs and outputs.
template <typename Lanes, int Chains, bool Limited>
void renderChains(const FourPoleVoice* voices, double glideValue, const float* const* in, float* const* out,
                  int size) {
    using Value = typename Lanes::Value;
    constexpr int kWidth = Lanes::kWidth;
    // Design and state in locals, so that they stay in registers over the block.
    Value b[Chains][5], a[Chains][5], target[Chains];
    FourPoleLanes<Value> loops[Chains];
    // A scratch row that gathers one field from kWidth voices into a vector and scatters it back;
    // loads and stores are unaligned, so the row's alignment does not matter.
    double lanes[kWidth];
    for (int c = 0; c < Chains; ++c) {
        const FourPoleVoice* v = voices + c * kWidth;
        FourPoleLanes<Value>& loop = loops[c];
        for (int i = 0; i < 5; ++i) {
            for (int n = 0; n < kWidth; ++n) lanes[n] = v[n].numerator[i];
            b[c][i] = Lanes::load(lanes);
            for (int n = 0; n < kWidth; ++n) lanes[n] = v[n].denominator[i];
            a[c][i] = Lanes::load(lanes);
        }
        for (int n = 0; n < kWidth; ++n) lanes[n] = v[n].target;
        target[c] = Lanes::load(lanes);
        for (int i = 0; i < 4; ++i) {
            for (int n = 0; n < kWidth; ++n) lanes[n] = v[n].state->x[i];
            loop.x[i] = Lanes::load(lanes);
            for (int n = 0; n < kWidth; ++n) lanes[n] = v[n].state->y[i];
            loop.y[i] = Lanes::load(lanes);
            for (int n = 0; n < kWidth; ++n) lanes[n] = v[n].state->feedback[i];
            loop.feedback[i] = Lanes::load(lanes);
        }
        for (int n = 0; n < kWidth; ++n) lanes[n] = v[n].state->k;
        loop.k = Lanes::load(lanes);
        for (int n = 0; n < kWidth; ++n) lanes[n] = v[n].state->level;
        loop.level = Lanes::load(lanes);
        for (int n = 0; n < kWidth; ++n) lanes[n] = v[n].state->gain;
        loop.gain = Lanes::load(lanes);
        for (int n = 0; n < kWidth; ++n) lanes[n] = v[n].state->cachedK;
        loop.cachedK = Lanes::load(lanes);
        for (int n = 0; n < kWidth; ++n) lanes[n] = v[n].state->scale;
        loop.scale = Lanes::load(lanes);
    }

    // Every lane glides at the same rate, so glide is broadcast once for the whole block.
    const Value glide = Value(glideValue);
    for (int j = 0; j < size; ++j) {
        // Within one sample the chains run one after another; their steps share no data, so the
        // processor can overlap them.
        for (int c = 0; c < Chains; ++c) {
            const Value x = Lanes::input(in + c * kWidth, j);
            const Value y = stepFourPole<Lanes, Limited>(loops[c], b[c], a[c], target[c], glide, x);
            Lanes::output(Value(2.0) * y, out + c * kWidth, j);
        }
    }

    // Only the running state is written back; b, a and target are read from the caller's arrays
    // and never written.
    for (int c = 0; c < Chains; ++c) {
        const FourPoleVoice* v = voices + c * kWidth;
        const FourPoleLanes<Value>& loop = loops[c];
        for (int i = 0; i < 4; ++i) {
            Lanes::store(loop.x[i], lanes);
            for (int n = 0; n < kWidth; ++n) v[n].state->x[i] = lanes[n];
            Lanes::store(loop.y[i], lanes);
            for (int n = 0; n < kWidth; ++n) v[n].state->y[i] = lanes[n];
            Lanes::store(loop.feedback[i], lanes);
            for (int n = 0; n < kWidth; ++n) v[n].state->feedback[i] = lanes[n];
        }
        Lanes::store(loop.k, lanes);
        for (int n = 0; n < kWidth; ++n) v[n].state->k = lanes[n];
        Lanes::store(loop.level, lanes);
        for (int n = 0; n < kWidth; ++n) v[n].state->level = lanes[n];
        Lanes::store(loop.gain, lanes);
        for (int n = 0; n < kWidth; ++n) v[n].state->gain = lanes[n];
        Lanes::store(loop.cachedK, lanes);
        for (int n = 0; n < kWidth; ++n) v[n].state->cachedK = lanes[n];
        Lanes::store(loop.scale, lanes);
        for (int n = 0; n < kWidth; ++n) v[n].state->scale = lanes[n];
    }
}

#if TRELMON_FOUR_POLE_SSE2
// Two voices per SSE2 vector.
struct Sse2Mask {
    // Each lane is all ones or all zeros, as the compares produce it; select and zeroWhere depend
    // on this.
    __m128d bits;
};

struct Sse2Value {
    __m128d v;
    Sse2Value() = default;
    Sse2Value(__m128d x) : v(x) {}
    explicit Sse2Value(double x) : v(_mm_set1_pd(x)) {}
};

inline Sse2Value operator+(Sse2Value p, Sse2Value q) { return _mm_add_pd(p.v, q.v); }
inline Sse2Value operator-(Sse2Value p, Sse2Value q) { return _mm_sub_pd(p.v, q.v); }
inline Sse2Value operator*(Sse2Value p, Sse2Value q) { return _mm_mul_pd(p.v, q.v); }
inline Sse2Value operator/(Sse2Value p, Sse2Value q) { return _mm_div_pd(p.v, q.v); }
inline Sse2Mask operator<(Sse2Value p, Sse2Value q) { return {_mm_cmplt_pd(p.v, q.v)}; }
inline Sse2Mask operator>(Sse2Value p, Sse2Value q) { return {_mm_cmpgt_pd(p.v, q.v)}; }
// _mm_cmpneq_pd is true when either side is NaN, like the scalar !=, so a stale NaN cachedK forces
// fresh feedback terms; lanes whose k did not change recompute the same values.
inline Sse2Mask operator!=(Sse2Value p, Sse2Value q) { return {_mm_cmpneq_pd(p.v, q.v)}; }

struct Sse2Lanes {
    using Value = Sse2Value;
    using Mask = Sse2Mask;
    static constexpr int kWidth = 2;

    static bool any(Mask m) { return _mm_movemask_pd(m.bits) != 0; }
    // cmpnlt is true when either side is NaN, matching ScalarLanes::notBelow.
    static Mask notBelow(Value p, Value q) { return {_mm_cmpnlt_pd(p.v, q.v)}; }
    // A bitwise blend: where a mask lane is all ones the yes bits pass, and elsewhere the no bits
    // pass.
    static Value select(Mask m, Value yes, Value no) {
        return _mm_or_pd(_mm_and_pd(m.bits, yes.v), _mm_andnot_pd(m.bits, no.v));
    }
    static Value zeroWhere(Mask m, Value x) { return _mm_andnot_pd(m.bits, x.v); }
    // -0.0 has only the sign bit set, so andnot clears the sign: -3.0 becomes 3.0.
    static Value magnitude(Value x) { return _mm_andnot_pd(_mm_set1_pd(-0.0), x.v); }
    static Value flushed(Value x) {
        // A NaN compares false here and passes through unflushed, as in ScalarLanes::flushed.
        const __m128d tiny = _mm_cmplt_pd(magnitude(x).v, _mm_set1_pd(static_cast<double>(kFlushThreshold)));
        return _mm_andnot_pd(tiny, x.v);
    }

    static Value load(const double* lanes) { return _mm_loadu_pd(lanes); }
    static void store(Value x, double* lanes) { _mm_storeu_pd(lanes, x.v); }
    static Value input(const float* const* in, int j) {
        // Loads one float from each input into lanes 0 and 1 of a float vector, then widens the
        // low two lanes to doubles.
        return _mm_cvtps_pd(_mm_unpacklo_ps(_mm_load_ss(in[0] + j), _mm_load_ss(in[1] + j)));
    }
    static void output(Value x, float* const* out, int j) {
        // The value is narrowed to float before the flush, in the same order as the scalar cast
        // followed by flushTiny, so the lanes match bit for bit.
        __m128 sample = _mm_cvtpd_ps(x.v);
        const __m128 tiny = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), sample), _mm_set1_ps(kFlushThreshold));
        sample = _mm_andnot_ps(tiny, sample);
        _mm_store_ss(out[0] + j, sample);
        // Shuffle selector 1 moves lane 1 into lane 0, the lane that _mm_store_ss writes.
        _mm_store_ss(out[1] + j, _mm_shuffle_ps(sample, sample, 1));
    }
};
#endif

}  // namespace

#if TRELMON_FOUR_POLE_AVX2
// Four voices per AVX2 vector. Only this region is built for AVX2: the lanes' operations, and
// the explicit instantiations of the loop that run on them.
#pragma GCC push_options
#pragma GCC target("avx2")

namespace {

struct Avx2Mask {
    __m256d bits;
};

struct Avx2Value {
    __m256d v;
    Avx2Value() = default;
    Avx2Value(__m256d x) : v(x) {}
    explicit Avx2Value(double x) : v(_mm256_set1_pd(x)) {}
};

inline Avx2Value operator+(Avx2Value p, Avx2Value q) { return _mm256_add_pd(p.v, q.v); }
inline Avx2Value operator-(Avx2Value p, Avx2Value q) { return _mm256_sub_pd(p.v, q.v); }
inline Avx2Value operator*(Avx2Value p, Avx2Value q) { return _mm256_mul_pd(p.v, q.v); }
inline Avx2Value operator/(Avx2Value p, Avx2Value q) { return _mm256_div_pd(p.v, q.v); }
// The ordered LT and GT compares are false on NaN and the unordered NEQ is true on NaN, matching
// the scalar and SSE2 operators.
inline Avx2Mask operator<(Avx2Value p, Avx2Value q) { return {_mm256_cmp_pd(p.v, q.v, _CMP_LT_OQ)}; }
inline Avx2Mask operator>(Avx2Value p, Avx2Value q) { return {_mm256_cmp_pd(p.v, q.v, _CMP_GT_OQ)}; }
inline Avx2Mask operator!=(Avx2Value p, Avx2Value q) { return {_mm256_cmp_pd(p.v, q.v, _CMP_NEQ_UQ)}; }

struct Avx2Lanes {
    using Value = Avx2Value;
    using Mask = Avx2Mask;
    static constexpr int kWidth = 4;

    static bool any(Mask m) { return _mm256_movemask_pd(m.bits) != 0; }
    // NLT_UQ is true on NaN, as ScalarLanes::notBelow is.
    static Mask notBelow(Value p, Value q) { return {_mm256_cmp_pd(p.v, q.v, _CMP_NLT_UQ)}; }
    // blendv takes yes where a mask lane's sign bit is set, which for a compare mask means the
    // whole lane.
    static Value select(Mask m, Value yes, Value no) { return _mm256_blendv_pd(no.v, yes.v, m.bits); }
    static Value zeroWhere(Mask m, Value x) { return _mm256_andnot_pd(m.bits, x.v); }
    static Value magnitude(Value x) { return _mm256_andnot_pd(_mm256_set1_pd(-0.0), x.v); }
    static Value flushed(Value x) {
        const __m256d tiny =
            _mm256_cmp_pd(magnitude(x).v, _mm256_set1_pd(static_cast<double>(kFlushThreshold)), _CMP_LT_OQ);
        return _mm256_andnot_pd(tiny, x.v);
    }

    static Value load(const double* lanes) { return _mm256_loadu_pd(lanes); }
    static void store(Value x, double* lanes) { _mm256_storeu_pd(lanes, x.v); }
    static Value input(const float* const* in, int j) {
        // _mm_set_ps lists its lanes from highest to lowest, so in[0] lands in lane 0.
        return _mm256_cvtps_pd(_mm_set_ps(in[3][j], in[2][j], in[1][j], in[0][j]));
    }
    static void output(Value x, float* const* out, int j) {
        __m128 sample = _mm256_cvtpd_ps(x.v);
        const __m128 tiny = _mm_cmplt_ps(_mm_andnot_ps(_mm_set1_ps(-0.0f), sample), _mm_set1_ps(kFlushThreshold));
        sample = _mm_andnot_ps(tiny, sample);
        // The four floats go out through an aligned buffer, one store per output pointer.
        alignas(16) float samples[4];
        _mm_store_ps(samples, sample);
        for (int n = 0; n < 4; ++n) out[n][j] = samples[n];
    }
};

}  // namespace

// Its body is compiled here, under the AVX2 target that its lane operations need.
template Avx2Value stepFourPole<Avx2Lanes, true>(FourPoleLanes<Avx2Value>&, const Avx2Value*, const Avx2Value*,
                                                 Avx2Value, Avx2Value, Avx2Value);

namespace {
// Only the limited loop exists in AVX2 lanes, with one or two chains; these are the renderChains
// that processFourPoles calls for kAvx2 when the lanes are built.
template void renderChains<Avx2Lanes, 1, true>(const FourPoleVoice*, double, const float* const*, float* const*, int);
template void renderChains<Avx2Lanes, 2, true>(const FourPoleVoice*, double, const float* const*, float* const*, int);
}  // namespace

#pragma GCC pop_options
#endif

// The level is fixed at compile time, so each instantiation holds one path and makes no run-time
// test.
template <VectorLevel Level, int Chains, bool Limited>
void processFourPoles(const FourPoleVoice* voices, double glide, const float* const* in, float* const* out, int size) {
    if constexpr (Level == VectorLevel::kScalar) {
        renderChains<ScalarLanes, Chains, Limited>(voices, glide, in, out, size);
    } else if constexpr (Level == VectorLevel::kSse2) {
#if TRELMON_FOUR_POLE_SSE2
        renderChains<Sse2Lanes, Chains, Limited>(voices, glide, in, out, size);
#else
        // Without SSE2 lanes, each of the 2 × Chains voices runs alone in a double lane, offset by
        // l in voices, in and out.
        for (int l = 0; l < 2 * Chains; ++l)
            renderChains<ScalarLanes, 1, Limited>(voices + l, glide, in + l, out + l, size);
#endif
    } else {
#if TRELMON_FOUR_POLE_AVX2
        renderChains<Avx2Lanes, Chains, Limited>(voices, glide, in, out, size);
#else
        // Without the AVX2 lanes, each half of the voices runs in SSE2 lanes.
        constexpr int kHalf = 2 * Chains;
        // For Chains = 2, kHalf is 4, so voices 0–3 and then voices 4–7 each run as two SSE2
        // chains of two voices.
        for (int first = 0; first < 2 * kHalf; first += kHalf)
            processFourPoles<VectorLevel::kSse2, Chains, Limited>(voices + first, glide, in + first, out + first, size);
#endif
    }
}

// These are the only combinations built here; the unlimited loop exists only for one scalar voice,
// the path that processFourPole<false> reaches.
template void processFourPoles<VectorLevel::kScalar, 1, true>(const FourPoleVoice*, double, const float* const*,
                                                              float* const*, int);
template void processFourPoles<VectorLevel::kScalar, 1, false>(const FourPoleVoice*, double, const float* const*,
                                                               float* const*, int);
template void processFourPoles<VectorLevel::kSse2, 1, true>(const FourPoleVoice*, double, const float* const*,
                                                            float* const*, int);
template void processFourPoles<VectorLevel::kSse2, 2, true>(const FourPoleVoice*, double, const float* const*,
                                                            float* const*, int);
template void processFourPoles<VectorLevel::kAvx2, 1, true>(const FourPoleVoice*, double, const float* const*,
                                                            float* const*, int);
template void processFourPoles<VectorLevel::kAvx2, 2, true>(const FourPoleVoice*, double, const float* const*,
                                                            float* const*, int);

}  // namespace trelmon
