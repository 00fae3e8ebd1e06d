/*
 * Builds the module panels' jacks. Each factory takes a skin record through the instrument's GUI
 * interface, constructs the jack as a cord jack and hands it to the connection manager with its
 * module name. Without a manager, the jack keeps the module name itself. makeJack sends one
 * jack-table line to the factory for its kind. A null instrument still gives a jack, with a
 * default skin and no registration, and the caller gets a new jack to place on its panel.
 */
#include "PanelJacks.h"

#include "GuiInterface.h"
#include "CableConnectionManager.h"
#include "InstrumentInterface.h"

namespace trelmon {

// A missing instrument, GUI interface or skin record each fall back to a default-constructed
// JackSkin; a found record is returned by value.
JackSkin jackSkin(InstrumentInterface* instrument, int index) {
    GuiInterface* gui = instrument ? instrument->getGuiInterface() : nullptr;
    const JackSkin* skin = gui ? gui->getJackSkin(index) : nullptr;
    return skin ? *skin : JackSkin();
}

namespace {
CableConnectionManager* managerOf(InstrumentInterface* instrument) {
    return instrument ? instrument->getConnectionManager() : nullptr;
}
}  // namespace

ACableInput* makeInputJack(InstrumentInterface* instrument, int skinIndex, int parameterId, const std::string& name,
                           const std::string& module) {
    auto* jack = new ACableInput(jackSkin(instrument, skinIndex), instrument, parameterId, name, kCordJack);
    if (CableConnectionManager* manager = managerOf(instrument))
        manager->registerInput(jack, module);
    else
        jack->setModuleName(module);
    return jack;
}

AModulationInput* makeModulationInput(InstrumentInterface* instrument, int parameterId, int levelParameterId,
                                      const std::string& name, const std::string& module) {
    // Modulation inputs always take skin record 2, whatever panel holds them.
    auto* jack = new AModulationInput(jackSkin(instrument, 2), instrument, parameterId, levelParameterId, name, kCordJack);
    if (CableConnectionManager* manager = managerOf(instrument))
        manager->registerInput(jack, module);
    else
        jack->setModuleName(module);
    return jack;
}

ACableOutput* makeOutputJack(InstrumentInterface* instrument, int outputId, const std::string& name,
                             const std::string& module, int colourKind) {
    auto* jack = new ACableOutput(jackSkin(instrument, 0), instrument, outputId, name, kCordJack);
    // The colour kind is set before the jack is registered or named.
    jack->setColourKind(colourKind);
    if (CableConnectionManager* manager = managerOf(instrument))
        manager->registerOutput(jack, module);
    else
        jack->setModuleName(module);
    return jack;
}

ACable* makeJack(InstrumentInterface* instrument, const layout::JackPlace& place) {
    // The place's name and module become std::string for the factories' parameters.
    const std::string name(place.name);
    const std::string module(place.module);
    switch (place.kind) {
        case layout::JackKind::Input:
            // Only plain inputs pick their skin from the place's panel and kind; for modulation
            // inputs the place's extra value is the level parameter id, and for outputs it is the
            // colour kind.
            return makeInputJack(instrument, layout::jackSkinIndex(place.panel, place.kind), place.id, name, module);
        case layout::JackKind::ModulationInput:
            return makeModulationInput(instrument, place.id, place.extra, name, module);
        case layout::JackKind::Output:
            return makeOutputJack(instrument, place.id, name, module, place.extra);
    }
    // Reached only when the kind is none of the three cases above.
    return nullptr;
}

}  // namespace trelmon
