// Oscillators: pitch through the engine, band-limiting, waveform shapes, pulse width, FM, sync,
// voice life cycle and hostile values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

#include "BandLimitedStepTable.h"
#include "CablePatching.h"
#include "ControlMessage.h"
#include "OscillatorModule.h"
#include "SynthEngine.h"
#include "SignalMeasures.h"
#include "Spectrum.h"

namespace trelmon {
namespace {

// ---- measurement -----------------------------------------------------------------------------

// Blackman-Harris windows throughout: side lobes below -92 dB, so a harmonic leaks nothing that
// could pass for an alias product.
std::vector<double> spectrumDb(const std::vector<float>& x) {
    return testsupport::levelsDb(x, testsupport::Window::BlackmanHarris);
}

// Level in dB of the component at exactly `frequency`, free of the scalloping of FFT bins.
double toneDb(const std::vector<float>& x, double frequency, double rate) {
    return 20.0 * std::log10(testsupport::toneAmplitude(x, frequency, rate, 0, testsupport::Window::BlackmanHarris));
}

double cents(double frequency, double reference) {
    return 1200.0 * std::log2(frequency / reference);
}

// Fraction of the samples above zero: the duty cycle of a pulse.
double dutyCycle(const std::vector<float>& x) {
    const auto high = std::count_if(x.begin(), x.end(), [](float s) { return s > 0.0f; });
    return static_cast<double>(high) / static_cast<double>(x.size());
}

std::vector<float> tail(const std::vector<float>& x, std::size_t n) {
    return std::vector<float>(x.end() - static_cast<std::ptrdiff_t>(n), x.end());
}

// ---- an engine with oscillator 1 patched to the mixer ----------------------------------------

class EngineRig {
public:
    explicit EngineRig(float rate = 44100.0f) {
        m_.channels = 2;
        EXPECT_EQ(engine_.init(m_), 0);
        if (rate != 44100.0f) {
            m_.sampleRate = rate;
            engine_.control(m_, CTRL_SAMPLE_RATE);
        }
        m_ = ControlMessage{};
        m_.amount[0] = 1.0f;  // mixer audio 1 at full level, pan centre
        m_.amount[2] = 0.5f;
        engine_.control(m_, CTRL_MIXER);
        // One voice: with mixer audio 1 up, voices 0-7 would all sound.
        m_ = ControlMessage{};
        m_.playMode = kPlayMono;
        engine_.control(m_, CTRL_PLAY_MODE);
    }
    ~EngineRig() { engine_.freeBuffers(); }

    SynthEngine& engine() { return engine_; }
    ControlMessage& message() { return m_; }

    void tune(int oscillator, std::int32_t range, float fineTune, float coarseTune, float width = 0.5f) {
        m_ = ControlMessage{};
        m_.oscIndex = oscillator;
        m_.range = range;
        m_.fineTune = fineTune;
        m_.coarseTune = coarseTune;
        m_.width = width;
        engine_.control(m_, CTRL_OSC_TUNING);
    }
    // Mono: the note lands on voice 0, which always sounds.
    void note(int number) {
        m_ = ControlMessage{};
        m_.flag = kNoteOnKind;
        m_.note = number;
        m_.velocity = 100;
        engine_.control(m_, CTRL_NOTE_EVENT);
    }
    std::vector<float> render(std::size_t frames) {
        std::vector<float> left;
        std::vector<float> right(64);
        std::vector<float> chunk(64);
        while (left.size() < frames) {
            std::int32_t n = 44;
            std::int32_t more = 0;
            engine_.processReplacing(chunk.data(), right.data(), n, more);
            left.insert(left.end(), chunk.begin(), chunk.begin() + n);
        }
        left.resize(frames);
        return left;
    }

private:
    SynthEngine engine_;
    ControlMessage m_;
};

// ---- a bare oscillator module ------------------------------------------------------------------

// A constant control voltage, as a slow (or audio-rate) engine output would carry it.
struct ConstantPort {
    std::vector<float> buffer;
    SignalPort port;
    explicit ConstantPort(float value, std::int32_t slow = 1) : buffer(kHistoryLength + kBlockSize, value) {
        port.slow = slow;
        port.samples = buffer.data() + kHistoryLength;
        port.historyLength = kHistoryLength;
        port.blockLength = kBlockSize;
    }
};

class OscillatorRig {
public:
    explicit OscillatorRig(std::int32_t rate = 44100, std::int32_t voices = 1, std::int32_t instance = 1) {
        p_.voiceCount = voices;
        EXPECT_EQ(osc_.init(p_, OscillatorModule::kSetupCode, rate, instance), 0);
        p_.driftRate = 0.0f;  // no drift: pitches are exact
        p_.driftDepth = 0.0f;
        osc_.control(p_, OscillatorModule::kDriftCode);
        for (int v = 0; v < voices; ++v) setState(v, kVoiceActive);
    }
    ~OscillatorRig() { osc_.freeBuffers(); }

