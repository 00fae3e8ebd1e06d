#include "X11Modal.h"

#include <poll.h>

namespace trelmon::gui {

namespace {

// Between two looks at the connection and the owner.
constexpr int kWaitMillis = 50;

}  // namespace

xcb_generic_event_t* nextModalEvent(xcb_connection_t* connection, const std::function<bool()>& ownerValid) {
    for (;;) {
        if (xcb_connection_has_error(connection) || (ownerValid && !ownerValid())) return nullptr;
        if (xcb_generic_event_t* event = xcb_poll_for_event(connection)) return event;
        pollfd fd{xcb_get_file_descriptor(connection), POLLIN, 0};
        ::poll(&fd, 1, kWaitMillis);
    }
}

}  // namespace trelmon::gui
