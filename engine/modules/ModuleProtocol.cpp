/*
 * Implements the shared module machinery: interpolated table reads, the output bank's buffers with
 * history shifting and constant-run tracking, and the VoiceModule bookkeeping for set-up, voice
 * count, voice states and the once-only clear after release. A module's init calls setUp first,
 * because acquire hands out no port until the bank is allocated. Each acquire raises the reference
 * count and the clear-pending flag, and skipInactive then zeroes all outputs once after the last
 * release. The per-buffer run record lets fillConstant and zero pass over buffers whose history
 * and block already hold the value.
 */
#include "ModuleProtocol.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

namespace trelmon {

float LookupTable::lookup(float x) const {
    if (count <= 0 || !values) return 0.0f;
    if (!(x > lowest)) return values[0];  // NaN reads the first point
    if (x >= highest) return values[count - 1];
    // Scaled by count, not count - 1: lowest 0, highest 1, count 5, x 0.5 gives position 2.5, so i
    // 2 and f 0.5 blend values[2] and values[3].
    const float position = (x - lowest) * static_cast<float>(count) / (highest - lowest);
    int i = static_cast<int>(position);
    // Position can reach count - 1, where values[i + 1] would lie past the table.
    if (i >= count - 1) return values[count - 1];
    const float f = position - static_cast<float>(i);
    return values[i] * (1.0f - f) + values[i + 1] * f;
}

bool OutputBank::allocate(int outputs, int historyLength, int blockLength, std::int32_t slow, int tail) {
    release();
    // Each buffer is history, block and tail in a row; samples points past the history.
    const std::size_t length = static_cast<std::size_t>(historyLength + blockLength + tail);
    const std::size_t portCount = static_cast<std::size_t>(outputs) * kMaxVoices;
    // The trailing () value-initialises the floats, so every buffer starts at zero.
    storage_.reset(new (std::nothrow) float[portCount * length]());
    ports_.reset(new (std::nothrow) SignalPort[portCount]);
    runs_.reset(new (std::nothrow) ConstantRun[portCount]);
    // Any failed allocation releases all three arrays, so allocated() stays false.
    if (!storage_ || !ports_ || !runs_) {
        release();
        return false;
    }
    outputs_ = outputs;
    history_ = historyLength;
    block_ = blockLength;
    tail_ = tail;
    // History 9 and block 44 give 1 + 52 / 44 = 2 blocks; history 12 and block 4 give 1 + 15 / 4 =
    // 4.
    blocksToFillHistory_ = blockLength > 0 ? 1 + (historyLength + blockLength - 1) / blockLength : 1;
    for (std::size_t i = 0; i < portCount; ++i) {
        SignalPort& p = ports_[i];
        p = SignalPort{};
        p.slow = slow;
        p.samples = storage_.get() + i * length + historyLength;
        p.historyLength = historyLength;
        p.blockLength = blockLength;
    }
    return true;
}

void OutputBank::release() {
    storage_.reset();
    ports_.reset();
    runs_.reset();
    outputs_ = history_ = block_ = tail_ = 0;
}

void OutputBank::advance(int output, int voice) {
    // The caller writes this block itself, so the run record no longer knows its contents.
    runs_[index(output, voice)].blocks = 0;
    float* samples = block(output, voice);
    // memmove, because the two ranges overlap whenever the history is longer than the block.
    std::memmove(samples - history_, samples + block_ - history_,
                 static_cast<std::size_t>(history_) * sizeof(float));
}

void OutputBank::writeConstant(int output, int voice, float value) {
    ConstantRun& run = runs_[index(output, voice)];
    const std::uint32_t bits = std::bit_cast<std::uint32_t>(value);
    const bool sameValue = run.blocks > 0 && run.bits == bits;
    float* samples = block(output, voice);
    std::memmove(samples - history_, samples + block_ - history_,
                 static_cast<std::size_t>(history_) * sizeof(float));
    std::fill(samples, samples + block_, value);
    // The count stops at blocksToFillHistory, which is all fillConstant needs to skip.
    run.blocks = sameValue ? std::min(run.blocks + 1, blocksToFillHistory_) : 1;
    run.bits = bits;
}

void OutputBank::zero(int output, int voice) {
    // A buffer that holds nothing but zeros already (as fillConstant knows it) stays as it is: a
    // voice count that drops, or a module let go, zeroes every voice, most of them long silent.
    const ConstantRun& run = runs_[index(output, voice)];
    // Only without a tail, since the run record says nothing about the tail samples.
    if (skipConstant_ && tail_ == 0 && run.bits == 0 && run.blocks >= blocksToFillHistory_) return;
    float* samples = block(output, voice);
    std::fill(samples - history_, samples + block_ + tail_, 0.0f);
    // Recorded as a full run of zero bits, so a later fillConstant of +0.0 is skipped.
    runs_[index(output, voice)] = ConstantRun{0, blocksToFillHistory_};
}

void OutputBank::zeroVoice(int voice) {
    for (int o = 0; o < outputs_; ++o) zero(o, voice);
}

void OutputBank::zeroAll() {
    for (int v = 0; v < kMaxVoices; ++v) zeroVoice(v);
}

bool VoiceModule::setUp(const ModuleRecord& record, bool ownCode, float rate, int outputCount,
                        std::int32_t slow) {
    if (ownCode) {
        voiceCount_ = clampVoiceCount(record.voiceCount);
        blockLength_ = record.blockLength > 0 ? record.blockLength : kFallbackBlockLength;
        historyLength_ = record.historyLength >= 0 ? record.historyLength : kFallbackHistoryLength;
    } else {
        voiceCount_ = 1;
        blockLength_ = kFallbackBlockLength;
        historyLength_ = kFallbackHistoryLength;
    }
    sampleRate_ = rate;
    // Voices start idle with no references held; a failed allocation is reported to init.
    idleEveryVoice();
    references_.reset();
    return outputs_.allocate(outputCount, historyLength_, blockLength_, slow);
}

std::int32_t VoiceModule::applyVoiceCount(std::int32_t count) {
    const std::int32_t oldCount = voiceCount_;
    const std::int32_t newCount = clampVoiceCount(count);
    if (outputs_.allocated()) {
        // Only the voices dropped from use are touched; a rising count changes no buffer.
        for (std::int32_t v = newCount; v < voiceCount_; ++v) {
            setVoiceState(v, kVoiceIdle);
            outputs_.zeroVoice(v);
        }
    }
    voiceCount_ = newCount;
    return oldCount;
}

void VoiceModule::applyVoiceState(const ModuleRecord& record) {
    // The record's index is clamped into the current voice count, never beyond it.
    const std::int32_t voice = clampVoiceIndex(record.voiceIndex, voiceCount_);
    setVoiceState(voice, record.voiceState);
}

bool VoiceModule::skipInactive() {
    if (references_.active) return false;
    if (references_.clearPending) clearReleased();
    return true;
}

void VoiceModule::clearReleased() {
    // Zeroing is done only while the flag is raised; the voice states and data flags are reset
    // either way.
    if (outputs_.allocated() && references_.clearPending) outputs_.zeroAll();
    references_.clearPending = 0;
    idleEveryVoice();
    holdsData_.fill(false);
}

void VoiceModule::silenceVoice(int voice) {
    if (!holdsData_[static_cast<std::size_t>(voice)]) return;
    holdsData_.set(static_cast<std::size_t>(voice), false);
    if (outputs_.allocated()) outputs_.zeroVoice(voice);
}

SignalPort* VoiceModule::acquire(int output, int voice) {
    // The voice is checked against 32, not the voice count; a rejected request takes no reference.
    if (!outputs_.allocated() || output < 0 || output >= outputs_.outputs() || !voiceInRange(voice))
        return nullptr;
    references_.acquire();
    return &outputs_.port(output, voice);
}

}  // namespace trelmon
