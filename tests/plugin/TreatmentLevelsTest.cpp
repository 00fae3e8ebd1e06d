// The effect build's presets on the loudest material a track can send it. Every preset of the
// Treatments sub-bank, loaded into "Trelmonv Efx" as a host loads it, plays full-scale drums,
// full-scale white noise and a full-scale sine sweep from 20 Hz to 20 kHz. What comes out peaks
// at most 6 dB above what went in, and while the input is one sine no broadband burst comes out.
// The tremolo changes the level of every octave band alike and still swings four times a second.
// The hall keeps a long tail in which no band rings on above its neighbours.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "FactoryStoreReader.h"
#include "PhrasePlayer.h"
#include "SignalMeasures.h"
#include "Spectrum.h"
#include "TestSupport.h"
#include "VstHost.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;
constexpr const char* kTreatments = "Treatments";

// Silence before the signal, in which a freshly loaded program's volume settles, and after it,
// in which tails ring out.
constexpr double kLeadIn = 0.1;
constexpr double kTail = 1.0;

double decibels(double ratio) { return 20.0 * std::log10(std::max(ratio, 1e-12)); }

// A small deterministic generator (xorshift32): the same numbers on every platform.
class NoiseSource {
public:
    explicit NoiseSource(std::uint32_t seed) : state_(seed) {}
    // Uniform in [-1, 1).
    double next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return static_cast<double>(state_) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state_;
};

// Two bars of a drum loop at 120 beats per minute in eighth notes: a kick (a sine falling from
// 150 to 50 Hz) on the first, fourth and fifth eighth of each bar, a snare (a 185 Hz body under
// a noise burst) on the third and seventh, a closed hat (a short burst of bright noise) on every
// eighth; scaled so that its loudest sample is at full scale.
std::vector<float> drumLoop() {
    constexpr double kSeconds = 2.0;
    constexpr double kEighth = 0.25;
    std::vector<double> x(static_cast<std::size_t>(kSeconds * kRate), 0.0);
    NoiseSource noise(777u);
    for (int step = 0; step * kEighth < kSeconds; ++step) {
        const int inBar = step % 8;
        const bool kick = inBar == 0 || inBar == 3 || inBar == 4;
        const bool snare = inBar == 2 || inBar == 6;
        const std::size_t start = static_cast<std::size_t>(step * kEighth * kRate);
        double previousNoise = 0.0;
        for (std::size_t i = 0; i < static_cast<std::size_t>(0.4 * kRate) && start + i < x.size(); ++i) {
            const double t = static_cast<double>(i) / kRate;
            double v = 0.0;
            if (kick) {
                // The phase of a frequency gliding from 150 to 50 Hz with a 30 ms time constant.
                const double phase = 50.0 * t + 100.0 * 0.03 * (1.0 - std::exp(-t / 0.03));
                v += std::sin(2.0 * M_PI * phase) * std::exp(-t / 0.15);
            }
            const double n = noise.next();
            if (snare) v += 0.5 * std::sin(2.0 * M_PI * 185.0 * t) * std::exp(-t / 0.06) + 0.7 * n * std::exp(-t / 0.08);
            // The hat: the noise's first difference, bright, louder on the off-beats.
            if (t < 0.06) v += 0.35 * (n - previousNoise) * std::exp(-t / 0.015) * (step % 2 ? 1.0 : 0.6);
            previousNoise = n;
            x[start + i] += v;
        }
    }
    double peak = 0.0;
    for (double v : x) peak = std::max(peak, std::fabs(v));
    std::vector<float> out(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) out[i] = static_cast<float>(x[i] / peak);
    return out;
}

std::vector<float> whiteNoise() {
    NoiseSource noise(12345u);
    std::vector<float> x(static_cast<std::size_t>(2.0 * kRate));
    for (float& v : x) v = static_cast<float>(noise.next());
    return x;
}

// A logarithmic sweep at full scale with 5 ms fades at either end.
constexpr double kSweepSeconds = 4.0;
constexpr double kSweepFrom = 20.0;
constexpr double kSweepTo = 20000.0;

double sweepFrequency(double t) { return kSweepFrom * std::pow(kSweepTo / kSweepFrom, t / kSweepSeconds); }

