// [TrelmonSynthPanel, TrelmonSequencerPanel, TrelmonKeyboardPanel] the module panels in an open
// editor: the lids and their clock, the tracking lid's zone, the skin command, the about box,
// and every widget bound to its parameter at its place.
#include <cctype>
#include <optional>
#include <vector>

#include "AButton.h"
#include "AKickButton.h"
#include "AKnob.h"
#include "ALamp.h"
#include "ASlider.h"
#include "ASwitch.h"
#include "BitmapCache.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "EditorFixture.h"
#include "PanelLayout.h"
#include "TrelmonKeyboardPanel.h"
#include "TrelmonSequencerPanel.h"
#include "TrelmonSynthPanel.h"

namespace trelmon {

namespace {

constexpr int kEffectsLid = ParamId::TrappeEffets;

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

TEST_F(PanelsTest, TheEffectsLidZoneTogglesTheLidsParameterAndTheLidSlidesAStepPerHundredMilliseconds) {
    openEditor();
    ASSERT_EQ(synth().effectsLidPosition(), 0);
    ASSERT_EQ(synth().effectsLidWidgets().size(), 9u);
    for (const AComponent* w : synth().effectsLidWidgets()) EXPECT_FALSE(w->isEnabled());
    clickZone(layout::effectsLidZone);
    idle();
    EXPECT_EQ(plugin().getParameter(kEffectsLid), 1.0f);
    EXPECT_EQ(synth().effectsLidDirection(), 1);

    // Passes a little more often than the editor's 50 ms: a step every 100 ms all the same (the
    // first pass starts the clock).
    std::vector<int> seen;
    const int opening = slide(Lid::Effects, 60, &seen);
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8}));
    for (const AComponent* w : synth().effectsLidWidgets()) EXPECT_TRUE(w->isEnabled());
    EXPECT_GE(opening, 800);
    EXPECT_LE(opening, 960);

    clickZone(layout::effectsLidZone);
    idle();
    EXPECT_EQ(plugin().getParameter(kEffectsLid), 0.0f);
    // Passes every 130 ms: the remainders add up, so the lid still takes about 800 ms.
    const int closing = slide(Lid::Effects, 130);
    EXPECT_EQ(synth().effectsLidPosition(), 0);
    for (const AComponent* w : synth().effectsLidWidgets()) EXPECT_FALSE(w->isEnabled());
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
    // Its knobs, switches and curve buttons (the jacks and the small curve view join them when
    // they land) are disabled while it is closed.
    ASSERT_GE(synth().trackingLidWidgets().size(), 16u);
    for (const AComponent* w : synth().trackingLidWidgets()) EXPECT_FALSE(w->isEnabled());

    clickZone(layout::trackingLidZone);
    idle();
    slide(Lid::Tracking, 100);
    EXPECT_TRUE(synth().trackingLidOpen());
    EXPECT_EQ(lidPosition(Lid::Tracking), 8);
    for (const AComponent* w : synth().trackingLidWidgets()) EXPECT_TRUE(w->isEnabled());

    // A cord into a tracking input holds it open.
    plugin().setParameter(ParamId::In1Tracking, 12.0f);
    clickZone(layout::trackingLidZone);
    idle();
    slide(Lid::Tracking, 100);
    EXPECT_EQ(lidPosition(Lid::Tracking), 8);

    plugin().setParameter(ParamId::In1Tracking, -1.0f);
    clickZone(layout::trackingLidZone);
    idle();
    slide(Lid::Tracking, 100);
    EXPECT_FALSE(synth().trackingLidOpen());
    EXPECT_EQ(lidPosition(Lid::Tracking), 0);

    // A cord out of a tracking output opens it by itself on the next pass.
    plugin().setParameter(ParamId::InAudio1Filter, 37.0f);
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
    // "Mmm dd yyyy / hh:mm:ss", as the compiler gives the build's date and time.
    const std::string box = registry.boxes()[0];
    const std::string head = "Trelmon V|Version 1.2 (";
    ASSERT_EQ(box.size(), head.size() + 23) << box;
    EXPECT_EQ(box.substr(0, head.size()), head);
    const std::string when = box.substr(head.size());
    EXPECT_TRUE(std::isupper(static_cast<unsigned char>(when[0])) && when[3] == ' ' && when[6] == ' ') << box;
    EXPECT_EQ(when.substr(11, 3), " / ") << box;
    EXPECT_TRUE(when[16] == ':' && when[19] == ':' && when[22] == ')') << box;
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

namespace {

// The pixels of a widget's rectangle as the window shows it (view mode 2 at the full height shows
// root row r at window row r).
std::vector<std::uint32_t> shownRect(gui::HeadlessWindow& window, int x, int y, int width, int height) {
    std::vector<std::uint32_t> pixels;
    for (int row = y; row < y + height; ++row)
        for (int column = x; column < x + width; ++column) pixels.push_back(window.pixel(column, row) & 0xFFFFFFu);
    return pixels;
}

// The kind of a widget and the id it shows (a parameter, a lamp, a button's own id); none for
// anything else.
std::optional<std::pair<layout::WidgetKind, int>> widgetOf(const AComponent* c) {
    using K = layout::WidgetKind;
    if (auto* w = dynamic_cast<const AKnob*>(c)) return std::pair{K::Knob, w->parameterId()};
    if (auto* w = dynamic_cast<const ASlider*>(c)) return std::pair{K::Slider, w->parameterId()};
    if (auto* w = dynamic_cast<const AKickButton*>(c)) return std::pair{K::KickButton, w->parameterId()};
    if (auto* w = dynamic_cast<const ASwitch*>(c)) return std::pair{K::Switch, w->parameterId()};
    if (auto* w = dynamic_cast<const ALamp*>(c)) return std::pair{K::Lamp, w->lampIndex()};
    if (auto* w = dynamic_cast<const AButton*>(c)) return std::pair{K::Button, w->getId()};
    return std::nullopt;
}

}  // namespace

