// Preset loads by MIDI program change on the audio thread while the GUI thread selects, saves and
// makes presets, another thread restores chunks, and a second instance changes the store. Run
// under ThreadSanitizer in CI: the store lock is the only lock the audio thread takes.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include "InProcessPlugin.h"
#include "ProgramChunkBuilder.h"
#include "TestSupport.h"

namespace {

// Builds a preset file whose WIDTH_OSC2 line reads 0.k, so each preset in the store has its own
// value; for example, marked(3) gives WIDTH_OSC2 0.3.
std::string marked(int k) {
    return "Nom du fichier      : x\nWIDTH_OSC2 0." + std::to_string(k) + "\n";
}

TEST(PresetThreads, ProgramChangesLoadOnTheAudioThreadWhileTheGuiSavesAndSelects) {
    // User/Keys holds a to d and User/Pads holds p, so program numbers 0 to 3 from the audio
    // thread each name a preset in Keys.
    testsupport::ScopedRegistry registry(std::vector<testsupport::StoreBank>{
        {"User", false, {{"Keys", {{"a", marked(1)}, {"b", marked(2)}, {"c", marked(3)}, {"d", marked(4)}}},
                         {"Pads", {{"p", marked(5)}}}}},
    });
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    host->dispatch(effMainsChanged, 0, 1);
    trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
    // Starts on the first preset, so later sub-bank selects and program changes move away from a
    // known place.
    ASSERT_EQ(plugin.selectPreset(0, 0, 0), 0);
    // A second instance on the same store, whose saves and deletes change the store under the
    // first one.
    auto neighbour = std::make_unique<trelmon::CTrelmonv>(&plugintest::quietHost);

    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> left(128), right(128);
        float* outputs[2] = {left.data(), right.data()};
        int n = 0;
        while (!stop.load()) {
            // Cycles programs 0, 1, 2, 3 block by block, each followed by a note whose note off
            // comes 64 samples in, so every block renders sound after its load.
            const auto program = static_cast<unsigned char>(n % 4);
            host->sendMidi({{0, 0xC0, program, 0}, {0, 0x90, 60, 100}, {64, 0x80, 60, 0}});
            host->processReplacing(nullptr, outputs, 128);
            for (std::size_t i = 0; i < left.size(); ++i)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i])) finite.store(false);
            blocks.store(++n);
        }
    });
    std::thread gui([&] {
        for (int i = 0; i < 40; ++i) {
            plugin.selectPresetInSubBank(i % 4);
            plugin.setParameter(trelmon::ParamId::WidthOsc2, static_cast<float>(i % 10) / 10.0f);
            plugin.writeParametresFile();
            const trelmon::CTrelmonv::PresetNames names = plugin.getPresetNames();
            EXPECT_FALSE(names.preset.empty());
            // Fires for i = 5, 15, 25 and 35, so four new presets are saved while loads run.
            if (i % 10 == 5) plugin.saveAsNewPreset(0, 1);
            void* data = nullptr;
            // The chunk is not checked; reading it only has to overlap the restores.
            plugin.getChunk(&data, false);
        }
    });
    std::thread restorer([&] {
        for (int i = 0; i < 40; ++i) {
            // Each restore names User/Keys/c as its place, a preset the audio thread also loads.
            std::vector<unsigned char> chunk = testsupport::ProgramChunkBuilder{{trelmon::ParamId::WidthOsc2, 0.25f},
                                                                                {trelmon::ParamId::InstrumentMenu, 0.5f}}
                                                   .location("User/Keys/c")
                                                   .bytes();
            plugin.setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false);
        }
    });
    std::thread store([&] {
        for (int i = 0; i < 10; ++i) {
            // Bank 0, sub-bank 1, preset 0 is User/Pads/p, the one sub-bank the audio thread never
            // loads.
            neighbour->selectPreset(0, 1, 0);
            neighbour->saveAsNewPreset(0, 1);
            // Removes the preset it just saved, so each pass changes the store twice.
            neighbour->deletePreset(0, 1, neighbour->getCurrentPreset());
        }
    });
    // The audio thread stops only after the other three finish, so its loads overlap every one of
    // their changes.
    gui.join();
    restorer.join();
    store.join();
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_TRUE(finite.load());

    // Whatever came last, the place and its names agree once every thread is done.
    ASSERT_EQ(plugin.selectPresetInSubBank(1), 0);
    const trelmon::CTrelmonv::PresetNames names = plugin.getPresetNames();
    // Whichever thread wrote last, the reported names must match those found at the current
    // indices.
    EXPECT_EQ(names.preset, plugin.getPresetName(plugin.getCurrentPreset(), -1, -1));
    EXPECT_EQ(names.subBank, plugin.getSubBankName(plugin.getCurrentSubBank(), -1));
    neighbour.reset();
}

}  // namespace
