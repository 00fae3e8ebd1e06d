// [TrelmonSynthPanel, TrelmonSequencerPanel, TrelmonKeyboardPanel] the module panels in an open
// editor: the lids and their clock, the tracking lid's zone, the skin command, the about box,
// and every widget bound to its parameter at its place.
#include <regex>
#include <vector>

#include "BitmapCache.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "EditorFixture.h"
#include "PanelLayout.h"
#include "TrelmonKeyboardPanel.h"
#include "TrelmonSynthPanel.h"

namespace layout = trelmon::layout;

namespace {

constexpr int kEffectsLid = 263;

class PanelsTest : public EditorFixture {
protected:
    void openEditor() {
        create();
        ASSERT_TRUE(open());
        idle();
        idle();  // the lids' first moves at open (both start closed and at rest)
    }
    TrelmonSynthPanel& synth() { return *editor().rootPanel()->synthPanel(); }
    // A click at a point of the root panel, in view mode 2 at scroll 35.
    void click(int rootX, int rootY) {
        const CPoint at{rootX, rootY - scroll() + kToolbarHeight};
        window().press(at);
        window().release(at);
    }
    void clickZone(layout::Rect zone) {
        const layout::Rect& panel = layout::panelRect(layout::PanelId::Synth);
        click(panel.x + zone.x + zone.width / 2, panel.y + zone.y + zone.height / 2);
    }
    enum class Lid { Effects, Tracking };
    int lidPosition(Lid lid) {
        return lid == Lid::Effects ? synth().effectsLidPosition() : synth().trackingLidPosition();
    }
    int lidDirection(Lid lid) {
        return lid == Lid::Effects ? synth().effectsLidDirection() : synth().trackingLidDirection();
    }
    // Idle passes of `step` ms until the lid rests; answers the time it took.
    int slide(Lid lid, int step, std::vector<int>* seen = nullptr) {
        int elapsed = 0;
        while (elapsed < 3000) {
            idle(step);
            elapsed += step;
            if (seen && (seen->empty() || seen->back() != lidPosition(lid))) seen->push_back(lidPosition(lid));
            if (lidDirection(lid) == 0) break;
        }
        return elapsed;
    }
};

}  // namespace

TEST_F(PanelsTest, TheEffectsLidZoneTogglesParameter263AndTheLidSlidesAStepPerHundredMilliseconds) {
    openEditor();
    ASSERT_EQ(synth().effectsLidPosition(), 0);
    clickZone(layout::effectsLidZone);
    idle();
    EXPECT_EQ(plugin().getParameter(kEffectsLid), 1.0f);
    EXPECT_EQ(synth().effectsLidDirection(), 1);

    // Passes a little more often than the editor's 50 ms: a step every 100 ms all the same (the
    // first pass starts the clock).
    std::vector<int> seen;
    const int opening = slide(Lid::Effects, 60, &seen);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    EXPECT_GE(opening, 800);
    EXPECT_LE(opening, 960);

    clickZone(layout::effectsLidZone);
    idle();
    EXPECT_EQ(plugin().getParameter(kEffectsLid), 0.0f);
    // Passes every 130 ms: the remainders add up, so the lid still takes about 800 ms.
    const int closing = slide(Lid::Effects, 130);
    EXPECT_EQ(synth().effectsLidPosition(), 0);
    EXPECT_GE(closing, 800);
    EXPECT_LE(closing, 1100);
}

TEST_F(PanelsTest, APresetWithTheEffectsLidOpenSlidesItOpenRatherThanJumping) {
    openEditor();
    idle(5000);  // a long rest: the lid clock must not count it
    plugin().setParameter(kEffectsLid, 1.0f);
    std::vector<unsigned char> chunk;
    {
        void* data = nullptr;
        const auto size = host->dispatch(effGetChunk, 0, 0, &data);
        ASSERT_GT(size, 0);
        chunk.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    }
    plugin().setParameter(kEffectsLid, 0.0f);
    idle();
    idle();
    idle(5000);
    ASSERT_EQ(host->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 0);
    EXPECT_EQ(synth().effectsLidDirection(), 1);
    std::vector<int> seen;
    slide(Lid::Effects, 100, &seen);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
}

