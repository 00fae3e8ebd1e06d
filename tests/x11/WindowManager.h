// A small window manager (openbox) on the tests' display for as long as the object lives, and how
// it stacks the windows it keeps. Include it after the headers whose names Xlib's macros clash with.
#pragma once

#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "EditorTestSupport.h"

extern char** environ;

namespace trelmon::windowmanager {

// Whether a window manager of today has taken the screen: it names a window of its own on the root,
// which names itself in turn. A manager that has ended leaves the root's name behind.
inline bool managerRuns(Display* display) {
    const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
    const auto named = [&](Window on) {
        Atom type = 0;
        int format = 0;
        unsigned long count = 0, left = 0;
        unsigned char* data = nullptr;
        Window window = 0;
        if (XGetWindowProperty(display, on, check, 0, 1, False, XA_WINDOW, &type, &format, &count, &left, &data) ==
                Success &&
            count == 1 && format == 32)
            window = static_cast<Window>(*reinterpret_cast<unsigned long*>(data));
        if (data) XFree(data);
        return window;
    };
    const Window window = named(DefaultRootWindow(display));
    if (window == 0) return false;
    // The window may be gone: its question then fails, which must not end the test.
    XErrorHandler previous = XSetErrorHandler(+[](Display*, XErrorEvent*) { return 0; });
    const bool runs = named(window) == window;
    XSync(display, False);
    XSetErrorHandler(previous);
    return runs;
}

// The client window's place in the window manager's stacking of its windows
// (_NET_CLIENT_LIST_STACKING, bottom first); -1 when it keeps no such window.
inline int stackingPlace(Display* display, Window client) {
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    int place = -1;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False),
                           0, 65536, False, XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
        data && format == 32) {
        const auto* windows = reinterpret_cast<const unsigned long*>(data);
        for (unsigned long i = 0; i < count; ++i)
            if (windows[i] == client) place = static_cast<int>(i);
    }
    if (data) XFree(data);
    return place;
}


class ScopedWindowManager {
public:
    // Starts openbox and waits until it has the screen; start() says whether it runs.
    ScopedWindowManager() = default;
    ~ScopedWindowManager() {
        if (manager_ > 0) {
            ::kill(manager_, SIGTERM);
            int status = 0;
            ::waitpid(manager_, &status, 0);
        }
    }
    ScopedWindowManager(const ScopedWindowManager&) = delete;
    ScopedWindowManager& operator=(const ScopedWindowManager&) = delete;

    // Empty when the window manager runs, else why not.
    std::string start() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        char* argv[] = {const_cast<char*>("openbox"), const_cast<char*>("--sm-disable"), nullptr};
        if (::posix_spawnp(&manager_, "openbox", &actions, nullptr, argv, environ) != 0) manager_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        if (manager_ < 0) return "openbox could not be started (scripts/setup.sh installs it)";
        Display* display = XOpenDisplay(nullptr);
        if (!display) return "no display";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!managerRuns(display) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // It names itself before it takes windows in, and a window asked to be mapped meanwhile may be
        // left alone: it is ready once it has taken in a window of the test's, asked again and again.
        const Window probe = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 10, 10, 0, 0, 0);
        while (stackingPlace(display, probe) < 0 && std::chrono::steady_clock::now() < deadline) {
            XUnmapWindow(display, probe);
            XMapWindow(display, probe);
            XSync(display, False);
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        const bool runs = managerRuns(display) && stackingPlace(display, probe) >= 0;
        XDestroyWindow(display, probe);
        XCloseDisplay(display);
        return runs ? std::string() : "openbox did not take the screen";
    }

private:
    pid_t manager_ = -1;
};

// Asks the window manager to bring the window in front with the keys, as a pager does.
inline void activate(Display* display, Window client) {
    XEvent message{};
    message.xclient.type = ClientMessage;
    message.xclient.window = client;
    message.xclient.message_type = XInternAtom(display, "_NET_ACTIVE_WINDOW", False);
    message.xclient.format = 32;
    message.xclient.data.l[0] = 2;  // from a pager
    XSendEvent(display, DefaultRootWindow(display), False, SubstructureRedirectMask | SubstructureNotifyMask, &message);
    XSync(display, False);
}

// The windows the window manager keeps, bottom first.
inline std::vector<Window> managedWindows(Display* display) {
    std::vector<Window> windows;
    Atom type = 0;
    int format = 0;
    unsigned long count = 0, left = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(display, DefaultRootWindow(display), XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False),
                           0, 65536, False, XA_WINDOW, &type, &format, &count, &left, &data) == Success &&
        data && format == 32)
        windows.assign(reinterpret_cast<const unsigned long*>(data), reinterpret_cast<const unsigned long*>(data) + count);
    if (data) XFree(data);
    return windows;
}

// The dialog program's windows are zenity's, the desktop's own; without it a test cannot show
// what it is about and skips, saying so.
inline bool zenityInstalled() {
    return ::access("/usr/bin/zenity", X_OK) == 0 || ::access("/usr/local/bin/zenity", X_OK) == 0;
}

}  // namespace trelmon::windowmanager

// In a test body: starts the window manager or skips (fails when X11 is required) without it.
#define TRELMON_START_WINDOW_MANAGER(manager)                                   \
    do {                                                                        \
        const std::string why = (manager).start();                              \
        if (!why.empty()) {                                                     \
            if (testsupport::x11Required()) FAIL() << why;                      \
            GTEST_SKIP() << why;                                                \
        }                                                                       \
    } while (0)
