// What the X11 menus and the in-window text entry share while they hold the pointer and the
// keyboard: replies freed with free(), and the wait for their next event.
#pragma once

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <memory>

namespace trelmon::gui {

struct XcbFree {
    void operator()(void* p) const { std::free(p); }
};
template <typename T>
using XcbReply = std::unique_ptr<T, XcbFree>;

// The next event for a modal loop, waiting on the connection's descriptor in short steps; null
// once the connection has failed or `ownerValid` (when set) says the owning window is gone, so
// that the loop ends instead of waiting for an event that never comes.
xcb_generic_event_t* nextModalEvent(xcb_connection_t* connection, const std::function<bool()>& ownerValid);

}  // namespace trelmon::gui
