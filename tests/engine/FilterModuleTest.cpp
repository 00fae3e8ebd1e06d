// Filter: the response of each type against its analog prototype, resonance, key tracking and FM
// range, the 24 dB loop's self-oscillation, limiter and restart, and hostile values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <limits>
#include <utility>
#include <vector>

#include "CablePatching.h"
#include "ControlMessage.h"
#include "FilterModule.h"
#include "SynthEngine.h"
#include "Numeric.h"
#include "SignalMeasures.h"
#include "Spectrum.h"

namespace trelmon {
namespace {

using Complex = std::complex<double>;

// Amplitude of the component at exactly `frequency` (Blackman-Harris window).
double toneAmplitude(const std::vector<float>& x, double frequency, double rate) {
    return testsupport::toneAmplitude(x, frequency, rate, 0, testsupport::Window::BlackmanHarris);
}

double db(double ratio) {
    return 20.0 * std::log10(ratio);
}

std::vector<float> tail(const std::vector<float>& x, std::size_t n) {
    return std::vector<float>(x.end() - static_cast<std::ptrdiff_t>(n), x.end());
}

// What a bilinear design with pre-warping at the cutoff gives at `frequency`: the analog
// prototype at the warped frequency ratio.
double expectedGain(std::int32_t type, double resonance, double notch, double cutoff, double frequency, double rate) {
    const double omega = std::tan(kPi * frequency / rate) / std::tan(kPi * cutoff / rate);
    const Complex s(0.0, omega);
    if (type == FilterModule::kLowPass24) {
        const double k = std::min(0.2 * resonance, 4.0);
        const Complex g = std::pow(1.0 / (s + 1.0), 4);
        return 2.0 * std::abs(g / (1.0 + k * g));
    }
    const double q = (type == FilterModule::kNotch || type == FilterModule::kBandPass) ? resonance + 0.01
                                                                                      : 4.0 * resonance + 0.707;
    const Complex denominator = s * s + s / q + 1.0;
    switch (type) {
    case FilterModule::kNotch: return std::abs((s * s + notch * notch) / (s * s + s * notch / q + 1.0));
    case FilterModule::kBandPass: return std::abs((s / q) / denominator);
    case FilterModule::kHighPass: return std::abs((s * s) / denominator);
    default: return std::abs(1.0 / denominator);
    }
}

// An engine playing one voice, with oscillator 1's sine as the test tone.
class FilterRig {
public:
    explicit FilterRig(float rate = 44100.0f) : rate_(rate) {
        m_.channels = 2;
        EXPECT_EQ(engine_.init(m_), 0);
        if (rate != 44100.0f) {
            m_.sampleRate = rate;
            engine_.control(m_, CTRL_SAMPLE_RATE);
        }
        send([](ControlMessage& m) { m.playMode = kPlayMono; }, CTRL_PLAY_MODE);
        send([](ControlMessage& m) { m.amount[0] = 1.0f; m.amount[2] = 0.5f; }, CTRL_MIXER);
        send([](ControlMessage& m) { m.fineTune = 0.0f; }, CTRL_DRIFT);
    }
    ~FilterRig() { engine_.freeBuffers(); }

