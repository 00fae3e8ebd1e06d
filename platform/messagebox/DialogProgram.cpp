#include "DialogProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "BoxInFront.h"
#include "BoxOwner.h"

extern char** environ;

namespace trelmon::dialogprogram {

bool displayPresent() {
    const char* x11 = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (x11 && *x11) || (wayland && *wayland);
}

std::string findProgram() {
    std::string name = "zenity";
    if (const char* chosen = std::getenv("MERVANE_DIALOG_PROGRAM"); chosen && *chosen) name = chosen;
    if (name.find('/') != std::string::npos) return ::access(name.c_str(), X_OK) == 0 ? name : std::string();
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        std::size_t end = folders.find(':', start);
        if (end == std::string::npos) end = folders.size();
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        if (end > start && ::access(candidate.c_str(), X_OK) == 0) return candidate;
        start = end + 1;
    }
    return {};
}

namespace {

using msgbox::atomOf;
using msgbox::cardinalOf;
using msgbox::XReply;

// The keyboard for the dialog's windows while the program waits for it. A window manager gives a
// new window the keyboard, and back to the window that had it when the new one goes; without one
// nobody does, and the keys stay with the window the user was in, which waits for the answer. So,
// on a display without a window manager, each top-level window that the dialog process maps takes
// the keyboard, and once the dialog has ended the keyboard returns to where it was, unless
// something else took it meanwhile.
class DialogKeyboard {
public:
    DialogKeyboard() {
        connection_ = msgbox::connectToDisplay(root_);
        if (!connection_) return;
        if (msgbox::windowManagerRuns(connection_)) {
            close();
            return;
        }
        pidAtom_ = atomOf(connection_, "_NET_WM_PID");
        const XReply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        if (focus.value) previousRevert_ = focus.value->revert_to;
        previousFocus_ = msgbox::keysWindow(connection_);
        // Told of every top-level window that is mapped; many clients may ask for that.
        const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection_, root_, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection_);
    }
    ~DialogKeyboard() {
        giveBack();
        close();
    }
    DialogKeyboard(const DialogKeyboard&) = delete;
    DialogKeyboard& operator=(const DialogKeyboard&) = delete;

    void setDialogProcess(pid_t pid) { pid_ = pid; }
    // The descriptor to wait on beside the dialog's output; -1 when nothing is watched.
    int descriptor() const { return connection_ ? xcb_get_file_descriptor(connection_) : -1; }

    // Handles what the server has said so far.
    void handleEvents() {
        if (!connection_) return;
        if (xcb_connection_has_error(connection_)) {
            close();  // the server went away: nothing more to watch
            return;
        }
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY) {
                const auto* map = reinterpret_cast<const xcb_map_notify_event_t*>(event);
                if (!map->override_redirect && pid_ > 0 &&
                    cardinalOf(connection_, map->window, pidAtom_, XCB_ATOM_CARDINAL) == static_cast<std::uint32_t>(pid_)) {
                    // Given back to the window's parent, the screen, should it go before the dialog ends.
                    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, map->window, XCB_CURRENT_TIME);
                    xcb_flush(connection_);
                    dialogWindows_.push_back(map->window);
                }
            }
            // Errors (a window gone before its focus was set) change nothing.
            std::free(event);
        }
    }

private:
    void giveBack() {
        if (!connection_ || dialogWindows_.empty() || previousFocus_ == XCB_NONE) return;
        const bool dialogs = std::any_of(dialogWindows_.begin(), dialogWindows_.end(),
                                         [this](xcb_window_t window) { return msgbox::keysWithin(connection_, window); });
        if (!dialogs && msgbox::keysWindow(connection_) != XCB_NONE) return;
        const XReply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection_, xcb_get_window_attributes(connection_, previousFocus_), nullptr));
        if (!attributes.value || attributes.value->map_state != XCB_MAP_STATE_VIEWABLE) return;
        xcb_set_input_focus(connection_, previousRevert_, previousFocus_, XCB_CURRENT_TIME);
        // Sent before the connection closes.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }

    void close() {
        if (connection_) xcb_disconnect(connection_);
        connection_ = nullptr;
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    xcb_atom_t pidAtom_ = XCB_ATOM_NONE;
    xcb_window_t previousFocus_ = XCB_NONE;
    std::uint8_t previousRevert_ = XCB_INPUT_FOCUS_PARENT;
    pid_t pid_ = -1;
    std::vector<xcb_window_t> dialogWindows_;
};

}  // namespace

