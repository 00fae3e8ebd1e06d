// [ACurvePane, ZOLBigCurveEdit, ZOLSmallCurveView] the seven tools on a tracking curve of the
// plug-in, undo and redo by keys, the 255 points through every round trip, the receptor that
// only notes a change, and the small view's trails and double click.
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "CControls.h"
#include "EditorClock.h"
#include "EditorCommands.h"
#include "EditorFixture.h"
#include "TrelmonGuiInterface.h"
#include "TrelmonInterface.h"
#include "ZOLBigCurveEdit.h"
#include "ZOLSmallCurveView.h"

namespace trelmon {

namespace {

using Points = std::array<float, 255>;

// gridX turns a grid step i (0 to 254) into a model x from -1 upwards in steps of 2/255. Step 0
// gives -1.0 and step 254 gives about 0.992, so x = 1.0 itself is never a grid point.
float gridX(int i) {
    return -1.0f + 2.0f * static_cast<float>(i) / 255.0f;
}

// Each point is 0.5·sin(0.1·i), so values stay within ±0.5 and differ from their neighbours. A
// tool that overwrites a point will therefore almost always leave a visible change.
Points wavyCurve() {
    Points points{};
    for (int i = 0; i < 255; ++i) points[static_cast<std::size_t>(i)] = 0.5f * std::sin(0.1f * static_cast<float>(i));
    return points;
}

struct Stroke {
    float x0, y0, x1, y1;  // model points of the press and of the end of the drag
};

// What a tool leaves at grid x u inside the stroke (its first and last grid steps included).
using Expectation = std::function<float(float u, const Stroke& s, float before, bool last)>;

// The grid step nearest to a model x.
int gridStep(float x) {
    // gridStep inverts gridX, since (gridX(i) + 1)·127.5 equals i exactly. Between steps, lround
    // rounds halves away from zero, so x = 0 gives 127.5 and lands on step 128.
    return static_cast<int>(std::lround((x + 1.0f) * 127.5f));
}

// One row of the tool table: the name used for SCOPED_TRACE, the tool to select, the expected
// value at each grid step, and the allowed absolute error.
struct ToolCase {
    const char* name;
    CurveTool tool;
    Expectation expect;
    float tolerance;
};

// The straight line from the press to the end of the drag. The fraction is clamped to 0..1, so
// grid steps rounded just outside x0 or x1 get y0 or y1. Halfway along, the value is (y0 + y1) /
// 2.
float lineAt(float u, const Stroke& s) {
    return s.y0 + (s.y1 - s.y0) * std::clamp((u - s.x0) / (s.x1 - s.x0), 0.0f, 1.0f);
}

// The `last` flag is true only at gridStep(x1). There the eraser expects the old point to remain,
// and sine and square expect 0.
const ToolCase kToolCases[] = {
    {"free drawing joins the points", CurveTool::FreeDrawing, [](float u, const Stroke& s, float, bool) { return lineAt(u, s); }, 1e-4f},
    {"line", CurveTool::Line, [](float u, const Stroke& s, float, bool) { return lineAt(u, s); }, 1e-4f},
    {"eraser leaves 0 and keeps the point", CurveTool::Eraser,
     [](float, const Stroke&, float before, bool last) { return last ? before : 0.0f; }, 1e-6f},
    {"parable falling slowly first", CurveTool::Parable,
     [](float u, const Stroke& s, float, bool) {
         // t is the clamped fraction of the stroke. The next line maps it through (1 - e^t)/(1 -
         // e), which gives y0 at t = 0 and y1 at t = 1. At t = 0.5 it gives (1 - 1.6487)/(1 -
         // 2.7183) ≈ 0.378, so only 38% of the rise is covered halfway, which is the slow start.
         const double t = std::clamp((u - s.x0) / (s.x1 - s.x0), 0.0f, 1.0f);
         return static_cast<float>(s.y0 + (s.y1 - s.y0) * (1.0 - std::exp(t)) / (1.0 - std::exp(1.0)));
     },
     1e-3f},
    {"noise around the curve, a quarter of the pointer's height", CurveTool::Noise,
     [](float, const Stroke&, float before, bool) { return before; }, 0.25f * 0.4938f + 1e-4f},
    {"sine, one period, amplitude at the pointer", CurveTool::Sine,
     [](float u, const Stroke& s, float, bool last) {
         if (last) return 0.0f;
         // One full period spans x0 to x1, with amplitude y1. A quarter of the way along the value
         // is y1, and at the midpoint it is 0.
         return static_cast<float>(std::sin(2.0 * 3.14159265358979 * (u - s.x0) / (s.x1 - s.x0)) * s.y1);
     },
     1e-3f},
    {"square, up then down", CurveTool::Square,
     [](float u, const Stroke& s, float, bool last) {
         if (last) return 0.0f;
         // The exact midpoint still counts as the upper half, so it expects +y1.
         return u <= (s.x0 + s.x1) / 2.0f ? s.y1 : -s.y1;
     },
     1e-6f},
};

// Records what the editor reports. tool starts at -1 and undo/redo start at true, so each EXPECT
// only passes after the editor has actually sent the matching call.
class RecordingToolListener : public ACurveToolListener {
public:
    void toolChanged(int index) override { tool = index; }
    void undoAvailable(bool available) override { undo = available; }
    void redoAvailable(bool available) override { redo = available; }
    int tool = -1;
    bool undo = true;
    bool redo = true;
};

// The curve editor of the window (401 x 241) on curve 1 of an instance with an open editor, whose
// receptors hear the curve notices.
class CurveEditor : public EditorFixture {
protected:
    // Curve 1 is stored before the editor is built so the editor reads the wavy curve. The fixed
    // noise seed makes Noise strokes repeatable from run to run.
    void SetUp() override {
        create();
        ASSERT_TRUE(open());
        plugin().setCurve(1, initial.data());
        edit = std::make_unique<ZOLBigCurveEdit>(&instrument(), editor().guiInterface(), 401, 241);
        edit->setToolListener(&listener);
        edit->selectCurve(-1.0f, 1.0f, -1.0f, 1.0f, 1);
        edit->seedNoise(1234);
    }
    // The editor holds pointers to the instrument adaptor, the GUI interface and the listener.
    // Resetting it here destroys it while all of those still exist.
    void TearDown() override { edit.reset(); }
    TrelmonInterface& instrument() {
        // The adaptor is built on first use and reused, so the editor and the test share a single
        // adaptor.
        if (!trelmon) trelmon = std::make_unique<TrelmonInterface>(plugin());
        return *trelmon;
    }
    // Reads back all 255 points of curve k as the plugin holds them, not as the editor displays
    // them.
    Points stored(int k = 1) {
        Points points{};
        plugin().getCurve(k, points.data());
        return points;
    }
    // A press at one pixel, one drag to another and the release, as the pointer does them.
    void stroke(int px0, int py0, int px1, int py1) {
        edit->onMouseDown(px0, py0, kLButton);
        edit->onMouseDrag(px1, py1);
        edit->onMouseUp(px1, py1);
    }
    void key(char character) {
        // Moving the pointer over the pane first is required, because keys are only taken while
        // the pointer rests there. Modifier 8 is VST 2's control-key bit.
        edit->onMouseMove(200, 120);
        edit->onKeyDown(VstKeyCode{character, 0, 8});
    }

