// [X11TextEntry] the X11 back-end's in-place text entry: its editing, and an edit made on a real X
// server by key and button events sent to the entry window from another connection.
#include <gtest/gtest.h>

#include <cairo.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <thread>

#include "EditorTestSupport.h"
#include "X11TextEntry.h"
#include "X11Window.h"

namespace trelmon {

// Traced below: "Bank" starts fully selected, so "P" replaces it. Inserting "ét" gives "Pét" with
// the caret at byte 4. Two Left moves pass "t" and then both bytes of "é", leaving the caret at
// byte 1. erase(false) deletes forward and removes "é". Later, erase(true) at Home deletes
// nothing, and placeCaret(99) clamps to the end of the 1-byte text.
TEST(X11TextEntry, EditingKeysWorkOnCharactersAndTheSelection) {
    using Move = gui::TextEntryLine::Move;
    gui::TextEntryLine line("Bank");
    EXPECT_EQ(line.selectionStart(), 0u);
    EXPECT_EQ(line.selectionEnd(), 4u);  // the whole text starts selected
    line.insert("P");
    EXPECT_EQ(line.text(), "P");
    line.insert("\xc3\xa9t");  // "ét"
    line.move(Move::Left, false);
    line.move(Move::Left, false);
    EXPECT_EQ(line.caret(), 1u) << "a two-byte character is one step";
    line.erase(false);
    EXPECT_EQ(line.text(), "Pt");
    line.move(Move::End, false);
    line.move(Move::Left, true);
    line.move(Move::Left, true);
    line.insert("ad");  // Shift+Left selected both characters
    EXPECT_EQ(line.text(), "ad");
    line.move(Move::Home, false);
    line.erase(true);  // nothing before the caret
    line.erase(false);
    EXPECT_EQ(line.text(), "d");
    line.placeCaret(99);
    EXPECT_EQ(line.caret(), 1u);
    // These follow the X keysym conventions. Latin-1 keysyms equal their code point, so 0xe9
    // becomes é in two UTF-8 bytes. 0x01000000 plus a code point is a Unicode keysym, here U+20AC
    // in three bytes. 0xff51, the Left key, types nothing.
    EXPECT_EQ(gui::textOfKeysym('q'), "q");
    EXPECT_EQ(gui::textOfKeysym(0xe9), "\xc3\xa9");
    EXPECT_EQ(gui::textOfKeysym(0x010020ac), "\xe2\x82\xac");
    EXPECT_EQ(gui::textOfKeysym(0xff51), "");
}

namespace {

// With an empty event mask the server delivers the event to the client that created the window,
// the entry's own connection; the flush sends it at once.
template <typename Event>
void send(xcb_connection_t* c, xcb_window_t window, Event event) {
    char bytes[32] = {};
    std::memcpy(bytes, &event, sizeof event);
    xcb_send_event(c, 0, window, 0, bytes);
    xcb_flush(c);
}

// The keycode whose first keysym is `keysym`, 0 when the server's map has none.
xcb_keycode_t keycodeOf(xcb_connection_t* c, std::uint32_t keysym) {
    // The protocol keeps keycodes between 8 and 255, so count is at most 248 and fits the 8-bit
    // request field. The reply holds keysyms_per_keycode symbols per keycode, and only the first,
    // unshifted one of each is compared.
    const xcb_setup_t* setup = xcb_get_setup(c);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!reply) return 0;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    xcb_keycode_t found = 0;
    for (int k = 0; k < count && !found; ++k)
        if (syms[k * reply->keysyms_per_keycode] == keysym) found = static_cast<xcb_keycode_t>(setup->min_keycode + k);
    std::free(reply);
    return found;
}

// The first child of a window once it is mapped.
xcb_window_t waitForChild(xcb_connection_t* c, xcb_window_t parent) {
    // Polls for up to about 5 seconds (500 × 10 ms). A child that exists but is not yet viewable
    // keeps the wait going, and 0 means it never appeared.
    for (int i = 0; i < 500; ++i) {
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr);
        xcb_window_t child = 0;
        if (tree && xcb_query_tree_children_length(tree) > 0) child = xcb_query_tree_children(tree)[0];
        std::free(tree);
        if (child) {
            xcb_get_window_attributes_reply_t* a = xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, child), nullptr);
            const bool viewable = a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
            if (viewable) return child;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return 0;
}