std::vector<float> sineSweep() {
    const double k = std::log(kSweepTo / kSweepFrom);
    std::vector<float> x(static_cast<std::size_t>(kSweepSeconds * kRate));
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double t = static_cast<double>(i) / kRate;
        const double phase = kSweepFrom * kSweepSeconds / k * (std::exp(t / kSweepSeconds * k) - 1.0);
        const double fade = std::min({1.0, t / 0.005, (kSweepSeconds - t) / 0.005});
        x[i] = static_cast<float>(fade * std::sin(2.0 * M_PI * phase));
    }
    return x;
}

struct TestSignal {
    const char* name;
    std::vector<float> samples;
    bool isSweep = false;
};

const std::vector<TestSignal>& testSignals() {
    static const std::vector<TestSignal> signals{
        {"drums", drumLoop()}, {"white noise", whiteNoise()}, {"sweep", sineSweep(), true}};
    return signals;
}

struct TreatmentSound {
    std::string location;  // where the instance says its program came from
    testsupport::StereoSound out;
    std::size_t signalStart = 0;  // the frame of out at which the signal begins
    std::size_t signalEnd = 0;

    double peak() const { return std::max(testsupport::peak(out.left), testsupport::peak(out.right)); }
    // The RMS of both channels from begin to end (frames of out).
    double rms(std::size_t begin, std::size_t end) const {
        const double left = testsupport::rms(out.left, begin, end);
        const double right = testsupport::rms(out.right, begin, end);
        return std::sqrt(0.5 * (left * left + right * right));
    }
};

// The broadband content of the output while the sweep plays, frame by frame (Hann windows of 2048
// samples, half overlapping): the power of both channels above max(4 f, 2 kHz), with f the
// sweep's frequency at the frame's end, in dB of the power of the input frame. Up there neither
// the sine, its low harmonics, a reverb tail of the lower frequencies already swept nor a ring
// modulator's sidebands reach. Frames whose boundary would lie above 16 kHz have nothing left to
// look at.
struct BroadbandContent {
    double worstDb = -300.0;
    double atSeconds = 0.0;  // into the sweep
};

BroadbandContent broadbandDuringSweep(const TreatmentSound& sound, const std::vector<float>& sweep) {
    constexpr std::size_t kFrame = 2048;
    testsupport::PowerSpectrum spectrum(kFrame);
    std::vector<double> frame(kFrame), inputPower, leftPower, rightPower;
    const auto powerOf = [&](const std::vector<float>& x, std::size_t begin, std::vector<double>& power) {
        for (std::size_t i = 0; i < kFrame; ++i)
            frame[i] = testsupport::windowValue(testsupport::Window::Hann, i, kFrame) * x[begin + i];
        spectrum.compute(frame, power);
    };
    BroadbandContent worst;
    for (std::size_t begin = 0; begin + kFrame <= sweep.size(); begin += kFrame / 2) {
        const double boundary = std::max(4.0 * sweepFrequency(static_cast<double>(begin + kFrame) / kRate), 2000.0);
        if (boundary > 16000.0) break;
        powerOf(sweep, begin, inputPower);
        powerOf(sound.out.left, sound.signalStart + begin, leftPower);
        powerOf(sound.out.right, sound.signalStart + begin, rightPower);
        double input = 0.0, above = 0.0;
        for (std::size_t k = 1; k < inputPower.size(); ++k) {
            input += inputPower[k];
            if (static_cast<double>(k) * kRate / kFrame >= boundary) above += 0.5 * (leftPower[k] + rightPower[k]);
        }
        const double db = 10.0 * std::log10(std::max(above, 1e-30) / std::max(input, 1e-30));
        if (db > worst.worstDb) worst = {db, static_cast<double>(begin) / kRate};
    }
    return worst;
}

