// [X11Menu] the X11 back-end's popup menu: its columns, and a choice made on a real X server by
// events sent to the menu window from another connection.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <set>
#include <thread>

#include "EditorTestSupport.h"
#include "X11Menu.h"
#include "X11Window.h"

namespace trelmon {

TEST(X11Menu, LongMenusWrapIntoColumnsAndSeparatorsCannotBeChosen) {
    std::vector<std::string> entries;
    for (int i = 0; i < 128; ++i) entries.push_back("Control #" + std::to_string(i));
    entries[5] = "-";
    const gui::MenuLayout layout(entries, 24, [](const std::string& text) { return static_cast<int>(text.size()) * 7; });
    EXPECT_EQ(layout.columns(), 6);
    EXPECT_EQ(layout.height(), 24 * gui::MenuLayout::kRowHeight);
    for (int i : {0, 23, 24, 100, 127}) {
        const CRect r = layout.entryRect(i);
        EXPECT_EQ(layout.entryAt({r.left + 2, r.top + 2}), i);
    }
    EXPECT_EQ(layout.entryAt({layout.entryRect(5).left + 2, layout.entryRect(5).top + 2}), -1);
    EXPECT_EQ(layout.entryAt({layout.width() - 2, layout.height() - 2}), -1) << "below the last entry of the last column";
    EXPECT_EQ(layout.entryAt({-1, 3}), -1);
}

namespace {

// The viewable override-redirect windows on the root: the menus.
std::set<xcb_window_t> menusOn(xcb_connection_t* c) {
    std::set<xcb_window_t> found;
    xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, screen->root), nullptr);
    if (!tree) return found;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
        xcb_get_window_attributes_reply_t* a =
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, children[i]), nullptr);
        if (a && a->override_redirect && a->map_state == XCB_MAP_STATE_VIEWABLE) found.insert(children[i]);
        std::free(a);
    }
    std::free(tree);
    return found;
}

template <typename Event>
void send(xcb_connection_t* c, xcb_window_t window, Event event) {
    char bytes[32] = {};
    std::memcpy(bytes, &event, sizeof event);
    xcb_send_event(c, 0, window, 0, bytes);
    xcb_flush(c);
}

}  // namespace

TEST(X11Menu, AReleaseOnAnEntryAfterThePointerMovedChoosesIt) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::X11TestWindow parent(300, 200);
    ASSERT_TRUE(parent.isValid());
    auto window = gui::X11Window::open(parent.id(), 300, 200);
    ASSERT_TRUE(window);
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(c));
    const std::set<xcb_window_t> before = menusOn(c);

    std::vector<std::string> entries;
    for (int i = 0; i < 40; ++i) entries.push_back("Control #" + std::to_string(i));
    for (const int expected : {7, -1}) {
        int chosen = -2;
        std::thread menu([&] { chosen = window->popupMenu(entries, {10, 10}, 24, -1); });
        xcb_window_t shown = 0;
        for (int i = 0; i < 300 && !shown; ++i) {
            for (xcb_window_t w : menusOn(c))
                if (!before.count(w)) shown = w;
            if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_NE(shown, 0u);
        const std::int16_t x = 20, y = static_cast<std::int16_t>(7 * gui::MenuLayout::kRowHeight + 9);
        xcb_motion_notify_event_t motion{};
        motion.response_type = XCB_MOTION_NOTIFY;
        motion.event = shown;
        motion.event_x = x;
        motion.event_y = y;
        motion.root_x = 500;
        motion.root_y = 500;
        send(c, shown, motion);
        xcb_button_release_event_t release{};
        release.response_type = expected >= 0 ? XCB_BUTTON_RELEASE : XCB_BUTTON_PRESS;
        release.detail = 1;
        release.event = expected >= 0 ? shown : parent.id();  // a press elsewhere dismisses
        release.event_x = x;
        release.event_y = y;
        send(c, shown, release);
        menu.join();
        EXPECT_EQ(chosen, expected);
        EXPECT_EQ(window->buttons(), 0);
    }
    xcb_disconnect(c);
}

}  // namespace trelmon
