#include "PluginPresetSession.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <new>
#include <optional>
#include <thread>

#include "CCPFileIO.h"
#include "FolderStore.h"
#include "ParameterApplication.h"
#include "PresetTextFile.h"
#include "PresetTree.h"
#include "SharedPresetTree.h"
#include "StoreLock.h"
#include "StoreSettings.h"

namespace trelmon {

namespace {

constexpr const char* kRegistryKey = "Software\\Mervane\\trelmon v";
constexpr const char* kInstallErrorMessage = "Your TRELMON V is not correcty installed";
constexpr const char* kBankFileExtension = ".zolbank";
constexpr const char* kBankFileFilter = "Trelmonv Preset File (*.zolbank)|*.zolbank||";

// Where the start-up puts an instance in the "All" bank, before wrapping to what exists.
constexpr std::int32_t kStartupSubBank = 7;
constexpr std::int32_t kStartupPreset = 110;

}  // namespace

float PluginPresetSession::storedValue(int id) const {
    return program_.parameter(id);
}

void PluginPresetSession::reapplyLoadedProgram() {
    reapplyingPreset_.store(1, std::memory_order_relaxed);
    player_.reapplyProgram();
    reapplyingPreset_.store(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Construction and destruction

bool PluginPresetSession::createStoreConfig() {
    storeConfig_.reset(new (std::nothrow) trelmon::PresetStoreConfig("trelmonv", "TRELMON"));
    if (!storeConfig_) return false;
    storeConfig_->setRegistryKeyAndMessage(kRegistryKey, kInstallErrorMessage);
    storeConfig_->setBankFileType(kBankFileExtension, kBankFileFilter);
    return true;
}

bool PluginPresetSession::joinPresetTree() {
    LocationLock storeLock(*this);
    tree_ = joinSharedPresetTree();
    if (!tree_) return false;
    tree_->addListener(this);
    listening_ = true;
    if (tree_->countRunningInstances() == 1) tree_->repairRoot();
    return true;
}

void PluginPresetSession::stopListeningToPresetTree() {
    LocationLock storeLock(*this);
    if (tree_ && listening_) tree_->removeListener(this);
    listening_ = false;
}

void PluginPresetSession::leavePresetTree() {
    LocationLock storeLock(*this);
    if (!tree_) return;
    tree_ = nullptr;
    leaveSharedPresetTree();
}

void PluginPresetSession::startReadingAhead() {
    if (tree_) lockFilePath_ = trelmon::presets::StoreFileLock::lockFilePath(tree_->config());
    readAhead_.start([this](const ReadAheadSnapshot* published, PresetReadAhead::Pass pass) {
        return buildReadAhead(published, pass);
    });
}

void PluginPresetSession::reloadPresetTreeIfModified() {
    if (tree_) tree_->reloadIfModified();
}

bool PluginPresetSession::loadStartupPresets() {
    LocationLock storeLock(*this);
    PresetLocation& at = location_;
    at.saveAsNewPreset = at.saveAsNewSubBank = at.saveAsNewBank = 0;
    loadOnSelect_.store(0, std::memory_order_relaxed);
    setLocation(0, 0, 0);
    for (int id = trelmon::ParamId::FichierMenu; id <= trelmon::ParamId::InstrumentMenu; ++id) program_.setParameter(id, 0.0f);
    // Without a preset in the store there is no installation to play from. A store that holds
    // presets starts the instance even when a start-up preset's file is damaged: the instance then
    // keeps the program it has.
    const bool storeHoldsPresets = bankCount() > 1;
    if (source_->loadCurrentPreset() != 0 && !storeHoldsPresets) return false;

    // Then the "All" bank's sub-bank 7, preset 110, or the first ones where those are missing; the
    // selection values follow the indices actually loaded.
    const std::int32_t all = getBankCount() - 1;
    const std::int32_t subBank = wrapPresetIndex(kStartupSubBank, getSubBankCount(all));
    const std::int32_t preset = wrapPresetIndex(kStartupPreset, getPresetCount(all, subBank));
    setLocation(all, subBank, preset);
    writeSelectionValues();
    return source_->loadCurrentPreset() == 0 || storeHoldsPresets;
}

// ---------------------------------------------------------------------------------------------
// Counts, names and finds

std::int32_t PluginPresetSession::getCurrentBank() const {
    return location_.bank.load(std::memory_order_relaxed);
}

std::int32_t PluginPresetSession::getCurrentSubBank() const {
    return location_.subBank.load(std::memory_order_relaxed);
}

std::int32_t PluginPresetSession::getCurrentPreset() const {
    return location_.preset.load(std::memory_order_relaxed);
}

std::int32_t PluginPresetSession::getCurrentSubBankPresetCount() const {
    return location_.presetCount.load(std::memory_order_relaxed);
}

std::int32_t PluginPresetSession::getBankCount() {
    return source_->bankCount();
}

std::int32_t PluginPresetSession::getSubBankCount(std::int32_t bank) {
    return source_->subBankCount(bank);
}

std::int32_t PluginPresetSession::getPresetCount(std::int32_t bank, std::int32_t subBank) {
    return source_->presetCount(bank, subBank);
}

std::int32_t PluginPresetSession::bankCount() {
    return tree_ ? tree_->getBankCountWithAll() : 0;
}

std::int32_t PluginPresetSession::subBankCount(std::int32_t bank) {
    return tree_ ? tree_->getSubBankCount(bank) : 0;
}

std::int32_t PluginPresetSession::presetCount(std::int32_t bank, std::int32_t subBank) {
    return tree_ ? tree_->getPresetCount(bank, subBank) : 0;
}

std::string PluginPresetSession::getBankName(std::int32_t bank) {
    if (bank < 0) bank = getCurrentBank();
    return tree_ ? tree_->getBankName(bank) : std::string("Error");
}

std::string PluginPresetSession::getSubBankName(std::int32_t subBank, std::int32_t bank) {
    if (bank < 0) bank = getCurrentBank();
    return tree_ ? tree_->getSubBankName(bank, subBank) : std::string("Error");
}

std::string PluginPresetSession::getPresetName(std::int32_t preset, std::int32_t bank, std::int32_t subBank) {
    if (bank < 0) bank = getCurrentBank();
    if (subBank < 0) subBank = getCurrentSubBank();
    return tree_ ? tree_->getPresetName(bank, subBank, preset) : std::string("Error");
}

bool PluginPresetSession::isUserBank(std::int32_t bank) {
    return tree_ && tree_->isUserBank(bank);
}

bool PluginPresetSession::bankNameExists(std::string_view name) {
    return tree_ && tree_->findBank(name) >= 0;
}

bool PluginPresetSession::subBankNameExists(std::string_view name, std::int32_t bank) {
    LocationLock storeLock(*this);
    const trelmon::Bank* node = tree_ ? tree_->getBank(bank) : nullptr;
    return node && node->findSubBank(name) >= 0;
}

bool PluginPresetSession::presetNameExists(std::string_view name, std::int32_t bank, std::int32_t subBank) {
    LocationLock storeLock(*this);
    const trelmon::Bank* node = tree_ ? tree_->getBank(bank) : nullptr;
    const trelmon::SubBank* parent = node ? node->getSubBank(subBank) : nullptr;
    return parent && parent->findPreset(name) >= 0;
}

void PluginPresetSession::setPresetNames(std::string_view bank, std::string_view subBank, std::string_view preset) {
    LocationLock storeLock(*this);
    setNameText(location_.bankName, bank);
    setNameText(location_.subBankName, subBank);
    setNameText(location_.presetName, preset);
}

PluginPresetSession::PresetNames PluginPresetSession::getPresetNames() {
    LocationLock storeLock(*this);
    return {nameString(location_.bankName), nameString(location_.subBankName), nameString(location_.presetName)};
}

PluginPresetSession::PresetNames PluginPresetSession::getLoadedPresetNames() {
    LocationLock storeLock(*this);
    return {nameString(location_.loadedBankName), nameString(location_.loadedSubBankName),
            nameString(location_.loadedPresetName)};
}

void PluginPresetSession::addPresetTreeListener(trelmon::PresetTreeListener* listener) {
    if (tree_ && listener) tree_->addListener(listener);
}

void PluginPresetSession::removePresetTreeListener(trelmon::PresetTreeListener* listener) {
    if (tree_ && listener) tree_->removeListener(listener);
}

// The current entry is kept when it already has the name: the "All" bank can list presets of the
// same name from several banks, and a re-find must not move the instance onto another of them.
bool PluginPresetSession::findBank(std::string_view name) {
    LocationLock storeLock(*this);
    const std::int32_t count = getBankCount();
    location_.bankCount.store(count, std::memory_order_relaxed);
    const std::int32_t found = indexOfName(name, getCurrentBank(), count, [this](std::int32_t i) { return getBankName(i); });
    if (found >= 0) location_.bank.store(found, std::memory_order_relaxed);
    return found >= 0;
}

bool PluginPresetSession::findSubBank(std::string_view name) {
    LocationLock storeLock(*this);
    const std::int32_t bank = getCurrentBank();
    const std::int32_t count = getSubBankCount(bank);
    location_.subBankCount.store(count, std::memory_order_relaxed);
    const std::int32_t found =
        indexOfName(name, getCurrentSubBank(), count, [this, bank](std::int32_t j) { return getSubBankName(j, bank); });
    if (found >= 0) location_.subBank.store(found, std::memory_order_relaxed);
    return found >= 0;
}

bool PluginPresetSession::findPreset(std::string_view name) {
    LocationLock storeLock(*this);
    const std::int32_t bank = getCurrentBank();
    const std::int32_t subBank = getCurrentSubBank();
    const std::int32_t count = getPresetCount(bank, subBank);
    location_.presetCount.store(count, std::memory_order_relaxed);
    const std::int32_t found = indexOfName(name, getCurrentPreset(), count,
                                           [this, bank, subBank](std::int32_t k) { return getPresetName(k, bank, subBank); });
    if (found >= 0) location_.preset.store(found, std::memory_order_relaxed);
    return found >= 0;
}

LoadedPlace::Place PluginPresetSession::currentPlace() const {
    return {getCurrentBank(), getCurrentSubBank(), getCurrentPreset()};
}

void PluginPresetSession::refindLoadedPreset() {
    LocationLock storeLock(*this);
    if (!tree_) return;
    // The audio thread loads nothing from memory meanwhile. One that it loaded inside an operation
    // of this session is newer than the names here, which it could not write: its place stands.
    lockProgramWriter();
    const bool namesCurrent = !readAhead_.appliedWaiting();
    const std::optional<LoadedPlace::Place> found =
        namesCurrent ? loaded_.find(*tree_, location_, currentPlace()) : std::nullopt;
    if (found) {
        setLocation(found->bank, found->subBank, found->preset);
        loaded_.take(*tree_, *found);
    } else {
        // Copies: the names may change while the finds run.
        const std::string bank = nameString(location_.loadedBankName);
        const std::string subBank = nameString(location_.loadedSubBankName);
        const std::string preset = nameString(location_.loadedPresetName);
        findBank(bank);
        findSubBank(subBank);
        findPreset(preset);
        if (namesCurrent) loaded_.forget();
    }
    unlockProgramWriter();
}

bool PluginPresetSession::selectsLoadedPreset(float presetValue) const {
    const std::int32_t preset = trelmon::selectionIndex(presetValue, location_.presetCount.load(std::memory_order_relaxed));
    return loaded_.isAt(getCurrentBank(), getCurrentSubBank(), preset);
}

void PluginPresetSession::locateLoadedPreset() {
    LocationLock storeLock(*this);
    lockProgramWriter();
    if (tree_ && !readAhead_.appliedWaiting()) {
        if (const std::optional<LoadedPlace::Place> found = loaded_.find(*tree_, location_, currentPlace()))
            loaded_.take(*tree_, *found);
        else
            loaded_.forget();
    }
    unlockProgramWriter();
}

void PluginPresetSession::takeRestoredNames() {
    LocationLock storeLock(*this);
    supersedeAppliedPreset();
    loadLocationText();
    location_.copyCurrentToLoaded();
    loaded_.takeNamesOnly();
}

void PluginPresetSession::supersedeAppliedPreset() {
    readAhead_.takeApplied([](const ReadAheadPreset&) {});
}

// The listener: whatever list changed, the instance finds the preset it loaded again.
// The selection values and the program are left alone; what was read ahead is read again.
void PluginPresetSession::banksChanged() {
    refindLoadedPreset();
    storeChanged();
}

void PluginPresetSession::subBanksChanged() {
    refindLoadedPreset();
    storeChanged();
}

void PluginPresetSession::presetsChanged() {
    refindLoadedPreset();
    storeChanged();
}

void PluginPresetSession::setLocation(std::int32_t bank, std::int32_t subBank, std::int32_t preset) {
    PresetLocation& at = location_;
    at.bank.store(bank, std::memory_order_relaxed);
    at.subBank.store(subBank, std::memory_order_relaxed);
    at.preset.store(preset, std::memory_order_relaxed);
    at.bankCount.store(getBankCount(), std::memory_order_relaxed);
    at.subBankCount.store(getSubBankCount(bank), std::memory_order_relaxed);
    at.presetCount.store(getPresetCount(bank, subBank), std::memory_order_relaxed);
}

void PluginPresetSession::writeSelectionValues() {
    const PresetLocation& at = location_;
    program_.setParameter(trelmon::ParamId::FichierMenu, selectionValueOf(getCurrentBank(), at.bankCount.load(std::memory_order_relaxed)));
    program_.setParameter(trelmon::ParamId::BanqueMenu, selectionValueOf(getCurrentSubBank(), at.subBankCount.load(std::memory_order_relaxed)));
    program_.setParameter(trelmon::ParamId::InstrumentMenu, selectionValueOf(getCurrentPreset(), at.presetCount.load(std::memory_order_relaxed)));
}

// ---------------------------------------------------------------------------------------------
// Selection through the selection parameters (bank, sub-bank, preset)

void PluginPresetSession::applyPresetSelection(std::int32_t id) {
    if (player_.onAudioThread() && selectingFromMemory_) {
        applyPresetSelectionFromMemory(id);
        return;
    }
    LocationLock storeLock(*this);
    PresetLocation& at = location_;
    std::int32_t bank = getCurrentBank();
    std::int32_t subBank = getCurrentSubBank();
    if (id == trelmon::ParamId::FichierMenu) {
        bank = trelmon::selectionIndex(storedValue(trelmon::ParamId::FichierMenu), getBankCount());
        at.bank.store(bank, std::memory_order_relaxed);
        at.subBankCount.store(getSubBankCount(bank), std::memory_order_relaxed);
    }
    if (id == trelmon::ParamId::FichierMenu || id == trelmon::ParamId::BanqueMenu) {
        subBank = trelmon::selectionIndex(storedValue(trelmon::ParamId::BanqueMenu), at.subBankCount.load(std::memory_order_relaxed));
        at.subBank.store(subBank, std::memory_order_relaxed);
        at.presetCount.store(getPresetCount(bank, subBank), std::memory_order_relaxed);
    }
    at.preset.store(trelmon::selectionIndex(storedValue(trelmon::ParamId::InstrumentMenu), at.presetCount.load(std::memory_order_relaxed)),
                    std::memory_order_relaxed);
    // Only a MIDI program change asks for a load; the flag is consumed by the first selection. A
    // program being re-applied (a load or a chunk restore) only moves the place.
    if (player_.reapplyingProgram()) return;
    if (loadOnSelect_.exchange(0, std::memory_order_relaxed)) source_->loadCurrentPreset();
}

// ---------------------------------------------------------------------------------------------
// Selecting

int PluginPresetSession::selectPresetInSubBank(std::int32_t preset) {
    LocationLock storeLock(*this);
    const std::int32_t bank = getCurrentBank();
    const std::int32_t subBank = getCurrentSubBank();
    setLocation(bank, subBank, wrapPresetIndex(preset, getPresetCount(bank, subBank)));
    writeSelectionValues();
    return source_->loadCurrentPreset();
}

int PluginPresetSession::selectSubBank(std::int32_t subBank) {
    LocationLock storeLock(*this);
    const std::int32_t bank = getCurrentBank();
    subBank = wrapPresetIndex(subBank, getSubBankCount(bank));
    // The preset index stays when the new sub-bank has as many presets.
    std::int32_t preset = getCurrentPreset();
    if (preset >= getPresetCount(bank, subBank)) preset = 0;
    setLocation(bank, subBank, preset < 0 ? 0 : preset);
    writeSelectionValues();
    return source_->loadCurrentPreset();
}

int PluginPresetSession::selectBank(std::int32_t bank) {
    LocationLock storeLock(*this);
    bank = wrapPresetIndex(bank, getBankCount());
    std::int32_t subBank = getCurrentSubBank();
    if (subBank >= getSubBankCount(bank) || subBank < 0) subBank = 0;
    std::int32_t preset = getCurrentPreset();
    if (preset >= getPresetCount(bank, subBank) || preset < 0) preset = 0;
    setLocation(bank, subBank, preset);
    writeSelectionValues();
    return source_->loadCurrentPreset();
}

int PluginPresetSession::selectPreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset) {
    LocationLock storeLock(*this);
    bank = wrapPresetIndex(bank, getBankCount());
    subBank = wrapPresetIndex(subBank, getSubBankCount(bank));
    preset = wrapPresetIndex(preset, getPresetCount(bank, subBank));
    setLocation(bank, subBank, preset);
    writeSelectionValues();
    return source_->loadCurrentPreset();
}

// A rename made elsewhere leaves this instance with names the store no longer has, and its next
// rename refused. Choosing the preset again hands it the store's names without touching the sound.
// Whether the entry chosen is the preset loaded is decided by the store the user chose from; what
// other processes changed since is read next, and the names are those the loaded preset has then,
// wherever that put it.
bool PluginPresetSession::takeStoreNames(std::int32_t bank, std::int32_t subBank, std::int32_t preset) {
    LocationLock storeLock(*this);
    if (!tree_ || readAhead_.appliedWaiting() || !loaded_.isAt(bank, subBank, preset)) return false;
    {
        // Waiting for a save under way to end; the tree's listeners then find the loaded preset
        // again.
        trelmon::presets::StoreFileLock fileLock(tree_->config());
        tree_->syncWithStore(fileLock);
    }
    lockProgramWriter();
    // A MIDI selection served meanwhile replaced the preset chosen; one deleted meanwhile has no
    // names to take. Either way nothing is loaded: the program change, or the edit, stands.
    const std::optional<LoadedPlace::Place> place = readAhead_.appliedWaiting() ? std::nullopt : loaded_.place();
    if (place) {
        setLocation(place->bank, place->subBank, place->preset);
        takeNamesOf(*place);
    }
    unlockProgramWriter();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Reading a preset file

int PluginPresetSession::readPresetFile() {
    LocationLock storeLock(*this);
    if (!tree_) return 1;
    // The place, wrapped to what the store holds; it moves even when the file cannot be read.
    const std::int32_t bank = wrapPresetIndex(getCurrentBank(), getBankCount());
    const std::int32_t subBank = wrapPresetIndex(getCurrentSubBank(), getSubBankCount(bank));
    const std::int32_t preset = wrapPresetIndex(getCurrentPreset(), getPresetCount(bank, subBank));
    setLocation(bank, subBank, preset);

    // An "All" preset is read from the folder of the bank that owns it.
    trelmon::Preset* entry = tree_->getPresetNode(bank, subBank, preset);
    std::int32_t fileBank = bank;
    std::int32_t fileSubBank = subBank;
    std::int32_t filePreset = preset;
    if (bank == tree_->getBankCount() && entry) {
        fileBank = entry->getSourceBank();
        fileSubBank = entry->getSourceSubBank();
        filePreset = entry->getSourcePreset();
    }
    std::unique_ptr<trelmon::CCPFileIO> file = tree_->openParametresForRead(fileBank, fileSubBank, filePreset);
    // Nothing to read: the program, the engine and the editor keep what they have.
    if (!file) return 1;

    // The file goes into the scratch record: the default program, with this program's selection,
    // MIDI channel and texts, under whatever the file names.
    for (std::size_t w = 0; w < trelmon::kProgramRecordWords; ++w) scratch_.storeWord(w, program_.loadWord(w));
    trelmon::writeDefaultProgram(scratch_);
    const PresetLocation& at = location_;
    scratch_.setParameter(trelmon::ParamId::FichierMenu, selectionValueOf(bank, at.bankCount.load(std::memory_order_relaxed)));
    scratch_.setParameter(trelmon::ParamId::BanqueMenu, selectionValueOf(subBank, at.subBankCount.load(std::memory_order_relaxed)));
    scratch_.setParameter(trelmon::ParamId::InstrumentMenu, selectionValueOf(preset, at.presetCount.load(std::memory_order_relaxed)));
    trelmon::readPresetText(*file, scratch_, entry);
    file->close();

    // Only now does the sound change. The audio thread does not replace the program meanwhile.
    lockProgramWriter();
    supersedeAppliedPreset();
    player_.silenceForNewProgram();
    {
        trelmon::ProgramRecord::WriteScope replacing(program_);
        for (std::size_t w = 0; w < trelmon::kProgramRecordWords; ++w) program_.storeWord(w, scratch_.loadWord(w));
    }

    takeNamesOf({bank, subBank, preset});

    reapplyLoadedProgram();
    unlockProgramWriter();
    player_.programReplaced();
    programLoaded_.store(1, std::memory_order_relaxed);
    // The place may have moved: the reader reads ahead around it.
    readAhead_.wake();
    return 0;
}

void PluginPresetSession::takeNamesOf(const LoadedPlace::Place& place) {
    setNameText(location_.bankName, tree_->getBankName(place.bank));
    setNameText(location_.subBankName, tree_->getSubBankName(place.bank, place.subBank));
    setNameText(location_.presetName, tree_->getPresetName(place.bank, place.subBank, place.preset));
    location_.copyCurrentToLoaded();
    storeLocationText();
    loaded_.take(*tree_, place);
}

void PluginPresetSession::storeLocationText() {
    LocationLock storeLock(*this);
    char joined[trelmon::kRecordLocationSize] = {};
    const std::size_t length = joinLocationText(nameText(location_.bankName), nameText(location_.subBankName),
                                                nameText(location_.presetName), joined, sizeof joined);
    program_.writeText(trelmon::RecordText::Location, std::string_view(joined, length));
}

void PluginPresetSession::loadLocationText() {
    LocationLock storeLock(*this);
    char text[trelmon::kRecordLocationSize];
    const std::size_t length = program_.readText(trelmon::RecordText::Location, text, sizeof text);
    PresetLocation::Name* names[] = {&location_.bankName, &location_.subBankName, &location_.presetName};
    for (PresetLocation::Name* name : names) name->fill(0);
    // Two cuts at most: a further "/" stays part of the preset name.
    std::size_t begin = 0;
    for (std::size_t part = 0; part < 3; ++part) {
        std::size_t end = begin;
        if (part < 2)
            while (end < length && text[end] != '/') ++end;
        else
            end = length;
        std::memcpy(names[part]->data(), text + begin, end - begin);
        if (end >= length) break;
        begin = end + 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Presets read ahead for the audio thread

namespace {

// A program change keeps the instance's MIDI channel.
constexpr std::size_t kMidiChannelWord = trelmon::kRecordMidiChannelByte / 4;

}  // namespace

PluginPresetSession::AudioSnapshotScope::AudioSnapshotScope(PluginPresetSession& session) : session_(session) {
    session_.audioSnapshot_ = session_.readAhead_.enter();
    session_.processLevel_ = -1;
}

PluginPresetSession::AudioSnapshotScope::~AudioSnapshotScope() {
    session_.audioSnapshot_ = nullptr;
    session_.readAhead_.leave();
}

PluginPresetSession::LocationLock::LocationLock(PluginPresetSession& session) : session_(session), guard_() {
    if (session_.locationLockDepth_++ == 0) session_.absorbAppliedPreset();
}

PluginPresetSession::LocationLock::~LocationLock() {
    --session_.locationLockDepth_;
}

bool PluginPresetSession::readAheadSettled() const {
    return readAhead_.running() && readAhead_.settled() &&
           readAhead_.publishedGeneration() == storeGeneration_.load();
}

void PluginPresetSession::storeChanged() {
    storeGeneration_.fetch_add(1);
    readAhead_.wake();
}

void PluginPresetSession::lockProgramWriter() {
    if (tryLockProgramWriter()) return;
    // The audio thread lets a waiting load go first: its own change waits a call instead.
    programWriterWaiting_.fetch_add(1);
    while (!tryLockProgramWriter()) std::this_thread::yield();
    programWriterWaiting_.fetch_sub(1);
}

bool PluginPresetSession::tryLockProgramWriter() {
    const std::thread::id self = std::this_thread::get_id();
    if (programWriter_.load() == self) {
        ++programWriterDepth_;
        return true;
    }
    std::thread::id none;
    if (!programWriter_.compare_exchange_strong(none, self)) return false;
    programWriterDepth_ = 1;
    return true;
}

void PluginPresetSession::unlockProgramWriter() {
    if (--programWriterDepth_ == 0) programWriter_.store(std::thread::id());
}

// The same steps as the selection through the selection parameters takes with the store's counts.
PluginPresetSession::Place PluginPresetSession::placeAfterSelection(const ReadAheadSnapshot& snapshot, int id, float value) const {
    Place place;
    place.bank = getCurrentBank();
    place.subBank = getCurrentSubBank();
    place.subBankCount = location_.subBankCount.load(std::memory_order_relaxed);
    place.presetCount = location_.presetCount.load(std::memory_order_relaxed);
    if (id == trelmon::ParamId::FichierMenu) {
        place.bank = trelmon::selectionIndex(value, snapshot.bankCount);
        place.subBankCount = snapshot.subBankCount(place.bank);
    }
    if (id == trelmon::ParamId::FichierMenu || id == trelmon::ParamId::BanqueMenu) {
        place.subBank = trelmon::selectionIndex(id == trelmon::ParamId::BanqueMenu ? value : storedValue(trelmon::ParamId::BanqueMenu), place.subBankCount);
        place.presetCount = snapshot.presetCount(place.bank, place.subBank);
    }
    place.preset = trelmon::selectionIndex(id == trelmon::ParamId::InstrumentMenu ? value : storedValue(trelmon::ParamId::InstrumentMenu), place.presetCount);
    return place;
}

std::uint64_t PluginPresetSession::diskGeneration() {
    return trelmon::presets::StoreFileLock::peekGeneration(lockFilePath_);
}

PluginPresetSession::SelectionSource PluginPresetSession::selectionSource(int id, float value, bool load) {
    // Without a reader every selection loads from the file, on this thread.
    if (!readAhead_.running()) return SelectionSource::File;
    if (processLevel_ < 0) processLevel_ = player_.processLevel();
    const bool rendering = processLevel_ == kVstProcessLevelOffline || pace_.fasterThanRealTime();
    const ReadAheadSnapshot* snapshot = audioSnapshot_;
    bool fresh = snapshot && snapshot->generation == storeGeneration_.load();
    if (rendering) {
        // Nothing here runs against the clock: the store's own change count is asked (another
        // process may have saved a moment ago), and a preset that memory cannot serve as the store
        // holds it now is read from its file at once, before the block renders.
        if (fresh && (snapshot->diskGeneration == 0 || diskGeneration() != snapshot->diskGeneration)) fresh = false;
        if (!fresh) return SelectionSource::File;
        const Place place = placeAfterSelection(*snapshot, id, value);
        if (load && place.presetCount > 0 && !snapshot->find(place.bank, place.subBank, place.preset))
            return SelectionSource::File;
        lockProgramWriter();
        holdingProgramWriter_ = true;
        return SelectionSource::Memory;
    }
    if (!fresh) {
        readAhead_.wake();
        return SelectionSource::Wait;
    }
    const Place place = placeAfterSelection(*snapshot, id, value);
    // Nothing there to load: the place moves and the sound stays, as a load of a missing file.
    if (load && place.presetCount > 0 && !snapshot->find(place.bank, place.subBank, place.preset)) {
        wantedPlace_.store(packPlace(place.bank, place.subBank, place.preset));
        readAhead_.wake();
        return SelectionSource::Wait;
    }
    // The place moves, as a preset replaces the program, only under the program's writer flag. A
    // load on another thread, or a save making the place it wrote the instance's place, holds it
    // right now: try again at the next call.
    if (programWriterWaiting_.load() > 0 || !tryLockProgramWriter()) return SelectionSource::Wait;
    holdingProgramWriter_ = true;
    return SelectionSource::Memory;
}

void PluginPresetSession::endSelection() {
    selectingFromMemory_ = false;
    if (holdingProgramWriter_) {
        holdingProgramWriter_ = false;
        unlockProgramWriter();
    }
}

void PluginPresetSession::applyPresetSelectionFromMemory(std::int32_t id) {
    const ReadAheadSnapshot& snapshot = *audioSnapshot_;
    const Place place = placeAfterSelection(snapshot, id, storedValue(id));
    PresetLocation& at = location_;
    at.bank.store(place.bank, std::memory_order_relaxed);
    at.subBank.store(place.subBank, std::memory_order_relaxed);
    at.preset.store(place.preset, std::memory_order_relaxed);
    at.bankCount.store(snapshot.bankCount, std::memory_order_relaxed);
    at.subBankCount.store(place.subBankCount, std::memory_order_relaxed);
    at.presetCount.store(place.presetCount, std::memory_order_relaxed);
    if (!player_.reapplyingProgram() && loadOnSelect_.exchange(0, std::memory_order_relaxed)) {
        const ReadAheadPreset* entry = snapshot.find(place.bank, place.subBank, place.preset);
        if (entry && entry->readable()) applyReadAheadPreset(*entry, place, snapshot.bankCount);
    }
    // The reader reads ahead around the new place; a snapshot of the whole store holds it already,
    // and waking the reader for nothing costs the audio thread a system call at every selection.
    if (!snapshot.whole) readAhead_.wake();
}

// What readParametresFile does once its file is read, with the record read ahead: the names
// follow when another thread next takes the store lock.
void PluginPresetSession::applyReadAheadPreset(const ReadAheadPreset& entry, const Place& place, std::int32_t bankCount) {
    player_.silenceForNewProgram();
    {
        trelmon::ProgramRecord::WriteScope replacing(program_);
        // Only the words that differ: each store is a full fence on the audio thread.
        for (std::size_t w = 0; w < trelmon::kProgramRecordWords; ++w)
            if (w != kMidiChannelWord && program_.loadWord(w) != entry.record->words[w]) program_.storeWord(w, entry.record->words[w]);
        const float selection[] = {selectionValueOf(place.bank, bankCount),
                                   selectionValueOf(place.subBank, place.subBankCount),
                                   selectionValueOf(place.preset, place.presetCount)};
        for (int id = trelmon::ParamId::FichierMenu; id <= trelmon::ParamId::InstrumentMenu; ++id)
            if (entry.record->words[selectionWord(id)] == kSelectionNotInFile) program_.setParameter(id, selection[id - trelmon::ParamId::FichierMenu]);
        program_.writeText(trelmon::RecordText::Location,
                           std::string_view(entry.location.data(), ::strnlen(entry.location.data(), entry.location.size())));
    }
    loaded_.loadedFromMemory({place.bank, place.subBank, place.preset});
    readAhead_.markApplied(&entry);
    reapplyLoadedProgram();
    player_.programReplaced();
    programLoaded_.store(1, std::memory_order_relaxed);
}

void PluginPresetSession::absorbAppliedPreset() {
    readAhead_.takeApplied([this](const ReadAheadPreset& entry) {
        setNameText(location_.bankName, entry.bankName);
        setNameText(location_.subBankName, entry.subBankName);
        setNameText(location_.presetName, entry.presetName);
        location_.copyCurrentToLoaded();
        loaded_.adopt(!entry.sourceBankName.empty(), entry.sourceBankName, entry.folder);
    });
}

std::unique_ptr<ReadAheadSnapshot> PluginPresetSession::buildReadAhead(const ReadAheadSnapshot* published,
                                                                       PresetReadAhead::Pass pass) {
    if (!tree_) return nullptr;
    std::uint64_t disk = 0;
    if (!ReadAheadBuilder::readDiskGeneration(*tree_, published, pass, disk)) return nullptr;
    ReadAheadBuilder::Plan plan;
    {
        LocationLock storeLock(*this);
        plan = reader_.plan(*tree_, published, pass, storeGeneration_.load(), disk, location_, wantedPlace_);
        if (!plan.next) return nullptr;
    }
    return reader_.read(*tree_, std::move(plan), storeGeneration_, scratch_);
}

}  // namespace trelmon
