// A momentary switch: its parameter is 1 while pressed and 0 after release (the AR envelope's
// start button). Control-click opens the MIDI-learn window instead.
#pragma once

#include "AComponent.h"
#include "AMidiControlWindow.h"
#include "AParameterReceptor.h"

namespace trelmon {

class InstrumentInterface;
struct SwitchSkin;

class AKickButton : public AComponent, public AParameterReceptor {
public:
    AKickButton(SwitchSkin* skin, InstrumentInterface* instrument, int parameterId);
    ~AKickButton() override;

    virtual void setSkin(SwitchSkin* skin);

    void paint(CDrawContext* context, int x, int y) override;
    void onIdle() override { midiWindow_.collect(); }
    bool onMouseDown(int x, int y, long buttons) override;
    bool onMouseUp(int x, int y) override;
    void parameterChanged(int id, float value) override;

    bool isPressed() const { return pressed_; }
    int parameterId() const { return parameterId_; }
    AMidiControlWindow* midiWindow() const { return midiWindow_.window(); }

private:
    SwitchSkin* skin_;
    InstrumentInterface* instrument_;
    int parameterId_;
    bool pressed_ = false;
    bool assignable_ = false;
    MidiWindowSlot midiWindow_;
};

}  // namespace trelmon
