// [TrelmonvEditor] open, idle, close, settings, view modes and the editor commands, in a headless
// window, driven through the VST 2 dispatcher and CTrelmonv::setParameter.
#include <cmath>
#include <limits>
#include <thread>

#include "EditorFixture.h"
#include "TrelmonGuiInterface.h"
#include "TrelmonInterface.h"

namespace trelmon {

namespace {

// One row of stored settings. A -1 means that setting is not written. The remaining fields are the
// expected window height, view mode, scroll position and skin shown.
struct StoredSettings {
    const char* name;
    long height, page, skin;  // -1: not stored
    int rectHeight, viewMode, scroll, skin_shown;
};

// With nothing stored, the defaults are height 527, view mode 2 and scroll 35. Height is clamped
// to 400..1093. At 1093 there are 1066 rows below the toolbar, so the scroll stops at 1093 - 1066
// = 27. A page above 2 falls back to view mode 2, and a skin above 2 falls back to skin 0.
const StoredSettings kSettingsCases[] = {
    {"none stored", -1, -1, -1, 527, 2, 35, 0},
    {"page 1 shows the lower panels", -1, 1, -1, 527, 1, 551, 0},
    {"custom height in view mode 2", 800, 2, 1, 800, 2, 35, 1},
    {"height above the panel: the scroll stops at the last row", 5000, 2, -1, 1093, 2, 27, 0},
    {"height below the minimum", 5, 2, -1, 400, 2, 35, 0},
    {"page outside 0 to 2", 700, 9, -1, 700, 2, 35, 0},
    {"skin outside 0 to 2", -1, 0, 7, 527, 0, 35, 0},
};

class EditorSettings : public EditorFixture, public ::testing::WithParamInterface<StoredSettings> {};

}  // namespace

TEST_P(EditorSettings, OpensWithTheStoredSettingsMadeSafe) {
    const StoredSettings& c = GetParam();
    // Settings are written before create(), so the new instance finds them when it builds and
    // opens its editor.
    if (c.height >= 0) store(trelmon::SettingValue::Height, static_cast<std::uint32_t>(c.height));
    if (c.page >= 0) store(trelmon::SettingValue::Page, static_cast<std::uint32_t>(c.page));
    if (c.skin >= 0) store(trelmon::SettingValue::Skin, static_cast<std::uint32_t>(c.skin));
    create();
    ASSERT_TRUE(open());
    EXPECT_EQ(rect().right, 920);
    EXPECT_EQ(rect().bottom, c.rectHeight);
    EXPECT_EQ(window().width(), 920);
    EXPECT_EQ(window().height(), c.rectHeight);
    EXPECT_EQ(editor().viewMode(), c.viewMode);
    EXPECT_EQ(scroll(), c.scroll);
    EXPECT_EQ(editor().rootPanel()->skin(), c.skin_shown);
    // Below the toolbar the window shows root row `scroll`, which is bitmap row scroll + 27.
    EXPECT_EQ(shownAt(400, 27), std::make_pair(c.skin_shown, c.scroll + 27));
    EXPECT_EQ(shownAt(400, 0), std::make_pair(0, 0)) << "the toolbar's strip is the top of skin 0's background, whatever the skin";
}

INSTANTIATE_TEST_SUITE_P(Editor, EditorSettings, ::testing::ValuesIn(kSettingsCases),
                         [](const auto& info) {
                             // Parameterised test names must be identifiers, so each
                             // non-alphanumeric character becomes '_'. Casting to unsigned char
                             // keeps isalnum defined for non-ASCII bytes.
                             std::string name = info.param.name;
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                             return name;
                         });

TEST_F(EditorFixture, AnUnusableParentAnswersZeroAndALaterOpenWorks) {
    create();
    // With no parent pointer, open answers 0. An unusable parent then also fails and leaves
    // neither a child window nor a frame view behind.
    EXPECT_EQ(host->dispatch(effEditOpen, 0, 0, nullptr), 0);
    parent.setUsable(false);
    EXPECT_FALSE(open());
    EXPECT_EQ(parent.child(), nullptr);
    EXPECT_EQ(editor().frameView(), nullptr);
    close();  // a close without an open leaves the editor usable
    parent.setUsable(true);
    EXPECT_TRUE(open());
    EXPECT_NE(parent.child(), nullptr);
}

TEST_F(EditorFixture, ViewModeCommandsTakeEffectOnTheNextIdlePass) {
    store(trelmon::SettingValue::Height, 700);
    create();
    ASSERT_TRUE(open());
    const int requests = host->sizeWindowRequests();
    // The command is only queued. Neither the view mode nor the window size changes until the next
    // idle pass, which sends exactly one size request.
    plugin().setParameter(kCommandViewMode1, 1.0f);
    EXPECT_EQ(editor().viewMode(), 2) << "not inside the parameter call";
    EXPECT_EQ(host->sizeWindowRequests(), requests);
    idle();
    EXPECT_EQ(editor().viewMode(), 1);
    EXPECT_EQ(rect().bottom, 527);
    EXPECT_EQ(window().height(), 527);
    EXPECT_EQ(scroll(), 551);
    EXPECT_EQ(host->sizeWindowRequests(), requests + 1);
    idle();
    // After that pass repaints, window rows 27 and 526 show bitmap rows 551 + 27 and 551 + 526.
    EXPECT_EQ(shownAt(10, 27).second, 551 + 27);
    EXPECT_EQ(shownAt(10, 526).second, 551 + 526);

    plugin().setParameter(kCommandViewMode2, 1.0f);
    idle();
    EXPECT_EQ(rect().bottom, 700) << "view mode 2 takes the custom height";
    EXPECT_EQ(scroll(), 35);
}

TEST_F(EditorFixture, HeightCommandsStepByTenWithinTheLimitsOnlyInViewMode2) {
    struct Step {
        int start, command, times, expected;
    };
    // Each row starts with a height and a command repeated some number of times. Worked through:
    // 1080 + 30 clamps to 1093, 420 - 50 stops at 400, 600 + 20 = 620, and 600 - 10 = 590. No idle
    // pass is needed for these.
    const Step steps[] = {{1080, kCommandHeightUp, 3, 1093},
                          {420, kCommandHeightDown, 5, 400},
                          {600, kCommandHeightUp, 2, 620},
                          {600, kCommandHeightDown, 1, 590}};
    for (const Step& s : steps) {
        store(trelmon::SettingValue::Height, static_cast<std::uint32_t>(s.start));
        store(trelmon::SettingValue::Page, 2);
        create();
        ASSERT_TRUE(open());
        for (int i = 0; i < s.times; ++i) plugin().setParameter(s.command, 1.0f);
        EXPECT_EQ(rect().bottom, s.expected) << s.start << " by " << s.command;
        EXPECT_EQ(window().height(), s.expected);
        close();
        // The host is dropped so the next create() builds a new instance that reads the newly
        // stored height.
        host.reset();
    }
    store(trelmon::SettingValue::Page, 0);
    create();
    ASSERT_TRUE(open());
    plugin().setParameter(kCommandHeightUp, 1.0f);
    EXPECT_EQ(rect().bottom, 527) << "view mode 0 keeps its height";
}

TEST_F(EditorFixture, TheWheelScrollsThirtyPixelsANotchWithinThePanel) {
    create();
    ASSERT_TRUE(open());
    window().move({300, 200});
    idle();
    // Mouse-wheel notches arrive through effVendorSpecific with this index and value, and the
    // notch count travels in the float argument.
    auto wheel = [&](float notches) { return host->dispatch(effVendorSpecific, kWheelIndex, kWheelValue, nullptr, notches); };
    // The panel's 1093 rows minus the 500 rows shown below the toolbar: 593 is the deepest scroll.
    const int limit = 1093 - (527 - 27);
    struct Notch {
        float distance;
        int scroll;
    };
    // Starting from 35, -1 scrolls down 30 to 65 and +1 returns to 35. ±100 clamp to 0 and to the
    // limit. Half a notch moves 15. NaN and infinity leave the scroll unchanged, and -3e38 clamps
    // to the limit.
    const Notch notches[] = {{-1.0f, 65}, {1.0f, 35}, {100.0f, 0}, {-100.0f, limit}, {0.5f, limit - 15},
                             {std::numeric_limits<float>::quiet_NaN(), limit - 15},
                             {std::numeric_limits<float>::infinity(), limit - 15}, {-3.0e38f, limit}};
    for (const Notch& n : notches) {
        EXPECT_EQ(wheel(n.distance), 1);
        EXPECT_EQ(scroll(), n.scroll) << n.distance;
    }
    idle();
    EXPECT_EQ(shownAt(10, 526).second, limit + 526) << "the last root row is the panel's last";
    window().move({300, 5});  // over the toolbar's rows: nothing there takes the wheel
    idle();
    // Over the toolbar rows nothing takes the wheel, so the call answers 0.
    EXPECT_EQ(wheel(-1.0f), 0);
}

namespace {
// A component that takes presses, like a knob.
class PressTaker : public AComponent {
public:
    void paint(CDrawContext*, int, int) override {}
    // Taking the press is what stops the background from starting its own drag. The counters show
    // which component received the drag and how often idle reached it.
    bool onMouseDown(int, int, long) override { return true; }
    bool onMouseDrag(int, int) override {
        ++drags;
        return true;
    }
    void onIdle() override { ++idles; }
    int drags = 0;
    int idles = 0;
};
}  // namespace

TEST_F(EditorFixture, DraggingTheBackgroundScrollsButDraggingAControlDoesNot) {
    create();
    ASSERT_TRUE(open());
    auto* knob = new PressTaker;
    knob->setBounds(0, 35, 100, 100);  // root rows 35 to 135: window rows 27 to 127
    editor().rootPanel()->add(knob);

    window().press({620, 300});  // no jack, control or hanging cord there
    window().move({620, 250});
    window().release({620, 250});
    idle();
    // Dragging from row 300 to row 250 moves the content with the pointer: 35 + 50 = 85.
    EXPECT_EQ(scroll(), 85) << "the background follows the pointer";

    editor().frameView()->scrollTo(35);
    // Window row 60 maps to root row 35 + 60 - 27 = 68, inside the knob's rows 35 to 135. The drag
    // therefore goes to the knob and the scroll stays put.
    window().press({50, 60});
    window().move({50, 20});
    window().release({50, 20});
    idle();
    EXPECT_EQ(scroll(), 35);
    EXPECT_EQ(knob->drags, 1);

    // While a cord is dragged, a pointer over the toolbar's rows scrolls up by 10 each pass.
    editor().rootPanel()->setAutoScroll(true);
    window().press({620, 300});  // no jack, control or hanging cord there
    window().move({620, 10});
    window().move({620, 11});
    window().release({620, 11});
    idle();
    // The drag from 300 to 11 scrolls by 289. One idle pass with the pointer over the toolbar rows
    // then takes away 10.
    EXPECT_EQ(scroll(), 35 + 289 - 10);
}

TEST_F(EditorFixture, IdleWorkRunsAtMostEveryFiftyMillisecondsAndAPendingResizeAtOnce) {
    vsthost::HostOptions options;
    options.vendor = "FXpansion Audio";
    create(options);
    ASSERT_TRUE(open());
    EXPECT_EQ(rect().bottom, 1120) << "that host opens the window tall first";
    auto* probe = new PressTaker;
    editor().rootPanel()->add(probe);
    idle(0);
    // idle(0) advances no time, yet the pending resize still happens on this pass.
    EXPECT_EQ(rect().bottom, 527) << "the first idle call gives the window its real height";
    const int before = probe->idles;
    // Twelve passes of 10 ms cover 120 ms. Only the passes at 50 ms and 100 ms run idle work.
    for (int i = 0; i < 12; ++i) idle(10);
    EXPECT_EQ(probe->idles - before, 2);
}

TEST_F(EditorFixture, ImageLineHostGetsTheContentTwentyFiveRowsLower) {
    vsthost::HostOptions options;
    options.vendor = "Image-Line";
    create(options);
    ASSERT_TRUE(open());
    EXPECT_EQ(rect().bottom, 527 + 25);
    // For this host everything moves 25 rows down: window row 52 shows what row 27 shows
    // elsewhere, which is bitmap row 35 + 27.
    EXPECT_EQ(shownAt(400, 25 + 27).second, 35 + 27);
}

TEST_F(EditorFixture, CloseKeepsViewModeAndCustomHeightForTheNextOpenAndTheSettings) {
    create();
    ASSERT_TRUE(open());
    // Three steps of 10 from the default 527 give 557. Closing must write both that height and
    // page 2.
    for (int i = 0; i < 3; ++i) plugin().setParameter(kCommandHeightUp, 1.0f);
    close();
    EXPECT_EQ(parent.child(), nullptr);
    // page starts at 9, outside the valid pages, so a read that fails to fill it cannot pass the
    // check by chance.
    std::uint32_t height = 0, page = 9;
    EXPECT_EQ(trelmon::readSettingDword(trelmon::SettingValue::Height, 0, height), 0);
    EXPECT_EQ(trelmon::readSettingDword(trelmon::SettingValue::Page, 0, page), 0);
    EXPECT_EQ(height, 557u);
    EXPECT_EQ(page, 2u);
    ASSERT_TRUE(open());
    EXPECT_EQ(rect().bottom, 557);
    EXPECT_EQ(window().height(), 557);
}

TEST_F(EditorFixture, TheSkinCommandWhileClosedIsStoredAndShownAtTheNextOpen) {
    create();
    // The editor is not open yet. The command must still be stored as skin 2 and used by the next
    // open.
    plugin().setParameter(kCommandSkin, 2.0f);
    std::uint32_t skin = 0;
    EXPECT_EQ(trelmon::readSettingDword(trelmon::SettingValue::Skin, 0, skin), 0);
    EXPECT_EQ(skin, 2u);
    ASSERT_TRUE(open());
    EXPECT_EQ(shownAt(400, 100).first, 2);
    plugin().setParameter(kCommandSkin, 1.0f);
    idle();
    EXPECT_EQ(shownAt(400, 100).first, 1);
    // A negative skin must fall back to skin 0 on screen.
    plugin().setParameter(kCommandSkin, -4.0f);
    idle();
    EXPECT_EQ(shownAt(400, 100).first, 0) << "a skin outside 0 to 2 shows skin 0";
}

TEST_F(EditorFixture, ChangesOffTheGuiThreadReachTheReceptorsOnTheNextIdlePass) {
    create();
    ASSERT_TRUE(open());
    testsupport::RecordingReceptor receptor;
    editor().guiInterface()->registerReceptor(ParamId::CoarseTuneOsc2, &receptor);
    editor().guiInterface()->registerReceptor(kCommandCordMagnet, &receptor);
    std::thread other([&] {
        plugin().setParameter(ParamId::CoarseTuneOsc2, 0.25f);
        plugin().setParameter(ParamId::CoarseTuneOsc2, 0.75f);
        plugin().setParameter(kCommandCordMagnet, 1.0f);
    });
    other.join();
    // Changes set off the GUI thread are held until idle. Repeated changes to one id collapse to
    // the latest value, so CoarseTuneOsc2 is reported once at 0.75.
    EXPECT_TRUE(receptor.changes.empty());
    idle(0);
    ASSERT_EQ(receptor.changes.size(), 2u) << "the latest value of each id, once";
    EXPECT_EQ(receptor.changes[0].id, ParamId::CoarseTuneOsc2);
    EXPECT_FLOAT_EQ(receptor.changes[0].value, 0.75f);
    EXPECT_FALSE(editor().rootPanel()->cordMagnet());
    // A change made on the GUI thread reaches the receptor immediately, without an idle pass.
    plugin().setParameter(ParamId::CoarseTuneOsc2, 0.5f);  // on the GUI thread: at once
    ASSERT_EQ(receptor.changes.size(), 3u);
    EXPECT_FLOAT_EQ(receptor.changes[2].value, 0.5f);
    editor().guiInterface()->unregisterReceptor(ParamId::CoarseTuneOsc2, &receptor);
    editor().guiInterface()->unregisterReceptor(kCommandCordMagnet, &receptor);
}

TEST_F(EditorFixture, NotesPlayedOnAnotherThreadReachTheKeyboardOnIdle) {
    struct Keys : KeybNoteListener {
        void noteOn(int note) override { on.push_back(note); }
        void noteOff(int note) override { off.push_back(note); }
        std::vector<int> on, off;
    } keys;
    create();
    ASSERT_TRUE(open());
    editor().guiInterface()->setKeyboardNoteListener(&keys);
    std::thread audio([&] {
        plugin().playNote(60, 100, 0);
        plugin().playNote(64, 100, 0);
        // Note 200 is out of range, so only 60 and 64 reach the keyboard.
        plugin().playNote(200, 100, 0);  // no such key
    });
    audio.join();
    idle(0);
    EXPECT_EQ(keys.on, (std::vector<int>{60, 64}));
    // Note -1 is expected to release every held key, giving note-offs for 60 and 64.
    plugin().playNote(-1, 0, 0);
    idle(0);
    EXPECT_EQ(keys.off, (std::vector<int>{60, 64}));
    editor().guiInterface()->setKeyboardNoteListener(nullptr);
}

TEST_F(EditorFixture, AnEditorDestroyedWhileOpenTakesItsWindowDown) {
    create();
    ASSERT_TRUE(open());
    // Closing the host destroys the editor while it is open, and its window must go with it.
    host->close();
    EXPECT_EQ(parent.child(), nullptr);
}

TEST_F(EditorFixture, KnobModeIsLinearForTheListedHostsAndTheHostsChoiceOtherwise) {
    struct Host {
        const char* vendor;
        int code;
        int knobMode;
    };
    const Host hosts[] = {{"Logic Pro", 6, 2}, {"FXpansion Audio Ltd", 4, 2}, {"ProTools", 2, 2}, {"Trelmon Test Host", 0, 1}};
    for (const Host& h : hosts) {
        vsthost::HostOptions options;
        options.vendor = h.vendor;
        create(options);
        // The host requests knob mode 1. The listed vendors are expected to get mode 2 regardless,
        // and any other host keeps its choice.
        host->dispatch(effSetEditKnobMode, 0, 1);
        TrelmonInterface adaptor(plugin());
        EXPECT_EQ(adaptor.getHostCode(), h.code) << h.vendor;
        EXPECT_EQ(adaptor.getKnobMode(), h.knobMode) << h.vendor;
        host.reset();
    }
}

TEST_F(EditorFixture, ParameterChangesMarkThePresetModifiedExceptPitchBendAndTheCommands) {
    struct Marks : TrelmonPresetModifListener {
        void presetModified() override { ++modified; }
        void presetUnmodified() override { ++unmodified; }
        int modified = 0, unmodified = 0;
    } marks;
    create();
    ASSERT_TRUE(open());
    editor().guiInterface()->setPresetModifListener(&marks);
    plugin().setParameter(ParamId::CoarseTuneOsc2, 0.3f);
    plugin().setParameter(ParamId::PitchBendWheel, 0.3f);
    plugin().setParameter(kCommandCordMagnet, 1.0f);
    // Only the CoarseTuneOsc2 change marks the preset modified. Pitch bend and the cord-magnet
    // command do not.
    EXPECT_EQ(marks.modified, 1);
    editor().guiInterface()->setPresetModifListener(nullptr);
}

}  // namespace trelmon
