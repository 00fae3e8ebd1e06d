// The 22 operations through which the editor side and the audio code reach the plug-in object.
// CTrelmonv implements them; a call through this interface and a direct call behave the same.
#pragma once

namespace trelmon {

class PresetStoreConfig;

class VstInstInterface {
public:
    virtual ~VstInstInterface() = default;

    virtual void setParameter(int id, float value) = 0;
    // Ids below 118 also reach the host's automation.
    virtual void setParameterAutomated(int id, float value) = 0;
    virtual float getParameter(int id) = 0;
    virtual void auxiliarySet(int a, int b) = 0;
    virtual int auxiliaryGet(int a) = 0;
    // Velocity 0 releases; note -1 with velocity 0 releases every note.
    virtual void playNote(int note, int velocity, int unused) = 0;
    virtual const char* getParameterValueText(int id) = 0;
    virtual const char* getParameterLongName(int id) = 0;
    virtual void assignController(int parameter, int controller) = 0;
    virtual int controllerOf(int parameter) = 0;
    virtual void startControllerLearn(int parameter) = 0;
    virtual void stopControllerLearn() = 0;
    virtual void resetControllerMap() = 0;
    virtual void clearController(int controller) = 0;
    virtual bool isAssignableParameter(int id) = 0;
    virtual int getLampState(int lamp) = 0;
    virtual bool beginEdit(int id) = 0;
    virtual bool endEdit(int id) = 0;
    virtual bool sizeWindow(int width, int height) = 0;
    virtual bool getVendorString(char* text) = 0;
    virtual bool getHostVendorString(char* text) = 0;
    virtual trelmon::PresetStoreConfig* getStoreConfig() = 0;
};

}  // namespace trelmon