Outcome run(const std::string& program, const std::vector<std::string>& arguments) {
    Outcome outcome;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    std::string attach;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    // The window the dialog is for takes no pointer input until it ends, and a window manager keeps
    // the dialog in front of it with the keys: zenity names it as the window it is transient for.
    const msgbox::BoxOwner owner;
    if (owner.window() != 0) {
        argv.insert(argv.end() - 1, const_cast<char*>("--modal"));
        attach = "--attach=" + std::to_string(owner.window());
        argv.insert(argv.end() - 1, attach.data());
    }
    // Watching before the dialog starts, so that none of its windows is missed.
    DialogKeyboard keyboard;
    msgbox::BoxInFront inFront;
    inFront.setOwner(owner.window());
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return outcome;
    }
    keyboard.setDialogProcess(pid);
    inFront.setBoxProcess(pid);
    // The dialog's answer comes on its output, which ends when the dialog does. A descriptor of -1
    // is passed over by poll().
    char buffer[1024];
    for (;;) {
        pollfd waits[3] = {{pipeFds[0], POLLIN, 0}, {keyboard.descriptor(), POLLIN, 0}, {inFront.descriptor(), POLLIN, 0}};
        if (::poll(waits, 3, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (waits[1].revents) keyboard.handleEvents();
        if (waits[2].revents) inFront.handleEvents();
        if (!waits[0].revents) continue;
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0) {
            if (outcome.output.size() < 65536) outcome.output.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        break;
    }
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) return outcome;
    }
    if (WIFEXITED(status)) {
        outcome.ran = true;
        outcome.exitCode = WEXITSTATUS(status);
    }
    return outcome;
}

namespace {

// The program to use, or empty after saying on standard error why no dialog can be shown.
std::string usableProgram(const char* what) {
    if (!displayPresent()) {
        std::fprintf(stderr, "%s: no display, treated as cancelled\n", what);
        return {};
    }
    std::string program = findProgram();
    if (program.empty()) std::fprintf(stderr, "%s: no dialog program installed, treated as cancelled\n", what);
    return program;
}

}  // namespace

int showMessage(int type, const std::string& title, const std::string& text, const std::string& firstButton,
                const std::string& secondButton) {
    const std::string program = usableProgram("message box");
    if (program.empty()) return 0;
    std::vector<std::string> arguments;
    const bool twoButtons = !secondButton.empty();
    arguments.push_back(twoButtons ? "--question" : (type == 2 ? "--info" : "--warning"));
    arguments.push_back("--no-markup");
    arguments.push_back("--title=" + title);
    arguments.push_back("--text=" + text);
    arguments.push_back("--ok-label=" + (firstButton.empty() ? std::string("OK") : firstButton));
    if (twoButtons) arguments.push_back("--cancel-label=" + secondButton);
    const Outcome outcome = run(program, arguments);
    if (!outcome.ran) return 0;
    if (outcome.exitCode == 0) return 1;
    return (twoButtons && outcome.exitCode == 1) ? 2 : 0;
}

bool chooseFile(bool save, const std::string& extension, const std::string& filter, std::string& path) {
    const std::string program = usableProgram("file dialog");
    if (program.empty()) return false;
    std::vector<std::string> arguments{"--file-selection"};
    if (save) {
        arguments.push_back("--save");
        arguments.push_back("--confirm-overwrite");
    }
    // "Description|*.ext||" becomes zenity's "Description | *.ext".
    const std::size_t bar = filter.find('|');
    if (bar != std::string::npos) {
        std::string patterns = filter.substr(bar + 1);
        if (const std::size_t end = patterns.find('|'); end != std::string::npos) patterns.resize(end);
        if (!patterns.empty()) arguments.push_back("--file-filter=" + filter.substr(0, bar) + " | " + patterns);
    } else if (!extension.empty()) {
        arguments.push_back("--file-filter=*" + extension);
    }
    const Outcome outcome = run(program, arguments);
    if (!outcome.ran || outcome.exitCode != 0) return false;
    std::string chosen = outcome.output;
    while (!chosen.empty() && (chosen.back() == '\n' || chosen.back() == '\r')) chosen.pop_back();
    if (chosen.empty() || chosen.front() != '/') return false;
    if (save && !extension.empty()) {
        const std::size_t slash = chosen.rfind('/');
        if (chosen.find('.', slash) == std::string::npos) chosen += extension;
    }
    path = chosen;
    return true;
}

}  // namespace trelmon::dialogprogram
