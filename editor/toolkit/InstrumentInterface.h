// The one adaptor through which every part of the editor reaches the plug-in object: parameters,
// notes, texts, the controller map, edit brackets and window size. Widgets write a parameter only
// through setParameter and show it only from their receptor call.
#pragma once

namespace trelmon {

class CableConnectionManager;
class GuiInterface;
class VstInstInterface;

class InstrumentInterface {
public:
    explicit InstrumentInterface(trelmon::VstInstInterface* instrument) : instrument_(instrument) {}
    virtual ~InstrumentInterface() = default;
    InstrumentInterface(const InstrumentInterface&) = delete;
    InstrumentInterface& operator=(const InstrumentInterface&) = delete;

    virtual void setGuiInterface(GuiInterface* gui) { gui_ = gui; }
    virtual GuiInterface* getGuiInterface() const { return gui_; }
    virtual void setConnectionManager(CableConnectionManager* manager) { connections_ = manager; }
    virtual CableConnectionManager* getConnectionManager() const { return connections_; }
    // Ids 0 to 117 also go through the host's automation.
    virtual void setParameter(int id, float value);
    virtual void auxiliarySet(int a, int b);
    virtual float getParameter(int id);
    virtual int auxiliaryGet(int a);
    virtual void getParameterValue(int id, float& value, bool& alternate);
    virtual int getLampState(int lamp);
    virtual void playNote(int note, int velocity, int third);
    virtual void stopNote(int note, int third);
    virtual const char* getParameterLongName(int id);
    virtual const char* getParameterValueText(int id);
    virtual void sizeWindow(int width, int height);
    virtual bool isAssignableParameter(int id);
    virtual int controllerOf(int id);
    virtual void assignController(int id, int controller);
    virtual void startControllerLearn(int id);
    virtual void stopControllerLearn(int id);
    // 1 to 6 for the hosts that need linear knobs (by the beginning of the vendor string), else 0.
    virtual int getHostCode();
    // 2 for those hosts, otherwise the knob mode the host set.
    virtual int getKnobMode();
    virtual bool reserved(int) { return false; }
    virtual void beginEdit(int id);
    virtual void endEdit(int id);
    virtual bool showsHoverPopups() { return true; }
    virtual bool showsDragPopups() { return true; }

    trelmon::VstInstInterface* instrument() const { return instrument_; }

protected:
    GuiInterface* gui_ = nullptr;
    trelmon::VstInstInterface* instrument_;
    CableConnectionManager* connections_ = nullptr;
};

}  // namespace trelmon
