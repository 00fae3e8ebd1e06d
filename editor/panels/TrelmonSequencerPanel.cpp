/*
 * Builds the sequencer panel by adding, through the synth panel's static builders, each table jack
 * and then each table widget placed on this panel.
 */
#include "TrelmonSequencerPanel.h"

#include "PanelLayout.h"
#include "TrelmonSynthPanel.h"

namespace trelmon {

TrelmonSequencerPanel::TrelmonSequencerPanel(InstrumentInterface* instrument, GuiInterface* gui) : APanel(instrument, gui) {
    for (const layout::JackPlace& jack : layout::jacks)
        if (jack.panel == layout::PanelId::Sequencer) TrelmonSynthPanel::addJack(*this, jack);
    for (const layout::WidgetPlace& place : layout::widgets)
        if (place.panel == layout::PanelId::Sequencer) TrelmonSynthPanel::addWidget(*this, place);
}

}  // namespace trelmon
