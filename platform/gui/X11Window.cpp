/*
 * Embeds a child window in a host's parent window over its own xcb connection and turns its events
 * into GuiEvents queued for the editor. translate decodes each raw event and updates the window's
 * shared state: the pointer, the held buttons, the position and whether the window was destroyed.
 * readAvailable feeds translate into pending_ for pollEvent and trackingPass. present copies a
 * cairo image onto the window and keeps the last one, so that exposures arriving during a modal
 * menu or text entry can be repainted. Those modal loops share the connection; the events they do
 * not use come back through otherModalEvent, and refreshPointer resyncs the buttons afterwards.
 */
#include "X11Window.h"

#include "BoxOwner.h"
#include "X11Menu.h"
#include "X11Modal.h"
#include "X11TextEntry.h"

#include <cairo-xcb.h>
#include <cairo.h>
#include <poll.h>
#include <xcb/xcb.h>

#include <cstdlib>

namespace trelmon::gui {

namespace {

// X modifier and button bits, and the VST key codes that the editor's keys use.
constexpr std::uint16_t kXShift = 1, kXLock = 2, kXControl = 4, kXMod1 = 8;
// State bits of the first three pointer buttons; kXButtons tells whether any of them is held.
constexpr std::uint16_t kXButton1 = 256, kXButton2 = 512, kXButton3 = 1024;
constexpr std::uint16_t kXButtons = kXButton1 | kXButton2 | kXButton3;
constexpr unsigned char kVstShift = 1, kVstAlt = 2, kVstControl = 8;
// The virt value that popupMenu's Escape test compares against.
constexpr unsigned char kVstEscape = 6;

// One keysym with the VST virt code it yields.
struct SpecialKey {
    std::uint32_t keysym;
    unsigned char virt;
};
// Searched in order by keyCode; a keysym found here gives only a virt code, never a character.
constexpr SpecialKey kSpecialKeys[] = {
    {0xff08, 1},  {0xff09, 2},  {0xff0b, 3},  {0xff0d, 4},  {0xff13, 5},  {0xff1b, 6},  {0x0020, 7},
    {0xff57, 9},  {0xff50, 10}, {0xff51, 11}, {0xff52, 12}, {0xff53, 13}, {0xff54, 14}, {0xff55, 15},
    {0xff56, 16}, {0xff60, 17}, {0xff61, 18}, {0xff8d, 19}, {0xff63, 21}, {0xffff, 22}, {0xff6a, 23},
    {0xffbe, 40}, {0xffbf, 41}, {0xffc0, 42}, {0xffc1, 43}, {0xffc2, 44}, {0xffc3, 45}, {0xffc4, 46},
    {0xffc5, 47}, {0xffc6, 48}, {0xffc7, 49}, {0xffc8, 50}, {0xffc9, 51},
};

// Converts X state bits to the editor's mask bits; Lock and modifiers other than Shift, Control
// and Mod1 are dropped.
long maskOf(std::uint16_t state) {
    long mask = 0;
    if (state & kXButton1) mask |= kLButton;
    if (state & kXButton2) mask |= kMButton;
    if (state & kXButton3) mask |= kRButton;
    if (state & kXShift) mask |= kShift;
    if (state & kXControl) mask |= kControl;
    if (state & kXMod1) mask |= kAlt;
    return mask;
}

// Only buttons 1 to 3 have a bit. Wheel steps and extra buttons give 0, which translate uses to
// tell them apart or drop them.
long buttonBit(std::uint8_t detail) {
    return detail == 1 ? long{kLButton} : detail == 2 ? long{kMButton} : detail == 3 ? long{kRButton} : 0L;
}

}  // namespace

// xcb_connect returns a connection object even on failure, and it must still be disconnected.
// After kConnectAttempts failures the result is null.
xcb_connection_t* connectToDisplay() {
    // A connection attempt can fail for a moment (a busy server's listen queue); a few more
    // attempts, without waiting, tell that from a display that is not there.
    for (int attempt = 0; attempt < kConnectAttempts; ++attempt) {
        xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(connection)) return connection;
        xcb_disconnect(connection);
    }
    return nullptr;
}

std::unique_ptr<X11Window> X11Window::open(std::uintptr_t parent, int width, int height) {
    // Zero, or anything wider than 32 bits, cannot be an X window id. When create fails, the
    // unique_ptr deletes the window, and the destructor releases whatever was set up.
    if (parent == 0 || parent > 0xffffffffu) return nullptr;
    std::unique_ptr<X11Window> window(new X11Window());
    if (!window->create(parent, width, height)) return nullptr;
    return window;
}

