// The preferences dialog behind a fake view: each change applies at once, every open instrument
// follows the rate of the protocol and driver now current, and the lists, the latency controls
// and the messages show what the application holds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Application.h"
#include "FakeHostFaces.h"
#include "HostInstallation.h"
#include "PrefsDialog.h"

namespace trelmon {

namespace {

using standalone::Application;
using standalone::PrefsContents;
using standalonetest::FakePrefsView;
using standalonetest::recordOf;

// Each kind maps to one dialog handler in the test's loop.
enum class Change { Protocol, Driver, Rate, KnobMode, Latency };

// One scenario: the protocol setup, the changes made in order, and what the dialog, the messages
// and the instrument must show afterwards.
struct PrefsCase {
    const char* name;
    // Makes the first protocol refuse a latency request.
    bool refuseLatency;
    // Sets the first protocol's minimum and maximum latency to 256, which leaves nothing for the
    // slider to choose.
    bool fixedLatency;
    std::vector<std::pair<Change, int>> changes;
    std::vector<std::string> drivers;
    // An index into drivers. Item 0 is always "none", so driver index i shows as item i + 1.
    int driverItem;
    std::vector<int> rates;
    // -1 when the rate list is empty.
    int rateItem;
    float instrumentRate;
    int knobMode;
    bool controlPanel;
    bool sliderEnabled;
    // Checked only when sliderEnabled is set.
    int latencyPosition;
    const char* latencyText;
    std::vector<std::string> errors;
    std::vector<std::string> notices;
};

const std::vector<std::string> kDirectX{"none", "default", "Card 2"};
const std::vector<std::string> kAsio{"none", "Fake Asio", "Broken"};

// The latency texts fit the slider position divided by 44100 Hz, truncated to whole milliseconds.
// For example 4400 gives 99.77, shown as 99 ms, and 2200 gives 49.88, shown as 49 ms.
const PrefsCase kPrefsCases[] = {
    {"OpeningShowsTheCurrentChoices", false, false, {}, kDirectX, 1, {44100}, 0, 44100.0f, 0, false, true, 4400,
     "Audio latency: 99 ms", {}, {}},
    {"NoneStopsTheAudioWithoutAMessage", false, false, {{Change::Driver, 0}}, kDirectX, 0, {44100}, 0, 44100.0f, 0, false,
     true, 4400, "Audio latency: 99 ms", {}, {}},
    {"AnotherProtocolKeepsTheRateListUntilADriverIsChosen", false, false, {{Change::Protocol, 1}}, kAsio, 0, {44100},
     0, 48000.0f, 0, true, false, 0, "", {}, {}},
    {"AnotherDriverTellsTheInstrumentsItsRate", false, false, {{Change::Protocol, 1}, {Change::Driver, 1}}, kAsio, 1,
     {44100, 48000}, 1, 48000.0f, 0, true, false, 0, "", {}, {}},
    {"ARateGoesToTheDriverAndTheInstruments", false, false,
     {{Change::Protocol, 1}, {Change::Driver, 1}, {Change::Rate, 0}}, kAsio, 1, {44100, 48000}, 0, 44100.0f, 0, true,
     false, 0, "", {}, {}},
    {"ADriverThatFailsSaysSoAndLeavesNone", false, false, {{Change::Protocol, 1}, {Change::Driver, 2}}, kAsio, 0, {},
     -1, 48000.0f, 0, true, false, 0, "", {"Error while initializing driver Broken\n(Error -303)"}, {}},
    {"KnobModeGoesToTheInstruments", false, false, {{Change::KnobMode, 2}}, kDirectX, 1, {44100}, 0, 44100.0f, 2,
     false, true, 4400, "Audio latency: 99 ms", {}, {}},
    {"LatencyAppliesWhenTheSliderIsLetGo", false, false, {{Change::Latency, 2200}}, kDirectX, 1, {44100}, 0, 44100.0f,
     0, false, true, 2200, "Audio latency: 49 ms", {}, {}},
    {"ARefusedLatencySaysSo", true, false, {{Change::Latency, 2200}}, kDirectX, 1, {44100}, 0, 44100.0f, 0, false,
     true, 4400, "Audio latency: 99 ms", {}, {"Error setting latency"}},
    {"AFixedLatencyDisablesTheSlider", false, true, {}, kDirectX, 1, {44100}, 0, 44100.0f, 0, false, false, 0,
     "Audio latency: 5 ms", {}, {}},
};

// gtest prints only the case name in its messages, instead of the struct's bytes.
void PrintTo(const PrefsCase& c, std::ostream* out) {
    *out << c.name;
}

class Preferences : public ::testing::TestWithParam<PrefsCase> {};

TEST_P(Preferences, ChangesApplyAtOnce) {
    const PrefsCase& c = GetParam();
    standalonetest::HostInstallation installation;
    std::vector<standalonetest::ProtocolShape> shapes = standalonetest::hostProtocols();
    // The shapes are edited before makeAudio builds the protocols from them.
    shapes[0].latencyRefused = c.refuseLatency;
    if (c.fixedLatency) shapes[0].minLatency = shapes[0].maxLatency = 256;
    Application application;
    application.init(standalonetest::makeAudio(shapes), nullptr);
    // The dialog opens on Direct X with its first driver, "default", current.
    ASSERT_EQ(application.selectDriver(0), 0);
    // An open instrument whose record shows the rate and knob mode it was given.
    const int slot = application.openSlot("Recording Instrument");
    ASSERT_GE(slot, 0);

    FakePrefsView view;
    standalone::PrefsDialog dialog(application, view);
    // init fills the contents from the application before any change arrives.
    dialog.init();
    for (const auto& [change, value] : c.changes) switch (change) {
            case Change::Protocol: dialog.onProtocolChange(value); break;
            case Change::Driver: dialog.onDriverChange(value); break;
            case Change::Rate: dialog.onSampleRateChange(value); break;
            case Change::KnobMode: dialog.onKnobModeChange(value); break;
            case Change::Latency: dialog.onLatencyReleased(value); break;
        }

    // What the dialog shows: the view's own controls show the user's last choice.
    const PrefsContents& shown = dialog.contents();
    EXPECT_EQ(shown.protocols, (std::vector<std::string>{"Direct X", "Asio"}));
    EXPECT_EQ(shown.drivers, c.drivers);
    EXPECT_EQ(shown.driverItem, c.driverItem);
    EXPECT_EQ(shown.sampleRates, c.rates);
    EXPECT_EQ(shown.sampleRateItem, c.rateItem);
    EXPECT_EQ(shown.knobModes, (std::vector<std::string>{"Circular", "Circular relative", "Linear"}));
    EXPECT_EQ(shown.knobModeItem, c.knobMode);
    EXPECT_EQ(shown.latency.controlPanel, c.controlPanel);
    EXPECT_EQ(shown.latency.sliderEnabled, c.sliderEnabled);
    if (c.sliderEnabled) {
        // Ten steps span 220 to 4400: (4400 - 220) / 10 = 418.
        EXPECT_EQ(shown.latency.minimum, 220);
        EXPECT_EQ(shown.latency.maximum, 4400);
        EXPECT_EQ(shown.latency.tick, 418);
        EXPECT_EQ(shown.latency.position, c.latencyPosition);
    }
    EXPECT_EQ(shown.latency.text, c.latencyText);
    EXPECT_EQ(view.errors, c.errors);
    EXPECT_EQ(view.notices, c.notices);
    const recording::Recording& record = recordOf(*application.instrument(slot));
    EXPECT_EQ(record.sampleRate, c.instrumentRate);
    EXPECT_EQ(record.knobMode, c.knobMode);
}

// Names each instance after its case, so that a failure points at the row.
INSTANTIATE_TEST_SUITE_P(Cases, Preferences, ::testing::ValuesIn(kPrefsCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace trelmon
