// A host that automates every one of its 118 parameters in every block, from its audio thread,
// from another thread or from both, in blocks of 4 frames (eleven host blocks to one engine
// block, so changes pile up between two renders): the audio thread never waits for room, allocates
// nothing and takes no lock that another thread holds, and the program and the engine end with the
// last value sent for each parameter.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "AllocationCounter.h"
#include "InProcessPlugin.h"
#include "StoreLock.h"
#include "TestSupport.h"

namespace {

constexpr int kRounds = 300;
constexpr VstInt32 kHostBlock = 4;

float automationValue(int id, int round) {
    return static_cast<float>((round * 7 + id * 13) % 101) / 100.0f;
}

enum class Automator { AudioThread, OtherThread, Both };

bool automatedOnAudioThread(Automator who, int id) {
    return who == Automator::AudioThread || (who == Automator::Both && id % 2 == 0);
}

void render(trelmon::vsthost::HostedPlugin& host, int blocks) {
    std::vector<float> left(64), right(64);
    float* outputs[2] = {left.data(), right.data()};
    for (int i = 0; i < blocks; ++i) host.processReplacing(nullptr, outputs, 64);
}

TEST(AutomationThreads, EveryParameterInEveryBlockNeverMakesTheAudioThreadWaitAndTheLastValueWins) {
    struct Case {
        const char* what;
        Automator who;
        // Only a thread that does not set parameters itself can hold the record's lock for the
        // whole run; while another thread automates, a chunk saver keeps taking it instead.
        bool holdRecordLock;
    };
    const Case cases[] = {
        {"the audio thread", Automator::AudioThread, true},
        {"another thread", Automator::OtherThread, false},
        {"both, each half of them", Automator::Both, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedRegistry registry;
        auto host = testsupport::createInProcess();
        ASSERT_NE(host, nullptr);
        host->dispatch(effMainsChanged, 0, 1);
        trelmon::CTrelmonv& plugin = testsupport::pluginObject(*host);

        std::atomic<int> rounds{0};
        std::atomic<bool> audioDone{false};
        std::atomic<bool> locksHeld{false};
        std::atomic<bool> releasedBeforeAudioEnded{false};
        std::atomic<std::int64_t> audioAllocations{-1};

        // Another thread holds the store lock (as a save does), and the record's lock when it can.
        std::thread holder([&] {
            trelmon::presets::StoreGuard storeLock;
            std::unique_lock<std::mutex> recordLock;
            if (c.holdRecordLock) recordLock = plugin.holdRecordLock();
            locksHeld.store(true);
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
            while (!audioDone.load() && std::chrono::steady_clock::now() < giveUp) std::this_thread::yield();
            releasedBeforeAudioEnded.store(!audioDone.load());
        });
        while (!locksHeld.load()) std::this_thread::yield();

        std::thread audio([&] {
            std::vector<float> left(kHostBlock), right(kHostBlock);
            float* outputs[2] = {left.data(), right.data()};
            for (int i = 0; i < 30; ++i) host->processReplacing(nullptr, outputs, kHostBlock);  // past set-up
            {
                allocationcounter::AllocationScope counting;
                for (int round = 0; round < kRounds; ++round) {
                    for (int id = 0; id < trelmon::kHostParameterCount; ++id)
                        if (automatedOnAudioThread(c.who, id)) host->setParameter(id, automationValue(id, round));
                    host->processReplacing(nullptr, outputs, kHostBlock);
                    rounds.store(round + 1);
                }
                audioAllocations.store(counting.count());
            }
            audioDone.store(true);
        });
        std::thread other([&] {
            if (c.who == Automator::AudioThread) return;
            // One round per host block, never ahead of the audio thread; once it has finished, the
            // rounds left are sent at once.
            for (int round = 0; round < kRounds; ++round) {
                while (rounds.load() < round && !audioDone.load()) std::this_thread::yield();
                for (int id = 0; id < trelmon::kHostParameterCount; ++id)
                    if (!automatedOnAudioThread(c.who, id)) plugin.setParameter(id, automationValue(id, round));
            }
        });
        std::thread saver([&] {
            if (c.holdRecordLock) return;
            while (!audioDone.load()) {
                void* data = nullptr;
                plugin.getChunk(&data, false);
            }
        });
        audio.join();
        other.join();
        saver.join();
        holder.join();
        render(*host, 4);

        EXPECT_FALSE(releasedBeforeAudioEnded.load()) << "the audio thread waited for a lock";
        EXPECT_EQ(plugin.engine().audioThreadWaits(), 0u);
        EXPECT_EQ(audioAllocations.load(), 0);

        // A second instance that got only the last values holds what the first ended with.
        auto reference = testsupport::createInProcess();
        ASSERT_NE(reference, nullptr);
        trelmon::CTrelmonv& expected = testsupport::pluginObject(*reference);
        for (int id = 0; id < trelmon::kHostParameterCount; ++id) expected.setParameter(id, automationValue(id, kRounds - 1));
        render(*reference, 1);
        for (int id = 0; id < trelmon::kHostParameterCount; ++id)
            EXPECT_EQ(plugin.getParameter(id), expected.getParameter(id)) << "parameter " << id;
        EXPECT_TRUE(plugin.engine().settings() == expected.engine().settings());
    }
}

}  // namespace
