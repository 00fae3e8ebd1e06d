/*
 * Builds the snapshots of an instance's preset reader in two steps. `plan` runs under the store
 * lock and records the bank, sub-bank and preset counts, picks the places to read and resolves
 * each place's file. `read` then opens the files one by one, each under its own lock. It fills
 * each record through a scratch `ProgramRecord` and reuses a record from the previous pass when
 * its file's stamp has not changed. `readDiskGeneration` comes first and supplies the store's disk
 * change count that `plan` stamps into the snapshot.
 */
#include "ReadAheadBuilder.h"

#include <algorithm>
#include <tuple>

#include "CCPFileIO.h"
#include "FolderStore.h"
#include "ParameterTable.h"
#include "PresetTextFile.h"
#include "PresetTree.h"
#include "StoreLock.h"

namespace trelmon {

// Byte offset of the parameter's value word, turned into a word index.
std::size_t selectionWord(int id) {
    return static_cast<std::size_t>(trelmon::parameterInfo(id)->byte) / 4;
}

// Each field is masked to 20 bits (0 to 1048575), so larger or negative values do not round-trip
// through unpackPlace. For example, bank 2, sub-bank 1, preset 3 gives (2 << 40) | (1 << 20) | 3.
// The highest bit that can be set is 59, so a packed place is never negative.
std::int64_t packPlace(std::int32_t bank, std::int32_t subBank, std::int32_t preset) {
    return (static_cast<std::int64_t>(bank & 0xFFFFF) << 40) | (static_cast<std::int64_t>(subBank & 0xFFFFF) << 20) |
           static_cast<std::int64_t>(preset & 0xFFFFF);
}

void unpackPlace(std::int64_t packed, std::int32_t& bank, std::int32_t& subBank, std::int32_t& preset) {
    bank = static_cast<std::int32_t>((packed >> 40) & 0xFFFFF);
    subBank = static_cast<std::int32_t>((packed >> 20) & 0xFFFFF);
    preset = static_cast<std::int32_t>(packed & 0xFFFFF);
}

// Compares bank first, then sub-bank, then preset. The sort and unique in plan depend on this
// ordering.
bool ReadAheadBuilder::Spot::operator<(const Spot& other) const {
    return std::tie(bank, subBank, preset) < std::tie(other.bank, other.subBank, other.preset);
}

bool ReadAheadBuilder::readDiskGeneration(PresetTree& tree, const ReadAheadSnapshot* published, PresetReadAhead::Pass pass,
                                          std::uint64_t& disk) {
    disk = 0;
    trelmon::presets::StoreFileLock lock(tree.config(), trelmon::presets::StoreFileLock::Wait::Try);
    // When another holder has the lock and nothing is published yet, the first pass still goes
    // ahead, with disk left at 0.
    if (lock.busy() && published) return false;
    if (lock.held()) {
        // Only the reader pass merges changes made elsewhere into the tree. Other passes just read
        // the count.
        if (pass == PresetReadAhead::Pass::Reader) tree.syncWithStore(lock);
        disk = lock.generation();
    }
    return true;
}

ReadAheadBuilder::Plan ReadAheadBuilder::plan(PresetTree& tree, const ReadAheadSnapshot* published,
                                              PresetReadAhead::Pass pass, std::uint64_t generation, std::uint64_t disk,
                                              const PresetLocation& at,
                                              const std::atomic<std::int64_t>& wantedPlace) const {
    const bool readerPass = pass == PresetReadAhead::Pass::Reader;
    Plan plan;
    plan.next = std::make_unique<ReadAheadSnapshot>();
    plan.next->generation = generation;
    plan.next->diskGeneration = disk;
    plan.next->bankCount = tree.getBankCountWithAll();
    std::size_t presetsInStore = 0;
    for (std::int32_t bank = 0; bank < plan.next->bankCount; ++bank) {
        // Negative counts from the tree are treated as empty, so the loops below never run
        // backwards.
        const std::int32_t subBanks = std::max(0, tree.getSubBankCount(bank));
        plan.next->subBankCounts.push_back(subBanks);
        std::vector<std::int32_t>& counts = plan.next->presetCounts.emplace_back();
        for (std::int32_t subBank = 0; subBank < subBanks; ++subBank) {
            counts.push_back(std::max(0, tree.getPresetCount(bank, subBank)));
            // The last bank is the "All" bank, whose presets resolve to the files of real banks
            // and share their records by path, so only the other banks count toward the budget.
            if (bank < plan.next->bankCount - 1) presetsInStore += static_cast<std::size_t>(counts.back());
        }
    }
    // The whole store while the records of every instance of the process fit the budget.
    const std::size_t mine = records_.size() * sizeof(ReadAheadRecord);
    // The instance's own records are subtracted from the process total, clamped at zero, so
    // replacing them is not counted twice.
    const std::size_t others = PresetReadAhead::memoryInUse() - std::min(mine, PresetReadAhead::memoryInUse());
    plan.next->whole = readerPass && others + presetsInStore * sizeof(ReadAheadRecord) <= PresetReadAhead::memoryBudget();

    std::vector<Spot> places;
    if (plan.next->whole) {
        for (std::int32_t bank = 0; bank < plan.next->bankCount; ++bank)
            for (std::int32_t subBank = 0; subBank < plan.next->subBankCount(bank); ++subBank)
                for (std::int32_t preset = 0; preset < plan.next->presetCount(bank, subBank); ++preset)
                    places.push_back({bank, subBank, preset});
    } else {
        // The current place is wrapped into range with wrapPresetIndex, so a stale location from
        // before a renumbering still picks a sub-bank that exists.
        const std::int32_t bank = wrapPresetIndex(at.bank.load(std::memory_order_relaxed), plan.next->bankCount);
        const std::int32_t subBank = wrapPresetIndex(at.subBank.load(std::memory_order_relaxed), plan.next->subBankCount(bank));
        for (std::int32_t preset = 0; preset < plan.next->presetCount(bank, subBank); ++preset)
            places.push_back({bank, subBank, preset});
        // Adds preset 0 of each non-empty sub-bank, which may repeat a place added above; the sort
        // and unique remove such duplicates.
        for (std::int32_t other = 0; other < plan.next->subBankCount(bank); ++other)
            if (plan.next->presetCount(bank, other) > 0) places.push_back({bank, other, 0});
        // The place the audio thread waits for stays until it asks for another one.
        if (const std::int64_t wanted = wantedPlace.load(); wanted >= 0) {
            Spot place{};
            unpackPlace(wanted, place.bank, place.subBank, place.preset);
            // The waited-for place is kept only if its preset index is below the preset count this
            // plan holds for its bank and sub-bank.
            if (place.preset < plan.next->presetCount(place.bank, place.subBank)) places.push_back(place);
        }
        std::sort(places.begin(), places.end());
        places.erase(std::unique(places.begin(), places.end()), places.end());
    }
    // Nothing new: the published snapshot holds these places of the store as it is.
    const bool sameStore = published && published->generation == plan.next->generation &&
                           published->diskGeneration == plan.next->diskGeneration;
    // A whole published snapshot also serves a partial plan, but a partial one never stands in for
    // a whole plan.
    if (sameStore && (published->whole || !plan.next->whole) &&
        std::all_of(places.begin(), places.end(), [published](const Spot& place) {
            return published->find(place.bank, place.subBank, place.preset) != nullptr;
        }))
        return {};

    plan.next->presets.resize(places.size());
    plan.files.reserve(places.size());
    for (std::size_t i = 0; i < places.size(); ++i) {
        const Spot& place = places[i];
        ReadAheadPreset& entry = plan.next->presets[i];
        entry.bank = place.bank;
        entry.subBank = place.subBank;
        entry.preset = place.preset;
        entry.bankName = tree.getBankName(place.bank);
        entry.subBankName = tree.getSubBankName(place.bank, place.subBank);
        entry.presetName = tree.getPresetName(place.bank, place.subBank, place.preset);
        joinLocationText(entry.bankName, entry.subBankName, entry.presetName, entry.location.data(),
                         entry.location.size());
        // An "All" preset is read from the folder of the bank that owns it.
        Spot source = place;
        // A place in the "All" bank gets its file from its source preset. Its bank and sub-bank
        // names stay those of the "All" place, and sourceBankName names the real owner.
        if (place.bank == tree.getBankCount()) {
            if (const trelmon::Preset* node = tree.getPresetNode(place.bank, place.subBank, place.preset)) {
                source = {node->getSourceBank(), node->getSourceSubBank(), node->getSourcePreset()};
                entry.sourceBankName = tree.getBankName(source.bank);
            }
        }
        plan.files.push_back({place, source, tree.parametresPath(source.bank, source.subBank, source.preset)});
    }
    return plan;
}

std::unique_ptr<ReadAheadSnapshot> ReadAheadBuilder::read(PresetTree& tree, Plan plan,
                                                          const std::atomic<std::uint64_t>& storeGeneration,
                                                          trelmon::ProgramRecord& scratch) {
    std::map<std::string, CachedRecord> records;
    std::unique_ptr<trelmon::CCPFileIO> io = trelmon::createFileIO(tree.config());
    for (std::size_t i = 0; i < plan.files.size(); ++i) {
        const PlaceFile& file = plan.files[i];
        // Two places with the same file, such as an "All" preset and its source, share one record
        // and folder.
        if (const auto seen = records.find(file.path); seen != records.end()) {
            plan.next->presets[i].record = seen->second.record;
            plan.next->presets[i].folder = seen->second.folder;
            continue;
        }
        trelmon::presets::StoreGuard guard;
        // A changed store makes the pass useless; a process that ends waits for no more files.
        if (storeGeneration.load() != plan.next->generation || trelmon::presets::processEnding()) return nullptr;
        CachedRecord cached;
        // An empty path gets stamp 0 without asking the file system.
        cached.stamp = file.path.empty() ? 0 : io->getFileStamp(file.path);
        const auto kept = records_.find(file.path);
        // The same file at the same path: the same folder holds it.
        if (kept != records_.end() && cached.stamp != 0 && kept->second.stamp == cached.stamp)
            cached.folder = kept->second.folder;
        else if (const std::size_t cut = file.path.rfind('\\'); cut != std::string::npos)
            cached.folder = io->getFolderIdentities({file.path.substr(0, cut)}).front();
        // Equal stamps, including both 0, reuse the earlier record unchanged.
        if (kept != records_.end() && kept->second.stamp == cached.stamp) {
            cached.record = kept->second.record;
        } else {
            auto record = std::make_shared<ReadAheadRecord>();
            std::unique_ptr<trelmon::CCPFileIO> text;
            if (!file.path.empty())
                text = tree.openParametresForRead(file.source.bank, file.source.subBank, file.source.preset);
            if (text) {
                // Zeroing first matters because writeDefaultProgram leaves the location, selection
                // and MIDI channel words alone. Without it, they would carry over from the
                // previous file read through scratch.
                for (std::size_t w = 0; w < trelmon::kProgramRecordWords; ++w) scratch.storeWord(w, 0);
                trelmon::writeDefaultProgram(scratch);
                for (int id = trelmon::ParamId::FichierMenu; id <= trelmon::ParamId::InstrumentMenu; ++id)
                    scratch.storeWord(selectionWord(id), kSelectionNotInFile);
                trelmon::readPresetText(*text, scratch,
                                        tree.getPresetNode(file.source.bank, file.source.subBank, file.source.preset));
                text->close();
                for (std::size_t w = 0; w < trelmon::kProgramRecordWords; ++w) record->words[w] = scratch.loadWord(w);
                // readable is set only when the file opened and was read.
                record->readable = true;
            }
            cached.record = std::move(record);
        }
        plan.next->presets[i].record = cached.record;
        plan.next->presets[i].folder = cached.folder;
        records.emplace(file.path, std::move(cached));
    }
    // Only the files of this pass stay: a preset that went takes its record with it.
    records_ = std::move(records);
    return std::move(plan.next);
}


}  // namespace trelmon
