// [StandaloneMenu] the editor's menus in the standalone window on GTK, in this process: GTK gives
// its window a visual of its own choosing (a GL visual where the server has them), and the
// toolbar's browse menu opens over it, cascades and chooses a preset under the server's own
// pointer. The question that "Delete preset" asks, shown by a stand-in for zenity on a display
// without a window manager, takes the keyboard while it is up and gives it back, and the window
// keeps its picture behind it. While a box is up, the dialog program's or a modal dialog on GTK,
// clicks and the wheel on any window of the program reach nothing, then or after; under a small
// window manager the box (the dialog program's, its file chooser, or GTK's preferences dialog)
// stays in front of every window of the program and keeps the keys when one is clicked. GTK's
// leaks at the process's end are suppressed by StandaloneToolbarTest.cpp, which shares this program.
#include <gtest/gtest.h>

#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <csignal>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "DialogProgram.h"
#include "EditorTestSupport.h"
#include "InProcessProgram.h"
#include "ParameterIds.h"
#include "PopupMenu.h"
#include "PresetTextFile.h"
#include "StringTable.h"

// Last: Xlib's macros would clash with names above.
#include "GtkDriving.h"
#include "ScreenWindows.h"
#include "WindowManager.h"
#include <X11/Xatom.h>
#include <X11/Xutil.h>

