// [TrelmonvEditor] hosts whose answer to the editor's request for idle time, while a cord, a knob
// or a fader is dragged or a toolbar button held, does something to the editor: closes it, closes
// and reopens it, idles and then closes it, or idles it again (once with a second button going
// down). The drag ends, nothing the close freed is touched, nothing is left behind and the
// requests never nest. The plug-in is built into the test, its editor opens in an X11 window, and
// the pointer is the X server's, moved from another thread while the drag holds the test's thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "AFrame.h"
#include "AudioEffect.h"
#include "CTrelmonv.h"
#include "CableConnectionManager.h"
#include "CableParameters.h"
#include "EditorTestSupport.h"
#include "PanelLayout.h"
#include "ParameterIds.h"
#include "PluginEntry.h"
#include "TestSupport.h"
#include "TrelmonvEditor.h"

// Last: Xlib's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace trelmon {

namespace {

enum class HostAnswer { Close, CloseAndReopen, IdleThenClose, IdleAgain, IdleAgainWithSecondButton };
enum class Dragged { Cord, Knob, Fader, ToolbarButton };

// The host: it answers the version and counts edit brackets; its answer to a request for idle
// time does what the row says, once the pointer has reached the end of its path.
struct ScriptedHost {
    HostAnswer answer = HostAnswer::Close;
    AEffect* effect = nullptr;
    void* parent = nullptr;
    Display* input = nullptr;  // the host's own connection, for the second button
    std::atomic<bool> arrived{false};
    std::atomic<bool> acted{false};
    int idleRequests = 0;
    int answering = 0;
    int deepest = 0;
    int beginEdits = 0;
    int endEdits = 0;

