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
#include "AOptionMenu.h"
#include "AButton.h"
#include "AChoice.h"
#include "ACheckBox.h"
#include "CControls.h"
#include "AMidiControlWindow.h"
#include "EditorClock.h"
#include "EditorFixture.h"
#include "InstrumentInterface.h"
#include "Skins.h"
#include "TrelmonGuiInterface.h"

namespace trelmon {

namespace {

using P = ParamId;

// Root rows shown from window row 27 at scroll 35 (view mode 2): window y = root y - 8.
constexpr int kRootToWindow = -8;

class ControlsFixture : public EditorFixture {
protected:
    // The editor must open for any test to run. The single idle lets the freshly opened window
    // settle before the first input arrives.
    void SetUp() override {
        create();
        ASSERT_TRUE(open());
        idle();
    }
    // Puts the knob mode back to 0, since the tests change it through the host.
    void TearDown() override { host->dispatch(effSetEditKnobMode, 0, 0); }

    APanel& root() { return *editor().rootPanel(); }
    // Values are read from the plug-in and not from the widget, so each check covers the whole
    // path from pointer input to parameter.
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
    // A click is a drag with no moves, so it runs through the same press, release and idle path.
    void click(CPoint at, long buttons = kLButton) { drag(at, {}, buttons); }
    // Turns an offset within a root-panel component into window coordinates. With the component at
    // root y 208, an offset of 19 gives window y 208 - 8 + 19 = 219.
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
    // With angles running from 0.5233333 rad (30 degrees) to 5.7566667 rad (330 degrees), a point
    // 10 px left of the centre is at 90 degrees, so its value is (1.5708 - 0.5233) / 5.2333, about
    // 0.200. A point on the right gives about 0.800. In linear mode 32 px is 0.25 (about 0.0078
    // per px); fine mode is 0.0005 per px, so 64 px gives 0.032. A press on the exact centre has
    // no angle and changes nothing.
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
    AKnob* knob = root().addKnob(0, P::Lag1_2VoltageProcessor, 300, 208);
    idle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The knob mode is set through the host before each case, as a host setting would reach
        // the editor.
        host->dispatch(effSetEditKnobMode, 0, c.knobMode);
        set(P::Lag1_2VoltageProcessor, 0.5f);
        const int begins = host->beginEdits(), ends = host->endEdits();
        const CPoint centre = windowPoint(*knob, 23, 19);
        const CPoint press{centre.x + c.pressDx, centre.y + c.pressDy};
        // The click alone already sets the value in the angle modes, because the knob jumps to the
        // pointer's angle.
        click(press, c.buttons);
        EXPECT_NEAR(value(P::Lag1_2VoltageProcessor), c.afterPress, 1e-3);
        set(P::Lag1_2VoltageProcessor, 0.5f);
        drag(press, {{centre.x + c.moveDx, centre.y + c.moveDy}}, c.buttons);
        EXPECT_NEAR(value(P::Lag1_2VoltageProcessor), c.afterDrag, 1e-3);
        // Two brackets per case: one for the click and one for the drag, each closed on release.
        EXPECT_EQ(host->beginEdits(), begins + 2);
        EXPECT_EQ(host->endEdits(), ends + 2);
        EXPECT_FALSE(knob->isDragging());
        // The frame must follow the value the plug-in holds, on a 64-frame strip.
        EXPECT_EQ(knob->frame(), widgets::positionOf(value(P::Lag1_2VoltageProcessor), 64))
            << "the picture follows the plug-in";
    }
}

TEST_F(ControlsFixture, SwitchKindsMoveToTheirNextPositionOnAClick) {
    enum Kind { Switch, Kick, Lever };
    struct Case {
        const char* name;
        Kind kind;
        int skin;
        ParamId id;
        float before;
        int clickDy;  // from the widget's top
        float after;
    };
    // clickDy is measured from the widget's top, and on levers it picks whether the click lands
    // above or below the handle. The before values 0.9 show that a value between steps still
    // counts as the last position.
    const Case cases[] = {
        {"two-position switch goes on, centred", Switch, 8, P::ModeAm1Vca, 0.0f, 2, 0.75f},
        {"and wraps to its first position", Switch, 8, P::ModeAm1Vca, 0.9f, 2, 0.25f},
        {"a reversed switch moves too", Switch, 9, P::ModeAm2Vca, 0.0f, 2, 0.75f},
        {"a kick button is 0 again after its release", Kick, 9, P::StartEnveloppes, 0.0f, 2, 0.0f},
        {"a two-step lever toggles up", Lever, 16, P::ChoixTriggEnveloppes, 0.0f, 2, 0.5f},
        {"and back down to 0", Lever, 16, P::ChoixTriggEnveloppes, 0.5f, 2, 0.0f},
        {"a three-step lever steps up from above its handle", Lever, 17, P::RangeOsc3, 0.0f, 2, 1.0f / 3.0f},
        {"and down from below its handle", Lever, 17, P::RangeOsc3, 2.0f / 3.0f, 30, 1.0f / 3.0f},
        {"and from its bottom to its top", Lever, 17, P::RangeOsc3, 0.0f, 30, 1.0f},
        {"a five-step lever at the top wraps from its top row", Lever, 19, P::RangeOsc1, 0.9f, 0, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AComponent* widget = nullptr;
        // Levers are built as sliders with a stepped skin, yet a click moves them by one step.
        if (c.kind == Switch) widget = root().addSwitch(c.skin, c.id, 300, 208);
        if (c.kind == Kick) widget = root().addKickButton(c.skin, c.id, 300, 208);
        if (c.kind == Lever) widget = root().addSlider(c.skin, c.id, 300, 208);
        set(c.id, c.before);
        idle();
        const int begins = host->beginEdits();
        click(windowPoint(*widget, 3, c.clickDy));
        EXPECT_NEAR(value(c.id), c.after, 1e-3);
        // Switches and kick buttons send no begin-edit on a click; only levers open a bracket.
        EXPECT_EQ(host->beginEdits(), begins + (c.kind == Lever ? 1 : 0)) << "only levers bracket their click";
        // The widget is removed and freed in each iteration, so the next case's widget at the same
        // place is the only one hit by the click.
        root().remove(widget);
        delete widget;
    }
}

TEST_F(ControlsFixture, AKickButtonHoldsItsParameterAtOneWhilePressed) {
    AKickButton* kick = root().addKickButton(9, P::StartEnveloppes, 300, 208);
    idle();
    std::vector<float> seen;
    // Records every value sent to the parameter, in order, so both the press and the release can
    // be seen.
    struct Watch : AParameterReceptor {
        std::vector<float>* seen;
        void parameterChanged(int, float v) override { seen->push_back(v); }
    } watch;
    watch.seen = &seen;
    editor().guiInterface()->registerReceptor(P::StartEnveloppes, &watch);
    click(windowPoint(*kick, 3, 3));
    // The receptor is unregistered before watch goes out of scope, so the editor keeps no pointer
    // to it.
    editor().guiInterface()->unregisterReceptor(P::StartEnveloppes, &watch);
    // Exactly two changes: 1 on the press and 0 on the release.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0], 1.0f);
    EXPECT_EQ(seen[1], 0.0f);
}

TEST_F(ControlsFixture, SlidersDragContinuouslyAndFinelyAndShowTheirHandleWithinTheTravel) {
    ASlider* fader = root().addSlider(3, P::AmountAudioEnvFollow, 300, 208);  // vertical, 60 px of travel
    ASlider* wide = root().addSlider(1, P::CoarseTuneOsc1, 400, 208);         // horizontal, 65 px of travel
    idle();
    set(P::AmountAudioEnvFollow, 0.5f);
    const int begins = host->beginEdits(), ends = host->endEdits();
    // Moving from 40 to 8 is 32 px up, which adds 0.25 to 0.5. Points in between do not change the
    // total.
    drag(windowPoint(*fader, 5, 40), {windowPoint(*fader, 5, 20), windowPoint(*fader, 5, 8)});
    EXPECT_NEAR(value(P::AmountAudioEnvFollow), 0.75f, 1e-3) << "32 px up is a quarter";
    // Moving from 70 to 6 is 64 px in fine mode, adding 0.032 to 0.75.
    drag(windowPoint(*fader, 5, 70), {windowPoint(*fader, 5, 6)}, kLButton | kShift);
    EXPECT_NEAR(value(P::AmountAudioEnvFollow), 0.782f, 1e-3) << "fine: 64 px is 0.032";
    // A drag of 1000 px down is clamped at 0 and not carried past the end.
    drag(windowPoint(*fader, 5, 40), {windowPoint(*fader, 5, 40 + 1000)});
    EXPECT_EQ(value(P::AmountAudioEnvFollow), 0.0f) << "a drag past the end stops there";
    // Each of the three drags opened and closed one bracket.
    EXPECT_EQ(host->beginEdits(), begins + 3);
    EXPECT_EQ(host->endEdits(), ends + 3);
    // At value 0 the vertical handle sits at the bottom of its 60 px travel.
    EXPECT_EQ(fader->handleOffset(), 60);

    set(P::CoarseTuneOsc1, 0.25f);
    // A drag 32 px to the right adds 0.25, the same scale as the vertical drags.
    drag(windowPoint(*wide, 30, 5), {windowPoint(*wide, 62, 5)});
    EXPECT_NEAR(value(P::CoarseTuneOsc1), 0.5f, 1e-3) << "a horizontal slider rises to the right";
    // The offset is truncated: 0.5 * 65 = 32.5 gives 32.
    EXPECT_EQ(wide->handleOffset(), static_cast<int>(0.5f * 65));

    // Values that no stored parameter holds still give a handle within the travel.
    const SliderSkin& skin = *fader->skin();
    // Values above 1 clamp to the top (offset 0), and values below 0 or NaN go to the bottom
    // (offset 60).
    EXPECT_EQ(ASlider::handleOffsetOf(skin, 7.0f), 0);
    EXPECT_EQ(ASlider::handleOffsetOf(skin, -3.0f), 60);
    EXPECT_EQ(ASlider::handleOffsetOf(skin, std::numeric_limits<float>::quiet_NaN()), 60);
    // An infinite value arriving as a parameter change also ends up at the top of the travel.
    fader->parameterChanged(P::AmountAudioEnvFollow, std::numeric_limits<float>::infinity());
    EXPECT_EQ(fader->handleOffset(), 0);
}

TEST_F(ControlsFixture, ABendKnobSpringsBackToTheMiddleWithinItsEditBracket) {
    // Linear mode, so the drag moves the bend by distance and not by angle.
    host->dispatch(effSetEditKnobMode, 0, 2);
    AKnob* bend = root().addKnob(4, P::PitchBendWheel, 300, 208);
    idle();
    const int ends = host->endEdits();
    // In linear mode 16 px is 0.125, half of the 0.25 that 32 px gives.
    drag(windowPoint(*bend, 20, 30), {windowPoint(*bend, 20, 14)});  // 16 px up: +0.125
    EXPECT_NEAR(value(P::PitchBendWheel), 0.625f, 1e-3);
    EXPECT_TRUE(bend->isSpringing());
    // After the release the knob is still springing back, so the edit bracket stays open.
    EXPECT_EQ(host->endEdits(), ends) << "the return is part of the gesture";
    // Halfway through the return, the value lies strictly between the middle and where it was
    // released.
    idle(100);
    EXPECT_GT(value(P::PitchBendWheel), 0.5f);
    EXPECT_LT(value(P::PitchBendWheel), 0.625f);
    // After 250 ms in total the value is back at 0.5, the spring is over, and only then is the
    // bracket closed.
    idle(150);
    EXPECT_EQ(value(P::PitchBendWheel), 0.5f);
    EXPECT_FALSE(bend->isSpringing());
    EXPECT_EQ(host->endEdits(), ends + 1);
}

TEST_F(ControlsFixture, AClickStepKnobAdvancesAFrameAndWraps) {
    AKnob* on = root().addKnob(7, P::PortamentoOn, 300, 208);
    idle();
    set(P::PortamentoOn, 0.0f);
    // From 0, one click moves to frame 1, which reads 0.5.
    click(windowPoint(*on, 8, 12));
    EXPECT_NEAR(value(P::PortamentoOn), 0.5f, 1e-6);
    EXPECT_EQ(on->frame(), 1);
    // A click on the last frame wraps back to frame 0 and value 0.
    click(windowPoint(*on, 8, 12));
    EXPECT_EQ(value(P::PortamentoOn), 0.0f) << "the last frame wraps to the first";
    EXPECT_EQ(on->frame(), 0);
}

TEST_F(ControlsFixture, TheValuePopupOpensAfterTheRestBesideTheKnob) {
    AKnob* nearLeft = root().addKnob(0, P::Lag1_2VoltageProcessor, 100, 208);
    AKnob* farRight = root().addKnob(0, P::Lag3_4VoltageProcessor, 600, 208);
    idle();
    window().move(windowPoint(*nearLeft, 5, 5));
    idle();  // the move arrives
    idle();  // the pointer rests on the knob from here
    // Ten passes of 100 ms add up to one second with no popup yet.
    for (int i = 0; i < 10; ++i) idle(100);
    EXPECT_EQ(root().currentPopup(), nullptr) << "not before a full second";
    // One more pass brings the rest past one second, and the popup opens.
    idle(100);
    ASSERT_NE(nearLeft->valuePopup(), nullptr);
    EXPECT_EQ(root().currentPopup(), nearLeft->valuePopup());
    // The popup is placed just right of the knob, at the knob's x plus its 47 px width.
    EXPECT_EQ(nearLeft->valuePopup()->x(), 100 + 47) << "right of a knob at x 100";
    EXPECT_EQ(nearLeft->valuePopup()->parameterId(), P::Lag1_2VoltageProcessor);

    // Moving onto the other knob hides the first popup within two passes.
    window().move(windowPoint(*farRight, 5, 5));
    idle();
    idle();
    EXPECT_EQ(root().currentPopup(), nullptr) << "leaving the knob hides it";
    // The popup is shown directly so its placement can be checked without waiting again. Near the
    // right edge it opens to the knob's left, its full width before the knob's x.
    farRight->showValuePopup();
    EXPECT_EQ(farRight->valuePopup()->x(), 600 - AControlPopup::kWidth) << "left of a knob at x 600";
}

namespace {
// An instrument whose lamp answers what the test says.
class LampInstrument : public InstrumentInterface {
public:
    // A null argument is passed to the base; only getLampState is used here.
    LampInstrument() : InstrumentInterface(nullptr) {}
    // Only lamp 3 reads lit, and every other lamp always reads 0.
    int getLampState(int lamp) override { return lamp == 3 ? lit : 0; }
    int lit = 0;
};
}  // namespace

TEST(ALamp, StaysLitAtLeastAHundredMillisecondsAfterItsLastLitAnswer) {
    // The test advances time by hand, so the lamp's hold time can be checked to the millisecond.
    testsupport::ManualEditorClock clock;
    LampInstrument instrument;
    SwitchSkin skin(nullptr, 11, 11, 2, true, nullptr);
    ALamp lamp(&skin, &instrument, 3);
    lamp.onIdle();
    EXPECT_EQ(lamp.state(), 0);
    instrument.lit = 1;
    lamp.onIdle();
    EXPECT_EQ(lamp.state(), 1);
    instrument.lit = 0;
    // At 60 ms after the last lit answer, the lamp still shows lit although the instrument now
    // says 0.
    clock.advance(60);
    lamp.onIdle();
    EXPECT_EQ(lamp.state(), 1) << "a pulse shorter than an idle pass is still seen";
    // At 99 ms the hold is still in force.
    clock.advance(39);
    lamp.onIdle();
    EXPECT_EQ(lamp.state(), 1);
    // At 101 ms the hold is over, so the lamp holds for at least 100 ms and less than 101.
    clock.advance(2);
    lamp.onIdle();
    EXPECT_EQ(lamp.state(), 0);
}

TEST_F(ControlsFixture, TheMidiWindowAssignsClearsAndLearnsEveryControllerAndIsFreedWhenClosed) {
    AKnob* knob = root().addKnob(0, P::Lag1_2VoltageProcessor, 300, 208);
    idle();
    // The controller is cleared first, so the window opens in the empty state checked below.
    plugin().assignController(P::Lag1_2VoltageProcessor, -1);
    // A Control-click opens the MIDI window instead of moving the knob.
    click(windowPoint(*knob, 5, 5), kLButton | kControl);
    AMidiControlWindow* window_ = knob->midiWindow();
    ASSERT_NE(window_, nullptr);
    EXPECT_EQ(root().currentPopup(), window_);
    AMidiControlPanel& panel = *window_->panel();
    // With no controller assigned, the choice shows index 0 and the box is unchecked.
    EXPECT_EQ(panel.choice()->getIndex(), 0);
    EXPECT_FALSE(panel.activeBox()->isChecked());

    // Adds the offsets of the window, the panel and the child, plus 3 px, so the click lands
    // inside the child.
    auto at = [&](const AComponent& c) {  // a point inside a child of the window's panel
        return CPoint{window_->x() + panel.x() + c.x() + 3, window_->y() + panel.y() + c.y() + kRootToWindow + 3};
    };
    // The menu's answer is queued before the click that opens the menu.
    window().queueMenuChoice(7);
    click(at(*panel.choice()));
    ASSERT_FALSE(window().menusShown().empty());
    // The menu lists 128 entries, one per controller number, with the last one named for 127.
    EXPECT_EQ(window().menusShown().back().size(), 128u) << "every controller, 0 to 127";
    EXPECT_EQ(window().menusShown().back()[127], "Control #127");
    EXPECT_EQ(window().menuColumnHeights().back(), 24);
    // Choosing from the menu assigns the controller and checks the box at the same time.
    EXPECT_EQ(plugin().controllerOf(P::Lag1_2VoltageProcessor), 7);
    EXPECT_TRUE(panel.activeBox()->isChecked());

    // Unchecking clears the assignment and shows index 0, yet checking again brings back 7, so the
    // panel keeps the last choice.
    click(at(*panel.activeBox()));
    EXPECT_EQ(plugin().controllerOf(P::Lag1_2VoltageProcessor), -1);
    EXPECT_EQ(panel.choice()->getIndex(), 0);
    click(at(*panel.activeBox()));
    EXPECT_EQ(plugin().controllerOf(P::Lag1_2VoltageProcessor), 7);

    click(at(*panel.learnButton()));
    EXPECT_EQ(plugin().controllerOf(P::Lag1_2VoltageProcessor), -1) << "learning drops the assignment at once";
    EXPECT_EQ(panel.learnButton()->getState(), 1);
    // A control change (status 0xB0) for controller 121 with value 64.
    host->sendMidi({{0, 0xB0, 121, 64}});
    // One idle pass is enough for the learned controller to reach both the plug-in and the panel.
    idle();
    EXPECT_EQ(plugin().controllerOf(P::Lag1_2VoltageProcessor), 121);
    EXPECT_EQ(panel.choice()->getIndex(), 121) << "shown within one idle pass";
    EXPECT_EQ(panel.learnButton()->getState(), 0);
    EXPECT_TRUE(panel.activeBox()->isChecked());

    // Starting a learn and stopping it again leaves the controller cleared, not restored.
    click(at(*panel.learnButton()));
    click(at(*panel.learnButton()));
    EXPECT_EQ(plugin().controllerOf(P::Lag1_2VoltageProcessor), -1) << "stopping a learn leaves no controller";

    // The close button sits 2 px below the window's top edge.
    click(CPoint{window_->x() + window_->closeButton()->x() + 3, window_->y() + 2 + kRootToWindow + 3});
    EXPECT_EQ(root().currentPopup(), nullptr);
    // The window is freed on the idle after it closes, not during the click.
    idle();
    EXPECT_EQ(knob->midiWindow(), nullptr) << "a closed window is freed";

    // Learning armed when the window goes is given up: a later control change assigns nothing.
    click(windowPoint(*knob, 5, 5), kLButton | kControl);
    window_ = knob->midiWindow();
    ASSERT_NE(window_, nullptr);
    const AMidiControlPanel& second = *window_->panel();
    const ALearnButton& learn = *second.learnButton();
    // Arms learning in the second window.
    click({window_->x() + second.x() + learn.x() + 3, window_->y() + second.y() + learn.y() + kRootToWindow + 3});
    EXPECT_EQ(learn.getState(), 1);
    // A click outside the window closes it while learning is still armed.
    click({20, 400});  // on the empty panel
    EXPECT_EQ(root().currentPopup(), nullptr);
    // This change comes after the window closed, so it must not be learned.
    host->sendMidi({{0, 0xB0, 20, 64}});
    idle();
    EXPECT_EQ(plugin().controllerOf(P::Lag1_2VoltageProcessor), -1);
}

TEST_F(ControlsFixture, TooltipsOpenAfterASecondFollowToTheNextButtonAndAvoidTheRightEdge) {
    AButton* first = root().addButton(0, 300, 208);
    // The buttons are 12 px apart, so the pointer can move straight from one to the next.
    AButton* second = root().addButton(0, 300 + 12, 208);
    AButton* silent = root().addButton(0, 300 + 24, 208);
    AButton* farRight = root().addButton(0, 701, 208);
    first->setTooltip("First");
    second->setTooltip("Second");
    farRight->setTooltip("Far");
    idle();
    window().move(windowPoint(*first, 4, 4));
    idle();
    idle();
    // No tooltip after a full second of rest.
    for (int i = 0; i < 10; ++i) idle(100);
    EXPECT_EQ(first->tooltipWindow(), nullptr);
    idle(100);
    ASSERT_NE(first->tooltipWindow(), nullptr);
    EXPECT_EQ(root().currentPopup(), first->tooltipWindow());
    // The tooltip opens at x 312, right of the button.
    EXPECT_EQ(first->tooltipWindow()->x(), 300 + 12) << "right of the button";

    // Once one tooltip is showing, the next button shows its own without another wait.
    window().move(windowPoint(*second, 4, 4));
    idle();
    idle();
    EXPECT_EQ(first->tooltipWindow(), nullptr);
    ASSERT_NE(second->tooltipWindow(), nullptr) << "the next button shows its tooltip at once";

    // After a second and a half, the button without text still shows no tooltip.
    window().move(windowPoint(*silent, 4, 4));
    idle();
    for (int i = 0; i < 15; ++i) idle(100);
    EXPECT_EQ(root().currentPopup(), nullptr) << "a button without text shows none";

    farRight->showTooltip();
    ASSERT_NE(farRight->tooltipWindow(), nullptr);
    // Near the right edge the tooltip opens left of the button, its full width before the button's
    // x.
    EXPECT_EQ(farRight->tooltipWindow()->x(), 701 - ANamePopup::kWidth);
}

namespace {
struct GroupWatch : AButtonGroupListener {
    void buttonSelected(AButtonGroup*, AButton* b) override { selected.push_back(b); }
    void buttonToggled(AButtonGroup*, AButton* b) override { toggled.push_back(b); }
    std::vector<AButton*> selected, toggled;
};
}  // namespace

TEST(AButtonGroup, ShiftTogglesButKeepsOneLitAndAPlainPressSelectsOne) {
    // The buttons are built with null arguments and driven directly through onMouseDown.
    AButton a(nullptr, nullptr), b(nullptr, nullptr), c(nullptr, nullptr);
    AButtonGroup group;
    GroupWatch watch;
    group.setListener(&watch);
    // Only the first button is given an id (10); the others take the group's default ids.
    group.add(&a, 10);
    group.add(&b);
    group.add(&c);
    EXPECT_EQ(a.getId(), 10);
    // false here means no one is told, so the listener sees no selection.
    group.selectIndex(0, false);
    EXPECT_TRUE(watch.selected.empty());
    // A Shift-press on the only lit button keeps it lit and reports no toggle.
    a.onMouseDown(1, 1, kLButton | kShift);
    EXPECT_EQ(a.getState(), 1) << "the only lit button stays lit";
    EXPECT_TRUE(watch.toggled.empty());
    // A Shift-press on another button lights it alongside the first and reports one toggle.
    b.onMouseDown(1, 1, kLButton | kShift);
    EXPECT_EQ(a.getState() + b.getState(), 2);
    ASSERT_EQ(watch.toggled.size(), 1u);
    c.onMouseDown(1, 1, kLButton | kShift);
    // A plain press turns the others off and lights only c, with one selection reported.
    c.onMouseDown(1, 1, kLButton);
    EXPECT_EQ(a.getState() + b.getState(), 0);
    EXPECT_EQ(c.getState(), 1);
    ASSERT_EQ(watch.selected.size(), 1u);
    EXPECT_EQ(watch.selected[0], &c);
}

namespace {
struct ChoiceWatch : AChoiceListener, ACheckBoxListener {
    void choiceChanged(AChoice*, int index) override { choices.push_back(index); }
    void checkBoxChanged(ACheckBox*, bool state) override { boxes.push_back(state); }
    std::vector<int> choices;
    std::vector<bool> boxes;
};
}  // namespace

TEST(AChoice, TakesOnlyMenuAnswersWithinItsListAndACheckBoxFlipsOnEveryPress) {
    ChoiceList list({"One", "Two", "Three"}, 3, 12, kNormalFace, kBlackCColor, kBlackCColor);
    ChoiceWatch watch;
    AChoice choice(&list, &watch);
    COptionMenu answer(CRect(), nullptr, 0);
    // The menu answers 2 and 1.5 are taken, as indices 2 and 1, while 3 and 7 fall outside the
    // three entries and are ignored.
    for (float v : {2.0f, 3.0f, 7.0f, 1.5f}) {
        answer.setValue(v);
        choice.valueChanged(nullptr, &answer);
    }
    EXPECT_EQ(watch.choices, (std::vector<int>{2, 1}));
    EXPECT_EQ(choice.getIndex(), 1);
    // An index past the end is clamped to the last entry, 2.
    choice.setIndex(9);
    EXPECT_EQ(choice.getIndex(), 2);
    EXPECT_EQ(choice.menu()->getNbEntries(), 3);

    ACheckBox box(&watch);
    // The box is disabled, yet each press still flips it and tells the listener.
    box.setEnabled(false);
    box.onMouseDown(1, 1, kLButton);
    box.onMouseDown(1, 1, kLButton);
    EXPECT_EQ(watch.boxes, (std::vector<bool>{true, false}));
    // setChecked does not notify the listener; only presses do.
    box.setChecked(true);
    EXPECT_EQ(watch.boxes.size(), 2u) << "setting it tells nobody";
}

TEST(AOptionMenu, EntriesOfTheSameNameKeepTheirOwnTagsAndTheTableEndsAt256) {
    AOptionMenu menu(CRect(), 5, nullptr, nullptr, 0);
    // Entries with the same text keep their own tags.
    EXPECT_TRUE(menu.addEntryWithTag("Out Left", 19));
    EXPECT_TRUE(menu.addEntryWithTag("Out Right", 20));
    EXPECT_TRUE(menu.addEntryWithTag("Out Left", 22));
    EXPECT_EQ(menu.tagAt(0), 19);
    EXPECT_EQ(menu.tagAt(2), 22);
    // The table holds 256 entries, indices 0 to 255; the 257th add is refused.
    for (int i = 3; i < 256; ++i) ASSERT_TRUE(menu.addEntryWithTag("x", i));
    EXPECT_FALSE(menu.addEntryWithTag("y", 999));
    // An index out of range on either side gives kNoTag.
    EXPECT_EQ(menu.tagAt(256), AOptionMenu::kNoTag);
    EXPECT_EQ(menu.tagAt(-1), AOptionMenu::kNoTag);
}

TEST_F(ControlsFixture, ADoubleClickSetsTheDefaultInItsOwnEditBracket) {
    // A copy of the shared skin is changed, so other knobs using skin 0 are not affected.
    KnobSkin skin = *editor().guiInterface()->getKnobSkin(0);
    skin.doubleClickMillis = 300;
    skin.defaultValue = 0.25f;
    host->dispatch(effSetEditKnobMode, 0, 2);
    AKnob* knob = root().addKnob(0, P::Lag1_2VoltageProcessor, 300, 208);
    knob->setSkin(&skin);
    set(P::Lag1_2VoltageProcessor, 0.8f);
    idle();
    const int begins = host->beginEdits(), ends = host->endEdits();
    // Two clicks, the second moving 10 px up, are all queued before one idle, so no time passes
    // between them.
    window().press(windowPoint(*knob, 10, 10));
    window().release(windowPoint(*knob, 10, 10));
    window().press(windowPoint(*knob, 10, 10));
    window().move(windowPoint(*knob, 10, 0));
    window().release(windowPoint(*knob, 10, 0));
    idle();  // both clicks in one pass: no time between them
    // The double-click sets the default 0.25, and the move after it does not shift the value.
    EXPECT_EQ(value(P::Lag1_2VoltageProcessor), 0.25f) << "the second click resets, and the pointer moves it no further";
    EXPECT_EQ(host->beginEdits() - begins, host->endEdits() - ends) << "every bracket closed";
    set(P::Lag1_2VoltageProcessor, 0.8f);
    // Clicks 400 ms apart are longer than the 300 ms window, and plain linear clicks with no
    // movement leave the value at 0.8.
    click(windowPoint(*knob, 10, 10));
    idle(400);
    click(windowPoint(*knob, 10, 10));
    EXPECT_NEAR(value(P::Lag1_2VoltageProcessor), 0.8f, 1e-6) << "clicks further apart than the time are not a double-click";
    // The shared skin is put back before the local copy goes out of scope, so the knob never
    // points at a destroyed skin.
    knob->setSkin(editor().guiInterface()->getKnobSkin(0));
}

}  // namespace trelmon