    template <typename Fill>
    void send(Fill fill, std::int32_t id) {
        m_ = ControlMessage{};
        fill(m_);
        engine_.control(m_, id);
    }
    void tone(float frequency) {
        send([&](ControlMessage& m) { m.range = 0; m.coarseTune = frequency; m.width = 0.5f; }, CTRL_OSC_TUNING);
    }
    void filter(std::int32_t type, float cutoff, float resonance, float notch = 1.0f) {
        send([&](ControlMessage& m) { m.filterType = type; m.cutoff = cutoff; m.resonance = resonance; m.notch = notch; }, CTRL_FILTER);
    }
    void audioAmount(float amount) {
        send([&](ControlMessage& m) { m.amount[0] = amount; }, CTRL_FILTER_AUDIO);
    }
    void fmAmount(float amount) {
        send([&](ControlMessage& m) { m.amount[0] = amount; }, CTRL_FILTER_FM);
    }
    void note(int number) {
        send([&](ControlMessage& m) { m.flag = kNoteOnKind; m.note = number; m.velocity = 100; }, CTRL_NOTE_EVENT);
    }
    SynthEngine& engine() { return engine_; }
    std::vector<float> render(std::size_t frames) {
        std::vector<float> out;
        std::vector<float> left(64), right(64);
        while (out.size() < frames) {
            std::int32_t n = 44, more = 0;
            engine_.processReplacing(left.data(), right.data(), n, more);
            out.insert(out.end(), left.begin(), left.begin() + n);
        }
        out.resize(frames);
        return out;
    }
    float rate() const { return rate_; }

private:
    SynthEngine engine_;
    ControlMessage m_;
    float rate_;
};

// The filter's gain at one frequency, relative to the same tone sent to the mixer directly.
double measuredGain(float rate, std::int32_t type, float cutoff, float resonance, float notch, float frequency,
                    double* measuredFrequency = nullptr) {
    const std::size_t settle = static_cast<std::size_t>(rate * 0.4);
    const std::size_t n = 16384;
    FilterRig direct(rate);
    direct.tone(frequency);
    direct.engine().connectCable(OUTPUT_SINE_OSC1, IN_AUDIO1_MIXER);
    const std::vector<float> reference = tail(direct.render(settle + n), n);
    // The voice's detune factor moves tone and cutoff alike; measure where the tone really is.
    const double f = testsupport::measureFrequency(reference, rate);
    if (measuredFrequency) *measuredFrequency = f;

    FilterRig rig(rate);
    rig.tone(frequency);
    rig.filter(type, cutoff, resonance, notch);
    rig.audioAmount(1.0f);
    rig.engine().connectCable(OUTPUT_SINE_OSC1, IN_AUDIO1_FILTER);
    rig.engine().connectCable(OUTPUT_FILTER, IN_AUDIO1_MIXER);
    const std::vector<float> out = tail(rig.render(settle + n), n);
    return toneAmplitude(out, f, rate) / toneAmplitude(reference, f, rate);
}

TEST(Filter, EachTypeFollowsItsPrototype) {
    struct Case {
        std::int32_t type;
        float resonance;
        float notch;
        float frequency;
        float rate;
    };
    const float fc = 1000.0f;
    const Case cases[] = {
        // 12 dB low-pass, Butterworth at resonance 0: flat below, -3 dB at the cutoff, -12 dB an
        // octave above, -24 dB two octaves above.
        {FilterModule::kLowPass, 0.0f, 1.0f, 250.0f, 44100.0f},
        {FilterModule::kLowPass, 0.0f, 1.0f, 1000.0f, 44100.0f},
        {FilterModule::kLowPass, 0.0f, 1.0f, 2000.0f, 44100.0f},
        {FilterModule::kLowPass, 0.0f, 1.0f, 4000.0f, 44100.0f},
        {FilterModule::kLowPass, 0.0f, 1.0f, 1000.0f, 48000.0f},
        {FilterModule::kLowPass, 0.0f, 1.0f, 4000.0f, 96000.0f},
        // Resonance: Q = 4 r + 0.707 is the gain at the cutoff.
        {FilterModule::kLowPass, 2.0f, 1.0f, 1000.0f, 44100.0f},
        // 12 dB high-pass, the mirror image.
        {FilterModule::kHighPass, 0.0f, 1.0f, 250.0f, 44100.0f},
        {FilterModule::kHighPass, 0.0f, 1.0f, 1000.0f, 44100.0f},
        {FilterModule::kHighPass, 0.0f, 1.0f, 8000.0f, 44100.0f},
        {FilterModule::kHighPass, 1.0f, 1.0f, 1000.0f, 96000.0f},
        // Band-pass, Q = r + 0.01: unity at the cutoff.
        {FilterModule::kBandPass, 1.0f, 1.0f, 1000.0f, 44100.0f},
        {FilterModule::kBandPass, 1.0f, 1.0f, 250.0f, 44100.0f},
        {FilterModule::kBandPass, 5.0f, 1.0f, 1500.0f, 44100.0f},
        // Notch: a zero at the notch factor times the cutoff.
        {FilterModule::kNotch, 1.0f, 1.0f, 250.0f, 44100.0f},
        {FilterModule::kNotch, 1.0f, 1.0f, 4000.0f, 44100.0f},
        {FilterModule::kNotch, 1.0f, 2.0f, 1000.0f, 44100.0f},
        // 24 dB low-pass: gain 2 in the pass band, 2 / 4 at the cutoff without feedback.
        {FilterModule::kLowPass24, 0.0f, 1.0f, 100.0f, 44100.0f},
        {FilterModule::kLowPass24, 0.0f, 1.0f, 1000.0f, 44100.0f},
        {FilterModule::kLowPass24, 0.0f, 1.0f, 2000.0f, 44100.0f},
        {FilterModule::kLowPass24, 10.0f, 1.0f, 1000.0f, 44100.0f},
        {FilterModule::kLowPass24, 10.0f, 1.0f, 300.0f, 96000.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " r " << c.resonance << " n " << c.notch << " at "
                                        << c.frequency << " Hz, " << c.rate << " Hz");
        double f = 0.0;
        const double gain = measuredGain(c.rate, c.type, fc, c.resonance, c.notch, c.frequency, &f);
        // The cutoff carries the voice's detune factor as the tone does.
        const double detune = f / c.frequency;
        const double expected = expectedGain(c.type, c.resonance, c.notch, fc * detune, f, c.rate);
        EXPECT_NEAR(db(gain), db(expected), 0.2);
    }
    // The notch itself: deep where the notch lies.
    EXPECT_LT(db(measuredGain(44100.0f, FilterModule::kNotch, fc, 1.0f, 1.0f, 1000.0f)), -40.0);
}

TEST(Filter, KeyTrackingAndFmMoveTheCutoffByNineOctavesPerUnit) {
    struct Case {
        int note;     // keyboard voltage 4: one unit per octave from note 60
        float amount; // FM1 amount
        float cutoff;
        double effectiveCutoff;
    };
    const double limit = 0.45 * 44100.0;
    const Case cases[] = {
        {60, 1.0f / 9.0f, 1000.0f, 1000.0},  // 1/9 tracks the keyboard one to one
        {72, 1.0f / 9.0f, 1000.0f, 2000.0},
        {48, 1.0f / 9.0f, 1000.0f, 500.0},
        {72, 1.0f, 30.0f, 30.0 * 512.0},     // +1: nine octaves
        {72, 1.0f, 1000.0f, limit},          // held at 0.45 of the rate
        {60, 0.0f, 5.0f, 30.0},              // never below 30 Hz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "note " << c.note << " amount " << c.amount << " cutoff " << c.cutoff);
        // Probe at the cutoff we expect, where a Butterworth low-pass is 3 dB down.
        const float probe = static_cast<float>(c.effectiveCutoff);
        FilterRig direct;
        direct.tone(probe);
        direct.engine().connectCable(OUTPUT_SINE_OSC1, IN_AUDIO1_MIXER);
        const std::vector<float> reference = tail(direct.render(30000), 16384);
        const double f = testsupport::measureFrequency(reference, 44100.0);

        FilterRig rig;
        rig.tone(probe);
        rig.filter(FilterModule::kLowPass, c.cutoff, 0.0f);
        rig.audioAmount(1.0f);
        rig.fmAmount(c.amount);
        rig.engine().connectCable(OUTPUT_SINE_OSC1, IN_AUDIO1_FILTER);
        rig.engine().connectCable(OUTPUT_KEYBOARD_VOLTAGE4, IN_FM1_FILTER);
        rig.engine().connectCable(OUTPUT_FILTER, IN_AUDIO1_MIXER);
        rig.note(c.note);
        const std::vector<float> out = tail(rig.render(30000), 16384);
        const double gain = toneAmplitude(out, f, 44100.0) / toneAmplitude(reference, f, 44100.0);
        // The voice's detune scales tone and cutoff alike, except where the cutoff is clamped.
        const double detune = f / probe;
        const bool clamped = c.effectiveCutoff >= limit || c.effectiveCutoff <= 30.0;
        const double cutoff = c.effectiveCutoff * (clamped ? 1.0 : detune);
        EXPECT_NEAR(db(gain), db(expectedGain(FilterModule::kLowPass, 0.0, 1.0, cutoff, f, 44100.0)), 0.2);
    }
}

TEST(Filter, CutoffMovesAreSmoothedOverAboutTenMilliseconds) {
    // A 4 kHz tone through a Butterworth low-pass whose cutoff jumps from 250 Hz to 8 kHz: the
    // cutoff follows with a 10 ms time constant, so about 5.1 kHz after 10 ms.
    FilterRig rig;
    rig.tone(4000.0f);
    rig.filter(FilterModule::kLowPass, 250.0f, 0.0f);
    rig.audioAmount(1.0f);
    rig.engine().connectCable(OUTPUT_SINE_OSC1, IN_AUDIO1_FILTER);
    rig.engine().connectCable(OUTPUT_FILTER, IN_AUDIO1_MIXER);
    rig.render(20000);
    rig.filter(FilterModule::kLowPass, 8000.0f, 0.0f);
    const std::vector<float> out = rig.render(8820);
    auto level = [&](std::size_t centre) { return testsupport::rms(out, centre - 44, centre + 44) / (0.5 * std::sqrt(0.5)); };
    EXPECT_LT(level(44), 0.2);            // 1 ms: the cutoff is still near 1 kHz
    EXPECT_NEAR(level(441), 0.86, 0.03);  // 10 ms: 5.1 kHz, a Butterworth passes 0.86 at 4 kHz
    EXPECT_NEAR(level(8820 - 100), expectedGain(FilterModule::kLowPass, 0.0, 1.0, 8000.0, 4000.0, 44100.0), 0.01);
}

// Full resonance in the 24 dB type: a noise burst starts the loop from silence, the loop then
// rings at the cutoff on its own, a driven loop is held near unity by the limiter, and a large
// cutoff jump carries the oscillation over to the new cutoff without a step.
TEST(Filter, SteepLowPassSelfOscillatesAndRestartsSmoothly) {
    {
        FilterRig rig;
        rig.filter(FilterModule::kLowPass24, 1000.0f, 20.0f);
        rig.engine().connectCable(OUTPUT_FILTER, IN_AUDIO1_MIXER);  // no audio input at all
        const std::vector<float> out = rig.render(44100);
        const std::vector<float> late = tail(out, 22050);
        const double detune = 1.000036;  // voice 0's
        EXPECT_NEAR(testsupport::measureFrequency(late, 44100.0), 1000.0 * detune, 2.0);
        const double early = testsupport::rms(out, 8820, 13230);
        EXPECT_GT(early, 0.05);
        EXPECT_NEAR(testsupport::rms(late) / early, 1.0, 0.02);  // neither dies nor grows
    }
    {
        // Driven at its resonance the loop would grow without end; the limiter holds the loop
        // output (the mixer shows 2 y x 0.5 = y) near 1.
        FilterRig rig;
        rig.tone(1000.0f);
        rig.filter(FilterModule::kLowPass24, 1000.0f, 20.0f);
        rig.audioAmount(0.2f);
        rig.engine().connectCable(OUTPUT_SINE_OSC1, IN_AUDIO1_FILTER);
        rig.engine().connectCable(OUTPUT_FILTER, IN_AUDIO1_MIXER);
        const std::vector<float> late = tail(rig.render(88200), 44100);
        EXPECT_GT(testsupport::peak(late), 0.9);
        EXPECT_LT(testsupport::peak(late), 1.5);
    }
    {
        FilterRig rig;
        rig.filter(FilterModule::kLowPass24, 500.0f, 20.0f);
        rig.engine().connectCable(OUTPUT_FILTER, IN_AUDIO1_MIXER);
        const std::vector<float> before = rig.render(44000);
        rig.filter(FilterModule::kLowPass24, 8000.0f, 20.0f);
        const std::vector<float> after = rig.render(44100);
        // No step: from the last sample before on, no sample moves further than a full-level
        // sine at the final cutoff can move in one sample.
        const double steepest = 2.0 * std::sin(kPi * 8000.0 / 44100.0);
        float previous = before.back();
        double largest = 0.0;
        for (std::size_t i = 0; i < 4410; ++i) {
            largest = std::max(largest, static_cast<double>(std::fabs(after[i] - previous)));
            previous = after[i];
        }
        EXPECT_LT(largest, steepest);
        // The oscillation goes on at once, and settles at the new cutoff.
        EXPECT_GT(testsupport::peak(std::vector<float>(after.begin(), after.begin() + 220)), 0.5);
        EXPECT_NEAR(testsupport::measureFrequency(tail(after, 22050), 44100.0), 8000.0 * 1.000036, 8.0);
        EXPECT_GT(testsupport::peak(tail(after, 22050)), 0.5);
    }
}

// Module-level: the input sum is clipped at 5, and every one of 32 voices filters.
TEST(Filter, InputIsClippedAtFiveAndAll32VoicesFilter) {
    FilterModule filter;
    FilterParams p;
    p.voiceCount = 32;
    ASSERT_EQ(filter.init(p, FilterModule::kSetupCode, 44100), 0);
    std::vector<float> loud(kHistoryLength + kBlockSize, 100.0f);
    SignalPort source;
    source.slow = 0;
    source.samples = loud.data() + kHistoryLength;
    source.historyLength = kHistoryLength;
    source.blockLength = kBlockSize;
    p.amount[0] = 1.0f;
    filter.control(p, FilterModule::kAudioAmountsCode);
    std::vector<const SignalPort*> outputs;
    for (int v = 0; v < 32; ++v) {
        filter.connectInput(3, &source, v);
        outputs.push_back(filter.acquireOutput(v));
        p.voiceIndex = v;
        p.voiceState = kVoiceActive;
        filter.control(p, FilterModule::kVoiceStateCode);
        p.type = FilterModule::kLowPass;
        p.cutoff = 2000.0f;
        p.resonance = 0.0f;
        p.notch = 1.0f;
        filter.control(p, FilterModule::kSettingsCode);
    }
    for (int b = 0; b < 200; ++b) filter.processBlock();
    for (int v = 0; v < 32; ++v) EXPECT_NEAR(outputs[static_cast<std::size_t>(v)]->samples[kBlockSize - 1], 5.0f, 1e-3f) << v;
    // Released: the next block leaves silence behind.
    for (int v = 0; v < 32; ++v) filter.releaseOutput(v);
    filter.processBlock();
    for (int i = -kHistoryLength; i < kBlockSize; ++i) EXPECT_EQ(outputs[0]->samples[i], 0.0f);
    filter.freeBuffers();
}

// Through the engine: NaN, infinite and huge values in the messages that reach the oscillator
// and filter records, and a huge host input on their audio and FM inputs.
TEST(Filter, HostileMessagesThroughTheEngineLeaveTheOutputFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float value : {nan, inf, -inf, 1e30f, -1e30f}) {
        for (std::int32_t type : {FilterModule::kNotch, FilterModule::kBandPass, FilterModule::kHighPass,
                                  FilterModule::kLowPass, FilterModule::kLowPass24}) {
            SCOPED_TRACE(testing::Message() << "value " << value << " type " << type);
            FilterRig rig;
            for (std::int32_t range : {0, 3}) {
                rig.send([&](ControlMessage& m) {
                    m.range = range; m.fineTune = value; m.coarseTune = value; m.width = value; m.sync = 1;
                }, CTRL_OSC_TUNING);
            }
            rig.send([&](ControlMessage& m) { for (float& a : m.amount) a = value; }, CTRL_OSC_MOD);
            rig.send([&](ControlMessage& m) {
                m.filterType = type; m.cutoff = value; m.resonance = value; m.notch = value; m.filterAux = value;
            }, CTRL_FILTER);
            rig.send([&](ControlMessage& m) { for (float& a : m.amount) a = value; }, CTRL_FILTER_AUDIO);
            rig.send([&](ControlMessage& m) { for (float& a : m.amount) a = value; }, CTRL_FILTER_FM);
            rig.send([&](ControlMessage& m) { m.fineTune = value; }, CTRL_DRIFT);
            rig.send([&](ControlMessage& m) { m.fineTune = value; }, CTRL_VOICE_DETUNE);
            rig.send([&](ControlMessage& m) { m.fineTune = value; m.gain = 0.0f; }, CTRL_GENERAL);
            SynthEngine& engine = rig.engine();
            engine.connectCable(OUTPUT_EXTERNAL_AUDIO, IN_FM1_OSC1);
            engine.connectCable(OUTPUT_EXTERNAL_AUDIO, IN_PWM_OSC1);
            engine.connectCable(OUTPUT_SYNCHRO_OSC2, IN_SYNCHRO_OSC1);
            engine.connectCable(OUTPUT_SAW_OSC2, IN_AUDIO2_FILTER);
            engine.connectCable(OUTPUT_SQUARE_OSC1, IN_AUDIO1_FILTER);
            engine.connectCable(OUTPUT_EXTERNAL_AUDIO, IN_AUDIO3_FILTER);
            engine.connectCable(OUTPUT_EXTERNAL_AUDIO, IN_FM1_FILTER);
            engine.connectCable(OUTPUT_TRIANGLE_OSC1, IN_FM2_FILTER);
            engine.connectCable(OUTPUT_FILTER, IN_AUDIO1_MIXER);
            engine.connectCable(OUTPUT_SINE_OSC1, IN_AUDIO2_MIXER);
            const std::vector<float> huge(441, value == value ? value : 1e30f);
            for (int chunk = 0; chunk < 20; ++chunk) {
                engine.pushExternalAudio(huge.data(), static_cast<std::int32_t>(huge.size()));
                ASSERT_TRUE(testsupport::allFinite(rig.render(441)));
            }
        }
    }
}

// Hostile settings and input signals, every type, every supported rate: outputs stay finite.
TEST(Filter, HostileValuesLeaveTheOutputFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f, -3.0f, 0.0f};
    const std::int32_t types[] = {FilterModule::kNotch, FilterModule::kBandPass, FilterModule::kHighPass,
                                  FilterModule::kLowPass, FilterModule::kLowPass24, 99};
    for (std::int32_t rate : {8000, 44100, 96000, 384000}) {
        for (float value : values) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, value " << value);
            FilterModule filter;
            FilterParams p;
            p.voiceCount = 3;
            ASSERT_EQ(filter.init(p, FilterModule::kSetupCode, 44100), 0);
            filter.updateSampleRate(static_cast<float>(rate));
            std::vector<float> signal(kHistoryLength + kBlockSize, value);
            SignalPort audio;
            audio.slow = 0;
            audio.samples = signal.data() + kHistoryLength;
            audio.historyLength = kHistoryLength;
            audio.blockLength = kBlockSize;
            SignalPort slow = audio;
            slow.slow = 1;
            for (float& a : p.amount) a = value;
            filter.control(p, FilterModule::kAudioAmountsCode);
            filter.control(p, FilterModule::kFmAmountsCode);
            p.driftRate = value;
            p.driftDepth = value;
            filter.control(p, FilterModule::kDriftCode);
            std::vector<const SignalPort*> outputs;
            for (int v = 0; v < 3; ++v) {
                for (std::int32_t code = 3; code <= 7; ++code) filter.connectInput(code, &audio, v);
                filter.connectInput(0, v == 1 ? &slow : &audio, v);
                filter.connectInput(1, &slow, v);
                outputs.push_back(filter.acquireOutput(v));
                p.voiceIndex = v;
                p.voiceState = kVoiceActive;
                filter.control(p, FilterModule::kVoiceStateCode);
            }
            for (std::int32_t type : types) {
                for (int v = 0; v < 3; ++v) {
                    p.voiceIndex = v;
                    p.type = type;
                    p.cutoff = v == 0 ? value : 1000.0f;
                    p.resonance = v == 1 ? value : 20.0f;
                    p.notch = value;
                    p.gainDb = value;
                    filter.control(p, FilterModule::kSettingsCode);
                }
                for (int b = 0; b < 40; ++b) {
                    filter.processBlock();
                    for (const SignalPort* port : outputs)
                        for (int i = -kHistoryLength; i < kBlockSize; ++i) ASSERT_TRUE(std::isfinite(port->samples[i]));
                }
            }
            for (const auto& [count, served] : {std::pair{-4, 1}, std::pair{0, 1}, std::pair{500, 32}}) {
                p.voiceCount = count;
                filter.control(p, FilterModule::kVoiceCountCode);
                EXPECT_EQ(filter.voiceCount(), served) << count;
                filter.processBlock();
            }
            filter.freeBuffers();
        }
    }
}

}  // namespace
}  // namespace trelmon
