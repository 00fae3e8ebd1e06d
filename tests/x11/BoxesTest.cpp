// [BoxOwner] the window a box is attached to: only a window that names this process, or one that
// holds a window the process marked (a host's window around the editor), never another program's
// window that happens to have the keys. [BoxInAHost] a box of the editor's inside a host, under a
// window manager, stays in front of every window of the host's process with the keys: a click on
// another of the host's windows leaves it there, and Return answers it. The dialog program is a
// script that writes down its arguments, or the desktop's own zenity.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "BoxOwner.h"
#include "DialogProgram.h"
#include "EditorTestSupport.h"
#include "InProcessPlugin.h"
#include "MessageBox.h"
#include "MessageDialog.h"
#include "ScopedVariable.h"
#include "TestSupport.h"

// Last: Xlib's macros would clash with names above.
#include "WindowManager.h"
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace trelmon {

namespace {

enum class NamedProcess { Nobody, This, Another };

struct AttachCase {
    const char* what;
    NamedProcess process;
    bool holdsMarkedWindow;
    bool attached;
};

constexpr AttachCase kAttachCases[] = {
    {"a window that names no process", NamedProcess::Nobody, false, false},
    {"a window that names another process", NamedProcess::Another, false, false},
    {"a window that names this process", NamedProcess::This, false, true},
    {"a window that names no process around a window this process marked", NamedProcess::Nobody, true, true},
};

void setCardinal(xcb_connection_t* c, xcb_window_t window, const char* name, std::uint32_t value) {
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, window, msgbox::atomOf(c, name), XCB_ATOM_CARDINAL, 32, 1, &value);
}

}  // namespace

