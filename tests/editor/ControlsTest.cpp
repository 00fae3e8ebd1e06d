// [Controls] knobs, sliders, switches, kick buttons and lamps driven by scripted pointer input in
// a headless editor: the parameter is read back from the plug-in, the edit brackets from the host.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "AKickButton.h"
#include "AKnob.h"
#include "ALamp.h"
#include "APopups.h"
#include "ASlider.h"
#include "ASwitch.h"
#include "EditorClock.h"
#include "EditorFixture.h"
#include "InstrumentInterface.h"
#include "Skins.h"
#include "TrelmonGuiInterface.h"

namespace {

// Root rows shown from window row 27 at scroll 35 (view mode 2): window y = root y - 8.
constexpr int kRootToWindow = -8;

class ControlsFixture : public EditorFixture {
protected:
    void SetUp() override {
        create();
        ASSERT_TRUE(open());
        idle();
    }
    void TearDown() override { host->dispatch(effSetEditKnobMode, 0, 0); }

    APanel& root() { return *editor().rootPanel(); }
    float value(int id) { return plugin().getParameter(id); }
    void set(int id, float v) { plugin().setParameter(id, v); }
    // A press, moves and a release at window points, as one gesture.
    void drag(CPoint from, std::initializer_list<CPoint> through, long buttons = kLButton) {
        window().press(from, buttons);
        CPoint last = from;
        for (CPoint p : through) {
            window().move(p);
            last = p;
        }
        window().release(last);
        idle();
    }
    void click(CPoint at, long buttons = kLButton) { drag(at, {}, buttons); }
    static CPoint windowPoint(const AComponent& c, int dx, int dy) {
        return {c.x() + dx, c.y() + kRootToWindow + dy};
    }
};

}  // namespace

TEST_F(ControlsFixture, KnobModesDragByAngleOrVerticallyWithinOneEditBracket) {
    struct Case {
        const char* name;
        int knobMode;
        long buttons;
        int pressDx, pressDy;  // from the knob's centre
        int moveDx, moveDy;
        float afterPress;
        float afterDrag;
    };
    // Knob skin 0: 47 x 38, centre (23, 19); 0 straight below, clockwise, 30 to 330 degrees.
    const float left = static_cast<float>((M_PI / 2 - 0.5233333) / (5.7566667 - 0.5233333));
    const Case cases[] = {
        {"circular jumps to the pointer and follows it", 0, kLButton, -10, 0, 10, 0, left, 1.0f - left},
        {"circular relative turns the same way", 1, kLButton, -10, 0, 10, 0, left, 1.0f - left},
        {"linear: 32 px up is a quarter", 2, kLButton, -10, 0, -10, -32, 0.5f, 0.75f},
        {"linear fine with Shift: 64 px is 0.032", 2, kLButton | kShift, 0, 10, 0, -54, 0.5f, 0.532f},
        {"linear fine with the right button", 2, kRButton, 0, 10, 0, -54, 0.5f, 0.532f},
        {"Alt makes a circular host drag linearly", 0, kLButton | kAlt, -10, 0, -10, 32, 0.5f, 0.25f},
        {"Alt makes a linear host drag by angle", 2, kLButton | kAlt, -10, 0, 10, 0, left, 1.0f - left},
        {"the pointer on the centre changes nothing", 0, kLButton, 0, 0, 0, 0, 0.5f, 0.5f},
    };
    AKnob* knob = root().addKnob(0, 62, 300, 208);
    idle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host->dispatch(effSetEditKnobMode, 0, c.knobMode);
        set(62, 0.5f);
        const int begins = host->beginEdits(), ends = host->endEdits();
        const CPoint centre = windowPoint(*knob, 23, 19);
        const CPoint press{centre.x + c.pressDx, centre.y + c.pressDy};
        click(press, c.buttons);
        EXPECT_NEAR(value(62), c.afterPress, 1e-3);
        set(62, 0.5f);
        drag(press, {{centre.x + c.moveDx, centre.y + c.moveDy}}, c.buttons);
        EXPECT_NEAR(value(62), c.afterDrag, 1e-3);
        EXPECT_EQ(host->beginEdits(), begins + 2);
        EXPECT_EQ(host->endEdits(), ends + 2);
        EXPECT_FALSE(knob->isDragging());
        EXPECT_EQ(knob->frame(), widgets::positionOf(value(62), 64)) << "the picture follows the plug-in";
    }
}

TEST_F(ControlsFixture, SwitchKindsMoveToTheirNextPositionOnAClick) {
    enum Kind { Switch, Kick, Lever };
    struct Case {
        const char* name;
        Kind kind;
        int skin;
        int id;
        float before;
        int clickDy;  // from the widget's top
        float after;
    };
    const Case cases[] = {
        {"two-position switch goes on, centred", Switch, 8, 207, 0.0f, 2, 0.75f},
        {"and wraps to its first position", Switch, 8, 207, 0.9f, 2, 0.25f},
        {"a reversed switch moves too", Switch, 9, 208, 0.0f, 2, 0.75f},
        {"a kick button is 0 again after its release", Kick, 9, 125, 0.0f, 2, 0.0f},
        {"a two-step lever toggles up", Lever, 16, 126, 0.0f, 2, 0.5f},
        {"and back down to 0", Lever, 16, 126, 0.5f, 2, 0.0f},
        {"a three-step lever steps up from above its handle", Lever, 17, 122, 0.0f, 2, 1.0f / 3.0f},
        {"and down from below its handle", Lever, 17, 122, 2.0f / 3.0f, 30, 1.0f / 3.0f},
        {"and from its bottom to its top", Lever, 17, 122, 0.0f, 30, 1.0f},
        {"a five-step lever at the top wraps from its top row", Lever, 19, 118, 0.9f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AComponent* widget = nullptr;
        if (c.kind == Switch) widget = root().addSwitch(c.skin, c.id, 300, 208);
        if (c.kind == Kick) widget = root().addKickButton(c.skin, c.id, 300, 208);
        if (c.kind == Lever) widget = root().addSlider(c.skin, c.id, 300, 208);
        set(c.id, c.before);
        idle();
        const int begins = host->beginEdits();
        click(windowPoint(*widget, 3, c.clickDy));
        EXPECT_NEAR(value(c.id), c.after, 1e-3);
        EXPECT_EQ(host->beginEdits(), begins + (c.kind == Lever ? 1 : 0)) << "only levers bracket their click";
        root().remove(widget);
        delete widget;
    }
}

TEST_F(ControlsFixture, AKickButtonHoldsItsParameterAtOneWhilePressed) {
    AKickButton* kick = root().addKickButton(9, 125, 300, 208);
    idle();
    std::vector<float> seen;
    struct Watch : AParameterReceptor {
        std::vector<float>* seen;
        void parameterChanged(int, float v) override { seen->push_back(v); }
    } watch;
    watch.seen = &seen;
    editor().guiInterface()->registerReceptor(125, &watch);
    click(windowPoint(*kick, 3, 3));
    editor().guiInterface()->unregisterReceptor(125, &watch);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 1.0f);
    EXPECT_EQ(seen[1], 0.0f);
}
