// The names the skins print on the module panels, where the painter places them: no two come so
// close that they read as one, none lies on a control, a jack or a screen, and none stands across
// the edge of a lid, where the closed lid would cut it.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <sstream>
#include <string>
#include <vector>

#include "PanelLayout.h"
#include "SkinArt.h"

namespace {

using namespace trelmon::layout;
using trelmon::skins::PanelPrint;

// Names fewer columns apart side by side, or fewer rows apart one above the other, run together.
constexpr int clearance = 2;
// The rows of a sideways fader above and below its slot.
constexpr int faderEndRows = 4;

// Empty columns (or rows) between two spans; below 0 where they overlap.
int gap(int aStart, int aLength, int bStart, int bLength) {
    return std::max(aStart - (bStart + bLength), bStart - (aStart + aLength));
}

bool overlaps(const Rect& a, const Rect& b) {
    return gap(a.x, a.width, b.x, b.width) < 0 && gap(a.y, a.height, b.y, b.height) < 0;
}

bool contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::string describe(const PanelPrint& p) {
    std::ostringstream out;
    out << '"' << p.text << "\" at (" << p.box.x << ", " << p.box.y << ") " << p.box.width << " x " << p.box.height;
    return out.str();
}

// Drawing a background takes a moment: each skin is painted once for all the tests.
const std::vector<PanelPrint>& printsOf(int skin) {
    static std::array<std::vector<PanelPrint>, skinCount> prints;
    static std::array<bool, skinCount> painted{};
    const auto i = static_cast<std::size_t>(skin);
    if (!painted[i]) {
        prints[i] = trelmon::skins::panelPrints(skin);
        painted[i] = true;
    }
    return prints[i];
}

TEST(PanelPrints, NoTwoNamesRunTogether) {
    for (int skin = 0; skin < skinCount; ++skin) {
        SCOPED_TRACE("skin " + std::to_string(skin));
        const auto& prints = printsOf(skin);
        ASSERT_FALSE(prints.empty());
        for (std::size_t i = 0; i < prints.size(); ++i)
            for (std::size_t k = i + 1; k < prints.size(); ++k) {
                const PanelPrint &a = prints[i], &b = prints[k];
                if (a.panel != b.panel) continue;
                const bool apart = gap(a.box.x, a.box.width, b.box.x, b.box.width) >= clearance ||
                                   gap(a.box.y, a.box.height, b.box.y, b.box.height) >= clearance;
                EXPECT_TRUE(apart) << describe(a) << " and " << describe(b);
            }
    }
}

TEST(PanelPrints, NamesLieOnTheirPanelAndOffEveryControlJackAndView) {
    struct Other {
        PanelId panel;
        const char* name;
        Rect rect;
    };
    const Other others[] = {{PanelId::Synth, "the curve screen", smallCurveView},
                            {PanelId::Synth, "the effects lid's tab", effectsLidZone},
                            {PanelId::Synth, "the tracking lid's tab", trackingLidZone},
                            {PanelId::Keyboard, "the keyboard", keyboardComponent},
                            {PanelId::Keyboard, "the badge", aboutZone}};
    for (int skin = 0; skin < skinCount; ++skin) {
        SCOPED_TRACE("skin " + std::to_string(skin));
        for (const PanelPrint& p : printsOf(skin)) {
            const Rect& panel = panelRect(p.panel);
            EXPECT_TRUE(contains({0, 0, panel.width, panel.height}, p.box)) << describe(p);
            for (const Other& o : others) {
                if (o.panel != p.panel) continue;
                EXPECT_FALSE(overlaps(p.box, o.rect)) << describe(p) << " on " << o.name;
            }
            for (const WidgetPlace& w : widgets) {
                if (w.panel != p.panel) continue;
                const WidgetLook look = widgetLook(w);
                Rect covered{w.x, w.y, look.width, look.height};
                // A sideways fader's cap runs its full height. A selector's legend has no other
                // place than beside its steps: it may reach the rows above or below the slot,
                // which the cap covers only at that end of its travel.
                const SliderSkinLayout& slider = sliderSkins[static_cast<std::size_t>(w.skin)];
                if (p.legend && w.kind == WidgetKind::Slider && slider.horizontal && slider.steps < 1)
                    covered = {covered.x, covered.y + faderEndRows, covered.width, covered.height - 2 * faderEndRows};
                EXPECT_FALSE(overlaps(p.box, covered)) << describe(p) << " on widget " << w.id;
            }
            for (const JackPlace& j : jacks) {
                if (j.panel != p.panel) continue;
                const JackSkinLayout& s = jackSkins[static_cast<std::size_t>(jackSkinIndex(j.panel, j.kind))];
                EXPECT_FALSE(overlaps(p.box, {j.x, j.y, s.width, s.height})) << describe(p) << " on jack " << j.id;
            }
        }
    }
}

// A closed lid covers its rectangle: a name lies wholly under it (hidden with its control) or
// wholly beside it, never half out.
TEST(PanelPrints, NoNameStandsAcrossALidEdge) {
    const int synthTop = panelRect(PanelId::Synth).y;
    for (const LidLayout* lid : {&effectsLid, &trackingLid}) {
        const Rect under{lid->root.x, lid->root.y - synthTop, lid->root.width, lid->root.height};
        for (int skin = 0; skin < skinCount; ++skin) {
            SCOPED_TRACE("skin " + std::to_string(skin));
            for (const PanelPrint& p : printsOf(skin)) {
                if (p.panel != PanelId::Synth) continue;
                EXPECT_TRUE(contains(under, p.box) || !overlaps(under, p.box))
                    << describe(p) << " across the lid at y " << under.y;
            }
        }
    }
}

}  // namespace
