// MIDI learn completes on the audio thread while the editor's thread reads and changes the
// controller map: under ThreadSanitizer no race is reported, and afterwards every parameter is
// listed under its own controller only.
#include <gtest/gtest.h>

#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "InProcessPlugin.h"
#include "TestSupport.h"

namespace {

TEST(ControlMapThreads, LearnOnTheAudioThreadWhileTheEditorChangesTheMap) {
    testsupport::ScopedRegistry registry;
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);

    std::atomic<bool> stop{false};
    std::thread audio([&] {
        std::vector<float> left(128), right(128);
        float* outputs[2] = {left.data(), right.data()};
        std::minstd_rand random(11);
        while (!stop.load()) {
            // Controllers 1 to 31: learn takes them, the smoother drives their parameters.
            const auto cc = static_cast<unsigned char>(1 + random() % 31);
            const auto value = static_cast<unsigned char>(random() % 128);
            host->sendMidi({{0, 0xB0, cc, value}, {0, 0xB0, cc, static_cast<unsigned char>(127 - value)}});
            host->processReplacing(nullptr, outputs, 44 + static_cast<int>(random() % 84));
        }
    });

    std::thread gui([&] {
        std::minstd_rand random(12);
        for (int i = 0; i < 4000; ++i) {
            const int parameter = static_cast<int>(random() % 178);
            switch (random() % 8) {
            case 0:
            case 1:
                plugin.startControllerLearn(parameter);
                break;
            case 2:
                plugin.assignController(parameter, static_cast<int>(random() % 129) - 1);
                break;
            case 3:
                plugin.clearController(static_cast<int>(random() % 32));
                break;
            case 4:
                if (random() % 50 == 0) plugin.resetControllerMap();
                if (random() % 10 == 0) plugin.stopControllerLearn();
                break;
            default:
                // The learn window reads the map and the texts while the audio thread writes.
                (void)plugin.controllerOf(parameter);
                (void)plugin.getParameterLongName(parameter);
                (void)plugin.getParameterValueText(parameter);
                break;
            }
        }
    });
    gui.join();
    stop.store(true);
    audio.join();

    // Every parameter stands at most once in its own controller's list and in no other list.
    const trelmon::MidiControlMap& map = plugin.midiControlMap();
    std::vector<std::vector<int>> listings(trelmon::MidiControlMap::kAssignableParameters);
    for (int controller = 0; controller < trelmon::MidiControlMap::kControllers; ++controller)
        for (int entry = 0; entry < trelmon::MidiControlMap::kEntriesPerController; ++entry)
            if (const int parameter = map.parameterAt(controller, entry); parameter != -1) {
                ASSERT_TRUE(trelmon::MidiControlMap::isAssignable(parameter));
                listings[static_cast<std::size_t>(parameter)].push_back(controller);
            }
    int assigned = 0;
    for (int parameter = 0; parameter < trelmon::MidiControlMap::kAssignableParameters; ++parameter) {
        const int controller = map.controllerOf(parameter);
        const std::vector<int>& listedUnder = listings[static_cast<std::size_t>(parameter)];
        EXPECT_LE(listedUnder.size(), 1u) << parameter;
        if (!listedUnder.empty()) {
            EXPECT_EQ(listedUnder.front(), controller) << parameter;
        }
        assigned += controller != -1;
    }
    EXPECT_GT(assigned, 0);  // learn and the editor did assign while the other thread ran

    // With the threads gone, learn completes on the next controller as always.
    plugin.stopControllerLearn();
    plugin.startControllerLearn(trelmon::ParamId::AmountFm3Osc1);
    host->sendMidi({{0, 0xB0, 77, 127}});
    EXPECT_EQ(plugin.controllerOf(trelmon::ParamId::AmountFm3Osc1), 77);
}

}  // namespace
