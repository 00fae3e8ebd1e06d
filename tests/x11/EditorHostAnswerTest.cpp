// [TrelmonvEditor] hosts that do something to the editor in their answer to one of its calls:
// the request for idle time while a cord, a knob or a fader is dragged or a toolbar button held,
// the window size a toolbar button asks for, the display update after a preset chosen in the
// browse menu or deleted after a yes, and the edit brackets and automation of a knob, a fader or a
// toolbar button. The host closes the editor, closes and reopens it, idles and then closes it, or
// idles it again (once with a second button going down). Whatever it does, the gesture ends as a
// release does, nothing the close freed is touched, nothing is left behind, the edit brackets
// close and the requests for idle time never nest. The plug-in is built into the test, its editor
// opens in an X11 window, and the pointer is the X server's, worked from another thread while the
// editor holds the test's thread.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "AFrame.h"
#include "AudioEffect.h"
#include "CTrelmonv.h"
#include "CableConnectionManager.h"
#include "CableParameters.h"
#include "EditorTestSupport.h"
#include "PanelLayout.h"
#include "ParameterIds.h"
#include "PluginEntry.h"
#include "PopupMenu.h"
#include "TestSupport.h"
#include "TrelmonvEditor.h"

// Last: Xlib's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace trelmon {

namespace {

// The editor's call in whose answer the host acts.
enum class HostCall { Idle, SizeWindow, UpdateDisplay, BeginEdit, Automate, EndEdit };
enum class HostAnswer { Close, CloseAndReopen, IdleThenClose, IdleAgain, IdleAgainWithSecondButton };
enum class Gesture {
    DragCord,
    DragKnob,
    DragFader,
    HoldHeightButton,     // the toolbar's height step up, held where it was pressed
    ClickHeightButton,    // the same, clicked: the window grows at once
    ClickViewModeButton,  // view mode 0: the window changes on the next idle pass
    ClickMagnetButton,    // the cord magnet, an on/off button
    ChoosePreset,         // "Round" of the factory bank in the browse menu
    DeletePresetSayingYes,
};

// The host: it answers the version and counts edit brackets and requests for idle time; in its
// answer to the row's call it does what the row says, once. A request for idle time counts only
// once the pointer has reached the end of its path; the other calls from the start of the gesture.
struct ScriptedHost {
    HostCall call = HostCall::Idle;
    HostAnswer answer = HostAnswer::Close;
    AEffect* effect = nullptr;
    void* parent = nullptr;
    Display* input = nullptr;  // the host's own connection, for the second button
    std::atomic<bool> armed{false};
    std::atomic<bool> arrived{false};
    std::atomic<bool> acted{false};
    int answering = 0;
    int deepest = 0;
    int beginEdits = 0;
    int endEdits = 0;

    void startRow(HostCall rowCall, HostAnswer rowAnswer) {
        call = rowCall;
        answer = rowAnswer;
        armed = arrived = acted = false;
        answering = deepest = beginEdits = endEdits = 0;
    }
    VstIntPtr dispatch(VstInt32 opcode, void* ptr = nullptr) { return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f); }
    void answerIdle();
    void answerCall(HostCall made);
};

ScriptedHost* gHost = nullptr;

void ScriptedHost::answerIdle() {
    ++answering;
    deepest = std::max(deepest, answering);
    const bool now = call == HostCall::Idle && !acted && arrived.load();
    switch (answer) {
    case HostAnswer::IdleAgain:
        if (call == HostCall::Idle) dispatch(effEditIdle);
        break;
    case HostAnswer::IdleAgainWithSecondButton:
        if (now) {
            // The middle button: the press reaches the editor's connection before the idle pass
            // that follows looks, and that pass is past the editor's 50 ms gate.
            XTestFakeButtonEvent(input, 2, True, CurrentTime);
            XSync(input, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        if (call == HostCall::Idle) dispatch(effEditIdle);
        break;
    default:
        if (now) answerCall(HostCall::Idle);
        break;
    }
    if (now) acted = true;
    --answering;
}

void ScriptedHost::answerCall(HostCall made) {
    if (made != call || acted || !armed) return;
    acted = true;
    switch (answer) {
    case HostAnswer::Close:
        dispatch(effEditClose);
        break;
    case HostAnswer::CloseAndReopen:
        dispatch(effEditClose);
        dispatch(effEditOpen, parent);
        break;
    case HostAnswer::IdleThenClose:
        dispatch(effEditIdle);
        dispatch(effEditClose);
        break;
    default:
        break;
    }
}

VstIntPtr scriptedCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterBeginEdit:
        ++gHost->beginEdits;
        gHost->answerCall(HostCall::BeginEdit);
        return 1;
    case audioMasterEndEdit:
        ++gHost->endEdits;
        gHost->answerCall(HostCall::EndEdit);
        return 1;
    case audioMasterAutomate:
        gHost->answerCall(HostCall::Automate);
        return 0;
    case audioMasterSizeWindow:
        gHost->answerCall(HostCall::SizeWindow);
        return 1;
    case audioMasterUpdateDisplay:
        gHost->answerCall(HostCall::UpdateDisplay);
        return 1;
    case audioMasterIdle:
        gHost->answerIdle();
        return 0;
    default:
        return 0;
    }
}

