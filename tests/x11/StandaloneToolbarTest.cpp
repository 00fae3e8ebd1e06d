// [StandaloneToolbar] the standalone window's toolbar on GTK, in this process, driven by real
// pointer and key events from the X server's test extension: the octave and key-range spin buttons
// step by their arrows and keys, and the window and its instrument take the values.
#include <gtest/gtest.h>

#include <vector>

#include "EditorTestSupport.h"
#include "InProcessProgram.h"

// Last: Xlib's macros would clash with names above.
#include "GtkDriving.h"

// What GTK and the libraries under it keep to the process's end (the list of gtk-leaks.supp, which
// the program's own runs use): this test runs GTK inside the test program.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libgtk-3.so\nleak:libgdk-3.so\nleak:libglib-2.0.so\nleak:libgobject-2.0.so\nleak:libgio-2.0.so\n"
           "leak:libpango-1.0.so\nleak:libpangoft2-1.0.so\nleak:libpangocairo-1.0.so\nleak:libfontconfig.so\n"
           "leak:libatk-bridge-2.0.so\nleak:libatspi.so\nleak:libdbus-1.so\n";
}

namespace trelmon {

namespace {

using namespace gtkdriving;

int valueOf(GtkWidget* spin) {
    return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(spin));
}

}  // namespace

TEST(StandaloneToolbar, TheOctaveAndRangeSpinsStepByTheirArrowsAndKeys) {
    TRELMON_REQUIRE_DISPLAY();
    ASSERT_TRUE(openGtk());
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(gdk_x11_display_get_xdisplay(gdk_display_get_default()), &eventBase, &errorBase,
                                    &major, &minor));

    InProcessProgram program;
    ASSERT_NO_FATAL_FAILURE(program.start());
    standalone::MainFrame& frame = program.frame();
    standalone::VstInstrument& instrument = program.instrument();

    GtkWidget* window = shownWindow();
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
}

}  // namespace trelmon
