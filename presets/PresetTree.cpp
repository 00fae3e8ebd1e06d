/*
 * Keeps an in-memory tree of banks, sub-banks and presets that mirrors the folder store, plus a
 * gathered "All" bank that merges same-named sub-banks across the real banks. Each change takes
 * the in-process StoreGuard and the cross-process StoreFileLock. It calls beginChange to catch up
 * with changes from other processes and to remap the caller's indices by name. It then changes the
 * folders on disk before the tree, re-sorts (which renumbers folders to match list positions),
 * rebuilds the "All" bank, tells listeners and leaves modified markers for other instances. The
 * constructor mends interrupted work and loads the cache or scans the folders; the destructor
 * saves the cache and writes the session marker.
 */
#include "PresetTree.h"

#include <algorithm>

#include "CCPFileIO.h"
#include "FolderStore.h"
#include "PresetStoreConfig.h"
#include "StoreLock.h"
#include "StoreName.h"
#include "SupportLibrary.h"

namespace trelmon {

namespace {

// Factory banks first, then user banks, each group in byte order of the names.
bool bankOrderLess(const Bank& x, const Bank& y) {
    // When exactly one of the two is a user bank, x comes first only if x is the factory one; so a
    // factory "Zeta" sorts before a user "Alpha".
    if (x.isUserBank() != y.isUserBank()) return !x.isUserBank();
    return x.getName().compare(y.getName()) < 0;
}

}  // namespace

// Trees made without a configuration share the one process-wide configuration, which outlives
// every tree.
PresetTree::PresetTree() : PresetTree(PresetStoreConfig::processWide()) {}

PresetTree::PresetTree(const PresetStoreConfig& config)
    : config_(config), allBank_(std::make_unique<Bank>(config)), cache_(config), repair_(config) {
    // The "All" bank is made and named before construct() so that rebuildAll() has somewhere to
    // gather sub-banks.
    allBank_->setName("All");
    construct();
}

void PresetTree::construct() {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    // Held for the whole build: the many listings of the recovery and the scan then find the
    // support library in memory instead of loading it for each one.
    const SupportLibrary keptLoaded;
    // This instance takes the next number after those already running: with two running it becomes
    // instance 3, the number markOtherInstancesModified skips and reloadIfModified checks.
    instanceNumber_ = countRunningInstances() + 1;
    // Reset before loadCache(), which hands treeCode_ to the cache reader and writer.
    treeCode_ = "0000";
    // Whatever another process left half done is mended before anything is read, without waiting
    // for instance markers that nothing writes; the cache is then built from the mended folders.
    if (lock.held() && repair_.recoverInterruptedWork()) lock.noteChange();
    // Must come before loadCache(): without a session marker the cache file may be removed here,
    // and loadCache() then builds the tree from the folders instead.
    checkSessionMarker();
    loadCache();
    rebuildAll();
    // Recorded after the build so that only generations produced later, by other processes, count
    // as unseen changes.
    seenGeneration_ = lock.generation();
}

PresetTree::~PresetTree() {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    // With build false the folders are scanned and written as the cache, but the tree is not
    // replaced.
    saveCache(false);
    writeSessionMarker();
    // The "All" bank's sub-banks only point at presets owned by banks_, so they are dropped first,
    // before those presets are freed.
    allBank_->clearSubBanks();
    banks_.clear();
}

// --- Listeners -----------------------------------------------------------------------------------

void PresetTree::addListener(PresetTreeListener* listener) {
    presets::StoreGuard guard;
    listeners_.push_back(listener);
}

void PresetTree::removeListener(PresetTreeListener* listener) {
    presets::StoreGuard guard;
    auto it = std::find(listeners_.begin(), listeners_.end(), listener);
    if (it != listeners_.end()) listeners_.erase(it);
}

void PresetTree::clearLists() {
    presets::StoreGuard guard;
    clearBanks();
    clearListeners();
}

void PresetTree::clearBanks() {
    presets::StoreGuard guard;
    allBank_->clearSubBanks();
    banks_.clear();
}

void PresetTree::clearListeners() {
    presets::StoreGuard guard;
    listeners_.clear();
}

void PresetTree::notifyBanksChanged() {
    presets::StoreGuard guard;
    // Listeners are called on a copy, so one that adds or removes a listener during its callback
    // does not disturb the loop.
    const auto listeners = listeners_;
    for (auto* listener : listeners) listener->banksChanged();
}

void PresetTree::notifySubBanksChanged() {
    presets::StoreGuard guard;
    const auto listeners = listeners_;
    for (auto* listener : listeners) listener->subBanksChanged();
}

void PresetTree::notifyPresetsChanged() {
    presets::StoreGuard guard;
    const auto listeners = listeners_;
    for (auto* listener : listeners) listener->presetsChanged();
}

// --- Getters -------------------------------------------------------------------------------------

int PresetTree::getBankCount() const {
    presets::StoreGuard guard;
    return static_cast<int>(banks_.size());
}

// The extra position is the "All" bank, which always sits just after the real banks.
int PresetTree::getBankCountWithAll() const { return getBankCount() + 1; }

Bank* PresetTree::getBank(int i) const {
    presets::StoreGuard guard;
    if (i >= 0 && i < static_cast<int>(banks_.size())) return banks_[static_cast<std::size_t>(i)].get();
    // Index equal to the bank count is the "All" bank; any other out-of-range index gives nullptr.
    if (i == static_cast<int>(banks_.size())) return allBank_.get();
    return nullptr;
}

int PresetTree::findBank(std::string_view name) const {
    presets::StoreGuard guard;
    for (std::size_t i = 0; i < banks_.size(); ++i)
        if (banks_[i]->getName() == name) return static_cast<int>(i);
    return -1;
}

std::string PresetTree::getBankName(int i) const {
    presets::StoreGuard guard;
    if (i == getBankCount()) return "All";
    const Bank* bank = getBank(i);
    return bank ? bank->getName() : "Error";
}

std::string PresetTree::getSubBankName(int i, int j) const {
    presets::StoreGuard guard;
    const Bank* bank = getBank(i);
    const SubBank* subBank = bank ? bank->getSubBank(j) : nullptr;
    return subBank ? subBank->getName() : "Error";
}

std::string PresetTree::getPresetName(int i, int j, int k) const {
    presets::StoreGuard guard;
    const Preset* preset = getPresetNode(i, j, k);
    return preset ? preset->getName() : "Error";
}

int PresetTree::getSubBankCount(int i) const {
    presets::StoreGuard guard;
    const Bank* bank = getBank(i);
    return bank ? bank->getSubBankCount() : 0;
}

int PresetTree::getPresetCount(int i, int j) const {
    presets::StoreGuard guard;
    const Bank* bank = getBank(i);
    const SubBank* subBank = bank ? bank->getSubBank(j) : nullptr;
    if (subBank) return subBank->getPresetCount();
    // A missing sub-bank counts as 0 presets inside the "All" bank, and as -1 anywhere else.
    return i == getBankCount() ? 0 : -1;
}

bool PresetTree::isUserBank(int i) const {
    presets::StoreGuard guard;
    return isRealBank(i) && banks_[static_cast<std::size_t>(i)]->isUserBank();
}

Preset* PresetTree::getPresetNode(int i, int j, int k) const {
    presets::StoreGuard guard;
    const Bank* bank = getBank(i);
    const SubBank* subBank = bank ? bank->getSubBank(j) : nullptr;
    return subBank ? subBank->getPreset(k) : nullptr;
}

std::string PresetTree::bankPathOf(int bank) const {
    const Bank* node = isRealBank(bank) ? banks_[static_cast<std::size_t>(bank)].get() : nullptr;
    // For a real bank the path is built from its folder number, not its list position; any other
    // value is used as the folder number itself.
    return bankFolderPath(config_, node ? node->getFolderIndex() : bank);
}

// --- Keeping up with other processes --------------------------------------------------------------

bool PresetTree::syncWithStore(const presets::StoreFileLock& lock) {
    presets::StoreGuard guard;
    // Nothing to do when another process holds no lock for us or when no generation has passed
    // since this tree last looked.
    if (!lock.held() || lock.generation() == seenGeneration_) return false;
    seenGeneration_ = lock.generation();
    rebuildFromFolders();
    return true;
}

bool PresetTree::syncAndFind(const presets::StoreFileLock& lock, int* bank, int* subBank, int* preset) {
    // Nothing has changed elsewhere, so the caller's indices still hold.
    if (!lock.held() || lock.generation() == seenGeneration_) return true;
    // The names of the entries as this tree knows them ("All" bank included).
    const bool wasAll = bank && *bank == getBankCount();
    const Bank* bankNode = bank ? getBank(*bank) : nullptr;
    const SubBank* subBankNode = bankNode && subBank ? bankNode->getSubBank(*subBank) : nullptr;
    const Preset* presetNode = subBankNode && preset ? subBankNode->getPreset(*preset) : nullptr;
    const std::string bankName = bankNode ? bankNode->getName() : std::string();
    const std::string subBankName = subBankNode ? subBankNode->getName() : std::string();
    const std::string presetName = presetNode ? presetNode->getName() : std::string();
    syncWithStore(lock);
    if (bankNode) {
        *bank = wasAll ? getBankCount() : findBank(bankName);
        if (*bank < 0) return false;
    }
    const Bank* newBank = bankNode ? getBank(*bank) : nullptr;
    if (subBankNode) {
        *subBank = newBank ? newBank->findSubBank(subBankName) : -1;
        if (*subBank < 0) return false;
    }
    if (presetNode) {
        const SubBank* parent = newBank ? newBank->getSubBank(*subBank) : nullptr;
        *preset = parent ? parent->findPreset(presetName) : -1;
        if (*preset < 0) return false;
    }
    // Null pointers and indices that named nothing before the sync are left as they were.
    return true;
}

bool PresetTree::beginChange(presets::StoreFileLock& lock, int* bank, int* subBank, int* preset) {
    // Indices are remapped first; false means an entry the caller named no longer exists after
    // another process's change.
    if (!syncAndFind(lock, bank, subBank, preset)) return false;
    lock.noteChange();
    // Taking the generation after noteChange keeps this tree's own change from looking like
    // another process's on the next sync.
    seenGeneration_ = lock.generation();
    return true;
}

// --- Creation ------------------------------------------------------------------------------------

namespace {

// The tree's writer of a new preset's text, told the names the new entries took.
PresetTextWriter textWithNames(const PresetTree::NewPresetText& text, const std::string& bank,
                               const std::string& subBank, const std::string& preset) {
    // Without a text function the writer is empty, and the new preset's text stays empty.
    if (!text) return {};
    // The lambda captures by reference, so the text function and the three names must outlive
    // every call of the writer; the callers keep them as locals for the whole creation.
    return [&text, &bank, &subBank, &preset](CCPFileIO& file) {
        return text(file, PresetTree::NewEntryNames{bank, subBank, preset});
    };
}

}  // namespace

int PresetTree::createPreset(std::string& presetName, int bank, int subBank, const NewPresetText& text) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock, &bank, &subBank)) return -1;
    if (!isRealBank(bank)) return -1;
    Bank* owner = banks_[static_cast<std::size_t>(bank)].get();
    SubBank* parent = owner->getSubBank(subBank);
    if (!parent) return -1;
    std::vector<std::string> siblings;
    for (int k = 0; k < parent->getPresetCount(); ++k) siblings.push_back(parent->getPreset(k)->getName());
    // The name is made unique only among presets of the same sub-bank; the same name may exist in
    // other sub-banks.
    const std::string name = uniqueStoreName(presetName, siblings);
    auto preset = std::make_unique<Preset>(false);
    preset->setName(name);
    const std::string bankPath = bankPathOf(bank);
    // With createFolder true the preset's folder is written whole before the preset enters the
    // list; on failure nothing is added and presetName keeps the caller's value.
    if (const int result = parent->addPreset(std::move(preset), bankPath, parent->getIndex(), true,
                                             textWithNames(text, owner->getName(), parent->getName(), name));
        result != 0)
        return result;
    // The caller learns the name actually taken, which may differ from the one asked for.
    presetName = name;
    // Sorting renumbers the preset folders so folder numbers equal list positions again.
    parent->sortPresets(bankPath, parent->getIndex());
    refreshAll();
    notifyPresetsChanged();
    markOtherInstancesModified();
    return 0;
}

