/*
 * Shows the chosen text of a ChoiceList, and a press opens a popup menu built from the same texts.
 * The menu answers through valueChanged, which sets the index and tells the listener. setIndex
 * changes the index without telling anyone. Painting lays down the list's background bitmap, else
 * what lies under it in its panel, else a black frame, and then the centred entry text.
 */
#include "AChoice.h"

#include <cmath>

#include "AFrame.h"
#include "APanel.h"
#include "CBitmap.h"
#include "CControls.h"
#include "CDrawContext.h"
#include "WidgetSupport.h"

namespace trelmon {

ChoiceList::ChoiceList(std::vector<std::string> texts, int fontId, int fontSize, int fontStyle, CColor enabledColour,
                       CColor disabledColour, CBitmap* background)
    : texts_(std::move(texts)), fontId_(fontId), fontSize_(fontSize), fontStyle_(fontStyle),
      enabledColour_(enabledColour), disabledColour_(disabledColour), background_(background) {}

const std::string& ChoiceList::text(int i) const {
    static const std::string kNone;
    // Any index outside the list, such as 0 of an empty list, returns a shared empty string, so
    // the reference always stays valid.
    return i >= 0 && i < count() ? texts_[static_cast<std::size_t>(i)] : kNone;
}

AChoice::AChoice(ChoiceList* list, AChoiceListener* listener)
    : list_(list), listener_(listener), menu_(new COptionMenu(CRect(), this, 0)) {
    menu_->setNbItemsPerColumn(kEntriesPerColumn);
    if (list_)
        for (int i = 0; i < list_->count(); ++i) menu_->addEntry(list_->text(i));
}

AChoice::~AChoice() {
    // The frame may still show the menu when the window closes under it.
    if (menu_->getFrame())
        if (AFrame* frame = hostFrame()) frame->closeOptionMenu(false);
    menu_->forget();
}

void AChoice::setIndex(int index) {
    const int count = list_ ? list_->count() : 0;
    // With 3 entries, 7 becomes 2 and -1 becomes 0. With no list or no entries the upper bound is
    // max(0, -1) = 0.
    index = std::clamp(index, 0, std::max(0, count - 1));
    if (index == index_) return;
    index_ = index;
    setPainted(false);
}

void AChoice::paint(CDrawContext* context, int x, int y) {
    paintClipped(context, x, y, rectOfSize(x, y, width_, height_));
}

void AChoice::paintClipped(CDrawContext* context, int x, int y, const CRect& clip) {
    const CRect r = rectOfSize(x, y, width_, height_);
    if (list_ && list_->background())
        list_->background()->draw(context, clip, CPoint{clip.left - x, clip.top - y});
    else if (widgets::panelOf(*this))
        widgets::paintUnder(*this, context, clip, CPoint{clip.left - x, clip.top - y}, 255);
    else {
        context->setFrameColor(kBlackCColor);
        context->drawRect(r);
    }
    if (!list_) return;
    context->setFontColor(isEnabled() ? list_->enabledColour() : list_->disabledColour());
    context->setFontSize(list_->fontSize());
    context->setFontStyle(list_->fontStyle());
    context->drawString(list_->text(index_), r, CHoriTxtAlign::kCenterText);
}

bool AChoice::onMouseDown(int /*x*/, int /*y*/, long /*buttons*/) {
    if (!isEnabled()) return true;
    AFrame* frame = hostFrame();
    if (!frame) return true;
    const int x = absoluteX(false);
    const int y = absoluteY(false);
    // A zero-size rectangle at the component's position in the root panel anchors the popup.
    menu_->setViewSize(CRect(x, y, x, y));
    frame->openOptionMenu(menu_);
    // A dismissed menu reports nothing: take it down here too.
    if (menu_->getFrame()) frame->closeOptionMenu(false);
    return true;
}

void AChoice::valueChanged(CDrawContext* /*context*/, CControl* control) {
    AFrame* frame = hostFrame();
    if (frame) frame->closeOptionMenu(false);
    if (!control) return;
    const float value = control->getValue();
    const int count = list_ ? list_->count() : 0;
    // Only a finite value from 0 up to count is taken. With three entries 2.7 truncates to index
    // 2, while NaN or 3.0 change nothing.
    if (std::isfinite(value) && value >= 0.0f && value < static_cast<float>(count)) {
        index_ = static_cast<int>(value);
        if (listener_) listener_->choiceChanged(this, index_);
        setPainted(false);
    }
}

}  // namespace trelmon
