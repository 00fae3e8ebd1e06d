// The screen's windows as a test reads them over a connection of its own: where the keyboard's
// focus lies, and a mapped top-level window by its title. Include it after the headers whose names
// Xlib's macros clash with.
#pragma once

#include <X11/Xlib.h>

#include <string>

namespace trelmon::screenwindows {

// Whether the keyboard's focus is the window or a window inside it.
inline bool focusWithin(Display* display, Window top) {
    Window focus = 0;
    int revert = 0;
    XGetInputFocus(display, &focus, &revert);
    for (int depth = 0; focus != None && focus != PointerRoot && depth < 64; ++depth) {
        if (focus == top) return true;
        Window root = 0, parent = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, focus, &root, &parent, &children, &count)) return false;
        if (children) XFree(children);
        if (parent == root) return false;
        focus = parent;
    }
    return false;
}

// The mapped top-level window of that title, also inside a window manager's frame; 0 for none.
inline Window windowNamed(Display* display, const std::string& name, Window under = 0, int depth = 0) {
    Window root = 0, parent = 0, found = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display, under ? under : DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
    for (unsigned int i = 0; i < count && !found; ++i) {
        XWindowAttributes attributes;
        char* title = nullptr;
        if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
            XFetchName(display, children[i], &title) && title && name == title)
            found = children[i];
        if (title) XFree(title);
        if (!found && depth == 0) found = windowNamed(display, name, children[i], 1);
    }
    if (children) XFree(children);
    return found;
}

}  // namespace trelmon::screenwindows
