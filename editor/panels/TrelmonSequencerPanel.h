// The sequencer panel: the keyboard settings, the LFO and the 16-step sequencer, laid out from the
// panel tables (PanelLayout.h).
#pragma once

#include "APanel.h"

namespace trelmon {

class TrelmonSequencerPanel : public APanel {
public:
    TrelmonSequencerPanel(InstrumentInterface* instrument, GuiInterface* gui);
};

}  // namespace trelmon
