// A construction that fails refuses its instance and every later one in the process, even once
// the cause is gone. The refusal is process-wide and never lowered, so each case runs in a child
// process of its own; the child's exit code says which expectation failed (0: all held).
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "InProcessPlugin.h"
#include "MessageBox.h"
#include "TestSupport.h"
#include "VstHost.h"

namespace {

using testsupport::ScopedRegistry;
using testsupport::StoreBank;

// Runs the body in a child process and expects it to end with code 0.
void inChildProcess(const std::function<int()>& body) {
    EXPECT_EXIT(std::_Exit(body()), ::testing::ExitedWithCode(0), "");
}

std::vector<StoreBank> onePreset() {
    return {{"Factory", true, {{"Basses", {{"Deep", ""}}}}}};
}

// Runs the creation in an installation of its own, whose store holds no preset when asked.
bool createsInStore(bool withoutPresets, const std::function<bool()>& create) {
    ScopedRegistry store(withoutPresets ? std::vector<StoreBank>{} : onePreset());
    return create();
}

bool createsInProcess() {
    return testsupport::createInProcess() != nullptr;
}

TEST(ConstructionRefusalDeathTest, AStoreWithoutPresetsRefusesThisAndEveryLaterInstance) {
    inChildProcess([] {
        if (!createsInStore(false, createsInProcess)) return 1;  // the store works
        if (createsInStore(true, createsInProcess)) return 2;
        if (!trelmon::CTrelmonv::refused()) return 3;
        if (createsInStore(false, createsInProcess)) return 4;  // the cause is gone: still refused
        return 0;
    });
    EXPECT_FALSE(trelmon::CTrelmonv::refused());  // the parent is untouched
}

// One damaged preset file is no missing installation: the instance starts with the program it has.
TEST(ConstructionRefusalDeathTest, AMissingStartupPresetFileDoesNotRefuse) {
    inChildProcess([] {
        ScopedRegistry store(onePreset());
        std::filesystem::remove(store.storeFolder() / "P0/B0/I0/Parametres");
        if (!createsInProcess()) return 1;
        return trelmon::CTrelmonv::refused() ? 2 : 0;
    });
}

TEST(ConstructionRefusalDeathTest, NoInstallationOrAnEmptyStoreRefuses) {
    inChildProcess([] {
        ScopedRegistry registryOnly(testsupport::kRegistryOnly);
        int boxes = 0;
        trelmon::msgbox::setSink([&boxes](const trelmon::msgbox::MessageBoxRequest&) {
            ++boxes;
            return trelmon::msgbox::kNotShown;
        });
        if (createsInProcess()) return 1;
        trelmon::msgbox::setSink({});
        return boxes > 0 ? 0 : 2;  // the user is told the instrument is not installed
    });
    inChildProcess([] {
        ScopedRegistry empty(std::vector<StoreBank>{});
        if (createsInProcess()) return 1;
        return empty.boxes().empty() ? 0 : 2;  // an empty store is no installation fault
    });
}

TEST(ConstructionRefusalDeathTest, EachLoadedLibraryKeepsItsOwnRefusal) {
    inChildProcess([] {
        trelmon::vsthost::PluginLibrary instrument;
        trelmon::vsthost::PluginLibrary effect;
        if (!instrument.load(testsupport::pluginPath("Trelmon V"))) return 1;
        if (!effect.load(testsupport::pluginPath("Trelmonv Efx"))) return 2;
        auto createsWith = [](trelmon::vsthost::PluginLibrary& library) {
            return [&library] { return trelmon::vsthost::HostedPlugin::create(library) != nullptr; };
        };
        if (createsInStore(true, createsWith(instrument))) return 3;
        if (createsInStore(false, createsWith(instrument))) return 4;
        // The effect build is another library with its own process-wide state.
        if (!createsInStore(false, createsWith(effect))) return 5;
        return 0;
    });
}

// Every refused instance writes one line on standard error that names the store folder (without
// an installation, the registry folder looked in) and the reason: a host shows no more than that
// the plug-in did not load. "{store}", "{install}" and "{registry}" stand for the case's folders.
struct RefusalCause {
    const char* name;
    bool installed;  // an installation with one preset, else a registry alone
    void (*damage)(const ScopedRegistry&);
    std::vector<std::string> says;
};

std::ostream& operator<<(std::ostream& out, const RefusalCause& c) { return out << c.name; }

void keepAsItIs(const ScopedRegistry&) {}

const RefusalCause kRefusalCauses[] = {
    {"NoInstallation", false, keepAsItIs,
     {"Trelmonv: instance refused: no store: no installation is recorded in the registry folder {registry} "
      "(HKLM \"Software\\Mervane\\trelmon v\" value \"installdir\")"}},
    {"InstallationFolderGone", true,
     [](const ScopedRegistry& store) { std::filesystem::remove_all(store.installFolder()); },
     {"Trelmonv: instance refused: no store: the registry folder {registry} names the installation folder "
      "\"{install}\"", "which is not an existing absolute folder"}},
    {"StoreFolderMissing", true, [](const ScopedRegistry& store) { std::filesystem::remove_all(store.storeFolder()); },
     {"Trelmonv: instance refused: store {store}: No such file or directory"}},
    {"StoreFolderIsAFile", true,
     [](const ScopedRegistry& store) {
         std::filesystem::remove_all(store.storeFolder());
         testsupport::writeFile(store.storeFolder(), "");
     },
     {"Trelmonv: instance refused: store {store}: Not a directory"}},
    {"ControlMapMissing", true, [](const ScopedRegistry& store) { std::filesystem::remove(store.storeFolder() / "controlMidi"); },
     {"Trelmonv: instance refused: store {store}: the controller map file controlMidi: No such file or directory"}},
    {"OnlyBankFolderIsALink", true,
     [](const ScopedRegistry& store) {
         std::filesystem::rename(store.storeFolder() / "P0", store.installFolder() / "elsewhere");
         std::filesystem::create_directory_symlink(store.installFolder() / "elsewhere", store.storeFolder() / "P0");
     },
     {"Trelmonv: instance refused: store {store}: the bank folder P0 is a link, which the store does not follow"}},
    {"NoBankFolder", true, [](const ScopedRegistry& store) { std::filesystem::remove_all(store.storeFolder() / "P0"); },
     {"Trelmonv: instance refused: store {store}: it holds no bank folder (P0: No such file or directory)"}},
};

std::string withFolders(std::string text, const ScopedRegistry& store) {
    const std::pair<std::string, std::string> folders[] = {
        {"{store}", store.storeFolder().string()}, {"{install}", store.installFolder().string()}, {"{registry}", store.path().string()}};
    for (const auto& [mark, folder] : folders)
        for (std::size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + folder.size()))
            text.replace(at, mark.size(), folder);
    return text;
}

