#include "GuiInterface.h"

#include <vector>

#include "AParameterReceptor.h"

namespace {
// The receptors of one id as they are now: a receptor may register or leave while it is told.
std::vector<AParameterReceptor*> receptorsOf(const std::multimap<int, AParameterReceptor*>& map, int id) {
    std::vector<AParameterReceptor*> list;
    auto [begin, end] = map.equal_range(id);
    for (auto it = begin; it != end; ++it) list.push_back(it->second);
    return list;
}
}  // namespace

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
    if (receptor) receptors_.emplace(id, receptor);
}

void GuiInterface::unregisterReceptor(int id, AParameterReceptor* receptor) {
    for (auto it = receptors_.begin(); it != receptors_.end(); ++it)
        if (it->first == id && it->second == receptor) {
            receptors_.erase(it);
            return;
        }
}
