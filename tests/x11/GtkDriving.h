// Working the standalone program's GTK windows inside the test program: GTK's main loop until
// something holds, the window's widgets by type, and the pointer and keys of the X server's test
// extension, as a user works them.
#pragma once

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>
#include <vector>

// Last: Xlib's macros would clash with names of the includers.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

namespace trelmon::gtkdriving {

// Runs GTK's main loop until done or five seconds have passed; done's last answer.
inline bool runUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(5)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        while (gtk_events_pending()) gtk_main_iteration();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Lets what the server has made of the requests so far reach GTK and be handled: the main loop
// runs until no event has come for 50 milliseconds. Only events count: the program's timers (the
// editors' idle passes every 50 milliseconds) would never let it rest.
inline void settle() {
    GdkDisplay* display = gdk_display_get_default();
    Display* xdisplay = gdk_x11_display_get_xdisplay(display);
    XSync(xdisplay, False);
    auto quietSince = std::chrono::steady_clock::now();
    runUntil([&quietSince, display, xdisplay] {
        if (XPending(xdisplay) > 0 || gdk_display_has_pending(display)) quietSince = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds(50);
    });
}

// GTK on the X display, as the tests want it; false when the display cannot be opened.
inline bool openGtk() {
    // No accessibility bus is needed, and GTK must not set the process's locale.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    gdk_set_allowed_backends("x11");
    gtk_disable_setlocale();
    // A fresh virtual display refuses a share of first connections on a loaded machine.
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
        opened = gtk_init_check(nullptr, nullptr);
        if (!opened) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // Without transitions the main loop goes quiet as soon as a step is shown.
    if (opened) g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    return opened;
}

// The program's shown window (the windows of earlier tests in this process are gone or hidden).
inline GtkWidget* shownWindow() {
    GtkWidget* shown = nullptr;
    GList* toplevels = gtk_window_list_toplevels();
    for (GList* item = toplevels; item && !shown; item = item->next)
        if (gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_TOPLEVEL &&
            gtk_widget_get_visible(GTK_WIDGET(item->data)))
            shown = GTK_WIDGET(item->data);
    g_list_free(toplevels);
    return shown;
}

inline void collect(GtkWidget* widget, GType type, std::vector<GtkWidget*>& found) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) found.push_back(widget);
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) collect(GTK_WIDGET(child->data), type, found);
    g_list_free(children);
}

// The window's widgets of a type, in the order they are packed.
inline std::vector<GtkWidget*> widgetsOf(GtkWidget* window, GType type) {
    std::vector<GtkWidget*> found;
    collect(window, type, found);
    return found;
}

// The widget's top left on the screen.
inline void screenOrigin(GtkWidget* widget, int& x, int& y) {
    gdk_window_get_origin(gtk_widget_get_window(widget), &x, &y);
    if (!gtk_widget_get_has_window(widget)) {
        GtkAllocation area;
        gtk_widget_get_allocation(widget, &area);
        x += area.x;
        y += area.y;
    }
}

// The pointer and the keyboard as a user works them, through the server.
class TestInput {
public:
    TestInput() : display_(gdk_x11_display_get_xdisplay(gdk_display_get_default())) {}

    // A left click at a point of the widget, from its right edge when x is negative.
    void click(GtkWidget* widget, int x, int y) {
        int rootX = 0;
        int rootY = 0;
        screenOrigin(widget, rootX, rootY);
        const int width = gtk_widget_get_allocated_width(widget);
        clickAt(rootX + (x < 0 ? width + x : x), rootY + y);
    }
    // A left click at a point of the screen.
    void clickAt(int rootX, int rootY) {
        moveTo(rootX, rootY);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        settle();
    }
    void moveTo(int rootX, int rootY) { XTestFakeMotionEvent(display_, -1, rootX, rootY, CurrentTime); }
    void key(KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        settle();
    }

private:
    Display* display_;
};

}  // namespace trelmon::gtkdriving
