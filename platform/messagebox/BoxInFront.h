// A box in front of every window of this process, with the keyboard, while it is up, where a
// window manager runs. A window manager keeps a box in front of the one window it is transient
// for, but a click on any other window of the process (another window of the program, or a host's
// own window around the editor) raises that one over the box and hands it the keys: the user then
// sees a window that does nothing (its program waits for the box) and types into it. This watch
// sees the window manager's stacking and its active window change and asks it to activate the box
// again, as a pager does. A box that names no window it is transient for (zenity's file chooser
// does not take one) is given the window it is shown for. The windows' own input stays theirs:
// nothing here takes or drops it. Without a window manager nothing raises a clicked window, and
// nothing is watched.
#pragma once

#include <sys/types.h>
#include <xcb/xcb.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <vector>

namespace trelmon::msgbox {

class BoxInFront {
public:
    BoxInFront();
    ~BoxInFront();
    BoxInFront(const BoxInFront&) = delete;
    BoxInFront& operator=(const BoxInFront&) = delete;

    // The box: the windows the dialog process shows (and those transient for them).
    void setBoxProcess(pid_t pid);
    // The box: a window of this process's own (and those transient for it).
    void setBoxWindow(std::uint32_t window);
    // The window the box is for, which a box window naming none is made transient for; 0 for none.
    void setOwner(std::uint32_t window) { owner_ = window; }

    // The descriptor to wait on while the box is up; -1 when nothing is watched.
    int descriptor() const { return connection_ ? xcb_get_file_descriptor(connection_) : -1; }
    // Handles what the server has said so far, and activates the box again when a window of the
    // process's came in front of it or took the keys.
    void handleEvents();

private:
    enum class Kind { Unknown, Box, Ours, Other };
    struct Client {
        Kind kind = Kind::Unknown;
        std::uint32_t pid = 0;
        xcb_window_t transientFor = XCB_NONE;
    };

    void keepInFront();
    void learn(const std::vector<xcb_window_t>& stacking);
    bool mayActivate();
    void close();

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t stackingAtom_ = XCB_ATOM_NONE;
    xcb_atom_t activeAtom_ = XCB_ATOM_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    xcb_atom_t heldAtom_ = XCB_ATOM_NONE;
    pid_t boxPid_ = -1;
    xcb_window_t boxWindow_ = XCB_NONE;
    xcb_window_t owner_ = XCB_NONE;
    std::map<xcb_window_t, Client> clients_;
    std::deque<std::chrono::steady_clock::time_point> activations_;
};

}  // namespace trelmon::msgbox
