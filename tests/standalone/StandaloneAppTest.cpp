// The standalone program's application and windows behind fake window-system faces: start-up
// from the profile, the installed instruments and the command line; the file types; the settings
// kept at exit; keys, wheel, toolbar, size requests and the close question of a window.
#include <glib.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

#include "Application.h"
#include "FakeHostFaces.h"
#include "FakeMidiInputSystem.h"
#include "FileTypes.h"
#include "HostInstallation.h"
#include "Registry.h"
#include "StandaloneApp.h"
#include "StandaloneDocument.h"
#include "StringTable.h"

namespace trelmon {

namespace {

using standalone::Application;
using standalone::AudioSettings;
using standalone::MainFrame;
using standalone::StandaloneApp;
using standalonetest::FakePlatform;
using standalonetest::recordOf;

// Writes the values under the key the application reads its audio settings from, so that start-up
// finds them as a stored profile.
void writeProfile(const AudioSettings& settings) {
    mreg::RegistryKey key;
    ASSERT_EQ(mreg::createKey(mreg::RegistryKey::root(mreg::Hive::CurrentUser),
                              std::string(standalone::kProfileKey) + "\\Settings", mreg::Access::ReadWrite, key),
              mreg::kSuccess);
    mreg::setString(key, "protocol", settings.protocol);
    mreg::setString(key, "driver", settings.driver);
    mreg::setDword(key, "latency", static_cast<std::uint32_t>(settings.latency));
    mreg::setDword(key, "srate", static_cast<std::uint32_t>(settings.sampleRate));
    mreg::setDword(key, "knobmode", static_cast<std::uint32_t>(settings.knobMode));
}

// A missing file gives an empty string.
std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Members are built in declaration order and destroyed in reverse. app comes last, so it goes
// before the application and platform it was given.
struct AppHost {
    explicit AppHost(bool installed = true) {
        // Without an installation a bare registry is used, so no installed instrument can be
        // found.
        if (installed) installation.emplace();
        else bare.emplace(testsupport::kRegistryOnly);
    }
    // protocols is read only here, so a test can change it between construction and start.
    void start(const std::vector<std::string>& arguments = {}) {
        application.init(standalonetest::makeAudio(protocols),
                         std::make_unique<standalone::MidiDirectX>(midiSystem));
        app = std::make_unique<StandaloneApp>(application, platform);
        // The program path holds quotes, to test how they are escaped in the desktop entry.
        exitCode = app->start(arguments, "/opt/Trelmon \"V\"/Trelmon V", data.path().string());
    }
    // Always writes window.qovzol in the data folder, so a second call overwrites the first
    // document.
    std::string document(const std::string& instrument, standalone::WindowSettings settings = {}) {
        standalone::StandaloneDocument document;
        document.instrumentName = instrument;
        document.settings = std::move(settings);
        document.kind = standalone::StandaloneDocument::kParameterKind;
        document.parameters = {0.25f, 0.5f, 0.75f, 1.0f};
        std::string bytes;
        document.encode(bytes);
        const auto path = data.path() / "window.qovzol";
        testsupport::writeFile(path, bytes);
        return path.string();
    }
    // at() throws when no window has that index.
    MainFrame& window(std::size_t index = 0) { return *app->windows().at(index); }
    const standalone::Audio& audio() const { return *application.audio(); }