int PresetTree::createSubBank(std::string& subBankName, std::string& presetName, int bank, const NewPresetText& text) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock, &bank)) return -1;
    if (!isRealBank(bank)) return -1;
    Bank* owner = banks_[static_cast<std::size_t>(bank)].get();
    std::vector<std::string> siblings;
    for (int j = 0; j < owner->getSubBankCount(); ++j) siblings.push_back(owner->getSubBank(j)->getName());
    const std::string name = uniqueStoreName(subBankName, siblings);
    // A new sub-bank holds no presets yet, so the first preset's name is checked against an empty
    // list.
    const std::string firstPreset = uniqueStoreName(presetName, {});
    auto subBank = std::make_unique<SubBank>(config_);
    subBank->setName(name);
    auto preset = std::make_unique<Preset>(false);
    preset->setName(firstPreset);
    const std::string bankPath = bankPathOf(bank);
    // Added in memory only, at folder number -1; its folder is written later as part of the
    // sub-bank's folder.
    subBank->addPreset(std::move(preset), bankPath, -1, false);
    // The sub-bank's folder joins the store with its preset and that preset's text inside.
    if (const int result = owner->addSubBank(std::move(subBank), bankPath, true,
                                             textWithNames(text, owner->getName(), name, firstPreset));
        result != 0)
        return result;
    subBankName = name;
    presetName = firstPreset;
    owner->sortSubBanks(bankPath);
    refreshAll();
    notifyPresetsChanged();
    notifySubBanksChanged();
    markOtherInstancesModified();
    return 0;
}

