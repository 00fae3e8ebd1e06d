#include "EditorServices.h"

#include "CTrelmonv.h"
#include "ParameterTexts.h"
#include "StoreSettings.h"

namespace trelmon {

namespace {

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
    return trelmon::SettingValue::Page;
}

}  // namespace

const char* EditorServices::parameterValueText(int id) const {
    return trelmon::parameterValueText(id, owner_.program_);
}

const char* EditorServices::parameterLongName(int id) const {
    return trelmon::parameterLongNameText(id);
}

void EditorServices::assignController(int parameter, int controller) {
    owner_.controlMap_.assign(parameter, controller);
}

int EditorServices::controllerOf(int parameter) const {
    return owner_.controlMap_.controllerOf(parameter);
}

void EditorServices::startControllerLearn(int parameter) {
    owner_.controlMap_.startLearn(parameter);
}

void EditorServices::stopControllerLearn() {
    owner_.controlMap_.stopLearn();
}

void EditorServices::resetControllerMap() {
    owner_.controlMap_.reset();
}

void EditorServices::clearController(int controller) {
    owner_.controlMap_.clearController(controller);
}

bool EditorServices::isAssignableParameter(int id) {
    return MidiControlMap::isAssignable(id);
}

int EditorServices::lampState(int lamp) const {
    trelmon::SynthEngine& engine = owner_.engine_;
    if (lamp == 0) return engine.takeInputLevelFlag();
    if (lamp >= 1 && lamp <= 3)
        return owner_.storedValue(trelmon::ParamId::Link3_4VoltageProcessor + lamp - 1) >= 0.5f ? 1 : 0;
    if (lamp >= 4 && lamp <= 19) return engine.isStepLampOn(lamp - 4);
    if (lamp == 20) return engine.takeStepChangedFlag();
    return 0;
}

void EditorServices::getCurve(int k, float* points) const {
    if (points) owner_.program_.readCurve(curveIndex(k), points);
}

void EditorServices::setCurve(int k, const float* points) {
    if (!points) return;
    const int curve = curveIndex(k);
    owner_.program_.writeCurve(curve, points);
    owner_.setParameter(trelmon::kFirstCurveNotice + curve, 1.0f);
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
    return trelmon::readSettingDword(settingOf(setting), 0, value) == 0;
}

void EditorServices::writeEditorSetting(EditorSetting setting, std::uint32_t value) {
    trelmon::writeSettingDword(settingOf(setting), 0, value);
}

}  // namespace trelmon