// The factory store installed for the test, the effect library loaded from the build, and the
// Treatments sub-bank found in the store.
class TreatmentLevels : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        store_ = new std::vector<testsupport::StoreBank>(factorytest::readFactoryStore());
        if (store_->empty()) return;
        const testsupport::StoreBank& bank = store_->front();
        for (std::size_t m = 0; m < bank.subBanks.size(); ++m)
            if (bank.subBanks[m].name == kTreatments) {
                subBank_ = static_cast<int>(m);
                for (const testsupport::StorePreset& preset : bank.subBanks[m].presets) presets_.push_back(preset.name);
            }
    }
    static void TearDownTestSuite() {
        delete store_;
        store_ = nullptr;
        presets_.clear();
    }

    void SetUp() override {
        ASSERT_FALSE(store_->empty());
        ASSERT_GE(subBank_, 0);
        installation_ = std::make_unique<testsupport::ScopedRegistry>(*store_);
        ASSERT_TRUE(library_.load(testsupport::pluginPath("Trelmonv Efx"))) << library_.error();
    }

    // A fresh instance for each rendering, the preset selected with bank select and program
    // change as a host's MIDI does, then lead-in, signal and tail at its first audio input.
    TreatmentSound render(int program, const std::vector<float>& signal, double leadIn = kLeadIn) const {
        TreatmentSound sound;
        auto host = testsupport::startOffline(library_, static_cast<float>(kRate), kBlock);
        if (!host) return sound;
        testsupport::selectPreset(*host, 0, subBank_, program);
        sound.location = testsupport::loadedLocation(*host);
        sound.signalStart = static_cast<std::size_t>(leadIn * kRate);
        sound.signalEnd = sound.signalStart + signal.size();
        const int frames = static_cast<int>(sound.signalEnd + static_cast<std::size_t>(kTail * kRate));
        sound.out = testsupport::playPhrase(*host, {}, frames, static_cast<float>(kRate), kBlock, [&](int frame) {
            const std::size_t at = static_cast<std::size_t>(frame);
            return at >= sound.signalStart && at < sound.signalEnd ? signal[at - sound.signalStart] : 0.0f;
        });
        host->dispatch(effMainsChanged, 0, 0);
        return sound;
    }

    static std::string locationOf(const std::string& preset) {
        return std::string("Factory/") + kTreatments + "/" + preset;
    }

    static std::vector<testsupport::StoreBank>* store_;
    static int subBank_;
    static std::vector<std::string> presets_;
    std::unique_ptr<testsupport::ScopedRegistry> installation_;
    trelmon::vsthost::PluginLibrary library_;
};

std::vector<testsupport::StoreBank>* TreatmentLevels::store_ = nullptr;
int TreatmentLevels::subBank_ = -1;
std::vector<std::string> TreatmentLevels::presets_;

// +6 dB over the input's peak.
const double kPeakHeadroom = std::pow(10.0, 6.0 / 20.0);

// A broadband burst: the output's content far above the sweeping sine reaches a hundredth of the
// sine's amplitude. An output clipped at full scale, as a fixed-point path clips it, passes that
// wherever it overloads (about -30 dB, and -13 dB where a resonance drove it to +17 dB); the
// treatments' own outputs stay below -50 dB.
constexpr double kBurstDb = -40.0;

TEST_F(TreatmentLevels, EveryTreatmentStaysWithinSixDecibelsOfItsInputAndMakesNoBroadbandBurst) {
    ASSERT_GE(presets_.size(), 6u);
    for (std::size_t program = 0; program < presets_.size(); ++program) {
        const std::string& preset = presets_[program];
        for (const TestSignal& signal : testSignals()) {
            SCOPED_TRACE(preset + " on " + signal.name);
            const TreatmentSound sound = render(static_cast<int>(program), signal.samples);
            ASSERT_EQ(sound.location, locationOf(preset));
            ASSERT_TRUE(testsupport::allFinite(sound.out.left) && testsupport::allFinite(sound.out.right));
            const double inputPeak = testsupport::peak(signal.samples);
            std::printf("  %-16s %-12s peak %+6.2f dB of the input's", preset.c_str(), signal.name,
                        decibels(sound.peak() / inputPeak));
            EXPECT_LE(sound.peak(), kPeakHeadroom * inputPeak);
            if (signal.isSweep) {
                const BroadbandContent burst = broadbandDuringSweep(sound, signal.samples);
                std::printf(", far above the sine %6.1f dB (at %.2f s)", burst.worstDb, burst.atSeconds);
                EXPECT_LT(burst.worstDb, kBurstDb) << "at " << burst.atSeconds << " s into the sweep";
            }
            std::printf("\n");
        }
    }
}

// The energy of each octave band from 31.5 Hz to 8 kHz in the whole rendering (both channels
// averaged) and in the input placed as it was played, added to the totals. The rendering begins
// and ends in silence, so one transform over all of it needs no window, and its fine resolution
// keeps the kick's strong 50 Hz out of the band below.
constexpr std::size_t kOctaveBands = 9;

struct OctaveBandEnergies {
    std::vector<double> input = std::vector<double>(kOctaveBands, 0.0);
    std::vector<double> output = std::vector<double>(kOctaveBands, 0.0);