    OscillatorModule& osc() { return osc_; }
    OscillatorParams& params() { return p_; }

    void setState(int voice, std::int32_t state) {
        p_.voiceIndex = voice;
        p_.voiceState = state;
        osc_.control(p_, OscillatorModule::kVoiceStateCode);
    }
    // The engine sends the voice settings every block; so does render().
    void set(float frequency, float width = 0.5f, std::int32_t syncMode = 0, int voice = 0) {
        p_.voiceIndex = voice;
        p_.frequency = frequency;
        p_.pulseWidth = width;
        p_.syncMode = syncMode;
        p_.lowFrequency = 0;
        osc_.control(p_, OscillatorModule::kVoiceSettingsCode);
        settings_[static_cast<std::size_t>(voice)] = {frequency, width, syncMode};
    }
    void setAmounts(float fm1, float pwm) {
        p_.fmAmount[0] = fm1;
        p_.fmAmount[1] = p_.fmAmount[2] = p_.fmAmount[3] = 0.0f;
        osc_.control(p_, OscillatorModule::kFmAmountsCode);
        p_.fmAmount[0] = pwm;
        osc_.control(p_, OscillatorModule::kPwmAmountCode);
    }
    void lowFrequencyMode(std::int32_t on) {
        p_.lowFrequencyMode = on;
        osc_.control(p_, OscillatorModule::kLowFrequencyModeCode);
    }
    SignalPort* output(std::int32_t code, int voice = 0) { return osc_.acquireOutput(code, voice); }

    void block() {
        for (int v = 0; v < osc_.voiceCount(); ++v) {
            const Setting& s = settings_[static_cast<std::size_t>(v)];
            if (s.frequency > 0.0f) set(s.frequency, s.width, s.syncMode, v);
        }
        osc_.processBlock();
    }
    std::vector<float> render(const SignalPort* port, std::size_t frames) {
        std::vector<float> out;
        while (out.size() < frames) {
            block();
            out.insert(out.end(), port->samples, port->samples + kBlockSize);
        }
        out.resize(frames);
        return out;
    }

private:
    struct Setting {
        float frequency = 0.0f;
        float width = 0.5f;
        std::int32_t syncMode = 0;
    };
    OscillatorModule osc_;
    OscillatorParams p_;
    std::array<Setting, kMaxVoices> settings_{};
};

// ---- tests -------------------------------------------------------------------------------------

TEST(BandLimitedStepTable, StepsRiseFromZeroToOneThroughHalfAtTheCentre) {
    const int expectedTaps[3] = {32, 34, 19};
    for (int t = 0; t < 3; ++t) {
        const BandLimitedStep& step = bandLimitedStep(t);
        SCOPED_TRACE(t);
        EXPECT_EQ(step.taps, expectedTaps[t]);
        EXPECT_EQ(step.length % 2, 0);
        EXPECT_NEAR(step.values[0], 0.0f, 1e-6f);
        EXPECT_NEAR(step.values[step.length - 1], 1.0f, 1e-6f);
        EXPECT_NEAR(step.values[step.length / 2], 0.5f, 1e-6f);
        // Ringing stays small: a band-limited step, not an overshooting one.
        const auto [lo, hi] = std::minmax_element(step.values, step.values + step.length);
        EXPECT_GT(*lo, -0.1f);
        EXPECT_LT(*hi, 1.1f);
    }
    EXPECT_EQ(bandLimitedStepForRate(44100.0f).oversampling, 512);
    EXPECT_EQ(bandLimitedStepForRate(48000.0f).oversampling, 1024);
    EXPECT_EQ(bandLimitedStepForRate(96000.0f).oversampling, 2048);
}

TEST(Oscillator, HistoryIsAQuarterOfTheStepTapsPlusOne) {
    OscillatorRig rig;
    EXPECT_EQ(rig.osc().historyLength(), 9);
    EXPECT_EQ(rig.osc().historyLength(), bandLimitedStep(0).taps / 4 + 1);
    EXPECT_EQ(rig.osc().blockSize(), 44);
    SynthEngine engine;
    ControlMessage m;
    m.channels = 2;
    ASSERT_EQ(engine.init(m), 0);
    engine.freeBuffers();
}

// A4 from the keyboard voltage through FM1 (the pre-wired pitch path): the coarse and fine
// settings give 261.62 Hz, the keyboard voltage (69 - 60) / 48 and 16^x make it 440.
TEST(Oscillator, A4IsWithinOneCentOf440HzAtCommonRates) {
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (std::int32_t output : {OUTPUT_SAW_OSC1, OUTPUT_SINE_OSC1}) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, output " << output);
            EngineRig rig(rate);
            rig.tune(0, 3, 1.0f, 0.5f);
            ControlMessage& m = rig.message();
            m = ControlMessage{};
            m.oscIndex = 0;
            m.amount[0] = 1.0f;  // FM1 amount
            rig.engine().control(m, CTRL_OSC_MOD);
            rig.engine().connectCable(OUTPUT_KEYBOARD_VOLTAGE1, IN_FM1_OSC1);
            rig.engine().connectCable(output, IN_AUDIO1_MIXER);
            rig.note(69);
            const std::vector<float> out = rig.render(static_cast<std::size_t>(rate));
            const double f = testsupport::measureFrequency(tail(out, static_cast<std::size_t>(rate * 0.8)), rate);
            EXPECT_LT(std::fabs(cents(f, 440.0)), 1.0) << f << " Hz";
        }
    }
}

