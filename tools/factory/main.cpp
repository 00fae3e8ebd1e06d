// trelmon-factory: makes the factory preset store and installs it.
//
//   trelmon-factory write --out FOLDER --support-library QovFfct.so DESCRIPTION...
//       Reads the patch descriptions (their format: PatchDescription.h) and writes them as a
//       fresh store into FOLDER ("save" with its bank folders and an empty "save/controlMidi"),
//       through the store's own code. FOLDER's old "save" is replaced. The build runs this with a
//       registry of its own (MERVANE_REGISTRY must be set), so it never touches the user's
//       settings.
//
//   trelmon-factory install --from FOLDER --support-library QovFfct.so
//       Adds the factory banks of a store written before (FOLDER holds its "save") to the store
//       of the installation folder that the registry's "installdir" names: missing banks,
//       sub-banks and presets are added, nothing that exists is changed or removed. A missing
//       "save/controlMidi" is created empty; an existing one is kept.
//
// The support library is named on the command line because this program does not live next to
// it, as the plug-ins do. Message boxes of the store go to standard error only.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>
#include <vector>

#include "FactoryStore.h"
#include "MessageBox.h"
#include "PatchDescription.h"
#include "PresetStoreConfig.h"
#include "Registry.h"
#include "StoreSettings.h"
#include "SupportLibrary.h"
#include "ToolArguments.h"
#include "ToolInstallation.h"

namespace trelmon {

namespace {

constexpr char kTool[] = "trelmon-factory";
constexpr char kUsage[] =
    "usage: trelmon-factory write --out FOLDER --support-library QovFfct.so DESCRIPTION...\n"
    "       trelmon-factory install --from FOLDER --support-library QovFfct.so\n"
    "  write    writes the patch descriptions as a fresh factory store into FOLDER/save (with a\n"
    "           registry of its own: MERVANE_REGISTRY must name a folder)\n"
    "  install  adds the factory banks, sub-banks and presets of FOLDER/save that are missing to the\n"
    "           store of the installation that the registry's \"installdir\" names; nothing there is\n"
    "           changed or removed\n";

int usage(const std::string& why) { return tools::refuse(kTool, why, kUsage); }

int failure(const std::string& message) {
    std::fprintf(stderr, "trelmon-factory: %s\n", message.c_str());
    return 1;
}

// An empty controller map unless one is there: the user's map is never replaced. Empty, or why
// it cannot be made in the system's words.
std::string ensureControllerMap(const std::filesystem::path& save) {
    std::error_code ec;
    std::filesystem::create_directories(save, ec);
    if (ec) return "cannot create " + save.string() + ": " + ec.message();
    const std::filesystem::path map = save / "controlMidi";
    if (std::filesystem::exists(std::filesystem::symlink_status(map, ec))) return {};
    errno = 0;
    std::ofstream out(map, std::ios::binary);
    if (out) return {};
    return "cannot create " + map.string() + ": " + (errno != 0 ? std::strerror(errno) : "the file did not open");
}

void printReport(const factory::MergeReport& report) {
    std::printf("factory store: %d preset(s) added (%d new bank(s), %d new sub-bank(s)), %d kept as they were\n",
                report.presetsAdded, report.banksAdded, report.subBanksAdded, report.presetsKept);
    for (const std::string& note : report.notes) std::printf("factory store: %s\n", note.c_str());
}

int writeStore(const std::string& out, const std::vector<std::string>& descriptions) {
    if (!std::getenv("MERVANE_REGISTRY"))
        return failure("write needs MERVANE_REGISTRY to name a registry folder of its own");
    factory::FactoryDescription description;
    std::string error;
    if (!factory::readDescriptionFiles(descriptions, description, error)) return failure(error);

    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::absolute(out, ec);
    if (ec) return failure("cannot use " + out + ": " + ec.message());
    std::filesystem::create_directories(folder, ec);
    for (const char* old : {"save", "ambt.dat", "session.dat", "factory.stamp"}) std::filesystem::remove_all(folder / old, ec);
    if (const std::string problem = ensureControllerMap(folder / "save"); !problem.empty()) return failure(problem);
    if (const int result = trelmon::writeInstallDir(folder.string()); result != 0)
        return failure("cannot record " + folder.string() + " in the registry folder " + mreg::registryFolder() +
                       " (registry code " + std::to_string(result) + ")");

    factory::MergeReport report;
    if (!factory::mergeIntoStore(factory::describedBanks(description), report, error)) return failure(error);
    if (report.presetsAdded != description.presetCount())
        return failure("the store took " + std::to_string(report.presetsAdded) + " of " +
                       std::to_string(description.presetCount()) + " presets");
    // The tree's cache and markers belong to an installation, not to the factory store.
    std::filesystem::remove(folder / "ambt.dat", ec);
    std::filesystem::remove(folder / "session.dat", ec);
    std::ofstream(folder / "factory.stamp") << description.presetCount() << " presets\n";
    std::printf("factory store: %d presets in %s\n", description.presetCount(), (folder / "save").c_str());
    return 0;
}

int installStore(const std::string& from) {
    std::string folder;
    if (trelmon::readInstallDir(trelmon::PresetStoreConfig::processWide(), folder) != 0)
        return failure(tools::installationProblem());
    std::vector<factory::BankSource> banks;
    std::string error;
    if (!factory::readStoreFolder(from, banks, error)) return failure(error);
    const std::filesystem::path installFolder(folder);
    if (const std::string problem = ensureControllerMap(installFolder / "save"); !problem.empty()) return failure(problem);
    // Without the session marker the next tree is built from the folders, not from a cache that
    // predates what is added here.
    std::error_code ec;
    std::filesystem::remove(installFolder / "session.dat", ec);
    factory::MergeReport report;
    const bool merged = factory::mergeIntoStore(banks, report, error);
    printReport(report);
    return merged ? 0 : failure(error);
}

}  // namespace

}  // namespace trelmon

int main(int argc, char** argv) {
    using namespace trelmon;
    if (argc >= 2 && tools::isHelp(argv[1])) return tools::printHelp(kUsage);
    if (argc < 2) return usage("no command given (write or install)");
    const std::string mode = argv[1];
    if (mode != "write" && mode != "install") return usage("unknown command " + mode + " (write or install)");
    std::string out, from, supportLibrary;
    std::vector<std::string> files;
    for (int i = 2; i < argc; ++i) {
        const std::string word = argv[i];
        if (tools::isHelp(word)) return tools::printHelp(kUsage);
        if ((word == "--out" || word == "--from" || word == "--support-library") && i + 1 >= argc)
            return usage(word + " needs a value");
        if (word == "--out")
            out = argv[++i];
        else if (word == "--from")
            from = argv[++i];
        else if (word == "--support-library")
            supportLibrary = argv[++i];
        else if (word.starts_with("-"))
            return usage("unknown option " + word);
        else
            files.push_back(word);
    }
    if (supportLibrary.empty()) return usage("--support-library is wanted");
    if (mode == "write" && (out.empty() || files.empty() || !from.empty()))
        return usage("write takes --out FOLDER and one or more descriptions, and no --from");
    if (mode == "install" && (from.empty() || !files.empty() || !out.empty()))
        return usage("install takes --from FOLDER, and no --out or descriptions");
    trelmon::SupportLibrary::setPathOverride(supportLibrary);
    msgbox::setSink([](const msgbox::MessageBoxRequest&) { return msgbox::kNotShown; });
    return mode == "write" ? writeStore(out, files) : installStore(from);
}
