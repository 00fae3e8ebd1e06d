/*
 * Builds the keyboard panel from the shared layout tables and answers its one hit zone with an
 * about box. The constructor adds the panel's jacks, then its widgets through the synth panel's
 * static builders, then the on-screen keyboard, and last the about zone. Clicks on that zone reach
 * hitZoneClicked, which shows a message dialog with the text aboutText formats.
 */
#include "TrelmonKeyboardPanel.h"

#include <cstdio>

#include "MessageDialog.h"
#include "PanelLayout.h"
#include "TrelmonGuiInterface.h"
#include "TrelmonKeyboardComponent.h"
#include "TrelmonSynthPanel.h"

namespace trelmon {

namespace {

constexpr int kAboutBoxType = 2;
constexpr const char* kAboutTitle = "Trelmon V";
constexpr const char* kVersion = "Version 1.2";
// This file's build, which is the editor's.
constexpr const char* kBuildDate = __DATE__;
constexpr const char* kBuildTime = __TIME__;

}  // namespace

TrelmonKeyboardPanel::TrelmonKeyboardPanel(InstrumentInterface* instrument, GuiInterface* gui) : APanel(instrument, gui) {
    for (const layout::JackPlace& jack : layout::jacks)
        if (jack.panel == layout::PanelId::Keyboard) TrelmonSynthPanel::addJack(*this, jack);
    for (const layout::WidgetPlace& place : layout::widgets)
        if (place.panel == layout::PanelId::Keyboard) TrelmonSynthPanel::addWidget(*this, place);
    keyboard_ = addKeyboard();
    auto* about = new AHitZone(kAboutZone, this);
    about->setBounds(layout::aboutZone.x, layout::aboutZone.y, layout::aboutZone.width, layout::aboutZone.height);
    add(about);
}

AComponent* TrelmonKeyboardPanel::addKeyboard() {
    // A gui_ that is not a TrelmonGuiInterface hands the keyboard a null pointer, and the keyboard
    // then registers no note listener.
    auto* keyboard = new TrelmonKeyboardComponent(instrument_, dynamic_cast<TrelmonGuiInterface*>(gui_));
    add(keyboard);
    return keyboard;
}

std::string TrelmonKeyboardPanel::aboutText() {
    char text[96];
    // snprintf cuts a longer text to fit the 96-byte buffer and always terminates it.
    std::snprintf(text, sizeof text, "%s (%s / %s)", kVersion, kBuildDate, kBuildTime);
    return text;
}

void TrelmonKeyboardPanel::showAboutBox() {
    trelmon::MessageDialog::show(kAboutBoxType, kAboutTitle, aboutText(), "OK", nullptr);
}

void TrelmonKeyboardPanel::hitZoneClicked(int id) {
    if (id == kAboutZone) showAboutBox();
}

}  // namespace trelmon