TEST(Oscillator, SawAt2kHzKeepsEveryAliasProductFiftyDecibelsDown) {
    const double rate = 44100.0;
    EngineRig rig(static_cast<float>(rate));
    ControlMessage& m = rig.message();
    m = ControlMessage{};
    m.fineTune = 0.0f;  // no drift
    rig.engine().control(m, CTRL_DRIFT);
    rig.tune(0, 3, 2000.0f / 261.62f, 0.5f);
    rig.engine().connectCable(OUTPUT_SAW_OSC1, IN_AUDIO1_MIXER);
    const std::size_t n = 16384;
    const std::vector<float> out = tail(rig.render(n + 8192), n);
    const double f0 = testsupport::measureFrequency(out, rate);
    ASSERT_NEAR(f0, 2000.0, 1.0);

    const std::vector<double> db = spectrumDb(out);
    const double binWidth = rate / static_cast<double>(n);
    const double fundamental = *std::max_element(db.begin() + static_cast<std::ptrdiff_t>(1900 / binWidth),
                                                 db.begin() + static_cast<std::ptrdiff_t>(2100 / binWidth));
    // Everything farther than the window's main lobe from a harmonic (and from DC) is an alias.
    double worst = -1e9;
    double worstAt = 0.0;
    for (std::size_t i = 0; i < db.size(); ++i) {
        const double f = static_cast<double>(i) * binWidth;
        const double k = std::round(f / f0);
        const double fromHarmonic = std::fabs(f - k * f0);
        if (fromHarmonic < 6.0 * binWidth) continue;
        if (db[i] - fundamental > worst) {
            worst = db[i] - fundamental;
            worstAt = f;
        }
    }
    EXPECT_LT(worst, -50.0) << "at " << worstAt << " Hz";
    RecordProperty("worstAliasDb", std::to_string(worst));
    // The harmonics themselves pass: the 5th of a saw lies 14 dB below the fundamental.
    EXPECT_NEAR(toneDb(out, 5.0 * f0, rate) - toneDb(out, f0, rate), -13.98, 0.1);
}

