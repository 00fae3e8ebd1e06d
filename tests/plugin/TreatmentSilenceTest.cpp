// [Treatments] The effect build's presets make no sound of their own: every preset of the
// Treatments sub-bank, loaded into "Trelmonv Efx" as a host loads it and sent notes with nothing
// at its audio input, renders exact zeros. Filter_Sweep, whose LFO moves the cutoff, still sweeps
// what comes in: white noise at its input comes out bright and dull in turn, once every two
// seconds.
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
#include "Spectrum.h"
#include "TestSupport.h"
#include "VstHost.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kBlock = 512;

// The phrase the renderer plays: a rising line, then a held chord.
constexpr testsupport::PhraseEvent kPhrase[] = {
    {0.25, 0x90, 48, 100}, {0.70, 0x80, 48, 0},  {0.75, 0x90, 51, 90},  {1.20, 0x80, 51, 0},
    {1.25, 0x90, 55, 95},  {1.70, 0x80, 55, 0},  {1.75, 0x90, 58, 85},  {2.20, 0x80, 58, 0},
    {2.25, 0x90, 60, 110}, {3.15, 0x80, 60, 0},  {3.25, 0x90, 48, 90},  {3.25, 0x90, 55, 80},
    {3.25, 0x90, 63, 85},  {3.25, 0x90, 67, 80}, {5.25, 0x80, 48, 0},   {5.25, 0x80, 55, 0},
    {5.25, 0x80, 63, 0},   {5.25, 0x80, 67, 0},
};
constexpr double kPhraseSeconds = 5.5;

class TreatmentSilence : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(store_.empty());
        const auto& subBanks = store_.front().subBanks;
        const auto treatments = std::find_if(subBanks.begin(), subBanks.end(), [](const testsupport::StoreSubBank& s) {
            return s.name == "Treatments";
        });
        ASSERT_NE(treatments, subBanks.end());
        subBank_ = static_cast<int>(treatments - subBanks.begin());
        for (const auto& preset : treatments->presets) presets_.push_back(preset.name);
        ASSERT_TRUE(library_.load(testsupport::pluginPath("Trelmonv Efx"))) << library_.error();
    }

    // A fresh instance with the preset selected as a host's MIDI selects it.
    std::unique_ptr<trelmon::vsthost::HostedPlugin> load(int program) const {
        auto host = testsupport::startOffline(library_, static_cast<float>(kRate), kBlock);
        if (!host) return host;
        testsupport::selectPreset(*host, 0, subBank_, program);
        return host;
    }
    int programOf(const std::string& preset) const {
        const auto found = std::find(presets_.begin(), presets_.end(), preset);
        return found == presets_.end() ? -1 : static_cast<int>(found - presets_.begin());
    }

    const std::vector<testsupport::StoreBank> store_ = factorytest::readFactoryStore();
    testsupport::ScopedRegistry installation_{store_};
    trelmon::vsthost::PluginLibrary library_;
    int subBank_ = -1;
    std::vector<std::string> presets_;
};

TEST_F(TreatmentSilence, NotesWithoutInputRenderExactZerosAndFilterSweepStillSweeps) {
    ASSERT_GE(presets_.size(), 6u);
    for (std::size_t program = 0; program < presets_.size(); ++program) {
        SCOPED_TRACE(presets_[program]);
        auto host = load(static_cast<int>(program));
        ASSERT_TRUE(host);
        ASSERT_EQ(testsupport::loadedLocation(*host), "Factory/Treatments/" + presets_[program]);
        const testsupport::StereoSound out = testsupport::playPhrase(
            *host, kPhrase, static_cast<int>(kPhraseSeconds * kRate), static_cast<float>(kRate), kBlock);
        std::size_t sounding = 0;
        for (std::size_t i = 0; i < out.left.size(); ++i)
            if (out.left[i] != 0.0f || out.right[i] != 0.0f) ++sounding;
        EXPECT_EQ(sounding, 0u) << "frames that are not silent; the first at "
                                << (std::find_if(out.left.begin(), out.left.end(), [](float v) { return v != 0.0f; }) -
                                    out.left.begin()) / kRate
                                << " s";
    }

    // White noise at the input, no note; how much of the output lies above 1 kHz, in dB of the
    // whole, frame by frame (50 ms).
    const int sweep = programOf("Filter_Sweep");
    ASSERT_GE(sweep, 0);
    auto host = load(sweep);
    ASSERT_TRUE(host);
    constexpr double kSeconds = 6.5;
    std::uint32_t state = 12345u;
    const testsupport::StereoSound out = testsupport::playPhrase(
        *host, {}, static_cast<int>(kSeconds * kRate), static_cast<float>(kRate), kBlock, [&](int) {
            state ^= state << 13;
            state ^= state >> 17;
            state ^= state << 5;
            return static_cast<float>(0.25 * (static_cast<double>(state) / 2147483648.0 - 1.0));
        });
    constexpr std::size_t kFrame = 2205;
    testsupport::PowerSpectrum spectrum(kFrame);
    std::vector<double> frame(kFrame), power;
    std::vector<double> brightness;  // per frame
    for (std::size_t begin = 0; begin + kFrame <= out.left.size(); begin += kFrame) {
        std::copy(out.left.begin() + static_cast<std::ptrdiff_t>(begin),
                  out.left.begin() + static_cast<std::ptrdiff_t>(begin + kFrame), frame.begin());
        spectrum.compute(frame, power);
        double high = 1e-30, all = 1e-30;
        for (std::size_t k = 1; k < power.size(); ++k) {
            all += power[k];
            if (static_cast<double>(k) * kRate / static_cast<double>(kFrame) >= 1000.0) high += power[k];
        }
        brightness.push_back(10.0 * std::log10(high / all));
    }
    // After the first half second: how far the brightness swings, and the lag at which its
    // course best matches itself, which is the sweep's period.
    const std::vector<double> course(brightness.begin() + static_cast<std::ptrdiff_t>(0.5 * kRate / kFrame),
                                     brightness.end());
    const auto [dullest, brightest] = std::minmax_element(course.begin(), course.end());
    double mean = 0.0;
    for (double b : course) mean += b / static_cast<double>(course.size());
    double bestMatch = -1e300;
    std::size_t period = 0;
    const auto framesOf = [](double seconds) { return static_cast<std::size_t>(seconds * kRate / kFrame); };
    for (std::size_t lag = framesOf(1.0); lag <= framesOf(3.0); ++lag) {
        double match = 0.0;
        for (std::size_t i = 0; i + lag < course.size(); ++i) match += (course[i] - mean) * (course[i + lag] - mean);
        match /= static_cast<double>(course.size() - lag);
        if (match > bestMatch) {
            bestMatch = match;
            period = lag;
        }
    }
    std::printf("  Filter_Sweep on white noise: a period of %.2f s, a swing of %.1f dB above 1 kHz\n",
                static_cast<double>(period) * kFrame / kRate, *brightest - *dullest);
    EXPECT_NEAR(static_cast<double>(period) * kFrame / kRate, 2.0, 0.1);
    EXPECT_GT(*brightest - *dullest, 20.0);
}

}  // namespace
