// What the plug-in object offers its editor beyond the parameters and the preset session: the
// parameter texts, the controller map's assignment and learning, the lamps, the tracking curves,
// the editor's origin in the host's window and its registry settings. CTrelmonv owns one and
// forwards the editor's calls to it; they come on the editor's thread. It reads the program
// record and the engine's read-outs, works on the controller map, and hands a new curve to the
// engine through the instrument's parameter road.
#pragma once

#include <cstdint>

#include "EditorHost.h"

namespace trelmon {

class MidiControlMap;
class ProgramRecord;
class SynthEngine;
class VstInstInterface;

class EditorServices {
public:
    EditorServices(ProgramRecord& program, MidiControlMap& controlMap, SynthEngine& engine, VstInstInterface& instrument)
        : program_(program), controlMap_(controlMap), engine_(engine), instrument_(instrument) {}
    EditorServices(const EditorServices&) = delete;
    EditorServices& operator=(const EditorServices&) = delete;

    // The editor's texts, in a buffer of the calling thread that the next call of either on the
    // same thread overwrites.
    const char* parameterValueText(int id) const;
    const char* parameterLongName(int id) const;

    void assignController(int parameter, int controller);
    int controllerOf(int parameter) const;
    void startControllerLearn(int parameter);
    void stopControllerLearn();
    void resetControllerMap();
    void clearController(int controller);
    static bool isAssignableParameter(int id);

    // Lamp 0 the input level, 1 to 3 the voltage processors' link switches, 4 to 19 the
    // sequencer's steps, 20 whether the step changed; 0 for any other.
    int lampState(int lamp) const;

    // k 0 to 2 is curve 1 to 3, any other k the fourth. The editor gets a copy rather than the
    // record's own memory, which other threads write.
    void getCurve(int k, float* points) const;
    // Stores the curve and hands it to the engine (through parameter 259 + k).
    void setCurve(int k, const float* points);

    void setEditorOrigin(int x, int y);
    void getEditorOrigin(int& x, int& y) const;

    // The editor's settings live under the machine key.
    static bool readEditorSetting(EditorSetting setting, std::uint32_t& value);
    static void writeEditorSetting(EditorSetting setting, std::uint32_t value);

private:
    ProgramRecord& program_;
    MidiControlMap& controlMap_;
    SynthEngine& engine_;
    VstInstInterface& instrument_;
    int originX_ = 0;
    int originY_ = 0;
};

}  // namespace trelmon