TEST(Oscillator, WaveformsHaveTheirShapesAndLevels) {
    // 441 Hz: a period of 100 samples.
    OscillatorRig rig;
    rig.set(441.0f, 0.5f);
    const SignalPort* saw = rig.output(OscillatorModule::kSawPortCode);
    const SignalPort* pulse = rig.output(OscillatorModule::kPulsePortCode);
    const SignalPort* triangle = rig.output(OscillatorModule::kTrianglePortCode);
    const SignalPort* sine = rig.output(OscillatorModule::kSinePortCode);
    std::vector<float> sawOut, pulseOut, triangleOut, sineOut;
    for (int b = 0; b < 400; ++b) {
        rig.block();
        sawOut.insert(sawOut.end(), saw->samples, saw->samples + kBlockSize);
        pulseOut.insert(pulseOut.end(), pulse->samples, pulse->samples + kBlockSize);
        triangleOut.insert(triangleOut.end(), triangle->samples, triangle->samples + kBlockSize);
        sineOut.insert(sineOut.end(), sine->samples, sine->samples + kBlockSize);
    }
    sawOut = tail(sawOut, 8192);
    pulseOut = tail(pulseOut, 8192);
    triangleOut = tail(triangleOut, 8192);
    sineOut = tail(sineOut, 8192);

    // Falling saw from +0.5 to -0.5: away from its edges it falls by 1/100 per sample.
    int ramps = 0;
    for (std::size_t i = 1; i < sawOut.size(); ++i) {
        const float d = sawOut[i] - sawOut[i - 1];
        if (std::fabs(sawOut[i]) < 0.3f && d < 0.0f) {
            EXPECT_NEAR(d, -0.01f, 0.0005f);
            ++ramps;
        }
    }
    EXPECT_GT(ramps, 4000);
    EXPECT_NEAR(testsupport::peak(sawOut), 0.5, 0.1);
    EXPECT_NEAR(testsupport::rms(sawOut), 1.0 / std::sqrt(12.0), 0.01);

    // Square: +-0.5 half the time each.
    EXPECT_NEAR(dutyCycle(pulseOut), 0.5, 0.01);
    EXPECT_NEAR(testsupport::rms(pulseOut), 0.5, 0.01);

    // Sine of amplitude 1.
    EXPECT_NEAR(testsupport::peak(sineOut), 1.0, 0.001);
    EXPECT_NEAR(testsupport::rms(sineOut), std::sqrt(0.5), 0.001);
    EXPECT_NEAR(testsupport::measureFrequency(sineOut, 44100.0), 441.0, 0.01);

    // Triangle: odd harmonics falling off as 1/k^2 (the 3rd about 19 dB down), no even ones.
    const std::vector<double> db = spectrumDb(triangleOut);
    const double bin = 44100.0 / 8192.0;
    auto level = [&](double f) {
        const std::size_t i = static_cast<std::size_t>(std::round(f / bin));
        return *std::max_element(db.begin() + static_cast<std::ptrdiff_t>(i - 3), db.begin() + static_cast<std::ptrdiff_t>(i + 4));
    };
    EXPECT_NEAR(level(3 * 441.0) - level(441.0), -19.1, 2.0);
    EXPECT_LT(level(2 * 441.0) - level(441.0), -50.0);
    EXPECT_NEAR(testsupport::peak(triangleOut), 0.5, 0.15);
}

TEST(Oscillator, PulseWidthAndModulationSetTheDutyCycle) {
    struct Case {
        float width;
        float pwm;  // control voltage on the PWM input, amount 1
        double duty;
    };
    const Case cases[] = {
        {0.25f, 0.0f, 0.25}, {0.25f, 0.3f, 0.55}, {0.9f, 0.3f, 0.95},  // width + PWM stops at 0.95
        {0.1f, -0.5f, 0.0},                                              // below 0: stays low
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "width " << c.width << " pwm " << c.pwm);
        OscillatorRig rig;
        ConstantPort cv(c.pwm);
        rig.setAmounts(0.0f, 1.0f);
        rig.osc().connectInput(OscillatorModule::kPwmPortCode, &cv.port, 0);
        rig.set(100.0f, c.width);
        const std::vector<float> out = tail(rig.render(rig.output(OscillatorModule::kPulsePortCode), 44100), 22050);
        EXPECT_NEAR(dutyCycle(out), c.duty, 0.005);
        if (c.duty == 0.0) {
            EXPECT_LT(*std::max_element(out.begin(), out.end()), -0.45f);
        }
    }
}