// The middle of a widget of the synthesizer panel in the editor's window, in view mode 2 at the
// default height: the panel starts at root row 53, the root shows from row 35 under the 27-row
// toolbar.
CPoint widgetCentre(int parameter) {
    constexpr int kPanelToWindow = 53 - 35 + 27;
    for (const layout::WidgetPlace& place : layout::widgets) {
        if (place.panel != layout::PanelId::Synth || place.id != parameter) continue;
        if (place.kind == layout::WidgetKind::Knob) {
            const auto& skin = layout::knobSkins[static_cast<std::size_t>(place.skin)];
            return {place.x + skin.frameWidth / 2, place.y + kPanelToWindow + skin.frameHeight / 2};
        }
        const auto& skin = layout::sliderSkins[static_cast<std::size_t>(place.skin)];
        return {place.x + skin.width / 2, place.y + kPanelToWindow + skin.height / 2};
    }
    return {};
}

struct DragPath {
    CPoint from;
    CPoint to;
};

// Where a gesture presses and where it lets go; a click lets go where it pressed.
DragPath pathOf(Gesture gesture) {
    switch (gesture) {
    case Gesture::DragCord:
        return {{411, 155}, {812, 306}};  // oscillator 3's TRI output to the mixer's IN1
    case Gesture::DragKnob: {
        const CPoint knob = widgetCentre(ParamId::AmountExternalAudio);
        return {knob, {knob.x, knob.y - 60}};
    }
    case Gesture::DragFader: {
        const CPoint fader = widgetCentre(ParamId::AmountFm1Osc1);
        return {fader, {fader.x, fader.y + 25}};
    }
    case Gesture::HoldHeightButton:
    case Gesture::ClickHeightButton:
        return {{909, 8}, {909, 8}};
    case Gesture::ClickViewModeButton:
        return {{807, 13}, {807, 13}};
    case Gesture::ClickMagnetButton:
        return {{776, 13}, {776, 13}};
    case Gesture::ChoosePreset:
    case Gesture::DeletePresetSayingYes:
        return {{97, 13}, {97, 13}};  // the browse menu
    }
    return {};
}

bool isDrag(Gesture gesture) {
    return gesture == Gesture::DragCord || gesture == Gesture::DragKnob || gesture == Gesture::DragFader ||
           gesture == Gesture::HoldHeightButton;
}

// The store: "Factory" with "Basses" ("Deep", "Round") and "Leads" ("Saw"), and "User" with
// "Leads" ("Mine", "Yours"), whose "Mine" is the current preset when each row starts.
std::vector<testsupport::StoreBank> store() {
    return {
        {"Factory", true, {{"Basses", {{"Deep", ""}, {"Round", ""}}}, {"Leads", {{"Saw", ""}}}}},
        {"User", false, {{"Leads", {{"Mine", ""}, {"Yours", ""}}}}},
    };
}

// Each level of the browse menu that the gesture goes through: its entries and the one taken.
using MenuLevels = std::vector<std::pair<std::vector<std::string>, int>>;
const std::vector<std::string> kBanks{"Factory", "-", "User", "-", "All", "-", "New bank ..."};

MenuLevels menuLevelsOf(Gesture gesture) {
    if (gesture == Gesture::ChoosePreset) return {{kBanks, 0}, {{"Basses", "Leads"}, 0}, {{"Deep", "Round"}, 1}};
    if (gesture == Gesture::DeletePresetSayingYes)
        return {{kBanks, 2},
                {{"Leads", "-", "New subbank ..."}, 0},
                {{"Mine", "Yours", "-", "New preset ...", "-", "Delete preset \"Mine\""}, 5}};
    return {};
}

