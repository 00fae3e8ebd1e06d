// The thread model under load: one thread renders as a host's audio thread does while others play
// notes through the editor's path, send control messages and cords, set parameters and change the
// sample rate. Run under ThreadSanitizer in CI; every output sample must stay finite.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <random>
#include <thread>
#include <vector>

#include "InProcessPlugin.h"
#include "TestSupport.h"

namespace {

using trelmon::ControlMessage;

TEST(PluginThreads, RenderingStaysFiniteWhileEveryOtherThreadChangesTheInstance) {
    testsupport::ScopedRegistry registry;
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    host->setTempo(128.0);
    // The effMainsChanged call with 1 is sent before the audio thread starts its first block.
    host->dispatch(effMainsChanged, 0, 1);
    trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);

    std::atomic<bool> stop{false};
    std::atomic<bool> finite{true};
    std::atomic<int> blocks{0};

    std::thread audio([&] {
        std::vector<float> left(256), right(256), input(256, 0.25f);
        float* outputs[2] = {left.data(), right.data()};
        float* inputs[2] = {input.data(), input.data()};
        std::minstd_rand random(1);
        while (!stop.load()) {
            // Frames range from 1 to 256. Each block carries a note-on at offset 0, its note-off
            // at frames / 2 and controller 7 at 64. With 1 frame, frames / 2 is 0, so on and off
            // share offset 0.
            const int frames = 1 + static_cast<int>(random() % 256);
            unsigned char note = static_cast<unsigned char>(40 + random() % 40);
            host->sendMidi({{0, 0x90, note, 100}, {frames / 2, 0x80, note, 0}, {0, 0xB0, 7, 64}});
            host->processReplacing(inputs, outputs, frames);
            // Only the `frames` samples just written are checked. Once any one is not finite, the
            // flag stays false for the rest of the run.
            for (int i = 0; i < frames; ++i)
                if (!std::isfinite(left[static_cast<std::size_t>(i)]) || !std::isfinite(right[static_cast<std::size_t>(i)]))
                    finite.store(false);
            blocks.fetch_add(1);
        }
    });

    // Each changing thread does a fixed amount of work; audio renders until they are all done.
    std::thread gui([&] {
        std::minstd_rand random(2);
        for (int i = 0; i < 3000; ++i) {
            const int note = 30 + static_cast<int>(random() % 60);
            // A note-on followed at once by its note-off through the editor's path, with lamp
            // reads at indices 0 to 20 in between.
            plugin.playNote(note, 90, 0);
            plugin.playNote(note, 0, 0);
            plugin.getLampState(static_cast<int>(random() % 21));
            plugin.takeMidiActivity();
            plugin.setParameterAutomated(static_cast<int>(random() % 118), 0.5f);
        }
    });

    std::thread control([&] {
        std::minstd_rand random(3);
        const std::int32_t ids[] = {trelmon::CTRL_A440, trelmon::CTRL_MIXER, trelmon::CTRL_VOICES,
                                    trelmon::CTRL_PLAY_MODE, trelmon::CTRL_GENERAL, trelmon::CTRL_PORTAMENTO,
                                    trelmon::CTRL_PITCH_BEND, trelmon::CTRL_HOLD, trelmon::CTRL_VOICE_DETUNE};
        // Messages mix valid and out-of-range fields: voiceCount runs from -4 to 35 and pitchBend
        // from -1.0 to 0.99. Each goes out under one of the nine ids.
        for (int i = 0; i < 1500; ++i) {
            ControlMessage m;
            m.flag = static_cast<std::int32_t>(random() % 2);
            m.voiceCount = static_cast<std::int32_t>(random() % 40) - 4;
            m.playMode = static_cast<std::int32_t>(random() % 3);
            m.amount[0] = 0.5f;
            m.amount[2] = 0.5f;
            m.fineTune = 1.0f;
            m.gain = -6.0f;
            m.pitchBend = static_cast<float>(random() % 200) / 100.0f - 1.0f;
            m.portamentoTime = 0.3f;
            plugin.engine().control(m, ids[random() % std::size(ids)]);
            // A random input is disconnected, reconnected to a random output and queried, racing
            // the audio thread's use of the cables.
            const std::int32_t input = static_cast<std::int32_t>(random() % trelmon::kInputCount);
            plugin.engine().disconnectCable(input);
            plugin.engine().connectCable(static_cast<std::int32_t>(random() % trelmon::kOutputCount), input);
            plugin.engine().connectedOutput(input);
        }
    });

    std::thread rates([&] {
        // NaN and 0 sit beside the real rates. With i % 6, each of the six values is set ten times
        // over the 60 calls, 1 ms apart.
        const float rateList[] = {44100.0f, 48000.0f, 96000.0f, std::nanf(""), 0.0f, 192000.0f};
        for (int i = 0; i < 60; ++i) {
            host->dispatch(effSetSampleRate, 0, 0, nullptr, rateList[i % 6]);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });

    gui.join();
    control.join();
    rates.join();
    // Stop is set only after every changing thread has finished its fixed work, so rendering
    // covers all of it.
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    EXPECT_TRUE(finite.load());
}

}  // namespace
