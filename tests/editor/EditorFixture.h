// An instrument built in the test's process, hosted through the project's VST 2 host, with its
// editor opened in a headless window, the editor clock in the test's hands and row-coded skins.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "AFrame.h"
#include "EditorTestSupport.h"
#include "HeadlessWindow.h"
#include "InProcessPlugin.h"
#include "StoreSettings.h"
#include "TrelmonPanel.h"

namespace trelmon {

class EditorFixture : public ::testing::Test {
protected:
    static constexpr VstInt32 kWheelIndex = 0x73744341;  // "stCA"
    static constexpr VstIntPtr kWheelValue = 0x57686565;  // "Whee"

    EditorFixture() { gui::setBackend(gui::Backend::Headless); }
    ~EditorFixture() override {
        host.reset();
        gui::setBackend(gui::Backend::X11);
    }

    void create(vsthost::HostOptions options = {}) { host = testsupport::createInProcess(std::move(options)); }
    trelmon::CTrelmonv& plugin() { return testsupport::pluginObject(*host); }
    TrelmonvEditor& editor() { return *plugin().trelmonvEditor(); }
    bool open() { return host->dispatch(effEditOpen, 0, 0, &parent) == 1; }
    void close() { host->dispatch(effEditClose); }
    void idle(int milliseconds = 100) {
        clock.advance(milliseconds);
        host->dispatch(effEditIdle);
    }
    ERect rect() {
        ERect* r = nullptr;
        host->dispatch(effEditGetRect, 0, 0, &r);
        return r ? *r : ERect{};
    }
    gui::HeadlessWindow& window() { return *parent.child(); }
    int scroll() { return editor().frameView()->scroll(); }
    // The skin and bitmap row shown at a window point.
    std::pair<int, int> shownAt(int x, int y) { return testsupport::ScopedTestSkins::decode(window().pixel(x, y)); }
    static void store(trelmon::SettingValue setting, std::uint32_t value) { trelmon::writeSettingDword(setting, 0, value); }

    testsupport::ScopedRegistry registry;
    testsupport::ManualEditorClock clock;
    testsupport::ScopedTestSkins skins;
    gui::HeadlessParent parent;
    std::unique_ptr<vsthost::HostedPlugin> host;
};

}  // namespace trelmon
