/*
 * Forwards the editor's calls to the parameter texts, the controller map, the engine's lamp
 * read-outs, the program record's curves and the settings store, adding only index checks and
 * mappings. Curve numbers are clamped to four slots, lamp numbers are mapped onto parameters or
 * engine read-outs, and the editor's setting enum is mapped onto the store's values under selector
 * 0.
 */
#include "EditorServices.h"

#include "MidiControlMap.h"
#include "ParameterTexts.h"
#include "ProgramRecord.h"
#include "StoreSettings.h"
#include "SynthEngine.h"
#include "VstInstInterface.h"

namespace trelmon {

namespace {

// Any k outside 0 to 2, negative ones included, falls to curve 3: k = -1 and k = 7 both give 3.
int curveIndex(int k) {
    return (k >= 0 && k <= 2) ? k : 3;
}

trelmon::SettingValue settingOf(EditorSetting setting) {
    switch (setting) {
    case EditorSetting::Skin:
        return trelmon::SettingValue::Skin;
    case EditorSetting::Height:
        return trelmon::SettingValue::Height;
    case EditorSetting::Page:
        break;
    }
    // Page, and any value outside the listed ones, ends up here.
    return trelmon::SettingValue::Page;
}

}  // namespace

const char* EditorServices::parameterValueText(int id) const {
    return trelmon::parameterValueText(id, program_);
}

const char* EditorServices::parameterLongName(int id) const {
    return trelmon::parameterLongNameText(id);
}

void EditorServices::assignController(int parameter, int controller) {
    controlMap_.assign(parameter, controller);
}

int EditorServices::controllerOf(int parameter) const {
    return controlMap_.controllerOf(parameter);
}

void EditorServices::startControllerLearn(int parameter) {
    controlMap_.startLearn(parameter);
}

void EditorServices::stopControllerLearn() {
    controlMap_.stopLearn();
}

void EditorServices::resetControllerMap() {
    controlMap_.reset();
}

void EditorServices::clearController(int controller) {
    controlMap_.clearController(controller);
}

bool EditorServices::isAssignableParameter(int id) {
    return MidiControlMap::isAssignable(id);
}

int EditorServices::lampState(int lamp) const {
    if (lamp == 0) return engine_.takeInputLevelFlag();
    if (lamp >= 1 && lamp <= 3)
        return program_.parameter(trelmon::ParamId::Link3_4VoltageProcessor + lamp - 1) >= 0.5f ? 1 : 0;
    // Lamps 4 to 19 are sequencer steps 0 to 15.
    if (lamp >= 4 && lamp <= 19) return engine_.isStepLampOn(lamp - 4);
    if (lamp == 20) return engine_.takeStepChangedFlag();
    return 0;
}

void EditorServices::getCurve(int k, float* points) const {
    if (points) program_.readCurve(curveIndex(k), points);
}

void EditorServices::setCurve(int k, const float* points) {
    if (!points) return;
    const int curve = curveIndex(k);
    // The points are in the record before the notice goes out; the notice carries only the value 1
    // and the curve's number in its parameter id.
    program_.writeCurve(curve, points);
    instrument_.setParameter(trelmon::kFirstCurveNotice + curve, 1.0f);
}

void EditorServices::setEditorOrigin(int x, int y) {
    originX_ = x;
    originY_ = y;
}

void EditorServices::getEditorOrigin(int& x, int& y) const {
    x = originX_;
    y = originY_;
}

// Selector 0 is the machine key.
bool EditorServices::readEditorSetting(EditorSetting setting, std::uint32_t& value) {
    // The result is true only when the store reports 0.
    return trelmon::readSettingDword(settingOf(setting), 0, value) == 0;
}

void EditorServices::writeEditorSetting(EditorSetting setting, std::uint32_t value) {
    trelmon::writeSettingDword(settingOf(setting), 0, value);
}

}  // namespace trelmon
