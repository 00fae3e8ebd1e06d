/*
 * Forwards each editor request to the plug-in object and gives a fixed answer when there is none:
 * 0, an empty text, -1 for a controller or false. getHostCode copies the host's vendor string into
 * a local buffer and matches it by prefix against a fixed table. getKnobMode turns any code from
 * that table into knob mode 2.
 */
#include "InstrumentInterface.h"

#include <cstring>
#include <string_view>

#include "AEffGUIEditor.h"
#include "VstInstInterface.h"

namespace trelmon {

namespace {

struct HostCode {
    std::string_view prefix;
    int code;
};
// Compared in this order against the beginning of the host's vendor string.
constexpr HostCode kHostCodes[] = {
    {"MervaneAudioUnit", 1}, {"ProTools", 2}, {"Image-Line", 3}, {"FXpansion Audio", 4}, {"DigitalPerformer", 5}, {"Logic", 6},
};

// The host writes into a buffer of the plug-in's: zeroed, generous and terminated here.
constexpr std::size_t kVendorCapacity = 256;

}  // namespace

void InstrumentInterface::setParameter(int id, float value) {
    if (instrument_) instrument_->setParameterAutomated(id, value);
}

void InstrumentInterface::auxiliarySet(int a, int b) {
    if (instrument_) instrument_->auxiliarySet(a, b);
}

float InstrumentInterface::getParameter(int id) {
    return instrument_ ? instrument_->getParameter(id) : 0.0f;
}

int InstrumentInterface::auxiliaryGet(int a) {
    return instrument_ ? instrument_->auxiliaryGet(a) : 0;
}

void InstrumentInterface::getParameterValue(int id, float& value, bool& alternate) {
    // The alternate flag is always false here; only the value comes from getParameter.
    alternate = false;
    value = getParameter(id);
}

int InstrumentInterface::getLampState(int lamp) {
    return instrument_ ? instrument_->getLampState(lamp) : 0;
}

void InstrumentInterface::playNote(int note, int velocity, int third) {
    if (instrument_) instrument_->playNote(note, velocity, third);
}

void InstrumentInterface::stopNote(int note, int third) {
    // A note stops as a play with velocity 0.
    if (instrument_) instrument_->playNote(note, 0, third);
}

const char* InstrumentInterface::getParameterLongName(int id) {
    return instrument_ ? instrument_->getParameterLongName(id) : "";
}

const char* InstrumentInterface::getParameterValueText(int id) {
    return instrument_ ? instrument_->getParameterValueText(id) : "";
}

void InstrumentInterface::sizeWindow(int width, int height) {
    if (instrument_) instrument_->sizeWindow(width, height);
}

bool InstrumentInterface::isAssignableParameter(int id) {
    return instrument_ && instrument_->isAssignableParameter(id);
}

int InstrumentInterface::controllerOf(int id) {
    return instrument_ ? instrument_->controllerOf(id) : -1;
}

void InstrumentInterface::assignController(int id, int controller) {
    if (instrument_) instrument_->assignController(id, controller);
}

void InstrumentInterface::startControllerLearn(int id) {
    if (instrument_) instrument_->startControllerLearn(id);
}

// The id is not passed on.
void InstrumentInterface::stopControllerLearn(int /*id*/) {
    if (instrument_) instrument_->stopControllerLearn();
}

int InstrumentInterface::getHostCode() {
    if (!instrument_) return 0;
    char vendor[kVendorCapacity] = {};
    instrument_->getHostVendorString(vendor);
    // The last byte is terminated even if the host fills the whole buffer, so strlen stays inside
    // it.
    vendor[kVendorCapacity - 1] = 0;
    const std::string_view text(vendor, std::strlen(vendor));
    for (const HostCode& host : kHostCodes)
        if (text.substr(0, host.prefix.size()) == host.prefix) return host.code;
    return 0;
}

int InstrumentInterface::getKnobMode() {
    const int code = getHostCode();
    // Codes 1 to 6 are exactly the table's codes; 0, no match, falls through to
    // AEffGUIEditor::getKnobMode.
    return code >= 1 && code <= 6 ? 2 : AEffGUIEditor::getKnobMode();
}

void InstrumentInterface::beginEdit(int id) {
    if (instrument_) instrument_->beginEdit(id);
}

void InstrumentInterface::endEdit(int id) {
    if (instrument_) instrument_->endEdit(id);
}

}  // namespace trelmon