int PresetTree::createBank(std::string& bankName, std::string& subBankName, std::string& presetName,
                           const NewPresetText& text) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock)) return -1;
    std::vector<std::string> siblings;
    for (const auto& bank : banks_) siblings.push_back(bank->getName());
    const std::string name = uniqueStoreName(bankName, siblings);
    const std::string firstSubBank = uniqueStoreName(subBankName, {});
    const std::string firstPreset = uniqueStoreName(presetName, {});
    auto bank = std::make_unique<Bank>(config_);
    bank->setName(name);
    bank->setUserBank(true);
    auto subBank = std::make_unique<SubBank>(config_);
    subBank->setName(firstSubBank);
    auto preset = std::make_unique<Preset>(false);
    preset->setName(firstPreset);
    // Empty paths and createFolder false: nothing reaches disk until addBank writes the whole bank
    // folder at once.
    subBank->addPreset(std::move(preset), std::string(), -1, false);
    bank->addSubBank(std::move(subBank), std::string(), false);
    // The bank's folder joins the store with its sub-bank, its preset and that preset's text.
    if (const int result = addBank(std::move(bank), true, false, textWithNames(text, name, firstSubBank, firstPreset));
        result != 0)
        return result;
    bankName = name;
    subBankName = firstSubBank;
    presetName = firstPreset;
    sortBanks();
    refreshAll();
    notifyPresetsChanged();
    notifySubBanksChanged();
    notifyBanksChanged();
    markOtherInstancesModified();
    return 0;
}

