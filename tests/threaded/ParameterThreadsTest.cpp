// Parameter changes, chunk saves and chunk restores on different threads while the audio thread
// renders and applies controllers of its own. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "CTrelmonv.h"
#include "ParameterTable.h"
#include "ProgramChunkBuilder.h"
#include "TestSupport.h"

namespace {

using P = trelmon::ParamId;

// Host callback for a plug-in built directly, with no host object: it answers an
// audioMasterVersion query with 2400 and every other opcode with 0.
VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

TEST(ParameterThreads, SetParameterAndChunksWhileRendering) {
    testsupport::ScopedRegistry registry;
    auto plugin = std::make_unique<trelmon::CTrelmonv>(&quietHost);
    // Two chunks that differ in parameters and name. The restorer alternates between them by i %
    // 2, so program loads keep replacing the values the other threads write. The cable values 15
    // and -2 lie inside the range the final check accepts.
    const std::vector<std::vector<unsigned char>> chunks = {
        testsupport::ProgramChunkBuilder{{P::InFm1Osc1, 15.0f}, {P::MonoUniPoly, 0.0f}, {P::NbrVoices, 7.0f},
                                         {P::MidiChannel, 4.0f}}
            .name("One")
            .bytes(),
        testsupport::ProgramChunkBuilder{{P::InAudio1Vca, -2.0f}, {P::ChoixTriggEnveloppes, 1.0f},
                                         {P::KeybAutoRepeat, 0.0f}, {P::AmountFm2Osc1, 0.7f}}
            .name("Two")
            .bytes(),
    };

    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    // Renders blocks of 100 to 249 frames (100 + n % 150). The count it publishes shows that
    // rendering overlapped the other threads.
    std::thread audio([&] {
        std::vector<float> left(256), right(256);
        float* outputs[2] = {left.data(), right.data()};
        int n = 0;
        // Stop is set only after all four changing threads have joined, so every change and chunk
        // call lands while blocks are rendered.
        while (!stop.load()) {
            // Pitch bend and a modulation wheel, as MIDI brings them on this thread.
            plugin->setParameter(P::PitchBendWheel, static_cast<float>(n % 17) / 16.0f);
            plugin->setParameter(P::ModulationWheel, static_cast<float>(n % 5) / 4.0f);
            plugin->processReplacing(nullptr, outputs, 100 + n % 150);
            ++n;
            blocks.store(n);
        }
    });
    std::thread host([&] {
        for (int i = 0; i < 3000; ++i) {
            const int id = (i * 7) % trelmon::kParameterCount;
            plugin->setParameter(id, static_cast<float>(i % 11) / 10.0f);
            // Cable ids InFm1Osc1 to InFm1Osc1 + 72 get i % 65 - 2, which runs from -2 up to 62.
            // For example, i = 64 writes 62 and i = 65 writes -2. This spans the full range the
            // end check allows for cables.
            plugin->setParameter(P::InFm1Osc1 + i % 73, static_cast<float>(i % 65) - 2.0f);  // the cables
        }
    });
    std::thread editor([&] {
        for (int i = 0; i < 3000; ++i) {
            plugin->setParameter(i % 118, static_cast<float>(i % 3) / 2.0f);
            plugin->setParameter(trelmon::kCommandCurveWindowFirst + 2, 1.0f);
        }
    });
    std::thread saver([&] {
        std::vector<unsigned char> copy(trelmon::kProgramRecordSize);
        for (int i = 0; i < 1000; ++i) {
            void* data = nullptr;
            // Every save must return 5272 bytes, even while a restore runs. The copy is taken
            // after the call, and its first four bytes, read as a float, must equal 1.0.
            ASSERT_EQ(plugin->getChunk(&data, false), 5272);
            std::memcpy(copy.data(), data, copy.size());
            float version;
            std::memcpy(&version, copy.data(), sizeof version);
            ASSERT_EQ(version, 1.0f);
        }
    });
    std::thread restorer([&] {
        for (int i = 0; i < 100; ++i) {
            std::vector<unsigned char> chunk = chunks[static_cast<std::size_t>(i % 2)];
            // Each restore of either chunk must report 0, whatever the audio and setter threads
            // are doing.
            ASSERT_EQ(plugin->setChunk(chunk.data(), static_cast<VstInt32>(chunk.size()), false), 0);
        }
    });
    host.join();
    editor.join();
    saver.join();
    restorer.join();
    stop.store(true);
    audio.join();
    EXPECT_GT(blocks.load(), 0);
    std::printf("audio blocks rendered meanwhile: %d\n", blocks.load());

    // Whatever interleaving happened, every stored value is one its kind allows.
    for (int id = 0; id < trelmon::kParameterCount; ++id) {
        const float value = plugin->getParameter(id);
        ASSERT_FALSE(std::isnan(value)) << id;
        const trelmon::ParameterInfo* info = trelmon::parameterInfo(id);
        if (info->kind == trelmon::ParameterKind::Cable) {
            EXPECT_TRUE(value == -1.0f || value == -2.0f || (value >= 0.0f && value <= 62.0f)) << id;
        }
    }
    // Chunk "One" asks for 7 voices while the setters write arbitrary values. Whichever write
    // landed last, the engine must hold 1 to 32 voices.
    EXPECT_GE(plugin->engine().voiceCount(), 1);
    EXPECT_LE(plugin->engine().voiceCount(), 32);
}

}  // namespace