namespace trelmon {

namespace {

using screenwindows::windowNamed;

// Runs GTK's main loop, with the editors' idle pass every 50 ms as the program's timer gives it,
// until done or ten seconds have passed; done's last answer.
bool pumpUntil(standalone::Application& application, const std::function<bool()>& done) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto nextIdle = std::chrono::steady_clock::now();
    while (!done() && std::chrono::steady_clock::now() < deadline) {
        while (gtk_events_pending()) gtk_main_iteration();
        if (std::chrono::steady_clock::now() >= nextIdle) {
            application.idleEditors();
            nextIdle = std::chrono::steady_clock::now() + std::chrono::milliseconds(50);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return done();
}

// The top left of a new menu window once one is mapped, or (-1, -1) after three seconds.
CPoint waitForNewMenu(xcb_connection_t* c, std::set<std::uint32_t>& known) {
    const xcb_window_t w = testsupport::waitForMenuWindow(c, known);
    if (!w) return {-1, -1};
    known.insert(w);
    xcb_get_geometry_reply_t* g = xcb_get_geometry_reply(c, xcb_get_geometry(c, w), nullptr);
    const CPoint origin = g ? CPoint{g->x, g->y} : CPoint{-1, -1};
    std::free(g);
    return origin;
}

// Works a cascading menu from its own connections, as a user's pointer would, while the program's
// thread is held in the menu: over an entry in each level, then a click on the last.
class MenuHand {
public:
    MenuHand() : c_(xcb_connect(nullptr, nullptr)), pointer_(XOpenDisplay(nullptr)) {}
    ~MenuHand() {
        if (thread_.joinable()) thread_.join();
        if (pointer_) XCloseDisplay(pointer_);
        xcb_disconnect(c_);
    }
    bool isValid() const { return pointer_ && !xcb_connection_has_error(c_); }
    // The entry of each level to go through, with each level's entries (for where they lie).
    void start(std::vector<std::pair<std::vector<std::string>, int>> levels) {
        known_ = testsupport::menuWindowsOn(c_);
        before_ = known_;
        thread_ = std::thread([this, levels = std::move(levels)] {
            for (const auto& [entries, entry] : levels) {
                const CPoint origin = waitForNewMenu(c_, known_);
                if (origin.x < 0) break;
                ++levelsSeen_;
                const CRect r = gui::MenuLayout(entries, 0, gui::menuTextWidth).entryRect(entry);
                XTestFakeMotionEvent(pointer_, -1, origin.x + r.left + 10, origin.y + r.top + 9, CurrentTime);
                XFlush(pointer_);
            }
            if (levelsSeen_ == static_cast<int>(levels.size())) {
                XTestFakeButtonEvent(pointer_, 1, True, CurrentTime);
                XTestFakeButtonEvent(pointer_, 1, False, CurrentTime);
            } else {
                // A press away from every menu ends it.
                XTestFakeMotionEvent(pointer_, -1, 1270, 1010, CurrentTime);
                XTestFakeButtonEvent(pointer_, 1, True, CurrentTime);
                XTestFakeButtonEvent(pointer_, 1, False, CurrentTime);
            }
            XFlush(pointer_);
            done_ = true;
        });
    }
    bool done() const { return done_; }
    int levelsSeen() const { return levelsSeen_; }
    int mappedChildren(xcb_window_t parent) {
        int mapped = 0;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(c_, xcb_query_tree(c_, parent), nullptr);
        for (int i = 0; tree && i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* a =
                xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, xcb_query_tree_children(tree)[i]), nullptr);
            mapped += a && a->map_state == XCB_MAP_STATE_VIEWABLE;
            std::free(a);
        }
        std::free(tree);
        return mapped;
    }
    // The menus still on the screen (a window manager's own windows of that kind excepted).
    std::size_t menusOpen() {
        std::size_t open = 0;
        for (xcb_window_t w : testsupport::menuWindowsOn(c_)) open += known_.count(w) && !before_.count(w);
        return open;
    }

private:
    xcb_connection_t* c_;
    Display* pointer_;
    std::set<std::uint32_t> known_;
    std::set<std::uint32_t> before_;
    std::thread thread_;
    std::atomic<int> levelsSeen_{0};
    std::atomic<bool> done_{false};
};

// The editor's area in the window: the drawing area as wide as the editor.
GtkWidget* editorArea(GtkWidget* widget) {
    if (GTK_IS_DRAWING_AREA(widget) && gtk_widget_get_allocated_width(widget) == 920) return widget;
    if (!GTK_IS_CONTAINER(widget)) return nullptr;
    GtkWidget* found = nullptr;
    GList* children = gtk_container_get_children(GTK_CONTAINER(widget));
    for (GList* child = children; child && !found; child = child->next) found = editorArea(GTK_WIDGET(child->data));
    g_list_free(children);
    return found;
}

// The store: "Factory" with "Basses" ("Deep", "Round") and "Leads" ("Saw"), and "User"; the
// width of oscillator 2 tells "Saw" from the others.
constexpr float kSawWidth = 0.3f;
std::vector<testsupport::StoreBank> markedStore() {
    char width[trelmon::kFileNumberCapacity];
    trelmon::formatFileNumber(kSawWidth, width);
    return {
        {"Factory", true, {{"Basses", {{"Deep", ""}, {"Round", ""}}}, {"Leads", {{"Saw", std::string("WIDTH_OSC2 ") + width + "\n"}}}}},
        {"User", false, {{"Leads", {{"Mine", ""}}}}},
    };
}

bool sawLoaded(standalone::VstInstrument& instrument) {
    return std::abs(instrument.getParameter(trelmon::WidthOsc2) - kSawWidth) < 1e-4f;
}

// The environment a test needs, as it was before once the test ends.
class ScopedEnvironment {
public:
    ScopedEnvironment(std::initializer_list<std::pair<const char*, std::string>> values) {
        for (const auto& [name, value] : values) {
            const char* before = std::getenv(name);
            saved_.push_back({name, before ? std::optional<std::string>(before) : std::nullopt});
            ::setenv(name, value.c_str(), 1);
        }
    }
    ~ScopedEnvironment() {
        for (const auto& [name, before] : saved_) {
            if (before)
                ::setenv(name, before->c_str(), 1);
            else
                ::unsetenv(name);
        }
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::vector<std::pair<const char*, std::optional<std::string>>> saved_;
};

// The store of the question tests: one user bank, whose first preset is current at the start and
// may be deleted, its sub-bank holding two.
std::vector<testsupport::StoreBank> userStore() {
    return {{"User", false, {{"Leads", {{"Mine", ""}, {"Yours", ""}}}}}};
}

// Where the stand-in dialog program shows its box: away from the program's window.
constexpr int kBoxX = 1000, kBoxY = 1000;
// Where a second window of the program lies: below the first one, which lies at the screen's top
// left, title bars included, and overlapping the stand-in's box only below the editor's panels
// that the tests read.
constexpr int kSecondWindowX = 340, kSecondWindowY = 630;
// The EXT IN knob in the editor's window, its toolbar strip included.
constexpr int kExtInX = 81, kExtInY = 32;

// The standalone program on a display without a window manager, whose dialog program is the
// tests' stand-in for zenity, with the browse menu's "Delete preset" at hand.
class EditorQuestion : public ::testing::Test {
protected:
    void SetUp() override {
        TRELMON_REQUIRE_DISPLAY();
        ASSERT_TRUE(gtkdriving::openGtk());
        display_ = gdk_x11_display_get_xdisplay(gdk_display_get_default());
        int eventBase = 0, errorBase = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor));
        ASSERT_NO_FATAL_FAILURE(program_.start());
        window_ = gtkdriving::shownWindow();
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(pumpUntil(program_.application(),
                              [&] { return gtk_widget_get_mapped(window_) && (area_ = editorArea(window_)) != nullptr; }));
        MenuHand hand;
        ASSERT_TRUE(hand.isValid());
        ASSERT_TRUE(pumpUntil(program_.application(),
                              [&] { return hand.mappedChildren(gdk_x11_window_get_xid(gtk_widget_get_window(area_))) > 0; }));
        gdk_window_get_origin(gtk_widget_get_window(area_), &editorX_, &editorY_);
        // The program starts in the "All" bank, where nothing is deleted: "Mine" of User is chosen.
        browse(hand, {{{"-", "User", "-", "All", "-", "New bank ..."}, 1},
                      {{"Leads", "-", "New subbank ..."}, 0},
                      {{"Mine", "Yours", "-", "New preset ..."}, 0}});
        ASSERT_EQ(hand.levelsSeen(), 3);
        // The pointer rests on BANK while the editor settles, so nothing under it changes later.
        XTestFakeMotionEvent(display_, -1, editorX_ + 97, editorY_ + 13, CurrentTime);
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        pumpUntil(program_.application(), [&] { return std::chrono::steady_clock::now() >= settled; });
    }

    // Opens the browse menu and takes an entry in each level, as the hand does; `whileOpen`, when
    // given, runs meanwhile and says when it is done. The program's thread is held in the editor
    // until the menus and what their choice does are done.
    void browse(MenuHand& hand, std::vector<std::pair<std::vector<std::string>, int>> levels,
                const std::function<bool()>& whileOpen = [] { return true; }) {
        hand.start(std::move(levels));
        XTestFakeMotionEvent(display_, -1, editorX_ + 97, editorY_ + 13, CurrentTime);
        XTestFakeButtonEvent(display_, 1, True, CurrentTime);
        XTestFakeButtonEvent(display_, 1, False, CurrentTime);
        XFlush(display_);
        EXPECT_TRUE(pumpUntil(program_.application(), [&] { return hand.done() && whileOpen(); }));
        pumpUntil(program_.application(), [&] { return hand.menusOpen() == 0; });
    }

