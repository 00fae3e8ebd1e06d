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

std::vector<StoreBank> onePreset() {
    return {{"Factory", true, {{"Basses", {{"Deep", ""}}}}}};
}

// Runs the creation in an installation of its own, whose store holds no preset when asked.
bool createsInStore(bool withoutPresets, const std::function<bool()>& create) {
    ScopedRegistry store(withoutPresets ? std::vector<StoreBank>{} : onePreset());
    return create();
}

bool createsInProcess() {
    return testsupport::createInProcess() != nullptr;
}

TEST(ConstructionRefusalDeathTest, AStoreWithoutPresetsRefusesThisAndEveryLaterInstance) {
    inChildProcess([] {
        if (!createsInStore(false, createsInProcess)) return 1;  // the store works
        if (createsInStore(true, createsInProcess)) return 2;
        if (!trelmon::CTrelmonv::refused()) return 3;
        if (createsInStore(false, createsInProcess)) return 4;  // the cause is gone: still refused
        return 0;
    });
    EXPECT_FALSE(trelmon::CTrelmonv::refused());  // the parent is untouched
}

// One damaged preset file is no missing installation: the instance starts with the program it has.
TEST(ConstructionRefusalDeathTest, AMissingStartupPresetFileDoesNotRefuse) {
    inChildProcess([] {
        ScopedRegistry store(onePreset());
        std::filesystem::remove(store.storeFolder() / "P0/B0/I0/Parametres");
        if (!createsInProcess()) return 1;
        return trelmon::CTrelmonv::refused() ? 2 : 0;
    });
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