    void startRow(HostAnswer rowAnswer) {
        answer = rowAnswer;
        arrived = false;
        acted = false;
        idleRequests = answering = deepest = beginEdits = endEdits = 0;
    }
    VstIntPtr dispatch(VstInt32 opcode, void* ptr = nullptr) { return effect->dispatcher(effect, opcode, 0, 0, ptr, 0.0f); }
    void answerIdle();
};

ScriptedHost* gHost = nullptr;

void ScriptedHost::answerIdle() {
    ++idleRequests;
    ++answering;
    deepest = std::max(deepest, answering);
    const bool now = !acted && arrived.load();
    switch (answer) {
    case HostAnswer::Close:
        if (now) dispatch(effEditClose);
        break;
    case HostAnswer::CloseAndReopen:
        if (now) {
            dispatch(effEditClose);
            dispatch(effEditOpen, parent);
        }
        break;
    case HostAnswer::IdleThenClose:
        if (now) {
            dispatch(effEditIdle);
            dispatch(effEditClose);
        }
        break;
    case HostAnswer::IdleAgain:
        dispatch(effEditIdle);
        break;
    case HostAnswer::IdleAgainWithSecondButton:
        if (now) {
            // The middle button: the press reaches the editor's connection before the idle pass
            // that follows looks, and that pass is past the editor's 50 ms gate.
            XTestFakeButtonEvent(input, 2, True, CurrentTime);
            XSync(input, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
        }
        dispatch(effEditIdle);
        break;
    }
    if (now) acted = true;
    --answering;
}

VstIntPtr scriptedCallback(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    switch (opcode) {
    case audioMasterVersion:
        return 2400;
    case audioMasterBeginEdit:
        ++gHost->beginEdits;
        return 1;
    case audioMasterEndEdit:
        ++gHost->endEdits;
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

DragPath pathOf(Dragged dragged) {
    switch (dragged) {
    case Dragged::Cord:
        return {{411, 155}, {812, 306}};  // oscillator 3's TRI output to the mixer's IN1
    case Dragged::Knob: {
        const CPoint knob = widgetCentre(ParamId::AmountExternalAudio);
        return {knob, {knob.x, knob.y - 60}};
    }
    case Dragged::Fader: {
        const CPoint fader = widgetCentre(ParamId::AmountFm1Osc1);
        return {fader, {fader.x, fader.y + 25}};
    }
    case Dragged::ToolbarButton:
        return {{909, 8}, {909, 8}};  // the toolbar's height step up, held where it was pressed
    }
    return {};
}

struct IdleCase {
    const char* what;
    HostAnswer answer;
    Dragged dragged;
};

constexpr IdleCase kIdleCases[] = {
    {"closes the editor during a cord drag", HostAnswer::Close, Dragged::Cord},
    {"closes the editor during a knob drag", HostAnswer::Close, Dragged::Knob},
    {"closes and reopens it during a fader drag", HostAnswer::CloseAndReopen, Dragged::Fader},
    {"idles, then closes it during a knob drag", HostAnswer::IdleThenClose, Dragged::Knob},
    {"closes it while a toolbar button is held", HostAnswer::Close, Dragged::ToolbarButton},
    {"idles it again in every answer", HostAnswer::IdleAgain, Dragged::Cord},
    {"idles it again while a second button goes down", HostAnswer::IdleAgainWithSecondButton, Dragged::Cord},
};

}  // namespace

TEST(HostIdleAnswers, WhateverTheHostDoesTheDragEndsAndNothingFreedIsTouched) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::ScopedRegistry registry;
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
    TrelmonvEditor& editor = *static_cast<CTrelmonv*>(plugin)->trelmonvEditor();
    const auto idlePasses = [&](int passes) {
        for (int i = 0; i < passes; ++i) {
            parent.sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            host.dispatch(effEditIdle);
        }
    };

    for (const IdleCase& c : kIdleCases) {
        SCOPED_TRACE(c.what);
        host.startRow(c.answer);
        plugin->setParameter(ParamId::InAudio1Mixer, kCablePreWired);
        ASSERT_EQ(host.dispatch(effEditOpen, parent.parentHandle()), 1);
        idlePasses(3);

        // The user presses, moves along the path in small steps and rests at its end, where the
        // host acts; the buttons are let go a little later. The drag holds this thread from the
        // idle pass that meets the press until it ends: closing hosts end it themselves, the
        // others when the buttons change.
        const DragPath path = pathOf(c.dragged);
        std::atomic<bool> done{false};
        std::thread user([&] {
            Display* display = XOpenDisplay(nullptr);
            if (!display) {
                done = true;
                return;
            }
            const auto moveTo = [display](int x, int y) {
                XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
                XSync(display, False);
                std::this_thread::sleep_for(std::chrono::milliseconds(15));
            };
            moveTo(originX + path.from.x, originY + path.from.y);
            XTestFakeButtonEvent(display, 1, True, CurrentTime);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            for (int step = 1; step <= 12; ++step)
                moveTo(originX + path.from.x + (path.to.x - path.from.x) * step / 12,
                       originY + path.from.y + (path.to.y - path.from.y) * step / 12);
            std::this_thread::sleep_for(std::chrono::milliseconds(150));
            host.arrived = true;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!host.acted && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            XTestFakeButtonEvent(display, 1, False, CurrentTime);
            if (c.answer == HostAnswer::IdleAgainWithSecondButton) XTestFakeButtonEvent(display, 2, False, CurrentTime);
            XSync(display, False);
            XCloseDisplay(display);
            done = true;
        });
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done && std::chrono::steady_clock::now() < deadline) idlePasses(1);
        user.join();
        idlePasses(3);

        EXPECT_TRUE(host.acted) << "no drag asked for idle time";
        EXPECT_EQ(host.deepest, 1) << "a request for idle time came while one was answered";
        if (c.dragged != Dragged::Cord) {
            EXPECT_GT(host.beginEdits, 0) << "the press missed the widget";
        }
        EXPECT_EQ(host.beginEdits, host.endEdits) << "an edit bracket was left open";
        const bool closed = c.answer == HostAnswer::Close || c.answer == HostAnswer::IdleThenClose;
        EXPECT_EQ(editor.frameView() == nullptr, closed);
        parent.sync();
        EXPECT_EQ(parent.children().size(), closed ? 0u : 1u) << "the editor's window is left behind, or missing";
        if (!closed) {
            EXPECT_FALSE(editor.frameView()->isDragging());
            EXPECT_FALSE(editor.frameView()->isAutoScroll());
            EXPECT_FALSE(editor.connectionManager()->isDragging());
        }
        // Whoever ends the drag, it ends as a release where the pointer last was: there the cord
        // lands.
        if (c.dragged == Dragged::Cord) {
            EXPECT_EQ(plugin->getParameter(ParamId::InAudio1Mixer), static_cast<float>(OUTPUT_TRIANGLE_OSC3))
                << "the cord did not land on the mixer's input";
        }
        host.dispatch(effEditClose);
    }

    host.dispatch(effClose);
    gHost = nullptr;
    XCloseDisplay(input);
}

}  // namespace trelmon
