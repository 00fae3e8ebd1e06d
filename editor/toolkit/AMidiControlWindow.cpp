/*
 * Builds the MIDI-learn window: a titled window with a close button, holding a panel with the
 * parameter's name, an Active check box, a controller choice and a learn button. The panel calls
 * the instrument directly. Choosing a controller or ticking Active assigns stored_, and unticking
 * assigns -1. The learn button clears the assignment and starts learning, which onIdle ends once
 * the instrument reports a controller. MidiWindowSlot keeps at most one window per widget: open
 * closes any previous one and places a new one beside the widget, and collect drops it once no
 * parent holds it.
 */
#include "AMidiControlWindow.h"

#include <algorithm>
#include <cstdio>

#include "APopups.h"
#include "CDrawContext.h"
#include "InstrumentInterface.h"
#include "WidgetSupport.h"

namespace trelmon {

namespace {
constexpr CColor kPanelColour{224, 224, 224, 255};
constexpr CColor kWindowColour{192, 192, 192, 255};
constexpr CColor kDisabledText{127, 127, 127, 255};
constexpr int kChoiceFont = 3;
constexpr int kRightLimit = 500;

// Entry i reads "Control #i", so a choice index is the controller number itself.
std::vector<std::string> controllerTexts() {
    std::vector<std::string> texts;
    texts.reserve(AMidiControlPanel::kControllers);
    char text[32];
    for (int i = 0; i < AMidiControlPanel::kControllers; ++i) {
        std::snprintf(text, sizeof text, "Control #%d", i);
        texts.emplace_back(text);
    }
    return texts;
}

// The panel's origin in the context, from a rectangle and where it lies in the panel.
CPoint originOf(const CRect& rect, CPoint offset) {
    // With rect at (100, 50) covering the panel from offset (10, 20), the panel's top-left lies at
    // (90, 30) in the context.
    return {rect.left - offset.x, rect.top - offset.y};
}
}  // namespace

AMidiControlPanel::AMidiControlPanel(InstrumentInterface* instrument, int parameterId)
    : APanel(instrument, instrument ? instrument->getGuiInterface() : nullptr), parameterId_(parameterId),
      list_(controllerTexts(), kChoiceFont, 12, kNormalFace, kBlackCColor, kDisabledText) {
    setBounds(0, 0, kWidth, kHeight);
    if (instrument_) name_ = boundedText(instrument_->getParameterLongName(parameterId_), kNameCapacity);
    const int controller = instrument_ ? instrument_->controllerOf(parameterId_) : -1;
    // An unassigned controller (-1) is stored as 0 while the box shows inactive.
    stored_ = std::clamp(controller, 0, kControllers - 1);

    // The children are created with new and handed to add.
    choice_ = new AChoice(&list_, this);
    choice_->setBounds(16, 50, 96, 16);
    choice_->setIndex(stored_);
    active_box_ = new ACheckBox(this);
    active_box_->setBounds(18, 30, 12, 12);
    active_box_->setChecked(controller >= 0);
    learn_ = new ALearnButton();
    learn_->setBounds(16, 70, 96, 16);
    learn_->setListener(this);
    add(choice_);
    add(active_box_);
    add(learn_);
}

AMidiControlPanel::~AMidiControlPanel() {
    stopLearning();
}

void AMidiControlPanel::stopLearning() {
    // State 1 means learning; when not learning this does nothing.
    if (learn_->getState() != 1) return;
    if (instrument_) instrument_->stopControllerLearn(parameterId_);
    learn_->setState(0);
}

void AMidiControlPanel::paintBackground(CDrawContext* context, const CRect& rect, CPoint offset, int /*alpha*/) {
    const CPoint o = originOf(rect, offset);
    const CRect saved = context->getClipRect();
    // Drawing is clipped to the asked rectangle, and the saved clip is restored at the end.
    context->setClipRect(saved.intersect(rect));
    const CRect r = rectOfSize(o.x, o.y, width_, height_);
    context->setFillColor(kPanelColour);
    context->fillRect(r);
    context->setFrameColor(kBlackCColor);
    context->drawRect(r);
    context->setFontColor(kBlackCColor);
    context->setFontSize(12);
    context->setFontStyle(kNormalFace);
    context->drawString(name_, CRect(o.x + 8, o.y + 8, o.x + 176, o.y + 24));
    context->drawString("Active", CRect(o.x + 36, o.y + 28, o.x + 100, o.y + 44));
    context->setClipRect(saved);
}

void AMidiControlPanel::onIdle() {
    APanel::onIdle();
    // While learning, each idle pass asks the instrument; the panel keeps learning while it
    // reports -1.
    if (learn_->getState() != 1 || !instrument_) return;
    const int controller = instrument_->controllerOf(parameterId_);
    if (controller < 0) return;
    // Learning shows the controller but leaves the stored one (the choice's own) alone.
    choice_->setIndex(controller);
    learn_->setState(0);
    active_box_->setChecked(true);
}

void AMidiControlPanel::choiceChanged(AChoice* /*choice*/, int index) {
    // Out-of-range indices are clamped into the controller range.
    stored_ = std::clamp(index, 0, kControllers - 1);
    if (instrument_) instrument_->assignController(parameterId_, stored_);
    // Picking a controller also makes the assignment active.
    active_box_->setChecked(true);
}

void AMidiControlPanel::checkBoxChanged(ACheckBox* /*box*/, bool checked) {
    if (checked) {
        if (instrument_) instrument_->assignController(parameterId_, stored_);
        // Unticking shows 0 but keeps stored_: with stored_ 7, unticking shows 0, and ticking
        // again assigns and shows 7.
        choice_->setIndex(stored_);
    } else {
        if (instrument_) instrument_->assignController(parameterId_, -1);
        choice_->setIndex(0);
    }
}

void AMidiControlPanel::buttonPressed(AButton* button, long /*buttons*/) {
    if (button != learn_ || !instrument_) return;
    if (learn_->getState() == 1) {
        stopLearning();
        return;
    }
    // Clearing the old assignment first makes controllerOf report -1 until a new controller is
    // learnt, which is what onIdle waits for.
    instrument_->assignController(parameterId_, -1);
    instrument_->startControllerLearn(parameterId_);
    learn_->setState(1);
}

// ---------------------------------------------------------------------------------------------

AMidiControlWindow::AMidiControlWindow(InstrumentInterface* instrument, int parameterId)
    : AWindow(instrument, instrument ? instrument->getGuiInterface() : nullptr),
      panel_(new AMidiControlPanel(instrument, parameterId)), close_(new ACloseButton()) {
    // The window is 8 pixels wider and 20 taller than the panel; at (4, 16) the panel leaves a
    // 16-pixel title strip, where the close button sits.
    setBounds(0, 0, AMidiControlPanel::kWidth + 8, AMidiControlPanel::kHeight + 20);
    panel_->moveTo(4, 16);
    close_->moveTo(width_ - 16, 2);
    close_->setListener(this);
    add(panel_);
    add(close_);
}

AMidiControlWindow::~AMidiControlWindow() = default;  // the panel deletes the children

void AMidiControlWindow::onClose() {
    // Closing the window ends any learning under way.
    panel_->stopLearning();
}

void AMidiControlWindow::paintBackground(CDrawContext* context, const CRect& rect, CPoint offset, int /*alpha*/) {
    const CPoint o = originOf(rect, offset);
    const CRect saved = context->getClipRect();
    context->setClipRect(saved.intersect(rect));
    const CRect r = rectOfSize(o.x, o.y, width_, height_);
    context->setFillColor(kWindowColour);
    context->fillRect(r);
    context->setFrameColor(kBlackCColor);
    context->drawRect(r);
    context->setFontColor(kBlackCColor);
    context->setFontSize(12);
    context->setFontStyle(kBoldFace);
    context->drawString("MIDI Control Setup", CRect(o.x + 4, o.y, o.x + 132, o.y + 16), CHoriTxtAlign::kCenterText);
    context->setClipRect(saved);
}

void AMidiControlWindow::buttonPressed(AButton* button, long /*buttons*/) {
    if (button != close_) return;
    // The window closes through the root panel that is its parent while it is shown.
    if (auto* root = dynamic_cast<APanel*>(parent())) root->closePopup(nullptr);
}

// ---------------------------------------------------------------------------------------------

MidiWindowSlot::~MidiWindowSlot() {
    widgets::closeIfOpen(window_.get());
}

void MidiWindowSlot::open(const AComponent& widget, InstrumentInterface* instrument, int parameterId, int belowLimit) {
    // The slot holds one window at a time.
    widgets::closeIfOpen(window_.get());
    window_ = std::make_unique<AMidiControlWindow>(instrument, parameterId);
    // If placing the window fails, it is destroyed at once and the slot stays empty.
    if (!widgets::openBeside(widget, window_.get(), kRightLimit, belowLimit)) window_.reset();
}

// The widgets' onIdle calls this, so a window closed with its close button is freed on the next
// idle pass.
void MidiWindowSlot::collect() {
    // An open window's parent is the root panel that shows it.
    if (window_ && !window_->parent()) window_.reset();
}

}  // namespace trelmon