    Points initial = wavyCurve();
    RecordingToolListener listener;
    std::unique_ptr<TrelmonInterface> trelmon;
    std::unique_ptr<ZOLBigCurveEdit> edit;
};

}  // namespace

TEST_F(CurveEditor, EachToolDrawsItsShapeOnlyWhereTheStrokeRanAndSendsAll255Points) {
    // The stroke's model coordinates come from the editor's own pixel mapping, so the expectations
    // follow whatever scale the 401 x 241 pane uses.
    const Stroke s{edit->modelX(100), edit->modelY(60), edit->modelX(300), edit->modelY(180)};
    for (const ToolCase& c : kToolCases) {
        SCOPED_TRACE(c.name);
        // Each case restarts from the wavy curve. Reselecting curve 1 clears both stacks, leaving
        // one undo entry before the stroke.
        plugin().setCurve(1, initial.data());
        edit->selectCurve(-1.0f, 1.0f, -1.0f, 1.0f, 1);
        edit->setTool(static_cast<int>(c.tool));
        EXPECT_EQ(listener.tool, static_cast<int>(c.tool));
        EXPECT_EQ(edit->toolMenu()->getCurrent(), static_cast<int>(c.tool)) << "the menu marks the tool";
        stroke(100, 60, 300, 180);
        if (c.tool == CurveTool::Parable) {
            EXPECT_EQ(stored(), initial) << "a drawn parable waits to be bent";
            edit->onMouseDown(300, 180, kLButton);  // the next click commits it unbent
            edit->onMouseUp(300, 180);
        }
        const Points after = stored();
        EXPECT_EQ(editor().lastParameterId(), ParamId::Courbe2Tracking);
        int changed = 0;
        for (int i = 0; i < 255; ++i) {
            const float u = gridX(i);
            const float before = initial[static_cast<std::size_t>(i)];
            const float now = after[static_cast<std::size_t>(i)];
            // Grid steps outside the stroke must be bit-for-bit unchanged. Steps from gridStep(x0)
            // through gridStep(x1) are compared to the tool's expectation within its tolerance.
            if (i < gridStep(s.x0) || i > gridStep(s.x1))
                EXPECT_EQ(now, before) << "point " << i << " lies outside the stroke";
            else
                EXPECT_NEAR(now, c.expect(u, s, before, i == gridStep(s.x1)), c.tolerance) << "point " << i;
            changed += now != before ? 1 : 0;
        }
        // Per-point checks alone would pass a tool that wrote almost nothing. Requiring more than
        // 100 moved points rules that out.
        EXPECT_GT(changed, 100);
        edit->onIdle();  // the notice of the commit is read back here
        EXPECT_EQ(edit->curve().size(), 255u);
        // Two entries: the state left by selecting the curve, plus the one committed stroke.
        EXPECT_EQ(edit->undoDepth(), 2u);
        EXPECT_TRUE(listener.undo);
        EXPECT_FALSE(listener.redo);
    }
}

TEST_F(CurveEditor, UndoAndRedoByKeysRestoreEveryPointExactly) {
    // history[k] is the stored curve after k strokes. history[0] is the untouched start.
    std::vector<Points> history{stored()};
    edit->setTool(static_cast<int>(CurveTool::Line));
    stroke(10, 10, 390, 230);
    history.push_back(stored());
    edit->setTool(static_cast<int>(CurveTool::Noise));
    stroke(150, 100, 250, 40);
    history.push_back(stored());
    edit->setTool(static_cast<int>(CurveTool::Eraser));
    stroke(190, 120, 215, 120);  // across the middle, where points 127 and 128 lie
    history.push_back(stored());
    // If the eraser had changed nothing, undoing from step 3 to step 2 could not be told apart
    // from doing nothing.
    ASSERT_NE(history[3], history[2]);

    for (int step = 2; step >= 0; --step) {
        key('z');
        // The restored curve is stored by the key press itself. onIdle then lets the editor read
        // the change notice back, before curve().size() is checked.
        edit->onIdle();
        EXPECT_EQ(stored(), history[static_cast<std::size_t>(step)]) << "undo to step " << step;
        EXPECT_EQ(edit->curve().size(), 255u);
    }
    EXPECT_FALSE(listener.undo);
    EXPECT_TRUE(listener.redo);
    // Snapshot of the change count, so the next test can show that undoing with an empty stack
    // sends no parameter change.
    const int changes = editor().parameterChanges();
    key('z');
    EXPECT_EQ(editor().parameterChanges(), changes) << "nothing left to undo sends nothing";
    for (int step = 1; step <= 3; ++step) {
        key('y');
        edit->onIdle();
        EXPECT_EQ(stored(), history[static_cast<std::size_t>(step)]) << "redo to step " << step;
    }
    const int afterRedo = editor().parameterChanges();
    key('y');
    EXPECT_EQ(editor().parameterChanges(), afterRedo) << "nothing left to redo sends nothing";

    // Keys count only while the pointer rests over the pane.
    edit->onHoverEnd();
    // Once the hover has ended, onKeyDown reports the key as not taken and the curve keeps its
    // last redone state.
    EXPECT_FALSE(edit->onKeyDown(VstKeyCode{'z', 0, 8}));
    EXPECT_EQ(stored(), history[3]);

    // After an undo, a new stroke empties the redo stack.
    key('z');
    // The undo just before this leaves one redo entry. This stroke must discard it.
    edit->setTool(static_cast<int>(CurveTool::FreeDrawing));
    stroke(20, 20, 60, 40);
    EXPECT_FALSE(listener.redo);
    EXPECT_EQ(edit->redoDepth(), 0u);
    // A stroke that changes nothing commits nothing.
    const std::size_t depth = edit->undoDepth();
    // FreeDrawing and Line both draw lineAt for a single drag. Redrawing the same pixels with Line
    // therefore yields identical points, and nothing should be committed.
    edit->setTool(static_cast<int>(CurveTool::Line));
    stroke(20, 20, 60, 40);
    EXPECT_EQ(edit->undoDepth(), depth);
}

TEST_F(CurveEditor, ACurveChangedElsewhereIsReadOnTheIdlePassNotInTheNotice) {
    Points other{};
    other.fill(0.25f);
    plugin().setCurve(1, other.data());
    // The wavy curve near x = 0 is not 0.25. The notice from setCurve must leave the editor's copy
    // untouched until onIdle.
    EXPECT_NE(edit->curveValueAt(0.0f), 0.25f) << "the notice only raises a flag";
    edit->onIdle();
    EXPECT_EQ(edit->curveValueAt(0.0f), 0.25f);
    EXPECT_EQ(edit->curve().size(), 255u);
    // Selecting another curve empties both stacks.
    edit->setTool(static_cast<int>(CurveTool::Line));
    stroke(10, 10, 390, 230);
    // After the Line stroke, switching to curve 2 must reset history. One undo entry remains (the
    // new curve's start), and both availability flags must be reported false.
    edit->selectCurve(-1.0f, 1.0f, -1.0f, 1.0f, 2);
    EXPECT_EQ(edit->editedCurve(), 2);
    EXPECT_EQ(edit->undoDepth(), 1u);
    EXPECT_FALSE(listener.undo);
    EXPECT_FALSE(listener.redo);
}

namespace {

// An instance whose tracking read-outs the test sets.
class ScriptedTracking : public trelmon::CTrelmonv {
public:
    using trelmon::CTrelmonv::CTrelmonv;
    // k & 3 keeps any index within the four-entry arrays. For example, k = 5 reads entry 1.
    float getTrackingInput(int k) override { return input[static_cast<std::size_t>(k & 3)]; }
    bool isTrackingInUse(int k) override { return inUse[static_cast<std::size_t>(k & 3)]; }
    std::array<float, 4> input{};
    std::array<bool, 4> inUse{};
};

}  // namespace

TEST(SmallCurveView, TrailsFollowTheInputAcrossTheWrapAndFade) {
    plugintest::InProcess<ScriptedTracking> plugin;
    TrelmonInterface instrument(*plugin.plugin);
    TrelmonGuiInterface gui;
    ZOLSmallCurveView view(&instrument, &gui, 100, 91);
    plugin->inUse[0] = true;
    // Input 0.9 with curve 0 in use. Cell 10 is expected to be lit (age 0) after the first pass
    // and to stay lit while the input holds still.
    plugin->input[0] = 0.9f;  // at rest: the whole curve shows
    view.onIdle();
    EXPECT_EQ(view.trailAge(0, 10), 0);
    for (int pass = 0; pass < 20; ++pass) view.onIdle();  // held still: every cell stays lit
    EXPECT_EQ(view.trailAge(0, 10), 0);
    // Curve 1 was never marked in use, so its cells are expected to stay at age 255.
    EXPECT_EQ(view.trailAge(1, 10), 255) << "a curve not in use never ages";

    // Sweeping forward from 0.9, then wrapping to -0.9.
    plugin->input[0] = 100.0f + 0.9f;
    for (int pass = 0; pass < 20; ++pass) view.onIdle();
    EXPECT_EQ(view.trailAge(0, 10), 20);
    plugin->input[0] = 100.0f - 0.9f;
    view.onIdle();
    // Moving on to 99.1 sweeps forward from cellOf(0.9) through the last cell, then wraps and
    // continues from cell 0 to just before cellOf(-0.9). Every cell on that path must be relit.
    for (int cell : {view.cellOf(0.9f), view.pointCount() - 1, 0, view.cellOf(-0.9f) - 1})
        EXPECT_EQ(view.trailAge(0, cell), 0) << cell;
    // The middle is not on the path, so it is 20 passes old plus this one: 21.
    EXPECT_EQ(view.trailAge(0, view.cellOf(0.0f)), 21) << "the middle was not passed";
}

TEST(SmallCurveView, TwoPressesWithin250MsOpenTheCurveEditor) {
    testsupport::ManualEditorClock clock;
    plugintest::InProcess<ScriptedTracking> plugin;
    TrelmonInterface instrument(*plugin.plugin);
    TrelmonGuiInterface gui;
    ZOLSmallCurveView view(&instrument, &gui, 100, 91);
    const int before = plugin.editor().parameterChanges();
    view.onMouseDown(50, 40, kLButton);
    view.onMouseUp(50, 40);
    // Presses 300 ms apart are too far apart to count as a double click.
    clock.advance(300);
    view.onMouseDown(50, 40, kLButton);
    view.onMouseUp(50, 40);
    EXPECT_EQ(plugin.editor().parameterChanges(), before) << "300 ms apart: no double click";
    clock.advance(200);
    view.onMouseDown(50, 40, kLButton);
    // This press comes 200 ms after the previous one, within 250 ms, so it sends exactly one
    // change: the curve-window command.
    EXPECT_EQ(plugin.editor().lastParameterId(), kCommandCurveWindow);
    EXPECT_EQ(plugin.editor().parameterChanges(), before + 1);
}

}  // namespace trelmon
