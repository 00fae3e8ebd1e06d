// A construction that fails refuses its instance and every later one in the process, even once
// the cause is gone. The refusal is process-wide and never lowered, so each case runs in a child
// process of its own; the child's exit code says which expectation failed (0: all held).
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "InProcessPlugin.h"
#include "MessageBox.h"
#include "TestSupport.h"
#include "VstHost.h"

namespace {

using testsupport::ScopedRegistry;
using testsupport::StoreBank;

// Runs the body in a child process and expects it to end with code 0.
void inChildProcess(const std::function<int()>& body) {
    EXPECT_EXIT(std::_Exit(body()), ::testing::ExitedWithCode(0), "");
}

std::vector<StoreBank> withoutFirstPresetFile() {
    return {{"Factory", true, {{"Basses", {{"Deep", ""}}}}}};
}

// Runs the creation in a store of its own; the preset file of bank 0, sub-bank 0, preset 0 is
// removed first when asked.
bool createsInStore(bool breakFirstPreset, const std::function<bool()>& create) {
    ScopedRegistry store(withoutFirstPresetFile());
    if (breakFirstPreset) std::filesystem::remove(store.storeFolder() / "P0/B0/I0/Parametres");
    return create();
}

bool createsInProcess() {
    return testsupport::createInProcess() != nullptr;
}

TEST(ConstructionRefusalDeathTest, AMissingStartupPresetRefusesThisAndEveryLaterInstance) {
    inChildProcess([] {
        if (!createsInStore(false, createsInProcess)) return 1;  // the store works
        if (createsInStore(true, createsInProcess)) return 2;
        if (!trelmon::CTrelmonv::refused()) return 3;
        if (createsInStore(false, createsInProcess)) return 4;  // the cause is gone: still refused
        return 0;
    });
    EXPECT_FALSE(trelmon::CTrelmonv::refused());  // the parent is untouched
}

TEST(ConstructionRefusalDeathTest, NoInstallationOrAnEmptyStoreRefuses) {
    inChildProcess([] {
        ScopedRegistry registryOnly(testsupport::kRegistryOnly);
        int boxes = 0;
        trelmon::msgbox::setSink([&boxes](const trelmon::msgbox::MessageBoxRequest&) {
            ++boxes;
            return trelmon::msgbox::kNotShown;
        });
        if (createsInProcess()) return 1;
        trelmon::msgbox::setSink({});
        return boxes > 0 ? 0 : 2;  // the user is told the instrument is not installed
    });
    inChildProcess([] {
        ScopedRegistry empty(std::vector<StoreBank>{});
        if (createsInProcess()) return 1;
        return empty.boxes().empty() ? 0 : 2;  // an empty store is no installation fault
    });
}

TEST(ConstructionRefusalDeathTest, EachLoadedLibraryKeepsItsOwnRefusal) {
    inChildProcess([] {
        trelmon::vsthost::PluginLibrary instrument;
        trelmon::vsthost::PluginLibrary effect;
        if (!instrument.load(testsupport::pluginPath("Trelmon V"))) return 1;
        if (!effect.load(testsupport::pluginPath("Trelmonv Efx"))) return 2;
        auto createsWith = [](trelmon::vsthost::PluginLibrary& library) {
            return [&library] { return trelmon::vsthost::HostedPlugin::create(library) != nullptr; };
        };
        if (createsInStore(true, createsWith(instrument))) return 3;
        if (createsInStore(false, createsWith(instrument))) return 4;
        // The effect build is another library with its own process-wide state.
        if (!createsInStore(false, createsWith(effect))) return 5;
        return 0;
    });
}

}  // namespace
