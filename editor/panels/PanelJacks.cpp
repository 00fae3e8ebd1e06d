#include "PanelJacks.h"

#include "BitmapCache.h"
#include "CableConnectionManager.h"
#include "InstrumentInterface.h"

namespace layout = trelmon::layout;

JackSkin jackSkin(int index) {
    const layout::JackSkinLayout& l = layout::jackSkins[static_cast<std::size_t>(index)];
    JackSkin skin;
    skin.bitmap = l.bitmap != layout::noBitmap ? BitmapCache::getKeyedBitmap(l.bitmap) : nullptr;
    skin.overlay = l.overlayBitmap != layout::noBitmap ? BitmapCache::getKeyedBitmap(l.overlayBitmap) : nullptr;
    skin.width = l.width;
    skin.height = l.height;
    skin.transparent = true;
    skin.levelFrames = l.levelFrames;
    return skin;
}

namespace {
CableConnectionManager* managerOf(InstrumentInterface* instrument) {
    return instrument ? instrument->getConnectionManager() : nullptr;
}
}  // namespace

ACableInput* makeInputJack(InstrumentInterface* instrument, int skinIndex, int parameterId, const std::string& name,
                           const std::string& module) {
    auto* jack = new ACableInput(jackSkin(skinIndex), instrument, parameterId, name, kCordJack);
    if (CableConnectionManager* manager = managerOf(instrument))
        manager->registerInput(jack, module);
    else
        jack->setModuleName(module);
    return jack;
}

AModulationInput* makeModulationInput(InstrumentInterface* instrument, int parameterId, int levelParameterId,
                                      const std::string& name, const std::string& module) {
    auto* jack = new AModulationInput(jackSkin(2), instrument, parameterId, levelParameterId, name, kCordJack);
    if (CableConnectionManager* manager = managerOf(instrument))
        manager->registerInput(jack, module);
    else
        jack->setModuleName(module);
    return jack;
}

ACableOutput* makeOutputJack(InstrumentInterface* instrument, int outputId, const std::string& name,
                             const std::string& module, int colourKind) {
    auto* jack = new ACableOutput(jackSkin(0), instrument, outputId, name, kCordJack);
    jack->setColourKind(colourKind);
    if (CableConnectionManager* manager = managerOf(instrument))
        manager->registerOutput(jack, module);
    else
        jack->setModuleName(module);
    return jack;
}

ACable* makeJack(InstrumentInterface* instrument, const layout::JackPlace& place) {
    const std::string name(place.name);
    const std::string module(place.module);
    switch (place.kind) {
        case layout::JackKind::Input:
            return makeInputJack(instrument, layout::jackSkinIndex(place.panel, place.kind), place.id, name, module);
        case layout::JackKind::ModulationInput:
            return makeModulationInput(instrument, place.id, place.extra, name, module);
        case layout::JackKind::Output:
            return makeOutputJack(instrument, place.id, name, module, place.extra);
    }
    return nullptr;
}
