/*
 * Runs several gain channels per voice. Each channel scales its input by a gain that an AM input
 * can move, then can smooth the result with a lag. A linked channel also adds its result into the
 * output of the chain head below it. processBlock therefore visits channels in ascending order, so
 * each head renders before the channels that add into it, and applies the lags only after all
 * additions. Per-channel reference counts, kept by acquireOutput and releaseOutput, decide which
 * channels are active; idle voices and inactive channels are silenced once and then skipped until
 * a setting changes.
 */
#include "VoltageProcessorModule.h"

#include <algorithm>
#include <cmath>

#include "SignalGuard.h"

namespace trelmon {

namespace {
// Gain and AM-amount glides, in milliseconds.
constexpr float kGainGlideMs = 0.3f;
// A gain this close to its target takes it for the whole block.
constexpr float kSnapDistance = 0.0001f;
}  // namespace

std::int32_t VoltageProcessorModule::init(const VoltageProcessorParams& params,
                                          std::int32_t setupCode, std::int32_t sampleRate) {
    for (InputSlot& slot : inputs_) slot.fill(nullptr);
    for (InputSlot& slot : amInputs_) slot.fill(nullptr);
    const float rate = sampleRate > 0 ? static_cast<float>(sampleRate) : kDefaultSampleRate;
    if (!setUp(params, setupCode == kSetupCode, rate, kChannels, 0)) {
        freeBuffers();
        return 1;
    }
    for (Channel& channel : channels_) {
        // Each channel returns to its defaults, and its smoothed gain starts at the signed gain so
        // the first block does not glide up from 0.
        channel = Channel{};
        channel.smoothedGain.fill(channel.gain * channel.sign);
    }
    // The coefficients depend on the rate chosen during set-up and on each channel's lag time, so
    // they are derived only after both are in place.
    recomputeRateTerms();
    return 0;
}

void VoltageProcessorModule::freeBuffers() {
    tearDown();
}

int VoltageProcessorModule::clampChannel(std::int32_t channel) {
    // Out-of-range channel numbers land on the nearest channel, for example −1 on channel 0,
    // instead of being rejected.
    return clampValue(channel, 0, kChannels - 1);
}

void VoltageProcessorModule::recomputeRateTerms() {
    const float samplesPerMs = sampleRate_ / 1000.0f;
    gainCoefficient_ = onePoleCoefficient(kGainGlideMs, samplesPerMs);
    // The AM amount moves once per block: the same 0.3 ms measured in blocks.
    amCoefficient_ = onePoleCoefficient(kGainGlideMs / static_cast<float>(blockLength_), samplesPerMs);
    // Each lag keeps its time in milliseconds at the new rate.
    for (Channel& channel : channels_)
        channel.lagCoefficient = onePoleCoefficient(channel.lagTime, samplesPerMs);
}

std::int32_t VoltageProcessorModule::control(const VoltageProcessorParams& params,
                                             std::int32_t code) {
    // Any settings change reaches the idle voices at the next block.
    if (code != kVoiceStateCode)
        for (Channel& channel : channels_) {
            // Clearing idleSettled makes the next block revisit every idle voice; resetting
            // inactiveSettled makes an inactive channel mark its ports slow again.
            channel.idleSettled = 0;
            channel.inactiveSettled = false;
        }
    switch (code) {
    case kVoiceCountCode: {
        const std::int32_t old = applyVoiceCount(params.voiceCount);
        // Each dropped voice is silenced on every channel.
        for (std::int32_t v = voiceCount_; v < old; ++v)
            for (int c = 0; c < kChannels; ++c) silenceVoice(c, v);
        break;
    }
    case kVoiceStateCode:
        applyVoiceState(params);
        break;
    case kGainCode: {
        Channel& channel = channels_[static_cast<std::size_t>(clampChannel(params.channel))];
        // Sign and gain are stored apart: the AM input moves the unsigned gain and the sign is
        // applied last.
        channel.sign = params.invert ? -1.0f : 1.0f;
        channel.gain = guardSetting(params.gain, 0.0f);
        break;
    }
    case kAmAmountCode:
        // The AM amount arrives in the record's gain field and is only a target: amSmoothed
        // follows it one step per active block.
        channels_[static_cast<std::size_t>(clampChannel(params.channel))].amTarget =
            guardSetting(params.gain, 0.0f);
        break;
    case kLinkCode:
        // Channel 0 has nothing below it to link to.
        if (params.channel > 0)
            channels_[static_cast<std::size_t>(clampChannel(params.channel))].link = params.link ? 1 : 0;
        break;
    case kLagCode: {
        Channel& channel = channels_[static_cast<std::size_t>(clampChannel(params.channel))];
        channel.lagTime = guardSetting(params.lagTime, 0.0f);
        // The new lag coefficient takes effect from the next block; the lag state itself is kept.
        channel.lagCoefficient = onePoleCoefficient(channel.lagTime, sampleRate_ / 1000.0f);
        break;
    }
    default:
        break;
    }
    return 0;
}

void VoltageProcessorModule::updateSampleRate(float rate) {
    if (!usableSampleRate(rate)) return;
    sampleRate_ = rate;
    recomputeRateTerms();
}

SignalPort* VoltageProcessorModule::acquireOutput(std::int32_t channel, std::int32_t voice) {
    const int c = clampChannel(channel);
    SignalPort* port = acquire(c, voice);
    if (port) {
        Channel& ch = channels_[static_cast<std::size_t>(c)];
        ++ch.references;
        // A reference also raises clearPending, so when the channel later becomes inactive
        // processBlock silences all its voices once.
        ch.clearPending = 1;
    }
    return port;
}

void VoltageProcessorModule::releaseOutput(std::int32_t channel, std::int32_t /*voice*/) {
    Channel& ch = channels_[static_cast<std::size_t>(clampChannel(channel))];
    // The count stops at zero, so an extra release cannot push it below zero.
    if (ch.references > 0) --ch.references;
    release();
}

void VoltageProcessorModule::connectInput(std::int32_t channel, SignalPort* port,
                                          std::int32_t voice) {
    if (voiceInRange(voice))
        inputs_[static_cast<std::size_t>(clampChannel(channel))][static_cast<std::size_t>(voice)] = port;
}

void VoltageProcessorModule::disconnectInput(std::int32_t channel, std::int32_t voice) {
    connectInput(channel, nullptr, voice);
}

void VoltageProcessorModule::connectAmInput(std::int32_t channel, SignalPort* port,
                                            std::int32_t voice) {
    if (voiceInRange(voice))
        amInputs_[static_cast<std::size_t>(clampChannel(channel))][static_cast<std::size_t>(voice)] = port;
}

void VoltageProcessorModule::disconnectAmInput(std::int32_t channel, std::int32_t voice) {
    connectAmInput(channel, nullptr, voice);
}

// Active while referenced, or while linked into a chain in which a channel further down is
// referenced (its result travels down the chain).
bool VoltageProcessorModule::channelActive(int c) const {
    const Channel& channel = channels_[static_cast<std::size_t>(c)];
    if (channel.references > 0) return true;
    if (!channel.link) return false;
    // Example: channel 0 unlinked and referenced, channels 1 and 2 linked and unreferenced:
    // channel 2 passes channel 1 (linked, so the walk goes on) and reaches channel 0, so it is
    // active.
    for (int k = c - 1; k >= 0; --k) {
        const Channel& below = channels_[static_cast<std::size_t>(k)];
        if (below.references > 0) return true;
        if (!below.link) break;
    }
    return false;
}

void VoltageProcessorModule::silenceVoice(int c, int v) {
    if (!outputs_.allocated()) return;
    Channel& channel = channels_[static_cast<std::size_t>(c)];
    const std::size_t voice = static_cast<std::size_t>(v);
    // Only a block that holds data is zeroed, so silencing an already silent voice again does no
    // work.
    if (channel.holdsData[voice]) {
        outputs_.zero(c, v);
        channel.holdsData[voice] = false;
    }
    // The gain comes to rest on its target and the lag restarts at 0, so a voice that comes back
    // does not glide from stale values.
    channel.smoothedGain[voice] = channel.gain * channel.sign;
    channel.lagState[voice] = 0.0f;
}

void VoltageProcessorModule::render(Channel& channel, int v, const float* in,
                                    const SignalPort* am, float* out) {
    const std::size_t voice = static_cast<std::size_t>(v);
    float g = channel.smoothedGain[voice];
    const float k = gainCoefficient_;
    const float sign = channel.sign;
    const float gain = channel.gain;
    const float amount = channel.amSmoothed;
    // With no AM input or a control-rate one, the target stays constant for the whole block.
    if (!am || am->slow) {
        float target = gain * sign;
        bool snap = false;
        if (am) {
            // A control-rate modulator is read once per block. The snap compares the unsigned
            // gain, so an inverted channel glides (to where it already is) instead of snapping.
            const float t = std::max(0.0f, amount * guardSignal(am->samples[0]) + gain);
            snap = std::fabs(g - t) <= kSnapDistance;
            target = sign * t;
        } else {
            snap = std::fabs(g - target) <= kSnapDistance;
        }
        // Within kSnapDistance the gain jumps onto its target and the block becomes a plain
        // multiply.
        if (snap) {
            g = target;
            for (int i = 0; i < blockLength_; ++i) out[i] = flushTiny(g * guardSignal(in[i]));
        } else {
            for (int i = 0; i < blockLength_; ++i) {
                g = flushTiny(g - (g - target) * k);
                out[i] = flushTiny(g * guardSignal(in[i]));
            }
        }
    } else {
        // An audio-rate modulator moves the gain every sample; the gain never falls below 0
        // before the sign.
        const float* m = am->samples;
        for (int i = 0; i < blockLength_; ++i) {
            const float target = sign * std::max(0.0f, guardSignal(m[i]) * amount + gain);
            g = flushTiny(g - (g - target) * k);
            out[i] = flushTiny(g * guardSignal(in[i]));
        }
    }
    // The gain carries over to this voice's next block.
    channel.smoothedGain[voice] = g;
}

void VoltageProcessorModule::processBlock() {
    if (!outputs_.allocated()) return;
    // Activity is decided for all channels before any of them renders, since a linked channel asks
    // whether its head is active.
    std::array<bool, kChannels> active{};
    for (int c = 0; c < kChannels; ++c) active[static_cast<std::size_t>(c)] = channelActive(c);
    // Per voice, the channel into which linked channels add: rebuilt every block, in order.
    std::array<int, kMaxVoices> head;
    head.fill(-1);

    // Ascending order matters: a chain head has a lower index than the channels linked to it, so
    // its block is advanced and written before they add into it.
    for (int c = 0; c < kChannels; ++c) {
        Channel& channel = channels_[static_cast<std::size_t>(c)];
        if (!active[static_cast<std::size_t>(c)]) {
            if (channel.clearPending) {
                channel.clearPending = 0;
                for (int v = 0; v < kMaxVoices; ++v) {
                    // Forcing holdsData makes silenceVoice zero every voice's block, including
                    // ones it would otherwise skip.
                    channel.holdsData[static_cast<std::size_t>(v)] = true;
                    silenceVoice(c, v);
                }
            }
            // An inactive channel becomes the head for every voice, so linked channels above it
            // add nothing, because of the check on the head further down.
            head.fill(c);
            // Nothing else writes an inactive channel's ports: once marked slow they stay so.
            if (!channel.inactiveSettled)
                for (int v = 0; v < kMaxVoices; ++v) outputs_.port(c, v).slow = 1;
            channel.inactiveSettled = true;
            channel.idleSettled = 0;
            continue;
        }
        channel.inactiveSettled = false;
        // The AM amount glides one step per active block.
        channel.amSmoothed = flushTiny(channel.amSmoothed + (channel.amTarget - channel.amSmoothed) * amCoefficient_);

        // An idle voice already silenced, marked slow and given the channel's gain since its
        // settings last changed would only be given the same again.
        const std::uint32_t activeVoiceSet = activeVoices();
        // The mask covers every active voice plus each idle voice whose bit in idleSettled is
        // clear.
        forEachVoiceIn(voicesToVisit(activeVoiceSet | ~channel.idleSettled), [&](int v) {
            const std::size_t voice = static_cast<std::size_t>(v);
            SignalPort& port = outputs_.port(c, v);
            // An idle voice is silenced, marked slow and recorded as settled, so later blocks skip
            // it until a setting changes.
            if (!(activeVoiceSet & voiceBit(v))) {
                port.slow = 1;
                silenceVoice(c, v);
                channel.idleSettled |= voiceBit(v);
                return;
            }
            channel.idleSettled &= ~voiceBit(v);
            outputs_.advance(c, v);
            float* out = outputs_.block(c, v);
            channel.holdsData[voice] = true;
            const SignalPort* in = inputPort(inputs_[static_cast<std::size_t>(c)], v);
            // Without an input the block is silent; an unlinked channel still becomes the head, so
            // channels linked above it add into this block.
            if (!in) {
                std::fill(out, out + blockLength_, 0.0f);
                if (!channel.link) {
                    head[voice] = c;
                    port.slow = 1;
                }
                return;
            }
            // The output is slow exactly when its input is.
            port.slow = in->slow;
            render(channel, v, in->samples, inputPort(amInputs_[static_cast<std::size_t>(c)], v), out);
            if (!channel.link) {
                head[voice] = c;
                return;
            }
            // Linked: the result also joins the chain head's output. An inactive head is read by
            // nobody and rewritten by nobody, so adding into it would only pile up.
            const int h = head[voice];
            if (h < 0 || !active[static_cast<std::size_t>(h)]) return;
            float* headOut = outputs_.block(h, v);
            for (int i = 0; i < blockLength_; ++i) headOut[i] += out[i];
            SignalPort& headPort = outputs_.port(h, v);
            // The head stays slow only while every added input is slow; a single audio-rate input
            // makes it audio-rate for this block.
            if (headPort.slow == 1) headPort.slow = in->slow;
            channels_[static_cast<std::size_t>(h)].holdsData[voice] = true;
        });
    }

    // The lag runs after all channels have rendered, so a head's lag smooths the sum of its chain
    // and not just its own result.
    for (int c = 0; c < kChannels; ++c) {
        Channel& channel = channels_[static_cast<std::size_t>(c)];
        // A lag time of 0 leaves the output as rendered.
        if (!active[static_cast<std::size_t>(c)] || channel.lagTime == 0.0f) continue;
        const float k = channel.lagCoefficient;
        forEachVoiceIn(voicesToVisit(activeVoices()), [&](int v) {
            // Only voices rendered in this block are lagged.
            if (!(activeVoices() & voiceBit(v))) return;
            const std::size_t voice = static_cast<std::size_t>(v);
            float* out = outputs_.block(c, v);
            float y = channel.lagState[voice];
            for (int i = 0; i < blockLength_; ++i) {
                y = flushTiny(y + k * (out[i] - y));
                out[i] = y;
            }
            // The lag state carries over to this voice's next block.
            channel.lagState[voice] = y;
        });
    }
}

}  // namespace trelmon
