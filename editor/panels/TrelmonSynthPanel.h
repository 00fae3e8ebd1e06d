// The synthesizer panel: oscillators, filter, envelopes, VCA, mixer, reverb, ring modulator,
// envelope follower, noise, voltage processors, sample and hold, electronic switch, tracking
// modules and the effects, laid out from the panel tables (PanelLayout.h). It runs the two lids:
// the effects lid (parameter 263) over the chorus and delay, and the tracking lid over the tracking
// modules, which opens by itself when a tracking jack is patched.
//
// It is also the home of the operations every module panel builds itself with: one widget or one
// jack from its table entry.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "AButton.h"
#include "AHitZone.h"
#include "APanel.h"
#include "AParameterReceptor.h"
#include "PanelLayout.h"

namespace trelmon {

class ALamp;
class ASwitch;
class ZolCurveEditWindow;

class TrelmonSynthPanel : public APanel, public AButtonListener, public AHitZoneListener, public AParameterReceptor {
public:
    TrelmonSynthPanel(InstrumentInterface* instrument, GuiInterface* gui);
    ~TrelmonSynthPanel() override;

    // --- Building a module panel ---------------------------------------------------------------
    // One widget or one jack of the panel tables, added to `panel` through the factory or the jack
    // operation of its kind; answers it. The panels add their jacks first, then their widgets: a
    // plain jack paints only the panel under it, and a few jacks graze a neighbouring control.
    static AComponent* addWidget(APanel& panel, const trelmon::layout::WidgetPlace& place);
    static AComponent* addJack(APanel& panel, const trelmon::layout::JackPlace& place);

    // The jack operations: create the jack of the place's kind (input, modulation input with its
    // level parameter, output with its cord colour), move it to the place, name its module,
    // register it with the connection manager and add it to `panel`; answer the jack.
    static AComponent* addInputJack(APanel& panel, const trelmon::layout::JackPlace& place);
    static AComponent* addModulationInput(APanel& panel, const trelmon::layout::JackPlace& place);
    static AComponent* addOutputJack(APanel& panel, const trelmon::layout::JackPlace& place);

    // Whether no cord uses a tracking jack: no tracking input is patched and no input is patched
    // to a tracking output. While false the tracking lid stays open.
    bool trackingJacksFree() const;

    // The curve editor window on tracking curve 0 to 3, or on the curve it shows (-1). The window
    // is made on the first request and kept, with its undo history, until the panel goes.
    void openCurveEditor(int curve);
    ZolCurveEditWindow* curveWindow() const { return curveWindow_.get(); }

    // Opens (slides open, enables its controls) or closes the tracking lid.
    void moveTrackingLid(bool open);

    // --- Component ------------------------------------------------------------------------------
    void onIdle() override;
    void paintForeground(CDrawContext* context, const CRect& rect, CPoint offset, int alpha) override;
    void hitZoneClicked(int id) override;
    void parameterChanged(int id, float value) override;
    // The curve buttons: each asks for the curve editor on its curve.
    void buttonPressed(AButton* button, long buttons) override;
    void buttonReleased(AButton* /*button*/) override {}

    // --- Read-outs ------------------------------------------------------------------------------
    // Lid positions: 0 closed to 8 open; directions -1 closing, 0 still, +1 opening.
    int effectsLidPosition() const { return effectsLid_.position; }
    int effectsLidDirection() const { return effectsLid_.direction; }
    int trackingLidPosition() const { return trackingLid_.position; }
    int trackingLidDirection() const { return trackingLid_.direction; }
    bool trackingLidOpen() const { return trackingLidOpen_; }
    int skin() const { return skin_; }
    const std::vector<AComponent*>& effectsLidWidgets() const { return effectsLidWidgets_; }
    const std::vector<AComponent*>& trackingLidWidgets() const { return trackingLidWidgets_; }

    static constexpr int kEffectsLidZone = 0;
    static constexpr int kTrackingLidZone = 1;

private:
    struct Lid {
        int position = 0;
        int direction = 0;
    };
    // Moves the lid by whole steps in its direction; true when its position changed. At either
    // end it stops.
    static bool advanceLid(Lid& lid, std::int64_t steps);
    void paintLid(CDrawContext* context, const trelmon::layout::LidLayout& layout, int position) const;
    // The small curve view of the tracking lid, added to the panel.
    AComponent* addSmallCurveView();

    static constexpr int kReceptorIds[] = {266, 263, 267, 268, 269, 270, 271};

    static constexpr CPoint kCurveWindowAt{150, 150};

    std::unique_ptr<ZolCurveEditWindow> curveWindow_;
    std::vector<ALamp*> lamps_;
    std::vector<AComponent*> effectsLidWidgets_;
    std::vector<AComponent*> trackingLidWidgets_;
    std::vector<ASwitch*> inversionSwitches_;
    Lid effectsLid_;
    Lid trackingLid_;
    int skin_ = 0;
    // When the lids last stepped; -1 unset (the next moving pass starts the clock).
    std::int64_t lastLidStep_ = -1;
    bool trackingLidOpen_ = false;
};

}  // namespace trelmon
