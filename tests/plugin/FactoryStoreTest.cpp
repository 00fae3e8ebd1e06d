// The factory store as the build writes it, played through the instrument: every preset loads
// through the plug-in, sounds, stays finite and within full scale after the final mix, and
// differs from every other preset in its spectrum or in the course of its level. The presets of the effect build's sub-bank
// are played with a tone at the audio input and no note; the others with a phrase of notes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "FactoryStoreReader.h"
#include "InProcessPlugin.h"
#include "PhrasePlayer.h"
#include "SignalMeasures.h"
#include "Spectrum.h"
#include "StoreName.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

// After a quarter of a second in which the program settles (its volume glides in 10 ms), single
// notes from the bass register to the top of the treble, then a held four-note chord and its
// release tail.
constexpr testsupport::PhraseEvent kPhrase[] = {
    {0.25, 0x90, 36, 100}, {0.70, 0x80, 36, 0},  {0.75, 0x90, 48, 90},  {1.20, 0x80, 48, 0},
    {1.25, 0x90, 55, 100}, {1.70, 0x80, 55, 0},  {1.75, 0x90, 60, 110}, {2.20, 0x80, 60, 0},
    {2.25, 0x90, 67, 90},  {2.70, 0x80, 67, 0},  {2.75, 0x90, 72, 100}, {3.20, 0x80, 72, 0},
    {3.25, 0x90, 79, 90},  {3.70, 0x80, 79, 0},  {3.75, 0x90, 48, 95},  {3.75, 0x90, 55, 95},
    {3.75, 0x90, 60, 95},  {3.75, 0x90, 64, 95}, {5.75, 0x80, 48, 0},   {5.75, 0x80, 55, 0},
    {5.75, 0x80, 60, 0},   {5.75, 0x80, 64, 0},
};
constexpr double kPhraseSeconds = 7.25;

// The sub-bank whose presets process the audio input, and how they are played: silence, then a
// tone of six harmonics at about -12 dBFS, then silence for the tail; no note at all.
constexpr const char* kInputSubBank = "Treatments";
constexpr double kToneStart = 0.5;
constexpr double kToneEnd = 2.5;
constexpr double kToneSeconds = 4.0;
constexpr double kToneHz = 220.0;

float toneSample(double hz, int frame) {
    const double t = frame / static_cast<double>(kRate);
    if (t < kToneStart || t >= kToneEnd) return 0.0f;
    double sum = 0.0;
    for (int k = 1; k <= 6; ++k) sum += std::sin(2.0 * M_PI * k * hz * (t - kToneStart)) / k;
    return static_cast<float>(0.14 * sum);
}

struct Rendering {
    std::string path;  // sub-bank/preset
    bool loaded = false;
    int subBank = 0, preset = 0;
    bool playsInput = false;  // played with the tone at the input instead of notes
    std::vector<float> left, right;
};

// A fresh instance for each preset (no reverb tail carries over), the preset selected through
// the plug-in's own preset operation, then either the phrase played through the host's MIDI
// events or, when toneHz is above 0, the tone fed to the first audio input.
Rendering renderPreset(int bank, int subBank, int preset, const std::string& path, double toneHz = 0.0) {
    Rendering out;
    out.path = path;
    out.subBank = subBank;
    out.preset = preset;
    out.playsInput = toneHz > 0.0;
    auto host = testsupport::createInProcess();
    if (!host) return out;
    host->dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
    host->dispatch(effSetBlockSize, 0, kBlock);
    host->dispatch(effMainsChanged, 0, 1);
    trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
    const trelmon::CTrelmonv::PresetNames wanted{"Factory", path.substr(0, path.find('/')), path.substr(path.find('/') + 1)};
    out.loaded = plugin.selectPreset(bank, subBank, preset) == 0 && plugin.presets().getLoadedPresetNames().bank == wanted.bank &&
                 plugin.presets().getLoadedPresetNames().subBank == wanted.subBank &&
                 plugin.presets().getLoadedPresetNames().preset == wanted.preset;
    // Whole host blocks, the last one reaching past the end.
    const int frames = (static_cast<int>((out.playsInput ? kToneSeconds : kPhraseSeconds) * kRate) + kBlock - 1) /
                       kBlock * kBlock;
    testsupport::StereoSound sound =
        out.playsInput
            ? testsupport::playPhrase(*host, {}, frames, kRate, kBlock,
                                      [&](int frame) { return toneSample(toneHz, frame); })
            : testsupport::playPhrase(*host, kPhrase, frames, kRate, kBlock);
    out.left = std::move(sound.left);
    out.right = std::move(sound.right);
    host->dispatch(effMainsChanged, 0, 0);
    return out;
}

