#include "ReverbModule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "Numeric.h"

namespace trelmon {

namespace {

struct StageMs {
    float gain;
    float firstMs;
    float secondMs;
};

struct TapMs {
    float gain;
    float ms;
};

struct LoopDesign {
    std::array<StageMs, ReverbModule::kStages> stages;
    float lengthMs;
    std::array<TapMs, ReverbModule::kOutputTaps> taps;
};

// The diffuser's taps (gain, first ms, second ms); it reads them at their second delays.
constexpr std::array<StageMs, ReverbModule::kDiffuserTaps> kDiffuserDesign{{
    {0.1f, 0.6f, 2.8f},
    {0.15f, 0.5f, 5.8f},
    {0.2f, 0.4f, 9.3f},
}};
constexpr TapMs kPreDelayDesign{0.2f, 10.1f};  // its gain is not used

// Left and right loops: stages (gain, first ms, second ms), loop length, output taps (gain, ms).
constexpr std::array<LoopDesign, 2> kLoopDesign{{
    {{{{0.1f, 0.6f, 18.3f},
       {0.2f, 0.7f, 4.1f},
       {0.1f, 4.9f, 7.8f},
       {0.1f, 8.9f, 16.8f},
       {0.5f, 18.1f, 80.1f},
       {0.1f, 19.7f, 31.5f},
       {0.1f, 41.8f, 59.5f},
       {0.2f, 61.8f, 79.5f}}},
     125.7f,
     {{{0.7f, 20.1f}, {0.2f, 79.3f}}}},
    {{{{0.1f, 0.7f, 18.1f},
       {0.2f, 0.8f, 4.3f},
       {0.1f, 4.9f, 7.5f},
       {0.1f, 7.9f, 16.5f},
       {0.5f, 17.1f, 81.1f},
       {0.1f, 18.7f, 30.7f},
       {0.1f, 42.3f, 58.9f},
       {0.2f, 59.3f, 80.9f}}},
     126.7f,
     {{{0.7f, 21.3f}, {0.2f, 80.1f}}}},
}};

// Loop filter: a two-pole low-pass from pole 0.025 whose DC gain is the feedback 0.7.
constexpr float kLoopPole = 0.025f;
constexpr float kLoopFeedback = 0.7f;
constexpr float kHighestLoopFeedback = 0.99999f;

constexpr std::int32_t kLoopMask = ReverbModule::kLoopSize - 1;
constexpr std::int32_t kDiffuserMask = ReverbModule::kDiffuserSize - 1;

// A load clears tens of kilobytes here on the audio thread: memset, not a loop of stores.
void zeroSamples(float* samples, std::int32_t count) {
    std::memset(samples, 0, static_cast<std::size_t>(count) * sizeof(float));
}

bool allFinite(const float* values, std::int32_t count) {
    return std::all_of(values, values + count, [](float x) { return std::isfinite(x); });
}

}  // namespace

std::int32_t ReverbModule::init(const ReverbParams& params, std::int32_t setupCode,
                                std::int32_t sampleRate) {
    freeBuffers();
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    if (!setUp(params, setupCode == kSetupCode, rate, 2, 0)) {
        freeBuffers();
        return 1;
    }
    for (int o = 0; o < 2; ++o) outputs_.port(o, 0).shared = 1;
    for (Loop& loop : loops_) {
        loop.buffer.reset(new (std::nothrow) float[kLoopSize]());
        if (!loop.buffer) {
            freeBuffers();
            return 1;
        }
    }
    diffuser_.reset(new (std::nothrow) float[kDiffuserSize]());
    if (!diffuser_) {
        freeBuffers();
        return 1;
    }
    rate_ = rate;
    samplesPerMs_ = rate * 0.001f;
    inverseRate_ = 1.0f / rate;
    mode_ = params.mode;
    networkBuilt_ = false;
    write_ = diffuserWrite_ = 0;
    staleAhead_ = 0;
    x1_ = x2_ = y1_ = y2_ = 0.0f;
    diffuserSilence_ = inputSilence_ = 0;
    diffuserSettled_ = true;
    for (Loop& loop : loops_) {
        loop.s1 = loop.s2 = 0.0f;
        loop.silence = 0;
        loop.settled = true;
    }
    if (mode_ == kNetworkMode) buildNetwork();
    return 0;
}

void ReverbModule::freeBuffers() {
    tearDown();
    for (Loop& loop : loops_) loop.buffer.reset();
    diffuser_.reset();
    networkBuilt_ = false;
}

std::int32_t ReverbModule::control(const ReverbParams& params, std::int32_t code) {
    if (code != kModeCode) return 0;
    mode_ = params.mode;
    if (mode_ == kNetworkMode) buildNetwork();
    return 0;
}

SignalPort* ReverbModule::acquireOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (code != kLeftOutputCode && code != kRightOutputCode) return nullptr;
    return acquire(code - kLeftOutputCode, 0);
}

void ReverbModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    if (code == kLeftOutputCode || code == kRightOutputCode) release();
}

std::int32_t ReverbModule::toSamples(float ms, std::int32_t bufferSize) const {
    const float longest = static_cast<float>(bufferSize) / samplesPerMs_;
    if (ms > longest) ms = longest;
    return static_cast<std::int32_t>(ms * samplesPerMs_ + 0.5f);
}

void ReverbModule::buildNetwork() {
    if (!diffuser_) return;
    diffuserTapCount_ = kDiffuserTaps;
    for (std::size_t t = 0; t < diffuserTaps_.size(); ++t) {
        DiffuserTap& tap = diffuserTaps_[t];
        tap.gain = kDiffuserDesign[t].gain;
        tap.firstMs = kDiffuserDesign[t].firstMs;
        tap.first = toSamples(tap.firstMs, kDiffuserSize);
        tap.secondMs = kDiffuserDesign[t].secondMs;
        tap.second = toSamples(tap.secondMs, kDiffuserSize);
    }
    preDelay_ = toSamples(kPreDelayDesign.ms, kDiffuserSize);
    preDelayGain_ = kPreDelayDesign.gain;

    networkBuilt_ = true;
    for (std::size_t side = 0; side < loops_.size(); ++side) {
        Loop& loop = loops_[side];
        const LoopDesign& design = kLoopDesign[side];
        loop.stageCount = kStages;
        for (std::size_t s = 0; s < loop.stages.size(); ++s) {
            Stage& stage = loop.stages[s];
            stage.gain = design.stages[s].gain;
            stage.firstMs = design.stages[s].firstMs;
            stage.first = toSamples(stage.firstMs, kLoopSize);
            stage.secondMs = design.stages[s].secondMs;
            stage.second = toSamples(stage.secondMs, kLoopSize);
        }
        loop.length = static_cast<std::int32_t>(samplesPerMs_ * design.lengthMs + 0.5f);
        loop.reinjection = 0;
        loop.tapCount = kOutputTaps;
        for (std::size_t t = 0; t < loop.taps.size(); ++t) {
            loop.taps[t].gain = design.taps[t].gain;
            loop.taps[t].delay = toSamples(design.taps[t].ms, kLoopSize);
        }
    }
    reach_ = 0;
    for (const Loop& loop : loops_) {
        reach_ = std::max({reach_, loop.length, loop.reinjection});
        for (const Stage& stage : loop.stages) reach_ = std::max({reach_, stage.first, stage.second});
        for (const Tap& tap : loop.taps) reach_ = std::max(reach_, tap.delay);
    }
    reach_ = std::min(reach_, kLoopSize);

    p1_ = 2.0f * kLoopPole;
    p2_ = kLoopPole * kLoopPole;
    loopGain_ = (kLoopPole * kLoopPole + 1.0f - 2.0f * kLoopPole) * std::min(kLoopFeedback, kHighestLoopFeedback);

    // Input filter in bilinear form: a resonance near 560 Hz, a zero pair near 1120 Hz and about
    // -15 dB at high frequencies (at the design rate of 44.1 kHz).
    const float c = static_cast<float>(std::pow(10.0, 0.75));
    const float d = static_cast<float>(0.5 * static_cast<double>(inverseRate_));
    const float e = static_cast<float>(static_cast<double>(d) * d);
    const float F = e * static_cast<float>(static_cast<double>(c) * 3518.5837 * 3518.5837);
    const float G = d * static_cast<float>(static_cast<double>(c) * 7037.1675 / 10.0);
    const float h = F + (c + G);
    const float E = e * 49521728.0f;
    b0_ = (E + 1.0f) / h;
    b2_ = b0_;
    b1_ = 2.0f * (E - 1.0f) / h;
    a1_ = 2.0f * (F - c) / h;
    a2_ = (F + c - G) / h;
}