TEST(Oscillator, FmActsExponentiallyAndFrequenciesAreClamped) {
    struct Case {
        float base;
        float fm;
        std::int32_t slow;
        double expected;
    };
    const Case cases[] = {
        {100.0f, 1.0f, 1, 1600.0},     // +1: four octaves up
        {100.0f, 0.25f, 1, 200.0},     // one octave
        {100.0f, 0.25f, 0, 200.0},     // the same through the audio-rate path
        // Beyond +-3 the ratio stays at the table's end points: 16^-3 and 16^(3 - 6/8192).
        {1.0f, 5.0f, 1, std::pow(16.0, 3.0 - 6.0 / 8192.0)},
        {10000.0f, -5.0f, 1, 10000.0 / 4096.0},
        {30000.0f, 0.0f, 1, 20000.0},  // held at 20 kHz
        {0.001f, 0.0f, 1, 0.0107},     // and at 0.0107 Hz
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.base << " Hz, FM " << c.fm << (c.slow ? " slow" : " audio"));
        OscillatorRig rig;
        ConstantPort cv(c.fm, c.slow);
        rig.setAmounts(1.0f, 0.0f);
        rig.osc().connectInput(OscillatorModule::kFm1PortCode, &cv.port, 0);
        rig.set(c.base);
        const SignalPort* sync = rig.output(OscillatorModule::kSyncPortCode);
        const SignalPort* sine = rig.output(OscillatorModule::kSinePortCode);
        std::vector<float> out = rig.render(sine, 44100);
        EXPECT_NEAR(sync->sourceFrequency, c.expected, c.expected * 1e-5);
        if (c.expected > 50.0 && c.expected < 10000.0) {
            EXPECT_NEAR(testsupport::measureFrequency(tail(out, 22050), 44100.0), c.expected, c.expected * 1e-4);
        }
    }
}

// Oscillator 1 synced to oscillator 2 restarts its saw at every cycle start of oscillator 2,
// placed at the source's sub-sample instant; its sine runs on.
TEST(Oscillator, HardSyncRestartsTheSawAtTheSourceCycle) {
    OscillatorRig source(44100, 1, 2);
    OscillatorRig slave(44100, 1, 1);
    // Without the per-cycle jitter of the audio range, so the synced saw is exactly periodic.
    source.lowFrequencyMode(1);
    slave.lowFrequencyMode(1);
    const double sourceFrequency = 97.3;  // a period of 453.2 samples: no whole-sample instants
    source.set(static_cast<float>(sourceFrequency));
    slave.set(273.0f, 0.5f, 1);
    SignalPort* syncOut = source.output(OscillatorModule::kSyncPortCode);
    slave.osc().connectInput(OscillatorModule::kSyncPortCode, syncOut, 0);
    const SignalPort* saw = slave.output(OscillatorModule::kSawPortCode);
    const SignalPort* sine = slave.output(OscillatorModule::kSinePortCode);
    std::vector<float> sawOut, sineOut;
    for (int b = 0; b < 1200; ++b) {
        slave.block();  // the engine renders oscillator 1 before oscillator 2
        source.block();
        sawOut.insert(sawOut.end(), saw->samples, saw->samples + kBlockSize);
        sineOut.insert(sineOut.end(), sine->samples, sine->samples + kBlockSize);
    }
    const std::size_t n = 32768;
    const std::vector<double> db = spectrumDb(tail(sawOut, n));
    const double bin = 44100.0 / static_cast<double>(n);
    const double strongest = *std::max_element(db.begin(), db.end());
    // All energy sits on harmonics of the source; the slave's own 273 Hz is gone.
    double worst = -1e9;
    for (std::size_t i = static_cast<std::size_t>(20.0 / bin); i < db.size(); ++i) {
        const double f = static_cast<double>(i) * bin;
        if (std::fabs(f - std::round(f / sourceFrequency) * sourceFrequency) < 6.0 * bin) continue;
        worst = std::max(worst, db[i] - strongest);
    }
    EXPECT_LT(worst, -60.0);
    EXPECT_NEAR(testsupport::measureFrequency(tail(sineOut, n), 44100.0), 273.0, 0.01);

    // Disconnected, the slave runs free at once.
    slave.osc().disconnectInput(OscillatorModule::kSyncPortCode, 0);
    const std::vector<double> freeDb = spectrumDb(tail(slave.render(saw, n + 4400), n));
    const std::size_t own = static_cast<std::size_t>(std::round(273.0 / bin));
    EXPECT_GT(*std::max_element(freeDb.begin() + static_cast<std::ptrdiff_t>(own - 3),
                                freeDb.begin() + static_cast<std::ptrdiff_t>(own + 4)) - *std::max_element(freeDb.begin(), freeDb.end()),
              -1.0);
}

