// [TrelmonvEditor] threads: an audio thread plays notes and makes MIDI-driven parameter changes
// while a host thread automates parameters, and the GUI thread opens, idles and closes the editor
// in a headless window. The ThreadSanitizer pass runs it.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "HeadlessWindow.h"
#include "InProcessPlugin.h"

TEST(EditorThreads, ParameterChangesAndNotesFromOtherThreadsWhileTheEditorOpensIdlesAndCloses) {
    testsupport::ScopedRegistry registry;
    trelmon::gui::setBackend(trelmon::gui::Backend::Headless);
    auto host = testsupport::createInProcess();
    ASSERT_TRUE(host);
    trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
    trelmon::gui::HeadlessParent parent;
    std::atomic<bool> done{false};

    std::thread audio([&] {
        std::vector<float> left(64), right(64);
        float* outputs[] = {left.data(), right.data()};
        float* inputs[] = {left.data(), right.data()};
        for (int block = 0; !done.load(); ++block) {
            plugin.playNote(48 + block % 24, block % 2 ? 0 : 100, 0);
            plugin.setParameter(block % 100, static_cast<float>(block % 10) / 10.0f);
            host->processReplacing(inputs, outputs, 64);
        }
        plugin.playNote(-1, 0, 0);
    });
    std::thread automation([&] {
        for (int i = 0; !done.load(); ++i) {
            plugin.setParameter(20 + i % 40, static_cast<float>(i % 7) / 7.0f);
            plugin.setParameter(trelmon::kCommandViewMode0 + i % 3, 1.0f);
        }
    });

    for (int round = 0; round < 6; ++round) {
        ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, &parent), 1);
        for (int pass = 0; pass < 5; ++pass) {
            host->dispatch(effEditIdle);
            plugin.setParameter(trelmon::kCommandHeightUp, 1.0f);
        }
        host->dispatch(effEditClose);
    }
    done.store(true);
    audio.join();
    automation.join();
    trelmon::gui::setBackend(trelmon::gui::Backend::X11);
}
