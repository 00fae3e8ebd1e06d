// The preferences: audio protocol, driver, sample rate, latency (or the driver's own control
// panel) and the editors' knob mode. Every change is applied at once through the application and
// nothing is undone; the profile keeps them at exit. The dialog's widgets stand behind PrefsView,
// which the GUI layer implements.
#pragma once

#include <string>
#include <vector>

namespace trelmon::standalone {

class Application;

struct LatencyControls {
    bool controlPanel = false;  // the driver's control panel in place of the slider and its text
    bool sliderEnabled = false;
    int minimum = 0;
    int maximum = 0;
    int tick = 0;
    int position = 0;
    std::string text;

    bool operator==(const LatencyControls&) const = default;
};

// What the dialog shows; an item of -1 selects nothing.
struct PrefsContents {
    std::vector<std::string> protocols;
    int protocolItem = -1;
    std::vector<std::string> drivers;  // "none" first
    int driverItem = 0;
    std::vector<int> sampleRates;
    int sampleRateItem = -1;
    std::vector<std::string> knobModes;
    int knobModeItem = 0;
    LatencyControls latency;
};

class PrefsView {
public:
    virtual ~PrefsView() = default;
    // Shows the contents without calling back into the dialog's handlers.
    virtual void show(const PrefsContents& contents) = 0;
    virtual void showError(const std::string& text) = 0;   // with an error icon
    virtual void showNotice(const std::string& text) = 0;  // a plain box
};

// The rates that the list offers, in its order, as far as the driver accepts them.
inline constexpr int kOfferedSampleRates[] = {11025, 22050, 24000, 32000, 33075, 36000, 44100, 48000, 96000};

// "Audio latency: %d ms" with frames at rate, truncated; 0 ms for a latency not above 0.
std::string latencyText(int frames, float rate);

class PrefsDialog {
public:
    PrefsDialog(Application& application, PrefsView& view);
    PrefsDialog(const PrefsDialog&) = delete;
    PrefsDialog& operator=(const PrefsDialog&) = delete;

    // The lists as the application stands.
    void init();
    void onProtocolChange(int item);
    // item 0 is "none": the driver closes.
    void onDriverChange(int item);
    void onSampleRateChange(int item);
    void onKnobModeChange(int item);
    void onControlPanel();
    // The slider let go at position frames.
    void onLatencyReleased(int position);

    const PrefsContents& contents() const { return contents_; }

private:
    void fillProtocolList();
    void fillDriverList();
    void fillSampleRateList();
    void fillKnobModeList();
    void updateLatencyControls();

    Application& application_;
    PrefsView& view_;
    PrefsContents contents_;
};

}  // namespace trelmon::standalone
