/*
 * Builds the curve editor window. It holds the big curve editor at kEditorArea, a hidden close
 * button over the cross in the background picture, undo and redo buttons, and two single-select
 * groups whose buttons' ids are the curve index and the tool index. The window listens to all of
 * these and to the editor's tool notices. Group selections go to the editor, and the editor's tool
 * changes and its undo or redo availability come back to light or enable the buttons. The picture
 * sets the window's size; without it the window is a plain 500 by 300.
 */
#include "ZolCurveEditWindow.h"

#include <algorithm>

#include "BitmapCache.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "GuiInterface.h"
#include "PanelLayout.h"
#include "TrelmonInterface.h"
#include "ZOLBigCurveEdit.h"

namespace trelmon {

namespace {

// Where the children sit in the window, and their button skins.
constexpr CRect kEditorArea{39, 49, 39 + 401, 49 + 241};
constexpr int kUndoSkin = 12;
constexpr int kRedoSkin = 13;
constexpr int kFirstCurveSkin = 1;
constexpr int kFirstToolSkin = 5;
constexpr CPoint kUndoAt{40, 20};
constexpr CPoint kRedoAt{65, 20};
constexpr CPoint kFirstCurveAt{10, 50};
constexpr CPoint kFirstToolAt{100, 20};
constexpr int kButtonPitch = 25;
// The window's size when its picture is missing.
constexpr int kPlainWidth = 500;
constexpr int kPlainHeight = 300;
constexpr CColor kPlainBackground{40, 40, 40, 255};

}  // namespace

ZolCurveEditWindow::ZolCurveEditWindow(TrelmonInterface* instrument, GuiInterface* gui, int curve)
    : AWindow(instrument, gui), background_(BitmapCache::getBitmap(kBackgroundBitmap)) {
    // A picture that failed to load counts as missing, both here and when the background is
    // painted.
    const bool pictured = background_ && background_->isLoaded();
    setBounds(0, 0, pictured ? background_->getWidth() : kPlainWidth, pictured ? background_->getHeight() : kPlainHeight);

    edit_ = new ZOLBigCurveEdit(instrument, gui, kEditorArea.width(), kEditorArea.height());
    edit_->moveTo(kEditorArea.left, kEditorArea.top);
    add(edit_);

    // The background picture shows the cross.
    close_ = new ACloseButton();
    // Hidden, since the background picture draws the cross at the same curveWindowClose rectangle
    // these bounds use.
    close_->setVisible(false);
    close_->setBounds(layout::curveWindowClose.x, layout::curveWindowClose.y, layout::curveWindowClose.width,
                      layout::curveWindowClose.height);
    close_->setId(kCloseId);
    close_->setListener(this);
    add(close_);

    auto button = [&](int skin, CPoint at, int id) {
        // Without a GUI, the button gets no skin.
        auto* b = new AButton(gui ? gui->getButtonSkin(skin) : nullptr, instrument);
        b->moveTo(at.x, at.y);
        b->setId(id);
        add(b);
        return b;
    };
    undo_ = button(kUndoSkin, kUndoAt, kUndoId);
    redo_ = button(kRedoSkin, kRedoAt, kRedoId);
    // Both start disabled until the editor reports history to undo or redo.
    for (AButton* b : {undo_, redo_}) {
        b->setListener(this);
        b->setPressLight(true);
        b->setEnabled(false);
    }

    curveGroup_.setId(kCurveGroupId);
    toolGroup_.setId(kToolGroupId);
    for (AButtonGroup* group : {&curveGroup_, &toolGroup_}) {
        group->setMultiSelect(false);
        group->setListener(this);
    }
    // Curve buttons stand one above another, 25 pixels apart, and tool buttons side by side. Each
    // takes its index as both its id and its group index, and buttonSelected passes that id on
    // unchanged.
    for (int k = 0; k < ZOLBigCurveEdit::kCurveCount; ++k)
        curveGroup_.add(button(kFirstCurveSkin + k, CPoint{kFirstCurveAt.x, kFirstCurveAt.y + k * kButtonPitch}, k), k);
    for (int t = 0; t < kCurveToolCount; ++t)
        toolGroup_.add(button(kFirstToolSkin + t, CPoint{kFirstToolAt.x + t * kButtonPitch, kFirstToolAt.y}, t), t);

    // The requested curve is clamped and selected before the tool listener is set. The undo and
    // redo buttons are then set from the editor's fresh history, with undo offered only once it
    // holds more than one entry.
    selectCurveIndex(curve);
    toolGroup_.selectIndex(0, false);
    edit_->setToolListener(this);
    undoAvailable(edit_->undoDepth() > 1);
    redoAvailable(edit_->redoDepth() > 0);
}

ZolCurveEditWindow::~ZolCurveEditWindow() = default;

void ZolCurveEditWindow::selectCurveIndex(int k) {
    k = std::clamp(k, 0, ZOLBigCurveEdit::kCurveCount - 1);
    edit_->selectCurve(-1.0f, 1.0f, -1.0f, 1.0f, k);
    curveGroup_.selectIndex(k, false);
}

void ZolCurveEditWindow::onOpen() {
    // Curves changed while the window was closed are read now rather than on the next idle pass.
    edit_->reloadIfPending();
}

void ZolCurveEditWindow::onClose() {
    edit_->endBend();
}

void ZolCurveEditWindow::paintBackground(CDrawContext* context, const CRect& rect, CPoint offset, int alpha) {
    if (background_ && background_->isLoaded()) {
        background_->drawAlphaBlend(context, rect, offset, alpha);
        return;
    }
    // Without the picture, the rectangle is filled opaque whatever alpha is asked for.
    context->setFillColor(kPlainBackground);
    context->fillRect(rect);
}

void ZolCurveEditWindow::buttonPressed(AButton* button, long /*buttons*/) {
    switch (button->getId()) {
    case kCloseId:
        closePopup(nullptr);
        break;
    case kUndoId:
        edit_->undo();
        break;
    case kRedoId:
        edit_->redo();
        break;
    default:
        break;
    }
}

void ZolCurveEditWindow::buttonSelected(AButtonGroup* group, AButton* button) {
    if (group == &curveGroup_)
        selectCurveIndex(button->getId());
    else if (group == &toolGroup_)
        edit_->setTool(button->getId());
}

void ZolCurveEditWindow::toolChanged(int index) {
    // Lights the tool the editor switched to without a notice, so setTool is not called back.
    toolGroup_.selectIndex(index, false);
}

void ZolCurveEditWindow::undoAvailable(bool available) {
    undo_->setEnabled(available);
}

void ZolCurveEditWindow::redoAvailable(bool available) {
    redo_->setEnabled(available);
}

}  // namespace trelmon
