// What the X11 window, its menus and its in-window text entry share: replies freed with free(),
// the look-up of a visual, and the wait for the next event while they hold the pointer and the
// keyboard.
#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>

namespace trelmon::gui {

struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The visual of that id on any screen of the connection, and its depth; null when there is none.
xcb_visualtype_t* findVisual(xcb_connection_t* connection, xcb_visualid_t id, std::uint8_t* depth = nullptr);

// The next event for a modal loop, waiting on the connection's descriptor in short steps; null
// once the connection has failed or `ownerValid` (when set) says the owning window is gone, so
// that the loop ends instead of waiting for an event that never comes.
xcb_generic_event_t* nextModalEvent(xcb_connection_t* connection, const std::function<bool()>& ownerValid);

}  // namespace trelmon::gui
