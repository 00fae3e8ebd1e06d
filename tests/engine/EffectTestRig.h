// An engine set up to hear the effects on the final mix: the external audio input patched into
// mixer audio 1 at full amount, one voice, pan in the middle. Whatever the test pushes into the
// external input comes out of the mix 88 samples later (the external FIFO's lead), passes the DC
// blocker and reaches the reverb, the chorus and the delay.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "CablePatching.h"
#include "ControlMessage.h"
#include "SynthEngine.h"

namespace effecttest {

using trelmon::ControlMessage;
using trelmon::SynthEngine;

// The external input reaches the mix this many samples after it was pushed.
inline constexpr std::size_t kExternalLead = 88;
inline constexpr std::size_t kBlock = 44;

struct Stereo {
    std::vector<float> left;
    std::vector<float> right;
};

class EffectRig {
public:
    explicit EffectRig(float rate = 44100.0f, bool patchMixer = true) {
        ControlMessage m;
        m.channels = 2;
        ready_ = engine_.init(m) == 0;
        if (rate != 44100.0f) {
            ControlMessage r;
            r.sampleRate = rate;
            engine_.control(r, trelmon::CTRL_SAMPLE_RATE);
        }
        ControlMessage mode;
        mode.playMode = trelmon::kPlayMono;  // one voice, so the shared input is mixed once
        engine_.control(mode, trelmon::CTRL_PLAY_MODE);
        if (patchMixer) {
            engine_.connectCable(trelmon::OUTPUT_EXTERNAL_AUDIO, trelmon::IN_AUDIO1_MIXER);
            ControlMessage mixer;
            mixer.amount[0] = 1.0f;
            mixer.amount[2] = 0.5f;
            engine_.control(mixer, trelmon::CTRL_MIXER);
        }
    }
    ~EffectRig() { engine_.freeBuffers(); }
    EffectRig(const EffectRig&) = delete;
    EffectRig& operator=(const EffectRig&) = delete;

    bool ready() const { return ready_; }
    SynthEngine& engine() { return engine_; }

    void control(const ControlMessage& m, trelmon::ControlMessageId id) { engine_.control(m, id); }

    // Pushes the input block by block and collects what the engine renders for each block.
    Stereo render(const std::vector<float>& input) {
        Stereo out;
        const std::size_t blocks = (input.size() + kBlock - 1) / kBlock;
        out.left.resize(blocks * kBlock);
        out.right.resize(blocks * kBlock);
        std::vector<float> chunk(kBlock);
        for (std::size_t b = 0; b < blocks; ++b) {
            for (std::size_t i = 0; i < kBlock; ++i) {
                const std::size_t n = b * kBlock + i;
                chunk[i] = n < input.size() ? input[n] : 0.0f;
            }
            engine_.pushExternalAudio(chunk.data(), static_cast<std::int32_t>(kBlock));
            std::int32_t frames = static_cast<std::int32_t>(kBlock);
            std::int32_t more = 0;
            engine_.processReplacing(out.left.data() + b * kBlock, out.right.data() + b * kBlock, frames, more);
            EXPECT_EQ(frames, static_cast<std::int32_t>(kBlock));
        }
        return out;
    }

    Stereo renderSilence(std::size_t frames) { return render(std::vector<float>(frames, 0.0f)); }

private:
    SynthEngine engine_;
    bool ready_ = false;
};

inline ControlMessage chorusMessage(float rate, float depth, float dryWet, std::int32_t on = 1) {
    ControlMessage m;
    m.chorusRate = rate;
    m.chorusDepth = depth;
    m.chorusAux = 0.0f;
    m.dryWet = dryWet;
    m.flag = on;
    return m;
}

inline ControlMessage delayMessage(float timeLeft, float timeRight, float feedbackLeft, float feedbackRight,
                                   float dryWet, std::int32_t on = 1) {
    ControlMessage m;
    m.delayTimeLeft = timeLeft;
    m.delayTimeRight = timeRight;
    m.feedbackLeft = feedbackLeft;
    m.feedbackRight = feedbackRight;
    m.tempoSync = 0;
    m.tempoRatio = 1;
    m.tempoRatioRight = 1;
    m.tempo = 120.0f;
    m.dryWet = dryWet;
    m.flag = on;
    return m;
}

inline ControlMessage reverbMessage(float left, float right, std::int32_t mode = 6) {
    ControlMessage m;
    m.amount[0] = left;
    m.amount[1] = right;
    m.flag = mode;
    return m;
}

// Index of the first sample whose magnitude exceeds `threshold`, or the size when none does.
inline std::size_t firstAbove(const std::vector<float>& samples, float threshold, std::size_t from = 0) {
    for (std::size_t n = from; n < samples.size(); ++n)
        if (samples[n] > threshold || samples[n] < -threshold) return n;
    return samples.size();
}

}  // namespace effecttest
