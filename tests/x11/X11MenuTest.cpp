// [X11Menu] the X11 back-end's popup menu: its columns, a choice made on a real X server by
// events sent to the menu window from another connection, whatever the visual of the host's
// window, and a sub-menu that opens beside its entry under the server's own pointer.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "EditorTestSupport.h"
#include "PopupMenu.h"
#include "X11Window.h"

// Last: Xlib's macros would clash with names above.
#include <X11/extensions/XTest.h>

namespace trelmon {

// The layout is built with 24 rows per column and a width of 7 pixels per byte of text, so 128
// entries need ceil(128 / 24) = 6 columns, while the height stays 24 rows because the first column
// is full. Entry 5 becomes "-" to check that a separator maps to no choice.
TEST(X11Menu, LongMenusWrapIntoColumnsAndSeparatorsCannotBeChosen) {
    std::vector<std::string> entries;
    for (int i = 0; i < 128; ++i) entries.push_back("Control #" + std::to_string(i));
    entries[5] = "-";
    const gui::MenuLayout layout(entries, 24, [](const std::string& text) { return static_cast<int>(text.size()) * 7; });
    EXPECT_EQ(layout.columns(), 6);
    EXPECT_EQ(layout.height(), 24 * gui::MenuLayout::kRowHeight);
    // Entries 0, 23, 24, 100 and 127 are the top and bottom of the first column, the top of the
    // second, one inside and the very last; a point 2 pixels inside each rectangle must map back
    // to the same index.
    for (int i : {0, 23, 24, 100, 127}) {
        const CRect r = layout.entryRect(i);
        EXPECT_EQ(layout.entryAt({r.left + 2, r.top + 2}), i);
    }
    EXPECT_EQ(layout.entryAt({layout.entryRect(5).left + 2, layout.entryRect(5).top + 2}), -1);
    // The last column holds 128 - 5 * 24 = 8 entries, so the layout's bottom-right corner lies
    // below them and hits nothing.
    EXPECT_EQ(layout.entryAt({layout.width() - 2, layout.height() - 2}), -1) << "below the last entry of the last column";
    EXPECT_EQ(layout.entryAt({-1, 3}), -1);
}

namespace {

// Copies the event into the 32 bytes that xcb_send_event always reads, zeroing the rest. With an
// empty event mask the server delivers it to the client that created the window, the menu's own
// connection. The flush makes it leave at once rather than wait for a later request.
template <typename Event>
void send(xcb_connection_t* c, xcb_window_t window, Event event) {
    char bytes[32] = {};
    std::memcpy(bytes, &event, sizeof event);
    xcb_send_event(c, 0, window, 0, bytes);
    xcb_flush(c);
}

// Returns 0 when the query gets no reply, so a failed query shows up as a visual mismatch in the
// caller's check; the reply is malloc'd by XCB and must be freed.
std::uint32_t visualOf(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr);
    const std::uint32_t visual = a ? a->visual : 0;
    std::free(a);
    return visual;
}

// The window's position relative to its parent, or (-1, -1) when the query gets no reply.
CPoint originOf(xcb_connection_t* c, xcb_window_t window) {
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr);
    const CPoint origin = g ? CPoint{g->x, g->y} : CPoint{-1, -1};
    std::free(g);
    return origin;
}

// With 24 entries per column, the 40 entries used below fill two columns.
gui::MenuTree flatMenu(int count) {
    gui::MenuTree menu;
    for (int i = 0; i < count; ++i) menu.entries.push_back("Control #" + std::to_string(i));
    menu.perColumn = 24;
    return menu;
}

}  // namespace

