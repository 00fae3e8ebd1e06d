// [CableConnectionManager, CableSetView, ACablePanel] The connection model against an instrument
// that answers any value, and the cord simulation on its own: shape, steps, pointer, swing,
// selection and stability with a cord on every input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <vector>

#include "ACable.h"
#include "ACablePanel.h"
#include "BitmapCache.h"
#include "CDrawContext.h"
#include "CableConnectionManager.h"
#include "CableSetView.h"
#include "EditorClock.h"
#include "EditorTestSupport.h"
#include "TrelmonGuiInterface.h"
#include "InstrumentInterface.h"
#include "PanelJacks.h"
#include "PanelLayout.h"

namespace trelmon {

namespace {

// Parameters as plain values, whatever they hold.
class ValueInstrument : public InstrumentInterface {
public:
    ValueInstrument() : InstrumentInterface(nullptr) {}
    // Each value is kept and then passed to the editor, as a real instrument would report the
    // change.
    void setParameter(int id, float value) override {
        values[id] = value;
        if (gui_) gui_->parameterChanged(id, value);
    }
    // An id never set reads as -1, which connectionOf turns into connection -1.
    float getParameter(int id) override {
        const auto it = values.find(id);
        return it == values.end() ? -1.0f : it->second;
    }
    std::map<int, float> values;
};

// A root panel holding every jack of the table at its root position.
struct PatchBay {
    // Wires the instrument, editor interface, manager and root panel to each other before any jack
    // is made, so each jack is created against the complete set.
    PatchBay() {
        instrument.setGuiInterface(&gui);
        instrument.setConnectionManager(&manager);
        gui.setInstrumentInterface(&instrument);
        gui.setRootPanel(&root);
        // The same size as the offscreen context used for painting below.
        root.setBounds(0, 0, 920, 1093);
        for (const layout::JackPlace& place : layout::jacks) {
            ACable* jack = makeJack(&instrument, place);
            const layout::Rect& panel = layout::panelRect(place.panel);
            // A jack's root position is its panel's origin plus its offset within that panel.
            jack->moveTo(panel.x + place.x, panel.y + place.y);
            root.add(jack);
        }
    }
    // The skins' bitmaps are shared while a user holds the cache, as an open editor does; the
    // first member, so the cache lets them go after the jacks that use them.
    struct BitmapUser {
        BitmapUser() { BitmapCache::addUser(); }
        ~BitmapUser() { BitmapCache::removeUser(); }
        BitmapUser(const BitmapUser&) = delete;
        BitmapUser& operator=(const BitmapUser&) = delete;
    } bitmapUser;
    ValueInstrument instrument;
    TrelmonGuiInterface gui;
    // Declared after the instrument and editor interface, whose addresses it takes. Members are
    // destroyed in reverse order, so the manager and panel go before them.
    CableConnectionManager manager{&instrument, &gui};
    ACablePanel root{&instrument, &gui, &manager};
};

// The ids of every jack in the table that is not an output, in table order.
std::vector<int> cordInputs() {
    std::vector<int> ids;
    for (const layout::JackPlace& place : layout::jacks)
        if (place.kind != layout::JackKind::Output) ids.push_back(place.id);
    return ids;
}

}  // namespace

// Fractions are truncated (12.7 gives 12), values beyond int clamp to its limits, and NaN reads as
// -2.
TEST(CableConnectionManager, ConnectionValuesSaturateAndNotANumberIsNoConnection) {
    PatchBay bay;
    const struct {
        float value;
        int connection;
    } cases[] = {
        {12.7f, 12},
        {-1.0f, -1},
        {-2.0f, -2},
        {std::numeric_limits<float>::quiet_NaN(), -2},
        {1e30f, std::numeric_limits<int>::max()},
        {-1e30f, std::numeric_limits<int>::min()},
        {std::numeric_limits<float>::infinity(), std::numeric_limits<int>::max()},
    };
    for (const auto& c : cases) {
        // Written straight into the map, bypassing setParameter, so only the manager's read is
        // exercised.
        bay.instrument.values[209] = c.value;
        EXPECT_EQ(bay.manager.connectionOf(209), c.connection) << c.value;
    }
    // Two inputs share output 19, and 209 is the one reported. Output 20 has no inputs, so the
    // answer is -1.
    bay.instrument.values[209] = 19.0f;
    bay.instrument.values[214] = 19.0f;
    EXPECT_EQ(bay.manager.findInputConnectedTo(19), 209);
    EXPECT_EQ(bay.manager.findInputConnectedTo(20), -1);
}

TEST(CableConnectionManager, AnOutputWithoutAJackIsReportedOncePerConnection) {
    PatchBay bay;
    CableSetView view;
    // Captures everything written to stderr across several rebuilds, so repeated warnings would
    // show up.
    const auto rebuildTimes = [&](int times) {
        testing::internal::CaptureStderr();
        for (int i = 0; i < times; ++i) bay.manager.rebuildCables(view);
        return testing::internal::GetCapturedStderr();
    };
    bay.instrument.values[211] = 0.0f;  // the first oscillator's sine has no jack
    bay.instrument.values[212] = 1e30f;
    // Five rebuilds still give one line per missing output. 1e30 saturates to the int maximum
    // before it is printed.
    EXPECT_EQ(rebuildTimes(5), "WARNING : connection 211 -> 0 output not found\n"
                               "WARNING : connection 212 -> 2147483647 output not found\n");
    bay.instrument.values[211] = 2.0f;
    EXPECT_EQ(rebuildTimes(3), "WARNING : connection 211 -> 2 output not found\n");
    // Output 1 has a jack, so this connection is valid. The warning for 211 is then forgotten, and
    // the warning at 123 shows it fires again.
    bay.instrument.values[211] = 1.0f;
    EXPECT_EQ(rebuildTimes(1), "");
    bay.instrument.values[211] = 2.0f;
    EXPECT_EQ(rebuildTimes(2), "WARNING : connection 211 -> 2 output not found\n") << "a connection made again is new";
    EXPECT_EQ(view.count(), 0) << "no cord for an output without a jack";
}

// A cord has 40 nodes that all start on the straight line between its ends. Depth is zero at both
// ends, rises symmetrically and is greatest, about 50, at the middle pair of nodes 19 and 20.
TEST(CableSetView, ANewCordIsStraightDeepestInTheMiddleAndColouredByItsOutput) {
    CableSetView view;
    CableCord* cord = view.getOrCreateCord(100, 100, 300, 100, nullptr);
    ASSERT_NE(cord, nullptr);
    const auto& nodes = cord->nodes();
    for (const CableNode& node : nodes) EXPECT_DOUBLE_EQ(node.y, 100.0);
    EXPECT_DOUBLE_EQ(nodes[0].depth, 0.0);
    EXPECT_DOUBLE_EQ(nodes[39].depth, 0.0);
    EXPECT_NEAR(nodes[1].depth, 15.8, 0.05);
    EXPECT_NEAR(nodes[38].depth, 15.8, 0.05);
    EXPECT_NEAR(nodes[19].depth, 49.98, 0.01);
    EXPECT_NEAR(nodes[20].depth, 49.98, 0.01);
    // Cords are keyed by their pair of ends, whichever end is given first.
    EXPECT_EQ(view.getOrCreateCord(300, 100, 100, 100, nullptr), cord) << "found again either way round";
    EXPECT_EQ(cord->lastStepTime(), 0) << "a defined first step time";
}

TEST(CableSetView, SubStepsFollowTheTimeBetweenPassesWithinOneToAHundred) {
    // Two cords stepped from the same start with different gaps end in the same place exactly
    // when they ran the same number of sub-steps.
    const auto after = [](std::int64_t gap) {
        CableSetView view;
        CableCord* cord = view.getOrCreateCord(100, 100, 300, 100, nullptr);
        // The first step records its time, so the second measures only the gap. The expectations
        // below work out to one sub-step per 10 ms, with at least 1 and at most 100: 5 and 10 both
        // give 1, 990 gives 99, and 1000 and 5000 both give 100.
        view.step(10000);
        view.step(10000 + gap);
        return cord->nodes()[20].y;
    };
    EXPECT_EQ(after(5), after(10)) << "5 ms still runs one sub-step";
    EXPECT_NE(after(10), after(20));
    EXPECT_EQ(after(5000), after(1000)) << "at most 100 sub-steps";
    EXPECT_NE(after(990), after(1000));
}

TEST(CableSetView, ThePointerPushesWithinItsRadiusUnlessTheMagnetIsOnOrTheCordIsDragged) {
    struct Case {
        const char* what;
        int pointerX, pointerY;
        bool push, noPush, moves;
    };
    // A cord between (100, 300) and (300, 300): node 20 lies at about (202.6, 300); the vanishing
    // point is level with it, so its projected position is on the cord's line.
    const Case cases[] = {
        {"near the middle", 200, 320, true, false, true},
        {"50 pixels away", 200, 400, true, false, false},
        {"magnet on", 200, 320, false, false, false},
        {"the dragged cord", 200, 320, true, true, false},
    };
    // Passing nullptr gives the undisturbed baseline that every case is compared with.
    const auto middle = [](const Case* c) {
        CableSetView view;
        CableCord* cord = view.getOrCreateCord(100, 300, 300, 300, nullptr);
        if (c) {
            view.setPointer(c->pointerX, c->pointerY);
            view.setPointerPush(c->push);
            cord->setNoPush(c->noPush);
        }
        // Measured from the defined first step time of 0, a step at 20 sees a 20 ms gap.
        view.step(20);
        return cord->nodes()[20];
    };
    const CableNode untouched = middle(nullptr);
    for (const Case& c : cases) {
        const CableNode n = middle(&c);
        // A case counts as moved if either coordinate differs from the baseline by any amount.
        EXPECT_EQ(n.y != untouched.y || n.x != untouched.x, c.moves) << c.what;
    }
}

TEST(ACablePanel, WindowAndScrollMovesSwingTheCordsAtMostFourPixels) {
    const struct {
        int dx, dy, swingX, swingY;
    } moves[] = {{-100, 0, 4, 0}, {-8, 0, 2, 0}, {0, 516, 0, -4}, {400, -7, -4, 1}};
    for (const auto& m : moves) {
        ACablePanel panel(nullptr, nullptr, nullptr);
        CableCord* cord = panel.cords().getOrCreateCord(100, 100, 300, 100, nullptr);
        // The first position only sets the reference, so only the second call swings the cord.
        panel.onWindowPosition(500, 600);
        const CableNode before = cord->nodes()[20];
        panel.onWindowPosition(500 + m.dx, 600 + m.dy);
        // The swing runs opposite to the move and is capped at 4. For example, -8 gives 2 and -100
        // gives 4, while a vertical move of 516 gives -4.
        EXPECT_DOUBLE_EQ(cord->nodes()[20].x - before.x, m.swingX) << m.dx << ", " << m.dy;
        EXPECT_DOUBLE_EQ(cord->nodes()[20].y - before.y, m.swingY) << m.dx << ", " << m.dy;
        EXPECT_DOUBLE_EQ(cord->nodes()[0].x, 100.0) << "the ends stay on their jacks";
    }
}

TEST(ACablePanel, PressesSelectCordsButNotAtTheirJacksAndDeleteRemovesTheSelectedOne) {
    PatchBay bay;
    // Input 209 is patched to output 1, giving exactly one cord after the rebuild.
    bay.instrument.values[209] = 1.0f;
    bay.manager.rebuildCables(bay.root.cords());
    ASSERT_EQ(bay.root.cords().count(), 1);
    CableCord* cord = bay.root.cords().cord(0);
    const CPoint input = bay.manager.inputJack(209)->centre();
    EXPECT_EQ(bay.root.cordAt(input.x, input.y), nullptr) << "the jack gets the press";
    // Virtual key 22 is handled even with nothing selected. It still returns true but leaves the
    // parameter alone.
    const VstKeyCode del{0, 22, 0};
    EXPECT_TRUE(bay.root.onKeyDown(del));
    EXPECT_EQ(bay.instrument.values[209], 1.0f) << "nothing selected: nothing removed";

    const CableNode& middle = cord->nodes()[20];
    // Adding 0.5 rounds the middle node to the nearest pixel before the press.
    ASSERT_TRUE(bay.root.onMouseDown(static_cast<int>(middle.x + 0.5), static_cast<int>(middle.y + 0.5), kLButton));
    EXPECT_EQ(bay.root.cords().selected(), cord);
    // Virtual key 1 also deletes, and it sets the selected cord's input to -1.
    EXPECT_TRUE(bay.root.onKeyDown(VstKeyCode{0, 1, 0}));
    EXPECT_EQ(bay.instrument.values[209], -1.0f);
    // The cord disappears only once the cables are rebuilt, and the selection is cleared along
    // with it.
    bay.manager.rebuildCables(bay.root.cords());
    EXPECT_EQ(bay.root.cords().count(), 0);
    EXPECT_EQ(bay.root.cords().selected(), nullptr);
}

TEST(ACablePanel, ACordOnEveryInputStaysStableAndComesToRest) {
    // Built before the bay, so it outlives everything the bay creates.
    testsupport::ManualEditorClock clock;
    PatchBay bay;
    // Every input jack patched (72: the first oscillator's PWM input has none), the outputs taken
    // in turn, and a cord being dragged.
    const std::vector<int> inputs = cordInputs();
    ASSERT_EQ(inputs.size(), 72u);
    std::vector<int> outputs;
    for (const layout::JackPlace& place : layout::jacks)
        if (place.kind == layout::JackKind::Output) outputs.push_back(place.id);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        bay.instrument.values[inputs[i]] = static_cast<float>(outputs[i % outputs.size()]);
    // The dragged cord is the 73rd.
    bay.manager.beginDragFromOutput(bay.manager.outputJack(1), 400, 700);
    COffscreenContext screen(920, 1093);
    CRect painted;
    for (int pass = 0; pass < 40; ++pass) {
        clock.advance(50);
        // The pointer sweeps across the panel; the window wobbles.
        bay.root.onMouseMove((pass * 37) % 920, (pass * 53) % 1093);
        bay.manager.moveDrag(300 + pass, 700);
        // The window x cycles through seven positions 30 pixels apart, swinging the cords on most
        // passes.
        bay.root.onWindowPosition(100 + (pass % 7) * 30, 100);
        bay.root.onIdle();
        bay.root.paintIfDirty(&screen, 0, 0, painted);
    }
    ASSERT_EQ(bay.root.cords().count(), 73);
    for (int i = 0; i < bay.root.cords().count(); ++i)
        for (const CableNode& node : bay.root.cords().cord(i)->nodes()) {
            ASSERT_TRUE(std::isfinite(node.x) && std::isfinite(node.y));
            // These generous bounds around the 920 by 1093 panel catch runaway nodes, not exact
            // positions.
            EXPECT_TRUE(node.x > -200 && node.x < 1200 && node.y > -200 && node.y < 1400) << node.x << ", " << node.y;
        }
    // Left alone, every cord settles and the panel stops drawing: an idle pass then leaves the
    // panel painted, as the frame asks before it redraws.
    bay.manager.drop(0, 0);
    // Moving the pointer off the panel stops it pushing the cords.
    bay.root.onMouseMove(-100, -100);
    // 100 passes of 50 ms give the cords five seconds to settle.
    for (int pass = 0; pass < 100; ++pass) {
        clock.advance(50);
        bay.root.onIdle();
    }
    // After this paint clears the dirty state, the next idle pass must not mark the panel dirty
    // again.
    bay.root.paintIfDirty(&screen, 0, 0, painted);
    clock.advance(50);
    bay.root.onIdle();
    EXPECT_TRUE(bay.root.isPainted());
    EXPECT_EQ(bay.root.cords().count(), 72);
}

}  // namespace trelmon