// A pixel of a window as 0xRRGGBB (24-bit visuals keep it in the low bytes).
std::uint32_t pixelOf(xcb_connection_t* c, xcb_window_t window, int x, int y) {
    // Fetches a single pixel in ZPixmap format with all planes and copies at most 4 bytes.
    // 0xdeadbeef is above 0xffffff, so a failed read never equals a masked colour.
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, static_cast<std::int16_t>(x), static_cast<std::int16_t>(y), 1, 1, ~0u),
        nullptr);
    if (!image) return 0xdeadbeef;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_image_data(image), std::min<int>(4, xcb_get_image_data_length(image)));
    std::free(image);
    return value & 0xffffff;
}

// Scans the window's top-left width × height rectangle and stops at the first pixel whose low 24
// bits equal colour; false when the image cannot be read.
bool anyPixelOf(xcb_connection_t* c, xcb_window_t window, int width, int height, std::uint32_t colour) {
    xcb_get_image_reply_t* image = xcb_get_image_reply(
        c, xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, window, 0, 0, static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), ~0u),
        nullptr);
    if (!image) return false;
    const int bytes = xcb_get_image_data_length(image);
    const std::uint8_t* data = xcb_get_image_data(image);
    bool found = false;
    // 24-bit visuals keep each pixel in 4 bytes.
    for (int i = 0; i + 4 <= bytes && !found; i += 4) {
        std::uint32_t value = 0;
        std::memcpy(&value, data + i, 4);
        found = (value & 0xffffff) == colour;
    }
    std::free(image);
    return found;
}

// Each test gets a fresh host window with an X11Window inside it, and its own connection c for the
// test's requests and sent events, separate from the window's. The host shows a known all-green
// picture.
class X11TextEntryOnAServer : public ::testing::Test {
protected:
    void SetUp() override {
        TRELMON_REQUIRE_DISPLAY();
        parent = std::make_unique<testsupport::X11TestWindow>(300, 100);
        ASSERT_TRUE(parent->isValid());
        window = gui::X11Window::open(parent->id(), 300, 100);
        ASSERT_TRUE(window);
        c = xcb_connect(nullptr, nullptr);
        ASSERT_FALSE(xcb_connection_has_error(c));
        // The editor's picture: all green.
        image = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 300, 100);
        cairo_t* cr = cairo_create(image);
        cairo_set_source_rgb(cr, 0, 1, 0);
        cairo_paint(cr);
        cairo_destroy(cr);
        // The green picture covers the whole 300 × 100 window, so any pixel outside the entry
        // shows whether the editor's window was redrawn.
        window->present(image, CRect(0, 0, 300, 100));
    }
    // The connection goes first, then the window. The presented surface is destroyed only after
    // the window that was given it.
    void TearDown() override {
        if (c) xcb_disconnect(c);
        window.reset();
        if (image) cairo_surface_destroy(image);
    }

    // Runs the entry on its own thread while `drive` sends it events.
    bool edit(std::string& text, const std::function<void(xcb_window_t entry)>& drive) {
        bool accepted = false;
        // editText blocks until the edit ends. Its rectangle, 20,10 to 120,27, is 100 × 17 pixels,
        // the area the first test scans for the selection colour.
        std::thread entry([&] { accepted = window->editText(text, CRect(20, 10, 120, 27)); });
        // The entry window is found as the first mapped child of the editor's window.
        const xcb_window_t shown = waitForChild(c, window->windowId());
        EXPECT_NE(shown, 0u);
        if (shown) drive(shown);
        entry.join();
        // The entry window goes with the edit: wait until the server has seen it go.
        for (int i = 0; i < 100; ++i) {
            xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window->windowId()), nullptr);
            const int children = tree ? xcb_query_tree_children_length(tree) : 0;
            std::free(tree);
            if (children == 0) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return accepted;
    }
    // Sends only a press, with no release. state carries X modifier masks: 1 is Shift and 4 is
    // Control. The ASSERT returns from key alone, not from the test.
    void key(xcb_window_t entry, std::uint32_t keysym, std::uint16_t state = 0) {
        const xcb_keycode_t code = keycodeOf(c, keysym);
        ASSERT_NE(code, 0) << "no key for keysym " << keysym;
        xcb_key_press_event_t press{};
        press.response_type = XCB_KEY_PRESS;
        press.detail = code;
        press.event = entry;
        press.state = state;
        send(c, entry, press);
    }

    std::unique_ptr<testsupport::X11TestWindow> parent;
    std::unique_ptr<gui::X11Window> window;
    xcb_connection_t* c = nullptr;
    cairo_surface_t* image = nullptr;
};

}  // namespace

