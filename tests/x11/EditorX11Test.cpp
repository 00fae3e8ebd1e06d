// [TrelmonvEditor] the built libraries open their editors in X11 windows, as a host sees them:
// the project's VST 2 host loads the library, and the test makes the host's window.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "EditorTestSupport.h"
#include "StoreSettings.h"
#include "TestSupport.h"
#include "VstHost.h"

namespace trelmon {

namespace {

// Loads the instrument and effect libraries through the project's VST 2 host and drives their
// editors against X11 parent windows the test creates. The `load` helper stops the test if a
// library or its plug-in cannot be created. `editorRect` reads the size the editor reports.
// `idlePasses` syncs the parent and waits 60 ms before each idle call. The first test opens both
// editors in one process for two rounds, checks their sizes and the captured child window, then
// closes them; the others open against a null or unknown parent, or close after the parent window
// is gone.
const std::string kInstrument = std::string(TRELMON_PLUGIN_DIR) + "/Trelmon V.so";
const std::string kEffect = std::string(TRELMON_PLUGIN_DIR) + "/Trelmonv Efx.so";

ERect editorRect(vsthost::HostedPlugin& plugin) {
    ERect* r = nullptr;
    // The editor hands back its rect through the pointer argument; if it leaves that pointer null,
    // a zeroed rect is returned, so the size checks fail instead of reading through null.
    plugin.dispatch(effEditGetRect, 0, 0, &r);
    return r ? *r : ERect{};
}

// Idle passes as a host makes them, far enough apart for the editor's 50 ms gate.
void idlePasses(vsthost::HostedPlugin& plugin, testsupport::X11TestWindow& parent, int passes) {
    for (int i = 0; i < passes; ++i) {
        parent.sync();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        plugin.dispatch(effEditIdle);
    }
}

struct Loaded {
    vsthost::PluginLibrary library;
    std::unique_ptr<vsthost::HostedPlugin> plugin;
};

void load(Loaded& loaded, const std::string& path) {
    ASSERT_TRUE(loaded.library.load(path)) << loaded.library.error();
    loaded.plugin = vsthost::HostedPlugin::create(loaded.library);
    ASSERT_TRUE(loaded.plugin) << path;
}

}  // namespace

TEST(EditorX11, BothLibrariesOpenIdleCloseAndReopenTheirEditorsInOneProcess) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::ScopedRegistry registry;
    trelmon::writeSettingDword(trelmon::SettingValue::Page, 0, 1);  // the lower panels
    Loaded instrument, effect;
    load(instrument, kInstrument);
    load(effect, kEffect);
    testsupport::X11TestWindow firstParent(920, 1120), secondParent(920, 1120);
    ASSERT_TRUE(firstParent.isValid() && secondParent.isValid());

    // The second round reopens both editors after a close in the same process, with both libraries
    // still loaded side by side.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(instrument.plugin->dispatch(effEditOpen, 0, 0, firstParent.parentHandle()), 1);
        ASSERT_EQ(effect.plugin->dispatch(effEditOpen, 0, 0, secondParent.parentHandle()), 1);
        // Each editor must report 920 by 527, even though its parent window is 1120 tall.
        for (auto* loaded : {&instrument, &effect}) {
            const ERect r = editorRect(*loaded->plugin);
            EXPECT_EQ(r.right - r.left, 920);
            EXPECT_EQ(r.bottom - r.top, 527);
        }
        idlePasses(*instrument.plugin, firstParent, 3);
        idlePasses(*effect.plugin, secondParent, 3);
        ASSERT_EQ(firstParent.children().size(), 1u);
        ASSERT_EQ(secondParent.children().size(), 1u);
        int width = 0, height = 0;
        // Only the instrument's child window is captured; a full capture holds 920 × 527 = 484,840
        // pixels.
        const std::vector<std::uint32_t> pixels = firstParent.capture(firstParent.children()[0], width, height);
        EXPECT_EQ(width, 920);
        EXPECT_EQ(height, 527);
        EXPECT_EQ(pixels.size(), 920u * 527u);
        instrument.plugin->dispatch(effEditClose);
        effect.plugin->dispatch(effEditClose);
        firstParent.sync();
        // Only the first parent is checked after close; the effect's window is not counted here.
        EXPECT_TRUE(firstParent.children().empty()) << "close takes the child window down";
    }
}

TEST(EditorX11, AParentThatIsNoWindowAnswersZeroWithoutHarm) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::ScopedRegistry registry;
    Loaded instrument;
    load(instrument, kInstrument);
    // A null parent has no window to open into, so the open answers 0.
    EXPECT_EQ(instrument.plugin->dispatch(effEditOpen, 0, 0, nullptr), 0);
    // An id the server never gave out: the error comes back for that request alone.
    EXPECT_EQ(instrument.plugin->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(std::uintptr_t{0x3fffff0})), 0);
    // After two failed opens no editor window exists, and an idle call must still return.
    instrument.plugin->dispatch(effEditIdle);
    testsupport::X11TestWindow parent(920, 600);
    EXPECT_EQ(instrument.plugin->dispatch(effEditOpen, 0, 0, parent.parentHandle()), 1);
    idlePasses(*instrument.plugin, parent, 2);
    instrument.plugin->dispatch(effEditClose);
}

TEST(EditorX11, AHostThatDestroysItsWindowFirstLeavesTheEditorClosable) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::ScopedRegistry registry;
    Loaded instrument;
    load(instrument, kInstrument);
    auto parent = std::make_unique<testsupport::X11TestWindow>(920, 600);
    ASSERT_EQ(instrument.plugin->dispatch(effEditOpen, 0, 0, parent->parentHandle()), 1);
    // The host's window is destroyed while the editor is still open in it; the idle calls and the
    // close that follow must still return.
    parent.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(60));
    instrument.plugin->dispatch(effEditIdle);
    instrument.plugin->dispatch(effEditIdle);
    instrument.plugin->dispatch(effEditClose);
}

}  // namespace trelmon
