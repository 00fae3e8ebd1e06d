// [tools] The programs a user runs by hand, run as a user does: each answers --help with its usage
// and exit code 0, names a refused argument with the reason, says why it cannot write, and, when
// the instrument refuses to start for want of an installation, where it looked and how to install.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "TestSupport.h"

// Runs each command-line tool as a child process, without a shell, and checks its exit code and
// messages. runTool starts the program with posix_spawn. It passes a copy of this process's
// environment with chosen variables replaced or removed, reads both output pipes with poll until
// each reaches end of file, and then collects the exit status. tool turns a short program name
// into its built path. Three parameterized suites feed rows of CommandLineCase,
// RegistryRefusalCase and RefusalCase into their test bodies. The single tests use a
// ScopedRegistry built with kRegistryOnly when no installation should be found, and with no
// argument when the tool must find one.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// exitCode stays -1 when the pipes cannot be made, the spawn fails, or the child does not exit
// normally, so every such case fails an exit-code check.
struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// Runs the program with the arguments and this process's environment changed by `changes` (an
// empty value unsets the variable); collects both outputs.
ToolRun runTool(const std::string& program, const std::vector<std::string>& arguments,
            const std::map<std::string, std::string>& changes = {}) {
    // An inherited entry is dropped when its name, the text before the first '=', is among the
    // changes. A change with a value is then appended, so a change both removes the old value and
    // sets the new one. For example, {"DISPLAY", ""} drops DISPLAY=:0 and adds nothing, which
    // leaves DISPLAY unset for the child.
    std::vector<std::string> environment;
    for (char** entry = environ; *entry; ++entry) {
        const std::string text = *entry;
        if (!changes.contains(text.substr(0, text.find('=')))) environment.push_back(text);
    }
    for (const auto& [name, value] : changes)
        if (!value.empty()) environment.push_back(name + "=" + value);
    // argv and envp point into program, arguments and environment, so those strings must stay
    // alive and unchanged until posix_spawn returns. The const_cast is needed only because
    // posix_spawn takes char* arrays.
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& entry : environment) envp.push_back(entry.data());
    envp.push_back(nullptr);

    int outPipe[2], errPipe[2];
    ToolRun run;
    // O_CLOEXEC keeps the pipe ends out of the child. The dup2 actions clear that flag on
    // descriptors 1 and 2 only, so the child keeps just the ends it writes to.
    if (::pipe2(outPipe, O_CLOEXEC) != 0 || ::pipe2(errPipe, O_CLOEXEC) != 0) return run;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    pid_t child = 0;
    // posix_spawn, unlike posix_spawnp, does no PATH search. The program must therefore be a path,
    // which tool always returns. A name with a space, such as Trelmon V, is fine because no shell
    // splits it.
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    // Once the parent's write ends are closed, read returns 0 only after the child closes its own
    // ends. Polling both pipes together keeps a child that fills one pipe's buffer from blocking
    // while the other pipe is being waited on.
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    for (int open = 2; spawned == 0 && open > 0;) {
        if (::poll(fds, 2, -1) < 0) break;
        for (int i = 0; i < 2; ++i) {
            // poll ignores a descriptor set to -1. A hang-up with no data left makes read return
            // 0, which closes that stream on the next step.
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP))) continue;
            char buffer[4096];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<std::size_t>(got));
            } else {
                // End of file or a read error ends this stream; the loop stops when both have
                // ended.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    ::close(outPipe[0]);
    ::close(errPipe[0]);
    int status = 0;
    // The wait comes only after both pipes are drained. A child killed by a signal leaves exitCode
    // at -1.
    if (spawned == 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) run.exitCode = WEXITSTATUS(status);
    return run;
}

// at throws std::out_of_range for a name not in the table, so a misspelled program name fails the
// test instead of running nothing. Each path is a string literal joined at compile time.
std::string tool(const std::string& name) {
    static const std::map<std::string, std::string> kPrograms = {
        {"trelmon-vsthost", TRELMON_TOOL_DIR "/trelmon-vsthost"},
        {"trelmon-render", TRELMON_TOOL_DIR "/trelmon-render"},
        {"trelmon-screenshot", TRELMON_TOOL_DIR "/trelmon-screenshot"},
        {"trelmon-factory", TRELMON_TOOL_DIR "/trelmon-factory"},
        {"trelmon-soundcheck", TRELMON_TOOL_DIR "/trelmon-soundcheck"},
        {"trelmon-skin-preview", TRELMON_TOOL_DIR "/trelmon-skin-preview"},
        {"mervane-registry", TRELMON_REGISTRY_TOOL},
        {"Trelmon V", TRELMON_STANDALONE_PROGRAM},
    };
    return kPrograms.at(name);
}