// For each visual the host window may use there are two rounds. In the first, a release over row 7
// must choose entry 7. In the second, a press reported on the parent window must dismiss the menu
// with an empty result.
TEST(X11Menu, AReleaseOnAnEntryAfterThePointerMovedChoosesItWhateverTheVisualOfTheHostsWindow) {
    TRELMON_REQUIRE_DISPLAY();
    xcb_connection_t* c = gui::connectToDisplay();
    ASSERT_NE(c, nullptr);
    const gui::MenuTree menu = flatMenu(40);
    for (const testsupport::OwnerVisual& visual : testsupport::ownerVisuals()) {
        SCOPED_TRACE(visual.what);
        ASSERT_NE(visual.id, 0u) << "the display offers no such visual";
        testsupport::X11TestWindow parent(300, 200, visual.id);
        ASSERT_TRUE(parent.isValid());
        auto window = gui::X11Window::open(parent.id(), 300, 200);
        ASSERT_TRUE(window);
        // The menu windows that exist before the popup, so that waitForMenuWindow can tell the
        // newly mapped one apart from them.
        const std::set<std::uint32_t> before = testsupport::menuWindowsOn(c);
        for (const int expected : {7, -1}) {
            // -2 is neither a chosen index nor the empty result of a dismissal, so a popup that
            // never assigns its result fails the comparison below.
            std::vector<int> chosen{-2};
            // popupMenu blocks until a choice or a dismissal, so it runs on its own thread while
            // this thread plays the user through the second connection.
            std::thread popup([&] { chosen = window->popupMenu(menu, {10, 10}); });
            const xcb_window_t shown = testsupport::waitForMenuWindow(c, before);
            // The thread is joined before FAIL returns, because destroying a joinable std::thread
            // calls std::terminate.
            if (!shown) {
                popup.join();
                FAIL() << "no menu window was mapped";
            }
            EXPECT_EQ(visualOf(c, shown), visual.id) << "the menu takes the visual of the window it belongs to";
            // x 20 and y 9 pixels into row 7 fall on entry 7 of the first column.
            const std::int16_t x = 20, y = static_cast<std::int16_t>(7 * gui::MenuLayout::kRowHeight + 9);
            xcb_motion_notify_event_t motion{};
            motion.response_type = XCB_MOTION_NOTIFY;
            motion.event = shown;
            motion.event_x = x;
            motion.event_y = y;
            motion.root_x = 500;
            motion.root_y = 500;
            // The motion goes first so the menu has tracked the hovered entry before the button
            // event arrives.
            send(c, shown, motion);
            xcb_button_release_event_t release{};
            // XCB declares the release event as the same struct as the press, so one value can
            // carry either type.
            release.response_type = expected >= 0 ? XCB_BUTTON_RELEASE : XCB_BUTTON_PRESS;
            release.detail = 1;
            release.event = expected >= 0 ? shown : parent.id();  // a press elsewhere dismisses
            release.event_x = x;
            release.event_y = y;
            send(c, shown, release);
            popup.join();
            EXPECT_EQ(chosen, expected >= 0 ? std::vector<int>{expected} : std::vector<int>{});
            // After the menu ends, the window must report no button held.
            EXPECT_EQ(window->buttons(), 0);
        }
    }
    xcb_disconnect(c);
}