    // Chooses "Delete preset" for "Mine" in the browse menu; `atTheBox`, run on another thread
    // once the question's box is shown (its window given), answers it.
    void deleteMineAsking(const std::function<void(Window)>& atTheBox) {
        std::atomic<bool> answered{false};
        std::thread box([&] {
            Display* display = XOpenDisplay(nullptr);
            Window shown = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
            while (display && !shown && std::chrono::steady_clock::now() < deadline) {
                shown = windowNamed(display, "Delete preset");
                if (!shown) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            boxShown_ = shown != 0;
            // Time for what the box's coming does to the window below.
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            if (shown) atTheBox(shown);
            if (display) XCloseDisplay(display);
            answered = true;
        });
        MenuHand hand;
        browse(hand,
               {{{"-", "User", "-", "All", "-", "New bank ..."}, 1},
                {{"Leads", "-", "New subbank ..."}, 0},
                {{"Mine", "Yours", "-", "New preset ...", "-", "Delete preset \"Mine\""}, 5}},
               [&] { return answered.load(); });
        box.join();
    }

    // A key typed on a connection of the caller's.
    static void typeKey(Display* display, KeySym symbol) {
        const KeyCode code = XKeysymToKeycode(display, symbol);
        XTestFakeKeyEvent(display, code, True, CurrentTime);
        XTestFakeKeyEvent(display, code, False, CurrentTime);
        XSync(display, False);
    }

    // Where workTheWindow() clicks and turns the wheel in a window: the toolbar's Octave field, whose
    // "+" lies at its right end, and the EXT IN knob of the window's editor.
    struct Aim {
        GtkWidget* window = nullptr;
        GtkWidget* octave = nullptr;
        int plusX = 0, plusY = 0;
        int editorX = 0, editorY = 0;
    };
    static Aim aimAt(GtkWidget* window) {
        Aim aim;
        aim.window = window;
        for (GtkWidget* spin : gtkdriving::widgetsOf(window, GTK_TYPE_SPIN_BUTTON)) {
            double low = 0, high = 0;
            gtk_spin_button_get_range(GTK_SPIN_BUTTON(spin), &low, &high);
            if (low == -3 && high == 3) aim.octave = spin;
        }
        GtkWidget* area = editorArea(window);
        if (!aim.octave || !area) return {};
        gtkdriving::screenOrigin(aim.octave, aim.plusX, aim.plusY);
        aim.plusX += gtk_widget_get_allocated_width(aim.octave) - 8;
        aim.plusY += gtk_widget_get_allocated_height(aim.octave) / 2;
        gdk_window_get_origin(gtk_widget_get_window(area), &aim.editorX, &aim.editorY);
        return aim;
    }
    GtkWidget* aimAtTheWindow() {
        aim_ = aimAt(window_);
        return aim_.octave;
    }
    static int octaveOf(const Aim& aim) { return gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(aim.octave)); }
    // One click on Octave's "+" and five wheel notches over EXT IN, on a connection of the caller's.
    static void workTheWindow(Display* display, const Aim& aim) {
        XTestFakeMotionEvent(display, -1, aim.plusX, aim.plusY, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XTestFakeMotionEvent(display, -1, aim.editorX + kExtInX, aim.editorY + kExtInY, CurrentTime);
        for (int notch = 0; notch < 5; ++notch) {
            XTestFakeButtonEvent(display, 5, True, CurrentTime);
            XTestFakeButtonEvent(display, 5, False, CurrentTime);
        }
        XSync(display, False);
    }
    void workTheWindow(Display* display) const { workTheWindow(display, aim_); }
    // The editor's panels as the screen shows them, below its toolbar strip: the wheel scrolls them.
    // The rows on the screen, up to 300.
    std::vector<std::uint32_t> panels(const Aim& aim) {
        std::vector<std::uint32_t> pixels;
        const int rows = std::min(300, HeightOfScreen(DefaultScreenOfDisplay(display_)) - (aim.editorY + 27));
        if (rows <= 0) return pixels;
        XImage* image = XGetImage(display_, DefaultRootWindow(display_), aim.editorX, aim.editorY + 27, 920,
                                  static_cast<unsigned>(rows), AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int row = 0; row < rows; ++row)
            for (int column = 0; column < 920; ++column)
                pixels.push_back(static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xffffff));
        XDestroyImage(image);
        return pixels;
    }
    std::vector<std::uint32_t> panels() { return panels(aim_); }
    // The editors' idle passes a while, which hand the editor whatever its window was sent.
    void idleAWhile() {
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(800);
        pumpUntil(program_.application(), [&] { return std::chrono::steady_clock::now() >= until; });
    }