// Works the browse menu from the user's connections while the editor holds its thread in it: over
// the entry of each level as its menu window comes, then a click on the last.
bool workMenu(Display* display, xcb_connection_t* menus, std::set<std::uint32_t>& known, const MenuLevels& levels) {
    for (const auto& [entries, entry] : levels) {
        const xcb_window_t window = testsupport::waitForMenuWindow(menus, known);
        if (!window) return false;
        known.insert(window);
        xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(menus, xcb_get_geometry(menus, window), nullptr);
        if (!g) return false;
        const CRect r = gui::MenuLayout(entries, 0, gui::menuTextWidth).entryRect(entry);
        XTestFakeMotionEvent(display, -1, g->x + r.left + 10, g->y + r.top + 9, CurrentTime);
        XSync(display, False);
        std::free(g);
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
    }
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    return true;
}

struct AnswerCase {
    const char* what;
    HostCall call;
    HostAnswer answer;
    Gesture gesture;
};

// The delete row comes last: the preset it deletes is gone for the rows after it.
constexpr AnswerCase kAnswerCases[] = {
    {"closes the editor for idle time during a cord drag", HostCall::Idle, HostAnswer::Close, Gesture::DragCord},
    {"closes the editor for idle time during a knob drag", HostCall::Idle, HostAnswer::Close, Gesture::DragKnob},
    {"closes and reopens it for idle time during a fader drag", HostCall::Idle, HostAnswer::CloseAndReopen, Gesture::DragFader},
    {"idles, then closes it for idle time during a knob drag", HostCall::Idle, HostAnswer::IdleThenClose, Gesture::DragKnob},
    {"closes it for idle time while a toolbar button is held", HostCall::Idle, HostAnswer::Close, Gesture::HoldHeightButton},
    {"idles it again in every answer for idle time", HostCall::Idle, HostAnswer::IdleAgain, Gesture::DragCord},
    {"idles it again while a second button goes down", HostCall::Idle, HostAnswer::IdleAgainWithSecondButton, Gesture::DragCord},
    {"closes it for the size the height button asks", HostCall::SizeWindow, HostAnswer::Close, Gesture::ClickHeightButton},
    {"closes and reopens it for the size a view mode asks", HostCall::SizeWindow, HostAnswer::CloseAndReopen,
     Gesture::ClickViewModeButton},
    {"closes it for the display update of a preset chosen in the menu", HostCall::UpdateDisplay, HostAnswer::Close,
     Gesture::ChoosePreset},
    {"closes it for the knob's begin edit", HostCall::BeginEdit, HostAnswer::Close, Gesture::DragKnob},
    {"closes and reopens it for the knob's automation", HostCall::Automate, HostAnswer::CloseAndReopen, Gesture::DragKnob},
    {"closes it for the knob's end edit", HostCall::EndEdit, HostAnswer::Close, Gesture::DragKnob},
    {"closes and reopens it for the fader's begin edit", HostCall::BeginEdit, HostAnswer::CloseAndReopen, Gesture::DragFader},
    {"closes it for the fader's automation", HostCall::Automate, HostAnswer::Close, Gesture::DragFader},
    {"closes and reopens it for the fader's end edit", HostCall::EndEdit, HostAnswer::CloseAndReopen, Gesture::DragFader},
    {"closes it for a toolbar button's begin edit", HostCall::BeginEdit, HostAnswer::Close, Gesture::HoldHeightButton},
    {"closes and reopens it for a toolbar button's end edit", HostCall::EndEdit, HostAnswer::CloseAndReopen,
     Gesture::ClickMagnetButton},
    {"closes and reopens it for the display update of a preset deleted after a yes", HostCall::UpdateDisplay,
     HostAnswer::CloseAndReopen, Gesture::DeletePresetSayingYes},
};

}  // namespace