int PresetTree::addBank(std::unique_ptr<Bank> bank, bool createFolder, bool keepFolderIndex,
                        const PresetTextWriter& text) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!bank || !beginChange(lock)) return -1;
    // The new number is past both the list length and every folder number in use: with folder
    // numbers 0, 1 and 4 it is max(3, 5) = 5.
    int number = static_cast<int>(banks_.size());
    for (const auto& existing : banks_) number = std::max(number, existing->getFolderIndex() + 1);
    // An imported bank already has a folder from saveBankToStore, so it keeps that folder's
    // number.
    if (keepFolderIndex) number = bank->getFolderIndex();
    if (createFolder) {
        // When the folder cannot be made, the bank is not added and the error is returned.
        if (const int result = createBankFolder(*bank, number, text); result != 0) return result;
    }
    bank->setFolderIndex(number);
    banks_.push_back(std::move(bank));
    return 0;
}

int PresetTree::createBankFolder(const Bank& bank, int n, const PresetTextWriter& text) {
    // fillNewFolder fills a folder outside the store, and only the finished "P" folder joins the
    // store.
    return createFolderAtomically(config_, config_.storeRoot(), folderName('P', n),
                                  [&](const std::string& folder) { return bank.fillNewFolder(folder, text); });
}

// --- Renames -------------------------------------------------------------------------------------

int PresetTree::writeBankNameFile(const std::string& name, int bank) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock, &bank)) return -1;
    if (!isRealBank(bank)) return -1;
    const bool factory = !banks_[static_cast<std::size_t>(bank)]->isUserBank();
    // A factory bank's name file carries " FACTORY" after the name: "Pads" is stored as "Pads
    // FACTORY".
    return writeNameFile(config_, bankPathOf(bank) + "\\" + kBankNameFile, "wb", factory ? name + " FACTORY" : name,
                         true);
}

int PresetTree::writeSubBankNameFile(const std::string& name, int bank, int subBank) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock, &bank, &subBank)) return -1;
    const SubBank* node = isRealBank(bank) ? banks_[static_cast<std::size_t>(bank)]->getSubBank(subBank) : nullptr;
    if (!node) return -1;
    // The path uses the sub-bank's folder number, which may differ from its list position.
    return writeNameFile(config_, subBankFolderPath(bankPathOf(bank), node->getIndex()) + "\\" + kSubBankNameFile,
                         "wb", name, true);
}

int PresetTree::writePresetNameFile(const std::string& name, int bank, int subBank, int preset) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock, &bank, &subBank, &preset)) return -1;
    const SubBank* parent = isRealBank(bank) ? banks_[static_cast<std::size_t>(bank)]->getSubBank(subBank) : nullptr;
    const Preset* node = parent ? parent->getPreset(preset) : nullptr;
    if (!node) return -1;
    return writeNameFile(config_,
                         presetFolderPath(bankPathOf(bank), parent->getIndex(), node->getIndex()) + "\\" +
                             kPresetNameFile,
                         "wb", name, true);
}

int PresetTree::renameBank(const std::string& name, int bank) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock, &bank)) return -1;
    if (!isRealBank(bank) || !isValidStoreName(name)) return -1;
    Bank* node = banks_[static_cast<std::size_t>(bank)].get();
    const std::string previous = node->getName();
    // The node is renamed in memory before the write; the write's own beginChange finds the
    // generation already seen and leaves the index alone.
    if (node->setName(name) != 0) return -1;
    // A name the disk did not take is no rename: the tree keeps what the store holds.
    if (writeBankNameFile(name, bank) != 0) {
        node->setName(previous);
        return -1;
    }
    // A new name can change the order, so banks are re-sorted, which also renumbers their folders.
    sortBanks();
    refreshAll();
    notifyBanksChanged();
    markOtherInstancesModified();
    return 0;
}

int PresetTree::renameSubBank(const std::string& name, int bank, int subBank) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock, &bank, &subBank)) return -1;
    if (!isRealBank(bank) || !isValidStoreName(name)) return -1;
    Bank* owner = banks_[static_cast<std::size_t>(bank)].get();
    SubBank* node = owner->getSubBank(subBank);
    if (!node) return -1;
    const std::string previous = node->getName();
    if (node->setName(name) != 0) return -1;
    if (writeSubBankNameFile(name, bank, subBank) != 0) {
        node->setName(previous);
        return -1;
    }
    owner->sortSubBanks(bankPathOf(bank));
    refreshAll();
    notifySubBanksChanged();
    markOtherInstancesModified();
    return 0;
}

int PresetTree::renamePreset(const std::string& name, int bank, int subBank, int preset) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock, &bank, &subBank, &preset)) return -1;
    if (!isRealBank(bank) || !isValidStoreName(name)) return -1;
    SubBank* parent = banks_[static_cast<std::size_t>(bank)]->getSubBank(subBank);
    Preset* node = parent ? parent->getPreset(preset) : nullptr;
    if (!node) return -1;
    const std::string previous = node->getName();
    if (node->setName(name) != 0) return -1;
    if (writePresetNameFile(name, bank, subBank, preset) != 0) {
        node->setName(previous);
        return -1;
    }
    parent->sortPresets(bankPathOf(bank), parent->getIndex());
    refreshAll();
    notifyPresetsChanged();
    markOtherInstancesModified();
    return 0;
}

