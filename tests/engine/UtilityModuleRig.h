// Test rigs for the control-signal modules: an engine whose left and right outputs carry any
// module output raw (through the mixer's left and right override inputs, which bypass the DC
// blocker), fed with host audio that a test describes sample by sample; and stand-in source
// ports for driving a module class directly.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

#include "CablePatching.h"
#include "ControlMessage.h"
#include "ModuleProtocol.h"
#include "SynthEngine.h"

namespace utilityrig {

using trelmon::ControlMessage;
using trelmon::SynthEngine;

inline constexpr int kBlock = trelmon::kBlockSize;
// Host audio reaches the engine's external-audio output this many samples late.
inline constexpr int kExternalLead = 2 * trelmon::kBlockSize;

class EngineRig {
public:
    explicit EngineRig(float rate = 44100.0f) {
        ControlMessage m;
        m.channels = 2;
        EXPECT_EQ(engine.init(m), 0);
        if (rate != 44100.0f) {
            ControlMessage r;
            r.sampleRate = rate;
            engine.control(r, trelmon::CTRL_SAMPLE_RATE);
        }
    }
    ~EngineRig() { engine.freeBuffers(); }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    void send(std::int32_t id, const std::function<void(ControlMessage&)>& fill = {}) {
        ControlMessage m;
        if (fill) fill(m);
        engine.control(m, id);
    }
    void connect(std::int32_t output, std::int32_t input) { engine.connectCable(output, input); }
    void disconnect(std::int32_t input) { engine.disconnectCable(input); }
    // Shows an output raw on the left or right channel.
    void showLeft(std::int32_t output) { connect(output, trelmon::IN_LEFT_MIXER); }
    void showRight(std::int32_t output) { connect(output, trelmon::IN_RIGHT_MIXER); }
    void noteOn(std::int32_t note) {
        send(trelmon::CTRL_NOTE_EVENT, [note](ControlMessage& m) {
            m.flag = trelmon::kNoteOnKind;
            m.note = note;
            m.velocity = 100;
        });
    }
    void mono() {
        send(trelmon::CTRL_PLAY_MODE, [](ControlMessage& m) { m.playMode = trelmon::kPlayMono; });
    }

    // Renders whole blocks; the host audio is `external` of the pushed sample index (silence
    // when unset). Appends to the given channels.
    void render(int blocks, std::vector<float>* left = nullptr, std::vector<float>* right = nullptr) {
        std::vector<float> in(kBlock), l(kBlock), r(kBlock);
        for (int b = 0; b < blocks; ++b) {
            for (int i = 0; i < kBlock; ++i) in[static_cast<std::size_t>(i)] = external ? external(pushed + i) : 0.0f;
            pushed += kBlock;
            engine.pushExternalAudio(in.data(), kBlock);
            std::int32_t frames = kBlock;
            std::int32_t more = 0;
            engine.processReplacing(l.data(), r.data(), frames, more);
            EXPECT_EQ(frames, kBlock);
            if (left) left->insert(left->end(), l.begin(), l.end());
            if (right) right->insert(right->end(), r.begin(), r.end());
        }
    }
    // Renders and returns the left channel only.
    std::vector<float> renderLeft(int blocks) {
        std::vector<float> left;
        render(blocks, &left);
        return left;
    }

    SynthEngine engine;
    std::function<float(std::int64_t)> external;
    std::int64_t pushed = 0;
};

// Indices where a signal changes value.
inline std::vector<std::size_t> changes(const std::vector<float>& samples) {
    std::vector<std::size_t> at;
    for (std::size_t i = 1; i < samples.size(); ++i)
        if (samples[i] != samples[i - 1]) at.push_back(i);
    return at;
}

// A stand-in source port with its own buffer (history + block), for driving a module directly.
struct FakeSource {
    explicit FakeSource(std::int32_t slow = 0, std::int32_t shared = 0)
        : buffer(static_cast<std::size_t>(trelmon::kHistoryLength + kBlock), 0.0f) {
        port.samples = buffer.data() + trelmon::kHistoryLength;
        port.historyLength = trelmon::kHistoryLength;
        port.blockLength = kBlock;
        port.slow = slow;
        port.shared = shared;
    }
    FakeSource(const FakeSource&) = delete;
    FakeSource& operator=(const FakeSource&) = delete;

    void fill(float value) { std::fill(port.samples, port.samples + kBlock, value); }
    float* block() { return port.samples; }

    std::vector<float> buffer;
    trelmon::SignalPort port;
};

// A module record sized like the engine's, with every voice below `voices` active.
template <typename Module, typename Params>
void setUpModule(Module& module, Params& params, int voices, std::int32_t rate) {
    params.voiceCount = voices;
    params.blockLength = kBlock;
    params.historyLength = trelmon::kHistoryLength;
    ASSERT_EQ(module.init(params, Module::kSetupCode, rate), 0);
    for (int v = 0; v < voices; ++v) {
        params.voiceIndex = v;
        params.voiceState = trelmon::kVoiceActive;
        module.control(params, Module::kVoiceStateCode);
    }
}

// The block of an output port of a module for a voice.
inline std::vector<float> blockOf(const trelmon::SignalPort& port) {
    return std::vector<float>(port.samples, port.samples + port.blockLength);
}

// History and block of a port.
inline std::vector<float> wholeBufferOf(const trelmon::SignalPort& port) {
    return std::vector<float>(port.samples - port.historyLength, port.samples + port.blockLength);
}

inline bool allFinite(const std::vector<float>& samples) {
    return std::all_of(samples.begin(), samples.end(), [](float x) { return std::isfinite(x); });
}

// Every rate the engine accepts, from its lowest to its highest.
inline const std::vector<float>& everyRate() {
    static const std::vector<float> rates = {8000.0f,  11025.0f, 16000.0f,  22050.0f,  32000.0f,
                                             44100.0f, 48000.0f, 88200.0f,  96000.0f,  176400.0f,
                                             192000.0f, 384000.0f};
    return rates;
}

}  // namespace utilityrig
