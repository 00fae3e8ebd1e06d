/*
 * Builds the preferences dialog's contents from the application's audio state and turns each
 * widget event into an application call. After each call it refills the parts of contents_ that
 * the change can affect and hands the whole PrefsContents to the view. Nonzero codes from the
 * application reach the user through the view's boxes.
 */
#include "PrefsDialog.h"

#include <cstdio>

#include "Application.h"
#include "StringTable.h"

namespace trelmon::standalone {

namespace {

constexpr int kLatencyTicks = 10;

// Joins the table text, a space, the name, a new line and the code: name X with code 5 ends in "
// X", a new line and "(Error 5)".
std::string errorText(Text what, const std::string& name, int code) {
    return std::string(text(what)) + " " + name + "\n(Error " + std::to_string(code) + ")";
}

}  // namespace

// Milliseconds are frames times 1000 over rate, truncated: 512 frames at 44100 give 11.6, shown as
// 11. A frame count or rate not above 0 gives 0.
std::string latencyText(int frames, float rate) {
    const long long milliseconds =
        frames > 0 && rate > 0.0f ? static_cast<long long>(static_cast<double>(frames) * 1000.0 / rate) : 0;
    char line[160];
    // The format is the string table's own.
    std::snprintf(line, sizeof line, text(Text::AudioLatency), static_cast<int>(milliseconds));
    return line;
}

PrefsDialog::PrefsDialog(Application& application, PrefsView& view) : application_(application), view_(view) {}

void PrefsDialog::init() {
    fillProtocolList();
    fillDriverList();
    updateLatencyControls();
    fillSampleRateList();
    fillKnobModeList();
    view_.show(contents_);
}

void PrefsDialog::fillProtocolList() {
    contents_.protocols.clear();
    const Audio* audio = application_.audio();
    if (!audio) return;
    for (int i = 0; i < audio->getProtocolCount(); ++i) contents_.protocols.push_back(audio->getProtocolName(i));
    contents_.protocolItem = audio->currentProtocolIndex();
}

void PrefsDialog::fillDriverList() {
    // The first item stands for no driver, so driver index i becomes item i + 1, and a current
    // index of -1 selects item 0.
    contents_.drivers.assign(1, "none");
    contents_.driverItem = 0;
    const Audio* audio = application_.audio();
    if (!audio) return;
    for (int i = 0; i < audio->getDriverCount(); ++i) contents_.drivers.push_back(audio->getDriverName(i));
    contents_.driverItem = audio->currentDriverIndex() + 1;
}

void PrefsDialog::fillSampleRateList() {
    contents_.sampleRates.clear();
    contents_.sampleRateItem = -1;
    const Audio* audio = application_.audio();
    const float current = audio ? audio->getSampleRate() : 0.0f;
    for (const int rate : kOfferedSampleRates) {
        // A nonzero answer means the rate is refused and left out. The current rate's item is its
        // position among the kept rates, and stays -1 when that rate is not kept.
        if (application_.canSampleRate(static_cast<float>(rate)) != 0) continue;
        if (static_cast<float>(rate) == current) contents_.sampleRateItem = static_cast<int>(contents_.sampleRates.size());
        contents_.sampleRates.push_back(rate);
    }
}

void PrefsDialog::fillKnobModeList() {
    contents_.knobModes = {text(Text::Circular), text(Text::CircularRelative), text(Text::Linear)};
    contents_.knobModeItem = application_.knobMode();
}

void PrefsDialog::updateLatencyControls() {
    LatencyControls& latency = contents_.latency;
    const Audio* audio = application_.audio();
    // Reset first, so that no slider state from an earlier driver is left when the code below
    // returns early.
    latency = {};
    if (!audio) return;
    if (audio->hasControlPanel()) {
        latency.controlPanel = true;
        return;
    }
    int granularity = 0;
    audio->getLatencyRange(latency.minimum, latency.maximum, granularity);
    const int current = audio->getLatency();
    latency.text = latencyText(current, audio->getSampleRate());
    // With no range to choose from, the text still shows but the slider stays off.
    if (latency.minimum >= latency.maximum) return;
    latency.sliderEnabled = true;
    // A tenth of the range: 64 to 2048 frames give ticks of 198. A latency not above 0 puts the
    // slider at the minimum.
    latency.tick = (latency.maximum - latency.minimum) / kLatencyTicks;
    latency.position = current > 0 ? current : latency.minimum;
}

void PrefsDialog::onProtocolChange(int item) {
    const int result = application_.selectProtocol(item);
    if (result != 0) {
        const Audio* audio = application_.audio();
        view_.showError(errorText(Text::ErrorProtocol, audio ? audio->getProtocolName(item) : std::string(), result));
    }
    fillProtocolList();
    fillDriverList();
    updateLatencyControls();
    // The rate list stays as it was until a driver is chosen.
    view_.show(contents_);
}

void PrefsDialog::onDriverChange(int item) {
    const Audio* audio = application_.audio();
    // The name is read before the selection. Item 0 passes -1 to selectDriver.
    const std::string name = audio ? audio->getDriverName(item - 1) : std::string();
    const int result = application_.selectDriver(item - 1);
    if (result != 0) view_.showError(errorText(Text::ErrorDriver, name, result));
    fillDriverList();
    updateLatencyControls();
    fillSampleRateList();
    view_.show(contents_);
}

void PrefsDialog::onSampleRateChange(int item) {
    if (item < 0 || item >= static_cast<int>(contents_.sampleRates.size())) return;
    const auto rate = static_cast<float>(contents_.sampleRates[static_cast<std::size_t>(item)]);
    application_.setAudioSampleRate(rate);
    application_.setInstrumentsSampleRate(rate);
    // Latency is refreshed because its millisecond text depends on the rate.
    contents_.sampleRateItem = item;
    updateLatencyControls();
    view_.show(contents_);
}

void PrefsDialog::onKnobModeChange(int item) {
    if (item < 0 || item >= static_cast<int>(contents_.knobModes.size())) return;
    application_.setKnobMode(item);
    contents_.knobModeItem = item;
}

void PrefsDialog::onControlPanel() {
    Audio* audio = application_.audio();
    if (audio && audio->hasControlPanel()) audio->showControlPanel();
}

void PrefsDialog::onLatencyReleased(int position) {
    // The controls are read back afterwards, so the slider shows the latency that the audio object
    // reports after the call.
    if (application_.setLatency(position) != 0) view_.showNotice(text(Text::ErrorLatency));
    updateLatencyControls();
    view_.show(contents_);
}

}  // namespace trelmon::standalone
