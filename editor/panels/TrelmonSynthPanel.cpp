#include "TrelmonSynthPanel.h"

#include <algorithm>
#include <cmath>

#include "BitmapCache.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "EditorClock.h"
#include "EditorCommands.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"

namespace layout = trelmon::layout;

namespace {

constexpr int kEffectsLidParameter = 263;
constexpr int kLidStepMs = 100;

// The engine outputs of the tracking modules; their inputs are the jacks of that module.
constexpr int kFirstTrackingOutput = 35;
constexpr int kLastTrackingOutput = 38;
constexpr std::string_view kTrackingModule = "Tracking";

constexpr bool isInput(layout::JackKind kind) {
    return kind != layout::JackKind::Output;
}

// The output a cable input is patched to: its parameter truncated; -1 the pre-wired source, -2
// none. A value that is no number counts as no connection.
int connectionOf(InstrumentInterface& instrument, int inputId) {
    const float value = instrument.getParameter(inputId);
    if (!(value >= -2.0f)) return -2;
    return static_cast<int>(std::min(value, 1000.0f));
}

}  // namespace

TrelmonSynthPanel::TrelmonSynthPanel(InstrumentInterface* instrument, GuiInterface* gui) : APanel(instrument, gui) {
    for (const layout::JackPlace& jack : layout::jacks) {
        if (jack.panel != layout::PanelId::Synth) continue;
        AComponent* made = addJack(*this, jack);
        if (made && jack.module == kTrackingModule) trackingLidWidgets_.push_back(made);
    }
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
    if (instrument_) parameterChanged(kEffectsLidParameter, instrument_->getParameter(kEffectsLidParameter));
    moveTrackingLid(false);
}

TrelmonSynthPanel::~TrelmonSynthPanel() {
    if (gui_)
        for (int id : kReceptorIds) gui_->unregisterReceptor(id, this);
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

AComponent* TrelmonSynthPanel::addInputJack(APanel& /*panel*/, const layout::JackPlace& /*place*/) {
    return nullptr;
}

AComponent* TrelmonSynthPanel::addModulationInput(APanel& /*panel*/, const layout::JackPlace& /*place*/) {
    return nullptr;
}

AComponent* TrelmonSynthPanel::addOutputJack(APanel& /*panel*/, const layout::JackPlace& /*place*/) {
    return nullptr;
}

bool TrelmonSynthPanel::trackingJacksFree() const {
    if (!instrument_) return true;
    for (const layout::JackPlace& jack : layout::jacks) {
        if (!isInput(jack.kind)) continue;
        const int connection = connectionOf(*instrument_, jack.id);
        if (jack.module == kTrackingModule && connection >= 0) return false;
        if (connection >= kFirstTrackingOutput && connection <= kLastTrackingOutput) return false;
    }
    return true;
}

// --- Curve editor --------------------------------------------------------------------------------

void TrelmonSynthPanel::openCurveEditor(int /*curve*/) {}

AComponent* TrelmonSynthPanel::addSmallCurveView() {
    return nullptr;
}

// --- Lids ----------------------------------------------------------------------------------------

void TrelmonSynthPanel::moveTrackingLid(bool open) {
    trackingLid_.direction = open ? 1 : -1;
    for (AComponent* widget : trackingLidWidgets_) widget->setEnabled(open);
}

bool TrelmonSynthPanel::advanceLid(Lid& lid, std::int64_t steps) {
    const std::int64_t moved = lid.position + steps * lid.direction;
    if (moved == lid.position) return false;
    if (moved < 1 || moved > layout::lidPictures) {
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
                if (trackingLid_.position == 0) trackingLidOpen_ = false;
                if (trackingLid_.position == layout::lidOpenPosition) trackingLidOpen_ = true;
            }
        }
    } else {
        // Both lids rest: the clock starts again with the next move, whoever starts it (a click,
        // the host or a preset), so every move slides rather than jumps.
        lastLidStep_ = -1;
    }
    if (!trackingLidOpen_ && !trackingJacksFree()) moveTrackingLid(true);
    APanel::onIdle();
}

void TrelmonSynthPanel::paintLid(CDrawContext* context, const layout::LidLayout& lid, int position) const {
    if (position < 0 || position >= layout::lidPictures) return;
    const CRect where = rectOfSize(lid.root.x, lid.root.y, lid.root.width, lid.root.height);
    const CRect saved = context->getClipRect();
    context->setClipRect(saved.intersect(where));
    BitmapCache::getKeyedBitmap(layout::lidBitmap(lid, skin_, position))->drawTransparent(context, where);
    context->setClipRect(saved);
}

void TrelmonSynthPanel::paintForeground(CDrawContext* context, const CRect& /*rect*/, CPoint /*offset*/, int /*alpha*/) {
    // The lid rectangles are places in the root's image, which is drawn at its origin.
    paintLid(context, layout::effectsLid, effectsLid_.position);
    paintLid(context, layout::trackingLid, trackingLid_.position);
}

// --- Events --------------------------------------------------------------------------------------

void TrelmonSynthPanel::hitZoneClicked(int id) {
    lastLidStep_ = -1;
    if (id == kEffectsLidZone) {
        if (instrument_)
            instrument_->setParameter(kEffectsLidParameter,
                                      instrument_->getParameter(kEffectsLidParameter) > 0.5f ? 0.0f : 1.0f);
    } else if (id == kTrackingLidZone) {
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
        for (AComponent* widget : effectsLidWidgets_) widget->setEnabled(open);
    } else if (id == kCommandSkin) {
        skin_ = value >= 0.0f && value < static_cast<float>(kSkinCount) ? static_cast<int>(value) : 0;
    } else if (id == kCommandCurveWindow) {
        openCurveEditor(-1);
    } else if (id >= kCommandCurveWindowFirst && id < kCommandCurveWindowFirst + 4) {
        openCurveEditor(id - kCommandCurveWindowFirst);
    }
}