    void add(const TreatmentSound& sound, const std::vector<float>& signal) {
        const std::size_t length = sound.out.left.size();
        std::vector<double> frame(length, 0.0), power;
        testsupport::PowerSpectrum spectrum(length);
        const auto addBands = [&](const std::vector<float>& x, double weight, std::vector<double>& energy) {
            std::copy(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(length), frame.begin());
            spectrum.compute(frame, power);
            for (std::size_t k = 1; k < power.size(); ++k) {
                const double octaves = std::log2(static_cast<double>(k) * kRate / static_cast<double>(length) / 31.25);
                const double band = std::floor(octaves + 0.5);
                if (band >= 0.0 && band < kOctaveBands) energy[static_cast<std::size_t>(band)] += weight * power[k];
            }
        };
        std::vector<float> placed(length, 0.0f);
        std::copy(signal.begin(), signal.end(), placed.begin() + static_cast<std::ptrdiff_t>(sound.signalStart));
        addBands(placed, 1.0, input);
        addBands(sound.out.left, 0.5, output);
        addBands(sound.out.right, 0.5, output);
    }

    // Each band's change, in dB of the input's.
    std::vector<double> changesDb() const {
        std::vector<double> changes;
        for (std::size_t b = 0; b < kOctaveBands; ++b)
            changes.push_back(decibels(std::sqrt(std::max(output[b], 1e-30) / std::max(input[b], 1e-30))));
        return changes;
    }
};

// How the output's level moves while white noise plays: its RMS over 10 ms steps in dB of the
// input's, the highest and the lowest, and how often a second it rises through 6 dB under the
// highest.
struct LevelSwing {
    double crestDb = -300.0;
    double troughDb = 300.0;
    double risesPerSecond = 0.0;
};

LevelSwing levelSwing(const TreatmentSound& sound, const std::vector<float>& signal) {
    const std::size_t step = static_cast<std::size_t>(0.01 * kRate);
    const double input = testsupport::rms(signal);
    std::vector<double> levels;
    for (std::size_t begin = sound.signalStart; begin + step <= sound.signalEnd; begin += step)
        levels.push_back(decibels(sound.rms(begin, begin + step) / input));
    LevelSwing swing;
    for (double level : levels) {
        swing.crestDb = std::max(swing.crestDb, level);
        swing.troughDb = std::min(swing.troughDb, level);
    }
    int rises = 0;
    for (std::size_t i = 1; i < levels.size(); ++i)
        if (levels[i - 1] < swing.crestDb - 6.0 && levels[i] >= swing.crestDb - 6.0) ++rises;
    swing.risesPerSecond = rises / (static_cast<double>(signal.size()) / kRate);
    return swing;
}

// A tremolo changes the level only: every octave band of the input changes by the same amount
// within a few dB, the lows too (a high-pass in its path took 46 dB off 31.5 Hz and the kick with
// it), and its level still swings from the input's own to near silence four times a second. The
// drum loop's hits fall on eighth notes, a whole period of the tremolo apart, so all of them meet
// the same phase of it, and one rendering would weigh each band by where its part of the hits
// falls in the cycle (20 dB apart even without a filter); the loop is therefore played at four
// phases, a quarter period apart, and the bands are taken over all four, as a loop whose hits
// meet the tremolo anywhere in its cycle has them.
TEST_F(TreatmentLevels, TheTremoloChangesEveryOctaveBandAlike) {
    const auto tremolo = std::find(presets_.begin(), presets_.end(), "Tremolo");
    ASSERT_NE(tremolo, presets_.end());
    const int program = static_cast<int>(tremolo - presets_.begin());
    constexpr double kQuarterPeriod = 0.0625;  // of the tremolo's 4 Hz
    struct Case {
        const TestSignal& signal;
        int phases;
        double spreadDb;
    };
    const Case cases[] = {{testSignals()[0], 4, 6.0}, {testSignals()[1], 1, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("on ") + c.signal.name);
        OctaveBandEnergies energies;
        for (int phase = 0; phase < c.phases; ++phase) {
            const TreatmentSound sound = render(program, c.signal.samples, kLeadIn + phase * kQuarterPeriod);
            ASSERT_EQ(sound.location, locationOf("Tremolo"));
            energies.add(sound, c.signal.samples);
        }
        const std::vector<double> changes = energies.changesDb();
        std::vector<double> sorted = changes;
        std::sort(sorted.begin(), sorted.end());
        const double median = sorted[sorted.size() / 2];
        std::printf("  %-12s median %+6.1f dB, by band:", c.signal.name, median);
        for (double change : changes) std::printf(" %+6.1f", change);
        std::printf("\n");
        constexpr const char* kBandNames[kOctaveBands] = {"31.5", "63", "125", "250", "500", "1k", "2k", "4k", "8k"};
        for (std::size_t b = 0; b < kOctaveBands; ++b)
            EXPECT_NEAR(changes[b], median, c.spreadDb) << "the octave band at " << kBandNames[b] << " Hz";
    }

    const TestSignal& noise = testSignals()[1];
    const LevelSwing swing = levelSwing(render(program, noise.samples), noise.samples);
    std::printf("  level on white noise from %+6.1f to %+6.1f dB, %4.1f rises a second\n", swing.troughDb,
                swing.crestDb, swing.risesPerSecond);
    EXPECT_NEAR(swing.crestDb, 0.0, 1.5);
    EXPECT_LT(swing.troughDb, swing.crestDb - 30.0);
    EXPECT_NEAR(swing.risesPerSecond, 4.0, 0.5);
}