// The lines of the error output that tell a refusal.
std::vector<std::string> refusalLines(const std::string& errorOutput) {
    std::vector<std::string> lines;
    std::istringstream in(errorOutput);
    for (std::string line; std::getline(in, line);)
        if (line.find(": instance refused: ") != std::string::npos) lines.push_back(line);
    return lines;
}

// Each refused instance's line holds its texts, in the order the instances were made.
class TellsRefusals : public testing::MatcherInterface<const std::string&> {
public:
    explicit TellsRefusals(std::vector<std::vector<std::string>> expected) : expected_(std::move(expected)) {}
    bool MatchAndExplain(const std::string& errorOutput, testing::MatchResultListener* listener) const override {
        const std::vector<std::string> lines = refusalLines(errorOutput);
        if (lines.size() != expected_.size()) {
            *listener << lines.size() << " refusal lines, " << expected_.size() << " wanted";
            return false;
        }
        for (std::size_t i = 0; i < lines.size(); ++i)
            for (const std::string& text : expected_[i])
                if (lines[i].find(text) == std::string::npos) {
                    *listener << "line " << i << " lacks \"" << text << "\"";
                    return false;
                }
        return true;
    }
    void DescribeTo(std::ostream* out) const override { *out << "one refusal line per refused instance"; }

private:
    std::vector<std::vector<std::string>> expected_;
};

testing::Matcher<const std::string&> tellsRefusals(std::vector<std::vector<std::string>> expected) {
    return testing::MakeMatcher(new TellsRefusals(std::move(expected)));
}

class RefusalLineDeathTest : public testing::TestWithParam<RefusalCause> {};

TEST_P(RefusalLineDeathTest, NamesTheStoreFolderAndTheReason) {
    // The folders are made here and the child inherits them, so that the line can be checked for
    // them: the child must be a fork of this process.
    GTEST_FLAG_SET(death_test_style, "fast");
    const RefusalCause& c = GetParam();
    std::optional<ScopedRegistry> store;
    if (c.installed) store.emplace(onePreset());
    else store.emplace(testsupport::kRegistryOnly);
    c.damage(*store);
    std::vector<std::string> says;
    for (const std::string& text : c.says) says.push_back(withFolders(text, *store));
    EXPECT_EXIT(std::_Exit(createsInProcess() ? 1 : 0), ::testing::ExitedWithCode(0),
                tellsRefusals({says}));
}

INSTANTIATE_TEST_SUITE_P(Causes, RefusalLineDeathTest, testing::ValuesIn(kRefusalCauses),
                         [](const testing::TestParamInfo<RefusalCause>& info) { return std::string(info.param.name); });

// A later instance is refused for the earlier refusal, even once the cause is mended, and says so.
TEST(RefusalLineDeathTest, ALaterInstanceNamesTheEarlierRefusal) {
    GTEST_FLAG_SET(death_test_style, "fast");
    ScopedRegistry store(std::vector<StoreBank>{});
    const std::string folder = store.storeFolder().string();
    EXPECT_EXIT(
        {
            const bool first = createsInProcess();
            store.writeBank(0, onePreset().front());
            std::_Exit(first || createsInProcess() ? 1 : 0);
        },
        ::testing::ExitedWithCode(0),
        tellsRefusals({
            {"Trelmonv: instance refused: store " + folder + ": it holds no bank folder"},
            {"Trelmonv: instance refused: store " + folder + ": an earlier instance of this plug-in was refused"}}));
}

}  // namespace