// --- Deletes -------------------------------------------------------------------------------------

int PresetTree::removeBankFolder(int bank) {
    presets::StoreGuard guard;
    // -21 marks a position that is not a real bank, such as the "All" bank's.
    if (!isRealBank(bank)) return -21;
    // The whole bank leaves in one step, never a bank folder without its name file.
    return removeFolderAtomically(config_, config_.storeRoot(),
                                  folderName('P', banks_[static_cast<std::size_t>(bank)]->getFolderIndex()));
}

int PresetTree::deleteBank(int bank) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock, &bank)) return -1;
    if (isRealBank(bank)) {
        if (removeBankFolder(bank) == 0) {
            banks_.erase(banks_.begin() + bank);
        } else {
            // Part of the bank may be gone: the folders say what is left.
            rebuildFromFolders();
        }
    }
    // Sorting renumbers the remaining bank folders so numbers follow list positions again.
    sortBanks();
    refreshAll();
    notifyBanksChanged();
    markOtherInstancesModified();
    // Answers 0 even when the folder could not be removed; the tree then shows what the rescan
    // found.
    return 0;
}

int PresetTree::deleteSubBank(int bank, int subBank) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock, &bank, &subBank)) return -1;
    if (!isRealBank(bank)) return -1;
    Bank* owner = banks_[static_cast<std::size_t>(bank)].get();
    const std::string bankPath = bankPathOf(bank);
    if (owner->removeSubBank(subBank, bankPath) == 0)
        owner->sortSubBanks(bankPath);
    else
        rebuildFromFolders();
    refreshAll();
    notifySubBanksChanged();
    markOtherInstancesModified();
    return 0;
}

int PresetTree::deletePreset(int bank, int subBank, int preset) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock, &bank, &subBank, &preset)) return -1;
    // Unlike the other deletes, a position that names no real bank or sub-bank gives 0 here, not
    // -1.
    if (!isRealBank(bank)) return 0;
    SubBank* parent = banks_[static_cast<std::size_t>(bank)]->getSubBank(subBank);
    if (!parent) return 0;
    const std::string bankPath = bankPathOf(bank);
    if (parent->removePreset(preset, bankPath, parent->getIndex()) == 0)
        parent->sortPresets(bankPath, parent->getIndex());
    else
        rebuildFromFolders();
    refreshAll();
    notifyPresetsChanged();
    markOtherInstancesModified();
    return 0;
}

// --- Sorting and the "All" bank ---------------------------------------------------------------------

void PresetTree::sortBanks() {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock)) return;
    // A stable sort keeps banks that compare equal in their current order.
    std::stable_sort(banks_.begin(), banks_.end(),
                     [](const std::unique_ptr<Bank>& x, const std::unique_ptr<Bank>& y) { return bankOrderLess(*x, *y); });
    renumberBankFolders();
    refreshAll();
}

// Folder numbers are copied out, renumbered on disk through pointers into that copy, and then
// written back in the same order as banks_.
int PresetTree::renumberBankFolders() {
    std::vector<int> numbers;
    for (const auto& bank : banks_) numbers.push_back(bank->getFolderIndex());
    std::vector<int*> indices;
    for (int& number : numbers) indices.push_back(&number);
    renumberFolders(config_, config_.storeRoot(), 'P', indices);
    for (std::size_t i = 0; i < banks_.size(); ++i) banks_[i]->setFolderIndex(numbers[i]);
    return 0;
}

int PresetTree::refreshAll() {
    presets::StoreGuard guard;
    // rebuildAll only appends, so the gathered sub-banks are cleared first to avoid duplicates.
    allBank_->clearSubBanks();
    return rebuildAll();
}

int PresetTree::rebuildAll() {
    presets::StoreGuard guard;
    for (int i = 0; i < getBankCount(); ++i)
        if (const int result = addBankToAll(i); result != 0) return result;
    return 0;
}

int PresetTree::addBankToAll(int i) {
    if (!isRealBank(i)) return -1;
    Bank* bank = banks_[static_cast<std::size_t>(i)].get();
    for (int j = 0; j < bank->getSubBankCount(); ++j) {
        SubBank* subBank = bank->getSubBank(j);
        // Sub-banks are merged by name: if two banks each hold "Leads", one "All" sub-bank lists
        // the presets of both.
        int found = allBank_->findSubBank(subBank->getName());
        if (found < 0) {
            auto gathered = std::make_unique<SubBank>(config_, false);
            gathered->setName(subBank->getName());
            // The gathered sub-bank owns nothing and gets no folder, so no path is given.
            allBank_->addSubBank(std::move(gathered), std::string(), false);
            found = allBank_->getSubBankCount() - 1;
        }
        linkPresetsToAll(i, j, *subBank, *allBank_->getSubBank(found));
    }
    return 0;
}

