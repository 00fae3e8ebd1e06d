/*
 * Implements the panel jacks. The base class paints the parent panel's background and the drop
 * outline, and sends a plain press to the connection manager as either a menu or a cord drag,
 * using root coordinates. The input jack registers with the GuiInterface to follow its cable
 * parameter and shows a bypass overlay when that value is -2. The modulation input also registers
 * its level parameter. A press on the ring outside the hole drags the level between beginEdit and
 * endEdit while a value popup shows it, and Control-click opens a MIDI window. pressMode_ records
 * which path onMouseDown chose, so drag and release take the same path.
 */
#include "ACable.h"

#include <algorithm>
#include <cmath>

#include "AMidiControlWindow.h"
#include "APanel.h"
#include "APopups.h"
#include "AWindow.h"
#include "WidgetSupport.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "CableConnectionManager.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"

namespace trelmon {

namespace {

// RGBA colour of the 1-pixel outline drawn while a dragged cord may end here.
constexpr CColor kDropHighlight{224, 192, 0, 255};
// The hole of a modulation input: a press inside it handles the cord, outside it the level.
constexpr int kHoleFirst = 6;
// Local coordinates, inclusive on both axes: an 8 x 8 square.
constexpr int kHoleLast = 13;
// Pixels of vertical drag per full level range: 128 normally, 2000 for the fine drag.
constexpr double kLevelScale = 128.0;
constexpr double kFineLevelScale = 2000.0;
// Drawn whatever levelFrames is, whenever the input has no output patched in.
constexpr int kUnpatchedFrame = 31;
// Where a modulation input's windows open: right of and below the jack in the upper left part.
constexpr int kPopupRightBelowX = 501;
// The MIDI window and the level popup switch from below to above at different heights.
constexpr int kMidiWindowBelowY = 321;
constexpr int kLevelPopupBelowY = 401;

// Also picks the fine level scale in a level drag.
bool menuPress(long buttons) {
    return (buttons & (kRButton | kShift)) != 0;
}

}  // namespace

// --- ACable ------------------------------------------------------------------------------------

ACable::ACable(const JackSkin& skin, InstrumentInterface* instrument, int connectionId, std::string name,
               int connectionKind)
    : instrument_(instrument),
      connections_(instrument ? instrument->getConnectionManager() : nullptr),
      skin_(skin),
      connectionId_(connectionId),
      name_(std::move(name)),
      connectionKind_(connectionKind) {
    setBounds(0, 0, skin.width, skin.height);
}

CableConnectionManager* ACable::connections() const {
    // Null when there is no instrument; every caller checks for that.
    return connections_;
}

void ACable::setHighlight(bool on) {
    if (highlight_ == on) return;
    highlight_ = on;
    setPainted(false);
}

CPoint ACable::centre() const {
    // Integer halves: a jack 15 wide has its centre 7 pixels in.
    return {absoluteX(false) + width_ / 2, absoluteY(false) + height_ / 2};
}

void ACable::paintBackgroundUnder(CDrawContext* context, int x, int y) {
    // Only an APanel parent paints under the jack. The background source is offset by the jack's
    // position in that panel.
    if (auto* panel = dynamic_cast<APanel*>(parent_))
        panel->paintBackground(context, rectOfSize(x, y, width_, height_), CPoint{x_, y_}, 255);
}

void ACable::paintDropHighlight(CDrawContext* context, int x, int y) {
    if (!highlight_) return;
    context->setLineWidth(1);
    context->setFrameColor(kDropHighlight);
    context->drawRect(rectOfSize(x, y, width_, height_));
}

bool ACable::pressJack(int x, int y, long buttons) {
    // The press is claimed even without a manager, so it goes no further.
    if (!connections_) return true;
    const CPoint p = rootPoint(x, y);
    const bool output = getKind() == kOutputJack;
    // Any kind other than exactly kCordJack opens the menu; for example kCordJack|kMenuJack, which
    // is 3, does. The casts rely on the kind that each subclass constructor sets.
    if (menuPress(buttons) || connectionKind_ != kCordJack) {
        if (output)
            connections_->openOutputMenu(static_cast<ACableOutput*>(this));
        else
            connections_->openInputMenu(static_cast<ACableInput*>(this));
    } else if (output) {
        connections_->beginDragFromOutput(static_cast<ACableOutput*>(this), p.x, p.y);
    } else {
        connections_->beginDragFromInput(static_cast<ACableInput*>(this), p.x, p.y);
    }
    return true;
}

// --- ACableInput -------------------------------------------------------------------------------

ACableInput::ACableInput(const JackSkin& skin, InstrumentInterface* instrument, int parameterId, std::string name,
                         int connectionKind)
    : ACable(skin, instrument, parameterId, std::move(name), connectionKind) {
    setKind(kInputJack);
    setId(parameterId);
    if (instrument_) {
        // Only an exact -2 counts as bypassed.
        bypassed_ = instrument_->getParameter(parameterId) == -2.0f;
        // The receptor hears later changes of the cable parameter.
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->registerReceptor(parameterId, this);
    }
}

ACableInput::~ACableInput() {
    // connectionId_ is the parameterId that was registered.
    if (instrument_)
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->unregisterReceptor(connectionId_, this);
}

void ACableInput::parameterChanged(int id, float value) {
    // A modulation input also receives its level id here through the override; any other id is
    // ignored.
    if (id != connectionId_) return;
    bypassed_ = value == -2.0f;
    setPainted(false);
}

void ACableInput::restorePreWiredSource() {
    if (instrument_) instrument_->setParameter(connectionId_, -1.0f);
}

void ACableInput::paint(CDrawContext* context, int x, int y) {
    paintBackgroundUnder(context, x, y);
    const CRect r = rectOfSize(x, y, width_, height_);
    if (skin_.bitmap) {
        // The skin's transparent flag picks keyed drawing of the green key colour.
        if (skin_.transparent)
            skin_.bitmap->drawTransparent(context, r);
        else
            skin_.bitmap->draw(context, r);
    }
    // The overlay is drawn on top only when bypassed and only when the skin has one.
    if (bypassed_ && skin_.overlay) skin_.overlay->drawTransparent(context, r);
    paintDropHighlight(context, x, y);
}

bool ACableInput::onMouseDown(int x, int y, long buttons) {
    // Release is not gated by enabled_, so a drag already under way can still drop.
    if (!enabled_) return false;
    return pressJack(x, y, buttons);
}

bool ACableInput::onMouseDrag(int x, int y) {
    if (!enabled_) return false;
    const CPoint p = rootPoint(x, y);
    // The manager redraws the dragged cord at this root point.
    if (connections_) connections_->moveDrag(p.x, p.y);
    return true;
}

bool ACableInput::onMouseUp(int x, int y) {
    const CPoint p = rootPoint(x, y);
    // The drop point is in root coordinates, so the manager can find the jack under it even when
    // that jack is not this one.
    if (connections_) connections_->drop(p.x, p.y);
    return true;
}

// --- ACableOutput ------------------------------------------------------------------------------

ACableOutput::ACableOutput(const JackSkin& skin, InstrumentInterface* instrument, int outputId, std::string name,
                           int connectionKind)
    : ACable(skin, instrument, outputId, std::move(name), connectionKind) {
    setKind(kOutputJack);
    setId(outputId);
}

void ACableOutput::paint(CDrawContext* context, int x, int y) {
    paintBackgroundUnder(context, x, y);
    // Outputs are always drawn keyed, whatever the transparent flag says.
    if (skin_.bitmap) skin_.bitmap->drawTransparent(context, rectOfSize(x, y, width_, height_));
    paintDropHighlight(context, x, y);
}

bool ACableOutput::onMouseDown(int x, int y, long buttons) {
    if (!enabled_) return false;
    return pressJack(x, y, buttons);
}

// Unlike an input, an output's drag is not gated by enabled_.
bool ACableOutput::onMouseDrag(int x, int y) {
    const CPoint p = rootPoint(x, y);
    if (connections_) connections_->moveDrag(p.x, p.y);
    return true;
}

bool ACableOutput::onMouseUp(int x, int y) {
    const CPoint p = rootPoint(x, y);
    if (connections_) connections_->drop(p.x, p.y);
    return true;
}

// --- AModulationInput --------------------------------------------------------------------------

AModulationInput::AModulationInput(const JackSkin& skin, InstrumentInterface* instrument, int parameterId,
                                   int levelParameterId, std::string name, int connectionKind)
    : ACableInput(skin, instrument, parameterId, std::move(name), connectionKind), levelId_(levelParameterId) {
    // Registers a second id; the base class has already registered the cable parameter.
    if (instrument_)
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->registerReceptor(levelId_, this);
}

AModulationInput::~AModulationInput() {
    // Open windows are closed before their owners free them.
    closeLevelPopup();
    widgets::closeIfOpen(midiWindow_.get());
    if (instrument_)
        if (GuiInterface* gui = instrument_->getGuiInterface()) gui->unregisterReceptor(levelId_, this);
}

bool AModulationInput::isConnected() const {
    // Only an output id, which is 0 or above, counts; -1 and -2 do not, and neither does a jack
    // without an instrument.
    return instrument_ && instrument_->getParameter(connectionId_) >= 0.0f;
}

void AModulationInput::parameterChanged(int id, float value) {
    // A level change only repaints the ring; cable changes go to the base for the bypass state.
    if (id == levelId_)
        setPainted(false);
    else
        ACableInput::parameterChanged(id, value);
}

void AModulationInput::setHighlight(float value) {
    // Truncated after the clamp: 2.7 gives 2, -0.5 gives 0, and NaN or infinity gives -1.
    const int index = std::isfinite(value) ? static_cast<int>(std::clamp(value, -1.0f, 4.0f)) : -1;
    if (index == highlightIndex_) return;
    highlightIndex_ = index;
    setPainted(false);
}

int AModulationInput::levelFrame() const {
    if (!isConnected()) return kUnpatchedFrame;
    // At least one frame, so frames − 1 is never negative.
    const int frames = std::max(1, skin_.levelFrames);
    const float level = instrument_->getParameter(levelId_);
    // A level that is not a number shows the lowest frame.
    if (!(level >= 0.0f)) return 0;
    // Example: 64 frames at level 0.5 gives 0.5 × 63 = 31.5, truncated to frame 31. A level above
    // 1 counts as 1, giving frame 63.
    return std::clamp(static_cast<int>(std::min(level, 1.0f) * static_cast<float>(frames - 1)), 0, 63);
}

void AModulationInput::paint(CDrawContext* context, int x, int y) {
    paintBackgroundUnder(context, x, y);
    const CRect r = rectOfSize(x, y, width_, height_);
    // Ring frames are stacked vertically, so the source is offset by levelFrame() × height_.
    if (skin_.bitmap) skin_.bitmap->drawTransparent(context, r, CPoint{0, levelFrame() * height_});
    paintDropHighlight(context, x, y);
    context->setLineWidth(1);
    // The highlight is drawn last, over the ring and the drop outline.
    widgets::paintHighlight(context, r, highlightIndex_);
}

namespace {
// Where a window opens beside the jack, in the jack's panel: right of it in the left part of the
// root panel, below it in the upper part.
CPoint besideJack(const AComponent& jack, const AComponent& window, int belowLimit) {
    // Example: a jack at absolute x 300 puts the window at its right edge; at x 600, the window's
    // right edge meets the jack's left. x() and y() are in the jack's panel.
    const int x = jack.absoluteX(false) < kPopupRightBelowX ? jack.x() + jack.width() : jack.x() - window.width();
    const int y = jack.absoluteY(false) < belowLimit ? jack.y() + jack.height() : jack.y() - window.height();
    return {x, y};
}
}  // namespace

bool AModulationInput::onMouseDown(int x, int y, long buttons) {
    if (!enabled_) return false;
    const bool connected = isConnected();
    // A parent that is not an APanel cannot open windows.
    auto* panel = dynamic_cast<APanel*>(parent_);
    if ((buttons & kControl) && connected) {
        // Each Control-click makes a new window; the one before closes first.
        widgets::closeIfOpen(midiWindow_.get());
        midiWindow_ = std::make_unique<AMidiControlWindow>(instrument_, levelId_);
        const CPoint at = besideJack(*this, *midiWindow_, kMidiWindowBelowY);
        midiWindow_->moveTo(at.x, at.y);
        // A window that fails to open is freed at once.
        if (!panel || !panel->openPopup(midiWindow_.get())) midiWindow_.reset();
        return true;
    }
    const bool inHole = x >= kHoleFirst && x <= kHoleLast && y >= kHoleFirst && y <= kHoleLast;
    // An unconnected jack, or any press inside the hole, goes to cord handling instead.
    if (connected && !inHole) {
        pressPoint_ = {x, y};
        startLevel_ = instrument_->getParameter(levelId_);
        // A non-finite start level counts as 0.
        if (!std::isfinite(startLevel_)) startLevel_ = 0.0;
        pressMode_ = kLevelDrag;
        levelScale_ = menuPress(buttons) ? kFineLevelScale : kLevelScale;
        // The level is host-automated: the host hears of the drag's start and end.
        instrument_->beginEdit(levelId_);
        // A popup left open from an earlier press is replaced.
        closeLevelPopup();
        levelPopup_ = std::make_unique<AControlPopup>(instrument_, levelId_);
        const CPoint at = besideJack(*this, *levelPopup_, kLevelPopupBelowY);
        levelPopup_->moveTo(at.x, at.y);
        // The result of openPopup is not checked; the popup is kept even if it did not open.
        if (panel) panel->openPopup(levelPopup_.get());
        return true;
    }
    pressMode_ = kCordDrag;
    // The mode is set first, so the drag and release that follow go to the cord manager.
    return pressJack(x, y, buttons);
}

void AModulationInput::onIdle() {
    // An open window's parent is the root panel that shows it.
    if (midiWindow_ && !midiWindow_->parent()) midiWindow_.reset();
    ACableInput::onIdle();
}

bool AModulationInput::onMouseDrag(int x, int y) {
    if (!enabled_) return false;
    if (pressMode_ == kCordDrag) return ACableInput::onMouseDrag(x, y);
    if (pressMode_ == kLevelDrag) {
        // Dragging up lowers y and raises the level. Example: start 0.5, 64 pixels up, 0.5 +
        // 64/128 = 1.0; a further climb stays at 1.0.
        const double level = std::clamp(startLevel_ - (y - pressPoint_.y) / levelScale_, 0.0, 1.0);
        instrument_->setParameter(levelId_, static_cast<float>(level));
        // The popup repaints to show the new value.
        if (levelPopup_) levelPopup_->setPainted(false);
        setPainted(false);
    }
    return true;
}

bool AModulationInput::onMouseUp(int x, int y) {
    if (pressMode_ == kCordDrag) {
        ACableInput::onMouseUp(x, y);
    } else if (pressMode_ == kLevelDrag) {
        closeLevelPopup();
        // Pairs with the beginEdit made on the press.
        instrument_->endEdit(levelId_);
    }
    // After this, a drag without a press does nothing except claim the event.
    pressMode_ = kIdle;
    return true;
}

void AModulationInput::closeLevelPopup() {
    // Does nothing when no popup is open.
    if (!levelPopup_) return;
    widgets::closeIfOpen(levelPopup_.get());
    levelPopup_.reset();
}

}  // namespace trelmon
