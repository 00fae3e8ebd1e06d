// trelmon-render: plays a short phrase through the instrument, loaded as a VST 2 host loads it,
// and writes what it hears to a WAV file. The usage below says what each option does; the tool
// prints where it wrote the file and which preset played.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PhrasePlayer.h"
#include "SoundFile.h"
#include "ToolArguments.h"
#include "ToolInstallation.h"
#include "VoicePatch.h"
#include "VstHost.h"

namespace trelmon {

namespace {

constexpr char kTool[] = "trelmon-render";
constexpr char kUsage[] =
    "usage: trelmon-render [--format 16|24|float] [--voice-patch | --program N [--bank B] [--sub-bank S]]\n"
    "                      <plug-in library> <out.wav>\n"
    "  Plays a phrase of 7.25 s through the instrument and writes it to a stereo WAV file at 44100 Hz.\n"
    "  --program N    preset N of the current sub-bank (without --bank and --sub-bank, the one the\n"
    "                 instrument starts in), chosen with a MIDI program change\n"
    "  --bank B       with --program: bank B first, with bank select (controller 0)\n"
    "  --sub-bank S   with --program: sub-bank S first, with bank select (controller 32)\n"
    "  --voice-patch  the basic voice patch (three oscillators, the filter and the VCA) instead\n"
    "  --format F     16-bit samples (16, the default), 24-bit (24) or 32-bit float (float)\n"
    "  Numbers count from 0 to 126 in the order the instrument lists its store; a number beyond the\n"
    "  last entry selects the last one. Without --program and --voice-patch the instrument plays the\n"
    "  preset it starts with (with the factory store alone: All/Polysynths/Analog_Brass).\n";

// The rate and block size go into the host options and are sent again through the dispatcher once
// the instance exists; they also pace the phrase, and the WAV's rate is this rate as an int.
constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

// A short phrase in C minor: a rising line, then a held chord, after a quarter of a second.
constexpr testsupport::PhraseEvent kPhrase[] = {
    {0.25, 0x90, 48, 100}, {0.70, 0x80, 48, 0},  {0.75, 0x90, 51, 90},  {1.20, 0x80, 51, 0},
    {1.25, 0x90, 55, 95},  {1.70, 0x80, 55, 0},  {1.75, 0x90, 58, 85},  {2.20, 0x80, 58, 0},
    {2.25, 0x90, 60, 110}, {3.15, 0x80, 60, 0},  {3.25, 0x90, 48, 90},  {3.25, 0x90, 55, 80},
    {3.25, 0x90, 63, 85},  {3.25, 0x90, 67, 80}, {5.25, 0x80, 48, 0},   {5.25, 0x80, 55, 0},
    {5.25, 0x80, 63, 0},   {5.25, 0x80, 67, 0},
};
// The last note off comes at 5.25 s, which leaves 2 s for the releases to die away.
constexpr double kLength = 7.25;

}  // namespace

}  // namespace trelmon

