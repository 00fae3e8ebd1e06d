// The presets a MIDI program change or bank select can reach, read from their files ahead of time
// on a thread of the plug-in's own, so that the audio thread can load one from memory without a
// lock, a file or an allocation.
//
// The reader builds a `ReadAheadSnapshot` (the store's counts and a set of preset records with
// their names) through the owner's builder and publishes it by swapping one atomic pointer. The
// audio thread announces the snapshot it uses (one hazard pointer) for the length of each host
// call, and the entry it applied until the owner has taken over its names; the reader frees a
// replaced snapshot only when neither points into it. The audio thread never waits for the reader:
// it only wakes it. Left alone, the reader still looks again every kPollInterval, so that a change
// another process made to the store is seen without anyone asking.
//
// The records of all instances of the process share one memory budget: a reader that would pass
// it reads only around its instance's place instead of the whole store.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "CCPFileIO.h"
#include "ProgramRecord.h"

namespace trelmon {

// One preset file as a load would leave the program: the file read onto the default program.
// Counted in the process's read-ahead memory while it lives.
struct ReadAheadRecord {
    ReadAheadRecord();
    ~ReadAheadRecord();
    ReadAheadRecord(const ReadAheadRecord&) = delete;
    ReadAheadRecord& operator=(const ReadAheadRecord&) = delete;

    // False when the file could not be opened: selecting it moves the place and keeps the sound.
    bool readable = false;
    std::array<std::uint32_t, trelmon::kProgramRecordWords> words{};
};

// One place of the store (the "All" bank's too) and the record of its preset file.
struct ReadAheadPreset {
    std::int32_t bank = 0;
    std::int32_t subBank = 0;
    std::int32_t preset = 0;
    // Shared with the places of the "All" bank and with later snapshots while the file is unchanged.
    std::shared_ptr<const ReadAheadRecord> record;
    bool readable() const { return record && record->readable; }
    // The record's location text and the names of the place.
    std::array<char, trelmon::kRecordLocationSize> location{};
    std::string bankName;
    std::string subBankName;
    std::string presetName;
    // For a place of the "All" bank, the name of the bank its preset comes from; empty otherwise.
    std::string sourceBankName;
    // The folder of the preset, which tells it apart whatever it is named later.
    trelmon::FolderIdentity folder;
};

struct ReadAheadSnapshot {
    // The instance's count of store changes the snapshot was built at; a later change makes it
    // stale. And the store's own change count on disk then (0 when unknown), which moves when any
    // process changes the store.
    std::uint64_t generation = 0;
    std::uint64_t diskGeneration = 0;
    // Whether it holds every preset of the store, or only those around the instance's place.
    bool whole = false;
    // Banks with the "All" bank; sub-banks of each bank; presets of each sub-bank.
    std::int32_t bankCount = 0;
    std::vector<std::int32_t> subBankCounts;
    std::vector<std::vector<std::int32_t>> presetCounts;
    // Ordered by place.
    std::vector<ReadAheadPreset> presets;

    std::int32_t subBankCount(std::int32_t bank) const;
    std::int32_t presetCount(std::int32_t bank, std::int32_t subBank) const;
    const ReadAheadPreset* find(std::int32_t bank, std::int32_t subBank, std::int32_t preset) const;
    bool holds(const ReadAheadPreset* entry) const;
};

class PresetReadAhead {
public:
    // Builds the next snapshot; none when the published one still serves. The first pass, on the
    // thread that starts the reader, reads only around the instance's place; the reader's own
    // passes read the whole store when the memory budget allows.
    enum class Pass { First, Reader };
    using Builder = std::function<std::unique_ptr<ReadAheadSnapshot>(const ReadAheadSnapshot* published, Pass pass)>;

    // How long the reader rests before it looks at the store again by itself.
    static constexpr std::chrono::milliseconds kPollInterval{250};
    // The memory all the records of the process may take, and what they take now.
    static constexpr std::size_t kDefaultMemoryBudget = std::size_t{64} << 20;
    static void setMemoryBudget(std::size_t bytes);
    static std::size_t memoryBudget();
    static std::size_t memoryInUse();

    PresetReadAhead() = default;
    ~PresetReadAhead();
    PresetReadAhead(const PresetReadAhead&) = delete;
    PresetReadAhead& operator=(const PresetReadAhead&) = delete;

    // Makes a first pass on the calling thread, then starts the reader; false when no thread
    // could be made (or the process is ending).
    bool start(Builder builder);
    // Stops the reader and frees every snapshot; no host audio call may be running.
    void stop();
    bool running() const { return running_.load(); }
    // Asks for a pass. Any thread, the audio thread too: it never waits and never allocates.
    void wake();

    // The audio thread: the snapshot to use until leave (none before the first pass).
    const ReadAheadSnapshot* enter();
    void leave();
    // The audio thread: the entry it has just applied, kept until takeApplied hands it over.
    void markApplied(const ReadAheadPreset* entry);
    // Any other thread: calls use with the entry applied last, if one is waiting, and forgets it.
    void takeApplied(const std::function<void(const ReadAheadPreset&)>& use);
    // Whether an applied entry waits for takeApplied.
    bool appliedWaiting() const { return applied_.load() != nullptr; }

    // The store change count of the published snapshot, and whether the reader has nothing to do.
    std::uint64_t publishedGeneration() const { return publishedGeneration_.load(); }
    bool settled() const { return !wakePending_.load() && !passing_.load(); }

private:
    void run();
    void pass(Pass kind);
    void reclaim();
    // Ends the reader's thread and leaves the snapshots; the caller holds the readers' list's lock.
    void halt(bool processEnds);
    // Run as the process ends (exit() with instances still open): every reader of the process
    // stops before the library's statics go, and the snapshots stay for an audio thread that may
    // still run.
    static void haltAll();

    Builder builder_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    // The next reader with a thread in the process's list of them.
    PresetReadAhead* nextRunning_ = nullptr;
    std::counting_semaphore<> wakeup_{0};
    std::atomic<bool> wakePending_{false};
    std::atomic<bool> passing_{false};
    std::atomic<bool> stopping_{false};

    std::atomic<const ReadAheadSnapshot*> published_{nullptr};
    std::atomic<std::uint64_t> publishedGeneration_{0};
    std::atomic<const ReadAheadSnapshot*> inUse_{nullptr};
    std::atomic<const ReadAheadPreset*> applied_{nullptr};
    // The published snapshot and those replaced but not yet freed; reader side only.
    std::mutex ownedMutex_;
    std::vector<std::unique_ptr<ReadAheadSnapshot>> owned_;
};

}  // namespace trelmon
