// The window a box is shown for, and the keeping of this process's windows from the pointer while
// the box is up. The caller waits for the box on its own thread and runs none of its event
// handling meanwhile, so whatever the user does on a window of the process's would wait in that
// window's queue and act once the box is answered. Instead the server sends the windows' presses,
// releases, wheel and motion to windows of ours laid over them, on a connection of ours that
// nobody reads and that closes with the box. Keys are not held here: they go to the box (the
// dialog program's, or GTK's modal dialog, which takes every key of its program), and a window
// that a window manager hands them to meanwhile learns from the messages below which ones came
// while a box was up. A button already held when the box comes stays with the window that had its
// press, as the server keeps it there until its release. Held are all the windows this process
// marked as its own to hold, whichever of them the box is for: a program's window of ours whole;
// in a host's window only the editor's, as the host's own controls are the host's. The boxes are
// shown from several libraries of the process, each with its own copy of this layer: the marks and
// the messages live on the X server, which they all see.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace trelmon::msgbox {

// A reply of the server, freed with it.
template <typename T>
struct XReply {
    T* value;
    explicit XReply(T* reply) : value(reply) {}
    ~XReply() { std::free(value); }
    XReply(const XReply&) = delete;
    XReply& operator=(const XReply&) = delete;
};

// A connection of its own to the display DISPLAY names, and that display's first screen's root
// window; null when no display is named or it cannot be reached.
xcb_connection_t* connectToDisplay(xcb_window_t& root);

xcb_atom_t atomOf(xcb_connection_t* connection, const char* name);

// The first 32-bit value of a window's property of that type; 0 when it has none.
std::uint32_t cardinalOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

// Whether a window manager of today runs on the screen: it names a window of its own on the root
// window, which names itself (one that ended leaves the root's name behind). Asked afresh each time,
// as a window manager may start or end at any moment. Every part of the program asks it here, the
// GTK windows too, on the connection they have.
bool windowManagerRuns(xcb_connection_t* connection);

// The window that has the keyboard's focus; XCB_NONE when the keys lie on no window of a program's
// (on none, or on the screen, from where they follow the pointer).
xcb_window_t keysWindow(xcb_connection_t* connection);

// Whether the keyboard's focus lies on the window or on a window inside it.
bool keysWithin(xcb_connection_t* connection, xcb_window_t window);

// Marks a window as one that this process's boxes hold while they are up (with the process's id,
// so that a mark of another program's is no mark here).
void markHeldWindow(xcb_connection_t* connection, xcb_window_t window);
inline constexpr const char* kHeldWindowProperty = "_TRELMON_HELD_BY_BOXES";

// The windows under `top` (itself included) that carry this process's mark; inside a marked
// window nothing more is searched.
std::vector<xcb_window_t> markedWindowsUnder(xcb_connection_t* connection, xcb_window_t top);

// A held window is sent this client message when a box comes (first value kBoxCame) and when it
// goes (kBoxWent), in the order of the input the server sends it: a window that reads its queue
// after the box knows which of its input came while one was up. The second value is the process's
// id.
inline constexpr const char* kBoxMessage = "_TRELMON_BOX";
inline constexpr std::uint32_t kBoxWent = 0;
inline constexpr std::uint32_t kBoxCame = 1;

class BoxOwner {
public:
    // Finds the client window that holds `caller` (a window of the caller's, 0 when the caller
    // knows none: then the window that has the keyboard, or the one under the pointer), provided
    // it is this process's: it names the process, or it holds a window the process marked. Keeps
    // every window the process marked from the pointer until the object goes. Without a display it
    // does nothing.
    explicit BoxOwner(std::uint32_t caller = 0);
    ~BoxOwner();
    BoxOwner(const BoxOwner&) = delete;
    BoxOwner& operator=(const BoxOwner&) = delete;

    // The top-level window as its program made it, not a window manager's frame around it; 0 for
    // none.
    std::uint32_t window() const { return client_; }

private:
    std::uint32_t clientHolding(std::uint32_t start);
    void cover(xcb_window_t window);
    void tellHeldWindows(std::uint32_t what);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::uint32_t client_ = 0;
    std::vector<xcb_window_t> held_;
    std::vector<xcb_window_t> covers_;
};

}  // namespace trelmon::msgbox