    // The presets of User's "Leads" on the disk.
    int storedPresets() {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(program_.registry().storeFolder() / "P0" / "B0"))
            count += entry.is_directory();
        return count;
    }

    // A second window of the program (File > New), its editor shown, below the first one, which
    // goes to the screen's top left: the two do not overlap, whatever a window manager's placement;
    // null when it did not come.
    GtkWidget* openSecondWindow() {
        gtk_window_move(GTK_WINDOW(window_), 0, 0);
        pumpUntil(program_.application(), [&] {
            int x = 0, y = 0;
            gdk_window_get_root_origin(gtk_widget_get_window(window_), &x, &y);
            return x == 0 && y == 0;
        });
        gdk_window_get_origin(gtk_widget_get_window(area_), &editorX_, &editorY_);
        if (!program_.host().app().onFileNew()) return nullptr;
        GtkWidget* second = nullptr;
        MenuHand hand;
        pumpUntil(program_.application(), [&] {
            second = nullptr;
            GList* toplevels = gtk_window_list_toplevels();
            for (GList* item = toplevels; item; item = item->next)
                if (item->data != window_ && !GTK_IS_DIALOG(item->data) &&
                    gtk_window_get_window_type(GTK_WINDOW(item->data)) == GTK_WINDOW_TOPLEVEL &&
                    gtk_widget_get_mapped(GTK_WIDGET(item->data)))
                    second = GTK_WIDGET(item->data);
            g_list_free(toplevels);
            GtkWidget* area = second ? editorArea(second) : nullptr;
            return area && hand.mappedChildren(gdk_x11_window_get_xid(gtk_widget_get_window(area))) > 0;
        });
        if (!second) return nullptr;
        gtk_window_move(GTK_WINDOW(second), kSecondWindowX, kSecondWindowY);
        pumpUntil(program_.application(), [&] {
            int x = 0, y = 0;
            gdk_window_get_origin(gtk_widget_get_window(second), &x, &y);
            return x >= kSecondWindowX && y >= kSecondWindowY;
        });
        // The editor draws in its idle passes, and its cords come to rest.
        const auto settled = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
        pumpUntil(program_.application(), [&] { return std::chrono::steady_clock::now() >= settled; });
        return second;
    }

    // The focus window, or one of its ancestors, is the program's window.
    bool keysAreTheWindows() { return keysAreIn(window_); }
    bool keysAreIn(GtkWidget* window) {
        return screenwindows::focusWithin(display_, gdk_x11_window_get_xid(gtk_widget_get_window(window)));
    }

    // The program's window as the screen shows it, read over a connection of the caller's.
    std::vector<std::uint32_t> windowPixels(Display* display) {
        std::vector<std::uint32_t> pixels;
        int x = 0, y = 0;
        gdk_window_get_origin(gtk_widget_get_window(window_), &x, &y);
        const int width = gtk_widget_get_allocated_width(window_);
        const int height = gtk_widget_get_allocated_height(window_);
        XImage* image = XGetImage(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) return pixels;
        for (int row = 0; row < height; ++row)
            for (int column = 0; column < width; ++column) {
                // The editor's toolbar strip shows BANK pressed while the question is open.
                const bool strip = row >= editorY_ - y && row < editorY_ - y + 27;
                pixels.push_back(strip ? 0u : static_cast<std::uint32_t>(XGetPixel(image, column, row) & 0xffffff));
            }
        XDestroyImage(image);
        return pixels;
    }

    ScopedEnvironment environment_{{"MERVANE_DIALOG_PROGRAM", TRELMON_STAND_IN_DIALOG},
                                   {"MERVANE_STAND_IN_PLACE", std::to_string(kBoxX) + "," + std::to_string(kBoxY)},
                                   {"MERVANE_STAND_IN_SECONDS", "4"}};
    gtkdriving::InProcessProgram program_{userStore()};
    Display* display_ = nullptr;
    GtkWidget* window_ = nullptr;
    GtkWidget* area_ = nullptr;
    int editorX_ = 0;
    int editorY_ = 0;
    Aim aim_;
    std::atomic<bool> boxShown_{false};
};

// The same under a small window manager, which the tests start on their display, with the
// desktop's own dialog program.
class EditorQuestionUnderAWindowManager : public EditorQuestion {
protected:
    void SetUp() override {
        TRELMON_REQUIRE_DISPLAY();
        TRELMON_START_WINDOW_MANAGER(manager_);
        EditorQuestion::SetUp();
    }

    // The window's place among the screen's windows, bottom first: that of the frame that holds it.
    static int stackingPlace(Display* display, Window window) {
        Window root = 0, parent = 0, top = window;
        Window* children = nullptr;
        unsigned int count = 0;
        for (Window at = window; XQueryTree(display, at, &root, &parent, &children, &count) && parent != 0; at = parent) {
            if (children) XFree(children);
            children = nullptr;
            top = at;
            if (parent == root) break;
        }
        if (children) XFree(children);
        int place = -1;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return place;
        for (unsigned int i = 0; i < count; ++i)
            if (children[i] == top) place = static_cast<int>(i);
        if (children) XFree(children);
        return place;
    }

    windowmanager::ScopedWindowManager manager_;
    ScopedEnvironment zenity_{{"MERVANE_DIALOG_PROGRAM", "zenity"}};
};

