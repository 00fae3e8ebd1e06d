// [Trelmon V --screenshot] A picture that cannot be written is named on standard error and the
// program ends with a status that is not 0, whichever of its two pictures failed; the other one is
// written all the same. A run that only takes pictures leaves the recent-file list as it was,
// though it opens a document.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "EditorTestSupport.h"
#include "TestSupport.h"

namespace trelmon {

namespace {

std::string quoted(const std::string& text) {
    return "'" + text + "'";
}

struct PictureCase {
    const char* name;
    bool windowWritable;
    bool preferencesWanted;
    bool preferencesWritable;
};

const PictureCase kCases[] = {
    {"TheWindowsPictureCannotBeWritten", false, false, false},
    {"ThePreferencesPictureCannotBeWritten", true, true, false},
};

void PrintTo(const PictureCase& c, std::ostream* out) {
    *out << c.name;
}

class StandalonePictures : public ::testing::TestWithParam<PictureCase> {};

TEST_P(StandalonePictures, APictureThatCannotBeWrittenIsNamedAndTheStatusSaysSo) {
    TRELMON_REQUIRE_DISPLAY();
    const PictureCase& c = GetParam();
    testsupport::ScopedRegistry registry;
    std::filesystem::create_symlink(testsupport::pluginPath("Trelmon V"), registry.installFolder() / "Trelmon V.so");
    testsupport::TempFolder folder("program-pictures");
    const std::filesystem::path missing = folder.path() / "missing";  // a folder that is not there
    const std::string window = ((c.windowWritable ? folder.path() : missing) / "window.png").string();
    const std::string preferences = ((c.preferencesWritable ? folder.path() : missing) / "preferences.png").string();
    const std::string document = (folder.path() / "window.qovzol").string();
    testsupport::writeFile(document, "1 9 Trelmon V0 0 0 0 0 127 0 0 0 0 ");
    const std::string log = (folder.path() / "log").string();
    const std::string command = "XDG_DATA_HOME=" + quoted((folder.path() / "data").string()) +
                                " LSAN_OPTIONS=suppressions=" + quoted(TRELMON_GTK_LEAKS) + " " +
                                quoted(TRELMON_STANDALONE_PROGRAM) + " --screenshot " + quoted(window) +
                                (c.preferencesWanted ? " --screenshot-preferences " + quoted(preferences) : "") +
                                " " + quoted(document) + " > /dev/null 2> " + quoted(log);
    // A fresh virtual display refuses a share of first connections on a loaded machine: the
    // program then says so and gets another try.
    int status = 0;
    for (int attempt = 0; attempt < 3; ++attempt) {
        status = std::system(command.c_str());
        if (testsupport::readFile(log).find("cannot open the X11 display") == std::string::npos) break;
    }
    const std::string said = testsupport::readFile(log);
    ASSERT_TRUE(WIFEXITED(status)) << said;
    EXPECT_NE(WEXITSTATUS(status), 0) << said;
    const std::string failed = c.windowWritable ? preferences : window;
    EXPECT_NE(said.find("Trelmon V: cannot write the picture " + failed + ": "), std::string::npos) << said;
    EXPECT_EQ(std::filesystem::exists(window), c.windowWritable);

    // No recent-file list was written.
    const std::string stored = testsupport::readFile(registry.path() / "registry");
    EXPECT_EQ(stored.find("Recent File List"), std::string::npos) << stored;
}

INSTANTIATE_TEST_SUITE_P(Cases, StandalonePictures, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace trelmon
