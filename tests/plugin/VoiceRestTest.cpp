// Voice 0 rests once every voice has been silent for a while, and its modules restart from their
// idle state at the next note: the next phrase cannot come out sample for sample as when voice 0
// ran on (its filter starts from zero, its oscillators from a start phase), but it must sound
// the same by level and spectrum.
#include <gtest/gtest.h>

#include <cstdio>

#include "FactoryStoreReader.h"
#include "InProcessPlugin.h"
#include "SoundCheck.h"

namespace {

namespace soundcheck = trelmon::soundcheck;

struct Instance {
    std::unique_ptr<trelmon::vsthost::HostedPlugin> host = testsupport::createInProcess();
    trelmon::SynthEngine& engine() { return testsupport::pluginObject(*host).engine(); }
};

TEST(VoiceRest, APhraseAfterALongSilenceSoundsAsWhenVoiceZeroRanOn) {
    testsupport::ScopedRegistry installation(factorytest::readFactoryStore());
    Instance resting, running;
    ASSERT_TRUE(resting.host && running.host);
    for (Instance* instance : {&resting, &running}) {
        soundcheck::startPlaying(*instance->host);
        soundcheck::loadFullPatch(*instance->host);
    }
    running.engine().setSilenceSkipping(false);

    // The phrase, its releases, and more than the five seconds of silence after which voice 0
    // rests.
    constexpr double kFirstSeconds = 10.0;
    const soundcheck::Rendering firstResting = soundcheck::play(*resting.host, kFirstSeconds);
    const soundcheck::Rendering firstRunning = soundcheck::play(*running.host, kFirstSeconds);
    EXPECT_EQ(resting.engine().voiceStateOf(0), trelmon::kVoiceIdle);
    EXPECT_EQ(running.engine().voiceStateOf(0), trelmon::kVoiceActive);
    // The VCA that gates voice 0 is shut exactly, so its rest changes nothing that is heard.
    for (std::size_t i = 0; i < firstRunning.left.size(); ++i) {
        ASSERT_EQ(firstResting.left[i], firstRunning.left[i]) << "at frame " << i;
        ASSERT_EQ(firstResting.right[i], firstRunning.right[i]) << "at frame " << i;
    }

    constexpr double kSecondSeconds = 5.0;
    const soundcheck::Rendering secondResting = soundcheck::play(*resting.host, kSecondSeconds);
    const soundcheck::Rendering secondRunning = soundcheck::play(*running.host, kSecondSeconds);
    const soundcheck::Comparison difference = soundcheck::compare(secondRunning, secondResting);
    std::printf("second phrase after a rest: largest sample difference %.3g over %.1f s, level %.4f dB, "
                "largest third-octave band %.4f dB\n",
                difference.largestSampleDifference, soundcheck::kExactSeconds, difference.levelDifferenceDb,
                difference.largestBandDifferenceDb);
    EXPECT_LE(difference.levelDifferenceDb, soundcheck::kLevelToleranceDb);
    // Voice 0's own restart (its filter from zero, its oscillators from a start phase instead of
    // where they ran to, the jitter sequence where it stopped) moves the bands by about 0.17 dB
    // here: within what two builds of the same sound may differ by.
    EXPECT_LE(difference.largestBandDifferenceDb, soundcheck::kBandToleranceDb);
}

}  // namespace