float ReverbModule::renderLoop(Loop& loop, float d) {
    float* buffer = loop.buffer.get();
    const std::int32_t w = write_;
    if (d != 0.0f) loop.settled = false;
    buffer[w] = d;
    for (std::int32_t s = 0; s < loop.stageCount; ++s) {
        const Stage& stage = loop.stages[static_cast<std::size_t>(s)];
        const std::int32_t i1 = (w - stage.first) & kLoopMask;
        const std::int32_t i2 = (w - stage.second) & kLoopMask;
        const float c1 = buffer[i1];
        const float u = buffer[i2] - stage.gain * c1;
        buffer[i1] = c1 + stage.gain * u;
        buffer[i2] = u;
    }
    const float z = loopGain_ * buffer[(w - loop.length) & kLoopMask] + p1_ * loop.s1 - p2_ * loop.s2;
    loop.s2 = loop.s1;
    loop.s1 = z;
    buffer[(w - loop.reinjection) & kLoopMask] += z;
    float out = d;
    for (std::int32_t t = 0; t < loop.tapCount; ++t) {
        const Tap& tap = loop.taps[static_cast<std::size_t>(t)];
        out += tap.gain * buffer[(w - tap.delay) & kLoopMask];
    }
    if (std::fabs(out) < kFlushThreshold) {
        out = 0.0f;
        if (++loop.silence > kSilenceRun) {
            loop.silence = 0;
            if (loop.s1 != 0.0f) clearLoop(loop);
        }
    } else {
        loop.silence = 0;
    }
    return out;
}

void ReverbModule::processBlock(const float* input) {
    if (!outputs_.allocated() || !diffuser_) return;
    if (!references_.active) {
        // Once after the last output was released: back to silence, tail and all.
        if (references_.clearPending) {
            references_.clearPending = 0;
            clearAll();
        }
        return;
    }
    if (!networkBuilt_) {
        outputs_.fillConstant(0, 0, 0.0f);
        outputs_.fillConstant(1, 0, 0.0f);
        return;
    }

    if (silentBlock(input)) {
        // Zeros through a network of zeros: only the positions and counters move on.
        outputs_.fillConstant(0, 0, 0.0f);
        outputs_.fillConstant(1, 0, 0.0f);
        skipSilentBlock();
        return;
    }
    outputs_.advance(0, 0);
    outputs_.advance(1, 0);
    float* outLeft = outputs_.block(0, 0);
    float* outRight = outputs_.block(1, 0);

    float* db = diffuser_.get();
    bool finite = true;
    for (std::int32_t n = 0; n < blockLength_; ++n) {
        float x = input ? input[n] : 0.0f;
        // A non-finite sample would stay in the buffers for good; it counts as silence.
        if (!(std::fabs(x) >= kFlushThreshold) || !std::isfinite(x)) x = 0.0f;
        if (x == 0.0f) {
            if (inputSilence_ <= preDelay_) ++inputSilence_;
        } else {
            inputSilence_ = 0;
            diffuserSettled_ = false;
        }
        const std::int32_t wc = diffuserWrite_;
        db[wc] = x;

        float a = db[wc];
        for (std::int32_t t = 0; t < diffuserTapCount_; ++t) {
            const DiffuserTap& tap = diffuserTaps_[static_cast<std::size_t>(t)];
            a += tap.gain * db[(wc - tap.second) & kDiffuserMask];
        }
        const float y = b0_ * a + b1_ * x1_ + b2_ * x2_ - a1_ * y1_ - a2_ * y2_;
        x2_ = x1_;
        x1_ = a;
        y2_ = y1_;
        y1_ = y;
        db[wc] = y;
        float d = db[(wc - preDelay_) & kDiffuserMask];

        if (std::fabs(d) < kFlushThreshold) {
            d = 0.0f;
            if (++diffuserSilence_ > kSilenceRun) {
                diffuserSilence_ = 0;
                // Residues only: input younger than the pre-delay has not reached the tap yet,
                // and clearing now would lose it.
                if (y1_ != 0.0f && inputSilence_ > preDelay_) clearDiffuser();
            }
        } else {
            diffuserSilence_ = 0;
        }

        const float left = renderLoop(loops_[0], d);
        const float right = renderLoop(loops_[1], d);
        finite = finite && std::isfinite(left) && std::isfinite(right);
        outLeft[n] = left;
        outRight[n] = right;

        write_ = (write_ + 1) & kLoopMask;
        diffuserWrite_ = (wc + 1) & kDiffuserMask;
    }
    staleAhead_ = std::max(staleAhead_ - blockLength_, 0);
    if (!finite) {
        // An input too large for float arithmetic overflowed inside the network: start afresh
        // rather than send infinities or NaN on.
        clearAll();
    }
}

