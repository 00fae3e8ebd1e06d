// The one narrow interface between the editor's frame and a window system: a child window of the
// host's window that shows an image and hands back pointer, wheel and key events. Two back-ends
// implement it: X11 (through XCB) and headless (an image in memory with scripted input), so tests
// see the very pixels a user would.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "GuiGeometry.h"
#include "VstAbi.h"

typedef struct _cairo_surface cairo_surface_t;

namespace trelmon::gui {

struct MenuTree;

// The pointer of a window that it has left: far beyond anything a window shows.
inline constexpr CPoint kPointerAway{-kCoordinateLimit, -kCoordinateLimit};

struct GuiEvent {
    enum class Type { None, ButtonPress, ButtonRelease, Motion, Wheel, KeyDown, KeyUp, Expose, Closed };
    Type type = Type::None;
    CPoint where;         // window coordinates
    long buttons = 0;     // the button mask after the event (a press includes its button)
    float distance = 0;   // wheel notches, positive away from the user
    VstKeyCode key{};
};

class PlatformWindow {
public:
    virtual ~PlatformWindow() = default;

    // False once the window is gone (its parent destroyed, the connection lost).
    virtual bool isValid() const = 0;
    // The next event that has arrived, without waiting; false when there is none.
    virtual bool pollEvent(GuiEvent& event) = 0;
    // For modal tracking only: reads what arrived within at most `milliseconds` into the pointer
    // and button state (other events wait for pollEvent).
    virtual void trackingPass(int milliseconds) = 0;
    // Where the pointer is in window coordinates; kPointerAway while it is over another window
    // with no button held (a held button keeps the pointer the window's wherever it goes).
    virtual CPoint pointer() const = 0;
    virtual long buttons() const = 0;
    // The window's top left in its parent.
    virtual CPoint positionInParent() const = 0;
    // The window's top left on the screen, which follows the host's window when it moves.
    virtual CPoint positionOnScreen() const { return positionInParent(); }
    // Shows the area of the image (window-sized, ARGB32) on the screen.
    virtual void present(cairo_surface_t* image, const CRect& area) = 0;
    virtual void resize(int width, int height) = 0;
    // A popup menu with its top left at the point, its sub-menus opening beside their entries:
    // the entry chosen in each level down to the chosen one, or nothing when it was dismissed.
    virtual std::vector<int> popupMenu(const MenuTree& menu, CPoint where) = 0;
    // Edits a line of text in place; false when cancelled.
    virtual bool editText(std::string& text, const CRect& where) = 0;
};

enum class Backend { X11, Headless };

// Which back-end frames opened from now on use (per plug-in library, X11 unless a test or tool
// says otherwise). With X11 the parent is the host's Window id; headless, a HeadlessParent.
void setBackend(Backend backend);
Backend backend();

// Opens a child window of `parent`; none when the parent is unusable.
std::unique_ptr<PlatformWindow> openPlatformWindow(void* parent, int width, int height);

}  // namespace trelmon::gui