void PresetTree::linkPresetsToAll(int i, int j, SubBank& subBank, SubBank& allSubBank) {
    for (int k = 0; k < subBank.getPresetCount(); ++k) {
        Preset* preset = subBank.getPreset(k);
        // The source is what lets an "All" entry find its real folder for export and for the text
        // files.
        preset->setSource(i, j, k);
        allSubBank.addPresetReference(preset);
    }
}

// --- Preset text files ---------------------------------------------------------------------------

std::unique_ptr<CCPFileIO> PresetTree::openParametres(int bank, int subBank, int preset, const char* mode) {
    presets::StoreGuard guard;
    // Negative positions never name a folder.
    if (bank < 0 || subBank < 0 || preset < 0) return nullptr;
    // A write is a change of the store; a read takes no lock between processes, it may run on
    // the audio thread, and a file is always either its old or its new text.
    if (mode[0] == 'w') {
        presets::StoreFileLock lock(config_);
        if (!beginChange(lock, &bank, &subBank, &preset)) return nullptr;
    }
    // When the positions name no node, the raw indices are used as folder numbers.
    int m = subBank;
    int k = preset;
    if (isRealBank(bank)) {
        const SubBank* parent = banks_[static_cast<std::size_t>(bank)]->getSubBank(subBank);
        const Preset* node = parent ? parent->getPreset(preset) : nullptr;
        if (node) {
            m = parent->getIndex();
            k = node->getIndex();
        }
    }
    auto io = createFileIO(config_);
    // nullptr when the file cannot be opened.
    if (io->openInInstallDir(presetFolderPath(bankPathOf(bank), m, k) + "\\" + kParametresFile, mode) != 0)
        return nullptr;
    return io;
}

std::string PresetTree::parametresPath(int bank, int subBank, int preset) const {
    presets::StoreGuard guard;
    if (!isRealBank(bank)) return {};
    const std::string folder = presetFolderOf(bank, subBank, preset);
    return folder.empty() ? folder : folder + "\\" + kParametresFile;
}

std::string PresetTree::presetFolderOf(int i, int j, int k) const {
    const Preset* node = getPresetNode(i, j, k);
    if (!node) return {};
    // An "All" entry is redirected to the bank, sub-bank and preset it was linked from.
    if (i == getBankCount()) {
        i = node->getSourceBank();
        j = node->getSourceSubBank();
        k = node->getSourcePreset();
    }
    const SubBank* parent = isRealBank(i) ? banks_[static_cast<std::size_t>(i)]->getSubBank(j) : nullptr;
    const Preset* owned = parent ? parent->getPreset(k) : nullptr;
    // An "All" entry whose source indices no longer lead back to it names no folder.
    if (owned != node) return {};
    return presetFolderPath(bankPathOf(i), parent->getIndex(), owned->getIndex());
}

FolderIdentity PresetTree::presetFolderIdentity(int i, int j, int k) const {
    presets::StoreGuard guard;
    const std::string folder = presetFolderOf(i, j, k);
    if (folder.empty()) return {};
    // One identity is asked for one path; an entry with no folder gives a default identity.
    return createFileIO(config_)->getFolderIdentities({folder}).front();
}

bool PresetTree::findPresetByFolder(const FolderIdentity& folder, bool inAllBank, int& i, int& j, int& k) const {
    presets::StoreGuard guard;
    if (!folder.known()) return false;
    // Most often the preset is where it was.
    if (((i == getBankCount()) == inAllBank) && presetFolderIdentity(i, j, k) == folder) return true;
    struct Place {
        int bank, subBank, preset;
    };
    std::vector<Place> places;
    std::vector<std::string> paths;
    // The search covers either the "All" bank only or the real banks only, never both.
    const int firstBank = inAllBank ? getBankCount() : 0;
    const int endBank = inAllBank ? getBankCountWithAll() : getBankCount();
    for (int bank = firstBank; bank < endBank; ++bank)
        for (int subBank = 0; subBank < getSubBankCount(bank); ++subBank)
            for (int preset = 0; preset < getPresetCount(bank, subBank); ++preset) {
                std::string path = presetFolderOf(bank, subBank, preset);
                if (path.empty()) continue;
                places.push_back({bank, subBank, preset});
                paths.push_back(std::move(path));
            }
    // All identities are fetched in one call; the loop is bounded by both lists, so a short answer
    // cannot overrun.
    const std::vector<FolderIdentity> identities = createFileIO(config_)->getFolderIdentities(paths);
    for (std::size_t n = 0; n < identities.size() && n < places.size(); ++n) {
        if (identities[n] != folder) continue;
        i = places[n].bank;
        j = places[n].subBank;
        k = places[n].preset;
        return true;
    }
    return false;
}

std::unique_ptr<CCPFileIO> PresetTree::openParametresForWrite(int bank, int subBank, int preset) {
    return openParametres(bank, subBank, preset, "wb");
}

std::unique_ptr<CCPFileIO> PresetTree::openParametresForRead(int bank, int subBank, int preset) {
    return openParametres(bank, subBank, preset, "rt");
}

// --- Bank files ------------------------------------------------------------------------------------