// Checks the display, connects, and reads the parent's attributes to learn its visual. It then
// creates and maps the child with that visual, builds the cairo surface and loads the key map. A
// failure returns false and leaves what was made so far to the destructor.
bool X11Window::create(std::uintptr_t parentId, int width, int height) {
    // Without a display there is nothing to open; xcb_connect would report the same.
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) return false;
    connection_ = connectToDisplay();
    if (!connection_) return false;
    const auto parent = static_cast<xcb_window_t>(parentId);

    // The parent must be a window of this display: each request reports its own error.
    xcb_generic_error_t* error = nullptr;
    // The error is freed whatever happened; a null reply means the id is not a window on this
    // display.
    xcb_get_window_attributes_reply_t* attributes =
        xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, parent), &error);
    std::free(error);
    if (!attributes) return false;
    // The child takes the parent's visual, which agrees with the parent's depth copied below, and
    // the cairo surface is built on it.
    visual_ = findVisual(connection_, attributes->visual);
    std::free(attributes);
    if (!visual_) return false;

    window_ = xcb_generate_id(connection_);
    // The server keeps what the window shows while other windows cover it (a menu, a box, a file
    // chooser), and shows it again when they go: no exposure waits for the editor's next idle
    // pass, which does not come while a box holds the host's thread.
    const std::uint32_t mask = XCB_CW_BACK_PIXEL | XCB_CW_BACKING_STORE | XCB_CW_EVENT_MASK;
    // XCB takes the values in ascending bit order of the mask: background pixel, backing store,
    // then event mask.
    const std::uint32_t values[] = {
        0,
        XCB_BACKING_STORE_WHEN_MAPPED,
        XCB_EVENT_MASK_EXPOSURE | XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE |
            XCB_EVENT_MASK_POINTER_MOTION | XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE |
            XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW};
    // A checked request and a round trip, so a bad parent or size is reported here rather than
    // later as an event.
    error = xcb_request_check(
        connection_, xcb_create_window_checked(connection_, XCB_COPY_FROM_PARENT, window_, parent, 0, 0,
                                               static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                                               XCB_WINDOW_CLASS_INPUT_OUTPUT, visual_->visual_id, mask, values));
    if (error) {
        std::free(error);
        // Cleared so the destructor does not destroy a window that was never created.
        window_ = 0;
        return false;
    }
    // While a box of the editor's, or of a program of ours around it, is up, the window takes no
    // pointer input; in a host's window the editor's is all that a box holds.
    msgbox::markHeldWindow(connection_, window_);
    error = xcb_request_check(connection_, xcb_map_window_checked(connection_, window_));
    if (error) {
        std::free(error);
        return false;
    }
    surface_ = cairo_xcb_surface_create(connection_, window_, visual_, width, height);
    // On failure surface_ stays set, and the destructor releases it.
    if (cairo_surface_status(surface_) != CAIRO_STATUS_SUCCESS) return false;
    width_ = width;
    height_ = height;
    loadKeyboardMap();
    xcb_flush(connection_);
    return true;
}

// Releases the held image, then the surface and its cairo device, then the window, and disconnects
// last.
X11Window::~X11Window() {
    if (lastImage_) cairo_surface_destroy(lastImage_);
    if (surface_) {
        // Cairo keeps a device per X connection; it must go with the connection, or a later
        // connection at the same address would find a stale one.
        cairo_device_t* device = cairo_device_reference(cairo_surface_get_device(surface_));
        cairo_surface_finish(surface_);
        cairo_surface_destroy(surface_);
        if (device) {
            cairo_device_finish(device);
            cairo_device_destroy(device);
        }
    }
    if (connection_) {
        // destroyed_ means the window is already gone; a failed connection could not carry the
        // request.
        if (window_ && !destroyed_ && !xcb_connection_has_error(connection_)) {
            xcb_destroy_window(connection_, window_);
            xcb_flush(connection_);
        }
        xcb_disconnect(connection_);
    }
}

bool X11Window::isValid() const {
    return connection_ && !destroyed_ && surface_ && !xcb_connection_has_error(connection_);
}