// The instrument's library path, used as the positional argument of the render, vsthost and
// screenshot rows.
const std::string kInstrument = TRELMON_PLUGIN_DIR "/Trelmon V.so";

struct CommandLineCase {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
    int exitCode;
    // Texts the output (for exit code 0) or the error output (otherwise) must hold.
    std::vector<std::string> says;
};

// Lets gtest print a failing parameter by its row name rather than as raw bytes.
std::ostream& operator<<(std::ostream& out, const CommandLineCase& c) { return out << c.name; }

class ToolCommandLine : public testing::TestWithParam<CommandLineCase> {};

// Arguments are judged before anything is loaded: no installation is needed, and the display is
// taken away so that nothing can open a window.
TEST_P(ToolCommandLine, AnswersAsDocumented) {
    const CommandLineCase& c = GetParam();
    // kRegistryOnly: a registry folder that records no installation, so a tool that went past its
    // argument checks into loading would fail with a different message or code.
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    // Empty values unset both display variables (see runTool), so no tool in these rows can open a
    // window.
    const ToolRun run = runTool(tool(c.program), c.arguments, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}});
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
    // Success messages are looked for on standard output and refusals on the error output; a
    // successful run must also leave the error output empty.
    const std::string& text = c.exitCode == 0 ? run.out : run.err;
    for (const std::string& said : c.says) EXPECT_NE(text.find(said), std::string::npos) << "wanted \"" << said << "\" in:\n" << text;
    if (c.exitCode == 0) {
        EXPECT_EQ(run.err, "");
    }
}

// Relative output names that fill the output-file position in the rows.
const std::string kWav = "out.wav";
const std::string kPng = "out.png";

