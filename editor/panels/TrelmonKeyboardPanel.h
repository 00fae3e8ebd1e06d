// The keyboard panel: the wheels and portamento, the keyboard's jacks and the on-screen keyboard,
// laid out from the panel tables (PanelLayout.h). Its maker's plate opens the about box.
#pragma once

#include <string>

#include "AHitZone.h"
#include "APanel.h"

namespace trelmon {

class TrelmonKeyboardPanel : public APanel, public AHitZoneListener {
public:
    TrelmonKeyboardPanel(InstrumentInterface* instrument, GuiInterface* gui);

    // The about box: "Version 1.2" with the date and time this library was built.
    void showAboutBox();
    static std::string aboutText();
    void hitZoneClicked(int id) override;

    AComponent* keyboard() const { return keyboard_; }

    static constexpr int kAboutZone = 0;

private:
    // The on-screen keyboard component at its place, added to the panel.
    AComponent* addKeyboard();

    AComponent* keyboard_ = nullptr;
};

}  // namespace trelmon