// Keysyms for every keycode, as rows of keysymsPerKeycode_ entries. If the reply fails the table
// stays empty, and keysymOf gives 0 for every key.
void X11Window::loadKeyboardMap() {
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    minKeycode_ = setup->min_keycode;
    // E.g. min 8 and max 255 give 248 keycodes.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, static_cast<std::uint8_t>(count)), nullptr);
    if (!reply) return;
    keysymsPerKeycode_ = reply->keysyms_per_keycode;
    const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
    keysyms_.assign(syms, syms + xcb_get_keyboard_mapping_keysyms_length(reply));
    std::free(reply);
}

// Modifiers are filled in even for keys with no keysym. Lock is removed before the lookup, so a
// letter's case follows Shift alone. Printable ASCII that is not in the table becomes the
// character; other keysyms give neither.
VstKeyCode X11Window::keyCode(std::uint8_t keycode, std::uint16_t state) const {
    VstKeyCode key{};
    if (state & kXShift) key.modifier |= kVstShift;
    if (state & kXMod1) key.modifier |= kVstAlt;
    if (state & kXControl) key.modifier |= kVstControl;
    const std::uint32_t sym = keysymOf(keycode, state & ~kXLock);
    if (sym == 0) return key;
    for (const SpecialKey& special : kSpecialKeys)
        if (special.keysym == sym) {
            key.virt = special.virt;
            return key;
        }
    if (sym >= 0x20 && sym < 0x7f) key.character = static_cast<VstInt32>(sym);
    return key;
}

// Row start is (keycode - min) * per-keycode count: with min 8 and 7 per keycode, keycode 38
// starts at 210. Shift uses entry 211 when it is non-zero. Lock then flips ASCII letter case by
// bit 0x20, so Shift+Lock on a key that gives 'a' yields 'A', then 'a'.
std::uint32_t X11Window::keysymOf(std::uint8_t keycode, std::uint16_t state) const {
    const int index = (keycode - minKeycode_) * keysymsPerKeycode_;
    if (keysymsPerKeycode_ <= 0 || index < 0 || index >= static_cast<int>(keysyms_.size())) return 0;
    std::uint32_t sym = keysyms_[static_cast<std::size_t>(index)];
    if ((state & kXShift) && keysymsPerKeycode_ > 1 && index + 1 < static_cast<int>(keysyms_.size()) && keysyms_[index + 1u])
        sym = keysyms_[static_cast<std::size_t>(index) + 1];
    if ((state & kXLock) && ((sym >= 'a' && sym <= 'z') || (sym >= 'A' && sym <= 'Z'))) sym ^= 0x20;
    return sym;
}