int main(int argc, char** argv) {
    using namespace trelmon;
    bool voicePatch = false;
    int program = -1;
    int bank = -1;
    int subBank = -1;
    // Without --format the first table entry, 16-bit PCM, is used.
    const SampleFormatName* format = &kSampleFormats[0];
    std::vector<std::string> paths;
    // wholeNumber fills this with the reason a value was refused.
    std::string refused;
    // The highest a controller value or program number can select.
    constexpr int kHighestIndex = 126;
    // Options and paths may come in any order, and a later --format, --program, --bank or
    // --sub-bank replaces an earlier one; --help ends the run with the usage as soon as it is
    // reached.
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        const bool hasValue = i + 1 < argc;
        if (tools::isHelp(argument)) return tools::printHelp(kUsage);
        if (argument == "--voice-patch") {
            voicePatch = true;
        } else if (argument == "--format" || argument == "--program" || argument == "--bank" || argument == "--sub-bank") {
            if (!hasValue) return tools::refuse(kTool, argument + " needs a value", kUsage);
            // The value is consumed here, so it is never taken for a path or an option, even when
            // it starts with --.
            const char* value = argv[++i];
            if (argument == "--format") {
                const auto* found = std::find_if(std::begin(kSampleFormats), std::end(kSampleFormats),
                                                 [&](const SampleFormatName& f) { return std::strcmp(f.option, value) == 0; });
                if (found == std::end(kSampleFormats))
                    return tools::refuse(kTool, "--format " + std::string(value) + ": unknown format (16, 24 or float)", kUsage);
                format = found;
            } else {
                // One parser serves the three numeric options by binding a reference to the
                // variable that the option names.
                int& target = argument == "--program" ? program : argument == "--bank" ? bank : subBank;
                // Only 0 to 126 passes; on refusal the reason is in refused.
                if (!tools::wholeNumber(argument, value, 0, kHighestIndex, target, refused))
                    return tools::refuse(kTool, refused, kUsage);
            }
        } else if (argument.starts_with("--")) {
            // Any other word that starts with -- is refused rather than taken as a path.
            return tools::refuse(kTool, "unknown option " + argument, kUsage);
        } else {
            paths.push_back(argument);
        }
    }
    // Exactly two paths are wanted: the library first, then the output file.
    if (paths.size() != 2)
        return tools::refuse(kTool, "a plug-in library and an output file are wanted, " + std::to_string(paths.size()) + " given", kUsage);
    // -1 marks an option that was not given; bank and sub-bank only act through the program
    // change, so they are refused without it.
    if ((bank >= 0 || subBank >= 0) && program < 0)
        return tools::refuse(kTool, "--bank and --sub-bank choose a preset only with --program", kUsage);
    if (voicePatch && program >= 0) return tools::refuse(kTool, "--voice-patch and --program exclude each other", kUsage);
    // The output folder is checked before the library is loaded and the phrase is played, so a bad
    // path fails at once.
    if (const std::string problem = tools::outputFolderProblem(paths[1]); !problem.empty()) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kTool, paths[1].c_str(), problem.c_str());
        return 1;
    }
    vsthost::PluginLibrary library;
    if (!library.load(paths[0])) {
        std::fprintf(stderr, "%s: cannot load %s: %s\n", kTool, paths[0].c_str(), library.error().c_str());
        return 1;
    }
    vsthost::HostOptions options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    // A render is the same every time: the instrument loads a selected preset on the spot.
    options.processLevel = kVstProcessLevelOffline;
    auto plugin = vsthost::HostedPlugin::create(library, options);
    if (!plugin) {
        tools::explainRefusal(kTool);
        return 1;
    }
    // The instance is switched on before the chunk or the preset reaches it.
    plugin->dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
    plugin->dispatch(effSetBlockSize, 0, kBlock);
    plugin->dispatch(effMainsChanged, 0, 1);
    if (voicePatch) {
        // The chunk is the default program with the voice patch's parameters written over it.
        std::vector<unsigned char> chunk = testsupport::voicePatch().bytes();
        plugin->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data());
    }
    // bank and subBank stay -1 when they were not given, and selectPreset receives them as they
    // are.
    if (program >= 0) testsupport::selectPreset(*plugin, bank, subBank, program);
    // Otherwise the instrument is asked what it loaded; an empty answer is replaced in the final
    // message.
    const std::string location =
        voicePatch ? std::string("the basic voice patch") : testsupport::loadedLocation(*plugin);

    // Whole host blocks, the last one reaching past the phrase's end.
    const int frames = (static_cast<int>(kLength * kRate) + kBlock - 1) / kBlock * kBlock;
    // 7.25 s at 44100 Hz is 319725 frames, which is rounded up to 625 blocks of 512, that is
    // 320000 frames.
    const testsupport::StereoSound sound = testsupport::playPhrase(*plugin, kPhrase, frames, kRate, kBlock);
    // The instance is switched off and destroyed before the file is written, so it is gone even
    // when the write fails.
    plugin->dispatch(effMainsChanged, 0, 0);
    plugin.reset();
    if (const std::string error =
            writeStereoWav(paths[1], sound.left, sound.right, static_cast<int>(kRate), format->format);
        !error.empty()) {
        std::fprintf(stderr, "%s: cannot write %s: %s\n", kTool, paths[1].c_str(), error.c_str());
        return 1;
    }
    // The length printed is kLength, although the rendered sound can run up to one block longer.
    std::printf("wrote %s (%.1f s, %d Hz, %s stereo) playing %s\n", paths[1].c_str(), kLength,
                static_cast<int>(kRate), format->description, location.empty() ? "the program the instrument starts with" : location.c_str());
    return 0;
}
