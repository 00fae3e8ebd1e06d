/*
 * Keeps the skin tables and the receptor registry. Each skin getter fills its table through a
 * build hook the first time it finds the table empty, then returns a pointer into the vector.
 * Change calls first copy the id's receptors and then call each one in registration order, since a
 * multimap keeps equal keys in insertion order.
 */
#include "GuiInterface.h"

#include <vector>

#include "AChoice.h"
#include "AParameterReceptor.h"

namespace trelmon {

namespace {
// The receptors of one id as they are now: a receptor may register or leave while it is told.
std::vector<AParameterReceptor*> receptorsOf(const std::multimap<int, AParameterReceptor*>& map, int id) {
    std::vector<AParameterReceptor*> list;
    auto [begin, end] = map.equal_range(id);
    for (auto it = begin; it != end; ++it) list.push_back(it->second);
    return list;
}

// Entry i of a table that is built when it is first asked for; none outside the table.
template <typename Record, typename Build>
Record* entryOf(std::vector<Record>& table, int i, Build build) {
    // If a build hook leaves its table empty, as the base class hooks do, every call runs the hook
    // again and returns null.
    if (table.empty()) build();
    return i >= 0 && i < static_cast<int>(table.size()) ? &table[static_cast<std::size_t>(i)] : nullptr;
}
}  // namespace

GuiInterface::GuiInterface() = default;
GuiInterface::~GuiInterface() = default;

SliderSkin* GuiInterface::getSliderSkin(int i) {
    return entryOf(sliderSkins_, i, [this] { buildSliderSkins(); });
}

KnobSkin* GuiInterface::getKnobSkin(int i) {
    return entryOf(knobSkins_, i, [this] { buildKnobSkins(); });
}

SwitchSkin* GuiInterface::getSwitchSkin(int i) {
    return entryOf(switchSkins_, i, [this] { buildSwitchSkins(); });
}

JackSkin* GuiInterface::getJackSkin(int i) {
    return entryOf(jackSkins_, i, [this] { buildJackSkins(); });
}

ButtonSkin* GuiInterface::getButtonSkin(int i) {
    return entryOf(buttonSkins_, i, [this] { buildButtonSkins(); });
}

ChoiceList* GuiInterface::getChoiceList(int i) {
    std::unique_ptr<ChoiceList>* entry = entryOf(choiceLists_, i, [this] { buildChoiceLists(); });
    return entry ? entry->get() : nullptr;
}

void GuiInterface::parameterChanged(int id, float value) {
    for (AParameterReceptor* receptor : receptorsOf(receptors_, id)) receptor->parameterChanged(id, value);
}

void GuiInterface::parameterChangedInt(int id, int value) {
    for (AParameterReceptor* receptor : receptorsOf(receptors_, id)) receptor->parameterChangedInt(id, value);
}

void GuiInterface::setHighlight(int id, float value) {
    for (AParameterReceptor* receptor : receptorsOf(receptors_, id)) receptor->setHighlight(value);
}

void GuiInterface::registerReceptor(int id, AParameterReceptor* receptor) {
    // A null receptor is never stored, so the change calls need no null check.
    if (receptor) receptors_.emplace(id, receptor);
}

void GuiInterface::unregisterReceptor(int id, AParameterReceptor* receptor) {
    // This scans every id; only the first matching pair is removed, so a receptor registered twice
    // under one id needs two calls.
    for (auto it = receptors_.begin(); it != receptors_.end(); ++it)
        if (it->first == id && it->second == receptor) {
            receptors_.erase(it);
            return;
        }
}

}  // namespace trelmon