// The window with the keyboard is made on a connection of the test's own, which the server cannot
// tell from another program's: what it names is all a box has to go by.
TEST(BoxOwner, ABoxIsAttachedOnlyToAWindowOfThisProcess) {
    TRELMON_REQUIRE_DISPLAY();
    testsupport::TempFolder folder("dialog-arguments");
    const std::filesystem::path program = folder.path() / "dialog";
    const std::filesystem::path written = folder.path() / "arguments";
    {
        std::ofstream script(program);
        script << "#!/bin/sh\nprintf '%s\\n' \"$@\" > '" << written.string() << "'\n";
    }
    ::chmod(program.c_str(), 0755);
    const ScopedVariable dialogProgram("MERVANE_DIALOG_PROGRAM", program.string());
    xcb_connection_t* other = xcb_connect(nullptr, nullptr);
    ASSERT_FALSE(xcb_connection_has_error(other));
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(other)).data;

    for (const AttachCase& c : kAttachCases) {
        SCOPED_TRACE(c.what);
        const xcb_window_t window = xcb_generate_id(other);
        xcb_create_window(other, XCB_COPY_FROM_PARENT, window, screen->root, 50, 50, 300, 200, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        if (c.process == NamedProcess::This) setCardinal(other, window, "_NET_WM_PID", static_cast<std::uint32_t>(::getpid()));
        // A process that is surely not this one.
        if (c.process == NamedProcess::Another) setCardinal(other, window, "_NET_WM_PID", 1);
        if (c.holdsMarkedWindow) {
            const xcb_window_t editor = xcb_generate_id(other);
            xcb_create_window(other, XCB_COPY_FROM_PARENT, editor, window, 0, 0, 200, 100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                              screen->root_visual, 0, nullptr);
            msgbox::markHeldWindow(other, editor);
            xcb_map_window(other, editor);
        }
        xcb_map_window(other, window);
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        xcb_set_input_focus(other, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
        std::filesystem::remove(written);

        EXPECT_EQ(dialogprogram::showMessage(1, "Alert", "A box without a window of its caller's", "OK", ""), 1);
        std::vector<std::string> arguments;
        std::ifstream lines(written);
        for (std::string line; std::getline(lines, line);) arguments.push_back(line);
        ASSERT_FALSE(arguments.empty()) << "the dialog program did not run";
        const bool attached =
            std::find(arguments.begin(), arguments.end(), "--attach=" + std::to_string(window)) != arguments.end();
        EXPECT_EQ(attached, c.attached);
        EXPECT_EQ(std::count(arguments.begin(), arguments.end(), "--modal"), c.attached ? 1 : 0);

        xcb_destroy_window(other, window);
        std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
    }
    xcb_disconnect(other);
}

namespace {

// A top-level window of the test's, as a host makes one: named, placed where it asks, and naming
// the process, as toolkits' windows do.
class HostWindow {
public:
    HostWindow(Display* display, int x, int y, int width, int height, const char* name) : display_(display) {
        window_ = XCreateSimpleWindow(display, DefaultRootWindow(display), x, y, static_cast<unsigned>(width),
                                      static_cast<unsigned>(height), 0, BlackPixel(display, DefaultScreen(display)),
                                      0x808890);
        XStoreName(display, window_, name);
        const long pid = static_cast<long>(::getpid());
        XChangeProperty(display, window_, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                        reinterpret_cast<const unsigned char*>(&pid), 1);
        XSizeHints hints{};
        hints.flags = USPosition | USSize;
        hints.x = x;
        hints.y = y;
        hints.width = width;
        hints.height = height;
        XSetWMNormalHints(display, window_, &hints);
        XMapWindow(display, window_);
        XSync(display, False);
    }
    ~HostWindow() {
        XDestroyWindow(display_, window_);
        XSync(display_, False);
    }
    HostWindow(const HostWindow&) = delete;
    HostWindow& operator=(const HostWindow&) = delete;

    Window id() const { return window_; }
    // Where a point of the window lies on the screen.
    std::pair<int, int> onScreen(int x, int y) const {
        int rootX = 0, rootY = 0;
        Window child = 0;
        XTranslateCoordinates(display_, window_, DefaultRootWindow(display_), x, y, &rootX, &rootY, &child);
        return {rootX, rootY};
    }

private:
    Display* display_;
    Window window_ = 0;
};

void clickAt(Display* display, std::pair<int, int> point) {
    XTestFakeMotionEvent(display, -1, point.first, point.second, CurrentTime);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
}

bool managedWithin(Display* display, Window window, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (windowmanager::stackingPlace(display, window) < 0) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
}

}  // namespace

// The host holds its thread in the box, as hosts do; the user's hand works the screen meanwhile.
TEST(BoxInAHost, StaysInFrontOfEveryWindowOfTheHostsProcessWithTheKeys) {
    TRELMON_REQUIRE_DISPLAY();
    if (!windowmanager::zenityInstalled()) GTEST_SKIP() << "zenity is not installed: only its own box shows this";
    windowmanager::ScopedWindowManager manager;
    TRELMON_START_WINDOW_MANAGER(manager);
    testsupport::ScopedRegistry registry;
    // The editor's box is shown, not recorded.
    msgbox::setSink({});
    const ScopedVariable dialogProgram("MERVANE_DIALOG_PROGRAM", "zenity");
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);
    {
        HostWindow editorWindow(display, 0, 0, 920, 560, "Host: instrument");
        HostWindow mixer(display, 960, 300, 300, 300, "Host: mixer");

        ASSERT_TRUE(managedWithin(display, editorWindow.id(), std::chrono::seconds(5)));
        ASSERT_TRUE(managedWithin(display, mixer.id(), std::chrono::seconds(5)));
        auto host = testsupport::createInProcess();
        ASSERT_TRUE(host);
        ASSERT_EQ(host->dispatch(effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<std::uintptr_t>(editorWindow.id()))), 1);
        for (int pass = 0; pass < 5; ++pass) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            host->dispatch(effEditIdle);
        }
        // The user is in the instrument's window: a click on its title bar hands it the keys.
        const auto [editorX, editorY] = editorWindow.onScreen(0, 0);
        clickAt(display, {editorX + 300, editorY - 8});
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const auto [mixerX, mixerY] = mixer.onScreen(150, 150);

        std::atomic<bool> shown{false};
        std::atomic<bool> inFront{false};
        std::thread hand([&, mixerX = mixerX, mixerY = mixerY] {
            Display* user = XOpenDisplay(nullptr);
            const std::vector<Window> before = windowmanager::managedWindows(user);
            Window box = 0;
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
            while (!box && std::chrono::steady_clock::now() < deadline) {
                for (const Window window : windowmanager::managedWindows(user))
                    if (std::find(before.begin(), before.end(), window) == before.end()) box = window;
                if (!box) std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (box) {
                shown = true;
                std::this_thread::sleep_for(std::chrono::milliseconds(500));
                clickAt(user, {mixerX, mixerY});
                std::this_thread::sleep_for(std::chrono::milliseconds(400));
                inFront = windowmanager::stackingPlace(user, box) > windowmanager::stackingPlace(user, mixer.id());
                const KeyCode ret = XKeysymToKeycode(user, XK_Return);
                XTestFakeKeyEvent(user, ret, True, CurrentTime);
                XTestFakeKeyEvent(user, ret, False, CurrentTime);
                XSync(user, False);
                // A box left waiting is ended, so that the test can.
                const auto closing = std::chrono::steady_clock::now() + std::chrono::seconds(3);
                while (windowmanager::stackingPlace(user, box) >= 0 && std::chrono::steady_clock::now() < closing)
                    std::this_thread::sleep_for(std::chrono::milliseconds(20));
                if (windowmanager::stackingPlace(user, box) >= 0) XKillClient(user, box);
                XSync(user, False);
            }
            XCloseDisplay(user);
        });
        // As the editor's boxes come, on the host's thread.
        const int answer = MessageDialog::show(1, "Alert", "A box of the editor's", "OK", nullptr);
        hand.join();
        ASSERT_TRUE(shown) << "no box was shown";
        EXPECT_TRUE(inFront) << "the click on the host's other window raised it over the box";
        EXPECT_EQ(answer, 1) << "Return after the click did not answer the box";
        host->dispatch(effEditClose);
    }
    XCloseDisplay(display);
}

}  // namespace trelmon
