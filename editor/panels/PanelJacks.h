// The jacks of the module panels as the jack table places them: each made with its skin, named,
// coloured and registered with the connection manager. The module panels' jack operations build
// on these; the panel adds the jack and places it.
#pragma once

#include <string>

#include "ACable.h"
#include "PanelLayout.h"

namespace trelmon {

class CableConnectionManager;
class InstrumentInterface;

// Skin record 0 (outputs, and the keyboard panel's inputs), 1 (inputs, with the overlay of a cut
// pre-wired source) or 2 (modulation inputs, with their level ring), from the editor's skin table.
JackSkin jackSkin(InstrumentInterface* instrument, int index);

ACableInput* makeInputJack(InstrumentInterface* instrument, int skinIndex, int parameterId, const std::string& name,
                           const std::string& module);
AModulationInput* makeModulationInput(InstrumentInterface* instrument, int parameterId, int levelParameterId,
                                      const std::string& name, const std::string& module);
ACableOutput* makeOutputJack(InstrumentInterface* instrument, int outputId, const std::string& name,
                             const std::string& module, int colourKind);
// The jack of one line of the jack table, not yet placed.
ACable* makeJack(InstrumentInterface* instrument, const trelmon::layout::JackPlace& place);

}  // namespace trelmon
