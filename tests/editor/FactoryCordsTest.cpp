// [Factory presets in the editor] Every factory preset, loaded into an open editor as a host's
// MIDI loads it, shows a cord for every connection it makes: each of its cords runs between two
// jacks of the panel, so the user sees it and can pull it out.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "ACable.h"
#include "ACablePanel.h"
#include "CableConnectionManager.h"
#include "EditorTestSupport.h"
#include "FactoryStoreReader.h"
#include "HeadlessWindow.h"
#include "InProcessPlugin.h"
#include "PanelLayout.h"
#include "PhrasePlayer.h"
#include "TrelmonPanel.h"
#include "TrelmonvEditor.h"

namespace trelmon {

namespace {

class FactoryCords : public ::testing::Test {
protected:
    FactoryCords() { gui::setBackend(gui::Backend::Headless); }
    ~FactoryCords() override {
        host.reset();
        gui::setBackend(gui::Backend::X11);
    }

    // A host block, in which a program change that came before it takes effect.
    void render() {
        std::vector<float> left(64), right(64);
        float* outputs[2] = {left.data(), right.data()};
        host->processReplacing(outputs, outputs, 64);
    }
    // Idle passes far enough apart that the cords are derived from the parameters again.
    void idle() {
        for (int pass = 0; pass < 2; ++pass) {
            clock.advance(600);
            host->dispatch(effEditIdle);
        }
    }

    const std::vector<testsupport::StoreBank> store = factorytest::readFactoryStore();
    testsupport::ScopedRegistry installation{store};
    testsupport::ManualEditorClock clock;
    gui::HeadlessParent parent;
    std::unique_ptr<vsthost::HostedPlugin> host = testsupport::createInProcess();
};

TEST_F(FactoryCords, EveryConnectionOfEveryFactoryPresetIsDrawnBetweenTwoJacks) {
    ASSERT_FALSE(store.empty());
    ASSERT_TRUE(host);
    ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, &parent), 1);
    TrelmonvEditor& editor = *testsupport::pluginObject(*host).trelmonvEditor();
    CableConnectionManager& connections = *editor.connectionManager();
    testing::internal::CaptureStderr();
    int presets = 0;
    const testsupport::StoreBank& factory = store.front();
    for (std::size_t s = 0; s < factory.subBanks.size(); ++s)
        for (std::size_t p = 0; p < factory.subBanks[s].presets.size(); ++p) {
            const std::string name = factory.subBanks[s].name + "/" + factory.subBanks[s].presets[p].name;
            SCOPED_TRACE(name);
            testsupport::selectPreset(*host, 0, static_cast<int>(s), static_cast<int>(p));
            render();
            idle();
            ASSERT_EQ(testsupport::loadedLocation(*host), factory.name + "/" + name);
            ++presets;

            std::set<int> connected;
            for (const layout::JackPlace& place : layout::jacks) {
                if (place.kind == layout::JackKind::Output || connections.connectionOf(place.id) < 0) continue;
                connected.insert(place.id);
                EXPECT_NE(connections.outputJack(connections.connectionOf(place.id)), nullptr)
                    << "input " << place.id << " is connected to output " << connections.connectionOf(place.id)
                    << ", which has no jack";
            }
            std::set<int> drawn;
            const CableSetView& cords = editor.rootPanel()->cords();
            for (int i = 0; i < cords.count(); ++i)
                if (const ACableInput* owner = cords.cord(i)->owner()) drawn.insert(owner->getId());
            EXPECT_EQ(drawn, connected);
        }
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("WARNING : connection"), std::string::npos) << said;
    EXPECT_EQ(presets, 36);
    host->dispatch(effEditClose);
}

}  // namespace

}  // namespace trelmon