TEST(Oscillator, SyncOutputCarriesPositionsAndNoneWhenReleased) {
    OscillatorRig rig;
    rig.lowFrequencyMode(1);  // no jitter: every cycle exactly 100 samples
    rig.set(441.0f);
    SignalPort* sync = rig.output(OscillatorModule::kSyncPortCode);
    ASSERT_NE(sync, nullptr);
    EXPECT_EQ(sync->syncFlag, 1);
    EXPECT_EQ(sync->samples, nullptr);
    EXPECT_EQ(sync->historyLength, 9);
    EXPECT_FLOAT_EQ(sync->sourceFrequency, 10.0f);  // until first rendered
    for (int b = 0; b < 10; ++b) rig.block();
    EXPECT_FLOAT_EQ(sync->sourceFrequency, 441.0f);
    // Positions count sub-samples from the cycle start: 512 per sample, back to near 0 every
    // 100 samples.
    int resets = 0;
    for (int i = -8; i < kBlockSize; ++i) {
        const std::int64_t step = sync->syncPositions[i] - sync->syncPositions[i - 1];
        if (step < 0) {
            ++resets;
        } else {
            EXPECT_EQ(step, 512);
        }
    }
    EXPECT_LE(resets, 1);
    rig.osc().releaseOutput(OscillatorModule::kSyncPortCode, 0);
    for (int i = -9; i < kBlockSize; ++i) EXPECT_EQ(sync->syncPositions[i], kNoSyncPosition);
    // A sync input takes only sync outputs.
    OscillatorRig other;
    other.lowFrequencyMode(1);
    ConstantPort plain(0.0f);
    other.osc().connectInput(OscillatorModule::kSyncPortCode, &plain.port, 0);
    other.set(100.0f, 0.5f, 1);
    const std::vector<float> out = other.render(other.output(OscillatorModule::kSawPortCode), 8820);
    EXPECT_NEAR(testsupport::measureFrequency(tail(out, 4410), 44100.0), 100.0, 0.1);
}

TEST(Oscillator, VoicesStartAtRandomPhasesAndRestartClean) {
    OscillatorRig rig(44100, 2);
    rig.set(441.0f, 0.5f, 0, 0);
    rig.set(441.0f, 0.5f, 0, 1);
    const SignalPort* a = rig.output(OscillatorModule::kSawPortCode, 0);
    const SignalPort* b = rig.output(OscillatorModule::kSawPortCode, 1);
    rig.block();
    const float firstA = a->samples[0];
    EXPECT_GT(std::fabs(firstA - b->samples[0]), 0.01f);
    // Idle: the voice is reset once and stays silent.
    rig.setState(0, kVoiceIdle);
    rig.block();
    rig.block();
    for (int i = -9; i < kBlockSize; ++i) ASSERT_EQ(a->samples[i], 0.0f);
    // Started again: a new phase, and nothing left over from before (the level never leaves the
    // saw's range).
    rig.setState(0, kVoiceActive);
    rig.block();
    EXPECT_GT(std::fabs(a->samples[0] - firstA), 0.01f);
    std::vector<float> out = rig.render(a, 4410);
    EXPECT_LT(testsupport::peak(out), 0.6);
}

TEST(Oscillator, UnpatchedOutputsAreSilentAndEveryVoiceOf32Sounds) {
    OscillatorRig rig(44100, 32);
    for (int v = 0; v < 32; ++v) rig.set(100.0f + 10.0f * v, 0.5f, 0, v);
    rig.block();
    EXPECT_EQ(rig.osc().isActive(), 0);
    std::vector<SignalPort*> saws;
    for (int v = 0; v < 32; ++v) saws.push_back(rig.output(OscillatorModule::kSawPortCode, v));
    SignalPort* sync = rig.output(OscillatorModule::kSyncPortCode, 5);
    std::array<float, 32> peaks{};
    for (int b = 0; b < 12; ++b) {
        rig.block();
        for (int v = 0; v < 32; ++v)
            for (int i = 0; i < kBlockSize; ++i)
                peaks[static_cast<std::size_t>(v)] =
                    std::max(peaks[static_cast<std::size_t>(v)], std::fabs(saws[static_cast<std::size_t>(v)]->samples[i]));
    }
    for (int v = 0; v < 32; ++v) EXPECT_GT(peaks[static_cast<std::size_t>(v)], 0.45f) << "voice " << v;
    // Released everywhere: the next block zeroes every output once; sync reads "no position".
    for (int v = 0; v < 32; ++v) rig.osc().releaseOutput(OscillatorModule::kSawPortCode, v);
    rig.osc().releaseOutput(OscillatorModule::kSyncPortCode, 5);
    EXPECT_EQ(rig.osc().isActive(), 0);
    rig.block();
    for (int v = 0; v < 32; ++v)
        for (int i = -9; i < kBlockSize; ++i) ASSERT_EQ(saws[static_cast<std::size_t>(v)]->samples[i], 0.0f);
    for (int i = -9; i < kBlockSize; ++i) EXPECT_EQ(sync->syncPositions[i], kNoSyncPosition);
}

