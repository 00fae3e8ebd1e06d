#include "BoxOwner.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace trelmon::msgbox {

namespace {

// Window trees deeper than this are no program's windows: a walk stops there.
constexpr int kDeepestWalk = 64;

// The cover is larger than any window; the window it lies in cuts it to its own size.
constexpr std::uint16_t kCoverSize = 32767;

// No screen holds more windows than this: a search for marked ones stops there.
constexpr std::size_t kMostWindowsSearched = 65536;

// The first screen's root window: the screen the program's windows are on.
xcb_window_t rootOf(xcb_connection_t* connection) {
    const xcb_setup_t* setup = xcb_get_setup(connection);
    if (!setup) return XCB_NONE;
    const xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    return screens.rem > 0 ? screens.data->root : xcb_window_t{XCB_NONE};
}

}  // namespace

xcb_connection_t* connectToDisplay(xcb_window_t& root) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return nullptr;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return nullptr;
    }
    root = rootOf(connection);
    return connection;
}

xcb_atom_t atomOf(xcb_connection_t* connection, const char* name) {
    const XReply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(
        connection, xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr));
    return reply.value ? reply.value->atom : xcb_atom_t{XCB_ATOM_NONE};
}

std::uint32_t cardinalOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type) {
    const XReply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, window, property, type, 0, 1), nullptr));
    if (!reply.value || reply.value->format != 32 || xcb_get_property_value_length(reply.value) < 4) return 0;
    std::uint32_t value = 0;
    std::memcpy(&value, xcb_get_property_value(reply.value), sizeof value);
    return value;
}

bool windowManagerRuns(xcb_connection_t* connection) {
    const xcb_atom_t check = atomOf(connection, "_NET_SUPPORTING_WM_CHECK");
    // The named window may be gone: the question about it then answers an error, and 0.
    const std::uint32_t window = cardinalOf(connection, rootOf(connection), check, XCB_ATOM_WINDOW);
    return window != 0 && cardinalOf(connection, window, check, XCB_ATOM_WINDOW) == window;
}

xcb_window_t keysWindow(xcb_connection_t* connection) {
    const XReply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    if (!focus.value) return XCB_NONE;
    const xcb_window_t window = focus.value->focus;
    return window == XCB_INPUT_FOCUS_POINTER_ROOT || window == rootOf(connection) ? xcb_window_t{XCB_NONE} : window;
}

bool keysWithin(xcb_connection_t* connection, xcb_window_t window) {
    xcb_window_t at = keysWindow(connection);
    for (int depth = 0; at != XCB_NONE && depth < kDeepestWalk; ++depth) {
        if (at == window) return true;
        const XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, at), nullptr));
        // A window gone meanwhile holds nothing; the screen's children are the top of the walk.
        if (!tree.value || tree.value->parent == tree.value->root) return false;
        at = tree.value->parent;
    }
    return false;
}

void markHeldWindow(xcb_connection_t* connection, xcb_window_t window) {
    const std::uint32_t pid = static_cast<std::uint32_t>(::getpid());
    const xcb_atom_t held = atomOf(connection, kHeldWindowProperty);
    if (held != XCB_ATOM_NONE)
        xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, held, XCB_ATOM_CARDINAL, 32, 1, &pid);
}

std::vector<xcb_window_t> markedWindowsUnder(xcb_connection_t* connection, xcb_window_t top) {
    std::vector<xcb_window_t> marked;
    const xcb_atom_t held = atomOf(connection, kHeldWindowProperty);
    if (held == XCB_ATOM_NONE) return marked;
    const auto pid = static_cast<std::uint32_t>(::getpid());
    // Level by level, every request of a level sent before the first answer is read: a screen of
    // many windows costs a few round trips, not one for each window.
    std::vector<xcb_window_t> level{top};
    std::size_t searched = 0;
    while (!level.empty() && searched < kMostWindowsSearched) {
        searched += level.size();
        std::vector<xcb_get_property_cookie_t> marks;
        marks.reserve(level.size());
        for (const xcb_window_t window : level)
            marks.push_back(xcb_get_property(connection, 0, window, held, XCB_ATOM_CARDINAL, 0, 1));
        std::vector<xcb_window_t> unmarked;
        for (std::size_t i = 0; i < level.size(); ++i) {
            const XReply<xcb_get_property_reply_t> mark(xcb_get_property_reply(connection, marks[i], nullptr));
            std::uint32_t value = 0;
            if (mark.value && mark.value->format == 32 && xcb_get_property_value_length(mark.value) >= 4)
                std::memcpy(&value, xcb_get_property_value(mark.value), sizeof value);
            // A marked window is held whole: what lies inside it needs no search.
            if (value == pid)
                marked.push_back(level[i]);
            else
                unmarked.push_back(level[i]);
        }
        std::vector<xcb_query_tree_cookie_t> trees;
        trees.reserve(unmarked.size());
        for (const xcb_window_t window : unmarked) trees.push_back(xcb_query_tree(connection, window));
        std::vector<xcb_window_t> next;
        for (const xcb_query_tree_cookie_t cookie : trees) {
            const XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, cookie, nullptr));
            if (!tree.value) continue;
            const xcb_window_t* children = xcb_query_tree_children(tree.value);
            next.insert(next.end(), children, children + xcb_query_tree_children_length(tree.value));
        }
        level = std::move(next);
    }
    return marked;
}

