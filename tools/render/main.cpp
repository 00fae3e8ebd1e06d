// trelmon-render: plays a short phrase through the instrument, loaded as a VST 2 host loads it,
// and writes what it hears to a WAV file.
//
//   trelmon-render [--voice-patch | [--bank B] [--sub-bank S] --program N] <"Trelmon V.so"> <out.wav>
//
// --voice-patch sets the basic voice patch (three oscillators through the filter and the VCA)
// through the program chunk. --program N selects preset N of the current sub-bank of the
// instrument's store with a MIDI program change; --bank and --sub-bank first move the selection
// with the bank-select controllers 0 and 32 (bank B, sub-bank S, counted from 0), as a host's
// MIDI would. Without either, the instrument plays the program it starts with. The tool prints
// where it wrote the file and which preset played.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ProgramRecord.h"
#include "VoicePatch.h"
#include "VstHost.h"
#include "WavWriter.h"

namespace {

constexpr float kRate = 44100.0f;
constexpr int kBlock = 512;

struct PhraseEvent {
    double seconds;
    unsigned char status, data1, data2;
};

// A short phrase in C minor: a rising line, then a held chord. It starts after a quarter of a
// second, in which a newly selected program's volume settles (it glides in 10 ms).
const PhraseEvent kPhrase[] = {
    {0.25, 0x90, 48, 100}, {0.70, 0x80, 48, 0},  {0.75, 0x90, 51, 90},  {1.20, 0x80, 51, 0},
    {1.25, 0x90, 55, 95},  {1.70, 0x80, 55, 0},  {1.75, 0x90, 58, 85},  {2.20, 0x80, 58, 0},
    {2.25, 0x90, 60, 110}, {3.15, 0x80, 60, 0},  {3.25, 0x90, 48, 90},  {3.25, 0x90, 55, 80},
    {3.25, 0x90, 63, 85},  {3.25, 0x90, 67, 80}, {5.25, 0x80, 48, 0},   {5.25, 0x80, 55, 0},
    {5.25, 0x80, 63, 0},   {5.25, 0x80, 67, 0},
};
constexpr double kLength = 7.25;

// Selects a preset as a host's MIDI does: the bank-select controllers move the selection, the
// program change loads. A program change to the preset that is already selected loads nothing (it
// leaves the load to a later bank select), so the wanted preset is reached from another one of
// its sub-bank; in a sub-bank of one preset only a different selection before it loads.
void selectPreset(vsthost::HostedPlugin& plugin, int bank, int subBank, int program) {
    if (bank >= 0) plugin.sendMidi({{0, 0xB0, 0, static_cast<unsigned char>(bank + 1)}});
    if (subBank >= 0) plugin.sendMidi({{0, 0xB0, 32, static_cast<unsigned char>(subBank + 1)}});
    const unsigned char other = program == 0 ? 1 : 0;
    plugin.sendMidi({{0, 0xC0, other, 0}});
    plugin.sendMidi({{0, 0xC0, static_cast<unsigned char>(program), 0}});
}

// The location text of the program the instrument holds ("bank/sub-bank/preset").
std::string loadedLocation(vsthost::HostedPlugin& plugin) {
    void* data = nullptr;
    const VstIntPtr size = plugin.dispatch(effGetChunk, 0, 0, &data);
    if (!data || size <= 0) return {};
    trelmon::ProgramRecord record;
    record.copyFrom(static_cast<const unsigned char*>(data), static_cast<std::size_t>(size));
    char text[trelmon::kRecordLocationSize + 1] = {};
    record.readText(trelmon::RecordText::Location, text, sizeof text);
    return text;
}

// A whole number from 0 to 126 (the highest a controller value or program number can select).
bool readIndex(const char* text, int& value) {
    char* end = nullptr;
    const long number = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || number < 0 || number > 126) return false;
    value = static_cast<int>(number);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    bool voicePatch = false;
    int program = -1;
    int bank = -1;
    int subBank = -1;
    bool usable = true;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--voice-patch") == 0)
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
                     "usage: %s [--voice-patch | [--bank B] [--sub-bank S] --program N] <plug-in library> <out.wav>\n",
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
    if (program >= 0) selectPreset(*plugin, bank, subBank, program);
    const std::string location = voicePatch ? std::string("the basic voice patch") : loadedLocation(*plugin);

    std::vector<float> left, right;
    std::vector<float> blockLeft(kBlock), blockRight(kBlock);
    float* outputs[2] = {blockLeft.data(), blockRight.data()};
    const int frames = static_cast<int>(kLength * kRate);
    std::size_t next = 0;
    for (int start = 0; start < frames; start += kBlock) {
        std::vector<vsthost::MidiMessage> midi;
        while (next < std::size(kPhrase)) {
            const int frame = static_cast<int>(kPhrase[next].seconds * kRate);
            if (frame >= start + kBlock) break;
            midi.push_back({frame - start, kPhrase[next].status, kPhrase[next].data1, kPhrase[next].data2});
            ++next;
        }
        if (!midi.empty()) plugin->sendMidi(midi);
        plugin->processReplacing(nullptr, outputs, kBlock);
        left.insert(left.end(), blockLeft.begin(), blockLeft.end());
        right.insert(right.end(), blockRight.begin(), blockRight.end());
    }
    plugin->dispatch(effMainsChanged, 0, 0);
    plugin.reset();
    if (!writeStereoWav(paths[1], left, right, static_cast<int>(kRate))) {
        std::fprintf(stderr, "cannot write %s\n", paths[1].c_str());
        return 1;
    }
    std::printf("wrote %s (%.1f s, %d Hz, 16-bit stereo) playing %s\n", paths[1].c_str(), kLength,
                static_cast<int>(kRate), location.empty() ? "the program the instrument starts with" : location.c_str());
    return 0;
}