    std::vector<standalonetest::ProtocolShape> protocols = standalonetest::hostProtocols();
    std::optional<standalonetest::HostInstallation> installation;
    std::optional<testsupport::ScopedRegistry> bare;
    testsupport::TempFolder data{"app-data"};
    midisys::FakeMidiInputSystem midiSystem{{"Keyboard", "Pads"}};
    Application application;
    FakePlatform platform{application};
    std::unique_ptr<StandaloneApp> app;
    int exitCode = 0;
};

struct StartCase {
    const char* name;
    bool installed;
    std::optional<AudioSettings> profile;
    // Other names are joined to the data folder, and no file is written for them.
    const char* argument;  // "document" (of the recording instrument), "damaged", a file name or ""
    int exitCode;
    const char* windowInstrument;  // none: no window
    int protocol;
    int driver;
    int latency;
    float rate;
    int knobMode;
    std::size_t errors;
};

// The cases with a profile show what survives. A driver that is gone leaves the default latency
// 4400 and rate 44100 in place of 512 and 48000. "Broken" fails with no error box and leaves Asio
// current at 256 and 48000.
const StartCase kStartCases[] = {
    {"FirstStartOpensANewWindowWithoutADriver", true, std::nullopt, "", -1, "Trelmon V", 0, -1, 4400, 44100.0f, 0, 0},
    {"StoredProtocolDriverLatencyRateAndKnobMode", true, AudioSettings{"Asio", "Fake Asio", 128, 44100, 2},
     "document", -1, "Recording Instrument", 1, 0, 128, 44100.0f, 2, 0},
    {"StoredDriverThatIsGoneLeavesLatencyAndRate", true, AudioSettings{"Direct X", "Gone", 512, 48000, 1},
     "document", -1, "Recording Instrument", 0, -1, 4400, 44100.0f, 1, 0},
    {"StoredDriverThatFailsIsSilent", true, AudioSettings{"Asio", "Broken", 128, 44100, 0}, "", -1, "Trelmon V", 1,
     -1, 256, 48000.0f, 0, 0},
    {"ABankFileOpensNothingSoANewWindowOpens", true, std::nullopt, "presets.zolbank", -1, "Trelmon V", 0, -1, 4400,
     44100.0f, 0, 0},
    {"AnotherExtensionOpensNothing", true, std::nullopt, "window.QOVZOL", -1, "Trelmon V", 0, -1, 4400, 44100.0f, 0, 0},
    {"ADamagedDocumentSaysSoThenANewWindowOpens", true, std::nullopt, "damaged", -1, "Trelmon V", 0, -1, 4400,
     44100.0f, 0, 1},
    {"NoInstalledInstrumentEndsWithoutAWindow", false, std::nullopt, "", 255, nullptr, 0, -1, 4400, 44100.0f, 0, 1},
};

void PrintTo(const StartCase& c, std::ostream* out) {
    *out << c.name;
}

class StartUp : public ::testing::TestWithParam<StartCase> {};

TEST_P(StartUp, FromTheProfileTheInstallationAndTheCommandLine) {
    const StartCase& c = GetParam();
    AppHost host(c.installed);
    if (c.profile) writeProfile(*c.profile);
    std::vector<std::string> arguments;
    const std::string argument = c.argument;
    if (argument == "document") arguments.push_back(host.document("Recording Instrument"));
    else if (argument == "damaged") {
        // A short text that does not decode as a document.
        testsupport::writeFile(host.data.path() / "damaged.qovzol", "1 9 Trelmon");
        arguments.push_back((host.data.path() / "damaged.qovzol").string());
    } else if (!argument.empty()) arguments.push_back((host.data.path() / argument).string());
    host.start(arguments);

    EXPECT_EQ(host.exitCode, c.exitCode);
    // ASSERT, so the checks below may use front() and window() safely.
    ASSERT_EQ(host.app->windows().size(), c.windowInstrument ? 1u : 0u);
    EXPECT_EQ(host.platform.shown.size(), host.app->windows().size());
    EXPECT_EQ(host.platform.errors.size(), c.errors);
    if (!c.installed) {
        EXPECT_EQ(host.platform.errors.front(), standalone::text(standalone::Text::InstrumentNotFound));
        // Below the box's line on standard error: where the instruments were looked for and how to
        // install one, as the tools say it.
        const std::vector<std::string> notes = host.platform.errorNotes.front();
        ASSERT_EQ(notes.size(), 2u);
        EXPECT_EQ(notes[0], "no installation is recorded in the registry folder " + host.bare->path().string() +
                                " (no key under HKLM \"SOFTWARE\\Mervane\" has a value \"installdir\")");
        // rfind with position 0 can only match at the start, so this checks for a prefix.
        EXPECT_EQ(notes[1].rfind("install it with: cmake --install \"", 0), 0u) << notes[1];
    }
    EXPECT_EQ(host.audio().currentProtocolIndex(), c.protocol);
    EXPECT_EQ(host.audio().currentDriverIndex(), c.driver);
    EXPECT_EQ(host.audio().getLatency(), c.latency);
    EXPECT_EQ(host.audio().getSampleRate(), c.rate);
    EXPECT_EQ(host.application.knobMode(), c.knobMode);
    // The desktop hears of the file types only from a start that goes on.
    EXPECT_EQ(std::filesystem::exists(host.data.path() / "applications" / standalone::kDesktopEntryName), c.installed);
    // The rest needs a window.
    if (!c.windowInstrument) return;

    MainFrame& window = host.window();
    EXPECT_EQ(window.instrumentName(), c.windowInstrument);
    EXPECT_EQ(host.platform.view(window).title, c.windowInstrument);
    if (argument == "document") {
        const recording::Recording& record = recordOf(*host.application.instrument(window.slot()));
        EXPECT_EQ(record.sampleRate, c.rate);
        EXPECT_EQ(record.knobMode, c.knobMode);
        EXPECT_EQ(record.parameters[2], 0.75f);
        // The recent list holds exactly the opened document's path.
        EXPECT_EQ(host.app->recentFiles().paths(), arguments);
        EXPECT_EQ(host.platform.icons.size(), 1u);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StartUp, ::testing::ValuesIn(kStartCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(FileTypes, TheProgramTakesBothTypesOverAndLeavesOtherAssociations) {
    AppHost host;
    const auto defaults = host.data.path() / "applications" / "mimeapps.list";
    // The list already holds another program's default for the document type, and an unrelated
    // text/plain line in both sections.
    testsupport::writeFile(defaults, "[Added Associations]\ntext/plain=notes.desktop;\n[Default Applications]\n"
                                     "application/x-trelmonv-document=other.desktop;\ntext/plain=editor.desktop;\n");
    host.start();
    EXPECT_TRUE(host.app->fileTypesChanged());
    // The bank type is added and the document type is taken over. Both text/plain lines and the
    // Added Associations section stay as they were.
    EXPECT_EQ(readText(defaults),
              "[Added Associations]\ntext/plain=notes.desktop;\n[Default Applications]\n"
              "application/x-trelmonv-bank=TrelmonV.desktop;\n"
              "application/x-trelmonv-document=TrelmonV.desktop;\ntext/plain=editor.desktop;\n");
    const std::string entry = readText(host.data.path() / "applications" / standalone::kDesktopEntryName);
    // The program path /opt/Trelmon "V"/Trelmon V is quoted as an argument, with each quote
    // written \", and each backslash is then doubled for the key file. The file therefore reads
    // "/opt/Trelmon \\"V\\"/Trelmon V" %f.
    EXPECT_NE(entry.find("Exec=\"/opt/Trelmon \\\\\"V\\\\\"/Trelmon V\" %f\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("MimeType=application/x-trelmonv-document;application/x-trelmonv-bank;\n"), std::string::npos);
    const std::string mime = readText(host.data.path() / "mime" / "packages" / "TrelmonV.xml");
    EXPECT_NE(mime.find("<glob pattern=\"*.qovzol\"/>"), std::string::npos);
    EXPECT_NE(mime.find("<glob pattern=\"*.zolbank\"/>"), std::string::npos);
    // The next start finds everything in place and changes nothing.
    EXPECT_FALSE(standalone::registerFileTypes(host.data.path().string(), "/opt/Trelmon \"V\"/Trelmon V"));
}

// The command line a desktop runs from a desktop entry to open file: the Exec value unescaped as a
// string (GLib's key file), split as the entry's quoting rules say (GLib's shell rules are those),
// then the field codes of each argument expanded as GLib does: "%%" a percent sign, "%f" the file,
// any other code nothing.
std::vector<std::string> execArguments(const std::filesystem::path& entry, const std::string& file) {
    std::vector<std::string> arguments;
    GKeyFile* keys = g_key_file_new();
    gchar* exec = nullptr;
    gchar** argv = nullptr;
    // get_string undoes the key file's escapes, and shell_parse_argv then splits on the quoting.
    // Any failure leaves arguments empty.
    if (g_key_file_load_from_file(keys, entry.c_str(), G_KEY_FILE_NONE, nullptr) &&
        (exec = g_key_file_get_string(keys, "Desktop Entry", "Exec", nullptr)) &&
        g_shell_parse_argv(exec, nullptr, &argv, nullptr)) {
        for (gchar** argument = argv; *argument; ++argument) {
            std::string expanded;
            // A '%' followed by anything other than '%' or 'f' appends nothing. A '%' at the very
            // end is dropped.
            for (const char* c = *argument; *c; ++c) {
                if (*c != '%') expanded += *c;
                else if (c[1] == '%') expanded += '%';
                else if (c[1] == 'f') expanded += file;
                // Skips the code character, except when the '%' is the last character.
                if (*c == '%' && c[1]) ++c;
            }
            arguments.push_back(expanded);
        }
    }
    // The GLib free functions accept NULL, so every failure path cleans up the same way.
    g_strfreev(argv);
    g_free(exec);
    g_key_file_free(keys);
    return arguments;
}

TEST(FileTypes, TheDesktopEntryStartsTheProgramWhateverItsPathHolds) {
    testsupport::TempFolder data("desktop-entry");
    // Spaces, quotes, backslashes, backticks, a $, a percent sign and a literal %f, then a newline
    // and a carriage return: each path must come back unchanged as argv[0].
    for (const std::string program : {"/opt/Trel mon \"V\" C:\\sub\\new\\ `c` $HOME 100% %f/Trelmon V",
                                      "/opt/two\nlines\r/Trelmon V"}) {
        SCOPED_TRACE(program);
        // Each run rewrites the entry in the same folder.
        standalone::registerFileTypes(data.path().string(), program);
        EXPECT_EQ(execArguments(data.path() / "applications" / standalone::kDesktopEntryName, "/home/a b.qovzol"),
                  (std::vector<std::string>{program, "/home/a b.qovzol"}));
    }
}

TEST(Exit, KeepsTheCurrentDriversSettingsAndAlwaysTheKnobMode) {
    AppHost host;
    writeProfile({"Direct X", "Card 2", 880, 44100, 0});
    host.start();
    host.application.selectProtocol(1);
    host.application.selectDriver(0);
    host.application.setKnobMode(2);
    EXPECT_EQ(host.app->exit(), 0);
    EXPECT_TRUE(host.app->windows().empty());
    const AudioSettings kept = standalone::readAudioSettings();
    EXPECT_EQ(kept.protocol, "Asio");
    EXPECT_EQ(kept.driver, "Fake Asio");
    // 256 and 48000 are the Asio driver's values, not the profile's 880 and 44100.
    EXPECT_EQ(kept.latency, 256);
    EXPECT_EQ(kept.sampleRate, 48000);
    EXPECT_EQ(kept.knobMode, 2);

    // The next run ends without a driver: the profile keeps the last one, and the knob mode.
    Application next;
    next.init(standalonetest::makeAudio(standalonetest::hostProtocols()), nullptr);
    FakePlatform platform(next);
    StandaloneApp app(next, platform);
    ASSERT_EQ(app.start({}, "/opt/Trelmon V", host.data.path().string()), -1);
    EXPECT_EQ(next.audio()->currentDriverIndex(), 0);
    // Ending with "none" keeps the last real driver in the profile, while the knob mode is always
    // kept.
    next.selectDriver(-1);
    next.setKnobMode(1);
    app.exit();
    EXPECT_EQ(standalone::readAudioSettings().driver, "Fake Asio");
    EXPECT_EQ(standalone::readAudioSettings().knobMode, 1);
}

TEST(InstrumentWindow, KeysAndTheWheelReachTheEditorAsWindowsCodes) {
    AppHost host;
    host.start({host.document("Recording Instrument")});
    MainFrame& window = host.window();
    struct KeyCase {
        bool down;
        int key;
        int modifiers;
        VstInt32 index;
        VstIntPtr value;
        float opt;
    };
    const KeyCase keys[] = {
        {true, 'A', 0, 'a', 0, 0.0f},          // no VST key: the code + 32
        {false, 'A', 0, 'A', 0, 0.0f},         // key up sends the code itself
        {true, 112, 0, 0, 40, 0.0f},           // F1
        {true, 33, 0, 65, 0, 0.0f},            // Page Up has no VST key
        {true, 'C', standalone::kModifierControl + standalone::kModifierShift, 'c', 0, 9.0f},
        {true, 18, standalone::kModifierAlternate, 50, 0, 2.0f},
        {false, 13, 0, 0, 4, 0.0f},            // Return
    };
    // Every key handler returns false here.
    for (const KeyCase& key : keys)
        EXPECT_FALSE(key.down ? window.onKeyDown(key.key, key.modifiers) : window.onKeyUp(key.key));
    // 120 is one notch, so the two calls send +1 and -1.
    window.onMouseWheel(120);
    window.onMouseWheel(-120);

    const auto& calls = recordOf(*host.application.instrument(window.slot())).editorCalls;
    // One editor call per key, plus one per wheel call.
    ASSERT_EQ(calls.size(), std::size(keys) + 2);
    for (std::size_t i = 0; i < std::size(keys); ++i) {
        EXPECT_EQ(calls[i].opcode, keys[i].down ? effEditKeyDown : effEditKeyUp) << i;
        EXPECT_EQ(calls[i].index, keys[i].index) << i;
        EXPECT_EQ(calls[i].value, keys[i].value) << i;
        EXPECT_EQ(calls[i].opt, keys[i].opt) << i;
    }
    // Four characters packed high byte first, the way VST four-char codes are built.
    const VstInt32 stCA = ('s' << 24) | ('t' << 16) | ('C' << 8) | 'A';
    const VstIntPtr whee = ('W' << 24) | ('h' << 16) | ('e' << 8) | 'e';
    for (const auto& [call, notches] : {std::pair{calls[std::size(keys)], 1.0f}, {calls[std::size(keys) + 1], -1.0f}}) {
        EXPECT_EQ(call.opcode, effVendorSpecific);
        EXPECT_EQ(call.index, stCA);
        EXPECT_EQ(call.value, whee);
        EXPECT_EQ(call.opt, notches);
    }
}

TEST(InstrumentWindow, ToolbarRangePairsAndSizeRequests) {
    AppHost host;
    standalone::WindowSettings pairs;
    pairs.outName = "Out 3";
    pairs.inName = "In 2";
    // Direct X with its "default" driver. The latency and rate are 0.
    writeProfile({"Direct X", "default", 0, 0, 0});
    host.start({host.document("Recording Instrument", pairs)});
    MainFrame& window = host.window();
    standalonetest::FakeFrameView& view = host.platform.view(window);
    EXPECT_EQ(view.lists.midiInputs, (std::vector<std::string>{"Keyboard", "Pads"}));
    // Pairs are built from the driver's output names two at a time.
    EXPECT_EQ(view.lists.outPairs, (std::vector<std::string>{"Out 1 / 2", "Out 3 / 4"}));
    // The pair is found by its first channel; "In 2" starts no pair, so the default stays.
    EXPECT_EQ(view.shown.outPairItem, 1);
    EXPECT_EQ(view.shown.inPairItem, 0);

    window.onRangeToggle(true);
    window.onRangeHighChange(60);
    window.onRangeLowChange(72);  // pushes the high key up with it
    EXPECT_EQ(view.shown.highKey, 72);
    // Both keys are 72, so the low key never ends above the high key.
    EXPECT_EQ(window.windowSettings().lowKey, 72);
    EXPECT_EQ(window.windowSettings().highKey, 72);
    window.onMidiInChange(0);
    // Choice 0 is stored as "none".
    EXPECT_EQ(window.windowSettings().midiInName, "none");
    window.onOutPairChange(0);
    // A pair is stored by the name of its first channel.
    EXPECT_EQ(window.windowSettings().outName, "Out 1");

    // A size request resizes the editor; the automate request after it leaves the size as it was.
    host.app->onInstrumentRequest(window.slot(), audioMasterSizeWindow, 920, 600);
    EXPECT_EQ(view.editorSize, (std::pair{920, 600}));
    host.app->onInstrumentRequest(window.slot(), audioMasterAutomate, 1, 0);
    EXPECT_EQ(view.editorSize, (std::pair{920, 600}));
}

// The device channels that an instrument's two outputs reach, of four.
std::vector<int> playedChannels(standalone::VstInstrument& instrument) {
    // Four zeroed device channels of one slice each.
    std::vector<std::vector<float>> channels(4, std::vector<float>(standalone::VstInstrument::kSliceFrames, 0.0f));
    float* outputs[] = {channels[0].data(), channels[1].data(), channels[2].data(), channels[3].data()};
    instrument.processSliced(nullptr, 0, outputs, 4, standalone::VstInstrument::kSliceFrames);
    std::vector<int> played;
    // Only the first sample of a channel is checked.
    for (int i = 0; i < 4; ++i)
        if (channels[static_cast<std::size_t>(i)][0] != 0.0f) played.push_back(i);
    return played;
}

TEST(InstrumentWindow, OpenWindowsListTheChannelsOfEveryDriverChosen) {
    AppHost host;
    // Direct X gets 2 outputs, so one of its drivers lists a single pair.
    host.protocols[0].outputs = 2;  // "Direct X" has Out 1 and Out 2 only
    host.start({host.document("Recording Instrument")});  // no profile: no driver
    // A second window, so the test can check that the lists reach every window.
    ASSERT_TRUE(host.app->onFileNew());
    MainFrame& window = host.window(0);
    standalonetest::FakeFrameView& view = host.platform.view(window);
    standalonetest::FakeFrameView& other = host.platform.view(host.window(1));
    standalone::VstInstrument& instrument = *host.application.instrument(window.slot());
    // No driver is open yet, so there are no channels to pair.
    ASSERT_TRUE(view.lists.outPairs.empty());
    standalonetest::FakePrefsView prefsView;
    standalone::PrefsDialog preferences(host.application, prefsView);
    preferences.init();

    struct Step {
        const char* what;
        int protocol;  // -1: the pair item 1 is chosen in the window instead
        std::vector<std::string> outPairs;
        int outItem;
        std::vector<int> played;
    };
    const Step steps[] = {
        {"Asio's driver lists its channels in every window", 1, {"Out 1 / 2", "Out 3 / 4"}, 0, {0, 1}},
        {"the window's choice", -1, {"Out 1 / 2", "Out 3 / 4"}, 1, {2, 3}},
        {"a driver without Out 3 plays and shows the first pair", 0, {"Out 1 / 2"}, 0, {0, 1}},
        {"a driver with Out 3 again brings it back", 1, {"Out 1 / 2", "Out 3 / 4"}, 1, {2, 3}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        // Otherwise driver item 1 is chosen, the first real driver, since item 0 is "none".
        if (step.protocol < 0) window.onOutPairChange(1);
        else {
            preferences.onProtocolChange(step.protocol);
            preferences.onDriverChange(1);
        }
        EXPECT_EQ(view.lists.outPairs, step.outPairs);
        EXPECT_EQ(view.lists.inPairs, (std::vector<std::string>{"In 1 / 2"}));
        EXPECT_EQ(view.lists.midiInputs, (std::vector<std::string>{"Keyboard", "Pads"}));
        EXPECT_EQ(window.toolbarState().outPairItem, step.outItem);
        // The view's shown item is checked only after a driver change. In the window step the
        // choice came through the window's own handler.
        if (step.protocol >= 0) {
            EXPECT_EQ(view.shown.outPairItem, step.outItem);
        }
        EXPECT_EQ(other.lists.outPairs, step.outPairs);
        // Item 1 plays on channels 2 and 3. A driver without them falls back to 0 and 1, yet the
        // window still keeps its choice of "Out 3".
        EXPECT_EQ(playedChannels(instrument), step.played);
    }
    // What the document keeps is the choice, and a window made now lists what the others do.
    EXPECT_EQ(window.windowSettings().outName, "Out 3");
    ASSERT_TRUE(host.app->onFileNew());
    // A window opened now lists the same pairs as the open windows.
    EXPECT_EQ(host.platform.view(host.window(2)).lists.outPairs, view.lists.outPairs);
    EXPECT_EQ(host.platform.view(host.window(2)).lists.inPairs, view.lists.inPairs);
}

TEST(InstrumentWindow, PairListsAndTheCpuMeter) {
    // Names go in twos. An equal pair gives one name, a pair with a shared start gives "start a /
    // b", and an odd last name is dropped.
    EXPECT_EQ(standalone::pairListItems({"Speakers", "Speakers", "Line 1", "Line 2", "Odd"}),
              (std::vector<std::string>{"Speakers", "Line 1 / 2"}));
    // é and è share their first UTF-8 byte (0xC3). The shared part still ends at a whole
    // character, so each tail keeps its own character.
    EXPECT_EQ(standalone::pairListItems({"Sortie é", "Sortie è"}), (std::vector<std::string>{"Sortie é / è"}));
    // The load times 100 is truncated (0.799 gives 79) and capped at 100. Negative loads and NaN
    // give 0.
    const std::pair<float, int> loads[] = {{0.0f, 0}, {0.799f, 79}, {0.8f, 80}, {1.7f, 100}, {-0.5f, 0}, {std::nanf(""), 0}};
    for (const auto& [load, percent] : loads) EXPECT_EQ(standalone::cpuMeterPercent(load), percent) << load;
    EXPECT_EQ(standalone::cpuMeterColour(49), standalone::MeterColour::Green);
    EXPECT_EQ(standalone::cpuMeterColour(79), standalone::MeterColour::Yellow);
    // 80 is the first red value shown here.
    EXPECT_EQ(standalone::cpuMeterColour(80), standalone::MeterColour::Red);
}

TEST(InstrumentWindow, AModifiedWindowAsksBeforeClosingAndTheLastWindowEndsTheProgram) {
    AppHost host;
    standalone::WindowSettings channel3;
    // Channel 3 differs from the default, so the window counts as modified.
    channel3.channel = 3;
    host.start({host.document("Recording Instrument", channel3)});
    ASSERT_TRUE(host.app->onFileNew());
    MainFrame& opened = host.window(0);
    const int slot = opened.slot();
    // A document whose settings differ from the defaults counts as modified at once.
    ASSERT_TRUE(opened.isModified());
    standalonetest::FakeFrameView& view = host.platform.view(opened);
    // Answering no keeps the window and its instrument. A quitCode of -1 means the program has not
    // been told to quit.
    view.answerYes = false;
    EXPECT_FALSE(host.app->closeWindow(opened));
    EXPECT_EQ(view.questions.size(), 1u);
    EXPECT_NE(host.application.instrument(slot), nullptr);
    EXPECT_EQ(host.platform.quitCode, -1);

    // Saved, it closes without a question.
    view.savePath = (host.data.path() / "saved.qovzol").string();
    ASSERT_TRUE(opened.save(true));
    EXPECT_TRUE(host.app->closeWindow(opened));
    EXPECT_EQ(host.application.instrument(slot), nullptr);
    EXPECT_EQ(host.app->windows().size(), 1u);
    EXPECT_EQ(host.platform.quitCode, -1);
    // Closing the last window quits with code 0.
    EXPECT_TRUE(host.app->closeWindow(host.window(0)));
    EXPECT_EQ(host.platform.quitCode, 0);
}

}  // namespace

}  // namespace trelmon
