// [mervane-registry] A hand edit of the registry's file that cannot be read: the next write, by
// the tool as by any program of the instrument, keeps the line exactly as it stands and in its
// place, and the tool names the file, the line's number and the line.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "TestSupport.h"

namespace {

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

ToolRun runRegistryTool(const testsupport::TempFolder& folder, const std::string& arguments) {
    const std::filesystem::path out = folder.path() / "out";
    const std::filesystem::path err = folder.path() / "err";
    const std::string command = "MERVANE_REGISTRY=" + quoted((folder.path() / "registry").string()) + " " +
                                quoted(TRELMON_REGISTRY_TOOL) + " " + arguments + " > " + quoted(out.string()) +
                                " 2> " + quoted(err.string());
    const int status = std::system(command.c_str());
    ToolRun run;
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = testsupport::readFile(out);
    run.err = testsupport::readFile(err);
    return run;
}

// A value without its type, a note before the first key, a heading of no hive with a value below
// it, and a number that is not one.
constexpr char kHandEdited[] =
    "MervaneRegistry 1\n"
    "# written by hand\n"
    "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
    "installdir=/opt/trelmon\n"
    "skin=dword:2\n"
    "[HKEY_ELSEWHERE\\Software]\n"
    "page=sz:kept too\n"
    "[HKEY_CURRENT_USER\\Software\\Mervane\\TrelmonV\\Settings]\n"
    "knobmode=dword:zz\n";

TEST(RegistryHandEdit, ALineThatCannotBeReadIsNamedAndKeptAsItStandsByTheNextWrite) {
    testsupport::TempFolder folder("registry-hand-edit");
    const std::filesystem::path file = folder.path() / "registry" / "registry";
    std::filesystem::create_directories(file.parent_path());
    testsupport::writeFile(file, kHandEdited);

    const ToolRun lookup = runRegistryTool(folder, "get-string HKLM 'Software\\Mervane\\trelmon v' installdir");
    EXPECT_EQ(lookup.exitCode, 1);
    const std::string unreadable[][2] = {{"2", "# written by hand"},
                                         {"4", "installdir=/opt/trelmon"},
                                         {"6", "[HKEY_ELSEWHERE\\Software]"},
                                         {"7", "page=sz:kept too"},
                                         {"9", "knobmode=dword:zz"}};
    std::size_t at = 0;
    for (const auto& [number, line] : unreadable) {
        const std::string said = "mervane-registry: " + file.string() + ":" + number +
                                 ": cannot read this line, which is kept as it stands: " + line + "\n";
        at = lookup.err.find(said, at);
        ASSERT_NE(at, std::string::npos) << "wanted, in this order, \"" << said << "\" in:\n" << lookup.err;
    }
    EXPECT_NE(lookup.err.find("NAME=sz:TEXT"), std::string::npos) << lookup.err;
    EXPECT_NE(lookup.err.find("no such key or value"), std::string::npos) << lookup.err;

    // A write keeps every line it cannot read where it stood; the readable ones stay readable.
    const ToolRun written = runRegistryTool(folder, "set-string HKLM 'Software\\Mervane\\trelmon v' installdir /opt/new");
    EXPECT_EQ(written.exitCode, 0) << written.err;
    EXPECT_EQ(testsupport::readFile(file),
              "MervaneRegistry 1\n"
              "# written by hand\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
              "installdir=/opt/trelmon\n"
              "skin=dword:2\n"
              "installdir=sz:/opt/new\n"
              "[HKEY_ELSEWHERE\\Software]\n"
              "page=sz:kept too\n"
              "[HKEY_CURRENT_USER\\Software\\Mervane\\TrelmonV\\Settings]\n"
              "knobmode=dword:zz\n");
    const ToolRun again = runRegistryTool(folder, "get-string HKLM 'Software\\Mervane\\trelmon v' installdir");
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(again.out, "/opt/new\n");
    EXPECT_EQ(runRegistryTool(folder, "get-dword HKLM 'Software\\Mervane\\Trelmon V' skin").out, "2\n");

    // A file that reads whole draws no word.
    testsupport::writeFile(file, "MervaneRegistry 1\n[HKEY_CURRENT_USER\\Software]\nx=dword:1\n");
    const ToolRun clean = runRegistryTool(folder, "get-dword HKCU Software x");
    EXPECT_EQ(clean.exitCode, 0);
    EXPECT_EQ(clean.err, "");
}

}  // namespace