// The spectral fingerprint of a rendering: the long-term power spectrum of the mono mix (Hann
// windows of 4096 samples, half overlapping), gathered into third-octave bands from 40 Hz to
// 16 kHz, each band in dB of the whole power and floored at -60 dB. It does not depend on the
// level, only on the spectral balance.
constexpr double kLowestBand = 40.0;
constexpr int kBandCount = 26;  // third octaves up to about 16 kHz

std::vector<double> fingerprint(const Rendering& sound) {
    constexpr std::size_t kWindow = 4096;
    std::vector<double> power(kWindow / 2 + 1, 0.0);
    std::vector<double> frame(kWindow), framePower;
    testsupport::PowerSpectrum spectrum(kWindow);
    for (std::size_t start = 0; start + kWindow <= sound.left.size(); start += kWindow / 2) {
        for (std::size_t i = 0; i < kWindow; ++i)
            frame[i] = testsupport::windowValue(testsupport::Window::Hann, i, kWindow) * 0.5 *
                       (static_cast<double>(sound.left[start + i]) + sound.right[start + i]);
        spectrum.compute(frame, framePower);
        for (std::size_t k = 0; k < power.size(); ++k) power[k] += framePower[k];
    }
    std::vector<double> bands(kBandCount, 0.0);
    double total = 0.0;
    for (std::size_t k = 1; k < power.size(); ++k) {
        const double frequency = static_cast<double>(k) * kRate / kWindow;
        const int band = static_cast<int>(std::floor(3.0 * std::log2(frequency / kLowestBand)));
        if (band < 0 || band >= kBandCount) continue;
        bands[static_cast<std::size_t>(band)] += power[k];
        total += power[k];
    }
    for (double& band : bands) band = std::max(-60.0, 10.0 * std::log10(band / std::max(total, 1e-30) + 1e-30));
    return bands;
}

// Two presets count as different sounds when their fingerprints, or else their level courses,
// differ by this much (RMS over the bands or the steps, in dB).
constexpr double kSpectralMargin = 3.0;

// The RMS difference of two fingerprints, in dB.
double spectralDistance(const std::vector<double>& a, const std::vector<double>& b) {
    double sum = 0.0;
    for (std::size_t i = 0; i < a.size(); ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<double>(a.size()));
}

// The course of a rendering's level: the RMS of the mono mix over steps of 50 ms, each in dB of
// the whole rendering's and floored at -60 dB. Like the fingerprint it does not depend on the
// level; it tells apart what changes the level only, as a tremolo does, and keeps the spectrum.
std::vector<double> levelCourse(const Rendering& sound) {
    const std::size_t step = static_cast<std::size_t>(0.05 * kRate);
    std::vector<double> power;
    double total = 0.0;
    for (std::size_t start = 0; start + step <= sound.left.size(); start += step) {
        double sum = 0.0;
        for (std::size_t i = start; i < start + step; ++i) {
            const double mono = 0.5 * (static_cast<double>(sound.left[i]) + sound.right[i]);
            sum += mono * mono;
        }
        power.push_back(sum / static_cast<double>(step));
        total += power.back();
    }
    const double mean = total / static_cast<double>(std::max<std::size_t>(power.size(), 1));
    std::vector<double> course;
    for (double p : power) course.push_back(std::max(-60.0, 10.0 * std::log10(p / std::max(mean, 1e-30) + 1e-30)));
    return course;
}

// The RMS difference of two level courses over the steps both have, in dB.
double courseDistance(const std::vector<double>& a, const std::vector<double>& b) {
    const std::size_t steps = std::min(a.size(), b.size());
    double sum = 0.0;
    for (std::size_t i = 0; i < steps; ++i) sum += (a[i] - b[i]) * (a[i] - b[i]);
    return std::sqrt(sum / static_cast<double>(std::max<std::size_t>(steps, 1)));
}

double peakOf(const Rendering& sound) {
    return std::max(testsupport::peak(sound.left), testsupport::peak(sound.right));
}

