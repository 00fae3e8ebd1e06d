// The X11 back-end's popup menu: an override-redirect window on the root for each open level of
// the cascade, which hold the pointer and keyboard until an entry is chosen (a release on it) or
// the menu is dismissed (a press outside, Escape on the first level, or the editor's window going
// away). Each window takes the owner's visual with that visual's depth and a colormap of its own,
// so a menu opens over a window whose visual is not the root's (a GTK window's GL visual).
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "PopupMenu.h"

typedef struct xcb_connection_t xcb_connection_t;
typedef struct xcb_visualtype_t xcb_visualtype_t;

namespace trelmon::gui {

struct MenuContext {
    xcb_connection_t* connection;
    xcb_visualtype_t* visual;
    std::uint32_t ownerWindow;  // the window the menu belongs to
    // Whether a key press is Escape.
    std::function<bool(std::uint8_t keycode, std::uint16_t state)> isEscape;
    // Every event (an xcb_generic_event_t) that is not the menu's goes here, in order.
    std::function<void(const void*)> otherEvent;
    // False once the owner window is gone: the menu closes as dismissed.
    std::function<bool()> ownerValid;
};

// Shows the menu with its top left at `where` in the owner window and waits for the choice: the
// entry chosen in each level down to the chosen one, or nothing when the menu was dismissed.
std::vector<int> runX11Menu(const MenuContext& context, const MenuTree& menu, CPoint where);

}  // namespace trelmon::gui
