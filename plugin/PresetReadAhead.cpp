#include "PresetReadAhead.h"

#include <algorithm>
#include <cstdlib>
#include <new>
#include <system_error>
#include <tuple>

#include "StoreLock.h"

namespace trelmon {

namespace {

std::atomic<std::size_t> gMemoryBudget{PresetReadAhead::kDefaultMemoryBudget};
std::atomic<std::size_t> gMemoryInUse{0};

// The readers of the process that have a thread, for their stop at the process's end: a list
// through the readers themselves, and its lock, neither of which the end of the library takes
// down, so that an instance may still be closed while the process takes its statics down.
std::mutex gRunningMutex;
PresetReadAhead* gRunning = nullptr;

}  // namespace

ReadAheadRecord::ReadAheadRecord() {
    gMemoryInUse.fetch_add(sizeof(ReadAheadRecord));
}

ReadAheadRecord::~ReadAheadRecord() {
    gMemoryInUse.fetch_sub(sizeof(ReadAheadRecord));
}

void PresetReadAhead::setMemoryBudget(std::size_t bytes) {
    gMemoryBudget.store(bytes);
}

std::size_t PresetReadAhead::memoryBudget() {
    return gMemoryBudget.load();
}

std::size_t PresetReadAhead::memoryInUse() {
    return gMemoryInUse.load();
}

std::int32_t ReadAheadSnapshot::subBankCount(std::int32_t bank) const {
    if (bank < 0 || static_cast<std::size_t>(bank) >= subBankCounts.size()) return 0;
    return subBankCounts[static_cast<std::size_t>(bank)];
}

std::int32_t ReadAheadSnapshot::presetCount(std::int32_t bank, std::int32_t subBank) const {
    if (bank < 0 || static_cast<std::size_t>(bank) >= presetCounts.size()) return 0;
    const std::vector<std::int32_t>& counts = presetCounts[static_cast<std::size_t>(bank)];
    if (subBank < 0 || static_cast<std::size_t>(subBank) >= counts.size()) return 0;
    return counts[static_cast<std::size_t>(subBank)];
}

const ReadAheadPreset* ReadAheadSnapshot::find(std::int32_t bank, std::int32_t subBank, std::int32_t preset) const {
    const auto key = std::make_tuple(bank, subBank, preset);
    const auto at = std::lower_bound(presets.begin(), presets.end(), key, [](const ReadAheadPreset& entry, const auto& place) {
        return std::make_tuple(entry.bank, entry.subBank, entry.preset) < place;
    });
    if (at == presets.end() || std::make_tuple(at->bank, at->subBank, at->preset) != key) return nullptr;
    return &*at;
}

bool ReadAheadSnapshot::holds(const ReadAheadPreset* entry) const {
    return entry && !presets.empty() && entry >= presets.data() && entry < presets.data() + presets.size();
}

PresetReadAhead::~PresetReadAhead() {
    stop();
}

bool PresetReadAhead::start(Builder builder) {
    if (running()) return true;
    builder_ = std::move(builder);
    stopping_.store(false);
    // The first pass runs here, so that an instance has its snapshot from the start: the host
    // may select a preset in its first call. The reader then reads the rest at once.
    pass(Pass::First);
    // Registered after the first instance made the process's store objects, the stop at the
    // process's end comes before their end.
    static const bool haltAtExit = std::atexit(&PresetReadAhead::haltAll) == 0;
    (void)haltAtExit;
    {
        std::lock_guard<std::mutex> lock(gRunningMutex);
        if (presets::processEnding()) return false;
        try {
            thread_ = std::thread([this] { run(); });
        } catch (const std::system_error&) {
            return false;
        }
        nextRunning_ = gRunning;
        gRunning = this;
        running_.store(true);
    }
    wake();
    return true;
}

void PresetReadAhead::halt(bool processEnds) {
    running_.store(false);
    if (!thread_.joinable()) return;
    stopping_.store(true);
    wakeup_.release();
    // As the process ends, a thread that holds the store lock a pass may wait for (a host that
    // exits from inside a callback of a preset operation) cannot wait for the reader, nor can the
    // reader wait for itself: the reader then ends with the process, its instance and the store's
    // objects staying to the end.
    if (processEnds && (presets::storeLockHeld() || thread_.get_id() == std::this_thread::get_id())) {
        thread_.detach();
        return;
    }
    thread_.join();
}

void PresetReadAhead::haltAll() {
    std::lock_guard<std::mutex> lock(gRunningMutex);
    // Run when the library is unloaded too, with every instance closed: nothing is open then.
    if (gRunning) presets::markProcessEnding();
    while (PresetReadAhead* reader = gRunning) {
        gRunning = reader->nextRunning_;
        reader->nextRunning_ = nullptr;
        reader->halt(true);
    }
}

void PresetReadAhead::stop() {
    {
        std::lock_guard<std::mutex> lock(gRunningMutex);
        for (PresetReadAhead** link = &gRunning; *link; link = &(*link)->nextRunning_) {
            if (*link != this) continue;
            *link = nextRunning_;
            nextRunning_ = nullptr;
            break;
        }
        halt(false);
    }
    applied_.store(nullptr);
    published_.store(nullptr);
    std::lock_guard<std::mutex> lock(ownedMutex_);
    owned_.clear();
}

void PresetReadAhead::wake() {
    if (!wakePending_.exchange(true)) wakeup_.release();
}

void PresetReadAhead::run() {
    while (!stopping_.load()) {
        // Woken, or rested long enough to look at the store again.
        wakeup_.try_acquire_for(kPollInterval);
        if (stopping_.load()) break;
        passing_.store(true);
        wakePending_.store(false);
        pass(Pass::Reader);
        passing_.store(false);
    }
}

void PresetReadAhead::pass(Pass kind) {
    std::unique_ptr<ReadAheadSnapshot> next;
    try {
        next = builder_(published_.load(), kind);
    } catch (const std::bad_alloc&) {
        // Nothing new is published; the audio thread waits or loads as without it.
    }
    if (next) {
        const std::uint64_t generation = next->generation;
        std::lock_guard<std::mutex> lock(ownedMutex_);
        published_.store(next.get());
        owned_.push_back(std::move(next));
        publishedGeneration_.store(generation);
    }
    reclaim();
}

const ReadAheadSnapshot* PresetReadAhead::enter() {
    // Announced before use and checked again: a snapshot replaced in between is not taken.
    const ReadAheadSnapshot* snapshot = published_.load();
    for (;;) {
        inUse_.store(snapshot);
        const ReadAheadSnapshot* again = published_.load();
        if (again == snapshot) return snapshot;
        snapshot = again;
    }
}

void PresetReadAhead::leave() {
    inUse_.store(nullptr);
}

void PresetReadAhead::markApplied(const ReadAheadPreset* entry) {
    applied_.store(entry);
}

void PresetReadAhead::takeApplied(const std::function<void(const ReadAheadPreset&)>& use) {
    // Under the same lock as the freeing: the entry stays alive while its names are copied.
    std::lock_guard<std::mutex> lock(ownedMutex_);
    if (const ReadAheadPreset* entry = applied_.exchange(nullptr)) use(*entry);
}

void PresetReadAhead::reclaim() {
    std::lock_guard<std::mutex> lock(ownedMutex_);
    const ReadAheadSnapshot* published = published_.load();
    const ReadAheadSnapshot* inUse = inUse_.load();
    const ReadAheadPreset* applied = applied_.load();
    std::erase_if(owned_, [&](const std::unique_ptr<ReadAheadSnapshot>& snapshot) {
        return snapshot.get() != published && snapshot.get() != inUse && !snapshot->holds(applied);
    });
}

}  // namespace trelmon