BoxOwner::BoxOwner(std::uint32_t caller) {
    connection_ = connectToDisplay(root_);
    if (!connection_) return;
    if (caller != 0) {
        client_ = clientHolding(caller);
    } else {
        const xcb_window_t focused = keysWindow(connection_);
        if (focused != XCB_NONE) {
            client_ = clientHolding(focused);
        } else {
            // The keys follow the pointer: the window under it is where the user is, when it is ours.
            xcb_window_t under = root_;
            for (int depth = 0; depth < kDeepestWalk; ++depth) {
                const XReply<xcb_query_pointer_reply_t> pointer(
                    xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, under), nullptr));
                if (!pointer.value || !pointer.value->same_screen || pointer.value->child == XCB_NONE) break;
                under = pointer.value->child;
            }
            if (under != root_) client_ = clientHolding(under);
        }
    }
    // Every window of the process waits while any of its boxes is up, not only the one it is for.
    held_ = markedWindowsUnder(connection_, root_);
    for (const xcb_window_t window : held_) cover(window);
    tellHeldWindows(kBoxCame);
    // In place before the box shows; a window gone meanwhile makes an error nobody reads.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

BoxOwner::~BoxOwner() {
    for (const xcb_window_t window : covers_) xcb_destroy_window(connection_, window);
    // The covers go before the caller handles its next event; what they caught goes unread.
    if (connection_) {
        tellHeldWindows(kBoxWent);
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        xcb_disconnect(connection_);
    }
}

void BoxOwner::tellHeldWindows(std::uint32_t what) {
    if (held_.empty()) return;
    const xcb_atom_t type = atomOf(connection_, kBoxMessage);
    if (type == XCB_ATOM_NONE) return;
    for (const xcb_window_t window : held_) {
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = window;
        message.type = type;
        message.data.data32[0] = what;
        message.data.data32[1] = static_cast<std::uint32_t>(::getpid());
        // With no event mask the message goes to the client that made the window.
        xcb_send_event(connection_, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    }
}

// Walks from the window up to the screen: the client window is the one a window manager marked
// with WM_STATE when it took it in, or without a window manager the screen's child. Another
// program's window is nobody's to hold; one that names no process is ours only when it holds a
// window the process marked (a host's window around the editor, from a toolkit that names none).
std::uint32_t BoxOwner::clientHolding(std::uint32_t start) {
    const xcb_atom_t wmState = atomOf(connection_, "WM_STATE");
    xcb_window_t at = start;
    xcb_window_t top = XCB_NONE;
    xcb_window_t marked = XCB_NONE;
    for (int depth = 0; at != root_; ++depth) {
        if (depth == kDeepestWalk || at == XCB_NONE) return 0;
        if (marked == XCB_NONE) {
            const XReply<xcb_get_property_reply_t> state(xcb_get_property_reply(
                connection_, xcb_get_property(connection_, 0, at, wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 0), nullptr));
            if (state.value && state.value->type != XCB_ATOM_NONE) marked = at;
        }
        const XReply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection_, xcb_query_tree(connection_, at), nullptr));
        if (!tree.value) return 0;
        top = at;
        at = tree.value->parent;
    }
    const xcb_window_t client = marked != XCB_NONE ? marked : top;
    if (client == XCB_NONE) return 0;
    const XReply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, client), nullptr));
    if (!attributes.value || attributes.value->map_state != XCB_MAP_STATE_VIEWABLE) return 0;
    const std::uint32_t pid = cardinalOf(connection_, client, atomOf(connection_, "_NET_WM_PID"), XCB_ATOM_CARDINAL);
    if (pid == static_cast<std::uint32_t>(::getpid())) return client;
    if (pid != 0) return 0;
    return markedWindowsUnder(connection_, client).empty() ? 0 : client;
}

// An input-only window over everything inside a held window takes its pointer events: the
// server hands a press, release, wheel notch or motion to the deepest window under the pointer
// that asks for it, and this one asks on a connection that is never read. Motion comes as hints
// only, one until the pointer is asked for, so a long wait piles up nothing on the server.
void BoxOwner::cover(xcb_window_t window) {
    const xcb_window_t cover = xcb_generate_id(connection_);
    const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
                               XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_POINTER_MOTION_HINT;
    xcb_create_window(connection_, 0, cover, window, 0, 0, kCoverSize, kCoverSize, 0, XCB_WINDOW_CLASS_INPUT_ONLY,
                      XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
    // A new window lies above its siblings: above everything the held window holds.
    xcb_map_window(connection_, cover);
    covers_.push_back(cover);
}

}  // namespace trelmon::msgbox