// The RMS of the loudest 100 ms of the mono mix: what a listener hears of a short sound.
double loudestWindowRms(const Rendering& sound) {
    const std::size_t window = static_cast<std::size_t>(0.1 * kRate);
    double sum = 0.0;
    double loudest = 0.0;
    for (std::size_t i = 0; i < sound.left.size(); ++i) {
        const double mono = 0.5 * (static_cast<double>(sound.left[i]) + sound.right[i]);
        sum += mono * mono;
        if (i >= window) {
            const double old = 0.5 * (static_cast<double>(sound.left[i - window]) + sound.right[i - window]);
            sum -= old * old;
        }
        loudest = std::max(loudest, sum);
    }
    return std::sqrt(std::max(loudest, 0.0) / static_cast<double>(window));
}

// The RMS of the mono mix between two times, in seconds.
double rmsBetween(const Rendering& sound, double from, double to) {
    const std::size_t first = static_cast<std::size_t>(from * kRate);
    const std::size_t last = std::min(sound.left.size(), static_cast<std::size_t>(to * kRate));
    double sum = 0.0;
    for (std::size_t i = first; i < last; ++i) {
        const double mono = 0.5 * (static_cast<double>(sound.left[i]) + sound.right[i]);
        sum += mono * mono;
    }
    return last > first ? std::sqrt(sum / static_cast<double>(last - first)) : 0.0;
}

double rmsOf(const Rendering& sound) {
    return std::sqrt(0.5 * (std::pow(testsupport::rms(sound.left), 2) + std::pow(testsupport::rms(sound.right), 2)));
}

const std::vector<testsupport::StoreBank>& factoryStore() {
    static const std::vector<testsupport::StoreBank> store = factorytest::readFactoryStore();
    return store;
}

// Every preset of the factory bank played once, in store order, the first time a test asks.
const std::vector<Rendering>& factorySounds() {
    static const std::vector<Rendering> sounds = [] {
        std::vector<Rendering> made;
        if (factoryStore().empty()) return made;
        testsupport::ScopedRegistry installation(factoryStore());
        const testsupport::StoreBank& bank = factoryStore().front();
        for (std::size_t m = 0; m < bank.subBanks.size(); ++m)
            for (std::size_t k = 0; k < bank.subBanks[m].presets.size(); ++k)
                made.push_back(renderPreset(0, static_cast<int>(m), static_cast<int>(k),
                                            bank.subBanks[m].name + "/" + bank.subBanks[m].presets[k].name,
                                            bank.subBanks[m].name == kInputSubBank ? kToneHz : 0.0));
        for (const Rendering& sound : made)
            std::printf("  %-34s peak %6.3f  rms %6.1f dBFS  loudest 100 ms %6.1f dBFS\n", sound.path.c_str(),
                        peakOf(sound), 20.0 * std::log10(std::max(rmsOf(sound), 1e-12)),
                        20.0 * std::log10(std::max(loudestWindowRms(sound), 1e-12)));
        return made;
    }();
    return sounds;
}

TEST(FactoryStore, HoldsOneFactoryBankOfAtLeastEightSubBanksAndTwentyFourPresetsWithSingleWordNames) {
    ASSERT_EQ(factoryStore().size(), 1u);
    const testsupport::StoreBank& bank = factoryStore().front();
    EXPECT_EQ(bank.name, "Factory");
    EXPECT_TRUE(bank.factory);
    EXPECT_GE(bank.subBanks.size(), 8u);
    std::size_t presets = 0;
    for (const testsupport::StoreSubBank& subBank : bank.subBanks) {
        EXPECT_TRUE(trelmon::isValidStoreName(subBank.name)) << subBank.name;
        EXPECT_GE(subBank.presets.size(), 3u) << subBank.name;
        for (const testsupport::StorePreset& preset : subBank.presets) {
            EXPECT_TRUE(trelmon::isValidStoreName(preset.name)) << preset.name;
            // Written by the preset writer: the three name lines first, keys after them.
            EXPECT_EQ(preset.parametres.rfind("Nom du fichier      : Factory\nNom de la banque    : " + subBank.name +
                                                  "\nNom de l'instrument : " + preset.name + "\n",
                                              0),
                      0u)
                << preset.name;
            ++presets;
        }
    }
    EXPECT_GE(presets, 24u);
    EXPECT_TRUE(fs::exists(fs::path(TRELMON_FACTORY_STORE) / "save" / "controlMidi"));
    EXPECT_EQ(fs::file_size(fs::path(TRELMON_FACTORY_STORE) / "save" / "controlMidi"), 0u);
}

