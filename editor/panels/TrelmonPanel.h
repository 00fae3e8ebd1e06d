// The root of the editor's component tree: the 920 x 1093 panel that the frame scrolls. It paints
// the skin's background, holds the module panels, and carries out the view modes, the custom
// height and the cord-magnet command.
#pragma once

#include "ACablePanel.h"
#include "AParameterReceptor.h"

namespace trelmon {

class AFrame;
class CBitmap;
class CableConnectionManager;
class TrelmonKeyboardPanel;
class TrelmonSequencerPanel;
class TrelmonSynthPanel;

class TrelmonPanel : public ACablePanel, public AParameterReceptor {
public:
    TrelmonPanel(AFrame* frame, InstrumentInterface* instrument, GuiInterface* gui, CableConnectionManager* connections,
                 int viewMode, int customHeight);
    ~TrelmonPanel() override;

    // Deferred: stored, and applied by the next idle pass.
    void setViewMode(int mode, bool deferred);
    // Window, frame and host to this editor height (toolbar included).
    void resizeEditor(int height);
    // Custom height by the step, kept within 400 to 1093.
    void stepCustomHeight(int step);

    void onIdle() override;
    void paintBackground(CDrawContext* context, const CRect& rect, CPoint offset, int alpha) override;
    void parameterChanged(int id, float value) override;

    int viewMode() const { return viewMode_; }
    int customHeight() const { return customHeight_; }
    int skin() const { return skin_; }
    // Whether the cords follow the pointer (the magnet's "off" state of the toolbar button).
    bool cordMagnet() const { return cordMagnet_; }
    CBitmap* background() const { return background_; }
    TrelmonSynthPanel* synthPanel() const { return synthPanel_; }
    TrelmonSequencerPanel* sequencerPanel() const { return sequencerPanel_; }
    TrelmonKeyboardPanel* keyboardPanel() const { return keyboardPanel_; }

private:
    static constexpr int kReceptorIds[] = {266, 272, 273, 274, 275, 277, 276};

    AFrame* frame_view_;
    CBitmap* background_ = nullptr;
    // The module panels: children, deleted with the panel.
    TrelmonSynthPanel* synthPanel_ = nullptr;
    TrelmonSequencerPanel* sequencerPanel_ = nullptr;
    TrelmonKeyboardPanel* keyboardPanel_ = nullptr;
    int customHeight_;
    int viewMode_;
    int skin_ = 0;
    bool pendingViewMode_ = false;
    int pendingMode_ = 0;
    bool cordMagnet_ = true;
};

}  // namespace trelmon