bool PresetTree::canExport(int mode, int bank, int subBank, int preset) const {
    presets::StoreGuard guard;
    // Modes: 0 a whole bank, 1 a sub-bank, 2 a preset.
    if (mode < 0 || mode > 2) return false;
    if (isRealBank(bank)) return true;
    // From the "All" bank only a single existing preset can be exported.
    return bank == getBankCount() && mode == 2 && getPresetNode(bank, subBank, preset) != nullptr;
}

int PresetTree::exportBank(CCPFileIO& file, int mode, int bank, int subBank, int preset) {
    presets::StoreGuard guard;
    // An unknown mode writes nothing and still answers 0.
    if (mode < 0 || mode > 2) return 0;
    presets::StoreFileLock lock(config_);
    // The sub-bank index is remapped only from mode 1 on, and the preset index only in mode 2.
    if (!syncAndFind(lock, &bank, mode >= 1 ? &subBank : nullptr, mode == 2 ? &preset : nullptr)) {
        // The partly written file is dropped whenever nothing correct can be written.
        file.discardFile();
        return -1;
    }
    if (bank == getBankCount()) {
        // The "All" bank has no folder: a preset is exported from where it lives; a gathered
        // sub-bank or the whole "All" bank is no bank of the store and is refused.
        const Preset* node = mode == 2 ? getPresetNode(bank, subBank, preset) : nullptr;
        if (!node) {
            file.discardFile();
            return -1;
        }
        bank = node->getSourceBank();
        subBank = node->getSourceSubBank();
        preset = node->getSourcePreset();
    }
    int n = bank;
    int m = subBank;
    int k = preset;
    // List positions become folder numbers; a position that names no node is passed on unchanged.
    if (isRealBank(bank)) {
        const Bank* owner = banks_[static_cast<std::size_t>(bank)].get();
        n = owner->getFolderIndex();
        if (const SubBank* parent = owner->getSubBank(subBank)) {
            m = parent->getIndex();
            if (const Preset* node = parent->getPreset(preset)) k = node->getIndex();
        }
    }
    // A throw-away bank reads the folders and writes the file, leaving the tree untouched.
    Bank temporary(config_);
    const int result = temporary.exportBankFile(file, mode, config_.storeRoot(), n, m, k);
    if (result != 0) file.discardFile();
    return result;
}

int PresetTree::importBank(CCPFileIO& file, std::string* importedName) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    if (!beginChange(lock)) return -1;
    auto bank = std::make_unique<Bank>(config_);
    // A file that cannot be read shows the box and leaves both the store and the tree unchanged.
    if (const int result = bank->readBankRecords(file); result != 0) {
        Bank::showImportFailed();
        return result;
    }
    // The unique name goes into the new folder's name file at once, so an import cut short
    // never leaves two banks of one name.
    std::string name = bank->getName();
    // Suffixes are tried from counter 0, always on the file's own name, until no bank has that
    // name.
    for (int counter = 0; findBank(name) >= 0; ++counter) name = nameWithCounter(bank->getName(), counter);
    bank->setName(name);
    // saveBankToStore writes the new folder and sets the bank's folder index, which addBank then
    // keeps.
    if (const int result = bank->saveBankToStore(); result != 0) {
        Bank::showImportNotStored(name);
        return result;
    }
    if (const int result = addBank(std::move(bank), false, true); result != 0) return result;
    // Before sorting, the new bank is the last in the list; the result of this write is not
    // checked.
    writeBankNameFile(name, getBankCount() - 1);
    // sortBanks also rebuilds the "All" bank, so no separate refreshAll is needed.
    sortBanks();
    notifyBanksChanged();
    markOtherInstancesModified();
    if (importedName) *importedName = name;
    return 0;
}

// --- Cache and markers -------------------------------------------------------------------------------

int PresetTree::countRunningInstances() {
    presets::StoreGuard guard;
    return cache_.countRunningInstances();
}

void PresetTree::checkSessionMarker() {
    presets::StoreGuard guard;
    // The destructor writes this marker, so one found here is removed and the cache is trusted.
    if (cache_.hasSessionMarker()) {
        cache_.removeSessionMarker();
        return;
    }
    // Without a marker the cache is removed, and loadCache then rebuilds it from the folders.
    if (repair_.rebuildNeeded() || cache_.exists()) cache_.remove();
}

int PresetTree::loadCache() {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    // When a repair is pending or there is no cache, the folders are scanned and become both cache
    // and tree.
    if (repair_.rebuildNeeded() || !cache_.exists()) return saveCache(true);
    std::vector<std::unique_ptr<Bank>> banks;
    // A cache that cannot be opened or is damaged is rebuilt from the folders.
    if (cache_.readFile(banks, treeCode_) != 0) return saveCache(true);
    replaceBanks(std::move(banks));
    return 0;
}

int PresetTree::saveCache(bool build) {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    std::vector<std::unique_ptr<Bank>> banks;
    const int scanned = cache_.scanFolders(banks);
    const int written = cache_.write(banks, treeCode_);
    // The tree is built from the folders even when the cache cannot be written.
    if (build) replaceBanks(std::move(banks));
    // A scan error is answered before a write error; the write's result only shows when the scan
    // succeeded.
    return scanned != 0 ? scanned : written;
}

