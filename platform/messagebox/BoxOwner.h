// The window a box is shown for, and its keeping from the pointer while the box is up. The caller
// waits for the box on its own thread and runs none of its event handling meanwhile, so whatever
// the user does on the window would wait in the window's queue and act once the box is answered.
// Instead the server sends the window's presses, releases, wheel and motion to a window of ours
// laid over it, on a connection of ours that nobody reads and that closes with the box. Keys are
// not held: they go to the box (the dialog program's, or GTK's modal dialog, which takes every key
// of its program). A button already held when the box comes stays with the window that had its
// press, as the server keeps it there until its release. Held are the windows this process marked
// as its own to hold: a program's window of ours whole; in a host's window only the editor's, as
// the host's own controls are the host's.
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

xcb_atom_t atomOf(xcb_connection_t* connection, const char* name);

// The first 32-bit value of a window's property of that type; 0 when it has none.
std::uint32_t cardinalOf(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type);

// Whether a window manager of today runs on the screen: it names a window of its own on the root
// window, which names itself.
bool windowManagerRuns(xcb_connection_t* connection, xcb_window_t root);

// Marks a window as one that this process's boxes hold while they are up (with the process's id,
// so that a mark of another program's is no mark here).
void markHeldWindow(xcb_connection_t* connection, xcb_window_t window);
inline constexpr const char* kHeldWindowProperty = "_TRELMON_HELD_BY_BOXES";

class BoxOwner {
public:
    // Finds the client window that holds `caller` (a window of the caller's, 0 when the caller
    // knows none: then the window that has the keyboard, or the one under the pointer, provided it
    // is this process's) and keeps it from the pointer until the object goes. Without a display,
    // or with no such window, it does nothing.
    explicit BoxOwner(std::uint32_t caller = 0);
    ~BoxOwner();
    BoxOwner(const BoxOwner&) = delete;
    BoxOwner& operator=(const BoxOwner&) = delete;

    // The top-level window as its program made it, not a window manager's frame around it; 0 for
    // none.
    std::uint32_t window() const { return client_; }

private:
    std::uint32_t clientHolding(std::uint32_t start, bool pidRequired);
    bool isHeld(xcb_window_t window);
    // The windows to hold: the client window when it is marked, else the marked ones inside it.
    std::vector<xcb_window_t> heldWindows();
    void cover(xcb_window_t window);

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t heldAtom_ = XCB_ATOM_NONE;
    std::uint32_t client_ = 0;
    std::vector<xcb_window_t> covers_;
};

}  // namespace trelmon::msgbox
