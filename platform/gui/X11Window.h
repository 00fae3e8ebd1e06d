// The X11 back-end, on XCB with Cairo's XCB surface: a child window of the host's window on an X
// connection of its own. Events are read without waiting (pollEvent from the editor's idle call);
// every request that could fail is checked on its own, so no process-wide X error handler is ever
// installed in the host's process.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "PlatformWindow.h"

struct xcb_connection_t;
struct xcb_visualtype_t;

namespace trelmon::gui {

// An X connection of its own (DISPLAY), or none.
inline constexpr int kConnectAttempts = 8;
xcb_connection_t* connectToDisplay();

class X11Window final : public PlatformWindow {
public:
    // None when there is no X display, the parent is not a window, or the window cannot be made.
    static std::unique_ptr<X11Window> open(std::uintptr_t parent, int width, int height);
    ~X11Window() override;

    bool isValid() const override;
    bool pollEvent(GuiEvent& event) override;
    void trackingPass(int milliseconds) override;
    CPoint pointer() const override { return pointer_; }
    long buttons() const override { return buttons_; }
    CPoint positionInParent() const override { return position_; }
    CPoint positionOnScreen() const override;
    void present(cairo_surface_t* image, const CRect& area) override;
    void resize(int width, int height) override;
    // Menu windows that hold the pointer until an entry is chosen or the menu dismissed.
    std::vector<int> popupMenu(const MenuTree& menu, CPoint where) override;
    // An entry over `where` that holds the pointer and keyboard until Return or a cancel; the
    // window is redrawn from the image last shown while it runs.
    bool editText(std::string& text, const CRect& where) override;

    std::uint32_t windowId() const { return window_; }

private:
    X11Window() = default;
    bool create(std::uintptr_t parent, int width, int height);
    void loadKeyboardMap();
    // Turns an X event into ours; false for events the frame does not need.
    bool translate(const void* rawEvent, GuiEvent& event);
    VstKeyCode keyCode(std::uint8_t keycode, std::uint16_t state) const;
    // The keysym of a key with its modifiers: Shift takes the second level, Caps Lock turns letters.
    std::uint32_t keysymOf(std::uint8_t keycode, std::uint16_t state) const;
    // An event that arrived while a modal menu or entry ran: kept for pollEvent, and exposures of
    // this window are redrawn at once from the image last shown.
    void otherModalEvent(const void* rawEvent);
    void refreshPointer();
    // The pointer at a point of the window's coordinates, with the X state of the buttons held.
    void notePointer(int x, int y, std::uint16_t state);
    void readAvailable(bool pointerOnly);

    xcb_connection_t* connection_ = nullptr;
    xcb_visualtype_t* visual_ = nullptr;
    std::uint32_t window_ = 0;
    cairo_surface_t* surface_ = nullptr;
    // The image last shown (a reference of ours), to redraw from while a modal entry runs.
    cairo_surface_t* lastImage_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    bool destroyed_ = false;
    CPoint pointer_ = kPointerAway;
    long buttons_ = 0;
    CPoint position_;
    std::deque<GuiEvent> pending_;
    std::vector<std::uint32_t> keysyms_;
    int minKeycode_ = 0;
    int keysymsPerKeycode_ = 0;
};

}  // namespace trelmon::gui
