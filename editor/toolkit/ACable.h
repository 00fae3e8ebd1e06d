// The jacks of the module panels. A jack holds no connection of its own: a connection is the value
// of the input's cable parameter (the source's output id, -1 for the input's pre-wired source, -2
// for none). Presses, drags and releases go to the connection manager, which draws the dragged
// cord, writes the parameter on a drop and opens the jack menus.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "AComponent.h"
#include "AParameterReceptor.h"
#include "Skins.h"

namespace trelmon {

class AControlPopup;
class AMidiControlWindow;
class AWindow;
class CBitmap;
class CableConnectionManager;
class InstrumentInterface;

// The connection kinds of a jack, as bits: cord jacks (every jack of the panels) and two kinds
// that only offer menus. Not to be confused with the component kind (input or output jack).
enum CableConnectionKind : int { kCordJack = 1, kMenuJack = 2, kMenuOnlyJack = 4 };

class ACable : public AComponent {
public:
    ACable(const JackSkin& skin, InstrumentInterface* instrument, int connectionId, std::string name, int connectionKind);

    // On while a dragged cord may end on this jack.
    virtual void setHighlight(bool on);
    bool isHighlighted() const { return highlight_; }

    int connectionId() const { return connectionId_; }
    int connectionKind() const { return connectionKind_; }
    const std::string& jackName() const { return name_; }
    const std::string& moduleName() const { return module_; }
    void setModuleName(std::string module) { module_ = std::move(module); }
    const JackSkin& skin() const { return skin_; }
    // The jack's centre in root coordinates (whole pixels).
    CPoint centre() const;

protected:
    CableConnectionManager* connections() const;
    // A local point in root coordinates (the frame's position left out).
    CPoint rootPoint(int x, int y) const { return {absoluteX(false) + x, absoluteY(false) + y}; }
    void paintBackgroundUnder(CDrawContext* context, int x, int y);
    void paintDropHighlight(CDrawContext* context, int x, int y);
    // The plain press of both directions: the menu (right button, Shift, or a menu-only jack) or a cord.
    bool pressJack(int x, int y, long buttons);

    InstrumentInterface* instrument_;
    CableConnectionManager* connections_;
    JackSkin skin_;
    int connectionId_;
    std::string name_;
    std::string module_;
    int connectionKind_;
    bool highlight_ = false;
};

class ACableInput : public ACable, public AParameterReceptor {
public:
    ACableInput(const JackSkin& skin, InstrumentInterface* instrument, int parameterId, std::string name,
                int connectionKind);
    ~ACableInput() override;

    using ACable::setHighlight;
    using AParameterReceptor::setHighlight;

    void paint(CDrawContext* context, int x, int y) override;
    bool onMouseDown(int x, int y, long buttons) override;
    bool onMouseDrag(int x, int y) override;
    bool onMouseUp(int x, int y) override;
    void parameterChanged(int id, float value) override;

    // The cord is pulled out: the input falls back to its pre-wired source.
    void restorePreWiredSource();
    bool hasOverlay() const { return skin_.overlay != nullptr; }
    bool isBypassed() const { return bypassed_; }

protected:
    bool bypassed_ = false;
};

class ACableOutput : public ACable, public AParameterReceptor {
public:
    ACableOutput(const JackSkin& skin, InstrumentInterface* instrument, int outputId, std::string name, int connectionKind);

    using ACable::setHighlight;

    void paint(CDrawContext* context, int x, int y) override;
    bool onMouseDown(int x, int y, long buttons) override;
    bool onMouseDrag(int x, int y) override;
    bool onMouseUp(int x, int y) override;
    void parameterChanged(int, float) override {}

    // The colour of the cords from this output, 1 to 5.
    int colourKind() const { return colourKind_; }
    void setColourKind(int kind) { colourKind_ = kind; }

private:
    int colourKind_ = 5;
};

// An input with a ring around it that sets the input's level: dragging the ring changes the level
// while a value popup shows it; Control-click opens the level's MIDI setup window.
class AModulationInput : public ACableInput {
public:
    AModulationInput(const JackSkin& skin, InstrumentInterface* instrument, int parameterId, int levelParameterId,
                     std::string name, int connectionKind);
    ~AModulationInput() override;

    void paint(CDrawContext* context, int x, int y) override;
    bool onMouseDown(int x, int y, long buttons) override;
    bool onMouseDrag(int x, int y) override;
    bool onMouseUp(int x, int y) override;
    void parameterChanged(int id, float value) override;
    void setHighlight(float value) override;
    using ACable::setHighlight;
    // Frees a MIDI window that has closed, once the event that closed it is over.
    void onIdle() override;

    int levelParameterId() const { return levelId_; }
    // The level-ring frame shown: the middle one while nothing is patched in.
    int levelFrame() const;
    bool isDraggingLevel() const { return pressMode_ == kLevelDrag; }
    AControlPopup* levelPopup() const { return levelPopup_.get(); }
    AMidiControlWindow* midiWindow() const { return midiWindow_.get(); }

private:
    enum PressMode { kIdle = 0, kCordDrag = 1, kLevelDrag = 2 };
    bool isConnected() const;
    void closeLevelPopup();

    int levelId_;
    int pressMode_ = kIdle;
    CPoint pressPoint_;
    double startLevel_ = 0.0;
    std::unique_ptr<AControlPopup> levelPopup_;
    std::unique_ptr<AMidiControlWindow> midiWindow_;
    double levelScale_ = 128.0;
    int highlightIndex_ = -1;
};

}  // namespace trelmon