// An oscillator used only as a sync source keeps running for as long as its voice does; its saw
// patched much later must start clean, not with what piled up in the meantime.
TEST(Oscillator, OutputPatchedLaterStartsWithoutABurst) {
    OscillatorRig rig;
    rig.set(50.0f, 0.3f);
    rig.output(OscillatorModule::kSyncPortCode);
    for (int b = 0; b < 2000; ++b) rig.block();
    const SignalPort* saw = rig.output(OscillatorModule::kSawPortCode);
    const SignalPort* pulse = rig.output(OscillatorModule::kPulsePortCode);
    std::vector<float> sawOut, pulseOut;
    for (int b = 0; b < 20; ++b) {
        rig.block();
        sawOut.insert(sawOut.end(), saw->samples, saw->samples + kBlockSize);
        pulseOut.insert(pulseOut.end(), pulse->samples, pulse->samples + kBlockSize);
    }
    EXPECT_LT(testsupport::peak(sawOut), 0.6);
    EXPECT_LT(testsupport::peak(pulseOut), 0.6);
}

// A sine or low-frequency triangle output unpatched while its voice runs on, and patched again
// after the ring has gone round many times, starts from clean slots: its first block is silent
// and nothing from before the pause comes back.
TEST(Oscillator, SineAndSlowTrianglePatchedAgainStartClean) {
    for (const bool sine : {true, false}) {
        SCOPED_TRACE(sine ? "sine" : "low-frequency triangle");
        OscillatorRig rig;
        if (!sine) rig.lowFrequencyMode(1);
        rig.set(220.0f, 0.4f);
        rig.output(OscillatorModule::kSawPortCode);  // keeps the voice rendering throughout
        for (int b = 0; b < 5; ++b) rig.block();
        const std::int32_t code = sine ? OscillatorModule::kSinePortCode : OscillatorModule::kTrianglePortCode;
        for (int round = 0; round < 2; ++round) {
            const SignalPort* port = rig.output(code);
            rig.block();
            for (int i = 0; i < kBlockSize; ++i) ASSERT_EQ(port->samples[i], 0.0f) << "round " << round;
            const std::vector<float> out = rig.render(port, 20 * kBlockSize);
            EXPECT_GT(testsupport::peak(out), 0.1);
            rig.osc().releaseOutput(code, 0);
            for (int b = 0; b < 40; ++b) rig.block();
        }
    }
}

// Jittered step heights never let the pulse level wander: after minutes at a low pitch (where
// the jitter is largest) the square is still centred.
TEST(Oscillator, PulseLevelStaysCentredOverLongRuns) {
    OscillatorRig rig;
    rig.set(60.0f, 0.5f);
    const SignalPort* pulse = rig.output(OscillatorModule::kPulsePortCode);
    for (int b = 0; b < 3 * 60 * 1000; ++b) rig.block();  // three minutes
    const std::vector<float> out = rig.render(pulse, 44100);
    double mean = 0.0;
    for (float s : out) mean += s;
    mean /= static_cast<double>(out.size());
    EXPECT_NEAR(mean, 0.0, 0.01);
    EXPECT_LT(testsupport::peak(out), 0.6);
}

// The drift is a slow random walk on the pitch, proportional to its depth; depth 0 holds the
// pitch exactly.
TEST(Oscillator, DriftWandersThePitchSlowlyByItsDepth) {
    for (float depth : {0.0f, 10.0f}) {
        SCOPED_TRACE(depth);
        OscillatorRig rig;
        rig.params().driftRate = 0.000002f;  // what the engine sends
        rig.params().driftDepth = depth;
        rig.osc().control(rig.params(), OscillatorModule::kDriftCode);
        rig.set(440.0f);
        const SignalPort* sync = rig.output(OscillatorModule::kSyncPortCode);
        double lowest = 1e9, highest = 0.0, largestStep = 0.0, previous = 440.0;
        for (int b = 0; b < 20000; ++b) {  // 20 s
            rig.block();
            const double f = sync->sourceFrequency;
            lowest = std::min(lowest, f);
            highest = std::max(highest, f);
            if (b > 0) largestStep = std::max(largestStep, std::fabs(f - previous));
            previous = f;
        }
        if (depth == 0.0f) {
            EXPECT_EQ(lowest, 440.0);
            EXPECT_EQ(highest, 440.0);
        } else {
            EXPECT_GT(cents(highest, lowest), 0.5);
            EXPECT_LT(cents(highest, lowest), 50.0);
            EXPECT_LT(largestStep, 440.0 * 1e-4);  // slow: no jumps from block to block
        }
    }
}

