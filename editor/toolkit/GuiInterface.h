// The registry of receptors: per parameter id, the receptors that show it, called in the order
// they registered whenever the parameter changes. Used on the GUI thread only (changes made on
// other threads reach it through the editor's idle pass).
#pragma once

#include <map>
#include <memory>
#include <vector>

#include "Skins.h"

namespace trelmon {

class AParameterReceptor;
class InstrumentInterface;
class APanel;
class ChoiceList;

class GuiInterface {
public:
    GuiInterface();
    virtual ~GuiInterface();
    GuiInterface(const GuiInterface&) = delete;
    GuiInterface& operator=(const GuiInterface&) = delete;

    virtual void setInstrumentInterface(InstrumentInterface* instrument) { instrument_ = instrument; }
    virtual InstrumentInterface* getInstrumentInterface() const { return instrument_; }
    virtual void parameterChanged(int id, float value);
    virtual void parameterChangedInt(int id, int value);
    virtual void setHighlight(int id, float value);

    // Record i of a skin table, the table built on first use; none for an index outside it.
    virtual SliderSkin* getSliderSkin(int i);
    virtual KnobSkin* getKnobSkin(int i);
    virtual SwitchSkin* getSwitchSkin(int i);
    virtual JackSkin* getJackSkin(int i);
    virtual ButtonSkin* getButtonSkin(int i);
    virtual ChoiceList* getChoiceList(int i);

    void registerReceptor(int id, AParameterReceptor* receptor);
    // Removes that pair wherever it is; a pair that is not there changes nothing.
    void unregisterReceptor(int id, AParameterReceptor* receptor);
    int receptorCount() const { return static_cast<int>(receptors_.size()); }

    // The root panel stores itself here, for the connection manager's jack search.
    void setRootPanel(APanel* root) { root_ = root; }
    APanel* rootPanel() const { return root_; }

protected:
    // Fill the tables (nothing here: the editor's own interface knows its skins).
    virtual void buildSliderSkins() {}
    virtual void buildKnobSkins() {}
    virtual void buildSwitchSkins() {}
    virtual void buildJackSkins() {}
    virtual void buildButtonSkins() {}
    virtual void buildChoiceLists() {}

    std::vector<SliderSkin> sliderSkins_;
    std::vector<KnobSkin> knobSkins_;
    std::vector<SwitchSkin> switchSkins_;
    std::vector<JackSkin> jackSkins_;
    std::vector<ButtonSkin> buttonSkins_;
    std::vector<std::unique_ptr<ChoiceList>> choiceLists_;

private:
    std::multimap<int, AParameterReceptor*> receptors_;
    InstrumentInterface* instrument_ = nullptr;
    APanel* root_ = nullptr;
};

}  // namespace trelmon