int PresetTree::readTree(CCPFileIO& file) {
    presets::StoreGuard guard;
    std::vector<std::unique_ptr<Bank>> banks;
    const int result = cache_.read(file, banks, treeCode_);
    // The tree is replaced and the "All" bank rebuilt only when the whole read succeeded.
    if (result == 0) {
        replaceBanks(std::move(banks));
        rebuildAll();
    }
    return result;
}

void PresetTree::replaceBanks(std::vector<std::unique_ptr<Bank>> banks) {
    // Banks are appended, so callers start from an empty banks_.
    for (auto& bank : banks) banks_.push_back(std::move(bank));
}

void PresetTree::rebuildFromFolders() {
    presets::StoreGuard guard;
    std::vector<std::unique_ptr<Bank>> banks;
    cache_.scanFolders(banks);
    // The old banks stay alive in held until the function ends, after the "All" bank has dropped
    // its pointers into them.
    std::vector<std::unique_ptr<Bank>> held = std::move(banks_);
    banks_.clear();
    replaceBanks(std::move(banks));
    refreshAll();  // the "All" bank lets go of the held presets before they are freed
    notifyBanksChanged();
    notifySubBanksChanged();
    notifyPresetsChanged();
}

void PresetTree::writeSessionMarker() {
    presets::StoreGuard guard;
    cache_.writeSessionMarker();
}

void PresetTree::markOtherInstancesModified() {
    presets::StoreGuard guard;
    const int count = cache_.countRunningInstances();
    // A count of 1 is this instance alone; otherwise every other instance number from 1 to count
    // gets a marker.
    if (count == 1) return;
    for (int i = 1; i <= count; ++i)
        if (i != instanceNumber_) cache_.createModifiedMarker(i);
}

bool PresetTree::hasModifiedMarker(int n) {
    presets::StoreGuard guard;
    return cache_.hasModifiedMarker(n);
}

void PresetTree::createModifiedMarker(int n) {
    presets::StoreGuard guard;
    cache_.createModifiedMarker(n);
}

void PresetTree::deleteModifiedMarker(int n) {
    presets::StoreGuard guard;
    cache_.deleteModifiedMarker(n);
}

int PresetTree::reloadIfModified() {
    presets::StoreGuard guard;
    // Guards against a listener notified below calling back into the reload.
    if (reloadBusy_) return 0;
    // Another process's change shows in the store's change count; the modified markers still
    // count where instances keep "running" files. A store busy in another process is looked at
    // again on a later pass rather than waited for.
    presets::StoreFileLock lock(config_, presets::StoreFileLock::Wait::Try);
    // A store held by another process is skipped now and looked at again on a later call.
    if (lock.busy()) return 0;
    const bool changedElsewhere = lock.held() && lock.generation() != seenGeneration_;
    // A modified marker counts only while more than one instance is running.
    const bool marked = cache_.countRunningInstances() > 1 && cache_.hasModifiedMarker(instanceNumber_);
    if (!changedElsewhere && !marked) return 0;
    if (!changedElsewhere && !cache_.exists()) return 0;  // the marker stays
    reloadBusy_ = true;
    // The old cache goes first; the scan below writes a new one.
    cache_.remove();
    // The folders as the other processes left them become the cache and the tree.
    std::vector<std::unique_ptr<Bank>> banks;
    cache_.scanFolders(banks);
    cache_.write(banks, treeCode_);
    std::vector<std::unique_ptr<Bank>> held = std::move(banks_);
    banks_.clear();
    replaceBanks(std::move(banks));
    if (lock.held()) seenGeneration_ = lock.generation();
    // The marker is removed only after the tree has been rebuilt from the folders.
    if (marked) cache_.deleteModifiedMarker(instanceNumber_);
    refreshAll();
    notifyBanksChanged();
    notifySubBanksChanged();
    notifyPresetsChanged();
    // The old banks are freed only after the "All" bank was rebuilt on the new ones and listeners
    // were told.
    held.clear();
    reloadBusy_ = false;
    return 0;
}

// --- Self-repair -----------------------------------------------------------------------------------

int PresetTree::repairRoot() {
    presets::StoreGuard guard;
    presets::StoreFileLock lock(config_);
    // Answers 0 whether or not the repair ran.
    if (!beginChange(lock)) return 0;
    repair_.repairRoot();
    // The tree in memory must not point at folders the repair moved.
    if (repair_.rebuildNeeded()) rebuildFromFolders();
    return 0;
}

int PresetTree::repairBankFolder(int n) {
    presets::StoreGuard guard;
    // Runs under the in-process guard only, without taking the cross-process lock or resyncing the
    // tree.
    repair_.repairBankFolder(n);
    return 0;
}

int PresetTree::repairSubBankFolder(int n, int m) {
    presets::StoreGuard guard;
    repair_.repairSubBankFolder(n, m);
    return 0;
}

int PresetTree::cleanPresetFolder(int n, int m, int k) {
    presets::StoreGuard guard;
    return repair_.cleanPresetFolder(n, m, k);
}

}  // namespace trelmon