// A modal dialog of the program's on GTK, from an entry of its menus; `atTheBox`, run on another
// thread once the dialog is up, works the screen, after which the dialog is closed unless what was
// done closed it: whether it did. (The program's message boxes go to the tests' recorder in this
// process; its dialogs do not.)
bool gtkDialogWith(GtkWidget* window, standalone::Text entryText, const std::function<void()>& atTheBox) {
    GtkWidget* chosen = nullptr;
    for (GtkWidget* top : gtkdriving::widgetsOf(window, GTK_TYPE_MENU_ITEM)) {
        GtkWidget* menu = gtk_menu_item_get_submenu(GTK_MENU_ITEM(top));
        for (GtkWidget* entry : menu ? gtkdriving::widgetsOf(menu, GTK_TYPE_MENU_ITEM) : std::vector<GtkWidget*>{}) {
            const char* label = gtk_menu_item_get_label(GTK_MENU_ITEM(entry));
            if (label && std::string(label) == standalone::text(entryText)) chosen = entry;
        }
    }
    EXPECT_NE(chosen, nullptr);
    if (!chosen) return false;
    // 0 waiting for the box, 1 the box is up, 2 the screen was worked.
    struct Stages {
        std::atomic<int> stage{0};
        bool shown = false;
        bool watching = true;
        std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    } stages;
    // Runs in GTK's loop inside the box's wait; closes the box once the screen was worked, unless
    // what was done closed it.
    const guint watch = g_timeout_add(20, +[](gpointer data) -> gboolean {
        auto* at = static_cast<Stages*>(data);
        GtkWidget* box = nullptr;
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next)
            if (GTK_IS_DIALOG(item->data) && gtk_widget_get_mapped(GTK_WIDGET(item->data))) box = GTK_WIDGET(item->data);
        g_list_free(toplevels);
        if (box && at->stage == 0) {
            at->shown = true;
            at->stage = 1;
        }
        if (box && (at->stage == 2 || std::chrono::steady_clock::now() > at->deadline)) {
            at->watching = false;
            gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CLOSE);
            return G_SOURCE_REMOVE;
        }
        return G_SOURCE_CONTINUE;
    }, &stages);
    std::thread hand([&] {
        while (stages.stage == 0 && std::chrono::steady_clock::now() < stages.deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (stages.stage == 1) {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            atTheBox();
        }
        stages.stage = 2;
    });
    // Back once the dialog has closed.
    gtk_menu_item_activate(GTK_MENU_ITEM(chosen));
    hand.join();
    if (stages.watching) g_source_remove(watch);
    EXPECT_TRUE(stages.shown) << "no dialog was shown";
    return stages.shown && stages.watching;
}

// Counts the program's dialogs that come while it lives and closes each at once: a dialog that a
// key typed earlier opens would otherwise hold the test in its modal wait.
class DialogCatcher {
public:
    DialogCatcher() : source_(g_timeout_add(20, &DialogCatcher::look, this)) {}
    ~DialogCatcher() { g_source_remove(source_); }
    DialogCatcher(const DialogCatcher&) = delete;
    DialogCatcher& operator=(const DialogCatcher&) = delete;
    std::size_t caught() const { return caught_.size(); }

private:
    static gboolean look(gpointer self) {
        auto* catcher = static_cast<DialogCatcher*>(self);
        GList* toplevels = gtk_window_list_toplevels();
        for (GList* item = toplevels; item; item = item->next) {
            auto* widget = GTK_WIDGET(item->data);
            if (GTK_IS_DIALOG(widget) && gtk_widget_get_mapped(widget) && catcher->caught_.insert(widget).second)
                gtk_dialog_response(GTK_DIALOG(widget), GTK_RESPONSE_CLOSE);
        }
        g_list_free(toplevels);
        return G_SOURCE_CONTINUE;
    }

    guint source_;
    std::set<GtkWidget*> caught_;
};

// Ctrl+P, which opens the preferences dialog of the window that has the keys.
void typeControlP(Display* display) {
    const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
    const KeyCode p = XKeysymToKeycode(display, XK_p);
    XTestFakeKeyEvent(display, control, True, CurrentTime);
    XTestFakeKeyEvent(display, p, True, CurrentTime);
    XTestFakeKeyEvent(display, p, False, CurrentTime);
    XTestFakeKeyEvent(display, control, False, CurrentTime);
    XSync(display, False);
}

// A point of the title bar that the window manager draws over the window.
struct ScreenPoint {
    int x = 0, y = 0;
};
ScreenPoint titleBarOf(GtkWidget* window) {
    ScreenPoint point;
    gdk_window_get_origin(gtk_widget_get_window(window), &point.x, &point.y);
    return {point.x + 300, point.y - 8};
}

void clickAt(Display* display, ScreenPoint point) {
    XTestFakeMotionEvent(display, -1, point.x, point.y, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

// Ends a box of the dialog program's left waiting, so that the test can end.
void endDialogProgram(Display* display, Window box) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, box, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL, &type,
                           &format, &count, &left, &data) == Success && count == 1)
        ::kill(static_cast<pid_t>(*reinterpret_cast<long*>(data)), SIGTERM);
    if (data) XFree(data);
}

}  // namespace

TEST_F(EditorQuestion, TheBoxTakesTheKeysWhileItIsUpAndGivesThemBackWhenItCloses) {
    ASSERT_EQ(storedPresets(), 2);
    bool boxHadTheKeys = false;
    deleteMineAsking([&](Window box) {
        Display* display = XOpenDisplay(nullptr);
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display, &focus, &revert);
        boxHadTheKeys = focus == box;
        // Yes, by the keyboard.
        typeKey(display, XK_Return);
        XCloseDisplay(display);
    });
    EXPECT_TRUE(boxShown_) << "no box was shown";
    EXPECT_TRUE(boxHadTheKeys) << "the box did not have the keyboard";
    EXPECT_EQ(storedPresets(), 1) << "the Return key did not answer yes";
    gtkdriving::settle();
    EXPECT_TRUE(keysAreTheWindows()) << "the keys did not come back to the window";
    // They reach it: the window's Ctrl+N opens a second window.
    const KeyCode control = XKeysymToKeycode(display_, XK_Control_L);
    XTestFakeKeyEvent(display_, control, True, CurrentTime);
    gtkdriving::TestInput().key(XK_n);
    XTestFakeKeyEvent(display_, control, False, CurrentTime);
    // Sent now: a release left in the buffer at exit would leave Control held on the display for
    // the tests after this one.
    XSync(display_, False);
    pumpUntil(program_.application(), [&] { return program_.host().app().windows().size() == 2; });
    EXPECT_EQ(program_.host().app().windows().size(), 2u);
}

