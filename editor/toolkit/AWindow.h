// A panel shown as a popup over the root panel (tooltips, value popups, MIDI-learn and curve
// windows). It takes every pointer event that reaches it.
#pragma once

#include "APanel.h"

namespace trelmon {

class AWindow : public APanel {
public:
    AWindow() : APanel(nullptr, nullptr) {}
    AWindow(InstrumentInterface* instrument, GuiInterface* gui) : APanel(instrument, gui) {}

    // True: a click elsewhere leaves it open (a tooltip); false: such a click closes it.
    virtual bool staysOpenOnOutsideClick() const { return true; }
    virtual void onOpen() {}
    virtual void onClose() {}

    bool onMouseMove(int x, int y) override {
        APanel::onMouseMove(x, y);
        return true;
    }
    bool onMouseDrag(int x, int y) override {
        APanel::onMouseDrag(x, y);
        return true;
    }
    bool onMouseDown(int x, int y, long buttons) override {
        APanel::onMouseDown(x, y, buttons);
        return true;
    }
    bool onMouseUp(int x, int y) override {
        APanel::onMouseUp(x, y);
        return true;
    }
};

}  // namespace trelmon
