// A dialog program for the tests, named through MERVANE_DIALOG_PROGRAM in place of zenity: an X
// client that shows one window titled as the box asks and answers as the keys say. It takes the
// keyboard from nobody, as zenity does not where no window manager runs, and waits:
//   Return or Enter  the first button (exit status 0)
//   Escape           the second button, or cancelled (1)
//   a click in it    cancelled (1)
//   no answer        cancelled (1) after MERVANE_STAND_IN_SECONDS seconds (30 unless set)
// The window lies at MERVANE_STAND_IN_PLACE ("x,y", else 1000,1000), 200 x 100, and carries the
// process's id as _NET_WM_PID, as toolkits' windows do. File choosers are cancelled at once.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

int main(int argc, char** argv) {
    std::string title = "Dialog";
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--file-selection") == 0) return 1;
        if (std::strncmp(argv[i], "--title=", 8) == 0) title = argv[i] + 8;
    }
    int x = 1000, y = 1000;
    if (const char* place = std::getenv("MERVANE_STAND_IN_PLACE")) std::sscanf(place, "%d,%d", &x, &y);
    int seconds = 30;
    if (const char* limit = std::getenv("MERVANE_STAND_IN_SECONDS")) seconds = std::atoi(limit);

    Display* display = XOpenDisplay(nullptr);
    if (!display) return 1;
    const int screen = DefaultScreen(display);
    const Window window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y, 200, 100, 0,
                                              BlackPixel(display, screen), 0xd0c8b0);
    XStoreName(display, window, title.c_str());
    const long pid = static_cast<long>(::getpid());
    XChangeProperty(display, window, XInternAtom(display, "_NET_WM_PID", False), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&pid), 1);
    XSelectInput(display, window, KeyPressMask | ButtonPressMask);
    XMapWindow(display, window);
    XFlush(display);

    int answer = 1;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (bool answered = false; !answered && std::chrono::steady_clock::now() < deadline;) {
        if (!XPending(display)) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            ::poll(&fd, 1, 50);
            continue;
        }
        XEvent event;
        XNextEvent(display, &event);
        if (event.type == ButtonPress) {
            answered = true;
        } else if (event.type == KeyPress) {
            const KeySym key = XLookupKeysym(&event.xkey, 0);
            if (key == XK_Return || key == XK_KP_Enter) {
                answer = 0;
                answered = true;
            } else if (key == XK_Escape) {
                answered = true;
            }
        }
    }
    XDestroyWindow(display, window);
    XCloseDisplay(display);
    return answer;
}
