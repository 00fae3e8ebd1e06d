// Playing a hosted instrument as a host's sequencer does: timed MIDI events sent with the block
// they fall in, presets selected with bank select and program change, and the location of the
// program it then holds. Header-only, so that the phrase renderer and the sound check (tools/)
// play exactly as the tests do without linking the test support.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "ProgramRecord.h"
#include "VstHost.h"

namespace testsupport {

struct PhraseEvent {
    double seconds;
    unsigned char status, data1, data2;
};

struct StereoSound {
    std::vector<float> left, right;
};

// Plays the events through the instance for the given number of frames, in host blocks of
// blockSize (a shorter last block when frames is no multiple of it). Each event goes out with the
// block its frame falls in, at its offset there. With input, the first audio input carries
// input(frame) and the second silence; without, the instance gets no input buffers.
inline StereoSound playPhrase(trelmon::vsthost::HostedPlugin& plugin, std::span<const PhraseEvent> events, int frames,
                              float rate, int blockSize, const std::function<float(int)>& input = {}) {
    StereoSound out;
    std::vector<float> left(static_cast<std::size_t>(blockSize)), right(left.size());
    std::vector<float> first(left.size()), silence(left.size());
    float* outputs[2] = {left.data(), right.data()};
    float* inputs[2] = {first.data(), silence.data()};
    std::size_t next = 0;
    for (int start = 0; start < frames; start += blockSize) {
        const int count = std::min(blockSize, frames - start);
        std::vector<trelmon::vsthost::MidiMessage> midi;
        for (; next < events.size(); ++next) {
            const int frame = static_cast<int>(events[next].seconds * rate);
            if (frame >= start + count) break;
            midi.push_back({frame - start, events[next].status, events[next].data1, events[next].data2});
        }
        if (!midi.empty()) plugin.sendMidi(midi);
        if (input)
            for (int i = 0; i < count; ++i) first[static_cast<std::size_t>(i)] = input(start + i);
        plugin.processReplacing(input ? inputs : nullptr, outputs, count);
        out.left.insert(out.left.end(), left.begin(), left.begin() + count);
        out.right.insert(out.right.end(), right.begin(), right.begin() + count);
    }
    return out;
}

// A new instance of the library as an offline render drives it (a program change then loads its
// preset at once, never waiting for the preset reader), at the rate and host block size given and
// switched on; none when the library gives none.
inline std::unique_ptr<trelmon::vsthost::HostedPlugin> startOffline(const trelmon::vsthost::PluginLibrary& library,
                                                                    float rate, int blockSize) {
    trelmon::vsthost::HostOptions options;
    options.processLevel = kVstProcessLevelOffline;
    auto host = trelmon::vsthost::HostedPlugin::create(library, options);
    if (!host) return host;
    host->dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    host->dispatch(effSetBlockSize, 0, blockSize);
    host->dispatch(effMainsChanged, 0, 1);
    return host;
}

// Selects a preset as a host's MIDI does: the bank-select controllers 0 and 32 move the selection
// (each only when its number is 0 or more) and the program change loads the preset there, unless
// it is the one loaded already.
inline void selectPreset(trelmon::vsthost::HostedPlugin& plugin, int bank, int subBank, int program) {
    if (bank >= 0) plugin.sendMidi({{0, 0xB0, 0, static_cast<unsigned char>(bank + 1)}});
    if (subBank >= 0) plugin.sendMidi({{0, 0xB0, 32, static_cast<unsigned char>(subBank + 1)}});
    plugin.sendMidi({{0, 0xC0, static_cast<unsigned char>(program), 0}});
}

// The location text of the program the instance holds ("bank/sub-bank/preset"), read from its
// program chunk; empty when it gives none.
inline std::string loadedLocation(trelmon::vsthost::HostedPlugin& plugin) {
    void* data = nullptr;
    const VstIntPtr size = plugin.dispatch(effGetChunk, 0, 0, &data);
    if (!data || size <= 0) return {};
    trelmon::ProgramRecord record;
    record.copyFrom(static_cast<const unsigned char*>(data), static_cast<std::size_t>(size));
    char text[trelmon::kRecordLocationSize + 1] = {};
    record.readText(trelmon::RecordText::Location, text, sizeof text);
    return text;
}

}  // namespace testsupport
