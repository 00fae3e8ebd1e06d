/*
 * Builds the editor's root panel and carries out its toolbar commands. The constructor hooks the
 * panel into the frame and the GUI interface, scrolls to the starting view mode, then creates the
 * synth, sequencer and keyboard panels and places each at its layout rectangle. A view-mode
 * command is only stored by parameterChanged, and the next onIdle applies it.
 */
#include "TrelmonPanel.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "AFrame.h"
#include "BitmapCache.h"
#include "CBitmap.h"
#include "EditorCommands.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"
#include "PanelLayout.h"
#include "TrelmonKeyboardPanel.h"
#include "TrelmonSequencerPanel.h"
#include "TrelmonSynthPanel.h"

namespace trelmon {

TrelmonPanel::TrelmonPanel(AFrame* frame, InstrumentInterface* instrument, GuiInterface* gui,
                           CableConnectionManager* connections, int viewMode, int customHeight)
    : ACablePanel(instrument, gui, connections), frame_view_(frame), customHeight_(customHeight), viewMode_(viewMode) {
    // The frame and the GUI interface learn of the root before its bounds and children exist;
    // either may be null and is then skipped.
    if (frame_view_) frame_view_->attachRootPanel(this);
    if (gui_) gui_->setRootPanel(this);
    setBounds(0, 0, kEditorWidth, kRootPanelHeight);
    if (frame_view_) {
        frame_view_->setScrollable(true);
        if (viewMode >= 0 && viewMode < kViewModeCount) frame_view_->scrollTo(kViewModes[viewMode].scroll);
    }
    synthPanel_ = new TrelmonSynthPanel(instrument_, gui_);
    sequencerPanel_ = new TrelmonSequencerPanel(instrument_, gui_);
    keyboardPanel_ = new TrelmonKeyboardPanel(instrument_, gui_);
    const auto place = [this](APanel* panel, trelmon::layout::PanelId id) {
        const trelmon::layout::Rect& r = trelmon::layout::panelRect(id);
        panel->setBounds(r.x, r.y, r.width, r.height);
        add(panel);
    };
    place(synthPanel_, trelmon::layout::PanelId::Synth);
    place(sequencerPanel_, trelmon::layout::PanelId::Sequencer);
    place(keyboardPanel_, trelmon::layout::PanelId::Keyboard);
    // Registration comes after the three panels exist, since the skin command repaints each
    // through its pointer.
    if (gui_)
        for (int id : kReceptorIds) gui_->registerReceptor(id, this);
}

TrelmonPanel::~TrelmonPanel() {
    if (gui_) {
        for (int id : kReceptorIds) gui_->unregisterReceptor(id, this);
        // The root pointer is cleared only if it still names this panel, so a newer root set
        // meanwhile is kept.
        if (gui_->rootPanel() == this) gui_->setRootPanel(nullptr);
    }
}

void TrelmonPanel::parameterChanged(int id, float value) {
    switch (id) {
    case kCommandSkin: {
        // A skin outside 0 to 2 (or not a number) shows skin 0.
        skin_ = value >= 0.0f && value < static_cast<float>(kSkinCount) ? static_cast<int>(value) : 0;
        // background_ starts null and is set only here, so paintBackground draws nothing until a
        // skin command arrives.
        background_ = BitmapCache::getBitmap(backgroundBitmapId(skin_));
        for (APanel* panel : std::initializer_list<APanel*>{synthPanel_, sequencerPanel_, keyboardPanel_})
            panel->setPainted(false);
        setPainted(false);
        break;
    }
    case kCommandCordMagnet:
        // A value above 0.5 turns cordMagnet_ off; 0.5 or below, or NaN, turns it on.
        cordMagnet_ = !(value > 0.5f);
        setCordMagnet(cordMagnet_);
        break;
    case kCommandViewMode0:
    case kCommandViewMode1:
    case kCommandViewMode2:
        // The mode is the command's offset from kCommandViewMode0; it is queued, and a second
        // command before the next idle pass replaces the first.
        setViewMode(id - kCommandViewMode0, true);
        break;
    case kCommandHeightUp:
        // Height steps act only in view mode 2; in any other mode the command is ignored.
        if (viewMode_ == 2) stepCustomHeight(kCustomHeightStep);
        break;
    case kCommandHeightDown:
        if (viewMode_ == 2) stepCustomHeight(-kCustomHeightStep);
        break;
    default:
        break;
    }
}

void TrelmonPanel::setViewMode(int mode, bool deferred) {
    if (deferred) {
        pendingMode_ = mode;
        pendingViewMode_ = true;
        return;
    }
    if (mode >= 0 && mode < kViewModeCount) {
        const ViewModeLayout& layout = kViewModes[mode];
        // A layout whose editorHeight is 0 or less takes the custom height instead. An
        // out-of-range mode resizes nothing, yet it is still stored below.
        resizeEditor(layout.editorHeight > 0 ? layout.editorHeight : customHeight_);
        if (frame_view_) frame_view_->scrollTo(layout.scroll);
    }
    viewMode_ = mode;
}

void TrelmonPanel::resizeEditor(int height) {
    if (frame_view_) frame_view_->resizeView(kEditorWidth, height);
    if (instrument_) instrument_->sizeWindow(kEditorWidth, height);
    // The frame sees the height without the 27-row toolbar: an 800-row editor leaves 773 rows
    // visible.
    if (frame_view_) frame_view_->setVisibleHeight(height - kToolbarHeight);
}

void TrelmonPanel::stepCustomHeight(int step) {
    // The height is clamped before resizing, so repeated steps stop at the limits.
    customHeight_ = std::clamp(customHeight_ + step, kMinimumCustomHeight, kMaximumCustomHeight);
    resizeEditor(customHeight_);
}

void TrelmonPanel::onIdle() {
    if (pendingViewMode_) {
        pendingViewMode_ = false;
        setViewMode(pendingMode_, false);
    }
    ACablePanel::onIdle();
}

void TrelmonPanel::paintBackground(CDrawContext* context, const CRect& rect, CPoint /*offset*/, int alpha) {
    // The root is drawn at the image's origin, so a rectangle's place in the image is its place in
    // the root, however deep the panel that asks. The background bitmaps hold the toolbar's strip
    // in their top rows: root row r is bitmap row r + 27.
    if (background_) background_->drawAlphaBlend(context, rect, CPoint{rect.left, rect.top + kToolbarHeight}, alpha);
}

}  // namespace trelmon
