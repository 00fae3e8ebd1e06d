// The tracking-curve editor window: the big curve editor with close, undo and redo buttons, four
// buttons that choose the curve and seven that choose the drawing tool. The synthesizer panel
// makes it once and opens it as a popup; a click outside closes it.
#pragma once

#include "AButton.h"
#include "ACurvePane.h"
#include "AWindow.h"

namespace trelmon {

class CBitmap;
class GuiInterface;
class TrelmonInterface;
class ZOLBigCurveEdit;

class ZolCurveEditWindow : public AWindow, public AButtonListener, public AButtonGroupListener, public ACurveToolListener {
public:
    ZolCurveEditWindow(TrelmonInterface* instrument, GuiInterface* gui, int curve);
    ~ZolCurveEditWindow() override;

    // Edits curve k (its history starts again) and lights its button without a notice.
    void selectCurveIndex(int k);

    // --- AWindow -------------------------------------------------------------------------------
    bool staysOpenOnOutsideClick() const override { return false; }
    void onOpen() override;
    // A parable waiting to be bent is dropped.
    void onClose() override;
    void paintBackground(CDrawContext* context, const CRect& rect, CPoint offset, int alpha) override;

    // --- Buttons and the editor's tool state ---------------------------------------------------
    void buttonPressed(AButton* button, long buttons) override;
    void buttonReleased(AButton*) override {}
    void buttonSelected(AButtonGroup* group, AButton* button) override;
    void buttonToggled(AButtonGroup*, AButton*) override {}
    void toolChanged(int index) override;
    void undoAvailable(bool available) override;
    void redoAvailable(bool available) override;

    ZOLBigCurveEdit* curveEditor() const { return edit_; }
    AButton* undoButton() const { return undo_; }
    AButton* redoButton() const { return redo_; }
    const AButtonGroup& curveGroup() const { return curveGroup_; }
    const AButtonGroup& toolGroup() const { return toolGroup_; }

    static constexpr int kBackgroundBitmap = 4517;
    static constexpr int kCloseId = -1;
    static constexpr int kUndoId = 1;
    static constexpr int kRedoId = 2;
    static constexpr int kCurveGroupId = 0;
    static constexpr int kToolGroupId = 1;

private:
    CBitmap* background_ = nullptr;
    ZOLBigCurveEdit* edit_ = nullptr;
    ACloseButton* close_ = nullptr;
    AButton* undo_ = nullptr;
    AButton* redo_ = nullptr;
    AButtonGroup curveGroup_;
    AButtonGroup toolGroup_;
};

}  // namespace trelmon