TEST(FactoryStore, EveryPresetLoadsThroughThePlugInAndIsAudibleFiniteAndWithinFullScale) {
    ASSERT_GE(factorySounds().size(), 24u);
    for (const Rendering& sound : factorySounds()) {
        SCOPED_TRACE(sound.path);
        EXPECT_TRUE(sound.loaded);
        ASSERT_EQ(sound.left.size(), sound.right.size());
        EXPECT_TRUE(testsupport::allFinite(sound.left) && testsupport::allFinite(sound.right));
        EXPECT_LE(peakOf(sound), 1.0);
        // Audible: its loudest tenth of a second at -30 dBFS or more, and the whole phrase with
        // its tail at -45 dBFS or more.
        EXPECT_GT(loudestWindowRms(sound), 0.0316);
        EXPECT_GT(rmsOf(sound), 0.0056);
    }
}

TEST(FactoryStore, EveryPairOfPresetsDiffersInItsSpectrumOrTheCourseOfItsLevel) {
    ASSERT_GE(factorySounds().size(), 24u);
    std::vector<std::vector<double>> prints, courses;
    for (const Rendering& sound : factorySounds()) {
        prints.push_back(fingerprint(sound));
        courses.push_back(levelCourse(sound));
    }
    for (std::size_t a = 0; a < prints.size(); ++a) {
        std::size_t nearest = a;
        double closest = 1e9;
        for (std::size_t b = 0; b < prints.size(); ++b) {
            if (b == a) continue;
            const double distance = spectralDistance(prints[a], prints[b]);
            if (distance < closest) {
                closest = distance;
                nearest = b;
            }
            if (b > a && distance <= kSpectralMargin) {
                const double course = courseDistance(courses[a], courses[b]);
                std::printf("  %-34s and %-34s spectra %5.2f dB apart, level courses %5.2f dB\n",
                            factorySounds()[a].path.c_str(), factorySounds()[b].path.c_str(), distance, course);
                EXPECT_GT(course, kSpectralMargin) << factorySounds()[a].path << " and " << factorySounds()[b].path;
            }
        }
        std::printf("  %-34s nearest %-34s %5.2f dB\n", factorySounds()[a].path.c_str(), factorySounds()[nearest].path.c_str(),
                    closest);
    }
}

// The effect build's presets make no sound of their own: they play what comes in, with no note.
TEST(FactoryStore, EveryInputPresetPlaysTheToneAtItsInputWithoutANote) {
    ASSERT_GE(factorySounds().size(), 24u);
    testsupport::ScopedRegistry installation(factoryStore());
    int played = 0;
    for (const Rendering& sound : factorySounds()) {
        if (!sound.playsInput) continue;
        SCOPED_TRACE(sound.path);
        ++played;
        const double toneRms = rmsBetween(sound, kToneStart, kToneEnd);
        std::printf("  %-34s before %6.1f  tone %6.1f  last 0.25 s %6.1f dBFS\n", sound.path.c_str(),
                    20.0 * std::log10(std::max(rmsBetween(sound, 0.0, kToneStart), 1e-12)),
                    20.0 * std::log10(std::max(toneRms, 1e-12)),
                    20.0 * std::log10(std::max(rmsBetween(sound, kToneSeconds - 0.25, kToneSeconds), 1e-12)));
        // Silence in, silence out; the tone heard at a listening level well below full scale;
        // and once the tone stops, only a tail that dies away.
        EXPECT_LT(rmsBetween(sound, 0.0, kToneStart), 1e-4);
        EXPECT_GT(toneRms, 0.0316);
        EXPECT_LE(peakOf(sound), 0.5);
        EXPECT_LT(rmsBetween(sound, kToneSeconds - 0.25, kToneSeconds), 0.1 * toneRms);
        // Another tone gives another spectrum: the sound follows the input.
        const Rendering higher = renderPreset(0, sound.subBank, sound.preset, sound.path, 3.0 * kToneHz);
        EXPECT_GT(spectralDistance(fingerprint(sound), fingerprint(higher)), kSpectralMargin);
    }
    EXPECT_GE(played, 4);
}

