// [scripts/start-standalone.sh] How the main command starts the standalone program: a program that
// cannot start (a display it cannot open) has its own message shown, and the script ends with its
// exit status; a program that runs is left running, on its own, and the script ends with 0.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace {

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

struct ScriptRun {
    int exitCode = -1;
    std::string out;
    std::string err;
    // Wall-clock time from just before std::system until it returns, so it includes the script's
    // own wait, if any.
    double seconds = 0.0;
};

ScriptRun startStandalone(const testsupport::TempFolder& folder, const std::string& environment,
                          const std::string& program) {
    const std::filesystem::path out = folder.path() / "out";
    const std::filesystem::path err = folder.path() / "err";
    // The environment text is placed before the script as shell assignments, such as DISPLAY=:999,
    // so it applies to that one command only; an empty string leaves just a leading space.
    const std::string command = environment + " " + quoted(std::string(TRELMON_SCRIPTS_DIR) + "/start-standalone.sh") +
                                " " + quoted(program) + " > " + quoted(out.string()) + " 2> " + quoted(err.string());
    const auto start = std::chrono::steady_clock::now();
    const int status = std::system(command.c_str());
    ScriptRun run;
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // A script ended by a signal has no exit status, so exitCode stays -1 and fails both exit-code
    // checks.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = testsupport::readFile(out);
    run.err = testsupport::readFile(err);
    return run;
}

TEST(StartStandaloneScript, ADisplayThatCannotBeUsedShowsTheProgramsMessageAndItsStatus) {
    testsupport::TempFolder folder("start-standalone-display");
    const ScriptRun run = startStandalone(folder, "DISPLAY=:999", TRELMON_STANDALONE_PROGRAM);
    EXPECT_EQ(run.exitCode, 1) << run.err;
    EXPECT_EQ(run.out, std::string("Starting the standalone program: ") + TRELMON_STANDALONE_PROGRAM + "\n");
    EXPECT_NE(run.err.find("Trelmon V: cannot open the X11 display \":999\""), std::string::npos) << run.err;
    EXPECT_NE(run.err.find("The standalone program ended at once with exit status 1"), std::string::npos) << run.err;
}

TEST(StartStandaloneScript, AProgramThatRunsIsLeftRunning) {
    testsupport::TempFolder folder("start-standalone-running");
    const std::filesystem::path pidFile = folder.path() / "pid";
    const std::filesystem::path program = folder.path() / "program";
    // Because exec replaces the shell with sleep, the process id that $$ writes is the same
    // process that later stays alive, so kill can find it.
    testsupport::writeFile(program, "#!/bin/sh\necho $$ > " + quoted(pidFile.string()) + "\nexec sleep 60\n");
    // owner_all gives the owner read, write and execute, which the script needs in order to run
    // the file directly.
    std::filesystem::permissions(program, std::filesystem::perms::owner_all);
    const ScriptRun run = startStandalone(folder, "", program.string());
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // A bound far below the 60-second sleep: had the script waited for the program, the run would
    // take at least a minute.
    EXPECT_LT(run.seconds, 30.0);
    const int pid = std::atoi(testsupport::readFile(pidFile).c_str());
    ASSERT_GT(pid, 0);
    // Signal 0 sends nothing. It only asks whether the process exists, so a return of 0 means the
    // program outlived the script. SIGTERM then ends it.
    EXPECT_EQ(::kill(pid, 0), 0) << "the program no longer runs";
    ::kill(pid, SIGTERM);
}

}  // namespace
