// [StandaloneMenu] the editor's menus in the standalone window on GTK, in this process: GTK gives
// its window a visual of its own choosing (a GL visual where the server has them), and the
// toolbar's browse menu opens over it, cascades and chooses a preset under the server's own
// pointer. The question that "Delete preset" asks, shown by a stand-in for zenity on a display
// without a window manager, takes the keyboard while it is up and gives it back, and the window
// keeps its picture behind it. GTK's leaks at the process's end are suppressed by
// StandaloneToolbarTest.cpp, which shares this program.
#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "EditorTestSupport.h"
#include "InProcessProgram.h"
#include "ParameterIds.h"
#include "PopupMenu.h"
#include "PresetTextFile.h"

// Last: Xlib's macros would clash with names above.
#include "GtkDriving.h"

namespace trelmon {

namespace {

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
    // The menus still on the screen.
    std::size_t menusOpen() {
        std::size_t open = 0;
        for (xcb_window_t w : testsupport::menuWindowsOn(c_)) open += known_.count(w);
        return open;
    }

private:
    xcb_connection_t* c_;
    Display* pointer_;
    std::set<std::uint32_t> known_;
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

    // The presets of User's "Leads" on the disk.
    int storedPresets() {
        int count = 0;
        for (const auto& entry : std::filesystem::directory_iterator(program_.registry().storeFolder() / "P0" / "B0"))
            count += entry.is_directory();
        return count;
    }

    // The mapped top-level window of that name.
    static Window windowNamed(Display* display, const char* name) {
        Window root = 0, parent = 0, found = 0;
        Window* children = nullptr;
        unsigned int count = 0;
        if (!XQueryTree(display, DefaultRootWindow(display), &root, &parent, &children, &count)) return 0;
        for (unsigned int i = 0; i < count && !found; ++i) {
            XWindowAttributes attributes;
            char* title = nullptr;
            if (XGetWindowAttributes(display, children[i], &attributes) && attributes.map_state == IsViewable &&
                XFetchName(display, children[i], &title) && title && std::string(title) == name)
                found = children[i];
            if (title) XFree(title);
        }
        if (children) XFree(children);
        return found;
    }

    // The focus window, or one of its ancestors, is the program's window.
    bool keysAreTheWindows() {
        const Window toplevel = gdk_x11_window_get_xid(gtk_widget_get_window(window_));
        Window focus = 0;
        int revert = 0;
        XGetInputFocus(display_, &focus, &revert);
        for (Window at = focus; at != None && at != PointerRoot && at != DefaultRootWindow(display_);) {
            if (at == toplevel) return true;
            Window root = 0, parent = 0;
            Window* children = nullptr;
            unsigned int count = 0;
            if (!XQueryTree(display_, at, &root, &parent, &children, &count)) return false;
            if (children) XFree(children);
            at = parent;
        }
        return false;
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
    std::atomic<bool> boxShown_{false};
};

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
        const KeyCode enter = XKeysymToKeycode(display, XK_Return);
        XTestFakeKeyEvent(display, enter, True, CurrentTime);
        XTestFakeKeyEvent(display, enter, False, CurrentTime);
        XSync(display, False);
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