bool ReverbModule::silentBlock(const float* input) const {
    if (!skipSilence_ || !atRest()) return false;
    if (!input) return true;
    // The same test the render loop makes: tiny and non-finite samples count as silence.
    return allBelowFlushOrNonFinite(input, blockLength_);
}

void ReverbModule::skipSilentBlock() {
    // With every state at zero no silence clear can fire (it needs a non-zero filter state), so
    // the counters only count and restart as the render loop would make them.
    // Sample by sample a counter runs 0..kSilenceRun and starts again at 0.
    const auto countSilence = [this](std::int32_t& counter) {
        counter = (counter + blockLength_) % (kSilenceRun + 1);
    };
    if (inputSilence_ <= preDelay_) inputSilence_ = std::min(inputSilence_ + blockLength_, preDelay_ + 1);
    countSilence(diffuserSilence_);
    for (Loop& loop : loops_) countSilence(loop.silence);
    // Positions passed over that still hold what was there before a clear: zeros, as rendering
    // the block would have written.
    const std::int32_t stale = std::min(staleAhead_, blockLength_);
    for (Loop& loop : loops_)
        forLoopRun(write_, stale, [&](std::int32_t at, std::int32_t count) {
            zeroSamples(loop.buffer.get() + at, count);
        });
    staleAhead_ -= stale;
    write_ = (write_ + blockLength_) & kLoopMask;
    diffuserWrite_ = (diffuserWrite_ + blockLength_) & kDiffuserMask;
}

void ReverbModule::clearDiffuser() {
    if (diffuser_) zeroSamples(diffuser_.get(), kDiffuserSize);
    x1_ = x2_ = y1_ = y2_ = 0.0f;
    diffuserSettled_ = true;
}

void ReverbModule::clearLoop(Loop& loop) {
    if (loop.buffer) zeroSamples(loop.buffer.get(), kLoopSize);
    loop.s1 = loop.s2 = 0.0f;
    loop.settled = true;
}

template <typename Visit>
void ReverbModule::forLoopRun(std::int32_t from, std::int32_t count, Visit visit) {
    from &= kLoopMask;
    const std::int32_t first = std::min(count, kLoopSize - from);
    if (first > 0) visit(from, first);
    if (count > first) visit(0, count - first);
}

void ReverbModule::clearAll() {
    if (outputs_.allocated()) {
        outputs_.zero(0, 0);
        outputs_.zero(1, 0);
    }
    clearDiffuser();
    // Without a network nothing tells how far the loops reach: all of them.
    const std::int32_t reach = networkBuilt_ ? reach_ : kLoopSize;
    for (Loop& loop : loops_) {
        if (loop.buffer)
            forLoopRun(write_ - reach, reach, [&](std::int32_t at, std::int32_t count) {
                zeroSamples(loop.buffer.get() + at, count);
            });
        loop.s1 = loop.s2 = 0.0f;
        loop.settled = true;
        loop.silence = 0;
    }
    staleAhead_ = kLoopSize - reach;
    diffuserSilence_ = 0;
    inputSilence_ = 0;
}

void ReverbModule::clearIfNotFinite() {
    if (!outputs_.allocated() || !diffuser_) return;
    bool finite = std::isfinite(x1_) && std::isfinite(x2_) && std::isfinite(y1_) && std::isfinite(y2_);
    finite = finite && allFinite(diffuser_.get(), kDiffuserSize);
    for (const Loop& loop : loops_) {
        finite = finite && std::isfinite(loop.s1) && std::isfinite(loop.s2);
        // What a clear left behind is never read.
        forLoopRun(write_ + staleAhead_, kLoopSize - staleAhead_, [&](std::int32_t at, std::int32_t count) {
            finite = finite && allFinite(loop.buffer.get() + at, count);
        });
    }
    const std::int32_t length = historyLength_ + blockLength_;
    for (int o = 0; o < 2 && finite; ++o)
        finite = allFinite(outputs_.block(o, 0) - historyLength_, length);
    if (!finite) clearAll();
}

}  // namespace trelmon