TEST_F(PanelsTest, TheTrackingLidOpensByItsZoneOrAPatchedCordAndClosesOnlyWhenItsJacksAreFree) {
    openEditor();
    ASSERT_FALSE(synth().trackingLidOpen());

    clickZone(layout::trackingLidZone);
    idle();
    slide(Lid::Tracking, 100);
    EXPECT_TRUE(synth().trackingLidOpen());
    EXPECT_EQ(lidPosition(Lid::Tracking), 8);

    // A cord into a tracking input holds it open.
    plugin().setParameter(235, 12.0f);
    clickZone(layout::trackingLidZone);
    idle();
    slide(Lid::Tracking, 100);
    EXPECT_EQ(lidPosition(Lid::Tracking), 8);

    plugin().setParameter(235, -1.0f);
    clickZone(layout::trackingLidZone);
    idle();
    slide(Lid::Tracking, 100);
    EXPECT_FALSE(synth().trackingLidOpen());
    EXPECT_EQ(lidPosition(Lid::Tracking), 0);

    // A cord out of a tracking output opens it by itself on the next pass.
    plugin().setParameter(193, 37.0f);
    idle();
    EXPECT_EQ(lidDirection(Lid::Tracking), 1);
    slide(Lid::Tracking, 100);
    EXPECT_TRUE(synth().trackingLidOpen());
}

TEST_F(PanelsTest, TheMakersPlateShowsTheAboutBoxWithTheVersionAndTheBuildDateAndTime) {
    openEditor();
    const layout::Rect& panel = layout::panelRect(layout::PanelId::Keyboard);
    editor().frameView()->scrollTo(panel.y);
    click(panel.x + layout::aboutZone.x + 5, panel.y + layout::aboutZone.y + 5);
    idle();
    ASSERT_EQ(registry.boxes().size(), 1u);
    EXPECT_TRUE(std::regex_match(registry.boxes()[0],
                                 std::regex(R"(Trelmon V\|Version 1\.2 \([A-Z][a-z]{2} [ 0-9]\d \d{4} / \d\d:\d\d:\d\d\))")))
        << registry.boxes()[0];
}

// The compiled skins: a closed lid shows its picture over the effects; an open one shows none.
TEST_F(PanelsTest, TheClosedLidShowsItsPictureOverThePanel) {
    setBitmapResourceProvider(nullptr);
    openEditor();
    const layout::Rect& lid = layout::effectsLid.root;
    const int probeX = lid.x + lid.width / 2, probeY = lid.y + lid.height / 2;
    const CPoint shown{probeX, probeY - scroll() + kToolbarHeight};

    {
        CBitmap* closed = BitmapCache::getKeyedBitmap(layout::lidBitmap(layout::effectsLid, 0, 0));
        ASSERT_TRUE(closed->isLoaded());
        COffscreenContext image(lid.width, lid.height);
        closed->drawTransparent(&image, CRect(0, 0, lid.width, lid.height));
        EXPECT_EQ(window().pixel(shown.x, shown.y) & 0xFFFFFFu, image.pixelAt(lid.width / 2, lid.height / 2) & 0xFFFFFFu);
    }
    const std::uint32_t closedPixel = window().pixel(shown.x, shown.y);
    plugin().setParameter(kEffectsLid, 1.0f);
    slide(Lid::Effects, 100);
    idle();
    EXPECT_NE(window().pixel(shown.x, shown.y), closedPixel);
}

// The compiled skins, every skin, the whole height: the transparent key never shows.
TEST_F(PanelsTest, NoFinishedPictureShowsThePureGreenKey) {
    setBitmapResourceProvider(nullptr);
    store(trelmon::SettingValue::Page, 2);
    store(trelmon::SettingValue::Height, kRootPanelHeight);
    openEditor();
    for (int skin = 0; skin < kSkinCount; ++skin) {
        plugin().setParameter(kCommandSkin, static_cast<float>(skin));
        idle();
        int green = 0;
        for (int y = 0; y < window().height(); ++y)
            for (int x = 0; x < window().width(); ++x)
                if ((window().pixel(x, y) & 0xFFFFFFu) == 0x00FF00u) ++green;
        EXPECT_EQ(green, 0) << "skin " << skin;
    }
}
