// What shows a parameter: every widget, the panels for the commands they act on, the toolbar and
// the connection manager register as receptors for the ids they show (GuiInterface).
#pragma once

namespace trelmon {

class AParameterReceptor {
public:
    virtual ~AParameterReceptor() = default;
    // Called on the GUI thread with the parameter's new value.
    virtual void parameterChanged(int id, float value) = 0;
    virtual void parameterChangedInt(int /*id*/, int /*value*/) {}
    virtual void setHighlight(float /*value*/) {}
};

}  // namespace trelmon
