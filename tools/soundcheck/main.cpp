// trelmon-soundcheck: proves that a change to the engine keeps the sound. Two builds of the
// instrument render the same sounds (every factory preset and the full patch, through the
// phrase of SoundCheck.h); the comparison then prints, for each sound, the largest sample
// difference over the first half second, the level difference and the largest third-octave band
// difference over the whole rendering, and fails when any of them is beyond its tolerance.
//
//   trelmon-soundcheck render <"Trelmon V.so"> <out folder> [--seconds S]
//   trelmon-soundcheck compare <before folder> <after folder>
//
// The instrument renders from its installation (its registry and store), as a host loads it;
// tools/soundcheck/compare-builds.sh builds and installs two commits and runs both steps.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "SoundCheck.h"
#include "ToolArguments.h"
#include "ToolInstallation.h"

namespace trelmon {

namespace {

namespace fs = std::filesystem;

constexpr char kTool[] = "trelmon-soundcheck";
constexpr char kUsage[] =
    "usage: trelmon-soundcheck render <plug-in library> <out folder> [--seconds S]\n"
    "       trelmon-soundcheck compare <before folder> <after folder>\n"
    "  render   renders the full patch and every factory preset of the installed store (S seconds\n"
    "           each, 5 unless given, at most 600) into the folder, which is created when missing\n"
    "  compare  compares two folders of renderings and fails when a sound differs beyond its\n"
    "           tolerances (tools/soundcheck/compare-builds.sh runs both for two commits)\n";

constexpr int kMostBanks = 16;

std::string fileNameOf(std::string location) {
    for (char& c : location)
        if (c == '/' || c == ' ') c = '_';
    return location + ".f32";
}

// A fresh instance on the preset at (bank, sub-bank, program); its location, empty when the
// instance does not start.
std::unique_ptr<vsthost::HostedPlugin> openOn(const vsthost::PluginLibrary& library, int bank, int subBank,
                                              int program, std::string& location) {
    vsthost::HostOptions options;
    options.sampleRate = soundcheck::kRate;
    options.blockSize = soundcheck::kHostBlock;
    auto plugin = vsthost::HostedPlugin::create(library, options);
    location.clear();
    if (!plugin) return plugin;
    soundcheck::startPlaying(*plugin);
    soundcheck::selectPreset(*plugin, bank, subBank, program);
    location = soundcheck::loadedLocation(*plugin);
    return plugin;
}

bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

int render(const std::string& libraryPath, const fs::path& folder, double seconds) {
    vsthost::PluginLibrary library;
    if (!library.load(libraryPath)) {
        std::fprintf(stderr, "%s: cannot load %s: %s\n", kTool, libraryPath.c_str(), library.error().c_str());
        return 1;
    }
    std::error_code error;
    fs::create_directories(folder, error);
    if (error) {
        std::fprintf(stderr, "%s: cannot create the folder %s: %s\n", kTool, folder.c_str(), error.message().c_str());
        return 1;
    }
    int written = 0;
    const auto keep = [&](const std::string& name, const soundcheck::Rendering& sound) {
        const fs::path file = folder / fileNameOf(name);
        errno = 0;
        if (!soundcheck::writeRendering(file.string(), sound)) {
            std::fprintf(stderr, "%s: cannot write %s: %s\n", kTool, file.c_str(),
                         errno != 0 ? std::strerror(errno) : "the write fell short");
            return false;
        }
        ++written;
        return true;
    };
    {
        vsthost::HostOptions options;
        options.sampleRate = soundcheck::kRate;
        options.blockSize = soundcheck::kHostBlock;
        auto plugin = vsthost::HostedPlugin::create(library, options);
        if (!plugin) {
            tools::explainRefusal(kTool);
            return 1;
        }
        soundcheck::startPlaying(*plugin);
        soundcheck::loadFullPatch(*plugin);
        if (!keep("full patch", soundcheck::play(*plugin, seconds))) return 1;
    }
    // The factory bank is wherever the installation put it among the user's banks.
    int factoryBank = -1;
    for (int bank = 0; bank < kMostBanks && factoryBank < 0; ++bank) {
        std::string location;
        openOn(library, bank, 0, 0, location);
        if (startsWith(location, "Factory/")) factoryBank = bank;
    }
    if (factoryBank < 0) {
        std::fprintf(stderr, "%s: no factory bank in the instrument's store\n", kTool);
        return 1;
    }
    // A selection past the end of a sub-bank or of the bank leaves a preset already played loaded.
    std::set<std::string> played;
    for (int subBank = 0;; ++subBank) {
        int program = 0;
        for (;; ++program) {
            std::string location;
            auto plugin = openOn(library, factoryBank, subBank, program, location);
            if (!plugin || !startsWith(location, "Factory/") || !played.insert(location).second) break;
            if (!keep(location, soundcheck::play(*plugin, seconds))) return 1;
        }
        if (program == 0) break;
    }
    std::printf("wrote %d renderings of %.1f s into %s\n", written, seconds, folder.c_str());
    return 0;
}

int compareFolders(const fs::path& before, const fs::path& after) {
    std::vector<fs::path> names;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(before, error))
        if (entry.path().extension() == ".f32") names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    if (names.empty()) {
        std::fprintf(stderr, "%s: no renderings in %s%s%s\n", kTool, before.c_str(), error ? ": " : "",
                     error ? error.message().c_str() : "");
        return 1;
    }
    int differing = 0;
    std::printf("%-36s %14s %10s %10s\n", "sound", "sample diff", "level dB", "band dB");
    for (const fs::path& name : names) {
        soundcheck::Rendering a, b;
        if (!soundcheck::readRendering((before / name).string(), a) || !soundcheck::readRendering((after / name).string(), b)) {
            std::printf("%-36s missing in %s\n", name.stem().c_str(), after.c_str());
            ++differing;
            continue;
        }
        const soundcheck::Comparison result = soundcheck::compare(a, b);
        std::printf("%-36s %14.3g %10.4f %10.4f%s\n", name.stem().c_str(), result.largestSampleDifference,
                    result.levelDifferenceDb, result.largestBandDifferenceDb,
                    result.same() ? "" : (result.sameLength ? "  DIFFERENT" : "  DIFFERENT LENGTH"));
        if (!result.same()) ++differing;
    }
    std::printf("%zu sounds, %d different (tolerances: %.0e per sample over %.1f s, %.1f dB level, %.1f dB per band)\n",
                names.size(), differing, soundcheck::kSampleTolerance, soundcheck::kExactSeconds,
                soundcheck::kLevelToleranceDb, soundcheck::kBandToleranceDb);
    return differing == 0 ? 0 : 1;
}

}  // namespace

}  // namespace trelmon