// Every widget of the tables stands at its place with its id, and every one that shows a
// parameter shows that parameter of the plug-in: its picture changes with the plug-in's value.
TEST_F(PanelsTest, EveryWidgetStandsAtItsPlaceAndShowsItsParameter) {
    setBitmapResourceProvider(nullptr);
    store(trelmon::SettingValue::Page, 2);
    store(trelmon::SettingValue::Height, kRootPanelHeight);
    openEditor();
    ASSERT_EQ(scroll(), kToolbarHeight);
    // Both lids open, so that nothing covers a control.
    plugin().setParameter(kEffectsLid, 1.0f);
    synth().moveTrackingLid(true);
    slide(Lid::Effects, 100);
    slide(Lid::Tracking, 100);

    const std::pair<layout::PanelId, APanel*> panels[] = {
        {layout::PanelId::Synth, editor().rootPanel()->synthPanel()},
        {layout::PanelId::Sequencer, editor().rootPanel()->sequencerPanel()},
        {layout::PanelId::Keyboard, editor().rootPanel()->keyboardPanel()},
    };
    int checked = 0;
    for (const layout::WidgetPlace& place : layout::widgets) {
        APanel* panel = nullptr;
        for (const auto& [id, p] : panels)
            if (id == place.panel) panel = p;
        ASSERT_NE(panel, nullptr);
        const layout::WidgetLook look = layout::widgetLook(place);
        const AComponent* found = nullptr;
        for (const AComponent* child : panel->children())
            if (child->x() == place.x && child->y() == place.y && widgetOf(child) == std::pair{place.kind, place.id} &&
                child->width() == look.width && child->height() == look.height)
                found = child;
        EXPECT_NE(found, nullptr) << place.label << " " << place.id << " of " << place.module;
        // Lamps show the engine's state, buttons no parameter, and kick buttons only their press.
        if (place.kind == layout::WidgetKind::Lamp || place.kind == layout::WidgetKind::Button ||
            place.kind == layout::WidgetKind::KickButton)
            continue;

        const int rootX = panel->x() + place.x, rootY = panel->y() + place.y;
        plugin().setParameter(place.id, 0.0f);
        idle();
        const auto low = shownRect(window(), rootX, rootY, look.width, look.height);
        plugin().setParameter(place.id, 1.0f);
        idle();
        const auto high = shownRect(window(), rootX, rootY, look.width, look.height);
        EXPECT_NE(low, high) << "parameter " << place.id << " (" << place.label << " of " << place.module << ")";
        ++checked;
    }
    EXPECT_GT(checked, 150);
}

// Skins 1 and 2 give the synth panel's lamps the second lamp look and the inversion switches the
// record of the skin; the sequencer's lamps keep theirs.
TEST_F(PanelsTest, TheSkinCommandChangesTheSynthLampsAndInversionSwitchesOnly) {
    setBitmapResourceProvider(nullptr);
    store(trelmon::SettingValue::Page, 2);
    store(trelmon::SettingValue::Height, kRootPanelHeight);
    openEditor();
    for (int skin = 0; skin < kSkinCount; ++skin) {
        plugin().setParameter(kCommandSkin, static_cast<float>(skin));
        idle();
        for (const layout::WidgetPlace& place : layout::widgets) {
            const bool lamp = place.kind == layout::WidgetKind::Lamp;
            const bool inversion = place.kind == layout::WidgetKind::Switch && place.skin == 10;
            if (!lamp && !inversion) continue;
            int bitmap = layout::switchSkins[static_cast<std::size_t>(place.skin)].filmstripBitmap;
            if (lamp && place.panel == layout::PanelId::Synth) bitmap = skin == 0 ? 4100 : 4101;
            if (inversion) bitmap = layout::switchSkins[static_cast<std::size_t>(10 + skin)].filmstripBitmap;
            // The middle of the frame shown (a lamp's state; a switch at its default, 0) against the
            // window there.
            const layout::Rect& panel = layout::panelRect(place.panel);
            int frame = 0;
            if (lamp) {
                APanel* owner = place.panel == layout::PanelId::Synth
                                    ? static_cast<APanel*>(editor().rootPanel()->synthPanel())
                                    : static_cast<APanel*>(editor().rootPanel()->sequencerPanel());
                for (const AComponent* child : owner->children())
                    if (auto* l = dynamic_cast<const ALamp*>(child); l && l->lampIndex() == place.id) frame = l->state();
            }
            const layout::WidgetLook look = layout::widgetLook(place);
            COffscreenContext expected(look.width, look.height);
            BitmapCache::getKeyedBitmap(bitmap)->drawTransparent(&expected, CRect(0, 0, look.width, look.height),
                                                                 CPoint{0, frame * look.frameHeight});
            const int cx = look.width / 2, cy = look.height / 2;
            EXPECT_EQ(window().pixel(panel.x + place.x + cx, panel.y + place.y + cy) & 0xFFFFFFu,
                      expected.pixelAt(cx, cy) & 0xFFFFFFu)
                << "skin " << skin << ", " << (lamp ? "lamp " : "switch ") << place.id;
        }
    }
}

}  // namespace trelmon
