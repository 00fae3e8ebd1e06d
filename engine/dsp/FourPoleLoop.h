// The resonance loop of the 24 dB low-pass: four coincident poles, G = (w / (s + w))^4 after the
// bilinear transform, closed by a feedback gain k that glides towards its target times the
// limiter's gain, and the limiter that holds the self-oscillation near unity.
//
// The recurrence is written once, over a lane type: a double for one voice, or two or four voices
// at once in an SSE2 or AVX2 vector. Each lane takes the same operations in the same order as the
// double, so a voice comes out bit for bit the same at every width. Where voices would branch
// apart (fresh feedback terms, the limiter's gain bands, a runaway loop silenced), the vector does
// the work when any lane needs it and each lane keeps its own answer.
#pragma once

#include <cmath>
#include <limits>

#include "Numeric.h"
#include "VectorPaths.h"

namespace trelmon {

// A loop's running state, one voice per lane.
template <typename Value>
struct FourPoleLanes {
    Value x[4];   // the last four inputs of G
    Value y[4];   // and its last four outputs
    Value k;      // the loop gain in use
    Value level;  // the limiter's level
    Value gain;   // and the gain it puts on the target of k
    // The feedback terms for the k they were made with: k settles on its target, so most samples
    // reuse them and skip a division. NaN marks them stale.
    Value cachedK;
    Value scale;        // 1 / (k b0 + a0)
    Value feedback[4];  // k bi + ai, i = 1..4
};

// One voice's loop between blocks; as made, silent with the limiter at rest.
struct FourPoleState : FourPoleLanes<double> {
    FourPoleState() : FourPoleLanes<double>{{}, {}, 0.0, 1.0, 1.0, kStale, 1.0, {}} {}
    // New coefficients: the feedback terms are made afresh at the next sample.
    void markStale() { cachedK = kStale; }

    static constexpr double kStale = std::numeric_limits<double>::quiet_NaN();
};

// A voice's loop as a block sees it: G's coefficients, the target of k, and the state it runs on.
struct FourPoleVoice {
    const double* numerator;    // b0..b4
    const double* denominator;  // a0..a4
    double target;
    FourPoleLanes<double>* state;
};

// The double lane, which every wider one matches.
struct ScalarLanes {
    using Value = double;
    using Mask = bool;
    static constexpr int kWidth = 1;

    static bool any(bool m) { return m; }
    // Also true when either side is NaN.
    static bool notBelow(double a, double b) { return !(a < b); }
    static double select(bool m, double yes, double no) { return m ? yes : no; }
    static double zeroWhere(bool m, double x) { return m ? 0.0 : x; }
    static double magnitude(double x) { return std::fabs(x); }
    static double flushed(double x) { return std::fabs(x) < kFlushThreshold ? 0.0 : x; }

    static double load(const double* lanes) { return lanes[0]; }
    static void store(double x, double* lanes) { lanes[0] = x; }
    static double input(const float* const* in, int j) { return in[0][j]; }
    static void output(double x, float* const* out, int j) { out[0][j] = flushTiny(static_cast<float>(x)); }
};

// Limiter level from which a loop counts as running away.
inline constexpr double kFourPoleCeiling = 5.0;

// One sample of the loop in each lane: b and a are G's numerator and denominator, glide the
// 0.5 ms coefficient of k and of the limiter. Without the limit, k stays where it is and the
// limiter rests (a loop that renders on past a restart at a low k).
//
// Always inlined, so that a block keeps the state in registers. Every function that runs this for
// wider lanes is instantiated explicitly where those lanes' instructions are enabled
// (FourPoleLoop.cpp): an instantiation made anywhere else would be built without them.
template <typename Lanes, bool Limited = true>
[[gnu::always_inline]] inline typename Lanes::Value stepFourPole(
    FourPoleLanes<typename Lanes::Value>& loop, const typename Lanes::Value* b, const typename Lanes::Value* a,
    typename Lanes::Value target, typename Lanes::Value glide, typename Lanes::Value x) {
    using Value = typename Lanes::Value;
    Value k = loop.k;
    if constexpr (Limited) k = Lanes::flushed(k - (k - target * loop.gain) * glide);
    if (Lanes::any(k != loop.cachedK)) {
        loop.cachedK = k;
        loop.scale = Value(1.0) / (k * b[0] + a[0]);
        for (int i = 0; i < 4; ++i) loop.feedback[i] = k * b[i + 1] + a[i + 1];
    }
    Value sum = b[0] * x;
    for (int i = 0; i < 4; ++i) sum = sum + b[i + 1] * loop.x[i];
    for (int i = 0; i < 4; ++i) sum = sum - loop.feedback[i] * loop.y[i];
    Value y = Lanes::flushed(loop.scale * sum);

    if constexpr (Limited) {
        const Value magnitude = Lanes::magnitude(y);
        const Value released = loop.level - (loop.level - magnitude) * glide;
        const Value level = Lanes::select(magnitude > loop.level, magnitude, released);
        Value gainTarget = Value(1.0);
        if (Lanes::any(Lanes::notBelow(level, Value(1.0)))) {
            if (Lanes::any(Lanes::notBelow(level, Value(1.5)))) gainTarget = Value(1.0) / level;
            gainTarget = Lanes::select(level < Value(1.5), Value(0.9), gainTarget);
            gainTarget = Lanes::select(level < Value(1.3), Value(0.99), gainTarget);
            gainTarget = Lanes::select(level < Value(1.0), Value(1.0), gainTarget);
        }
        const typename Lanes::Mask runaway = Lanes::notBelow(level, Value(kFourPoleCeiling));
        if (Lanes::any(runaway)) {
            // Far too loud: the loop loses its feedback and its memory at once.
            k = Lanes::zeroWhere(runaway, k);
            for (Value& state : loop.y) state = Lanes::zeroWhere(runaway, state);
            y = Lanes::zeroWhere(runaway, y);
        }
        loop.level = level;
        loop.gain = loop.gain - (loop.gain - gainTarget) * glide;
    }
    loop.k = k;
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

// Renders `size` samples of Chains x (the level's width) voices, in lane order, each from its own
// input to its own output as 2 y in float, flushed below the threshold. Their states are copied in
// at the start and written back at the end. Several chains run interleaved, so that their
// independent feedback paths overlap in the processor.
template <VectorLevel Level, int Chains, bool Limited = true>
void processFourPoles(const FourPoleVoice* voices, double glide, const float* const* in, float* const* out, int size);

// One voice, in doubles.
template <bool Limited = true>
void processFourPole(const FourPoleVoice& voice, double glide, const float* in, float* out, int size) {
    processFourPoles<VectorLevel::kScalar, 1, Limited>(&voice, glide, &in, &out, size);
}

}  // namespace trelmon
