// Chunk restores with hostile values, effSetProgram, preset loads on the GUI side and MIDI program
// changes on the audio thread, while a host thread reads every parameter and its texts through
// the dispatcher with buffers of the VST 2 length: each value read is one the parameter held
// before or after a change, in range, and no text passes 8 characters and its terminator.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "InProcessPlugin.h"
#include "ProgramChunkBuilder.h"
#include "TestSupport.h"

namespace {

using P = trelmon::ParamId;

constexpr int kHostParameters = trelmon::kHostParameterCount;

// Presets whose files hold what no editor would write: values far outside, a sync output as a
// cord, curve points beyond the curve's range.
std::string hostilePreset(const char* width) {
    return std::string("Nom du fichier      : x\nWIDTH_OSC2 ") + width +
           "\nFINE_TUNE_OSC2 -7.5\nAMOUNT_FM1_OSC2 3\nIN_FM1_OSC2 OUTPUT_SYNCHRO_OSC2\nRESONANCE_FILTER 1e30\n"
           "SYNCHRO_SEQUENCEUR 1\nAMOUNT_FM_SEQUENCEUR 0.5\nCOURBE1_TRACKING 3 1e30 -1e30 5\n";
}

std::vector<unsigned char> hostileChunk(float big, char name) {
    std::array<float, trelmon::kRecordCurvePoints> curve{};
    curve.fill(-big);
    return testsupport::ProgramChunkBuilder{{P::WidthOsc1, big},
                                            {P::FineTuneOsc1, -big},
                                            {P::CoarseTuneOsc1, std::numeric_limits<float>::quiet_NaN()},
                                            {P::FineTuneFilter, big},
                                            {P::AmountPanMixer, -big},
                                            {P::VolumeGeneral, big},
                                            {P::TuneGeneral, std::numeric_limits<float>::infinity()},
                                            {P::InFm1Osc1, 1e9f},
                                            {P::InFm1Osc2, 17.5f},
                                            {P::InFm2Osc2, testsupport::cableFrom(trelmon::OUTPUT_SYNCHRO_OSC2)},
                                            {P::NbrVoices, big},
                                            {P::MidiChannel, 17.0f},
                                            {P::SynchroSequenceur, 1.0f},
                                            {P::AmountFmSequenceur, 0.5f}}
        .curve(1, curve)
        .name(std::string(47, name))
        .location(std::string(63, 'L'))
        .bytes();
}

TEST(ProgramPublishThreads, ReadersSeeOldOrNewValuesInRangeAndTextsWithinTheVst2Length) {
    testsupport::ScopedRegistry registry(std::vector<testsupport::StoreBank>{
        {"User", false, {{"Keys", {{"a", hostilePreset("1e30")}, {"b", hostilePreset("-1e30")}}}}},
    });
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    host->dispatch(effMainsChanged, 0, 1);
    trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
    std::vector<std::vector<unsigned char>> chunks = {hostileChunk(1e30f, 'A'), hostileChunk(3.0f, 'B')};
    std::vector<unsigned char> nanFilled(trelmon::kProgramRecordSize, 0xFF);
    const float version = 1.0f;
    std::memcpy(nanFilled.data(), &version, sizeof version);
    chunks.push_back(nanFilled);
    auto restore = [&](std::vector<unsigned char>& chunk) {
        return host->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data());
    };

    // What each parameter may hold: its value now and after each change the threads make.
    std::array<std::set<float>, kHostParameters> allowed;
    auto allowCurrent = [&] {
        for (int id = 0; id < kHostParameters; ++id) allowed[static_cast<std::size_t>(id)].insert(plugin.getParameter(id));
    };
    allowCurrent();
    for (std::vector<unsigned char>& chunk : chunks) {
        ASSERT_EQ(restore(chunk), 0);
        allowCurrent();
    }
    for (int preset : {0, 1}) {
        ASSERT_EQ(plugin.selectPresetInSubBank(preset), 0);
        allowCurrent();
    }
    while (!plugin.presets().readAheadSettled()) std::this_thread::yield();

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<long> outOfRange{0};
    std::atomic<long> neitherOldNorNew{0};
    std::atomic<long> overLength{0};
    std::thread reader([&] {
        // A 9-byte buffer of the VST 2 length at the front of a larger one whose rest must stay.
        constexpr std::size_t kLength = kVstMaxParamStrLen + 1;
        char buffer[64];
        while (!stop.load()) {
            for (int id = 0; id < kHostParameters; ++id) {
                const float value = host->getParameter(id);
                if (!(value >= 0.0f && value <= 1.0f)) outOfRange.fetch_add(1);
                if (!allowed[static_cast<std::size_t>(id)].contains(value)) neitherOldNorNew.fetch_add(1);
                for (VstInt32 opcode : {effGetParamDisplay, effGetParamLabel, effGetParamName}) {
                    std::memset(buffer, 0x5A, sizeof buffer);
                    host->dispatch(opcode, id, 0, buffer);
                    bool whole = ::strnlen(buffer, kLength) < kLength;
                    for (std::size_t b = kLength; b < sizeof buffer; ++b) whole = whole && buffer[b] == 0x5A;
                    if (!whole) overLength.fetch_add(1);
                }
            }
            reads.fetch_add(kHostParameters);
        }
    });
    std::thread audio([&] {
        std::vector<float> left(128), right(128);
        float* outputs[2] = {left.data(), right.data()};
        for (int n = 0; !stop.load(); ++n) {
            host->sendMidi({{0, 0xC0, static_cast<unsigned char>(n % 2), 0}});
            host->processReplacing(nullptr, outputs, 128);
        }
    });
    std::thread gui([&] {
        for (int i = 0; i < 30; ++i) plugin.selectPresetInSubBank(i % 2);
    });
    std::thread restorer([&] {
        for (int i = 0; i < 60; ++i) {
            EXPECT_EQ(restore(chunks[static_cast<std::size_t>(i % chunks.size())]), 0);
            host->dispatch(effSetProgram, 0, 0);
        }
    });
    restorer.join();
    gui.join();
    stop.store(true);
    reader.join();
    audio.join();

    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(outOfRange.load(), 0);
    EXPECT_EQ(neitherOldNorNew.load(), 0);
    EXPECT_EQ(overLength.load(), 0);
}

}  // namespace