TEST_F(EditorQuestion, TheWindowKeepsItsPictureBehindTheBox) {
    std::vector<std::uint32_t> before;
    std::vector<std::uint32_t> during;
    {
        Display* reader = XOpenDisplay(nullptr);
        ASSERT_NE(reader, nullptr);
        before = windowPixels(reader);
        XCloseDisplay(reader);
    }
    deleteMineAsking([&](Window box) {
        Display* display = XOpenDisplay(nullptr);
        during = windowPixels(display);
        // Closed by a click, with no answer.
        XTestFakeMotionEvent(display, -1, kBoxX + 20, kBoxY + 20, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        XCloseDisplay(display);
        (void)box;
    });
    ASSERT_TRUE(boxShown_) << "no box was shown";
    ASSERT_EQ(before.size(), during.size());
    int changed = 0;
    for (std::size_t i = 0; i < before.size(); ++i) changed += before[i] != during[i];
    EXPECT_EQ(changed, 0) << "pixels of the window changed behind the box, where the menus were";
    EXPECT_EQ(storedPresets(), 2);
}

// While a box is up, a click on the toolbar and the wheel over a knob of the editor (which scrolls
// the editor's panels) reach nothing,
// neither then nor once the box has closed: under the editor's question, shown by the dialog
// program, and under the program's own preferences dialog on GTK, whose modal wait keeps input from
// GTK's widgets but not from the editor's window, which has a connection of its own.
TEST_F(EditorQuestion, ClicksAndTheWheelOnTheWindowWhileABoxIsUpActNeitherThenNorAfter) {
    GtkWidget* octave = aimAtTheWindow();
    ASSERT_NE(octave, nullptr);
    const auto workedUnder = [&](const char* box, const std::function<void()>& showBox) {
        SCOPED_TRACE(box);
        const int before = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(octave));
        const std::vector<std::uint32_t> shown = panels();
        showBox();
        idleAWhile();
        EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(octave)), before) << "the click on Octave's + acted";
        EXPECT_TRUE(panels() == shown) << "the wheel scrolled the editor";
    };
    workedUnder("the dialog program's box", [&] {
        deleteMineAsking([&](Window) {
            Display* display = XOpenDisplay(nullptr);
            workTheWindow(display);
            // No, by the keyboard, which the box has.
            typeKey(display, XK_Escape);
            XCloseDisplay(display);
        });
        EXPECT_TRUE(boxShown_) << "no box was shown";
    });
    EXPECT_EQ(storedPresets(), 2) << "the question was not answered no";
    workedUnder("GTK's preferences dialog", [&] {
        gtkDialogWith(window_, standalone::Text::MenuPreferences, [&] {
            Display* display = XOpenDisplay(nullptr);
            workTheWindow(display);
            XCloseDisplay(display);
        });
    });

    // With no box up the same input acts: it was aimed right, and the window takes input again.
    const int before = gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(octave));
    const std::vector<std::uint32_t> shown = panels();
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    workTheWindow(display);
    XCloseDisplay(display);
    idleAWhile();
    EXPECT_EQ(gtk_spin_button_get_value_as_int(GTK_SPIN_BUTTON(octave)), before + 1);
    EXPECT_FALSE(panels() == shown);
}

