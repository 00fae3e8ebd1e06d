// trelmon-render: plays a short phrase through the instrument, loaded as a VST 2 host loads it,
// and writes what it hears to a WAV file.
//
//   trelmon-render [--format 16|24|float] [--voice-patch | [--bank B] [--sub-bank S] --program N]
//                  <"Trelmon V.so"> <out.wav>
//
// --format chooses the samples of the file: 16-bit (the default), 24-bit or 32-bit float.
// --voice-patch sets the basic voice patch (three oscillators through the filter and the VCA)
// through the program chunk. --program N selects preset N of the current sub-bank of the
// instrument's store with a MIDI program change; --bank and --sub-bank first move the selection
// with the bank-select controllers 0 and 32 (bank B, sub-bank S, counted from 0), as a host's
// MIDI would. Without either, the instrument plays the program it starts with. The tool prints
// where it wrote the file and which preset played.
#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "PhrasePlayer.h"
#include "SoundFile.h"
#include "VoicePatch.h"
#include "VstHost.h"

namespace trelmon {

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

// A short phrase in C minor: a rising line, then a held chord. It starts after a quarter of a
// second, in which a newly selected program's volume settles (it glides in 10 ms).
constexpr testsupport::PhraseEvent kPhrase[] = {
    {0.25, 0x90, 48, 100}, {0.70, 0x80, 48, 0},  {0.75, 0x90, 51, 90},  {1.20, 0x80, 51, 0},
    {1.25, 0x90, 55, 95},  {1.70, 0x80, 55, 0},  {1.75, 0x90, 58, 85},  {2.20, 0x80, 58, 0},
    {2.25, 0x90, 60, 110}, {3.15, 0x80, 60, 0},  {3.25, 0x90, 48, 90},  {3.25, 0x90, 55, 80},
    {3.25, 0x90, 63, 85},  {3.25, 0x90, 67, 80}, {5.25, 0x80, 48, 0},   {5.25, 0x80, 55, 0},
    {5.25, 0x80, 63, 0},   {5.25, 0x80, 67, 0},
};
constexpr double kLength = 7.25;

// A whole number from 0 to 126 (the highest a controller value or program number can select).
bool readIndex(const char* text, int& value) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < 0 || number > 126) return false;
    value = static_cast<int>(number);
    return true;
}

}  // namespace

}  // namespace trelmon

int main(int argc, char** argv) {
    using namespace trelmon;
    bool voicePatch = false;
    int program = -1;
    int bank = -1;
    int subBank = -1;
    bool usable = true;
    const SampleFormatName* format = &kSampleFormats[0];
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--format") == 0 && i + 1 < argc) {
            const char* wanted = argv[++i];
            const auto* found = std::find_if(std::begin(kSampleFormats), std::end(kSampleFormats),
                                             [&](const SampleFormatName& f) { return std::strcmp(f.option, wanted) == 0; });
            if (found == std::end(kSampleFormats))
                usable = false;
            else
                format = found;
        } else if (std::strcmp(argv[i], "--voice-patch") == 0)
            voicePatch = true;
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
            usable = readIndex(argv[++i], program) && usable;
        else if (std::strcmp(argv[i], "--bank") == 0 && i + 1 < argc)
            usable = readIndex(argv[++i], bank) && usable;
        else if (std::strcmp(argv[i], "--sub-bank") == 0 && i + 1 < argc)
            usable = readIndex(argv[++i], subBank) && usable;
        else
            paths.emplace_back(argv[i]);
    }
    if (paths.size() != 2 || !usable || ((bank >= 0 || subBank >= 0) && program < 0) || (voicePatch && program >= 0)) {
        std::fprintf(stderr,
                     "usage: %s [--format 16|24|float] [--voice-patch | [--bank B] [--sub-bank S] --program N] "
                     "<plug-in library> <out.wav>\n",
                     argv[0]);
        return 2;
    }
    vsthost::PluginLibrary library;
    if (!library.load(paths[0])) {
        std::fprintf(stderr, "cannot load %s: %s\n", paths[0].c_str(), library.error().c_str());
        return 1;
    }
    vsthost::HostOptions options;
    options.sampleRate = kRate;
    options.blockSize = kBlock;
    // A render is the same every time: the instrument loads a selected preset on the spot.
    options.processLevel = kVstProcessLevelOffline;
    auto plugin = vsthost::HostedPlugin::create(library, options);
    if (!plugin) {
        std::fprintf(stderr, "the instrument refused to start (is it installed with its preset store?)\n");
        return 1;
    }
    plugin->dispatch(effSetSampleRate, 0, 0, nullptr, kRate);
    plugin->dispatch(effSetBlockSize, 0, kBlock);
    plugin->dispatch(effMainsChanged, 0, 1);
    if (voicePatch) {
        std::vector<unsigned char> chunk = testsupport::voicePatch().bytes();
        plugin->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data());
    }
    if (program >= 0) testsupport::selectPreset(*plugin, bank, subBank, program);
    const std::string location =
        voicePatch ? std::string("the basic voice patch") : testsupport::loadedLocation(*plugin);

    // Whole host blocks, the last one reaching past the phrase's end.
    const int frames = (static_cast<int>(kLength * kRate) + kBlock - 1) / kBlock * kBlock;
    const testsupport::StereoSound sound = testsupport::playPhrase(*plugin, kPhrase, frames, kRate, kBlock);
    plugin->dispatch(effMainsChanged, 0, 0);
    plugin.reset();
    if (const std::string error =
            writeStereoWav(paths[1], sound.left, sound.right, static_cast<int>(kRate), format->format);
        !error.empty()) {
        std::fprintf(stderr, "cannot write %s: %s\n", paths[1].c_str(), error.c_str());
        return 1;
    }
    std::printf("wrote %s (%.1f s, %d Hz, %s stereo) playing %s\n", paths[1].c_str(), kLength,
                static_cast<int>(kRate), format->description, location.empty() ? "the program the instrument starts with" : location.c_str());
    return 0;
}
