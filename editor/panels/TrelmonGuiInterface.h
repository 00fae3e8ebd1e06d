// The editor's receptor registry: besides the dispatch it marks the preset as modified on every
// change of a stored parameter and passes the keys to light to the on-screen keyboard.
#pragma once

#include "GuiInterface.h"

namespace trelmon {

class TrelmonPresetModifListener {
public:
    virtual ~TrelmonPresetModifListener() = default;
    virtual void presetModified() = 0;
    virtual void presetUnmodified() = 0;
};

class KeybNoteListener {
public:
    virtual ~KeybNoteListener() = default;
    virtual void noteOn(int note) = 0;
    virtual void noteOff(int note) = 0;
};

class TrelmonGuiInterface : public GuiInterface {
public:
    // Dispatch, then, for ids up to 264, the preset-modified mark.
    void parameterChanged(int id, float value) override;

    void setPresetModifListener(TrelmonPresetModifListener* listener) { presetListener_ = listener; }
    void setKeyboardNoteListener(KeybNoteListener* listener) { noteListener_ = listener; }
    // Pitch bend (114) leaves the mark alone.
    void notifyPresetModified(int id);
    void notifyPresetUnmodified();
    void displayNoteOn(int note);
    void displayNoteOff(int note);

protected:
    // The skin tables of the editor's widgets, from the layout tables the skin pictures are drawn from.
    void buildSliderSkins() override;
    void buildKnobSkins() override;
    void buildSwitchSkins() override;
    void buildJackSkins() override;
    void buildButtonSkins() override;

private:
    TrelmonPresetModifListener* presetListener_ = nullptr;
    KeybNoteListener* noteListener_ = nullptr;
};

}  // namespace trelmon
