#include "OscillatorModule.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Numeric.h"
#include "SignalGuard.h"

namespace trelmon {

namespace {

constexpr int kSineTableSize = 8192;
constexpr int kExpTableSize = 8192;
constexpr double kLowestFrequency = 0.0107;
constexpr double kHighestFrequency = 20000.0;
// A message frequency beyond this is no longer a pitch; keeping it finite keeps every product
// with it finite.
constexpr double kHighestMessageFrequency = 1.0e7;
constexpr float kHighestWidth = 0.95f;
constexpr float kHighestMessageWidth = 0.99f;
constexpr float kInitialWidth = 0.1f;
constexpr float kInitialSyncFrequency = 10.0f;

// Parameters of the three chaotic sequences (logistic maps x := 4 r x (1 - x)).
constexpr double kDriftParameter = 1.0;
constexpr double kJitterParameter = 0.98;
constexpr double kStartPhaseParameter = 0.999;

// Rendering re-runs a few samples after every step; with a period far below one sample that
// could go on for long, so past this many sample passes per block steps are placed without
// re-rendering.
constexpr int kMaxPassesPerSample = 64;

constexpr int maxConfirmationDelay() {
    int delay = 0;
    for (const BandLimitedStepDesign& design : kBandLimitedStepDesigns) {
        const int taps = (design.length & ~1) / design.oversampling;
        delay = std::max(delay, taps / 4);
    }
    return delay;
}
// Every table's confirmation delay must fit in the history a sync input looks back into,
// whatever rate the oscillators were set up at.
static_assert(maxConfirmationDelay() + 1 == kHistoryLength,
              "the history length is the longest confirmation delay plus one");

constexpr bool oversamplingIsPowerOfTwo() {
    for (const BandLimitedStepDesign& design : kBandLimitedStepDesigns)
        if (design.oversampling <= 0 || !std::has_single_bit(static_cast<std::uint32_t>(design.oversampling)))
            return false;
    return true;
}
static_assert(oversamplingIsPowerOfTwo(), "steps split table indices by shifting");

// One block as a fixed run of four-float moves, written out without a loop so that the
// compiler neither calls the library nor emits a string instruction for it.
static_assert(kBlockSize % 4 == 0, "a block is a whole number of four-float vectors");
using BlockVectors = std::make_index_sequence<static_cast<std::size_t>(kBlockSize / 4)>;

#if defined(__SSE2__)
template <std::size_t... K>
void copyWholeBlock(float* destination, const float* source, std::index_sequence<K...>) {
    (_mm_storeu_ps(destination + 4 * K, _mm_loadu_ps(source + 4 * K)), ...);
}

template <std::size_t... K>
void clearWholeBlock(float* destination, std::index_sequence<K...>) {
    const __m128 zero = _mm_setzero_ps();
    (_mm_storeu_ps(destination + 4 * K, zero), ...);
}
#else
template <std::size_t... K>
void copyWholeBlock(float* destination, const float* source, std::index_sequence<K...>) {
    std::memcpy(destination, source, sizeof(float) * kBlockSize);
}

template <std::size_t... K>
void clearWholeBlock(float* destination, std::index_sequence<K...>) {
    std::fill_n(destination, kBlockSize, 0.0f);
}
#endif

// Advances a logistic map and keeps it away from its fixed points.
double advanceChaos(double x, double parameter, double lowest) {
    x = 4.0 * parameter * x * (1.0 - x);
    if (!(x >= lowest)) x = 1e-6;
    if (x > 0.9999999999999) x = 0.999999;
    return x;
}

}  // namespace

std::int64_t OscillatorModule::nearest(double x) {
    const double y = x + 0.5;
    // Well inside the range of the integer, truncation is exact and the floor is the truncated
    // value, less one where a negative fraction was cut off; without SSE4.1 this is much shorter
    // than the library's floor. Everything else (NaN included) saturates as before.
    constexpr double kExactLimit = 4.0e18;
    if (y > -kExactLimit && y < kExactLimit) {
        const auto truncated = static_cast<std::int64_t>(y);
        return static_cast<double>(truncated) > y ? truncated - 1 : truncated;
    }
    return saturatingTrunc<std::int64_t>(std::floor(y));
}

int OscillatorModule::outputIndex(std::int32_t code) {
    switch (code) {
    case kSawPortCode: return kSaw;
    case kPulsePortCode: return kPulse;
    case kTrianglePortCode: return kTriangle;
    case kSinePortCode: return kSine;
    case kSyncPortCode: return kSync;
    default: return -1;
    }
}

int OscillatorModule::inputIndex(std::int32_t code) {
    switch (code) {
    case 9: return kFm1;
    case 10: return kFm1 + 1;
    case 11: return kFm1 + 2;
    case 12: return kFm1 + 3;
    case kPwmPortCode: return kPwm;
    case kSyncPortCode: return kSyncIn;
    default: return -1;
    }
}

// ---------------------------------------------------------------------------------------------
// Set-up

std::int32_t OscillatorModule::init(const OscillatorParams& params, std::int32_t /*setupCode*/,
                                    std::int32_t sampleRate, std::int32_t instance) {
    freeBuffers();
    instance_ = clampValue(instance, 1, 3);
    voiceCount_ = clampVoiceCount(params.voiceCount);
    const float rate = static_cast<float>(sampleRate);
    setRate(supportedSampleRate(rate) ? rate : kDefaultSampleRate);
    historyLength_ = kHistoryLength;
    ringLength_ = kBlockSize + lead_ > 256 ? 512 : 256;
    ringMask_ = ringLength_ - 1;
    // Clears after a ring's last write until each of its slots has been cleared once: the clear
    // moves on a block at a time and goes round the ring in ringLength / kBlockSize blocks.
    ringClearBlocks_ = ringLength_ / kBlockSize + 2;

    if (params.sine.values && params.sine.count == kSineTableSize) {
        sineTable_ = params.sine.values;  // with its guard point after the last
    } else {
        ownSine_.reset(new (std::nothrow) float[kSineTableSize + 1]);
        if (ownSine_) {
            for (int i = 0; i < kSineTableSize; ++i)
                ownSine_[static_cast<std::size_t>(i)] = static_cast<float>(
                    std::sin(2.0 * kPi * i / kSineTableSize));
            ownSine_[kSineTableSize] = ownSine_[0];
            sineTable_ = ownSine_.get();
        }
    }
    auto takeOrBuild = [](const LookupTable& given, double base, std::unique_ptr<float[]>& own, LookupTable& table) {
        if (given.values && given.count >= 2 && given.highest > given.lowest) {
            table = given;
            return;
        }
        own.reset(new (std::nothrow) float[kExpTableSize]);
        if (!own) return;
        for (int i = 0; i < kExpTableSize; ++i)
            own[static_cast<std::size_t>(i)] = static_cast<float>(std::pow(base, -3.0 + 6.0 * i / kExpTableSize));
        table = {kExpTableSize, own.get(), -3.0f, 3.0f};
    };
    takeOrBuild(params.exp16, 16.0, ownExp16_, exp16_);
    takeOrBuild(params.exp10, 10.0, ownExp10_, exp10_);

    const std::size_t ring = static_cast<std::size_t>(ringLength_);
    const std::size_t buffer = static_cast<std::size_t>(historyLength_ + kBlockSize);
    ringStorage_.reset(new (std::nothrow) float[ring * 4 * kMaxVoices]());
    syncRingStorage_.reset(new (std::nothrow) std::int64_t[ring * kMaxVoices]);
    syncOutputStorage_.reset(new (std::nothrow) std::int64_t[buffer * kMaxVoices]);
    const bool outputsOk = outputs_.allocate(4, historyLength_, kBlockSize, 0);
    if (!sineTable_ || !exp16_.values || !exp10_.values || !ringStorage_ || !syncRingStorage_ || !syncOutputStorage_ ||
        !outputsOk) {
        freeBuffers();
        return 1;
    }

    resetPending_.fill(false);
    ringsAtRest_.fill(false);
    for (int v = 0; v < kMaxVoices; ++v) {
        Voice& s = voices_[static_cast<std::size_t>(v)];
        s = Voice{};
        float* rings = ringStorage_.get() + static_cast<std::size_t>(v) * ring * 4;
        s.sawRing = rings;
        s.pulseRing = rings + ring;
        s.lfTriangleRing = rings + 2 * ring;
        s.sineRing = rings + 3 * ring;
        s.syncRing = syncRingStorage_.get() + static_cast<std::size_t>(v) * ring;

        SignalPort& sync = syncPorts_[static_cast<std::size_t>(v)];
        sync = SignalPort{};
        sync.historyLength = historyLength_;
        sync.blockLength = kBlockSize;
        sync.syncPositions = syncOutputStorage_.get() + static_cast<std::size_t>(v) * buffer +
                             static_cast<std::size_t>(historyLength_);
        sync.syncFlag = 1;
        resetVoice(v);
        sync.sourceFrequency = kInitialSyncFrequency;
        sync.sourcePeriod = 1.0f / kInitialSyncFrequency;
        s.messageWidth = s.smoothedWidth = s.widthInUse = kInitialWidth;
    }
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    fmAmounts_.fill(1.0f);
    pwmAmount_ = 1.0f;
    fmBuffer_.fill(0.0f);
    fmBlockValue_ = 0.0f;
    fmBlockConstant_ = true;
    pwmValue_ = 0.0f;
    lowFrequencyMode_ = 0;
    readPosition_ = 0;
    startPhaseValue_ = 0.1 * instance_;
    jitterValue_ = 0.01 * instance_;
    driftValue_ = 0.2 * instance_;
    drift_.reset();
    idleEveryVoice();
    references_.reset();
    return 0;
}

void OscillatorModule::freeBuffers() {
    ringStorage_.reset();
    syncRingStorage_.reset();
    syncOutputStorage_.reset();
    outputs_.release();
    ownSine_.reset();
    ownExp16_.reset();
    ownExp10_.reset();
    sineTable_ = nullptr;
    exp16_ = LookupTable{};
    exp10_ = LookupTable{};
    for (SignalPort& port : syncPorts_) port = SignalPort{};
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    for (Voice& s : voices_) s = Voice{};
    resetPending_.fill(false);
    idleEveryVoice();
    references_.reset();
}

void OscillatorModule::setRate(float rate) {
    sampleRate_ = rate;
    step_ = bandLimitedStepForRate(rate);
    overRate_ = static_cast<double>(step_.oversampling) * static_cast<double>(rate);
    overShift_ = std::countr_zero(static_cast<std::uint32_t>(step_.oversampling));
    confirmationDelay_ = step_.taps / 2 / 2;
    triangleGlide_ = static_cast<float>(glideCoefficient(rate, 0.3));
    lowFrequencyGlide_ = static_cast<float>(glideCoefficient(rate, 2.0));
    widthGlide_ = static_cast<float>(glideCoefficient(rate, 10.0));
}

void OscillatorModule::updateSampleRate(float rate) {
    if (!supportedSampleRate(rate)) return;
    setRate(rate);
    // Cycle lengths, positions and pending steps are counted in the old table's sub-samples:
    // every voice starts afresh at the new rate.
    if (ringStorage_)
        for (int v = 0; v < kMaxVoices; ++v) resetVoice(v);
}

// ---------------------------------------------------------------------------------------------
// Voices

void OscillatorModule::fillSyncBlock(int v) {
    std::int64_t* positions = syncPorts_[static_cast<std::size_t>(v)].syncPositions;
    if (!positions) return;
    std::fill(positions - historyLength_, positions + kBlockSize, kNoSyncPosition);
}

void OscillatorModule::clearVoiceOutputs(int v) {
    if (!outputs_.allocated()) return;
    outputs_.zeroVoice(v);
    fillSyncBlock(v);
}

void OscillatorModule::resetVoice(int v) {
    Voice& s = voices_[static_cast<std::size_t>(v)];
    if (!ringStorage_) return;
    // A voice dropped or cleared again before it rendered since its last reset (a module let go
    // resets all 32) has nothing in its rings to clear.
    if (!ringsAtRest_[static_cast<std::size_t>(v)]) {
        const std::size_t ring = static_cast<std::size_t>(ringLength_);
        std::fill(s.sawRing, s.sawRing + ring, 0.0f);
        std::fill(s.pulseRing, s.pulseRing + ring, 0.0f);
        std::fill(s.lfTriangleRing, s.lfTriangleRing + ring, 0.0f);
        std::fill(s.sineRing, s.sineRing + ring, 0.0f);
        std::fill(s.syncRing, s.syncRing + ring, kNoSyncPosition);
        ringsAtRest_.set(static_cast<std::size_t>(v), true);
    }
    clearVoiceOutputs(v);
    s.triangleGain = 0.0f;
    s.triangleLow = s.triangleDc = 0.0;
    s.frequency = s.period = 1.0;
    s.widthInUse = 0.0f;
    s.confirmation = 0;
    s.widthChanged = s.periodChanged = 0;
    s.stepState = kNoStep;
    s.sinePhase = 0.0;
    s.start = 1;
    s.needsReset = 0;
    resetPending_.set(static_cast<std::size_t>(v), false);
    // A consistent cycle at 1 Hz until the voice's first rate update replaces it.
    s.phase = 0.0;
    s.position = 0;
    s.cycleLength = std::max<std::int64_t>(1, nearest(overRate_));
    s.inverseLength = 1.0 / static_cast<double>(s.cycleLength);
    s.decrement = static_cast<double>(step_.oversampling) * s.inverseLength;
    s.highLength = 0;
    s.cycleCached = 0;
    s.cycleEndThreshold = s.decrement / 2.0 - 0.5;
    s.fallThreshold = 0.5 + s.decrement / 2.0;
    s.pulseHigh = 0;
    s.pulseLevel = -0.5f;
    s.latchedSync = 0;
}

std::int32_t OscillatorModule::control(const OscillatorParams& params, std::int32_t code) {
    if (!ringStorage_) return 0;
    switch (code) {
    case kVoiceCountCode: {
        const std::int32_t old = applyVoiceCount(params.voiceCount);
        for (std::int32_t v = voiceCount_; v < old; ++v) resetVoice(v);
        break;
    }
    case kVoiceSettingsCode: {
        const std::int32_t v = clampVoiceIndex(params.voiceIndex, voiceCount_);
        Voice& s = voices_[static_cast<std::size_t>(v)];
        s.messageFrequency = clampFinite(static_cast<double>(params.frequency), 0.0, kHighestMessageFrequency);
        s.messageWidth = clampFinite(params.pulseWidth, 0.0f, kHighestMessageWidth);
        s.syncMode = params.syncMode;
        const std::int32_t slow = params.lowFrequency ? 1 : 0;
        for (int o = kSaw; o <= kSine; ++o) outputs_.port(o, v).slow = slow;
        break;
    }
    case kVoiceStateCode:
        applyVoiceState(params);
        break;
    case kFmAmountsCode:
        for (std::size_t k = 0; k < 4; ++k) fmAmounts_[k] = finiteOr(params.fmAmount[k], 0.0f);
        break;
    case kPwmAmountCode:
        pwmAmount_ = finiteOr(params.fmAmount[0], 0.0f);
        break;
    case kLowFrequencyModeCode:
        if (params.lowFrequencyMode != lowFrequencyMode_)
            for (Voice& s : voices_) s.triangleGain = 0.0f;  // the triangle fades in again
        lowFrequencyMode_ = params.lowFrequencyMode;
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

SignalPort* OscillatorModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    const int o = outputIndex(code);
    if (o < 0 || voice < 0 || voice >= kMaxVoices || !ringStorage_) return nullptr;
    Voice& s = voices_[static_cast<std::size_t>(voice)];
    ++s.references[static_cast<std::size_t>(o)];
    references_.acquireKeepingClear();
    if (o == kSync) return &syncPorts_[static_cast<std::size_t>(voice)];
    return &outputs_.port(o, voice);
}

void OscillatorModule::releaseOutput(std::int32_t code, std::int32_t voice) {
    const int o = outputIndex(code);
    if (o < 0 || voice < 0 || voice >= kMaxVoices || !ringStorage_) return;
    std::int32_t& references = voices_[static_cast<std::size_t>(voice)].references[static_cast<std::size_t>(o)];
    if (references <= 0) return;
    --references;
    // A sync input still connected must see no further events from this voice.
    if (o == kSync && references == 0) fillSyncBlock(voice);
    references_.releaseMarkingClear();
}

void OscillatorModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index < 0 || voice < 0 || voice >= kMaxVoices) return;
    if (index == kSyncIn && (!port || !port->syncFlag)) port = nullptr;
    inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
}

void OscillatorModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    const int index = inputIndex(code);
    if (index < 0 || voice < 0 || voice >= kMaxVoices) return;
    inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = nullptr;
    Voice& s = voices_[static_cast<std::size_t>(voice)];
    if (index == kSyncIn && s.stepState == kSyncPending) {
        s.stepState = kNoStep;
        s.confirmation = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Rendering

void OscillatorModule::processBlock() {
    if (!ringStorage_) return;
    // After the last release every voice is cleared once, at the next call: while the module is
    // inactive if the caller still runs it, or else before it renders again once re-patched, so
    // nothing from before sounds on.
    if (takeClearPending()) {
        for (int v = 0; v < kMaxVoices; ++v) resetVoice(v);
    }
    if (!references_.active) return;
    // An idle voice that was reset since it last ran has nothing to do.
    forEachVoiceIn(voicesToVisit(activeVoices() | resetPending_.bits()), [this](int v) {
        Voice& s = voices_[static_cast<std::size_t>(v)];
        const auto& refs = s.references;
        const bool referenced = refs[kSaw] + refs[kPulse] + refs[kTriangle] + refs[kSine] + refs[kSync] > 0;
        if (voiceStates_[static_cast<std::size_t>(v)] == kVoiceActive && referenced) {
            if (s.start) s.writePosition = readPosition_;
            Enabled enabled;
            enabled.sine = refs[kSine] > 0;
            enabled.triangle = refs[kTriangle] > 0;
            enabled.triangleOrPulse = enabled.triangle || refs[kPulse] > 0;
            enabled.edges = refs[kSaw] > 0 || enabled.triangleOrPulse || refs[kSync] > 0 ||
                            s.stepState != kNoStep;
            ringsAtRest_.set(static_cast<std::size_t>(v), false);
            renderVoice(v, enabled);
            copyOutputs(v, enabled);
        } else if (s.needsReset) {
            resetVoice(v);
        }
    });
    readPosition_ = (readPosition_ + kBlockSize) & ringMask_;
}

void OscillatorModule::renderVoice(int v, const Enabled& enabled) {
    Voice& s = voices_[static_cast<std::size_t>(v)];
    // A started voice renders two blocks, then one per call: its output is always the block
    // rendered one call earlier, so steps can still be written a little way back.
    for (int chunks = 0; chunks <= lead_ / kBlockSize; ++chunks) {
        if (((s.writePosition - readPosition_) & ringMask_) >= lead_) break;
        renderChunk(v, enabled);
    }
}

void OscillatorModule::keepSharedSequences(int voice) {
    if (voice >= 0 && voice < kMaxVoices) voices_[static_cast<std::size_t>(voice)].drawsStartPhase = 0;
}

void OscillatorModule::restBlock(int voice) {
    if (!references_.active || voice < 0 || voice >= voiceCount_) return;
    const auto& refs = voices_[static_cast<std::size_t>(voice)].references;
    if (refs[kSaw] + refs[kPulse] + refs[kTriangle] + refs[kSine] + refs[kSync] <= 0) return;
    // A running voice renders one chunk a block once started, and each chunk takes one drift
    // step; the frequency it would move is set afresh when the voice starts again.
    Voice& s = voices_[static_cast<std::size_t>(voice)];
    const double frequency = s.messageFrequency;
    advanceDrift(s);
    s.messageFrequency = frequency;
}

void OscillatorModule::advanceDrift(Voice& s) {
    driftValue_ = advanceChaos(driftValue_, kDriftParameter, 1e-12);
    if (!(jitterValue_ >= 1e-11)) jitterValue_ = 1e-6;
    if (jitterValue_ > 0.9999999999999) jitterValue_ = 0.999999;
    const double offset = drift_.follow(driftValue_);
    // The drift accumulates on the message frequency until the next voice message.
    s.messageFrequency = clampFinite(s.messageFrequency * (1.0 + offset), 0.0,
                                     kHighestMessageFrequency);
}

void OscillatorModule::readModulation(int v) {
    const SignalPort* fm[4];
    bool any = false;
    bool allSlow = true;
    for (std::size_t k = 0; k < 4; ++k) {
        const SignalPort* port = inputPort(inputs_[kFm1 + k], v);
        fm[k] = (port && port->samples && fmAmounts_[k] != 0.0f) ? port : nullptr;
        if (fm[k]) {
            any = true;
            allSlow = allSlow && fm[k]->slow;
        }
    }
    if (!any) {
        fmBlockConstant_ = true;
        fmBlockValue_ = 0.0f;
    } else if (allSlow) {
        fmBlockConstant_ = true;
        float sum = 0.0f;
        for (std::size_t k = 0; k < 4; ++k)
            if (fm[k]) sum += fmAmounts_[k] * fm[k]->samples[0];
        fmBlockValue_ = sum;
    } else {
        fmBlockConstant_ = false;
        fmBuffer_.fill(0.0f);
        for (std::size_t k = 0; k < 4; ++k) {
            if (!fm[k]) continue;
            const int reach = std::min(historyLength_, std::max(0, fm[k]->historyLength));
            const float* samples = fm[k]->samples;
            for (int j = -historyLength_; j < kBlockSize; ++j)
                fmBuffer_[static_cast<std::size_t>(j + historyLength_)] +=
                    fmAmounts_[k] * samples[std::max(j, -reach)];
        }
    }
    const SignalPort* pwm = inputPort(inputs_[kPwm], v);
    pwmValue_ = (pwm && pwm->samples && pwmAmount_ != 0.0f) ? pwmAmount_ * pwm->samples[0] : 0.0f;
}

double OscillatorModule::power(const LookupTable& t, double x) {
    if (!(x > t.lowest)) return t.values[0];  // NaN included
    if (x >= t.highest) return t.values[t.count - 1];
    const double position = (x - t.lowest) * t.count / (static_cast<double>(t.highest) - t.lowest);
    const int i = static_cast<int>(position);
    // The last point lies one step below the upper bound: beyond it there is nothing to blend.
    if (i >= t.count - 1) return t.values[t.count - 1];
    const double f = position - i;
    return (1.0 - f) * t.values[i] + f * t.values[i + 1];
}

double OscillatorModule::fmRatio(float x) const {
    return x != x ? 1.0 : power(exp16_, x);
}

double OscillatorModule::cachedFmRatio(Voice& s, float x) const {
    // A held key sends the same voltage block after block.
    if (x != s.fmRatioInput) {
        s.fmRatioInput = x;
        s.fmRatioOutput = fmRatio(x);
    }
    return s.fmRatioOutput;
}

bool OscillatorModule::updateRate(Voice& s, int sampleIndex, const Enabled& /*enabled*/) {
    bool again = false;
    const float target = clampFinite(s.messageWidth + pwmValue_, 0.0f, kHighestWidth);
    float width = flushTiny(s.smoothedWidth - (s.smoothedWidth - target) * widthGlide_);
    if (s.start || std::fabs(width - target) <= 0.001f)
        width = target;
    else
        again = true;
    s.smoothedWidth = width;

    double frequency = s.messageFrequency;
    std::size_t fmIndex = 0;
    if (!fmBlockConstant_) {
        fmIndex = static_cast<std::size_t>(clampValue(sampleIndex + historyLength_, 0, historyLength_ + kBlockSize - 1));
        frequency = fmFrequency_[fmIndex];
        again = true;
    } else {
        if (fmBlockValue_ != 0.0f) frequency *= cachedFmRatio(s, fmBlockValue_);
        frequency = clampFinite(frequency, kLowestFrequency, kHighestFrequency);
    }
    const bool changed = frequency != s.frequency;
    if (changed) {
        s.frequency = frequency;
        s.periodChanged = 1;
    }
    if (s.stepState == kNoStep) {
        s.latchedSync = s.syncMode;
        s.widthChanged = s.smoothedWidth != s.widthInUse;
        // A new voice takes its cycle even when its frequency happens to equal the reset value.
        if (changed || s.start) {
            s.periodChanged = 0;
            if (s.start) {
                s.widthInUse = s.smoothedWidth;
                s.widthChanged = 0;
            }
            if (!fmBlockConstant_) {
                s.period = fmPeriod_[fmIndex];
                recomputeCycle(s, fmLength_[fmIndex]);
            } else {
                s.period = 1.0 / frequency;
                recomputeCycle(s);
            }
        }
    }
    return again;
}

void OscillatorModule::recomputeCycle(Voice& s) {
    recomputeCycle(s, cycleLengthFor(s.period));
}

std::int64_t OscillatorModule::cycleLengthFor(double period) const {
    return std::max<std::int64_t>(1, nearest(period * overRate_));
}

void OscillatorModule::prepareFrequencies(const Voice& s) {
    // Under audio-rate FM every sample takes a new frequency, period and cycle length. Those
    // depend only on the message frequency and the FM input, so they are worked out for the
    // whole buffer up front, where the divisions of one sample need not wait for the last.
    const double message = s.messageFrequency;
    for (std::size_t k = 0; k < fmBuffer_.size(); ++k) {
        const double frequency =
            clampFinite(message * fmRatio(fmBuffer_[k]), kLowestFrequency, kHighestFrequency);
        const double period = 1.0 / frequency;
        fmFrequency_[k] = frequency;
        fmPeriod_[k] = period;
        fmLength_[k] = cycleLengthFor(period);
    }
}

void OscillatorModule::recomputeCycle(Voice& s, std::int64_t n) {
    // The triangle's gain, poles and the sine's increment follow this cycle's frequency; they
    // are worked out when the triangle or the sine is next rendered, since most patches use
    // neither.
    s.cycleFrequency = s.frequency;
    s.triangleStale = 1;
    s.sineStale = 1;
    // Drift moves the frequency every block but seldom by a whole sub-sample of the cycle: the
    // lengths and thresholds below depend only on the cycle length and the width.
    const std::uint32_t widthBits = std::bit_cast<std::uint32_t>(s.widthInUse);
    if (!s.cycleCached || n != s.cycleLength || widthBits != s.cycleWidthBits) {
        s.cycleCached = 1;
        s.cycleWidthBits = widthBits;
        s.cycleLength = n;
        s.inverseLength = 1.0 / static_cast<double>(n);
        s.decrement = static_cast<double>(step_.oversampling) * s.inverseLength;
        s.cycleEndThreshold = s.decrement / 2.0 - 0.5;
        s.highLength =
            std::clamp<std::int64_t>(nearest(static_cast<double>(s.widthInUse) * static_cast<double>(n)), 0, n);
        s.fallThreshold = 0.5 - static_cast<double>(s.highLength) * s.inverseLength + s.decrement / 2.0;
    }
    if (s.start) {
        s.start = 0;
        s.needsReset = 1;
        resetPending_.set(static_cast<std::size_t>(&s - voices_.data()), true);
        if (s.drawsStartPhase) {
            startPhaseValue_ = 4.0 * kStartPhaseParameter * startPhaseValue_ * (1.0 - startPhaseValue_);
            if (!(startPhaseValue_ > 0.0)) startPhaseValue_ = 1e-6;
            if (startPhaseValue_ >= 1.0) startPhaseValue_ = 0.999999;
        }
        s.drawsStartPhase = 1;
        s.phase = 0.5 - startPhaseValue_;
        s.pulseHigh = s.phase > s.fallThreshold ? 1 : 0;
        s.pulseLevel = s.pulseHigh ? 0.5f : -0.5f;
        s.sinePhase = 0.0;
        s.position = nearest((0.5 - s.phase) * static_cast<double>(n));
    }
}

void OscillatorModule::updateTriangle(Voice& s) {
    // 4 x 6^(0.5 - width) and 10^(-gain f / (4 rate)), from the 10^x table. A pole below 10^-3
    // reads as 10^-3, which is as good as 0.
    constexpr double log10Of6 = 0.77815125038364363;
    s.triangleTarget = static_cast<float>(4.0 * power(exp10_, (0.5 - static_cast<double>(s.widthInUse)) * log10Of6));
    s.triangleDcPole = power(exp10_, -static_cast<double>(s.triangleTarget) * s.cycleFrequency /
                                         (4.0 * static_cast<double>(sampleRate_)));
    const double integrator = 1.0 - s.cycleFrequency / (2.0 * static_cast<double>(sampleRate_));
    s.triangleIntegrator = integrator * integrator;
    s.triangleStale = 0;
}

void OscillatorModule::applyJitter(Voice& s, float& sawJump, float& pulseStep) {
    jitterValue_ = advanceChaos(jitterValue_, kJitterParameter, 1e-11);
    double k = 0.0;
    if (s.frequency < 32.0) k = 0.006;
    else if (s.frequency < 65.0) k = 0.003;
    else if (s.frequency < 130.0) k = 0.002;
    else if (s.frequency < 1000.0) k = 0.0005;
    else if (s.frequency < 1500.0) k = 0.0001;
    const double factor = 1.0 - k * jitterValue_;
    sawJump = static_cast<float>(sawJump * factor);
    pulseStep = static_cast<float>(pulseStep * factor);
}

float OscillatorModule::lowFrequencyTriangle(const Voice& s) const {
    // Rises over the high part of the cycle and falls over the low part, from the position
    // counter, so re-rendered samples come out the same.
    const double position = static_cast<double>(s.position);
    const double high = static_cast<double>(s.highLength);
    double value;
    if (s.pulseHigh)
        value = high > 0.0 ? position / high - 0.5 : 0.5;
    else
        value = 0.5 - (position - high) / static_cast<double>(std::max<std::int64_t>(1, s.cycleLength - s.highLength));
    return static_cast<float>(clampFinite(value, -0.5, 0.5));
}

void OscillatorModule::renderChunk(int v, const Enabled& enabled) {
    Voice& s = voices_[static_cast<std::size_t>(v)];
    advanceDrift(s);
    readModulation(v);
    if (!fmBlockConstant_) prepareFrequencies(s);
    if (enabled.triangle && lowFrequencyMode_) s.lfTriangleClears = ringClearBlocks_;
    if (enabled.sine) s.sineClears = ringClearBlocks_;
    const std::int64_t over = step_.oversampling;
    const int mask = ringMask_;
    // The loop works on locals: stores into the rings could otherwise alias the voice's fields
    // and force every value back through memory on each sample. The voice is brought up to date
    // around the rare calls that read or change it.
    float* const sawRing = s.sawRing;
    float* const pulseRing = s.pulseRing;
    float* const sineRing = s.sineRing;
    std::int64_t* const syncRing = s.syncRing;
    double phase = s.phase;
    std::int64_t position = s.position;
    float pulseLevel = s.pulseLevel;
    double sinePhase = s.sinePhase;
    auto store = [&] {
        s.phase = phase;
        s.position = position;
        s.pulseLevel = pulseLevel;
    };
    auto load = [&] {
        phase = s.phase;
        position = s.position;
        pulseLevel = s.pulseLevel;
    };
    int ring = s.writePosition;
    int i = 0;
    int sineDone = 0;  // samples below this index already have their sine
    bool reevaluate = true;
    int passes = 0;
    // Samples that cross nothing and carry neither sine nor low-frequency triangle only move the
    // saw and the position on: those run in a loop of their own.
    const bool plainEdges = enabled.edges && !enabled.sine && !(enabled.triangle && lowFrequencyMode_);
    while (i < kBlockSize) {
        if (plainEdges && !reevaluate && s.latchedSync == 0 && s.stepState != kSyncPending) {
            const double decrement = s.decrement;
            const double threshold = s.pulseHigh ? s.fallThreshold : s.cycleEndThreshold;
            // A crossing is confirmed here sample by sample; the sample that inserts its step
            // takes the full path below, and so does a runaway.
            const std::int32_t confirmationDelay = confirmationDelay_;
            std::int32_t confirmation = s.confirmation;
            std::int32_t stepState = s.stepState;
            // Every threshold lies above -1, so a sample above it is no runaway either.
            const bool thresholdAboveRunaway = threshold >= -100.0;
            while (i < kBlockSize) {
                if (thresholdAboveRunaway) {
                    // Up to the next crossing, the block end or the ring end: no wrap, no
                    // confirmation, and the ring slots addressed directly.
                    const int room = std::min(kBlockSize - i, ringLength_ - ring);
                    float* const saw = sawRing + ring;
                    float* const pulse = pulseRing + ring;
                    std::int64_t* const sync = syncRing + ring;
                    int k = 0;
                    for (; k < room; ++k) {
                        const double next = phase - decrement;
                        if (!(next > threshold)) break;
                        phase = next;
                        position += over;
                        saw[k] += static_cast<float>(phase);
                        pulse[k] += pulseLevel;
                        sync[k] = position;
                    }
                    passes += k;
                    i += k;
                    ring = (ring + k) & mask;
                    if (k == room) continue;
                }
                const double next = phase - decrement;
                if (next < -100.0) break;
                if (next <= threshold) {
                    if (confirmation >= confirmationDelay) break;
                    ++confirmation;
                    stepState = kConfirming;
                }
                ++passes;
                phase = next;
                position += over;
                sawRing[ring] += static_cast<float>(phase);
                pulseRing[ring] += pulseLevel;
                syncRing[ring] = position;
                ++i;
                ring = (ring + 1) & mask;
            }
            s.confirmation = confirmation;
            s.stepState = stepState;
            if (i >= kBlockSize) break;
        }
        const bool mayRewind = ++passes < kMaxPassesPerSample * kBlockSize;
        if (reevaluate) {
            store();
            reevaluate = updateRate(s, i, enabled);
            load();
        }
        if (enabled.edges) {
            position += over;
            phase -= s.decrement;
            if (phase < -100.0) {
                // Runaway: restart the cycle in the middle.
                phase = 0.0;
                s.pulseHigh = 0.0 > s.fallThreshold ? 1 : 0;
                pulseLevel = s.pulseHigh ? 0.5f : -0.5f;
                sinePhase = 0.0;
                position = nearest(static_cast<double>(s.cycleLength) * 0.5);
            }
            // Most samples cross nothing: only a sync, a step under way or a crossed threshold
            // needs the step logic.
            const bool stepDue = s.latchedSync > 0 || s.stepState != kNoStep ||
                                 phase <= (s.pulseHigh ? s.fallThreshold : s.cycleEndThreshold);
            if (stepDue) {
                store();
                const int back = stepLogic(v, s, i, ring, enabled, mayRewind);
                load();
                if (back > 0) {
                    i -= back;
                    ring = (ring - back) & mask;
                    continue;
                }
            }
            sawRing[ring] += static_cast<float>(phase);
            pulseRing[ring] += pulseLevel;
            syncRing[ring] = position;
        }
        if (enabled.triangle && lowFrequencyMode_) {
            store();
            s.lfTriangleRing[ring] = lowFrequencyTriangle(s);
        }
        if (enabled.sine && i >= sineDone) {
            if (s.sineStale) {
                s.sineIncrement = static_cast<double>(kSineTableSize) * s.cycleFrequency / static_cast<double>(sampleRate_);
                s.sineStale = 0;
            }
            sinePhase += s.sineIncrement;
            if (sinePhase >= kSineTableSize) sinePhase -= kSineTableSize * std::floor(sinePhase / kSineTableSize);
            const int index = clampValue(static_cast<int>(sinePhase), 0, kSineTableSize - 1);
            const float f = static_cast<float>(sinePhase - index);
            sineRing[ring] = (1.0f - f) * sineTable_[index] + f * sineTable_[index + 1];
            sineDone = i + 1;
        }
        ++i;
        ring = (ring + 1) & mask;
    }
    store();
    s.sinePhase = sinePhase;
    s.writePosition = ring;
}

int OscillatorModule::stepLogic(int v, Voice& s, int sampleIndex, int ring, const Enabled& enabled,
                                bool mayRewind) {
    const std::int64_t over = step_.oversampling;
    const std::int64_t centre = step_.length / 2;

    if (s.latchedSync > 0) {
        const SignalPort* source = inputPort(inputs_[kSyncIn], v);
        if (!source || !source->syncPositions) {
            // Only a pending sync is dropped: the voice's own edges go on.
            if (s.stepState == kSyncPending) {
                s.stepState = kNoStep;
                s.confirmation = 0;
            }
        } else if (s.stepState == kNoStep && sampleIndex - 1 >= -source->historyLength &&
                   sampleIndex < source->blockLength) {
            std::int64_t* positions = source->syncPositions;
            const std::int64_t current = positions[sampleIndex];
            const std::int64_t previous = positions[sampleIndex - 1];
            const double sourcePeriod = source->sourcePeriod;
            const std::int64_t quarter =
                sourcePeriod > 0.0 ? nearest(clampFinite(sourcePeriod * overRate_ / 4.0, 0.0, 1e18)) : 0;
            if (previous - current > quarter && current < quarter && current > -30 * over) {
                positions[sampleIndex - 1] = kNoSyncPosition;  // each event is taken once
                const bool lateEnough = static_cast<double>(s.position) > 0.75 * static_cast<double>(s.cycleLength);
                if (s.latchedSync != 2 || lateEnough) {
                    s.stepState = kSyncPending;
                    s.confirmation = 1;
                    s.syncPhase = static_cast<double>(current) * s.inverseLength + s.phase;
                    s.syncElapsed = current;
                }
            }
        }
    }

    if (s.stepState == kSyncPending) {
        ++s.confirmation;
        if (s.confirmation <= confirmationDelay_ + 1) return 0;  // suppresses the crossing test
        const std::int64_t elapsed = s.syncElapsed + (s.confirmation - 2) * over;
        const float sawJump = static_cast<float>(0.5 - s.syncPhase);
        const float pulseStep = s.pulseHigh ? 0.0f : 0.5f - s.pulseLevel;
        s.pulseHigh = 1;
        const int rewind = s.confirmation - 1;
        s.confirmation = 0;
        return insertStep(s, ring, elapsed, centre, sawJump, pulseStep, enabled.triangleOrPulse, rewind,
                          mayRewind);
    }

    const double threshold = s.pulseHigh ? s.fallThreshold : s.cycleEndThreshold;
    if (!(s.phase <= threshold)) return 0;
    ++s.confirmation;
    s.stepState = kConfirming;
    if (s.confirmation <= confirmationDelay_) return 0;
    const int rewind = s.confirmation;
    s.confirmation = 0;
    float sawJump;
    float pulseStep;
    std::int64_t base;
    std::int64_t tableCentre;
    // The pulse steps towards its nominal level, so jitter on the step heights never lets the
    // level wander off over many cycles.
    if (!s.pulseHigh) {  // cycle end: the pulse rises and the saw jumps back up
        s.pulseHigh = 1;
        pulseStep = 0.5f - s.pulseLevel;
        sawJump = 1.0f;
        base = s.cycleLength;
        tableCentre = centre;
    } else {  // the pulse falls
        s.pulseHigh = 0;
        pulseStep = -0.5f - s.pulseLevel;
        sawJump = 0.0f;
        base = 0;
        tableCentre = centre - s.highLength;
    }
    if (!lowFrequencyMode_) applyJitter(s, sawJump, pulseStep);
    std::int64_t elapsed = nearest(static_cast<double>(s.cycleLength) * (0.5 - s.phase)) - base;
    // A jittered cycle starts a little below the top of the saw, which moves its fall earlier;
    // with a width near 0 that would put the fall before the rise it follows.
    if (!s.pulseHigh) elapsed = std::min(elapsed, s.position + s.highLength);
    return insertStep(s, ring, elapsed, tableCentre, sawJump, pulseStep, enabled.triangleOrPulse, rewind,
                      mayRewind);
}

int OscillatorModule::insertStep(Voice& s, int ring, std::int64_t elapsed, std::int64_t centre, float sawJump,
                                 float pulseStep, bool pulseIntoRing, int rewind, bool mayRewind) {
    const std::int64_t length = step_.length;
    const std::int64_t over = step_.oversampling;
    const int mask = ringMask_;
    const bool pulse = pulseIntoRing && pulseStep != 0.0f;

    // The points a step writes lie `over` apart in the table: each pass reads them from the run
    // of its sub-sample offset and adds them to consecutive ring slots (in two pieces where the
    // ring wraps), each slot taking one product as before.
    const std::int64_t stride = step_.offsetStride;
    const int ringLength = ringLength_;
    auto addRun = [&](const float* points, int firstSlot, int count, float bias) {
        const int start = firstSlot & mask;
        const int before = std::min(count, ringLength - start);
        auto add = [&](float* ringData, float height) {
            float* slots = ringData + start;
            for (int n = 0; n < before; ++n) slots[n] += height * (points[n] - bias);
            for (int n = before; n < count; ++n) ringData[n - before] += height * (points[n] - bias);
        };
        // A pulse fall moves the saw by nothing and an unpatched pulse takes no step: adding
        // zeros would change no slot.
        if (sawJump != 0.0f) add(s.sawRing, sawJump);
        if (pulse) add(s.pulseRing, pulseStep);
    };
    // Samples before the current one: the rising part of the band-limited step, at the points
    // index, index - over, ... down to the last one above 0, into the slots just before.
    std::int64_t index = std::min(elapsed - over + centre, length - 1);
    // Indices here are never negative and the oversampling is a power of two: shifts and masks
    // give the quotients and remainders without a 64-bit division.
    const int shift = overShift_;
    const std::int64_t offsetMask = over - 1;
    if (index > 0) {
        const std::int64_t offset = index & offsetMask;
        const std::int64_t first = offset > 0 ? 0 : 1;
        const std::int64_t last = index >> shift;
        const int count = static_cast<int>(last - first + 1);
        addRun(step_.byOffset + offset * stride + first, ring - count, count, 0.0f);
    }
    // From the current sample on: the step's deviation from the ideal jump that the naive
    // waveform makes from here, at the points index, index + over, ... below the length.
    index = std::max<std::int64_t>(elapsed + centre, 0);
    if (index < length) {
        const std::int64_t offset = index & offsetMask;
        const std::int64_t first = index >> shift;
        const std::int64_t end = (length - offset + over - 1) >> shift;
        addRun(step_.byOffset + offset * stride + first, ring, static_cast<int>(end - first), 1.0f);
    }

    s.phase += sawJump;
    s.pulseLevel += pulseStep;
    s.stepState = kNoStep;
    s.position = elapsed;

    // Render the samples since the crossing again from the new cycle: their saw and pulse ring
    // contents end as they were (the step is already in them), while their positions, sync
    // checks and low-frequency triangle values follow the new cycle.
    int back = 0;
    if (mayRewind && rewind > 1) {
        s.phase += s.decrement;
        s.position -= over;
        for (int k = 1; k < rewind; ++k) {
            const int r = (ring - k) & mask;
            s.sawRing[r] -= static_cast<float>(s.phase);
            s.pulseRing[r] -= s.pulseLevel;
            s.phase += s.decrement;
            s.position -= over;
        }
        back = rewind - 1;
    }

    if (s.pulseHigh && s.widthChanged) {  // a cycle start takes a new width
        s.widthChanged = 0;
        s.periodChanged = 0;
        s.widthInUse = s.smoothedWidth;
        s.period = 1.0 / s.frequency;
        recomputeCycle(s);
    } else if (s.periodChanged) {
        s.periodChanged = 0;
        s.period = 1.0 / s.frequency;
        recomputeCycle(s);
    }
    return back;
}

void OscillatorModule::copyOutputs(int v, const Enabled& enabled) {
    Voice& s = voices_[static_cast<std::size_t>(v)];
    const auto& refs = s.references;
    const int mask = ringMask_;
    const int read = readPosition_;

    // The block may wrap around the ring's end: copy it as at most two runs.
    const int firstRun = std::min(kBlockSize, ringLength_ - read);
    // Most blocks lie whole inside the ring: those are copied and cleared by fixed runs of
    // vector moves in place of library calls.
    auto copyRing = [&](int output, const float* ringData) {
        outputs_.advance(output, v);
        float* out = outputs_.block(output, v);
        if (firstRun == kBlockSize) {
            copyWholeBlock(out, ringData + read, BlockVectors{});
            return;
        }
        std::memcpy(out, ringData + read, static_cast<std::size_t>(firstRun) * sizeof(float));
        std::memcpy(out + firstRun, ringData, static_cast<std::size_t>(kBlockSize - firstRun) * sizeof(float));
    };
    if (refs[kSaw] > 0) copyRing(kSaw, s.sawRing);
    if (refs[kPulse] > 0) copyRing(kPulse, s.pulseRing);
    if (refs[kSine] > 0) copyRing(kSine, s.sineRing);
    if (refs[kSync] > 0) {
        SignalPort& port = syncPorts_[static_cast<std::size_t>(v)];
        port.sourceFrequency = static_cast<float>(s.frequency);
        port.sourcePeriod = static_cast<float>(s.period);
        std::int64_t* positions = port.syncPositions;
        std::memmove(positions - historyLength_, positions + kBlockSize - historyLength_,
                     static_cast<std::size_t>(historyLength_) * sizeof(std::int64_t));
        for (int j = 0; j < kBlockSize; ++j) positions[j] = s.syncRing[(read + j) & mask];
    }
    if (enabled.triangle) {
        outputs_.advance(kTriangle, v);
        float* out = outputs_.block(kTriangle, v);
        float gain = s.triangleGain;
        if (!lowFrequencyMode_) {
            if (s.triangleStale) updateTriangle(s);
            const float target = s.triangleTarget;
            const bool settled = std::fabs(gain - target) <= 0.0001f;
            if (settled) gain = target;
            const double c = s.triangleIntegrator;
            const double p = s.triangleDcPole;
            double low = s.triangleLow;
            double dc = s.triangleDc;
            for (int j = 0; j < kBlockSize; ++j) {
                const double y = static_cast<double>(s.pulseRing[(read + j) & mask]) * gain;
                low = y - c * (y - low);
                dc = low * (1.0 - p) + p * dc;
                out[j] = flushTiny(static_cast<float>(low - dc));
                if (!settled) gain -= (gain - target) * triangleGlide_;
            }
            s.triangleLow = std::fabs(low) < kFlushThreshold ? 0.0 : low;
            s.triangleDc = std::fabs(dc) < kFlushThreshold ? 0.0 : dc;
        } else {
            const bool settled = std::fabs(gain - 1.0f) <= 0.0001f;
            if (settled) gain = 1.0f;
            for (int j = 0; j < kBlockSize; ++j) {
                out[j] = s.lfTriangleRing[(read + j) & mask] * gain;
                if (!settled) gain -= (gain - 1.0f) * lowFrequencyGlide_;
            }
        }
        s.triangleGain = gain;
    }
    // Every accumulating ring is cleared one lead behind the read position, whether its output
    // is patched or not, so an output patched later starts from clean slots.
    const int clearFrom = (read - lead_) & mask;
    const int clearRun = std::min(kBlockSize, ringLength_ - clearFrom);
    auto clearRing = [&](float* ringData) {
        if (clearRun == kBlockSize) {
            clearWholeBlock(ringData + clearFrom, BlockVectors{});
            return;
        }
        std::fill(ringData + clearFrom, ringData + clearFrom + clearRun, 0.0f);
        std::fill(ringData, ringData + (kBlockSize - clearRun), 0.0f);
    };
    clearRing(s.sawRing);
    clearRing(s.pulseRing);
    // The sine and low-frequency triangle rings are written only while those outputs render; a
    // ring whose every slot has been cleared since its last write holds zeros and is left alone.
    if (s.lfTriangleClears > 0) {
        --s.lfTriangleClears;
        clearRing(s.lfTriangleRing);
    }
    if (s.sineClears > 0) {
        --s.sineClears;
        clearRing(s.sineRing);
    }
}

}  // namespace trelmon