// The dialog program's box is modal to the window it is shown for: it names the window's client
// window (not the window manager's frame) as the one it is transient for, it stays in front of the
// window when the window is clicked, and it keeps the keys, so Return then answers it.
TEST_F(EditorQuestionUnderAWindowManager, TheDialogProgramsBoxStaysInFrontOfItsWindowWithTheKeys) {
    const Window toplevel = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
    int windowX = 0, windowY = 0;
    gdk_window_get_origin(gtk_widget_get_window(window_), &windowX, &windowY);
    Window transientFor = 0;
    bool inFront = false;
    bool answered = false;
    deleteMineAsking([&](Window box) {
        Display* display = XOpenDisplay(nullptr);
        XGetTransientForHint(display, box, &transientFor);
        // On the menu bar, right of its menus.
        XTestFakeMotionEvent(display, -1, windowX + 400, windowY + 8, CurrentTime);
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        inFront = stackingPlace(display, box) > stackingPlace(display, toplevel);
        typeKey(display, XK_Return);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (!(answered = windowNamed(display, "Delete preset") == 0) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // A box left waiting is ended, so that the test can.
        if (!answered) {
            Atom type = 0;
            int format = 0;
            unsigned long count = 0, left = 0;
            unsigned char* data = nullptr;
            if (XGetWindowProperty(display, box, XInternAtom(display, "_NET_WM_PID", False), 0, 1, False, XA_CARDINAL,
                                   &type, &format, &count, &left, &data) == Success && count == 1)
                ::kill(static_cast<pid_t>(*reinterpret_cast<long*>(data)), SIGTERM);
            if (data) XFree(data);
        }
        XCloseDisplay(display);
    });
    ASSERT_TRUE(boxShown_) << "no box was shown";
    EXPECT_EQ(transientFor, toplevel) << "the box is not transient for the program's window";
    EXPECT_TRUE(inFront) << "the click on the window raised it over the box";
    EXPECT_TRUE(answered) << "Return after the click did not reach the box";
    EXPECT_EQ(storedPresets(), answered ? 1 : 2);
}

// Every window of the program waits while a box is up, not only the one it is shown for: under the
// dialog program's box for the first window, and under the first window's preferences dialog on
// GTK, clicks and the wheel on the second window act neither then nor after, and the press on it
// moves no keys to it once the box is gone. With no box up the same input acts.
TEST_F(EditorQuestion, EveryWindowOfTheProgramWaitsWhileABoxIsUpForAnother) {
    GtkWidget* second = openSecondWindow();
    ASSERT_NE(second, nullptr) << "no second window came";
    const Aim aim = aimAt(second);
    ASSERT_NE(aim.octave, nullptr);
    const auto workedUnder = [&](const char* box, const std::function<void()>& showBox) {
        SCOPED_TRACE(box);
        const int before = octaveOf(aim);
        const std::vector<std::uint32_t> shown = panels(aim);
        showBox();
        idleAWhile();
        EXPECT_EQ(octaveOf(aim), before) << "the click on the second window's Octave + acted";
        EXPECT_TRUE(panels(aim) == shown) << "the wheel scrolled the second window's editor";
        EXPECT_FALSE(keysAreIn(second)) << "the press on the second window took the keys";
    };
    workedUnder("the dialog program's box for the first window", [&] {
        deleteMineAsking([&](Window) {
            Display* display = XOpenDisplay(nullptr);
            workTheWindow(display, aim);
            typeKey(display, XK_Escape);
            XCloseDisplay(display);
        });
        EXPECT_TRUE(boxShown_) << "no box was shown";
    });
    EXPECT_EQ(storedPresets(), 2) << "the question was not answered no";
    workedUnder("the first window's preferences dialog", [&] {
        gtkDialogWith(window_, standalone::Text::MenuPreferences, [&] {
            Display* display = XOpenDisplay(nullptr);
            workTheWindow(display, aim);
            XCloseDisplay(display);
        });
    });

    const int before = octaveOf(aim);
    const std::vector<std::uint32_t> shown = panels(aim);
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    workTheWindow(display, aim);
    XCloseDisplay(display);
    idleAWhile();
    EXPECT_EQ(octaveOf(aim), before + 1) << "with no box up the click did not act: it was aimed wrong";
    EXPECT_FALSE(panels(aim) == shown) << "with no box up the wheel did not act: it was aimed wrong";
}

// Under a window manager a click on the second window's title bar leaves the box shown for the
// first window in front of it, with the keys: Ctrl+P typed then opens nothing, then or after, and
// Return (Escape for the preferences dialog on GTK) answers the box.
TEST_F(EditorQuestionUnderAWindowManager, ABoxStaysInFrontOfEveryWindowOfTheProgramWithTheKeys) {
    GtkWidget* second = openSecondWindow();
    ASSERT_NE(second, nullptr) << "no second window came";
    const Aim aim = aimAt(second);
    const Window secondClient = gdk_x11_window_get_xid(gtk_widget_get_window(second));
    const ScreenPoint titleBar = titleBarOf(second);
    const std::vector<std::uint32_t> shown = panels(aim);
    // Clicks the second window's title bar and types Ctrl+P; whether the box is then still above it.
    const auto clickTheSecondWindow = [&](Display* display, Window box) {
        clickAt(display, titleBar);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        typeControlP(display);
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        return windowmanager::stackingPlace(display, box) > windowmanager::stackingPlace(display, secondClient);
    };
    const auto gone = [](Display* display, const char* title) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        while (windowNamed(display, title) != 0) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return true;
    };
    const auto nothingOpensAfter = [&] {
        DialogCatcher catcher;
        idleAWhile();
        EXPECT_EQ(catcher.caught(), 0u) << "Ctrl+P typed while the box was up opened the preferences";
        // In front again (the box's window came in front of it with the box), as a pager brings it.
        windowmanager::activate(display_, secondClient);
        idleAWhile();
        EXPECT_TRUE(panels(aim) == shown) << "the second window changed";
    };

    bool inFront = false;
    bool answered = false;
    deleteMineAsking([&](Window box) {
        Display* display = XOpenDisplay(nullptr);
        inFront = clickTheSecondWindow(display, box);
        typeKey(display, XK_Return);
        answered = gone(display, "Delete preset");
        if (!answered) endDialogProgram(display, box);
        XCloseDisplay(display);
    });
    ASSERT_TRUE(boxShown_) << "no box was shown";
    EXPECT_TRUE(inFront) << "the click on the second window raised it over the dialog program's box";
    EXPECT_TRUE(answered) << "Return after the click did not reach the box";
    EXPECT_EQ(storedPresets(), answered ? 1 : 2);
    nothingOpensAfter();

    const std::string configuration = standalone::text(standalone::Text::Configuration);
    bool dialogInFront = false;
    const bool escaped = gtkDialogWith(window_, standalone::Text::MenuPreferences, [&] {
        Display* display = XOpenDisplay(nullptr);
        const Window dialog = windowNamed(display, configuration.c_str());
        dialogInFront = dialog != 0 && clickTheSecondWindow(display, dialog);
        typeKey(display, XK_Escape);
        // Time for the program to read it: the dialog goes from the screen only once the program's
        // thread, which waits here, runs again.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        XCloseDisplay(display);
    });
    EXPECT_TRUE(dialogInFront) << "the click on the second window raised it over the preferences dialog";
    EXPECT_TRUE(escaped) << "Escape after the click did not reach the preferences dialog";
    nothingOpensAfter();
}

