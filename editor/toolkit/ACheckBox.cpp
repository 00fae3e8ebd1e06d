/*
 * Draws and toggles a check box. setChecked changes the state quietly, and a mouse press flips it
 * and reports to the listener. Both clear the painted flag, so the next idle pass redraws the
 * square and, when checked, its cross.
 */
#include "ACheckBox.h"

#include "CDrawContext.h"

namespace trelmon {

void ACheckBox::setChecked(bool checked) {
    // An unchanged value returns early and costs no repaint.
    if (checked == checked_) return;
    checked_ = checked;
    setPainted(false);
}

void ACheckBox::paint(CDrawContext* context, int x, int y) {
    const int w = width_;
    const int h = height_;
    const CRect r = rectOfSize(x, y, w, h);
    context->setFillColor(kWhiteCColor);
    context->fillRect(r);
    context->setFrameColor(kBlackCColor);
    context->drawRect(r);
    if (!checked_) return;
    // A cross three pixels thick.
    context->drawLine({x + 2, y + 2}, {x + w - 2, y + h - 2});
    context->drawLine({x + 3, y + 2}, {x + w - 2, y + h - 3});
    context->drawLine({x + 2, y + 3}, {x + w - 3, y + h - 2});
    context->drawLine({x + w - 3, y + 2}, {x + 1, y + h - 2});
    context->drawLine({x + w - 4, y + 2}, {x + 1, y + h - 3});
    context->drawLine({x + w - 3, y + 3}, {x + 2, y + h - 2});
}

bool ACheckBox::onMouseDown(int /*x*/, int /*y*/, long /*buttons*/) {
    checked_ = !checked_;
    if (listener_) listener_->checkBoxChanged(this, checked_);
    setPainted(false);
    return true;
}

}  // namespace trelmon
