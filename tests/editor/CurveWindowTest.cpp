// [ZolCurveEditWindow] the window over the editor's panel, driven by the pointer and keys of a
// headless window: tool and curve buttons, undo and redo buttons and keys, the right-click tool
// menu, and a click outside that closes it.
#include <array>

#include "AButton.h"
#include "EditorFixture.h"
#include "TrelmonGuiInterface.h"
#include "TrelmonInterface.h"
#include "TrelmonSynthPanel.h"
#include "ZOLBigCurveEdit.h"
#include "ZolCurveEditWindow.h"

namespace trelmon {

namespace {

class CurveWindow : public EditorFixture {
protected:
    void SetUp() override {
        create();
        ASSERT_TRUE(open());
        trelmon = std::make_unique<TrelmonInterface>(plugin());
        window = std::make_unique<ZolCurveEditWindow>(trelmon.get(), editor().guiInterface(), 2);
        window->moveTo(150, 150);
        ASSERT_TRUE(editor().rootPanel()->openPopup(window.get()));
        idle();
    }
    void TearDown() override {
        editor().rootPanel()->closePopup(nullptr);
        window.reset();
    }
    // A point of the window in the editor window's coordinates.
    CPoint at(int x, int y) { return {window->x() + x, window->y() + y - scroll() + 27}; }
    void click(CPoint where, long buttons = kLButton) {
        gui::HeadlessWindow& w = EditorFixture::window();
        w.press(where, buttons);
        w.release(where);
        idle();
    }
    void drag(CPoint from, CPoint to) {
        gui::HeadlessWindow& w = EditorFixture::window();
        w.press(from, kLButton);
        w.move(to);
        w.release(to);
        idle();
    }
    std::array<float, 255> stored(int k) {
        std::array<float, 255> points{};
        plugin().getCurve(k, points.data());
        return points;
    }

    std::unique_ptr<TrelmonInterface> trelmon;
    std::unique_ptr<ZolCurveEditWindow> window;
};

}  // namespace

TEST_F(CurveWindow, ButtonsMenuAndKeysDriveTheEditor) {
    ZOLBigCurveEdit& edit = *window->curveEditor();
    EXPECT_EQ(window->width(), 500) << "the test skins have no window picture: the plain size";
    EXPECT_EQ(edit.editedCurve(), 2);
    EXPECT_EQ(window->curveGroup().buttons()[2]->getState(), 1);
    EXPECT_FALSE(window->undoButton()->isEnabled());
    EXPECT_FALSE(window->redoButton()->isEnabled());

    click(at(100 + 2 * 25 + 5, 25));  // the Line tool button
    EXPECT_EQ(edit.tool(), static_cast<int>(CurveTool::Line));
    const auto before = stored(2);
    drag(at(60, 80), at(400, 260));
    const auto drawn = stored(2);
    EXPECT_NE(drawn, before);
    EXPECT_TRUE(window->undoButton()->isEnabled());

    click(at(40 + 5, 25));  // undo
    EXPECT_EQ(stored(2), before);
    EXPECT_TRUE(window->redoButton()->isEnabled());

    // Control+Y over the editor redoes; away from it the key does nothing.
    EditorFixture::window().move(at(200, 150));
    idle();
    EditorFixture::window().keyDown(VstKeyCode{'y', 0, 8});
    idle();
    EXPECT_EQ(stored(2), drawn);
    EditorFixture::window().move(at(20, 280));
    idle();
    EditorFixture::window().keyDown(VstKeyCode{'z', 0, 8});
    idle();
    EXPECT_EQ(stored(2), drawn);

    // A right click picks a tool from the menu; its release draws nothing.
    EditorFixture::window().queueMenuChoice(4);
    click(at(200, 150), kRButton);
    EXPECT_EQ(edit.tool(), static_cast<int>(CurveTool::Noise));
    EXPECT_EQ(window->toolGroup().buttons()[4]->getState(), 1);
    EXPECT_EQ(stored(2), drawn);

    // Another curve: a fresh history and its button lit.
    click(at(15, 55));  // curve 0
    EXPECT_EQ(edit.editedCurve(), 0);
    EXPECT_EQ(window->curveGroup().buttons()[0]->getState(), 1);
    EXPECT_FALSE(window->undoButton()->isEnabled());

    // A click outside closes the window.
    click(at(-50, -50));
    EXPECT_EQ(editor().rootPanel()->currentPopup(), nullptr);
}

TEST_F(EditorFixture, CurveCommandsOpenTheSynthPanelsWindowOnTheirCurve) {
    create();
    ASSERT_TRUE(open());
    TrelmonSynthPanel& synth = *editor().rootPanel()->synthPanel();
    plugin().setParameter(kCommandCurveWindowFirst + 1, 1.0f);
    ZolCurveEditWindow* window = synth.curveWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(editor().rootPanel()->currentPopup(), window);
    EXPECT_EQ(window->curveEditor()->editedCurve(), 1);
    editor().rootPanel()->closePopup(nullptr);
    plugin().setParameter(kCommandCurveWindow, 1.0f);  // the window as it was, on the same curve
    EXPECT_EQ(synth.curveWindow(), window);
    EXPECT_EQ(window->curveEditor()->editedCurve(), 1);
    EXPECT_EQ(editor().rootPanel()->currentPopup(), window);
    close();  // the window goes with the panel while open
}

}  // namespace trelmon
