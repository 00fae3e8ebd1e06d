// A component that holds components: it hands events to its children in their own coordinates,
// repaints only what is unpainted, and, at the root, holds the one open popup window.
#pragma once

#include "AComponent.h"
#include "AContainer.h"

namespace trelmon {

class AButton;
class AKickButton;
class AKnob;
class ALamp;
class ASlider;
class ASwitch;
class AWindow;
class GuiInterface;
class InstrumentInterface;

class APanel : public AComponent, public AContainer {
public:
    APanel(InstrumentInterface* instrument, GuiInterface* gui);
    // Deletes the children.
    ~APanel() override;

    // --- AComponent ----------------------------------------------------------------------------
    AFrame* hostFrame() const override;
    int absoluteX(bool withFrame) const override;
    int absoluteY(bool withFrame) const override;
    void paint(CDrawContext* context, int x, int y) override;
    void paintClipped(CDrawContext* context, int x, int y, const CRect& clip) override;
    void paintIfDirty(CDrawContext* context, int x, int y, CRect& out) override;
    bool isPainted() const override;
    void onIdle() override;
    void onMouseExit() override;
    bool onMouseMove(int x, int y) override;
    bool onMouseDrag(int x, int y) override;
    bool onMouseDown(int x, int y, long buttons) override;
    bool onMouseUp(int x, int y) override;
    bool onHoverEnd() override;
    bool onMouseWheel(int x, int y, float distance) override;
    bool onKeyDown(const VstKeyCode& key) override;
    bool onKeyUp(const VstKeyCode& key) override;
    AComponent* componentAt(int x, int y) override;
    void onWindowPosition(int x, int y) override;
    void setActive(bool active) override;

    // --- Panel ---------------------------------------------------------------------------------
    // Paints what lies under `rect`; the offset says where the rectangle lies in this panel.
    virtual void paintBackground(CDrawContext* context, const CRect& rect, CPoint offset, int alpha);
    virtual void paintForeground(CDrawContext* /*context*/, const CRect& /*rect*/, CPoint /*offset*/, int /*alpha*/) {}
    virtual void paintPopup(CDrawContext* context, int x, int y, CRect& out);
    virtual void attachFrame(AFrame* frame) { frame_ = frame; }
    // Popups belong to the root; a nested panel passes the request up in the root's coordinates.
    virtual bool openPopup(AWindow* window);
    virtual void closePopup(AWindow* window);
    virtual AWindow* currentPopup() const;
    virtual void setAutoScroll(bool on);

    // --- AContainer ----------------------------------------------------------------------------
    void remove(AComponent* child) override;
    void invalidateChild(AComponent* child) override;

    GuiInterface* guiInterface() const { return gui_; }
    InstrumentInterface* instrumentInterface() const { return instrument_; }
    AComponent* activeChild() const { return active_; }
    AComponent* hoverChild() const { return hover_child_; }
    APanel* parentPanel() const;

    // The widget factories: each makes its widget with record `skin` of its skin table and this
    // panel's instrument interface, moves it to (x, y), adds it (the panel owns it) and returns it.
    AKnob* addKnob(int skin, int parameterId, int x, int y);
    ASlider* addSlider(int skin, int parameterId, int x, int y);
    ASwitch* addSwitch(int skin, int parameterId, int x, int y);
    AButton* addButton(int skin, int x, int y);
    AKickButton* addKickButton(int skin, int parameterId, int x, int y);
    ALamp* addLamp(int skin, int lampIndex, int x, int y);

protected:
    void makeActive(AComponent* child);

    AWindow* popup_ = nullptr;
    AComponent* active_ = nullptr;
    AFrame* frame_ = nullptr;
    AComponent* hover_child_ = nullptr;
    GuiInterface* gui_;
    InstrumentInterface* instrument_;
    CRect dirty_ = kNoRect;
};

}  // namespace trelmon
