/*
 * Produces the sound at the end of each voice. mixVoices adds every active voice's two audio
 * inputs into the mono mix, each scaled by a per-voice amount that glides toward the block's
 * target. renderOutputs writes each voice's left and right mixer outputs from the same inputs,
 * scaled by the amounts as they stand. overrideChannel lets a patched left or right input replace
 * a final channel. The Voice array holds the smoothed amounts and the written flags, and these
 * carry over from block to block; outputsCleared resets the flags.
 */
#include "VoiceMixer.h"

#include <algorithm>
#include <cmath>

#include "Numeric.h"
#include "SignalGuard.h"

namespace trelmon {

namespace {

// A smoothed amount this close to its target is taken as there.
constexpr float kAmountSnap = 0.0001f;

// The comparison is inclusive, so a difference of exactly kAmountSnap still counts as arrived.
bool near(float a, float b) {
    return std::fabs(a - b) <= kAmountSnap;
}

}  // namespace

void VoiceMixer::reset() {
    voices_.fill(Voice{});
}

void VoiceMixer::settle(float amount1, float amount2) {
    for (Voice& voice : voices_) {
        voice.amount1 = amount1;
        voice.amount2 = amount2;
    }
}

void VoiceMixer::renderOutput(int v, std::int32_t outputType, const float* in, float amount, bool& written) {
    // The output is zeroed from historyLength samples before the block onward, so a reader of its
    // history also hears silence. Because written is then false, this happens only once per
    // disconnection.
    float* block = signals_.block(outputType, v);
    const int length = signals_.blockLength();
    if (in) {
        signals_.advance(outputType, v);
        for (int i = 0; i < length; ++i) block[i] = flushTiny(in[i] * amount);
        written = true;
        signals_.markFilled(outputType);
    } else if (written) {
        std::fill(block - signals_.historyLength(), block + length, 0.0f);
        written = false;
    }
}

void VoiceMixer::renderOutputs(const VoiceAllocator& keyboard) {
    const bool left = signals_.wanted(kEngineOutMixerLeft);
    const bool right = signals_.wanted(kEngineOutMixerRight);
    // When neither output is wanted, the written flags keep their old values.
    if (!left && !right) return;
    forEachVoiceIn(keyboard.activeVoices(), [&](int v) {
        Voice& voice = voices_[static_cast<std::size_t>(v)];
        // A side that is not wanted gets a null input, so renderOutput zeroes that side once if it
        // had been written.
        const float* in1 = left ? inputSamples(signals_.input(kEngineInAudio1), v) : nullptr;
        const float* in2 = right ? inputSamples(signals_.input(kEngineInAudio2), v) : nullptr;
        renderOutput(v, kEngineOutMixerLeft, in1, voice.amount1, voice.leftWritten);
        renderOutput(v, kEngineOutMixerRight, in2, voice.amount2, voice.rightWritten);
    });
}

void VoiceMixer::mixVoices(const VoiceAllocator& keyboard, float amount1, float amount2, float* mix) {
    const int length = signals_.blockLength();
    const float coefficient = coefficient_;
    forEachVoiceIn(keyboard.activeVoices(), [&](int v) {
        Voice& voice = voices_[static_cast<std::size_t>(v)];
        // A patched pan input is added unscaled in place of both audio inputs. The voice's amounts
        // are left untouched, so they glide on from there once pan is unpatched.
        if (const float* pan = inputSamples(signals_.input(kEngineInPan), v)) {
            for (int i = 0; i < length; ++i) mix[i] += flushTiny(pan[i]);
            return;
        }
        const float* in1 = inputSamples(signals_.input(kEngineInAudio1), v);
        const float* in2 = inputSamples(signals_.input(kEngineInAudio2), v);
        // A zero target still plays while the amount is fading. For example, a voice amount of 0.5
        // with a target of 0 keeps playing until the amount is within kAmountSnap.
        const bool play1 = amount1 != 0.0f || (in1 && std::fabs(voice.amount1 - amount1) > kAmountSnap);
        const bool play2 = amount2 != 0.0f || (in2 && std::fabs(voice.amount2 - amount2) > kAmountSnap);
        if (play1 && play2 && in1 && in2) {
            if (!near(voice.amount1, amount1) || !near(voice.amount2, amount2)) {
                float s1 = voice.amount1;
                float s2 = voice.amount2;
                for (int i = 0; i < length; ++i) {
                    // Each step moves by coefficient times the remaining distance before the
                    // sample is used. With coefficient 0.5, going from 1 toward 0, the samples use
                    // 0.5, 0.25, and so on.
                    s1 -= (s1 - amount1) * coefficient;
                    s2 -= (s2 - amount2) * coefficient;
                    mix[i] += in1[i] * s1 + in2[i] * s2;
                }
                voice.amount1 = flushTiny(s1);
                voice.amount2 = flushTiny(s2);
            } else {
                voice.amount1 = amount1;
                voice.amount2 = amount2;
                for (int i = 0; i < length; ++i) mix[i] += in1[i] * amount1 + in2[i] * amount2;
            }
        } else if (play1 && in1) {
            // Only the two-input case glides. A single input jumps straight to its target.
            voice.amount1 = amount1;
            for (int i = 0; i < length; ++i) mix[i] += in1[i] * amount1;
        } else if (play2 && in2) {
            voice.amount2 = amount2;
            for (int i = 0; i < length; ++i) mix[i] += in2[i] * amount2;
        }
    });
}

void VoiceMixer::overrideChannel(const VoiceAllocator& keyboard, std::int32_t type, float* channel) {
    const int length = signals_.blockLength();
    bool any = false;
    forEachVoiceIn(keyboard.activeVoices(), [&](int v) {
        const float* in = inputSamples(signals_.input(type), v);
        if (!in) return;
        // The channel is zeroed only when the first contributing voice appears. With nothing
        // patched, the channel is left as it came.
        if (!any) std::fill(channel, channel + length, 0.0f);
        any = true;
        for (int i = 0; i < length; ++i) channel[i] += flushTiny(in[i]);
    });
    // boundedSample is applied to the summed channel, and only when some voice added to it.
    if (any)
        for (int i = 0; i < length; ++i) channel[i] = boundedSample(channel[i]);
}

void VoiceMixer::outputsCleared(std::uint32_t cleared) {
    // Those outputs were cleared, so no voice needs its one-time zeroing in renderOutput.
    if (cleared & engineOutputBit(kEngineOutMixerLeft))
        for (Voice& voice : voices_) voice.leftWritten = false;
    if (cleared & engineOutputBit(kEngineOutMixerRight))
        for (Voice& voice : voices_) voice.rightWritten = false;
}

}  // namespace trelmon