// Uses XTest on a separate Xlib connection to move the server's real pointer, so the sub-menu
// opens from genuine hovering rather than from sent events.
TEST(X11Menu, ASubMenuOpensBesideItsEntryUnderThePointerAndAClickInItChoosesAndClosesBoth) {
    TRELMON_REQUIRE_DISPLAY();
    const std::uint32_t visual = testsupport::ownerVisuals()[1].id;
    ASSERT_NE(visual, 0u) << "the display offers no visual of depth 24 but the root's";
    testsupport::X11TestWindow parent(400, 300, visual);
    ASSERT_TRUE(parent.isValid());
    auto window = gui::X11Window::open(parent.id(), 400, 300);
    ASSERT_TRUE(window);
    xcb_connection_t* c = gui::connectToDisplay();
    ASSERT_NE(c, nullptr);
    Display* pointer = XOpenDisplay(nullptr);
    ASSERT_NE(pointer, nullptr);
    // Screen -1 means the pointer's current screen; the coordinates are absolute. XFlush makes the
    // server act before the next step.
    const auto moveTo = [pointer](CPoint at) {
        XTestFakeMotionEvent(pointer, -1, at.x, at.y, CurrentTime);
        XFlush(pointer);
    };
    // The pointer starts at a fixed spot before the menu maps, so the later move onto Beta is a
    // change the menu can see.
    moveTo({300, 250});

    gui::MenuTree menu;
    menu.entries = {"Alpha", "Beta", "Gamma"};
    // One slot per entry; only Beta, at index 1, gets a sub-menu and the other slots stay null.
    menu.subMenus.resize(3);
    menu.subMenus[1] = std::make_unique<gui::MenuTree>();
    menu.subMenus[1]->entries = {"B1", "B2", "B3"};
    // A layout built here with the same text measure predicts where Beta sits inside the menu
    // window.
    const gui::MenuLayout layout(menu.entries, 0, gui::menuTextWidth);
    const std::set<std::uint32_t> before = testsupport::menuWindowsOn(c);
    std::vector<int> chosen{-2};
    std::thread popup([&] { chosen = window->popupMenu(menu, {10, 10}); });
    const xcb_window_t first = testsupport::waitForMenuWindow(c, before);
    if (!first) {
        popup.join();
        FAIL() << "no menu window was mapped";
    }
    // Added to Beta's rectangle to aim the pointer 10 pixels right and 9 pixels down into that
    // entry.
    const CPoint at = originOf(c, first);
    const CRect beta = layout.entryRect(1);
    moveTo({at.x + beta.left + 10, at.y + beta.top + 9});
    // Adding the first menu to the snapshot makes the next wait return only the sub-menu.
    std::set<std::uint32_t> firstOnly = before;
    firstOnly.insert(first);
    const xcb_window_t second = testsupport::waitForMenuWindow(c, firstOnly);
    // Without a sub-menu the popup would block forever, so a click far away at (390, 290) ends it
    // before the join.
    if (!second) {
        // A press away from the menu ends it.
        moveTo({390, 290});
        XTestFakeButtonEvent(pointer, 1, True, CurrentTime);
        XTestFakeButtonEvent(pointer, 1, False, CurrentTime);
        XFlush(pointer);
        popup.join();
        XCloseDisplay(pointer);
        FAIL() << "the sub-menu did not open";
    }
    const CPoint subAt = originOf(c, second);
    // The sub-menu's top-left sits on Beta's top, 2 pixels left of Beta's right edge, so the two
    // windows overlap by 2 pixels.
    EXPECT_EQ(subAt, (CPoint{at.x + beta.right - 2, at.y + beta.top})) << "beside its entry";
    EXPECT_TRUE(testsupport::menuWindowsOn(c).count(first)) << "the parent stays open";

    // Over the sub-menu's last entry, then a click.
    moveTo({subAt.x + 15, subAt.y + 2 * gui::MenuLayout::kRowHeight + 9});
    // A full press and release over B3 makes the choice.
    XTestFakeButtonEvent(pointer, 1, True, CurrentTime);
    XTestFakeButtonEvent(pointer, 1, False, CurrentTime);
    XFlush(pointer);
    popup.join();
    // The result is the path of indices: entry 1 of the top menu, then entry 2 of its sub-menu.
    EXPECT_EQ(chosen, (std::vector<int>{1, 2}));
    std::set<std::uint32_t> after;
    // The windows go away on the server after popupMenu returns, so the test polls for up to about
    // 1 second (100 × 10 ms).
    for (int i = 0; i < 100; ++i) {
        after = testsupport::menuWindowsOn(c);
        if (!after.count(first) && !after.count(second)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_FALSE(after.count(first) || after.count(second)) << "a choice closes every level";
    XCloseDisplay(pointer);
    xcb_disconnect(c);
}

}  // namespace trelmon
