// [StandaloneToolbar] the standalone window's toolbar on GTK, in this process, driven by real
// pointer and key events from the X server's test extension: the octave and key-range spin buttons
// step by their arrows and keys, and the window and its instrument take the values.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "Application.h"
#include "Audio.h"
#include "EditorTestSupport.h"
#include "FakeMidiInputSystem.h"
#include "GtkHost.h"
#include "InstalledInstruments.h"
#include "MainFrame.h"
#include "Midi.h"
#include "StandaloneApp.h"
#include "TestSupport.h"
#include "VstInstrument.h"

// Last: Xlib's macros would clash with names above.
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

// What GTK and the libraries under it keep to the process's end (the list of gtk-leaks.supp, which
// the program's own runs use): this test runs GTK inside the test program.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
           "leak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\nleak:libfontconfig.so\n"
           "leak:libatk-bridge-2.0.so\nleak:libatspi.so\nleak:libdbus-1.so\n";
}

namespace trelmon {

namespace {

// Runs GTK's main loop until done or five seconds have passed; done's last answer.
bool runUntil(const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        while (gtk_events_pending()) gtk_main_iteration();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// Lets what the server has made of the requests so far reach GTK and be handled: the main loop
// runs until it has been idle for 50 milliseconds.
void settle() {
    XSync(gdk_x11_display_get_xdisplay(gdk_display_get_default()), False);
    auto quietSince = std::chrono::steady_clock::now();
    runUntil([&quietSince] {
        if (gtk_events_pending()) quietSince = std::chrono::steady_clock::now();
        return std::chrono::steady_clock::now() - quietSince >= std::chrono::milliseconds(50);
    });
}

// A fresh virtual display refuses a share of first connections on a loaded machine.
bool openGtk() {
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (gtk_init_check(nullptr, nullptr)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return false;
}

void collect(GtkWidget* widget, GType type, std::vector<GtkWidget*>& found) {
    if (G_TYPE_CHECK_INSTANCE_TYPE(widget, type)) found.push_back(widget);
    if (!GTK_IS_CONTAINER(widget)) return;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child; child = child->next) collect(GTK_WIDGET(child->data), type, found);
    g_list_free(children);
}

// The window's widgets of a type, in the order they are packed.
std::vector<GtkWidget*> widgetsOf(GtkWidget* window, GType type) {
    std::vector<GtkWidget*> found;
    collect(window, type, found);
    return found;
}

// The pointer and the keyboard as a user works them, through the server.
class TestInput {
public:
    TestInput() : display_(gdk_x11_display_get_xdisplay(gdk_display_get_default())) {}

    // A left click at a point of the widget, from its right edge when x is negative.
    void click(GtkWidget* widget, int x, int y) {
        int rootX = 0;
        int rootY = 0;
        gdk_window_get_origin(gtk_widget_get_window(widget), &rootX, &rootY);
        GtkAllocation area;
        gtk_widget_get_allocation(widget, &area);
        if (!gtk_widget_get_has_window(widget)) {
            rootX += area.x;
            rootY += area.y;
        }
        XTestFakeMotionEvent(display_, -1, rootX + (x < 0 ? area.width + x : x), rootY + y, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        settle();
    }
    void key(KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(display_, symbol);
        XTestFakeKeyEvent(display_, code, True, CurrentTime);
        XTestFakeKeyEvent(display_, code, False, CurrentTime);
        settle();
    }

private:
    Display* display_;
};

int valueOf(GtkWidget* spin) {
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
}

}  // namespace

TEST(StandaloneToolbar, TheOctaveAndRangeSpinsStepByTheirArrowsAndKeys) {
    TRELMON_REQUIRE_DISPLAY();
    // No accessibility bus is needed, and GTK must not set the process's locale.
    ::setenv("NO_AT_BRIDGE", "1", 1);
    gdk_set_allowed_backends("x11");
    gtk_disable_setlocale();
    ASSERT_TRUE(openGtk());
    // Without transitions the main loop goes quiet as soon as a step is shown.
    g_object_set(gtk_settings_get_default(), "gtk-enable-animations", FALSE, nullptr);
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(gdk_x11_display_get_xdisplay(gdk_display_get_default()), &eventBase, &errorBase,
                                    &major, &minor));

    testsupport::ScopedRegistry registry;
    std::filesystem::create_symlink(testsupport::pluginPath("Trelmon V"), registry.installFolder() / "Trelmon V.so");
    standalone::enumerateInstalledInstruments();
    testsupport::TempFolder data("toolbar-data");
    midisys::FakeMidiInputSystem midiSystem{{"Keyboard"}};
    standalone::Application application;
    application.init(std::make_unique<standalone::Audio>(), std::make_unique<standalone::MidiDirectX>(midiSystem));
    {
        gtkapp::GtkHost host(application);
        standalone::StandaloneApp app(application, host);
        host.setApp(app);
        ASSERT_EQ(app.start({}, "/opt/Trelmon V", data.path().string()), -1);
        ASSERT_EQ(app.windows().size(), 1u);
        standalone::MainFrame& frame = *app.windows().front();
        standalone::VstInstrument& instrument = *application.instrument(frame.slot());

        GList* toplevels = gtk_window_list_toplevels();
        GtkWidget* window = toplevels ? GTK_WIDGET(toplevels->data) : nullptr;
        g_list_free(toplevels);
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(runUntil([window] { return gtk_widget_get_mapped(window); }));
        settle();
        // In toolbar order: the range's low and high keys, then the octave.
        const std::vector<GtkWidget*> spins = widgetsOf(window, GTK_TYPE_SPIN_BUTTON);
        const std::vector<GtkWidget*> checks = widgetsOf(window, GTK_TYPE_CHECK_BUTTON);
        ASSERT_EQ(spins.size(), 3u);
        ASSERT_EQ(checks.size(), 1u);
        GtkWidget* low = spins[0];
        GtkWidget* high = spins[1];
        GtkWidget* octave = spins[2];
        const int middle = gtk_widget_get_allocated_height(octave) / 2;
        TestInput input;

        // The octave's "+" twice (the field has the focus after the first), then Down.
        input.click(octave, -4, middle);
        EXPECT_EQ(valueOf(octave), 1);
        input.click(octave, -4, middle);
        EXPECT_EQ(valueOf(octave), 2);
        input.key(XK_Down);
        EXPECT_EQ(valueOf(octave), 1);
        EXPECT_EQ(frame.windowSettings().octave, 1);
        EXPECT_EQ(frame.toolbarState().octave, 1);
        EXPECT_TRUE(instrument.isModified());

        // The range's keys wait for Range to be ticked.
        input.click(low, -4, middle);
        EXPECT_EQ(valueOf(low), 0);
        input.click(checks[0], 8, gtk_widget_get_allocated_height(checks[0]) / 2);
        EXPECT_EQ(frame.windowSettings().rangeFlag, -1);
        input.click(low, -4, middle);
        input.key(XK_Up);
        input.key(XK_Page_Up);
        EXPECT_EQ(valueOf(low), 12);
        input.click(high, -4, middle);  // at the top already
        input.key(XK_Page_Down);
        EXPECT_EQ(valueOf(high), 117);
        const standalone::WindowSettings settings = frame.windowSettings();
        EXPECT_EQ(settings.lowKey, 12);
        EXPECT_EQ(settings.highKey, 117);
        EXPECT_EQ(settings.octave, 1);
        EXPECT_EQ(frame.toolbarState().lowKey, 12);
        EXPECT_EQ(frame.toolbarState().highKey, 117);

        // The window and its slot are closed, unasked: the test keeps no document.
        instrument.setModified(false);
        app.exit();
    }
    standalone::enumerateInstalledInstruments();
}

}  // namespace trelmon