// True when the event filled in a GuiEvent for the editor. False for events that only update
// state, or that are not used.
bool X11Window::translate(const void* rawEvent, GuiEvent& event) {
    const auto* raw = static_cast<const xcb_generic_event_t*>(rawEvent);
    switch (raw->response_type & 0x7f) {
    case XCB_EXPOSE:
        event.type = GuiEvent::Type::Expose;
        return true;
    case XCB_BUTTON_PRESS: {
        const auto* e = reinterpret_cast<const xcb_button_press_event_t*>(raw);
        event.where = {e->event_x, e->event_y};
        pointer_ = event.where;
        if (e->detail == 4 || e->detail == 5) {
            event.type = GuiEvent::Type::Wheel;
            event.distance = e->detail == 4 ? 1.0f : -1.0f;
            event.buttons = maskOf(e->state);
            return true;
        }
        // Buttons beyond 3 produce no event.
        if (!buttonBit(e->detail)) return false;
        event.type = GuiEvent::Type::ButtonPress;
        // The state holds the buttons held before this press, so the pressed one is added: a left
        // press while right is held gives left and right.
        event.buttons = maskOf(e->state) | buttonBit(e->detail);
        buttons_ = event.buttons;
        return true;
    }
    case XCB_BUTTON_RELEASE: {
        const auto* e = reinterpret_cast<const xcb_button_release_event_t*>(raw);
        if (!buttonBit(e->detail)) return false;
        event.type = GuiEvent::Type::ButtonRelease;
        event.where = {e->event_x, e->event_y};
        // The state still holds the released button, so it is taken out: releasing left with right
        // held leaves right.
        event.buttons = maskOf(e->state) & ~buttonBit(e->detail);
        buttons_ = event.buttons;
        // Let go outside the window, the pointer is no longer the window's.
        notePointer(e->event_x, e->event_y, e->state & ~static_cast<std::uint16_t>(kXButton1 << (e->detail - 1)));
        return true;
    }
    case XCB_MOTION_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_motion_notify_event_t*>(raw);
        event.type = GuiEvent::Type::Motion;
        event.where = {e->event_x, e->event_y};
        notePointer(e->event_x, e->event_y, e->state);
        event.buttons = maskOf(e->state);
        return true;
    }
    case XCB_ENTER_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_enter_notify_event_t*>(raw);
        // Only the position is noted; no event is produced.
        pointer_ = {e->event_x, e->event_y};
        return false;
    }
    case XCB_LEAVE_NOTIFY: {
        // Gone to another window, the toolbar's or a dialog's: the editor no longer knows where
        // the pointer is, unless a drag holds it.
        const auto* e = reinterpret_cast<const xcb_leave_notify_event_t*>(raw);
        // INFERIOR means the pointer went into a child of this window and is still over it.
        if (e->detail != XCB_NOTIFY_DETAIL_INFERIOR) pointer_ = e->state & kXButtons ? CPoint{e->event_x, e->event_y} : kPointerAway;
        return false;
    }
    case XCB_KEY_PRESS:
    case XCB_KEY_RELEASE: {
        const auto* e = reinterpret_cast<const xcb_key_press_event_t*>(raw);
        event.type = (raw->response_type & 0x7f) == XCB_KEY_PRESS ? GuiEvent::Type::KeyDown : GuiEvent::Type::KeyUp;
        event.key = keyCode(e->detail, e->state);
        // Key events carry the last known pointer position, not their own coordinates.
        event.where = pointer_;
        return true;
    }
    case XCB_CONFIGURE_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_configure_notify_event_t*>(raw);
        // Relative to the parent; positionOnScreen falls back to it when the server cannot answer.
        if (e->window == window_) position_ = {e->x, e->y};
        return false;
    }
    case XCB_DESTROY_NOTIFY: {
        const auto* e = reinterpret_cast<const xcb_destroy_notify_event_t*>(raw);
        // Other windows' destructions are ignored. Setting destroyed_ makes isValid false and
        // keeps the destructor from destroying the window again.
        if (e->window != window_) return false;
        destroyed_ = true;
        event.type = GuiEvent::Type::Closed;
        return true;
    }
    default:
        // Errors of requests already sent (a parent that went away) and events we do not use.
        return false;
    }
}

// Drains what has arrived without blocking. In pointerOnly mode, motion and button events are
// dropped after translate has updated buttons_ and pointer_, while keys, wheel, exposures and
// Closed are kept.
void X11Window::readAvailable(bool pointerOnly) {
    while (xcb_generic_event_t* raw = xcb_poll_for_event(connection_)) {
        GuiEvent event;
        const bool used = translate(raw, event);
        std::free(raw);
        if (!used) continue;
        const bool pointerEvent = event.type == GuiEvent::Type::Motion || event.type == GuiEvent::Type::ButtonPress ||
                                  event.type == GuiEvent::Type::ButtonRelease;
        if (!pointerOnly || !pointerEvent) pending_.push_back(event);
    }
}

bool X11Window::pollEvent(GuiEvent& event) {
    // Reads only when the queue is empty, so events queued during modal loops come out first.
    if (pending_.empty() && isValid()) readAvailable(false);
    if (pending_.empty()) return false;
    event = pending_.front();
    pending_.pop_front();
    return true;
}

// Sleeps until data arrives or the time passes; negative times become 0 so poll never blocks
// without limit.
void X11Window::trackingPass(int milliseconds) {
    if (!isValid()) {
        buttons_ = 0;  // a window that is gone holds no press
        return;
    }
    pollfd fd{xcb_get_file_descriptor(connection_), POLLIN, 0};
    ::poll(&fd, 1, std::max(0, milliseconds));
    readAvailable(true);
    // The window may have been destroyed by an event just read.
    if (!isValid()) buttons_ = 0;
}

