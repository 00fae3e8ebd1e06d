#include "DialogProgram.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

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

Outcome run(const std::string& program, const std::vector<std::string>& arguments) {
    Outcome outcome;
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) return outcome;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (spawned != 0) {
        ::close(pipeFds[0]);
        return outcome;
    }
    char buffer[1024];
    for (;;) {
        const ssize_t got = ::read(pipeFds[0], buffer, sizeof buffer);
        if (got > 0) {
            if (outcome.output.size() < 65536) outcome.output.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR) continue;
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