// The hall on full-scale white noise, then silence: a tail still heard almost a second after the
// input stops, and in it no third-octave band from 125 Hz to 8 kHz standing far above the bands
// two thirds of an octave either side, as a resonance that rings on while the others die away
// stands (15 dB at 630 Hz when the reverb heard the input through no notch).
TEST_F(TreatmentLevels, TheHallLeavesALongTailInWhichNoBandRingsOn) {
    const auto hall = std::find(presets_.begin(), presets_.end(), "Hall_Reverb");
    ASSERT_NE(hall, presets_.end());
    const TestSignal& noise = testSignals()[1];
    const TreatmentSound sound = render(static_cast<int>(hall - presets_.begin()), noise.samples);
    ASSERT_EQ(sound.location, locationOf("Hall_Reverb"));
    const auto afterStop = [&](double seconds) { return sound.signalEnd + static_cast<std::size_t>(seconds * kRate); };

    const double playing = sound.rms(sound.signalStart, sound.signalEnd);
    const double late = sound.rms(afterStop(0.5), afterStop(0.9));
    std::printf("  tail 0.1-0.5 s %6.1f dB, 0.5-0.9 s %6.1f dB of the output while the noise plays\n",
                decibels(sound.rms(afterStop(0.1), afterStop(0.5)) / playing), decibels(late / playing));
    EXPECT_GT(decibels(late / playing), -40.0);

    // The power density (per bin) of each third-octave band of the tail from 0.7 s on.
    constexpr std::size_t kWindow = 8192;
    testsupport::PowerSpectrum spectrum(kWindow);
    std::vector<double> frame(kWindow), power;
    for (std::size_t i = 0; i < kWindow; ++i)
        frame[i] = testsupport::windowValue(testsupport::Window::Hann, i, kWindow) * 0.5 *
                   (static_cast<double>(sound.out.left[afterStop(0.7) + i]) + sound.out.right[afterStop(0.7) + i]);
    spectrum.compute(frame, power);
    constexpr int kBands = 19;  // 125 Hz to 8 kHz
    std::vector<double> bandDb;
    for (int b = 0; b < kBands; ++b) {
        const double centre = 125.0 * std::pow(2.0, b / 3.0);
        double sum = 0.0;
        int bins = 0;
        for (std::size_t k = 1; k < power.size(); ++k) {
            const double f = static_cast<double>(k) * kRate / kWindow;
            if (f >= centre * std::pow(2.0, -1.0 / 6.0) && f < centre * std::pow(2.0, 1.0 / 6.0)) {
                sum += power[k];
                ++bins;
            }
        }
        bandDb.push_back(10.0 * std::log10(std::max(sum / std::max(bins, 1), 1e-30)));
    }
    for (std::size_t b = 2; b + 2 < bandDb.size(); ++b) {
        const double centre = 125.0 * std::pow(2.0, static_cast<double>(b) / 3.0);
        const double prominence = bandDb[b] - 0.5 * (bandDb[b - 2] + bandDb[b + 2]);
        EXPECT_LT(prominence, 10.0) << "the band at " << centre << " Hz rings on";
    }
}

}  // namespace