// The sequenced bass strikes its steps without a click: where a step starts after a rest (20 ms
// or more of silence), its first 8 ms move no faster, sample to sample, than twice the fastest
// move of the note from 15 to 60 ms on. A cutoff swept through three octaves within a millisecond
// made the resonant filter ring out a click there, up to five times as fast as the note (0.95 now).
TEST(FactoryStore, TheSequencedBassStartsItsStepsWithoutAClick) {
    ASSERT_FALSE(factoryStore().empty());
    const testsupport::StoreBank& bank = factoryStore().front();
    int subBank = -1, preset = -1;
    for (std::size_t m = 0; m < bank.subBanks.size(); ++m)
        for (std::size_t k = 0; k < bank.subBanks[m].presets.size(); ++k)
            if (bank.subBanks[m].name == "Sequences" && bank.subBanks[m].presets[k].name == "Bass_Line_Sequence") {
                subBank = static_cast<int>(m);
                preset = static_cast<int>(k);
            }
    ASSERT_GE(preset, 0);
    testsupport::ScopedRegistry installation(factoryStore());
    const Rendering sound = renderPreset(0, subBank, preset, "Sequences/Bass_Line_Sequence");
    ASSERT_TRUE(sound.loaded);
    const std::vector<float>& x = sound.left;
    const auto fastestMove = [&](std::size_t from, std::size_t to) {
        float fastest = 0.0f;
        for (std::size_t i = std::max<std::size_t>(from, 1); i < std::min(to, x.size()); ++i)
            fastest = std::max(fastest, std::fabs(x[i] - x[i - 1]));
        return fastest;
    };
    const auto ms = [](double milliseconds) { return static_cast<std::size_t>(milliseconds * kRate / 1000.0); };
    int onsets = 0;
    double steepest = 0.0;
    std::size_t silent = 0;
    for (std::size_t i = 0; i + ms(60) < x.size(); ++i) {
        if (std::fabs(x[i]) < 1e-4f) {
            ++silent;
            continue;
        }
        if (silent >= ms(20)) {
            ++onsets;
            const float start = fastestMove(i, i + ms(8));
            const float body = fastestMove(i + ms(15), i + ms(60));
            steepest = std::max(steepest, static_cast<double>(start / body));
            EXPECT_LE(start, 2.0f * body) << "the step at " << static_cast<double>(i) / kRate << " s";
            i += ms(60);
        }
        silent = 0;
    }
    std::printf("  %d steps after a rest, the steepest start %.2f times the note's steepest move\n", onsets, steepest);
    EXPECT_GE(onsets, 4);
}

// The effect build's sub-bank sorts after the others, so the sub-banks keep their numbers: the
// main job's Factory/Keys/Electric_Piano (0, 3, 2) and the preset an instance starts on.
TEST(FactoryStore, TheInputSubBankComesLastAndMovesNoOtherPreset) {
    ASSERT_FALSE(factoryStore().empty());
    const testsupport::StoreBank& bank = factoryStore().front();
    ASSERT_EQ(bank.subBanks.size(), 11u);
    EXPECT_EQ(bank.subBanks[10].name, kInputSubBank);
    EXPECT_EQ(bank.subBanks[3].name, "Keys");
    EXPECT_EQ(bank.subBanks[3].presets[2].name, "Electric_Piano");
    testsupport::ScopedRegistry installation(factoryStore());
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    const trelmon::CTrelmonv::PresetNames startup = testsupport::pluginObject(*host).presets().getLoadedPresetNames();
    EXPECT_EQ(startup.bank, "All");
    EXPECT_EQ(startup.subBank, "Polysynths");
    EXPECT_EQ(startup.preset, "Analog_Brass");
}

}  // namespace

// Each preset file is exactly what the plug-in writes for the program it loads from it: a preset
// selected and saved again through the plug-in comes out byte for byte as the build wrote it.
TEST(FactoryStore, EveryPresetSavedAgainByThePlugInKeepsItsBytes) {
    ASSERT_FALSE(factoryStore().empty());
    testsupport::ScopedRegistry installation(factoryStore());
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
    const testsupport::StoreBank& bank = factoryStore().front();
    for (std::size_t m = 0; m < bank.subBanks.size(); ++m) {
        for (std::size_t k = 0; k < bank.subBanks[m].presets.size(); ++k) {
            const testsupport::StorePreset& preset = bank.subBanks[m].presets[k];
            SCOPED_TRACE(bank.subBanks[m].name + "/" + preset.name);
            ASSERT_EQ(plugin.selectPreset(0, static_cast<int>(m), static_cast<int>(k)), 0);
            ASSERT_EQ(plugin.writeParametresFile(), 0);
            const fs::path file = installation.storeFolder() / "P0" / ("B" + std::to_string(m)) /
                                  ("I" + std::to_string(k)) / "Parametres";
            EXPECT_EQ(testsupport::readFile(file), preset.parametres);
        }
    }
}
