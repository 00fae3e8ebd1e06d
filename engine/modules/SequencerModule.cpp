/*
 * The engine side of the sequencer. control() stores knob settings and step edits, and raises
 * run/stop and reset requests as flags that the next processBlock() acts on. Each processBlock()
 * then reads the keyboard and level inputs, runs the millisecond clock, moves the step and writes
 * the outputs in a fixed order. Per-output reference counts decide which outputs are written; an
 * unreferenced output is zeroed once and then skipped through filled_. The lamp state and the
 * step-changed flag are atomics, so the editor's getters read them without touching the rest of
 * the state.
 */
#include "SequencerModule.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "Numeric.h"
#include "SignalGuard.h"

namespace trelmon {

namespace {

// outputIndex and inputIndex subtract these first codes, so the Output and Input enums must list
// the ports in the same order as their codes in the header.
constexpr std::int32_t kFirstOutputCode = SequencerModule::kOutputA;
constexpr std::int32_t kFirstInputCode = SequencerModule::kInputOnOff;
// Eight steps per row: in 8-step mode step s of the first row pairs with step s + 8.
constexpr int kRowLength = kSequencerSteps / 2;
// In 8-step mode step s pairs with step s + 8.
constexpr std::int32_t kEightStepFlag = 16;

// Smallest clock frequencies: free-running and on the host's tempo.
constexpr double kLowestFreeFrequency = 0.000001;
constexpr double kLowestSyncedFrequency = 0.00001;
// Output smoothing of A and B, in milliseconds.
constexpr float kSmoothingMs = 0.1f;
// A level input reads 1 above this.
constexpr float kLevelThreshold = 0.1f;
// Pulse-width limits while the PWM input is patched.
constexpr double kLowestWidth = 0.001;
constexpr double kHighestWidth = 0.999;
// Clock FM: the input x scales the rate by 64^(x a).
constexpr double kFmBase = 64.0;

// The FM amounts to which the plug-in snaps its knob in tempo-sync mode, each with the ratio by
// which an FM input of 1 or more divides the period (a strictly inside the window).
struct FmRatioWindow {
    float above;
    float below;
    float ratio;
};
// fmRatioFor returns the ratio of the first window whose bounds strictly contain the amount.
constexpr std::array<FmRatioWindow, 6> kFmRatioWindows = {{
    {0.1616667f, 0.1716667f, 2.0f},
    {0.25916f, 0.26916f, 3.0f},
    {0.3283333f, 0.3383333f, 4.0f},
    {0.425827f, 0.435827f, 6.0f},
    {0.495f, 0.505f, 8.0f},
    {0.6616667f, 0.6716667f, 16.0f},
}};

float fmRatioFor(float amount) {
    for (const FmRatioWindow& window : kFmRatioWindows)
        if (amount > window.above && amount < window.below) return window.ratio;
    // 1 means no window matched; runClock then uses the exponential FM instead of a ratio.
    return 1.0f;
}

// Q(v) = n / 48, n = 24 v to the nearest integer with halves away from zero: a step value of 1
// spans 24 semitones on the keyboard-voltage scale of 1/48 per semitone.
float quantize(float value) {
    const float scaled = 24.0f * value;
    // Adding or subtracting 0.5 before truncating rounds to the nearest integer. For example 0.52
    // gives 12.48 + 0.5 = 12.98, so n = 12 and the result is 0.25; -0.52 gives -12 and -0.25.
    const std::int32_t n = saturatingTrunc<std::int32_t>(scaled >= 0.0f ? scaled + 0.5f : scaled - 0.5f);
    return static_cast<float>(n) / 48.0f;
}

}  // namespace

std::int32_t SequencerModule::init(const SequencerParams& params, std::int32_t setupCode,
                                   std::int32_t sampleRate) {
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    // A failed setup frees what was built and reports 1; none of the state below is set.
    if (!setUp(params, setupCode == kSetupCode, rate, kOutputCount, 1)) {
        freeBuffers();
        return 1;
    }
    // Every output but the quantized ones is monophonic: consumers read voice 0's buffer.
    for (int o = 0; o < kOutputCount; ++o) {
        // Only voice 0 of a shared output is written by the write helpers; the quantized outputs
        // are written for each voice.
        const bool perVoice = o == kQuantizedA || o == kQuantizedB;
        for (int v = 0; v < kMaxVoices; ++v) outputs_.port(o, v).shared = perVoice ? 0 : 1;
    }
    outputReferences_.fill(0);
    filled_.fill(false);
    recomputeRateTerms();

    frequency_ = 1.0;
    freePeriod_ = 1000.0;
    width_ = 0.5;
    fmAmount_ = 0.0f;
    fmRatio_ = 0.0f;
    pwmAmount_ = 1.0f;
    sixteenSteps_ = 1;
    randomOrder_ = 0;
    bus3Mode_ = 1;
    startMode_ = 1;
    running_ = gate_ = manualStep_ = stepButton_ = runStopRequest_ = resetRequest_ = 0;
    phase_ = 0.0;
    // The seed must not be 0, the fixed point of the map in advance().
    randomState_ = 0.0001;
    randomParameter_ = 1.0f;
    stepValues_.fill(0.0f);
    busCodes_.fill(1);
    smoothedA_ = smoothedB_ = targetA_ = targetB_ = 0.0f;
    keyboard_.fill(0.0f);
    latchedKeyboard_.fill(0.0f);
    lastLevels_.fill(0);
    stepChanged_.store(0, std::memory_order_relaxed);
    // Runs after sixteenSteps_ is set, so the lamps publish step 0 in 16-step mode.
    setStep(0);
    return 0;
}

void SequencerModule::freeBuffers() {
    tearDown();
}

void SequencerModule::recomputeRateTerms() {
    // Length of one block in milliseconds, the unit of the clock: 64 samples at 48000 Hz give
    // about 1.333 ms.
    blockMs_ = 1000.0 * static_cast<double>(blockLength_) / static_cast<double>(sampleRate_);
    smoothingCoefficient_ = onePoleCoefficient(kSmoothingMs, sampleRate_ / 1000.0f);
}

void SequencerModule::updateSampleRate(float rate) {
    // An unusable rate keeps the old rate and terms.
    if (!usableSampleRate(rate)) return;
    sampleRate_ = rate;
    recomputeRateTerms();
}

void SequencerModule::setStep(std::int32_t step) {
    // Keep the step inside the row that is played, whatever happened to the mode.
    const std::int32_t rowLength = sixteenSteps_ ? kSequencerSteps : kRowLength;
    // advance() relies on this to wrap: in 8-step mode step 8 becomes 0, and in 16-step mode step
    // 16 does.
    step_ = (step >= 0 && step < rowLength) ? step : 0;
    publishLamps();
}

void SequencerModule::publishLamps() {
    // Example: step 3 in 8-step mode is stored as 3 | 16 = 19.
    lampState_.store(step_ | (sixteenSteps_ ? 0 : kEightStepFlag), std::memory_order_relaxed);
}

std::int32_t SequencerModule::control(const SequencerParams& params, std::int32_t code) {
    switch (code) {
    case kStepButtonCode:
        // Only the button state is stored; processBlock copies it into manualStep_ at the start of
        // each block.
        stepButton_ = params.flag;
        break;
    case kResetRequestCode:
        resetRequest_ = 1;
        break;
    case kRunStopRequestCode:
        runStopRequest_ = 1;
        break;
    case kVoiceCountCode: {
        // applyVoiceCount returns the previous count; voices that were dropped lose their keyboard
        // values.
        const std::int32_t old = applyVoiceCount(params.voiceCount);
        for (std::int32_t v = voiceCount_; v < old; ++v) {
            keyboard_[static_cast<std::size_t>(v)] = 0.0f;
            latchedKeyboard_[static_cast<std::size_t>(v)] = 0.0f;
        }
        break;
    }
    case kResetCode:
        // The gate is raised while stopped, so runClock, which processBlock calls whenever gate_
        // is set, lowers it on the next block.
        running_ = 0;
        phase_ = 0.0;
        gate_ = 1;  // falls in the next rendered block unless the step is held by hand
        break;
    case kStepValueCode:
        // Indices outside 0 to 15 are ignored.
        if (params.step < 0 || params.step >= kSequencerSteps) break;
        stepValues_[static_cast<std::size_t>(params.step)] = guardSetting(params.stepValue, 0.0f);
        // Editing a step while stopped shows it, except while a preset is being re-applied.
        if (!running_ && params.flag == 0)
            setStep(!sixteenSteps_ && params.step >= kRowLength ? params.step - kRowLength : params.step);
        break;
    case kStepBusCode:
        if (params.step < 0 || params.step >= kSequencerSteps) break;
        // stepHasBus compares these codes with 0, 1 and 2 for buses 1 to 3.
        busCodes_[static_cast<std::size_t>(params.step)] = params.busMode;
        break;
    case kClockCode: {
        double frequency = 0.0;
        if (params.tempoSync) {
            frequency = tempoFrequency(params.tempo, params.tempoRatio);
            // The negated comparison also sends a NaN frequency to the floor.
            if (!(frequency >= kLowestSyncedFrequency)) frequency = kLowestSyncedFrequency;
        } else {
            frequency = params.rate;
            if (!(frequency >= kLowestFreeFrequency)) frequency = kLowestFreeFrequency;
        }
        frequency_ = std::min(frequency, static_cast<double>(kSignalLimit));
        // The period is in milliseconds: 2 Hz gives 500 ms.
        freePeriod_ = 1000.0 / frequency_;
        width_ = guardSetting(params.width, 0.5f);
        fmAmount_ = guardSetting(params.fmAmount, 0.0f);
        pwmAmount_ = guardSetting(params.pwmAmount, 0.0f);
        fmRatio_ = fmRatioFor(fmAmount_);
        sixteenSteps_ = params.sixteenSteps;
        randomOrder_ = params.randomOrder;
        bus3Mode_ = params.busMode;
        startMode_ = params.startMode;
        // Entering 8-step mode on a step of the second row: stand on its partner in the first
        // row, so step s + 8 stays inside the sixteen steps.
        setStep(sixteenSteps_ ? step_ : step_ % kRowLength);
        break;
    }
    default:
        break;
    }
    return 0;
}

int SequencerModule::outputIndex(std::int32_t code) {
    const std::int32_t index = code - kFirstOutputCode;
    // Codes outside the range give -1.
    return (index >= 0 && index < kOutputCount) ? index : -1;
}

int SequencerModule::inputIndex(std::int32_t code) {
    const std::int32_t index = code - kFirstInputCode;
    return (index >= 0 && index < kInputCount) ? index : -1;
}

SignalPort* SequencerModule::acquireOutput(std::int32_t code, std::int32_t voice) {
    const int index = outputIndex(code);
    SignalPort* port = acquire(index, voice);
    if (!port) return nullptr;
    // The count is raised only when a port was actually acquired.
    ++outputReferences_[static_cast<std::size_t>(index)];
    // The quantized outputs read A's and B's current block.
    if (index == kQuantizedA) ++outputReferences_[kA];
    if (index == kQuantizedB) ++outputReferences_[kB];
    return port;
}

void SequencerModule::releaseOutput(std::int32_t code, std::int32_t /*voice*/) {
    const int index = outputIndex(code);
    if (index < 0) return;
    // Counts never drop below zero, so an extra release cannot make them negative.
    auto drop = [this](int output) {
        std::int32_t& count = outputReferences_[static_cast<std::size_t>(output)];
        if (count > 0) --count;
    };
    drop(index);
    if (index == kQuantizedA) drop(kA);
    if (index == kQuantizedB) drop(kB);
    release();
}

void SequencerModule::connectInput(std::int32_t code, SignalPort* port, std::int32_t voice) {
    const int index = inputIndex(code);
    // An unknown code or a voice out of range is ignored; disconnectInput passes nullptr.
    if (index >= 0 && voiceInRange(voice))
        inputs_[static_cast<std::size_t>(index)][static_cast<std::size_t>(voice)] = port;
}

void SequencerModule::disconnectInput(std::int32_t code, std::int32_t voice) {
    connectInput(code, nullptr, voice);
}

std::int32_t SequencerModule::isStepLampOn(std::int32_t step) const {
    if (step < 0 || step >= kSequencerSteps) return 0;
    const std::int32_t state = lampState_.load(std::memory_order_relaxed);
    // The low four bits hold the step: 19 & 15 = 3.
    const std::int32_t current = state & (kEightStepFlag - 1);
    if (step == current) return 1;
    // With state 19 both step 3 and step 11 are lit.
    return (state & kEightStepFlag) && step == current + kRowLength ? 1 : 0;
}

std::int32_t SequencerModule::takeStepChangedFlag() {
    // The flag is read and cleared in one step, so a store that falls between a read and a clear
    // is not lost.
    return stepChanged_.exchange(0, std::memory_order_relaxed);
}

void SequencerModule::start() {
    running_ = 1;
    // The gate rises without advancing, so the current step plays first.
    gate_ = 1;
}

void SequencerModule::stop() {
    running_ = 0;
    gate_ = 0;
    phase_ = 0.0;
}

void SequencerModule::reset() {
    phase_ = 0.0;
    // A reset latches the keyboard like a step does, so quantized outputs take the new key at step
    // 0.
    setStep(0);
    gate_ = 1;
    for (std::int32_t v = 0; v < voiceCount_; ++v)
        latchedKeyboard_[static_cast<std::size_t>(v)] = keyboard_[static_cast<std::size_t>(v)];
}

void SequencerModule::advance() {
    // The keyboard is latched only here and in reset(), so quantized pitches change only on a
    // step.
    for (std::int32_t v = 0; v < voiceCount_; ++v)
        latchedKeyboard_[static_cast<std::size_t>(v)] = keyboard_[static_cast<std::size_t>(v)];
    std::int32_t next = 0;
    if (randomOrder_) {
        // Logistic map x' = 4 r x (1 - x) with r = randomParameter_; from the seed 0.0001 and r =
        // 1 the next state is about 0.0004.
        double x = 4.0 * static_cast<double>(randomParameter_) * randomState_ * (1.0 - randomState_);
        // Keep the map off its fixed point at 0 and off 1, which leads there.
        if (x == 0.0) x = 1e-11;
        if (x == 1.0) x = 0.99999999999;
        randomState_ = x;
        const double lastStep = sixteenSteps_ ? kSequencerSteps - 1 : kRowLength - 1;
        // The state in (0, 1) is scaled to a step and rounded: x = 0.5 with 15 as the last step
        // gives 8.
        next = saturatingTrunc<std::int32_t>(x * lastStep + 0.5);
    } else {
        next = step_ + 1;
    }
    setStep(next);  // past the last step of the row: back to step 0
}

bool SequencerModule::stepHasBus(std::int32_t bus) const {
    if (busCodes_[static_cast<std::size_t>(step_)] == bus) return true;
    // In 8-step mode the partner step's switch counts too, so either row can set a bus.
    return !sixteenSteps_ && busCodes_[static_cast<std::size_t>(step_ + kRowLength)] == bus;
}

bool SequencerModule::levelChanged(int input, int levelSlot, std::int32_t& level) {
    const InputSlot& slot = inputs_[static_cast<std::size_t>(input)];
    const SignalPort* first = slot[0];
    // An unpatched voice 0 reports no change and keeps the stored level.
    if (!first) return false;
    level = 0;
    if (first->shared) {
        // Only the first sample of the block is read, so level inputs act at control rate.
        level = guardSignal(first->samples[0]) > kLevelThreshold ? 1 : 0;
    } else {
        // Unshared ports: the level is 1 if any active voice is above the threshold.
        for (std::int32_t v = 0; v < voiceCount_ && !level; ++v) {
            const SignalPort* port = slot[static_cast<std::size_t>(v)];
            if (port && guardSignal(port->samples[0]) > kLevelThreshold) level = 1;
        }
    }
    std::int32_t& last = lastLevels_[static_cast<std::size_t>(levelSlot)];
    if (level == last) return false;
    last = level;
    return true;
}

bool SequencerModule::sum(int input, float& total) const {
    const InputSlot& slot = inputs_[static_cast<std::size_t>(input)];
    const SignalPort* first = slot[0];
    total = 0.0f;
    // Without a port on voice 0 the input counts as unpatched, and callers keep the knob values.
    if (!first) return false;
    if (first->shared) {
        total = guardSignal(first->samples[0]);
    } else {
        for (std::int32_t v = 0; v < voiceCount_; ++v)
            if (const SignalPort* port = slot[static_cast<std::size_t>(v)]) total += guardSignal(port->samples[0]);
    }
    return true;
}

void SequencerModule::runClock() {
    double period = freePeriod_;
    float x = 0.0f;
    if (sum(kFm, x) && x != 0.0f && fmAmount_ != 0.0f) {
        // A snapped ratio divides the period once the input reaches 1: ratio 4 turns 500 ms into
        // 125 ms.
        if (fmRatio_ != 1.0f && x >= 1.0f)
            period = freePeriod_ / fmRatio_;
        else
            period = 1000.0 / (frequency_ * std::pow(kFmBase, static_cast<double>(x) * fmAmount_));
    }
    double width = width_;
    float y = 0.0f;
    // Example: width 0.5, amount 1 and input 0.4 give 0.5 + 0.2 = 0.7.
    if (sum(kPwm, y)) width = clampValue(width_ + 0.5 * pwmAmount_ * y, kLowestWidth, kHighestWidth);
    // The gate lasts at least two blocks, so every step gives a pulse that a consumer sees.
    double gateLength = width * period;
    if (!(gateLength >= 2.0 * blockMs_)) gateLength = 2.0 * blockMs_;

    // phase_ counts from the start of a step: while the gate is high it runs until gateLength,
    // then on with the gate low until the period. While stopped the gate lasts only as long as a
    // manual step is held.
    if (gate_) {
        if (!running_) {
            if (!manualStep_) gate_ = 0;
        } else {
            phase_ += blockMs_;
            if (phase_ >= gateLength) gate_ = 0;
        }
    } else if (manualStep_) {
        // A manual step always starts a new step with the phase at zero.
        phase_ = 0.0;
        gate_ = 1;
        advance();
    } else {
        phase_ += blockMs_;
        if (phase_ >= period) {
            // Subtracting keeps the remainder, so steps do not drift from the period.
            phase_ -= period;
            gate_ = 1;
            advance();
        }
    }
}

void SequencerModule::processBlock() {
    if (!outputs_.allocated()) return;
    if (skipInactive()) {
        filled_.fill(false);
        return;
    }

    // Keyboard values for the quantized outputs.
    if (outputReferences_[kQuantizedA] == 0 && outputReferences_[kQuantizedB] == 0) {
        // With no quantized output referenced the keyboard values are dropped.
        keyboard_.fill(0.0f);
    } else if (inputs_[kKeyboard][0]) {
        for (std::int32_t v = 0; v < voiceCount_; ++v)
            if (const SignalPort* port = inputPort(inputs_[kKeyboard], v))
                keyboard_[static_cast<std::size_t>(v)] = guardSignal(port->samples[0]);
    }

    if (runStopRequest_) {
        runStopRequest_ = 0;
        if (running_)
            stop();
        else
            start();
    }
    if (resetRequest_) {
        resetRequest_ = 0;
        reset();
    }
    // The step input below can override this, but only in a block where its level changes; the
    // next block starts again from the button.
    manualStep_ = stepButton_ ? 1 : 0;

    std::int32_t level = 0;
    if (levelChanged(kStep, kStepLevel, level)) manualStep_ = level;
    if (levelChanged(kReset, kResetLevel, level) && level) reset();
    if (levelChanged(kOnOff, kOnOffLevel, level)) {
        // Start mode 1 follows the level, mode 0 toggles on each change, rising or falling, and
        // any other mode ignores the input.
        if (startMode_ == 1) {
            if (level)
                start();
            else
                stop();
        } else if (startMode_ == 0) {
            if (running_)
                stop();
            else
                start();
        }
    }
    if (levelChanged(kOn, kOnLevel, level) && level) start();
    if (levelChanged(kOff, kOffLevel, level) && level) stop();

    // Also runs while only the gate is high, so a gate raised by a reset or a stop falls again.
    if (running_ || manualStep_ || gate_) runClock();

    // While the current step has bus 3 (code 2), mode 0 resets, mode 2 advances and other modes do
    // nothing; this is checked every block.
    if ((running_ || manualStep_) && stepHasBus(2)) {
        if (bus3Mode_ == 0)
            reset();
        else if (bus3Mode_ == 2)
            advance();
    }

    targetA_ = stepValues_[static_cast<std::size_t>(step_)];
    // B plays the same step in 16-step mode and the partner step in 8-step mode.
    targetB_ = stepValues_[static_cast<std::size_t>(sixteenSteps_ ? step_ : step_ + kRowLength)];
    writeOutputs();
    // The flag is set in every block with the gate high, not only when the step changes;
    // takeStepChangedFlag clears it.
    if (gate_) stepChanged_.store(1, std::memory_order_relaxed);
}

void SequencerModule::clearOutput(int output) {
    // An output that is already cleared is not zeroed again.
    if (!filled_[static_cast<std::size_t>(output)]) return;
    for (int v = 0; v < kMaxVoices; ++v) outputs_.zero(output, v);
    filled_[static_cast<std::size_t>(output)] = false;
}

void SequencerModule::writeSmoothed(int output, float target, float& smoothed) {
    if (outputReferences_[static_cast<std::size_t>(output)] == 0) {
        clearOutput(output);
        return;
    }
    filled_[static_cast<std::size_t>(output)] = true;
    float s = smoothed;
    // A glide that has arrived adds c x (+0) at every step and writes its value throughout; a -0
    // would turn into +0 on the way, so it takes the loop.
    if (s == target && std::isfinite(s) && std::bit_cast<std::uint32_t>(s) != 0x80000000u) {
        // Fast path: a glide that has arrived is written as a constant.
        outputs_.fillConstant(output, 0, s);
        smoothed = flushTiny(s);
        return;
    }
    outputs_.advance(output, 0);
    float* out = outputs_.block(output, 0);
    const float c = smoothingCoefficient_;
    for (int i = 0; i < blockLength_; ++i) {
        // One-pole glide toward the target with the 0.1 ms coefficient.
        s += c * (target - s);
        out[i] = s;
    }
    smoothed = flushTiny(s);
}

void SequencerModule::writeQuantized(int output, int source, int input) {
    if (outputReferences_[static_cast<std::size_t>(output)] == 0) {
        clearOutput(output);
        return;
    }
    const InputSlot& slot = inputs_[static_cast<std::size_t>(input)];
    // Reads A's or B's block just written by writeSmoothed, so writeOutputs must write them first;
    // acquireOutput keeps them referenced.
    const float sourceValue = quantize(outputs_.block(source, 0)[0]);
    for (std::int32_t v = 0; v < voiceCount_; ++v) {
        const float key = latchedKeyboard_[static_cast<std::size_t>(v)];
        if (const SignalPort* port = inputPort(slot, v)) {
            outputs_.advance(output, v);
            float* out = outputs_.block(output, v);
            const float* in = port->samples;
            // A patched input replaces the step value for this voice, quantized per sample, plus
            // the latched key.
            for (int i = 0; i < blockLength_; ++i) out[i] = quantize(guardSignal(in[i])) + key;
        } else {
            // An unpatched voice gets the quantized step value plus its latched key, constant over
            // the block.
            outputs_.fillConstant(output, v, sourceValue + key);
        }
    }
    filled_[static_cast<std::size_t>(output)] = true;
}

void SequencerModule::writeConstant(int output, float value) {
    if (outputReferences_[static_cast<std::size_t>(output)] == 0) {
        clearOutput(output);
        return;
    }
    outputs_.fillConstant(output, 0, value);
    filled_[static_cast<std::size_t>(output)] = true;
}

void SequencerModule::writeOutputs() {
    writeSmoothed(kA, targetA_, smoothedA_);
    writeSmoothed(kB, targetB_, smoothedB_);
    writeQuantized(kQuantizedA, kA, kInA);
    writeQuantized(kQuantizedB, kB, kInB);
    const float gate = gate_ ? 1.0f : 0.0f;
    const bool bus1 = stepHasBus(0);
    writeConstant(kClock, gate);
    // The clock gate passes the gate only on steps set to bus 1 (code 0).
    writeConstant(kClockGate, bus1 ? gate : 0.0f);
    writeConstant(kBus2, stepHasBus(1) ? 1.0f : 0.0f);
    writeConstant(kBus3, stepHasBus(2) ? 1.0f : 0.0f);
    writeConstant(kBus1, bus1 ? 1.0f : 0.0f);
    writeConstant(kFirstStep, step_ == 0 ? 1.0f : 0.0f);
}

}  // namespace trelmon