// The dialog program's file chooser (zenity's takes no window to be modal to) is tied to its window
// as its boxes are: it names the window in WM_TRANSIENT_FOR, stays in front of it when its title
// bar is clicked, keeps the keys, and Ctrl+P typed meanwhile opens nothing once it is gone.
TEST_F(EditorQuestionUnderAWindowManager, TheDialogProgramsFileChooserStaysInFrontOfItsWindowWithTheKeys) {
    if (!windowmanager::zenityInstalled()) GTEST_SKIP() << "zenity is not installed: only its own chooser shows this";
    const Window toplevel = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
    const ScreenPoint titleBar = titleBarOf(window_);
    Window transientFor = 0;
    bool shown = false;
    bool inFront = false;
    bool closed = false;
    std::thread hand([&] {
        Display* display = XOpenDisplay(nullptr);
        const std::vector<Window> before = windowmanager::managedWindows(display);
        Window chooser = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!chooser && std::chrono::steady_clock::now() < deadline) {
            for (const Window window : windowmanager::managedWindows(display))
                if (std::find(before.begin(), before.end(), window) == before.end()) chooser = window;
            if (!chooser) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        if (chooser) {
            shown = true;
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            XGetTransientForHint(display, chooser, &transientFor);
            clickAt(display, titleBar);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            typeControlP(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            inFront = windowmanager::stackingPlace(display, chooser) > windowmanager::stackingPlace(display, toplevel);
            typeKey(display, XK_Escape);
            const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (!(closed = windowmanager::stackingPlace(display, chooser) < 0) && std::chrono::steady_clock::now() < closing)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            if (!closed) endDialogProgram(display, chooser);
        }
        XCloseDisplay(display);
    });
    // As the editor's import asks for a bank file, on the program's thread.
    std::string path;
    const bool chosen = dialogprogram::chooseFile(false, ".zolbank", "Trelmonv Preset File (*.zolbank)|*.zolbank||", path);
    hand.join();
    ASSERT_TRUE(shown) << "no file chooser was shown";
    EXPECT_FALSE(chosen);
    EXPECT_EQ(transientFor, toplevel) << "the chooser does not name the window it is for";
    EXPECT_TRUE(inFront) << "the click on the window's title bar raised it over the chooser";
    EXPECT_TRUE(closed) << "Escape after the click did not reach the chooser";
    DialogCatcher catcher;
    idleAWhile();
    EXPECT_EQ(catcher.caught(), 0u) << "Ctrl+P typed while the chooser was up opened the preferences";
}

TEST(StandaloneMenu, TheBrowseMenuOpensOverTheWindowCascadesAndChoosesAPreset) {
    TRELMON_REQUIRE_DISPLAY();
    ASSERT_TRUE(gtkdriving::openGtk());
    Display* display = gdk_x11_display_get_xdisplay(gdk_display_get_default());
    int eventBase = 0, errorBase = 0, major = 0, minor = 0;
    ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor));

    gtkdriving::InProcessProgram program(markedStore());
    ASSERT_NO_FATAL_FAILURE(program.start());
    standalone::Application& application = program.application();
    standalone::VstInstrument& instrument = program.instrument();
    GtkWidget* window = gtkdriving::shownWindow();
    ASSERT_NE(window, nullptr);
    GtkWidget* area = nullptr;
    ASSERT_TRUE(pumpUntil(application, [&] { return gtk_widget_get_mapped(window) && (area = editorArea(window)) != nullptr; }));
    MenuHand hand;
    ASSERT_TRUE(hand.isValid());
    // The editor's window in the area, mapped.
    ASSERT_TRUE(pumpUntil(application, [&] { return hand.mappedChildren(gdk_x11_window_get_xid(gtk_widget_get_window(area))) > 0; }));
    ASSERT_FALSE(sawLoaded(instrument));

    hand.start({{{"Factory", "-", "User", "-", "All", "-", "New bank ..."}, 0}, {{"Basses", "Leads"}, 1}, {{"Saw"}, 0}});
    // BANK, in the toolbar at the editor's top.
    int x = 0;
    int y = 0;
    gdk_window_get_origin(gtk_widget_get_window(area), &x, &y);
    XTestFakeMotionEvent(display, -1, x + 97, y + 13, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XFlush(display);
    EXPECT_TRUE(pumpUntil(application, [&] { return hand.done(); }));
    pumpUntil(application, [&] { return hand.menusOpen() == 0 && sawLoaded(instrument); });
    EXPECT_EQ(hand.levelsSeen(), 3) << "the bank, sub-bank and preset menus, each beside the one before";
    EXPECT_TRUE(sawLoaded(instrument)) << "\"Saw\" is the current preset";
    EXPECT_EQ(hand.menusOpen(), 0u) << "the choice closes every level";
}

}  // namespace trelmon
