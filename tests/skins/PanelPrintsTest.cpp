// The names the skins print on the module panels, where the painter places them: no two come so
// close that they read as one, none lies on a control, a jack or a screen, none touches a title
// band or the plate of a jack it does not name, and none stands across the edge of a lid, where
// the closed lid would cut it. Nor does a jack's plate reach into a title band.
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
// A name of several words beside another in its row: two columns are no wider than the spaces
// within it, and the two names read as one ("OUT LOUT R").
constexpr int wordsClearance = 4;
// A name at a band, or a plate at a band, with no empty pixel between them, reads as printed on it.
constexpr int touching = 1;
// The rows of a sideways fader above and below its slot.
constexpr int faderEndRows = 4;

// Empty columns (or rows) between two spans; below 0 where they overlap.
int gap(int aStart, int aLength, int bStart, int bLength) {
    return std::max(aStart - (bStart + bLength), bStart - (aStart + aLength));
}

bool overlaps(const Rect& a, const Rect& b) {
    return gap(a.x, a.width, b.x, b.width) < 0 && gap(a.y, a.height, b.y, b.height) < 0;
}

bool apart(const Rect& a, const Rect& b, int pixels) {
    return gap(a.x, a.width, b.x, b.width) >= pixels || gap(a.y, a.height, b.y, b.height) >= pixels;
}

bool contains(const Rect& outer, const Rect& inner) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
           inner.y + inner.height <= outer.y + outer.height;
}

std::string describe(const Rect& r) {
    std::ostringstream out;
    out << "(" << r.x << ", " << r.y << ") " << r.width << " x " << r.height;
    return out.str();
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
                const bool words = a.text.find(' ') != std::string::npos || b.text.find(' ') != std::string::npos;
                const bool separate = gap(a.box.x, a.box.width, b.box.x, b.box.width) >= (words ? wordsClearance : clearance) ||
                                      gap(a.box.y, a.box.height, b.box.y, b.box.height) >= clearance;
                EXPECT_TRUE(separate) << describe(a) << " and " << describe(b);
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

// A jack's name may stand at its own plate, where it says which jack it names; at a plate it does
// not name it would name that jack too, and at a title band it would read as part of the title.
TEST(PanelPrints, NamesTouchNoTitleBandAndNoPlateButTheirJacks) {
    const auto strips = trelmon::skins::titleStrips();
    ASSERT_FALSE(strips.empty());
    for (int skin = 0; skin < skinCount; ++skin) {
        SCOPED_TRACE("skin " + std::to_string(skin));
        for (const PanelPrint& p : printsOf(skin)) {
            for (const auto& strip : strips) {
                if (strip.panel != p.panel) continue;
                EXPECT_TRUE(apart(p.box, strip.box, touching))
                    << describe(p) << " at the title band of " << strip.title << ' ' << describe(strip.box);
            }
            for (const JackPlace& j : jacks) {
                if (j.panel != p.panel || &j == p.jack) continue;
                EXPECT_FALSE(trelmon::skins::meetsPlate(p.box, trelmon::skins::jackPlate(j)))
                    << describe(p) << " at the plate of jack " << j.id << " (" << j.module << ' ' << j.name << ')';
            }
        }
    }
}

TEST(PanelPrints, ABoxMeetsAPlateBeyondItsRoundedCorners) {
    const Rect plate{100, 100, 21, 21};
    struct Case {
        const char* what;
        Rect box;
        bool meets;
    };
    const Case cases[] = {
        {"on its top rim", {108, 97, 4, 4}, true},
        {"along its top over two columns", {95, 95, 7, 5}, true},
        {"along its top over one column", {95, 95, 6, 5}, false},
        {"corner to corner", {95, 95, 5, 5}, false},
        {"into its corner's two by two pixels", {95, 95, 7, 7}, false},
        {"past its corner", {95, 95, 8, 7}, true},
        {"beside its right side", {121, 110, 5, 5}, true},
        {"a pixel clear of its bottom", {105, 122, 10, 5}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(trelmon::skins::meetsPlate(c.box, plate), c.meets) << c.what;
}

TEST(PanelPrints, JackPlatesStandClearOfTitleBands) {
    for (const auto& strip : trelmon::skins::titleStrips())
        for (const JackPlace& j : jacks) {
            if (j.panel != strip.panel) continue;
            EXPECT_TRUE(apart(trelmon::skins::jackPlate(j), strip.box, touching))
                << "jack " << j.id << " (" << j.module << ' ' << j.name << ") at the title band of " << strip.title;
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