TEST(HostAnswers, WhateverTheHostDoesInItsAnswerTheGestureEndsAndNothingFreedIsTouched) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::ScopedRegistry registry(store());
    registry.answerBoxes(1);  // every question is answered yes
    testsupport::X11TestWindow parent(920, 1120);
    ASSERT_TRUE(parent.isValid());
    Display* input = XOpenDisplay(nullptr);
    ASSERT_NE(input, nullptr);
    Window child = 0;
    int originX = 0, originY = 0;
    XTranslateCoordinates(input, static_cast<Window>(parent.id()), DefaultRootWindow(input), 0, 0, &originX, &originY, &child);
    ScriptedHost host;
    host.parent = parent.parentHandle();
    host.input = input;
    gHost = &host;
    AudioEffect* plugin = createEffectInstance(&scriptedCallback);
    ASSERT_NE(plugin, nullptr);
    host.effect = plugin->getAeffect();
    auto& instrument = *static_cast<CTrelmonv*>(plugin);
    TrelmonvEditor& editor = *instrument.trelmonvEditor();
    const auto idlePasses = [&](int passes) {
        for (int i = 0; i < passes; ++i) {
            parent.sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            host.dispatch(effEditIdle);
        }
    };

    for (const AnswerCase& c : kAnswerCases) {
        SCOPED_TRACE(c.what);
        host.startRow(c.call, c.answer);
        plugin->setParameter(ParamId::InAudio1Mixer, kCablePreWired);
        ASSERT_EQ(instrument.selectPreset(1, 0, 0), 0);  // User / Leads / Mine
        ASSERT_EQ(host.dispatch(effEditOpen, parent.parentHandle()), 1);
        idlePasses(3);
        const int userPresets = instrument.getPresetCount(1, 0);

        // The user presses, moves along the path in small steps and rests at its end, where a host
        // that answers a request for idle time acts; the buttons are let go a little later. A menu
        // is worked entry by entry. The editor holds this thread from the idle pass that meets the
        // press until the gesture ends: closing hosts end it themselves, the others when the
        // buttons change.
        const DragPath path = pathOf(c.gesture);
        std::atomic<bool> done{false};
        host.armed = true;
        std::thread user([&] {
            Display* display = XOpenDisplay(nullptr);
            xcb_connection_t* menus = xcb_connect(nullptr, nullptr);
            if (!display || xcb_connection_has_error(menus)) {
                if (display) XCloseDisplay(display);
                xcb_disconnect(menus);
                done = true;
                return;
            }
            std::set<std::uint32_t> knownMenus = testsupport::menuWindowsOn(menus);
            const auto moveTo = [display](int x, int y) {
                XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
                XSync(display, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            };
            moveTo(originX + path.from.x, originY + path.from.y);
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(isDrag(c.gesture) ? 150 : 60));
            if (isDrag(c.gesture)) {
                for (int step = 1; step <= 12; ++step)
                    moveTo(originX + path.from.x + (path.to.x - path.from.x) * step / 12,
                           originY + path.from.y + (path.to.y - path.from.y) * step / 12);
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                host.arrived = true;
                // A host that answers the idle time acts now; an end edit comes with the release.
                const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (c.call == HostCall::Idle && !host.acted && std::chrono::steady_clock::now() < deadline)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                std::this_thread::sleep_for(std::chrono::milliseconds(200));
            }
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            if (c.answer == HostAnswer::IdleAgainWithSecondButton) XTestFakeButtonEvent(display, 2, False, CurrentTime);
            XSync(display, False);
            const MenuLevels levels = menuLevelsOf(c.gesture);
            if (!levels.empty()) workMenu(display, menus, knownMenus, levels);
            xcb_disconnect(menus);
            XCloseDisplay(display);
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while ((!done || !host.acted) && std::chrono::steady_clock::now() < deadline) idlePasses(1);
        user.join();
        idlePasses(3);

        EXPECT_TRUE(host.acted) << "the gesture never made the host's call";
        EXPECT_LE(host.deepest, 1) << "a request for idle time came while one was answered";
        if (isDrag(c.gesture) && c.gesture != Gesture::DragCord) {
            EXPECT_GT(host.beginEdits, 0) << "the press missed the widget";
        }
        EXPECT_EQ(host.beginEdits, host.endEdits) << "an edit bracket was left open";
        const bool closed = c.answer == HostAnswer::Close || c.answer == HostAnswer::IdleThenClose;
        EXPECT_EQ(editor.frameView() == nullptr, closed);
        parent.sync();
        EXPECT_EQ(parent.children().size(), closed ? 0u : 1u) << "the editor's window is left behind, or missing";
        if (!closed && editor.frameView()) {
            EXPECT_FALSE(editor.frameView()->isDragging());
            EXPECT_FALSE(editor.frameView()->isAutoScroll());
            EXPECT_FALSE(editor.connectionManager()->isDragging());
        }
        // Whoever ends the gesture, it ends as a release where the pointer last was: there the
        // cord lands, and what the menu chose is done.
        if (c.gesture == Gesture::DragCord) {
            EXPECT_EQ(plugin->getParameter(ParamId::InAudio1Mixer), static_cast<float>(OUTPUT_TRIANGLE_OSC3))
                << "the cord did not land on the mixer's input";
        }
        if (c.gesture == Gesture::ChoosePreset) {
            EXPECT_EQ(instrument.getCurrentBank(), 0);
            EXPECT_EQ(instrument.getCurrentPreset(), 1) << "\"Round\" was not loaded";
        }
        if (c.gesture == Gesture::DeletePresetSayingYes) {
            EXPECT_EQ(instrument.getPresetCount(1, 0), userPresets - 1) << "\"Mine\" was not deleted";
        }
        host.dispatch(effEditClose);
    }

    host.dispatch(effClose);
    gHost = nullptr;
    XCloseDisplay(input);
}

}  // namespace trelmon
