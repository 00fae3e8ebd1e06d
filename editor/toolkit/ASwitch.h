// A switch of two or more positions drawn from a filmstrip. A click moves it to the next position
// (centred in that position's share of 0 to 1), or, in pick mode 1, to the position under the
// pointer. It writes its parameter without an edit bracket: a click is one change, not a gesture.
// Control-click opens the MIDI-learn window.
#pragma once

#include "AComponent.h"
#include "AMidiControlWindow.h"
#include "AParameterReceptor.h"

namespace trelmon {

class InstrumentInterface;
struct SwitchSkin;

class ASwitch : public AComponent, public AParameterReceptor {
public:
    ASwitch(SwitchSkin* skin, InstrumentInterface* instrument, int parameterId);
    ~ASwitch() override;

    // A new look (the colour scheme changed).
    virtual void setSkin(SwitchSkin* skin);
    virtual void refreshFromHost();

    void paint(CDrawContext* context, int x, int y) override;
    void onIdle() override { midiWindow_.collect(); }
    bool onMouseDown(int x, int y, long buttons) override;
    void parameterChanged(int id, float value) override;

    // The position a value shows (before the skin's reversal).
    int position() const;
    int parameterId() const { return parameterId_; }
    AMidiControlWindow* midiWindow() const { return midiWindow_.window(); }
    const SwitchSkin* skin() const { return skin_; }

protected:
    SwitchSkin* skin_;
    InstrumentInterface* instrument_;
    int parameterId_;
    float value_ = 0.0f;  // the last value the plug-in reported
    bool assignable_ = false;
    MidiWindowSlot midiWindow_;
};

}  // namespace trelmon