// The text starts fully selected, and typing replaces it. Each later key's effect is traced in its
// comment, ending in "zq", which Return accepts.
TEST_F(X11TextEntryOnAServer, TypingAndEditingKeysChangeTheTextAndReturnAcceptsIt) {
    std::string text = "Bank";
    const bool accepted = edit(text, [&](xcb_window_t entry) {
        // The text is shown selected (once the entry's first drawing has reached the server).
        bool selected = false;
        for (int i = 0; i < 500 && !selected; ++i) {
            // Polls for up to about 5 seconds for any pixel of the selection colour, since the
            // entry draws after it maps.
            selected = anyPixelOf(c, entry, 100, 17, 0x3366bf);
            if (!selected) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        EXPECT_TRUE(selected);
        // The editor's window is redrawn while the entry runs.
        xcb_clear_area(c, 1, window->windowId(), 0, 0, 0, 0);
        xcb_flush(c);
        std::uint32_t below = 0;
        for (int i = 0; i < 500 && below != 0x00ff00; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            below = pixelOf(c, window->windowId(), 200, 60);
        }
        EXPECT_EQ(below, 0x00ff00u);

        key(entry, 'x');            // replaces the selection: "x"
        key(entry, 'y', 1);         // Shift: "xY"
        key(entry, 0xff51);         // Left
        key(entry, 0xff08);         // BackSpace: "Y"
        key(entry, 0xff57);         // End
        key(entry, 'z');            // "Yz"
        key(entry, 0xff50);         // Home
        key(entry, 0xffff);         // Delete: "z"
        key(entry, 0xff53);         // Right
        key(entry, 'q');            // "zq"
        // Mask 4 is Control; with it, 'w' must leave the text at "zq".
        key(entry, 'w', 4);         // Control shortcuts type nothing
        key(entry, 0xff0d);         // Return
    });
    EXPECT_TRUE(accepted);
    EXPECT_EQ(text, "zq");
    EXPECT_EQ(window->buttons(), 0);
}

// The window is reset before the parent is replaced, so the X11Window is closed while its host
// window still exists. No picture is presented again, since this test checks only the text.
TEST_F(X11TextEntryOnAServer, TakesTextWhateverTheVisualOfTheHostsWindow) {
    for (const testsupport::OwnerVisual& visual : testsupport::ownerVisuals()) {
        SCOPED_TRACE(visual.what);
        ASSERT_NE(visual.id, 0u) << "the display offers no such visual";
        window.reset();
        parent = std::make_unique<testsupport::X11TestWindow>(300, 100, visual.id);
        ASSERT_TRUE(parent->isValid());
        window = gui::X11Window::open(parent->id(), 300, 100);
        ASSERT_TRUE(window);
        std::string text = "Bank";
        const bool accepted = edit(text, [&](xcb_window_t entry) {
            key(entry, 'x');
            key(entry, 0xff0d);  // Return
        });
        EXPECT_TRUE(accepted);
        EXPECT_EQ(text, "x");
    }
}

TEST_F(X11TextEntryOnAServer, EscapeOrAPressOutsideCancelsAndKeepsTheText) {
    // The first round ends with Escape, the second with a button press. Either way the typed "a"
    // must not reach text, and editText must answer false.
    for (const bool escape : {true, false}) {
        std::string text = "Preset";
        const bool accepted = edit(text, [&](xcb_window_t entry) {
            key(entry, 'a');
            if (escape) {
                key(entry, 0xff1b);
                return;
            }
            xcb_button_press_event_t press{};
            press.response_type = XCB_BUTTON_PRESS;
            press.detail = 1;
            press.event = entry;
            // In the entry's own coordinates, x 150 lies past its 100-pixel width.
            press.event_x = 150;  // beyond the entry's right edge
            press.event_y = 5;
            send(c, entry, press);
        });
        EXPECT_FALSE(accepted) << (escape ? "Escape" : "a press outside");
        EXPECT_EQ(text, "Preset");
    }
    // The entry is gone with its end.
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c, xcb_query_tree(c, window->windowId()), nullptr);
    ASSERT_TRUE(tree);
    EXPECT_EQ(xcb_query_tree_children_length(tree), 0);
    std::free(tree);
}

}  // namespace trelmon