// gtest names each test as Help/ToolCommandLine.AnswersAsDocumented/ followed by the row name, so
// row names must be unique within a suite and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Help, ToolCommandLine,
    testing::Values(CommandLineCase{"vsthost", "trelmon-vsthost", {"--help"}, 0, {"usage: trelmon-vsthost"}},
                    CommandLineCase{"render", "trelmon-render", {"--help"}, 0, {"usage: trelmon-render", "All/Polysynths/Analog_Brass"}},
                    CommandLineCase{"render_short", "trelmon-render", {"-h"}, 0, {"usage: trelmon-render"}},
                    CommandLineCase{"screenshot", "trelmon-screenshot", {"--help"}, 0, {"usage: trelmon-screenshot"}},
                    CommandLineCase{"factory", "trelmon-factory", {"--help"}, 0, {"usage: trelmon-factory"}},
                    CommandLineCase{"soundcheck", "trelmon-soundcheck", {"--help"}, 0, {"usage: trelmon-soundcheck"}},
                    CommandLineCase{"skin_preview", "trelmon-skin-preview", {"--help"}, 0, {"usage: trelmon-skin-preview"}},
                    CommandLineCase{"registry", "mervane-registry", {"--help"}, 0, {"usage: mervane-registry"}},
                    CommandLineCase{"standalone", "Trelmon V", {"--help"}, 0, {"usage: Trelmon V"}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// In these rows a refused argument always exits with 2, and a well-formed command that then cannot
// write, create or find its target exits with 1.
INSTANTIATE_TEST_SUITE_P(
    Refused, ToolCommandLine,
    testing::Values(
        CommandLineCase{"vsthost_nothing", "trelmon-vsthost", {}, 2, {"no plug-in library given", "usage:"}},
        CommandLineCase{"vsthost_option", "trelmon-vsthost", {"--verbose"}, 2, {"unknown option --verbose"}},
        CommandLineCase{"render_program_range", "trelmon-render", {"--program", "127", kInstrument, kWav}, 2,
                        {"--program 127: out of range (0 to 126)", "usage:"}},
        CommandLineCase{"render_bank_word", "trelmon-render", {"--bank", "x", "--program", "1", kInstrument, kWav}, 2,
                        {"--bank x: not a whole number"}},
        CommandLineCase{"render_format", "trelmon-render", {"--format", "32", kInstrument, kWav}, 2,
                        {"--format 32: unknown format (16, 24 or float)"}},
        CommandLineCase{"render_no_value", "trelmon-render", {kInstrument, kWav, "--program"}, 2, {"--program needs a value"}},
        CommandLineCase{"render_bank_alone", "trelmon-render", {"--bank", "1", kInstrument, kWav}, 2,
                        {"--bank and --sub-bank choose a preset only with --program"}},
        CommandLineCase{"render_voice_and_program", "trelmon-render", {"--voice-patch", "--program", "1", kInstrument, kWav}, 2,
                        {"exclude each other"}},
        CommandLineCase{"render_one_path", "trelmon-render", {kInstrument}, 2, {"an output file are wanted, 1 given"}},
        CommandLineCase{"render_missing_folder", "trelmon-render", {kInstrument, "/nonexistent/folder/out.wav"}, 1,
                        {"cannot write /nonexistent/folder/out.wav: No such file or directory"}},
        CommandLineCase{"screenshot_skin", "trelmon-screenshot", {"--skin", "3", kPng}, 2, {"--skin 3: out of range (0 to 2)"}},
        CommandLineCase{"screenshot_preset", "trelmon-screenshot", {"--preset", "1,2", kPng}, 2,
                        {"--preset 1,2: 3 numbers separated by commas wanted, 2 given"}},
        CommandLineCase{"screenshot_note", "trelmon-screenshot", {"--notes", "60,128", kPng}, 2,
                        {"--notes 128: out of range (0 to 127)"}},
        CommandLineCase{"screenshot_menu", "trelmon-screenshot", {"--menu", "file", kPng}, 2, {"--menu file: unknown menu (browse)"}},
        CommandLineCase{"screenshot_click_x11", "trelmon-screenshot", {"--x11", kInstrument, "--click", "1,2", kPng}, 2,
                        {"--click is headless only"}},
        CommandLineCase{"screenshot_two_files", "trelmon-screenshot", {"a.png", "b.png"}, 2, {"a second given: b.png"}},
        CommandLineCase{"screenshot_all_blocked", "trelmon-screenshot", {"--all", "/dev/null/pictures"}, 1,
                        {"cannot create the folder /dev/null/pictures: Not a directory"}},
        CommandLineCase{"factory_nothing", "trelmon-factory", {}, 2, {"no command given (write or install)"}},
        CommandLineCase{"factory_command", "trelmon-factory", {"merge"}, 2, {"unknown command merge"}},
        CommandLineCase{"factory_no_library", "trelmon-factory", {"install", "--from", "x"}, 2, {"--support-library is wanted"}},
        CommandLineCase{"factory_no_value", "trelmon-factory", {"install", "--from"}, 2, {"--from needs a value", "usage:"}},
        CommandLineCase{"soundcheck_seconds", "trelmon-soundcheck", {"render", kInstrument, "out", "--seconds", "0"}, 2,
                        {"--seconds 0: out of range"}},
        CommandLineCase{"soundcheck_no_value", "trelmon-soundcheck", {"render", kInstrument, "out", "--seconds"}, 2,
                        {"--seconds needs a value", "usage:"}},
        CommandLineCase{"soundcheck_option", "trelmon-soundcheck", {"render", kInstrument, "out", "--verbose"}, 2,
                        {"unknown option --verbose"}},
        CommandLineCase{"soundcheck_one_path", "trelmon-soundcheck", {"render", kInstrument}, 2,
                        {"an output folder are wanted, 1 given"}},
        CommandLineCase{"soundcheck_command", "trelmon-soundcheck", {"play"}, 2, {"unknown command play (render or compare)"}},
        CommandLineCase{"skin_preview_nothing", "trelmon-skin-preview", {}, 2, {"one output folder is wanted"}},
        CommandLineCase{"skin_preview_blocked", "trelmon-skin-preview", {"/dev/null/skins"}, 1,
                        {"cannot create the folder /dev/null/skins: Not a directory"}},
        CommandLineCase{"registry_hive", "mervane-registry", {"get-string", "HKXX", "Software", "name"}, 2,
                        {"unknown hive HKXX (HKLM or HKCU)", "usage:"}},
        CommandLineCase{"registry_count", "mervane-registry", {"get-string", "HKLM"}, 2, {"get-string takes 3 arguments, 1 given"}},
        CommandLineCase{"registry_command", "mervane-registry", {"delete", "HKLM", "Software"}, 2, {"unknown command delete"}},
        CommandLineCase{"registry_dword", "mervane-registry", {"set-dword", "HKCU", "Software", "height", "tall"}, 2,
                        {"the value tall is not a whole number"}},
        CommandLineCase{"registry_missing_value", "mervane-registry", {"get-string", "HKLM", "Software\\Nothing", "name"}, 1,
                        {"no such key or value"}},
        CommandLineCase{"standalone_option", "Trelmon V", {"--verbose"}, 2, {"unknown option --verbose"}},
        CommandLineCase{"standalone_picture_without_display", "Trelmon V", {"--screenshot", "window.png"}, 1,
                        {"cannot open the X11 display (DISPLAY is not set)", "xvfb-run"}}),
    [](const testing::TestParamInfo<CommandLineCase>& info) { return std::string(info.param.name); });

// A refused command line leaves the registry as it was: every argument is judged before a key or
// value is written, the value of set-dword included.
struct RegistryRefusalCase {
    const char* name;
    std::vector<std::string> arguments;
};

std::ostream& operator<<(std::ostream& out, const RegistryRefusalCase& c) { return out << c.name; }

class RegistryToolRefusal : public testing::TestWithParam<RegistryRefusalCase> {};

// Each row must exit with 2 and leave every file in the registry folder byte for byte as it was.
TEST_P(RegistryToolRefusal, WritesNothing) {
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    // A first, valid write makes sure the folder holds a registry file, so the comparison covers
    // real content and not just an empty folder.
    ASSERT_EQ(runTool(tool("mervane-registry"), {"set-string", "HKCU", "Software\\Kept", "name", "value"}).exitCode, 0);
    // Reads each file directly inside the registry folder, without descending, keyed by file name.
    // Comparing two such maps catches any file added, removed or changed.
    const auto listing = [&registry] {
        std::map<std::string, std::string> files;
        for (const fs::directory_entry& entry : fs::directory_iterator(registry.path()))
            files[entry.path().filename().string()] = testsupport::readFile(entry.path());
        return files;
    };
    const std::map<std::string, std::string> before = listing();

    const ToolRun run = runTool(tool("mervane-registry"), GetParam().arguments);
    EXPECT_EQ(run.exitCode, 2) << run.err;
    EXPECT_EQ(listing(), before);
}

INSTANTIATE_TEST_SUITE_P(
    Commands, RegistryToolRefusal,
    testing::Values(RegistryRefusalCase{"dword_word", {"set-dword", "HKCU", "Software\\Test", "n", "abc"}},
                    RegistryRefusalCase{"dword_negative", {"set-dword", "HKCU", "Software\\Test", "n", "-1"}},
                    RegistryRefusalCase{"dword_too_large", {"set-dword", "HKLM", "Software\\Test", "n", "4294967296"}},
                    RegistryRefusalCase{"dword_empty", {"set-dword", "HKCU", "Software\\Test", "n", ""}},
                    RegistryRefusalCase{"dword_trailing", {"set-dword", "HKCU", "Software\\Kept", "name", "12x"}},
                    RegistryRefusalCase{"string_hive", {"set-string", "HKCR", "Software\\Test", "n", "v"}},
                    RegistryRefusalCase{"string_count", {"set-string", "HKCU", "Software\\Test", "n"}},
                    RegistryRefusalCase{"dword_count", {"set-dword", "HKCU", "Software\\Test", "n", "1", "2"}},
                    RegistryRefusalCase{"list_hive", {"list", "HKXX", "Software"}},
                    RegistryRefusalCase{"unknown_command", {"set-binary", "HKCU", "Software\\Test", "n", "00"}}),
    [](const testing::TestParamInfo<RegistryRefusalCase>& info) { return std::string(info.param.name); });

// The unique id as hex and as its four bytes, a byte that is no printable character escaped.
TEST(VstHostTool, PrintsTheUniqueIdWithItsBytesEscaped) {
    // The default ScopedRegistry records an installation, because vsthost has to load both
    // libraries to read their ids.
    testsupport::ScopedRegistry installation;
    const ToolRun run =
        runTool(tool("trelmon-vsthost"), {kInstrument, TRELMON_PLUGIN_DIR "/Trelmonv Efx.so"}, {{"DISPLAY", ""}});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Each id's first byte is zero, which is not printable, so the tool shows it escaped as \x00.
    // The C++ source doubles the backslash.
    for (const char* line : {"unique id       : 0x005A4F4C '\\x00ZOL'\n", "unique id       : 0x005A4F46 '\\x00ZOF'\n"})
        EXPECT_NE(run.out.find(line), std::string::npos) << "wanted \"" << line << "\" in:\n" << run.out;
}

// Without an installation the instrument refuses to start with its own message; each tool adds the
// registry folder it looked in and the command that installs.
struct RefusalCase {
    const char* name;
    const char* program;
    std::vector<std::string> arguments;
};

std::ostream& operator<<(std::ostream& out, const RefusalCase& c) { return out << c.name; }

class ToolWithoutInstallation : public testing::TestWithParam<RefusalCase> {};

// Each tool must exit with 1 and name both the registry folder it searched and the install
// command, whether on standard output or the error output.
TEST_P(ToolWithoutInstallation, NamesTheRegistryFolderAndTheInstallCommand) {
    const RefusalCase& c = GetParam();
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    testsupport::TempFolder work("tool-output");
    std::vector<std::string> arguments;
    // The placeholder OUT becomes a path in a fresh temporary folder, so a missing output folder
    // cannot cause the failure instead.
    for (const std::string& argument : c.arguments) arguments.push_back(argument == "OUT" ? (work.path() / "out").string() : argument);
    const ToolRun run = runTool(tool(c.program), arguments, {{"DISPLAY", ""}});
    EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
    const std::string said = run.out + run.err;
    for (const std::string& wanted : {"no installation is recorded in the registry folder " + registry.path().string(),
                                      std::string("install it with: cmake --install")})
        EXPECT_NE(said.find(wanted), std::string::npos) << "wanted \"" << wanted << "\" in:\n" << said;
    // The support library's own message must not appear; the missing installation has to be
    // reported first, in the tool's words.
    EXPECT_EQ(said.find("Impossible to find"), std::string::npos) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Tools, ToolWithoutInstallation,
    testing::Values(RefusalCase{"vsthost", "trelmon-vsthost", {kInstrument}},
                    RefusalCase{"render", "trelmon-render", {kInstrument, "OUT"}},
                    RefusalCase{"screenshot", "trelmon-screenshot", {"OUT"}}),
    [](const testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(ToolWithoutInstallation, FactoryInstallNamesTheRegistryFolder) {
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    // The --from folder does not exist, yet the expected message is the one about the registry
    // folder.
    const ToolRun run = runTool(tool("trelmon-factory"), {"install", "--from", "/nonexistent", "--support-library", "QovFfct.so"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("no installation is recorded in the registry folder " + registry.path().string()), std::string::npos)
        << run.err;
}

TEST(ToolWithoutInstallation, AFolderThatIsGoneIsNamed) {
    testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
    // Records an installation folder that does not exist, so render finds an installation entry
    // but not the folder it names.
    ASSERT_EQ(runTool(tool("mervane-registry"), {"set-string", "HKLM", "Software\\Mervane\\trelmon v", "installdir", "/nonexistent/Trelmon V"})
                  .exitCode,
              0);
    // The registry folder is only a writable place for the output file.
    const ToolRun run = runTool(tool("trelmon-render"), {kInstrument, (registry.path() / "out.wav").string()});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("names the installation folder \"/nonexistent/Trelmon V\""), std::string::npos) << run.err;
}

// The screenshot tool builds the preset library in and lives in the build folder: it finds the
// support library in the installation, and a support library really missing there is still
// reported. The pictures go into a folder that is not there yet.
TEST(ScreenshotTool, FindsTheSupportLibraryInTheInstallation) {
    testsupport::ScopedRegistry installation;
    testsupport::TempFolder work("screenshot-tool");
    const fs::path picture = work.path() / "new" / "folder" / "editor.png";
    // The nested folder is created beforehand, so this test checks finding the support library
    // rather than creating the folder.
    fs::create_directories(picture.parent_path());
    ToolRun run = runTool(tool("trelmon-screenshot"), {picture.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(picture));
    EXPECT_EQ(run.err.find("Impossible to find"), std::string::npos) << run.err;

    // Once the support library is removed from the installation, the second run must report it as
    // missing by name.
    fs::remove(installation.installFolder() / "QovFfct.so");
    run = runTool(tool("trelmon-screenshot"), {(work.path() / "second.png").string()});
    EXPECT_NE(run.err.find("Impossible to find QovFfct.dll"), std::string::npos) << run.err;
}

TEST(ScreenshotTool, AllCreatesItsFolder) {
    testsupport::ScopedRegistry installation;
    testsupport::TempFolder work("screenshot-all");
    const fs::path folder = work.path() / "not" / "there";
    // --all is given a two-level folder that does not exist yet; the tool must create it and write
    // pictures named by skin, view and size.
    const ToolRun run = runTool(tool("trelmon-screenshot"), {"--all", folder.string()});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_TRUE(fs::exists(folder / "editor-skin0-view0-920x527.png"));
    EXPECT_TRUE(fs::exists(folder / "editor-skin0-tracking-cords-920x527.png"));
}

TEST(ScreenshotTool, AnUnwritablePictureNamesTheReason) {
    testsupport::ScopedRegistry installation;
    // The parent folder is missing, so writing the picture fails with exit code 1 and the system's
    // reason in the message.
    const ToolRun run = runTool(tool("trelmon-screenshot"), {"/nonexistent/folder/editor.png"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("cannot write /nonexistent/folder/editor.png: No such file or directory"), std::string::npos)
        << run.err;
}

}  // namespace
