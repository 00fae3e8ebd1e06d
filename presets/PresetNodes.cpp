/*
 * Holds the in-memory tree of banks, sub-banks and presets, and keeps each node's folder number in
 * step with the folder store. A Bank owns its SubBanks through unique_ptr; a SubBank holds raw
 * Preset pointers and deletes them only when built as owning; a Preset owns its parameters and
 * attributes. Adding a node picks a folder number, creates the folder atomically and only then
 * joins the list. Removal deletes the folder first and only then drops the node, and sorting
 * reorders by name and then renumbers the folders. New sub-bank folders are filled recursively by
 * fillNewFolder inside the work folder.
 */
#include "PresetNodes.h"

#include <algorithm>
#include <cstring>

#include "CCPFileIO.h"
#include "FolderStore.h"
#include "PresetStoreConfig.h"
#include "StoreLock.h"
#include "StoreName.h"

namespace trelmon {

namespace {

int checkedSet(std::string& target, std::string_view text) {
    // Text longer than kMaxNameLength is refused with -1, and the target keeps its old value.
    if (text.size() > kMaxNameLength) return -1;
    target = std::string(text);
    return 0;
}

// A new node's folder number: its list position, unless a node of the list still keeps a higher
// number after a failed renumbering, in which case the number after the highest.
template <typename Items, typename IndexOf>
int nextFolderNumber(const Items& items, IndexOf indexOf) {
    int next = static_cast<int>(items.size());
    // Folder numbers 0, 1 and 4 in a list of three give max(3, 5) = 5, so a new folder never takes
    // a number still in use.
    for (const auto& item : items) next = std::max(next, indexOf(item) + 1);
    return next;
}

bool nameLess(const std::string& a, const std::string& b) { return a.compare(b) < 0; }

// A new preset folder's content: its name file and its text, both there before the folder joins
// the store, so that no crash can leave a listed preset without its sound.
int fillPresetFolder(const PresetStoreConfig& config, const std::string& folder, const std::string& name,
                     const PresetTextWriter& text) {
    if (const int result = writeNameFile(config, folder + "\\" + kPresetNameFile, "w", name, false); result != 0)
        return result;
    const std::string textPath = folder + "\\" + kParametresFile;
    // Without a writer, the preset still gets an empty Parametres file.
    if (!text) return writeNameFile(config, textPath, "w", "", false);
    auto io = createFileIO(config);
    if (const int result = io->openInInstallDir(textPath, "wb"); result != 0) return result;
    const int written = text(*io);
    const int closed = io->close();
    // The writer's error is reported in preference to the close error.
    return written != 0 ? written : closed;
}

}  // namespace

// --- PresetParam -------------------------------------------------------------------------------

int PresetParam::setName(const char* text) { return text ? setName(std::string_view(text)) : -1; }
// A null text is refused with -1, and the value stays unchanged.
int PresetParam::setValue(const char* text) { return text ? setValue(std::string_view(text)) : -1; }
int PresetParam::setName(std::string_view text) { return checkedSet(name_, text); }
int PresetParam::setValue(std::string_view text) { return checkedSet(value_, text); }

// --- Preset ------------------------------------------------------------------------------------

Preset::Preset(bool withParameterList) : hasParams_(withParameterList) {}

int Preset::setName(std::string_view name) { return checkedSet(name_, name); }

const PresetParam* Preset::getParam(int i) const {
    if (i < 0 || i >= getParamCount()) return nullptr;
    return params_[static_cast<std::size_t>(i)].get();
}

void Preset::addParam(std::unique_ptr<PresetParam> param) {
    // When the preset was built without a parameter list, or the pointer is null, the parameter is
    // dropped and destroyed along with its unique_ptr.
    if (hasParams_ && param) params_.push_back(std::move(param));
}

const PresetParam* Preset::getAttribute(int i) const {
    if (i < 0 || i >= getAttributeCount()) return nullptr;
    return attributes_[static_cast<std::size_t>(i)].get();
}

bool Preset::hasAttribute(std::string_view name) const {
    for (const auto& attribute : attributes_)
        if (attribute->getName() == name) return true;
    return false;
}

void Preset::addAttribute(std::unique_ptr<PresetParam> pair) {
    if (pair) attributes_.push_back(std::move(pair));
}

int Preset::parseAttribute(std::string_view text) {
    const std::size_t equals = text.find('=');
    // Text without '=' is rejected with -1.
    if (equals == std::string_view::npos) return -1;
    // Only the first '=' splits: "a=b=c" gives name "a" and value "b=c".
    const std::string_view name = text.substr(0, equals);
    // A name already present keeps its first value; the later pair is ignored and still reports
    // success.
    if (hasAttribute(name)) return 0;
    auto pair = std::make_unique<PresetParam>();
    pair->assignName(name);
    pair->assignValue(text.substr(equals + 1));
    attributes_.push_back(std::move(pair));
    return 0;
}

// Records the bank, sub-bank and preset this preset came from; the numbers are not checked here.
void Preset::setSource(int bank, int subBank, int preset) {
    sourceBank_ = bank;
    sourceSubBank_ = subBank;
    sourcePreset_ = preset;
}

// --- SubBank -----------------------------------------------------------------------------------

SubBank::SubBank(const PresetStoreConfig& config, bool ownsPresets) : config_(config), owns_(ownsPresets) {}

SubBank::~SubBank() {
    // Presets are deleted only when the sub-bank was built as owning.
    if (owns_)
        for (Preset* preset : presets_) delete preset;
}

int SubBank::setName(std::string_view name) { return checkedSet(name_, name); }

Preset* SubBank::getPreset(int i) const {
    if (i < 0 || i >= getPresetCount()) return nullptr;
    return presets_[static_cast<std::size_t>(i)];
}

int SubBank::findPreset(std::string_view name) const {
    for (std::size_t i = 0; i < presets_.size(); ++i)
        if (presets_[i]->getName() == name) return static_cast<int>(i);
    return -1;
}

int SubBank::addPreset(std::unique_ptr<Preset> preset, const std::string& bankPath, int subBankFolder,
                       bool createFolder, const PresetTextWriter& text) {
    if (!preset) return -1;
    // The number is chosen before the folder exists and is stored in the preset only once the
    // folder is made. A failure destroys the preset and leaves the list as it was.
    const int number = nextFolderNumber(presets_, [](const Preset* p) { return p->getIndex(); });
    if (createFolder) {
        if (const int result = createPresetFolder(preset->getName(), bankPath, subBankFolder, number, text); result != 0)
            return result;
    }
    preset->setIndex(number);
    presets_.push_back(preset.release());
    return 0;
}

void SubBank::addPresetReference(Preset* preset) {
    if (preset) presets_.push_back(preset);
}

// No number is chosen and no folder is made, so the preset keeps whatever index it already holds.
void SubBank::addScannedPreset(std::unique_ptr<Preset> preset) {
    if (preset) presets_.push_back(preset.release());
}

int SubBank::removePreset(int k, const std::string& bankPath, int subBankFolder) {
    // An out-of-range position does nothing and reports 0.
    if (k < 0 || k >= getPresetCount()) return 0;
    Preset* preset = presets_[static_cast<std::size_t>(k)];
    const int result = deletePresetFolder(bankPath, subBankFolder, preset->getIndex());
    // The folder goes first. If its removal fails, the preset stays in the list, so memory still
    // matches the disk.
    if (result != 0) return result;
    presets_.erase(presets_.begin() + k);
    if (owns_) delete preset;
    return 0;
}

void SubBank::sortPresets(const std::string& bankPath, int subBankFolder) {
    // The sort is stable and compares bytes, so equal names keep their relative order.
    std::stable_sort(presets_.begin(), presets_.end(),
                     [](const Preset* a, const Preset* b) { return nameLess(a->getName(), b->getName()); });
    renumberPresetFolders(bankPath, subBankFolder);
}

int SubBank::renumberPresetFolders(const std::string& bankPath, int subBankFolder) {
    // The numbers are copied out so that renumberFolders can update them through pointers. The
    // vector is filled completely before any pointer into it is taken, so no pointer is
    // invalidated by growth.
    std::vector<int> numbers;
    for (const Preset* preset : presets_) numbers.push_back(preset->getIndex());
    std::vector<int*> indices;
    for (int& number : numbers) indices.push_back(&number);
    renumberFolders(config_, subBankFolderPath(bankPath, subBankFolder), 'I', indices);
    // Each preset gets its new number, or keeps its old one when its folder could not be renamed;
    // the result is 0 in every case.
    for (std::size_t i = 0; i < presets_.size(); ++i) presets_[i]->setIndex(numbers[i]);
    return 0;
}

int SubBank::createPresetFolder(const std::string& name, const std::string& bankPath, int m, int k,
                                const PresetTextWriter& text) {
    return createFolderAtomically(config_, subBankFolderPath(bankPath, m), folderName('I', k),
                                  [&](const std::string& folder) { return fillPresetFolder(config_, folder, name, text); });
}

int SubBank::fillNewFolder(const std::string& folderPath, const PresetTextWriter& text) const {
    if (const int result = writeNameFile(config_, folderPath + "\\" + kSubBankNameFile, "w", name_, false); result != 0)
        return result;
    auto io = createFileIO(config_);
    for (const Preset* preset : presets_) {
        const std::string folder = folderName('I', preset->getIndex());
        if (const int result = io->makeDirChecked(folderPath, folder); result != 0) return result;
        // Each preset folder is made directly, since it lies inside a work folder that joins the
        // store only by the final rename. Every preset gets its text from the same writer.
        if (const int result = fillPresetFolder(config_, folderPath + "\\" + folder, preset->getName(), text); result != 0)
            return result;
    }
    return 0;
}

int SubBank::deletePresetFolder(const std::string& bankPath, int m, int k) {
    // The whole folder leaves in one step: a half-deleted preset folder without its name file
    // would hide every preset after it.
    return removeFolderAtomically(config_, subBankFolderPath(bankPath, m), folderName('I', k));
}

// --- Bank --------------------------------------------------------------------------------------

Bank::Bank(const PresetStoreConfig& config) : config_(config) {}

Bank::~Bank() = default;

int Bank::setName(std::string_view name) { return checkedSet(name_, name); }

SubBank* Bank::getSubBank(int i) const {
    if (i < 0 || i >= getSubBankCount()) return nullptr;
    return subBanks_[static_cast<std::size_t>(i)].get();
}

int Bank::findSubBank(std::string_view name) const {
    for (std::size_t i = 0; i < subBanks_.size(); ++i)
        if (subBanks_[i]->getName() == name) return static_cast<int>(i);
    return -1;
}

int Bank::addSubBank(std::unique_ptr<SubBank> subBank, const std::string& bankPath, bool createFolder,
                     const PresetTextWriter& text) {
    if (!subBank) return -1;
    // Same choice as for presets: the list size, or one past the highest folder number still kept.
    const int number = nextFolderNumber(subBanks_, [](const std::unique_ptr<SubBank>& s) { return s->getIndex(); });
    if (createFolder) {
        if (const int result = createSubBankFolder(*subBank, bankPath, number, text); result != 0) return result;
    }
    subBank->setIndex(number);
    subBanks_.push_back(std::move(subBank));
    return 0;
}

int Bank::removeSubBank(int j, const std::string& bankPath) {
    if (j < 0 || j >= getSubBankCount()) return 0;
    // j is a list position; deleteSubBankFolder maps it to that sub-bank's folder number, which
    // can differ from the position.
    const int result = deleteSubBankFolder(bankPath, j);
    if (result != 0) return result;
    // Erasing destroys the sub-bank and, when it owns them, its presets.
    subBanks_.erase(subBanks_.begin() + j);
    return 0;
}

void Bank::addScannedSubBank(std::unique_ptr<SubBank> subBank) {
    if (subBank) subBanks_.push_back(std::move(subBank));
}

void Bank::clearSubBanks() { subBanks_.clear(); }

void Bank::sortSubBanks(const std::string& bankPath) {
    std::stable_sort(subBanks_.begin(), subBanks_.end(),
                     [](const std::unique_ptr<SubBank>& a, const std::unique_ptr<SubBank>& b) {
                         return nameLess(a->getName(), b->getName());
                     });
    renumberSubBankFolders(bankPath);
}

int Bank::renumberSubBankFolders(const std::string& bankPath) {
    std::vector<int> numbers;
    for (const auto& subBank : subBanks_) numbers.push_back(subBank->getIndex());
    std::vector<int*> indices;
    for (int& number : numbers) indices.push_back(&number);
    renumberFolders(config_, bankPath, 'B', indices);
    for (std::size_t i = 0; i < subBanks_.size(); ++i) subBanks_[i]->setIndex(numbers[i]);
    return 0;
}

int Bank::createSubBankFolder(const SubBank& subBank, const std::string& bankPath, int m,
                              const PresetTextWriter& text) {
    return createFolderAtomically(config_, bankPath, folderName('B', m),
                                  [&](const std::string& folder) { return subBank.fillNewFolder(folder, text); });
}

int Bank::fillNewFolder(const std::string& folderPath, const PresetTextWriter& text) const {
    if (const int result = writeNameFile(config_, folderPath + "\\" + kBankNameFile, "w", name_, false); result != 0)
        return result;
    auto io = createFileIO(config_);
    for (const auto& subBank : subBanks_) {
        const std::string folder = folderName('B', subBank->getIndex());
        if (const int result = io->makeDirChecked(folderPath, folder); result != 0) return result;
        // The recursion builds each B<index> folder with its preset folders inside the bank's work
        // folder.
        if (const int result = subBank->fillNewFolder(folderPath + "\\" + folder, text); result != 0) return result;
    }
    return 0;
}

int Bank::deleteSubBankFolder(const std::string& bankPath, int m) {
    SubBank* subBank = getSubBank(m);
    if (!subBank) return -1;
    // The folder name uses the stored folder number, not the list position m.
    return removeFolderAtomically(config_, bankPath, folderName('B', subBank->getIndex()));
}

}  // namespace trelmon
