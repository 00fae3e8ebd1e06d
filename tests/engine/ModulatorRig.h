// Helpers for the envelope, VCA, LFO, noise and ring-modulator tests: an engine to patch and
// render through, and hand-filled signal ports for driving a module on its own.
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <vector>

#include "ControlMessage.h"
#include "ModuleProtocol.h"
#include "SynthEngine.h"

namespace modulatorrig {

// A set-up engine whose left channel the tests read. Patching a module output into
// IN_LEFT_MIXER replaces the left channel with the sum over the active voices, which bypasses
// the mix's DC blocker, so levels and times read exactly.
class EngineRig {
public:
    explicit EngineRig(float rate = 44100.0f) : engine_(std::make_unique<trelmon::SynthEngine>()) {
        trelmon::ControlMessage m;
        m.channels = 2;
        ok_ = engine_->init(m) == 0;
        if (rate != 44100.0f) setRate(rate);
    }
    ~EngineRig() { engine_->freeBuffers(); }
    EngineRig(const EngineRig&) = delete;
    EngineRig& operator=(const EngineRig&) = delete;

    bool ok() const { return ok_; }
    trelmon::SynthEngine& engine() { return *engine_; }
    float rate() const { return engine_->sampleRate(); }

    void send(const trelmon::ControlMessage& m, std::int32_t id) { engine_->control(m, id); }
    void setRate(float rate) {
        trelmon::ControlMessage m;
        m.sampleRate = rate;
        send(m, trelmon::CTRL_SAMPLE_RATE);
    }
    void playMode(std::int32_t mode) {
        trelmon::ControlMessage m;
        m.playMode = mode;
        send(m, trelmon::CTRL_PLAY_MODE);
    }
    void patch(std::int32_t output, std::int32_t input) { engine_->connectCable(output, input); }
    void unpatch(std::int32_t input) { engine_->disconnectCable(input); }
    void noteOn(std::int32_t note, std::int32_t velocity = 100) {
        trelmon::ControlMessage m;
        m.flag = trelmon::kNoteOnKind;
        m.note = note;
        m.velocity = velocity;
        send(m, trelmon::CTRL_NOTE_EVENT);
    }
    void noteOff(std::int32_t note) {
        trelmon::ControlMessage m;
        m.flag = trelmon::kNoteOffKind;
        m.note = note;
        send(m, trelmon::CTRL_NOTE_EVENT);
    }
    void envelope1(float attack, float decay, float sustain, float release) {
        trelmon::ControlMessage m;
        m.attack = attack;
        m.decay = decay;
        m.sustain = sustain;
        m.release = release;
        send(m, trelmon::CTRL_ENVELOPE1);
    }
    void envelope2(float attack, float release) {
        trelmon::ControlMessage m;
        m.attack = attack;
        m.release = release;
        send(m, trelmon::CTRL_ENVELOPE2);
    }

    // Renders whole blocks and returns the left (or right) channel.
    std::vector<float> render(int blocks) {
        std::vector<float> left;
        std::vector<float> right;
        renderBoth(blocks, left, right);
        return left;
    }
    void renderBoth(int blocks, std::vector<float>& left, std::vector<float>& right) {
        const int block = trelmon::kBlockSize;
        left.assign(static_cast<std::size_t>(blocks * block), 0.0f);
        right.assign(left.size(), 0.0f);
        for (int b = 0; b < blocks; ++b) {
            std::int32_t frames = block;
            std::int32_t more = 0;
            engine_->processReplacing(left.data() + b * block, right.data() + b * block, frames, more);
        }
    }
    // Renders at least the given time in milliseconds.
    std::vector<float> renderMs(double milliseconds) {
        const double samples = milliseconds * rate() / 1000.0;
        return render(static_cast<int>(std::ceil(samples / trelmon::kBlockSize)));
    }

private:
    std::unique_ptr<trelmon::SynthEngine> engine_;
    bool ok_ = false;
};

// A signal port with a buffer of its own, for feeding a module input directly.
class HandPort {
public:
    explicit HandPort(int history = trelmon::kHistoryLength, int block = trelmon::kBlockSize, bool shared = false)
        : buffer_(static_cast<std::size_t>(history + block), 0.0f) {
        port_.samples = buffer_.data() + history;
        port_.historyLength = history;
        port_.blockLength = block;
        port_.shared = shared ? 1 : 0;
    }
    trelmon::SignalPort* port() { return &port_; }
    float* block() { return port_.samples; }
    void fill(float value) {
        for (int i = 0; i < port_.blockLength; ++i) port_.samples[i] = value;
    }

private:
    std::vector<float> buffer_;
    trelmon::SignalPort port_{};
};

// Every sample of a port's buffer, history included.
inline std::vector<float> wholeBuffer(const trelmon::SignalPort& port) {
    return std::vector<float>(port.samples - port.historyLength, port.samples + port.blockLength);
}

inline bool allFinite(const trelmon::SignalPort& port) {
    for (float x : wholeBuffer(port))
        if (!std::isfinite(x)) return false;
    return true;
}

// Values chosen to break a module: not numbers, infinite, huge, negative.
inline const std::vector<float>& hostileValues() {
    static const std::vector<float> values = {
        std::nanf(""), INFINITY, -INFINITY, 1e30f, -1e30f, 3.4e38f, -1.0f, 0.0f, 1e-40f,
    };
    return values;
}

inline const std::vector<float>& supportedRates() {
    static const std::vector<float> rates = {8000.0f, 11025.0f, 22050.0f, 44100.0f, 48000.0f,
                                             96000.0f, 192000.0f, 384000.0f};
    return rates;
}

}  // namespace modulatorrig