TEST(Oscillator, LowFrequencyModeGivesALinearTriangleThatFadesIn) {
    OscillatorRig rig;
    rig.lowFrequencyMode(1);
    rig.params().lowFrequency = 1;
    rig.set(10.0f, 0.25f);
    const SignalPort* triangle = rig.output(OscillatorModule::kTrianglePortCode);
    const std::vector<float> out = rig.render(triangle, 44100);
    // Fades in from 0 over a few milliseconds.
    EXPECT_LT(std::fabs(out[0]), 0.05f);
    const std::vector<float> settled = tail(out, 22050);
    const auto [lo, hi] = std::minmax_element(settled.begin(), settled.end());
    EXPECT_NEAR(*lo, -0.5f, 0.01f);
    EXPECT_NEAR(*hi, 0.5f, 0.01f);
    // Width 0.25: rises over a quarter of the 4410-sample cycle, falls over the rest.
    int rising = 0;
    for (std::size_t i = 1; i < settled.size(); ++i)
        if (settled[i] > settled[i - 1]) ++rising;
    EXPECT_NEAR(static_cast<double>(rising) / static_cast<double>(settled.size()), 0.25, 0.01);
}

// Hostile settings and input signals at every supported rate: every output stays finite.
TEST(Oscillator, HostileValuesLeaveEveryOutputFinite) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[] = {nan, inf, -inf, 1e30f, -1e30f, -5.0f, 0.0f, 3e38f};
    for (std::int32_t rate : {8000, 22050, 44100, 48000, 96000, 192000, 384000}) {
        for (float value : values) {
            SCOPED_TRACE(testing::Message() << rate << " Hz, value " << value);
            OscillatorRig rig(44100, 4);
            rig.osc().updateSampleRate(static_cast<float>(rate));
            ConstantPort fm(value, 0);
            ConstantPort pwm(value, 1);
            OscillatorRig source(44100, 4, 2);
            source.osc().updateSampleRate(static_cast<float>(rate));
            source.set(value, value, 1);
            for (int v = 0; v < 4; ++v) {
                rig.osc().connectInput(9, &fm.port, v);
                rig.osc().connectInput(14, &pwm.port, v);
                rig.osc().connectInput(16, source.output(OscillatorModule::kSyncPortCode, v), v);
            }
            rig.params().fmAmount[0] = value;
            rig.params().fmAmount[1] = value;
            rig.params().fmAmount[2] = rig.params().fmAmount[3] = 0.0f;
            rig.osc().control(rig.params(), OscillatorModule::kFmAmountsCode);
            rig.osc().control(rig.params(), OscillatorModule::kPwmAmountCode);
            rig.params().driftRate = value;
            rig.params().driftDepth = value;
            rig.osc().control(rig.params(), OscillatorModule::kDriftCode);
            rig.lowFrequencyMode(rate % 2);
            for (std::int32_t index : {-7, 99}) {  // clamped into range
                rig.params().voiceIndex = index;
                rig.params().voiceState = kVoiceActive;
                rig.osc().control(rig.params(), OscillatorModule::kVoiceStateCode);
                rig.osc().control(rig.params(), OscillatorModule::kVoiceSettingsCode);
            }
            rig.set(value, value, 1, 0);
            rig.set(20000.0f, 0.5f, 2, 1);
            rig.set(0.0107f, 0.95f, 1, 2);
            rig.set(1e7f, 0.0f, 1, 3);
            std::vector<SignalPort*> ports;
            for (int v = 0; v < 4; ++v)
                for (std::int32_t code : {1, 2, 3, 4}) ports.push_back(rig.output(code, v));
            for (int b = 0; b < 60; ++b) {
                source.block();
                rig.block();
                for (const SignalPort* port : ports)
                    for (int i = -9; i < kBlockSize; ++i) ASSERT_TRUE(std::isfinite(port->samples[i]));
            }
            for (const auto& [count, served] : {std::pair{-5, 1}, std::pair{0, 1}, std::pair{1000, 32}, std::pair{2, 2}}) {
                rig.params().voiceCount = count;
                rig.osc().control(rig.params(), OscillatorModule::kVoiceCountCode);
                EXPECT_EQ(rig.osc().voiceCount(), served) << count;
                rig.block();
            }
        }
    }
}

}  // namespace
}  // namespace trelmon