// Copies the area of the image, clipped to the window, replacing rather than blending. A reference
// to the image is kept so that otherModalEvent can repaint it on exposure.
void X11Window::present(cairo_surface_t* image, const CRect& area) {
    if (!isValid() || !image) return;
    const CRect r = area.intersect(CRect(0, 0, width_, height_));
    if (r.isEmpty()) return;
    // Takes the new reference before releasing the old one; the same image is kept as it is.
    if (image != lastImage_) {
        cairo_surface_reference(image);
        if (lastImage_) cairo_surface_destroy(lastImage_);
        lastImage_ = image;
    }
    // Completes pending drawing on the image before it is read.
    cairo_surface_flush(image);
    cairo_t* cr = cairo_create(surface_);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_surface(cr, image, 0, 0);
    cairo_rectangle(cr, r.left, r.top, r.width(), r.height());
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(surface_);
    xcb_flush(connection_);
}

void X11Window::resize(int width, int height) {
    // Sizes must fit X's 16-bit window sizes.
    if (!isValid() || width <= 0 || height <= 0 || width > 0xffff || height > 0xffff) return;
    const std::uint32_t size[] = {static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height)};
    xcb_configure_window(connection_, window_, XCB_CONFIG_WINDOW_WIDTH | XCB_CONFIG_WINDOW_HEIGHT, size);
    cairo_xcb_surface_set_size(surface_, width, height);
    width_ = width;
    height_ = height;
    xcb_flush(connection_);
}

// Asks the server for the window's origin on the first screen's root. It falls back to the last
// configured position when the window is gone or the reply fails.
CPoint X11Window::positionOnScreen() const {
    if (!connection_ || destroyed_) return position_;
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    xcb_translate_coordinates_reply_t* reply =
        xcb_translate_coordinates_reply(connection_, xcb_translate_coordinates(connection_, window_, root, 0, 0), nullptr);
    if (!reply) return position_;
    const CPoint where{reply->dst_x, reply->dst_y};
    std::free(reply);
    return where;
}

std::vector<int> X11Window::popupMenu(const MenuTree& menu, CPoint where) {
    if (!isValid()) return {};
    // Escape is recognised through the same key translation the editor uses. Foreign events go to
    // otherModalEvent, and the menu stops once the window is no longer valid.
    MenuContext context{connection_, visual_, window_,
                        [this](std::uint8_t keycode, std::uint16_t state) { return keyCode(keycode, state).virt == kVstEscape; },
                        [this](const void* raw) { otherModalEvent(raw); },
                        [this] { return isValid(); }};
    // Whatever runX11Menu returns; an invalid window gives an empty list without opening a menu.
    std::vector<int> chosen = runX11Menu(context, menu, where);
    refreshPointer();
    return chosen;
}

// Queues translated events for pollEvent after the modal loop. Exposures are repainted at once
// from the last image, since the editor's own loop is not running.
void X11Window::otherModalEvent(const void* rawEvent) {
    GuiEvent event;
    if (!translate(rawEvent, event)) return;
    if (event.type == GuiEvent::Type::Expose && lastImage_) present(lastImage_, CRect(0, 0, width_, height_));
    pending_.push_back(event);
}

void X11Window::refreshPointer() {
    // A modal menu or entry took the pointer's releases: the buttons held now are what the X
    // server says.
    if (isValid()) {
        xcb_query_pointer_reply_t* pointer = xcb_query_pointer_reply(connection_, xcb_query_pointer(connection_, window_), nullptr);
        if (pointer) {
            buttons_ = maskOf(pointer->mask);
            // On another screen the window coordinates mean nothing, so the pointer counts as
            // away.
            if (pointer->same_screen)
                notePointer(pointer->win_x, pointer->win_y, pointer->mask);
            else
                pointer_ = kPointerAway;
            std::free(pointer);
        }
    } else {
        // A window that is gone holds no press.
        buttons_ = 0;
    }
}

// The pointer counts as over the window inside its bounds, or anywhere while a button drags: in a
// 100-wide window x = 120 is away, unless a button is held.
void X11Window::notePointer(int x, int y, std::uint16_t state) {
    const bool over = x >= 0 && y >= 0 && x < width_ && y < height_;
    pointer_ = over || (state & kXButtons) ? CPoint{x, y} : kPointerAway;
}

bool X11Window::editText(std::string& text, const CRect& where) {
    if (!isValid()) return false;
    TextEntryContext context{connection_, visual_, window_,
                             [this](std::uint8_t keycode, std::uint16_t state) { return keysymOf(keycode, state); },
                             [this](const void* raw) { otherModalEvent(raw); }, [this] { return isValid(); }};
    const bool accepted = runX11TextEntry(context, text, where);
    refreshPointer();
    return accepted;
}

}  // namespace trelmon::gui
