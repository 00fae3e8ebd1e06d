/*
 * Paints two small popups on the popup colour with a black frame. The control popup shows the
 * parameter's long name in bold with its value text below it. The name popup shows a fixed text.
 */
#include "APopups.h"

#include <cstring>

#include "CDrawContext.h"
#include "InstrumentInterface.h"

namespace trelmon {

// Copies up to the first NUL or capacity characters, whichever comes first, so no more than
// capacity bytes are read; a null text gives an empty string.
std::string boundedText(const char* text, std::size_t capacity) {
    if (!text) return {};
    return std::string(text, strnlen(text, capacity));
}

AControlPopup::AControlPopup(InstrumentInterface* instrument, int parameterId)
    : popupInstrument_(instrument), parameterId_(parameterId) {
    setBounds(0, 0, kWidth, kHeight);
}

void AControlPopup::paint(CDrawContext* context, int x, int y) {
    const CRect r = rectOfSize(x, y, width_, height_);
    context->setFillColor(kPopupColour);
    context->fillRect(r);
    context->setFrameColor(kBlackCColor);
    context->drawRect(r);
    // Without an instrument, only the box is drawn.
    if (!popupInstrument_) return;
    // The plug-in's texts live in a buffer of this thread until its next such call: copy each at once.
    const std::string name = boundedText(popupInstrument_->getParameterLongName(parameterId_), kTextCapacity);
    context->setFontColor(kBlackCColor);
    context->setFontSize(12);
    context->setFontStyle(kBoldFace);
    context->drawString(name, CRect(x + 4, y + 2, x + width_ - 8, y + 15));
    const std::string value = boundedText(popupInstrument_->getParameterValueText(parameterId_), kTextCapacity);
    context->setFontStyle(kNormalFace);
    // An empty value text leaves the second line blank.
    if (!value.empty()) context->drawString(value, CRect(x + 4, y + 15, x + width_ - 8, y + 28));
}

// The size is fixed, whatever the text's length.
ANamePopup::ANamePopup(std::string text) : text_(std::move(text)) {
    setBounds(0, 0, kWidth, kHeight);
}

void ANamePopup::paint(CDrawContext* context, int x, int y) {
    const CRect r = rectOfSize(x, y, width_, height_);
    context->setFillColor(kPopupColour);
    context->fillRect(r);
    context->setFrameColor(kBlackCColor);
    context->drawRect(r);
    context->setFontColor(kBlackCColor);
    context->setFontSize(12);
    context->setFontStyle(kNormalFace);
    context->drawString(text_, CRect(x + 4, y + 3, x + width_ - 8, y + 17));
}

}  // namespace trelmon