int main(int argc, char** argv) {
    using namespace trelmon;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    for (const std::string& argument : arguments)
        if (tools::isHelp(argument)) return tools::printHelp(kUsage);
    const auto refuse = [](const std::string& why) { return tools::refuse(kTool, why, kUsage); };
    if (arguments.empty()) return refuse("no command given (render or compare)");
    const std::string command = arguments[0];
    if (command == "render") {
        double seconds = 5.0;
        std::vector<std::string> paths;
        for (std::size_t i = 1; i < arguments.size(); ++i) {
            const std::string& argument = arguments[i];
            if (argument != "--seconds") {
                if (argument.starts_with("--")) return refuse("unknown option " + argument);
                paths.push_back(argument);
                continue;
            }
            if (i + 1 >= arguments.size()) return refuse("--seconds needs a value");
            const std::string& text = arguments[++i];
            char* end = nullptr;
            seconds = std::strtod(text.c_str(), &end);
            if (end == text.c_str() || *end != '\0') return refuse("--seconds " + text + ": not a number");
            if (!(seconds > 0.0 && seconds <= 600.0)) return refuse("--seconds " + text + ": out of range (above 0, at most 600)");
        }
        if (paths.size() != 2)
            return refuse("a plug-in library and an output folder are wanted, " + std::to_string(paths.size()) + " given");
        return render(paths[0], paths[1], seconds);
    }
    if (command == "compare") {
        if (arguments.size() != 3) return refuse("compare takes two folders");
        return compareFolders(arguments[1], arguments[2]);
    }
    return refuse("unknown command " + command + " (render or compare)");
}
