// The registry of receptors: per parameter id, the receptors that show it, called in the order
// they registered whenever the parameter changes. Used on the GUI thread only (changes made on
// other threads reach it through the editor's idle pass).
#pragma once

#include <map>

class AParameterReceptor;
class InstrumentInterface;
class APanel;

class GuiInterface {
public:
    GuiInterface() = default;
    virtual ~GuiInterface() = default;
    GuiInterface(const GuiInterface&) = delete;
    GuiInterface& operator=(const GuiInterface&) = delete;

    virtual void setInstrumentInterface(InstrumentInterface* instrument) { instrument_ = instrument; }
    virtual InstrumentInterface* getInstrumentInterface() const { return instrument_; }
    virtual void parameterChanged(int id, float value);
    virtual void parameterChangedInt(int id, int value);
    virtual void setHighlight(int id, float value);
    // The skin tables (getSliderSkin ... getChoiceList) come with the skins and their widgets.

    void registerReceptor(int id, AParameterReceptor* receptor);
    // Removes that pair wherever it is; a pair that is not there changes nothing.
    void unregisterReceptor(int id, AParameterReceptor* receptor);
    int receptorCount() const { return static_cast<int>(receptors_.size()); }

    // The root panel stores itself here, for the connection manager's jack search.
    void setRootPanel(APanel* root) { root_ = root; }
    APanel* rootPanel() const { return root_; }

private:
    std::multimap<int, AParameterReceptor*> receptors_;
    InstrumentInterface* instrument_ = nullptr;
    APanel* root_ = nullptr;
};
