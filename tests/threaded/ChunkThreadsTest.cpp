// effGetChunk from several host threads at once while another changes parameters: each thread's
// copy is a record that existed and stays whole until that thread asks again; effSetProgram and
// effSetChunk from two threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "InProcessPlugin.h"
#include "ProgramChunkBuilder.h"
#include "ProgramRecord.h"
#include "TestSupport.h"

namespace {

// The setter writes ids 0 to 7 (bytes 36 to 67) one after the other with the value of its step:
// every record that existed holds step k in the first few of them and step k - 1 in the rest.
constexpr int kChangedIds = 8;
constexpr int kSteps = 600;

float stepValue(int step) {
    return static_cast<float>(step) / 1024.0f;
}

bool isRecordThatExisted(const unsigned char* copy, const std::vector<unsigned char>& initial) {
    constexpr std::size_t first = trelmon::kRecordParametersByte;
    constexpr std::size_t last = first + 4 * kChangedIds;
    if (std::memcmp(copy, initial.data(), first) != 0) return false;
    if (std::memcmp(copy + last, initial.data() + last, initial.size() - last) != 0) return false;
    float values[kChangedIds];
    std::memcpy(values, copy + first, sizeof values);
    // Step k in a prefix, step k - 1 after it (k - 1 is the initial value 0 for k = 0).
    const float head = values[0];
    std::size_t split = 1;
    while (split < kChangedIds && values[split] == head) ++split;
    for (std::size_t i = split; i < kChangedIds; ++i)
        if (values[i] != values[split]) return false;
    if (split == kChangedIds) return true;
    return values[split] == (head == stepValue(1) ? 0.0f : head - stepValue(1));
}

TEST(ChunkThreads, EachThreadsCopyIsARecordThatExistedAndStaysWholeUntilItAsksAgain) {
    testsupport::ScopedRegistry registry;
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
    for (int id = 0; id < kChangedIds; ++id) plugin.setParameter(id, 0.0f);
    void* data = nullptr;
    const VstIntPtr size = host->dispatch(effGetChunk, 0, 0, &data);
    ASSERT_EQ(size, static_cast<VstIntPtr>(trelmon::kProgramRecordSize));
    const auto* bytes = static_cast<const unsigned char*>(data);
    const std::vector<unsigned char> initial(bytes, bytes + size);

    std::atomic<bool> stop{false};
    std::atomic<int> torn{0};
    std::atomic<int> moved{0};
    std::atomic<long> copies{0};
    std::atomic<int> started{0};
    std::vector<const void*> addresses(2, nullptr);
    auto fetcher = [&](std::size_t self) {
        const void* mine = nullptr;
        std::vector<unsigned char> seen(initial.size());
        bool counted = false;
        while (!stop.load()) {
            void* chunk = nullptr;
            if (host->dispatch(effGetChunk, 0, 0, &chunk) != size) torn.fetch_add(1);
            if (mine && chunk != mine) moved.fetch_add(1);
            mine = chunk;
            // The bytes are read after the call, as a host does, and twice: the other fetching
            // thread must not write into them in between.
            std::memcpy(seen.data(), chunk, seen.size());
            std::this_thread::yield();
            if (!isRecordThatExisted(seen.data(), initial) || std::memcmp(seen.data(), chunk, seen.size()) != 0)
                torn.fetch_add(1);
            copies.fetch_add(1);
            if (!counted) started.fetch_add(1);
            counted = true;
        }
        addresses[self] = mine;
    };
    std::thread first(fetcher, 0);
    std::thread second(fetcher, 1);
    std::thread setter([&] {
        // On a loaded machine a fetcher may not run at all before the changes end: both have
        // their first copy before the first change.
        while (started.load() < 2) std::this_thread::yield();
        for (int step = 1; step <= kSteps; ++step)
            for (int id = 0; id < kChangedIds; ++id) plugin.setParameter(id, stepValue(step));
        stop.store(true);
    });
    setter.join();
    first.join();
    second.join();

    EXPECT_GT(copies.load(), 0);
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(moved.load(), 0);
    EXPECT_NE(addresses[0], addresses[1]);
}

TEST(ChunkThreads, SetProgramAndSetChunkFromTwoThreads) {
    testsupport::ScopedRegistry registry;
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    std::vector<unsigned char> chunk = testsupport::ProgramChunkBuilder{{trelmon::ParamId::WidthOsc2, 0.25f}}.bytes();
    std::thread programs([&] {
        for (int i = 0; i < 2000; ++i) host->dispatch(effSetProgram, 0, 0);
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(host->dispatch(effSetChunk, 0, static_cast<VstIntPtr>(chunk.size()), chunk.data()), 0);
    programs.join();
    EXPECT_EQ(host->dispatch(effGetProgram), 0);
    EXPECT_FLOAT_EQ(host->getParameter(trelmon::ParamId::WidthOsc2), 0.25f);
}

TEST(ChunkThreads, AThreadsCopyGoesWithTheThread) {
    testsupport::ScopedRegistry registry;
    auto host = testsupport::createInProcess();
    ASSERT_NE(host, nullptr);
    trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);
    void* data = nullptr;
    host->dispatch(effGetChunk, 0, 0, &data);
    std::thread([&] {
        void* own = nullptr;
        host->dispatch(effGetChunk, 0, 0, &own);
        EXPECT_NE(own, data);
    }).join();
    // Only the main thread's copy is left; a thread that outlives the plug-in frees nothing twice.
    EXPECT_EQ(plugin.chunkCopyThreads(), 1u);
    std::atomic<bool> asked{false};
    std::atomic<bool> release{false};
    std::thread outliving([&] {
        void* own = nullptr;
        host->dispatch(effGetChunk, 0, 0, &own);
        asked.store(true);
        while (!release.load()) std::this_thread::yield();
    });
    while (!asked.load()) std::this_thread::yield();
    host.reset();
    release.store(true);
    outliving.join();
}

}  // namespace
