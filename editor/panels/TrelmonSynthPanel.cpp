/*
 * Builds the synthesizer panel from the layout tables and drives its two lids. While building, it
 * sorts widgets by role: curve buttons, lamps and inversion switches that follow the skin, and the
 * controls under each lid, enabled only while their lid opens. Lid pictures move in onIdle, one
 * step per 100 ms of wall clock, while parameterChanged and hitZoneClicked only set a lid's
 * direction. The tracking lid opens by itself when a cord uses a tracking jack.
 */
#include "TrelmonSynthPanel.h"

#include <algorithm>
#include <cmath>

#include "AKickButton.h"
#include "AKnob.h"
#include "ALamp.h"
#include "ASlider.h"
#include "ASwitch.h"
#include "BitmapCache.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "CableConnectionManager.h"
#include "PanelJacks.h"
#include "EditorClock.h"
#include "EditorCommands.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"
#include "TrelmonInterface.h"
#include "ZOLSmallCurveView.h"
#include "ZolCurveEditWindow.h"

namespace trelmon {

namespace {

// The effects lid's state lives in the instrument as this parameter; the constructor reads it back
// and parameterChanged follows it.
constexpr int kEffectsLidParameter = 263;
constexpr int kLidStepMs = 100;

constexpr std::string_view kTrackingModule = "Tracking";

// Chorus and delay sit under the effects lid.
constexpr bool underEffectsLid(std::string_view module) {
    return module == "Chorus" || module == "Delay";
}

// The looks that follow the colour scheme: the synth panel's lamps take the first lamp look in
// skin 0 and the second in the others; the inversion switches take one record per skin.
constexpr int kLampSkinDark = 1;
constexpr int kLampSkinBright = 2;
// Skin s gives the inversion switches record 10 + s, so skin 2 selects record 12.
constexpr int kInversionSwitchSkin = 10;

}  // namespace

TrelmonSynthPanel::TrelmonSynthPanel(InstrumentInterface* instrument, GuiInterface* gui) : APanel(instrument, gui) {
    for (const layout::JackPlace& jack : layout::jacks) {
        if (jack.panel != layout::PanelId::Synth) continue;
        AComponent* made = addJack(*this, jack);
        if (made && jack.module == kTrackingModule) trackingLidWidgets_.push_back(made);
    }
    for (const layout::WidgetPlace& place : layout::widgets) {
        if (place.panel != layout::PanelId::Synth) continue;
        AComponent* made = addWidget(*this, place);
        if (place.kind == layout::WidgetKind::Button) {
            // A Button entry is taken to yield an AButton; the panel listens to it so
            // buttonPressed can turn a press into a curve-editor command.
            auto* button = static_cast<AButton*>(made);
            button->setListener(this);
            button->setPressLight(true);
        }
        if (place.kind == layout::WidgetKind::Lamp) lamps_.push_back(static_cast<ALamp*>(made));
        if (place.kind == layout::WidgetKind::Switch && place.skin == kInversionSwitchSkin)
            inversionSwitches_.push_back(static_cast<ASwitch*>(made));
        if (underEffectsLid(place.module)) effectsLidWidgets_.push_back(made);
        if (place.module == kTrackingModule) trackingLidWidgets_.push_back(made);
    }
    // The small curve view sits under the tracking lid too, so it is enabled and disabled with the
    // lid.
    if (AComponent* view = addSmallCurveView()) trackingLidWidgets_.push_back(view);

    const auto zone = [this](int id, const layout::Rect& r) {
        auto* hitZone = new AHitZone(id, this);
        hitZone->setBounds(r.x, r.y, r.width, r.height);
        add(hitZone);
    };
    zone(kEffectsLidZone, layout::effectsLidZone);
    zone(kTrackingLidZone, layout::trackingLidZone);

    if (gui_)
        for (int id : kReceptorIds) gui_->registerReceptor(id, this);
    // Goes through the same path as a change; position is still 0, so a stored open value slides
    // the lid open from closed.
    if (instrument_) parameterChanged(kEffectsLidParameter, instrument_->getParameter(kEffectsLidParameter));
    // Direction -1 from position 0: the widgets are disabled now, and the first full step settles
    // the lid at 0 with direction 0.
    moveTrackingLid(false);
}

TrelmonSynthPanel::~TrelmonSynthPanel() {
    if (gui_)
        for (int id : kReceptorIds) gui_->unregisterReceptor(id, this);
    // The window goes with the panel; an open one is closed first, so no popup points to it.
    if (curveWindow_) closePopup(curveWindow_.get());
}

// --- Widgets and jacks ---------------------------------------------------------------------------

AComponent* TrelmonSynthPanel::addWidget(APanel& panel, const layout::WidgetPlace& place) {
    switch (place.kind) {
    case layout::WidgetKind::Knob:
        return panel.addKnob(place.skin, place.id, place.x, place.y);
    case layout::WidgetKind::Slider:
        return panel.addSlider(place.skin, place.id, place.x, place.y);
    case layout::WidgetKind::Switch:
        return panel.addSwitch(place.skin, place.id, place.x, place.y);
    case layout::WidgetKind::KickButton:
        return panel.addKickButton(place.skin, place.id, place.x, place.y);
    case layout::WidgetKind::Lamp:
        return panel.addLamp(place.skin, place.id, place.x, place.y);
    case layout::WidgetKind::Button: {
        // addButton takes no id, so it is set afterwards; buttonPressed reads it back to pick the
        // curve.
        AButton* button = panel.addButton(place.skin, place.x, place.y);
        button->setId(place.id);
        return button;
    }
    }
    return nullptr;
}

// --- Jacks -------------------------------------------------------------------------------------

AComponent* TrelmonSynthPanel::addJack(APanel& panel, const layout::JackPlace& place) {
    switch (place.kind) {
    case layout::JackKind::Input:
        return addInputJack(panel, place);
    case layout::JackKind::ModulationInput:
        return addModulationInput(panel, place);
    case layout::JackKind::Output:
        return addOutputJack(panel, place);
    }
    return nullptr;
}

namespace {
// The jack is moved before it is added, and the same pointer is answered so callers can return it.
AComponent* placeJack(APanel& panel, ACable* jack, const layout::JackPlace& place) {
    jack->moveTo(place.x, place.y);
    panel.add(jack);
    return jack;
}
}  // namespace

AComponent* TrelmonSynthPanel::addInputJack(APanel& panel, const layout::JackPlace& place) {
    return placeJack(panel,
                     makeInputJack(panel.instrumentInterface(), layout::jackSkinIndex(place.panel, place.kind), place.id,
                                   std::string(place.name), std::string(place.module)),
                     place);
}

AComponent* TrelmonSynthPanel::addModulationInput(APanel& panel, const layout::JackPlace& place) {
    return placeJack(panel,
                     makeModulationInput(panel.instrumentInterface(), place.id, place.extra, std::string(place.name),
                                         std::string(place.module)),
                     place);
}

AComponent* TrelmonSynthPanel::addOutputJack(APanel& panel, const layout::JackPlace& place) {
    return placeJack(panel,
                     makeOutputJack(panel.instrumentInterface(), place.id, std::string(place.name),
                                    std::string(place.module), place.extra),
                     place);
}

bool TrelmonSynthPanel::trackingJacksFree() const {
    // Without an instrument or a connection manager every tracking jack counts as free, so the lid
    // may close.
    CableConnectionManager* connections = instrument_ ? instrument_->getConnectionManager() : nullptr;
    if (!connections) return true;
    for (const layout::JackPlace& jack : layout::jacks) {
        if (jack.module != kTrackingModule) continue;
        // Inputs, modulation inputs among them, count as used when they have a connection; outputs
        // when any input is connected to them. The first used jack ends the search.
        if (jack.kind != layout::JackKind::Output && connections->connectionOf(jack.id) >= 0) return false;
        if (jack.kind == layout::JackKind::Output && connections->findInputConnectedTo(jack.id) >= 0) return false;
    }
    return true;
}

// --- Curve editor --------------------------------------------------------------------------------

void TrelmonSynthPanel::openCurveEditor(int curve) {
    if (!curveWindow_) curveWindow_ = std::make_unique<ZolCurveEditWindow>(dynamic_cast<TrelmonInterface*>(instrument_), gui_, 0);
    // -1 keeps the curve the window already shows; every open moves the window back to (150, 150).
    if (curve >= 0) curveWindow_->selectCurveIndex(curve);
    curveWindow_->moveTo(kCurveWindowAt.x, kCurveWindowAt.y);
    openPopup(curveWindow_.get());
}

AComponent* TrelmonSynthPanel::addSmallCurveView() {
    auto* view = new ZOLSmallCurveView(dynamic_cast<TrelmonInterface*>(instrument_), gui_, layout::smallCurveView.width,
                                       layout::smallCurveView.height);
    view->moveTo(layout::smallCurveView.x, layout::smallCurveView.y);
    add(view);
    return view;
}

// --- Lids ----------------------------------------------------------------------------------------

void TrelmonSynthPanel::moveTrackingLid(bool open) {
    trackingLid_.direction = open ? 1 : -1;
    for (AComponent* widget : trackingLidWidgets_) widget->setEnabled(open);
}

bool TrelmonSynthPanel::advanceLid(Lid& lid, std::int64_t steps) {
    // Example: position 3 opening by 2 steps gives 5, in range; position 1 closing by 3 steps
    // gives -2, so the lid settles at 0 and stops.
    const std::int64_t moved = lid.position + steps * lid.direction;
    // A still lid or zero steps leaves the position as it is and reports no change, so nothing
    // repaints.
    if (moved == lid.position) return false;
    if (moved < 1 || moved > layout::lidPictures) {
        // Overshooting either end snaps to that end and clears the direction, so later passes
        // leave the lid alone.
        lid.position = moved < 1 ? 0 : layout::lidOpenPosition;
        lid.direction = 0;
    } else {
        lid.position = static_cast<int>(moved);
    }
    return true;
}

void TrelmonSynthPanel::onIdle() {
    if (effectsLid_.direction != 0 || trackingLid_.direction != 0) {
        const std::int64_t now = currentTimeMillis();
        // The first moving pass only starts the clock and returns, skipping the tracking-jack
        // check and the base idle for that pass.
        if (lastLidStep_ < 0) {
            lastLidStep_ = now;
            return;
        }
        // One step per whole 100 ms, the remainder kept for the next pass: passes every 50 ms (or
        // at any other rate) then take the same 800 ms from one end to the other.
        const std::int64_t steps =
            std::clamp<std::int64_t>((now - lastLidStep_) / kLidStepMs, 0, layout::lidOpenPosition);
        if (steps > 0) {
            lastLidStep_ += steps * kLidStepMs;
            if (advanceLid(effectsLid_, steps)) setPainted(false);
            if (advanceLid(trackingLid_, steps)) {
                setPainted(false);
                // trackingLidOpen_ changes only when the lid reaches an end, so while it slides it
                // keeps the value of the end it left.
                if (trackingLid_.position == 0) trackingLidOpen_ = false;
                if (trackingLid_.position == layout::lidOpenPosition) trackingLidOpen_ = true;
            }
        }
    } else {
        // Both lids rest: the clock starts again with the next move, whoever starts it (a click,
        // the host or a preset), so every move slides rather than jumps.
        lastLidStep_ = -1;
    }
    // Checked on every pass from the moment the lid is fully closed until it is fully open;
    // closing only begins when the jacks are free.
    if (!trackingLidOpen_ && !trackingJacksFree()) moveTrackingLid(true);
    APanel::onIdle();
}

void TrelmonSynthPanel::paintLid(CDrawContext* context, const layout::LidLayout& lid, int position) const {
    // A position outside the picture range draws nothing.
    if (position < 0 || position >= layout::lidPictures) return;
    const CRect where = rectOfSize(lid.root.x, lid.root.y, lid.root.width, lid.root.height);
    const CRect saved = context->getClipRect();
    // The clip is narrowed to the lid's rectangle for the draw and restored afterwards, so the lid
    // cannot spill outside it and later painting keeps the old clip.
    context->setClipRect(saved.intersect(where));
    BitmapCache::getKeyedBitmap(layout::lidBitmap(lid, skin_, position))->drawTransparent(context, where);
    context->setClipRect(saved);
}

void TrelmonSynthPanel::paintForeground(CDrawContext* context, const CRect& /*rect*/, CPoint /*offset*/, int /*alpha*/) {
    // The lid rectangles are places in the root's image, which is drawn at its origin.
    paintLid(context, layout::effectsLid, effectsLid_.position);
    paintLid(context, layout::trackingLid, trackingLid_.position);
}

void TrelmonSynthPanel::buttonPressed(AButton* button, long /*buttons*/) {
    // Comes back as the command that opens the curve editor on that curve.
    if (instrument_) instrument_->setParameter(kCommandCurveWindowFirst + button->getId(), 1.0f);
}

// --- Events --------------------------------------------------------------------------------------

void TrelmonSynthPanel::hitZoneClicked(int id) {
    // Any click restarts the lid clock, so the next moving pass begins a fresh step count.
    lastLidStep_ = -1;
    if (id == kEffectsLidZone) {
        // The click toggles the instrument's parameter; the lid itself moves only when
        // parameterChanged sees parameter 263.
        if (instrument_)
            instrument_->setParameter(kEffectsLidParameter,
                                      instrument_->getParameter(kEffectsLidParameter) > 0.5f ? 0.0f : 1.0f);
    } else if (id == kTrackingLidZone) {
        // A lid not yet fully open, resting or opening, is told to open; an open lid closes only
        // when no cord uses a tracking jack, otherwise the click does nothing.
        if (!trackingLidOpen_)
            moveTrackingLid(true);
        else if (trackingJacksFree())
            moveTrackingLid(false);
    }
}

void TrelmonSynthPanel::parameterChanged(int id, float value) {
    if (id == kEffectsLidParameter) {
        const bool open = value > 0.5f;
        effectsLid_.direction = open ? 1 : -1;
        // The controls change state at once while the picture slides over the following idle
        // passes.
        for (AComponent* widget : effectsLidWidgets_) widget->setEnabled(open);
    } else if (id == kCommandSkin) {
        skin_ = value >= 0.0f && value < static_cast<float>(kSkinCount) ? static_cast<int>(value) : 0;
        if (gui_) {
            // Skin 0 gives the lamps switch skin 1 and any other skin gives 2; without a GUI
            // interface only skin_ changes.
            for (ALamp* lamp : lamps_) lamp->setSkin(gui_->getSwitchSkin(skin_ == 0 ? kLampSkinDark : kLampSkinBright));
            for (ASwitch* inversion : inversionSwitches_) inversion->setSkin(gui_->getSwitchSkin(kInversionSwitchSkin + skin_));
        }
    } else if (id == kCommandCurveWindow) {
        openCurveEditor(-1);
    } else if (id >= kCommandCurveWindowFirst && id < kCommandCurveWindowFirst + 4) {
        openCurveEditor(id - kCommandCurveWindowFirst);
    }
}

}  // namespace trelmon
