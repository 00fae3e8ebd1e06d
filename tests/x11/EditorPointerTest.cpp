// [TrelmonvEditor] the pointer that leaves the editor's X11 window in one move, into the host's
// window: the value popup it rested on hides and the cords stop making way for it. The plug-in is
// built into the test; the pointer is the X server's.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "APanel.h"
#include "EditorTestSupport.h"
#include "InProcessPlugin.h"
#include "ParameterIds.h"
#include "TrelmonPanel.h"

// Last: Xlib's macros would clash with names above.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace trelmon {

TEST(EditorPointer, LeavingTheWindowHidesTheValuePopupAndTheCordsForgetThePointer) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::ScopedRegistry registry;
    testsupport::X11TestWindow parent(920, 1120);
    ASSERT_TRUE(parent.isValid());
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    auto host = testsupport::createInProcess();
    ASSERT_TRUE(host);
    TrelmonvEditor& editor = *testsupport::pluginObject(*host).trelmonvEditor();
    ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, parent.parentHandle()), 1);
    const auto idleFor = [&](std::chrono::milliseconds time) {
        const auto end = std::chrono::steady_clock::now() + time;
        while (std::chrono::steady_clock::now() < end) {
            parent.sync();
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            host->dispatch(effEditIdle);
        }
    };
    idleFor(std::chrono::milliseconds(200));
    Window child = 0;
    int originX = 0, originY = 0;
    XTranslateCoordinates(display, static_cast<Window>(parent.id()), DefaultRootWindow(display), 0, 0, &originX, &originY, &child);
    const auto moveTo = [&](int x, int y) {
        XTestFakeMotionEvent(display, -1, originX + x, originY + y, CurrentTime);
        XSync(display, False);
    };

    // Oscillator 3's FM1 fader, which lies among cords, shows its value after a second's rest.
    moveTo(353, 249);
    idleFor(std::chrono::milliseconds(1400));
    ASSERT_NE(editor.rootPanel()->currentPopup(), nullptr) << "no value popup to start from";
    const CablePhysicsParams& cords = editor.rootPanel()->cords().params();
    ASSERT_TRUE(CRect(0, 0, 920, 1093).pointInside({static_cast<int>(cords.pointerX), static_cast<int>(cords.pointerY)}));

    // In one move into the host's window below the editor.
    moveTo(460, 900);
    idleFor(std::chrono::milliseconds(300));
    EXPECT_EQ(editor.rootPanel()->currentPopup(), nullptr) << "the value popup stayed";
    EXPECT_FALSE(CRect(0, 0, 920, 1093).pointInside({static_cast<int>(cords.pointerX), static_cast<int>(cords.pointerY)}))
        << "the cords still make way for a pointer at " << cords.pointerX << ", " << cords.pointerY;

    host->dispatch(effEditClose);
    XCloseDisplay(display);
}

}  // namespace trelmon
