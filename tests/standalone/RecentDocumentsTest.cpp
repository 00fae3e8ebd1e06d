// [StandaloneApp] The recent-file list as the command line fills it: a document named by a path
// relative to the folder the program started in is kept by its absolute path, so that the entry
// opens from any folder later; a run that only takes pictures leaves the list as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "Application.h"
#include "FakeHostFaces.h"
#include "FakeMidiInputSystem.h"
#include "HostInstallation.h"
#include "StandaloneApp.h"
#include "StandaloneDocument.h"

namespace trelmon {

namespace {

struct CommandLineCase {
    const char* name;
    bool picturesOnly;
    // The document as typed: relative to the current folder, or absolute.
    bool relative;
};

const CommandLineCase kCases[] = {
    {"ARelativePathIsKeptAbsolute", false, true},
    {"AnAbsolutePathIsKeptAsItIs", false, false},
    {"APictureRunLeavesTheListAsItWas", true, true},
};

void PrintTo(const CommandLineCase& c, std::ostream* out) {
    *out << c.name;
}

class RecentDocuments : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(RecentDocuments, FromTheCommandLine) {
    const CommandLineCase& c = GetParam();
    standalonetest::HostInstallation installation;
    testsupport::TempFolder data("recent-documents");
    standalone::StandaloneDocument document;
    document.instrumentName = "Recording Instrument";
    document.kind = standalone::StandaloneDocument::kParameterKind;
    document.parameters = {0.5f};
    std::string bytes;
    document.encode(bytes);
    const std::filesystem::path path = data.path() / "songs" / "x.qovzol";
    std::filesystem::create_directories(path.parent_path());
    testsupport::writeFile(path, bytes);
    // An earlier entry, which stays.
    standalone::RecentFileList earlier;
    earlier.add("/elsewhere/old.qovzol");

    midisys::FakeMidiInputSystem midiSystem{{"Keyboard"}};
    standalone::Application application;
    application.init(standalonetest::makeAudio(standalonetest::hostProtocols()),
                     std::make_unique<standalone::MidiDirectX>(midiSystem));
    standalonetest::FakePlatform platform{application};
    standalone::StandaloneApp app(application, platform);
    app.setRecordsRecentFiles(!c.picturesOnly);
    const std::string typed =
        c.relative ? std::filesystem::relative(path, std::filesystem::current_path()).string() : path.string();
    ASSERT_EQ(app.start({typed}, "/opt/Trelmon V/Trelmon V", data.path().string()), -1);
    ASSERT_EQ(app.windows().size(), 1u);
    EXPECT_EQ(app.windows().front()->instrumentName(), "Recording Instrument");

    standalone::RecentFileList stored;
    stored.load();
    const std::vector<std::string> expected =
        c.picturesOnly ? std::vector<std::string>{"/elsewhere/old.qovzol"}
                       : std::vector<std::string>{path.string(), "/elsewhere/old.qovzol"};
    EXPECT_EQ(stored.paths(), expected);
    app.exit();
}

INSTANTIATE_TEST_SUITE_P(Cases, RecentDocuments, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace

}  // namespace trelmon
