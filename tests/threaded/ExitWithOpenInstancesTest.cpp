// A host that calls exit() with instances of both plug-ins still open, as a plug-in scanner does:
// the plug-ins' own threads are still at work while the process takes its statics down. Nothing
// may reach standard error (no message box, no sanitizer report) in any of many runs.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "TestSupport.h"

extern char** environ;

namespace {

// Under ThreadSanitizer, where one run takes seconds, fewer runs.
#if defined(__SANITIZE_THREAD__)
constexpr int kRuns = 20;
#else
constexpr int kRuns = 50;
#endif
constexpr int kAtOnce = 5;
constexpr int kPlayingRuns = 15;
constexpr auto kDeadline = std::chrono::seconds(60);

struct HostRun {
    int status = -1;  // -2: ended after the deadline
    std::string standardError;

    bool clean() const { return WIFEXITED(status) && WEXITSTATUS(status) == 0 && standardError.empty(); }
};

// Runs the host on both plug-ins this many times, so many at once; no further batch after one in
// which a run failed. With `playing`, run r plays for a time between 0 and maxPlayingMs before it
// exits.
std::vector<HostRun> runHosts(const testsupport::TempFolder& folder, int runs, int atOnce, bool playing = false,
                              int maxPlayingMs = 0) {
    std::string host = TRELMON_EXIT_HOST;
    std::string instrument = testsupport::pluginPath("Trelmon V");
    std::string effect = testsupport::pluginPath("Trelmonv Efx");
    std::vector<HostRun> done;
    for (int first = 0; first < runs; first += atOnce) {
        std::vector<pid_t> children;
        std::vector<std::string> errors;
        for (int run = first; run < first + atOnce && run < runs; ++run) {
            std::string flag = "--playing";
            std::string milliseconds = std::to_string(runs > 1 ? maxPlayingMs * run / (runs - 1) : 0);
            std::vector<char*> argv{host.data()};
            if (playing) argv.insert(argv.end(), {flag.data(), milliseconds.data()});
            argv.insert(argv.end(), {instrument.data(), effect.data(), nullptr});
            errors.push_back((folder.path() / ("err" + std::to_string(run))).string());
            posix_spawn_file_actions_t actions;
            posix_spawn_file_actions_init(&actions);
            posix_spawn_file_actions_addopen(&actions, 2, errors.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            pid_t child = 0;
            if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) children.push_back(child);
            posix_spawn_file_actions_destroy(&actions);
        }
        // A process that hangs at its end (a sanitizer's report meeting its leak check) is ended
        // and counted as failed.
        std::vector<HostRun> batch(children.size());
        std::vector<bool> ended(children.size(), false);
        const auto deadline = std::chrono::steady_clock::now() + kDeadline;
        for (std::size_t left = children.size(); left > 0;) {
            for (std::size_t i = 0; i < children.size(); ++i) {
                if (ended[i]) continue;
                const bool late = std::chrono::steady_clock::now() > deadline;
                if (late) ::kill(children[i], SIGKILL);
                if (waitpid(children[i], &batch[i].status, late ? 0 : WNOHANG) != children[i]) continue;
                if (late) batch[i].status = -2;
                ended[i] = true;
                --left;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        bool failed = false;
        for (std::size_t i = 0; i < children.size(); ++i) {
            batch[i].standardError = testsupport::readFile(errors[i]);
            failed = failed || !batch[i].clean();
            done.push_back(batch[i]);
        }
        if (failed) break;
    }
    return done;
}

TEST(ExitWithOpenInstances, AHostThatExitsWithoutClosingLeavesStandardErrorEmpty) {
    testsupport::TempFolder folder("exit-host");
    {
        testsupport::ScopedRegistry registry;
        const std::vector<HostRun> runs = runHosts(folder, kRuns, kAtOnce);
        for (std::size_t i = 0; i < runs.size(); ++i)
            ASSERT_TRUE(runs[i].clean()) << "run " << i << ": status " << runs[i].status << ", standard error:\n"
                                         << runs[i].standardError;
        ASSERT_EQ(runs.size(), static_cast<std::size_t>(kRuns));
    }
    // An installation that is really missing is still said.
    testsupport::ScopedRegistry noInstallation(testsupport::kRegistryOnly);
    const std::vector<HostRun> refused = runHosts(folder, 1, 1);
    ASSERT_EQ(refused.size(), 1u);
    EXPECT_NE(refused[0].standardError.find("Your TRELMON V is not correcty installed"), std::string::npos)
        << refused[0].standardError;
}

// A host that quits without stopping its audio first: the process's exit handlers run while the
// instances' audio threads render and change programs, and nothing they read may be gone.
TEST(ExitWithOpenInstances, AHostThatExitsWhileItsAudioRendersLeavesStandardErrorEmpty) {
    testsupport::TempFolder folder("exit-host-playing");
    testsupport::ScopedRegistry registry;
    const std::vector<HostRun> runs = runHosts(folder, kPlayingRuns, kAtOnce, true, 400);
    for (std::size_t i = 0; i < runs.size(); ++i)
        ASSERT_TRUE(runs[i].clean()) << "run " << i << ": status " << runs[i].status << ", standard error:\n"
                                     << runs[i].standardError;
    ASSERT_EQ(runs.size(), static_cast<std::size_t>(kPlayingRuns));
}

}  // namespace
