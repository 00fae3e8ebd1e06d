// trelmon-render: plays a short phrase through the instrument, loaded as a VST 2 host loads it,
// and writes what it hears to a WAV file.
//
//   trelmon-render [--voice-patch | --program N] <"Trelmon V.so"> <out.wav>
//
// --voice-patch sets the basic voice patch (three oscillators through the filter and the VCA)
// through the program chunk; --program N selects preset N of the instrument's store with a MIDI
// program change. Without either, the instrument plays the program it starts with.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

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

// A short phrase in C minor: a rising line, then a held chord.
const PhraseEvent kPhrase[] = {
    {0.00, 0x90, 48, 100}, {0.45, 0x80, 48, 0},  {0.50, 0x90, 51, 90},  {0.95, 0x80, 51, 0},
    {1.00, 0x90, 55, 95},  {1.45, 0x80, 55, 0},  {1.50, 0x90, 58, 85},  {1.95, 0x80, 58, 0},
    {2.00, 0x90, 60, 110}, {2.90, 0x80, 60, 0},  {3.00, 0x90, 48, 90},  {3.00, 0x90, 55, 80},
    {3.00, 0x90, 63, 85},  {3.00, 0x90, 67, 80}, {5.00, 0x80, 48, 0},   {5.00, 0x80, 55, 0},
    {5.00, 0x80, 63, 0},   {5.00, 0x80, 67, 0},
};
constexpr double kLength = 7.0;

}  // namespace

int main(int argc, char** argv) {
    bool voicePatch = false;
    int program = -1;
    std::vector<std::string> paths;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--voice-patch") == 0)
            voicePatch = true;
        else if (std::strcmp(argv[i], "--program") == 0 && i + 1 < argc)
            program = std::atoi(argv[++i]);
        else
            paths.emplace_back(argv[i]);
    }
    if (paths.size() != 2) {
        std::fprintf(stderr, "usage: %s [--voice-patch | --program N] <plug-in library> <out.wav>\n", argv[0]);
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
    if (program >= 0) plugin->sendMidi({{0, 0xC0, static_cast<unsigned char>(program & 0x7F), 0}});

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
    std::printf("wrote %s (%.1f s, %d Hz, 16-bit stereo)\n", paths[1].c_str(), kLength, static_cast<int>(kRate));
    return 0;
}
