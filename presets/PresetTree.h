// The preset store of a plug-in library: banks of sub-banks of presets, mirrored by the folder
// store under the installation folder, plus the "All" bank that gathers the presets of every bank
// by sub-bank name (it sits at index = bank count). Every change made through the tree goes to
// the folders at once, is told to the listeners and marks the other running instances for reload.
//
// Every public operation takes the process-wide store lock (StoreLock.h); a caller that needs
// several calls to see one state (for example a preset load) holds a presets::StoreGuard around
// them. Listeners are called with the lock held and may use the tree again.
//
// Several processes may share the store. Every change, every build and every reload also takes
// the lock between processes (presets::StoreFileLock); a change first brings the tree up to date
// when another process changed the store since this tree last looked, and entries named by index
// are found again by their names then (an entry that went meanwhile makes the change fail).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "CCPFileIO.h"
#include "ChunkIO.h"
#include "PresetStoreConfig.h"
#include "PresetNodes.h"
#include "PresetTreeListener.h"
#include "StoreLock.h"
#include "StoreRepair.h"
#include "TreeCache.h"

namespace trelmon {

class PresetTree {
public:
    // Builds the tree from the tree cache or, when that is missing or damaged, from the folders.
    // The configuration must outlive the tree (the default is the process-wide one).
    PresetTree();
    explicit PresetTree(const PresetStoreConfig& config);
    // Writes the cache from the folders and the session marker, then frees every node.
    ~PresetTree();
    PresetTree(const PresetTree&) = delete;
    PresetTree& operator=(const PresetTree&) = delete;

    // --- Listeners ------------------------------------------------------------------------------
    void addListener(PresetTreeListener* listener);
    void removeListener(PresetTreeListener* listener);
    // Empties the bank and listener lists (the banks are freed: nothing else owns them).
    void clearLists();
    void clearBanks();
    void clearListeners();
    void notifyBanksChanged();
    void notifySubBanksChanged();
    void notifyPresetsChanged();

    // --- Getters (the "All" bank at index = bank count) -------------------------------------------
    int getBankCount() const;
    int getBankCountWithAll() const;
    Bank* getBank(int i) const;
    int findBank(std::string_view name) const;
    std::string getBankName(int i) const;
    std::string getSubBankName(int i, int j) const;
    std::string getPresetName(int i, int j, int k) const;
    int getSubBankCount(int i) const;
    int getPresetCount(int i, int j) const;
    // False for the "All" bank and for a bank that does not exist.
    bool isUserBank(int i) const;
    // The preset at (i, j, k), the "All" bank included; none when missing.
    Preset* getPresetNode(int i, int j, int k) const;
    int getInstanceNumber() const { return instanceNumber_; }
    std::string getTreeCode() const { return treeCode_; }

    // --- Operations (names are in/out: they receive the unique name actually used) --------------
    // The names a create operation gave the new entries, for the text of the preset it makes.
    struct NewEntryNames {
        std::string_view bank;
        std::string_view subBank;
        std::string_view preset;
    };
    // Writes the new preset's "Parametres" text; 0, or the error (nothing is made then).
    using NewPresetText = std::function<int(CCPFileIO& file, const NewEntryNames& names)>;
    // Each create operation adds its new entries to the store in one step: a new bank with its
    // sub-bank and preset, a new sub-bank with its preset, the preset with its text (empty without
    // a writer) already inside. A crash leaves them whole or leaves nothing.
    // 0; the error of the folder work when a folder could not be made (nothing is added then).
    int createBank(std::string& bankName, std::string& subBankName, std::string& presetName,
                   const NewPresetText& text = {});
    // -1 when the bank is missing or is the "All" bank.
    int createSubBank(std::string& subBankName, std::string& presetName, int bank, const NewPresetText& text = {});
    int createPreset(std::string& presetName, int bank, int subBank, const NewPresetText& text = {});
    // -1 when a node is missing, the bank is the "All" bank, or the name is refused (256 bytes or
    // more, or not a single word); nothing changes then.
    int renameBank(const std::string& name, int bank);
    int renameSubBank(const std::string& name, int bank, int subBank);
    int renamePreset(const std::string& name, int bank, int subBank, int preset);
    int deleteBank(int bank);
    int deleteSubBank(int bank, int subBank);
    int deletePreset(int bank, int subBank, int preset);
    void sortBanks();
    int refreshAll();
    int rebuildAll();
    // Appends a bank (its folder index becomes the next folder number unless keepFolderIndex),
    // creating its folder when asked, in one step with its name file and what the bank holds. 0 or
    // the folder error (the bank is then not added and is freed).
    int addBank(std::unique_ptr<Bank> bank, bool createFolder, bool keepFolderIndex = false,
                const PresetTextWriter& text = {});
    int writeBankNameFile(const std::string& name, int bank);
    int writeSubBankNameFile(const std::string& name, int bank, int subBank);
    int writePresetNameFile(const std::string& name, int bank, int subBank, int preset);

    // The preset's "Parametres" for writing ("wb") or reading ("rt"), open; none on failure. The
    // indices name a real bank (map an "All" selection through the preset's source indices). A
    // writer holds a presets::StoreFileLock from before the open until the close: another process
    // must not move the preset's folder while its text is written.
    std::unique_ptr<CCPFileIO> openParametresForWrite(int bank, int subBank, int preset);
    std::unique_ptr<CCPFileIO> openParametresForRead(int bank, int subBank, int preset);
    // The path of that "Parametres" below the installation folder; empty when no such preset.
    std::string parametresPath(int bank, int subBank, int preset) const;

    // --- Which preset is which, whatever its names and place ----------------------------------------
    // The identity of the folder of the preset at (i, j, k), for the "All" bank of the preset it
    // lists; unknown when there is none. Renames and renumberings, in any process, keep it.
    FolderIdentity presetFolderIdentity(int i, int j, int k) const;
    // Where the preset of that folder is listed: in the real banks or, with inAllBank, in the "All"
    // bank; the place given is looked at first. False, with the place unchanged, when no listed
    // preset has that folder.
    bool findPresetByFolder(const FolderIdentity& folder, bool inAllBank, int& i, int& j, int& k) const;

    // --- Bank files -------------------------------------------------------------------------------
    // Whether a selection can be exported: every mode of a real bank, and a preset of the "All"
    // bank (through its source). Callers ask before they open the save dialog.
    bool canExport(int mode, int bank, int subBank, int preset) const;
    // Writes a bank file of the selection (mode 0 bank, 1 sub-bank, 2 preset) to the open file.
    // 0, or the first error; then the half-written file is deleted.
    int exportBank(CCPFileIO& file, int mode, int bank, int subBank, int preset);
    // Reads a bank file into a new bank folder, gives the bank a unique name (the name, then the
    // name followed by 0, 1, 2 ...), adds and sorts it and tells the listeners. 0, or the error
    // (the store is unchanged then; a corrupted file, and a bank the store cannot take, show
    // "Import failed").
    int importBank(CCPFileIO& file, std::string* importedName = nullptr);

    // --- Cache, instance markers, self-repair and reload -------------------------------------------
    // The file work is the TreeCache's and the StoreRepair's; the tree keeps itself in step.
    int countRunningInstances();
    int loadCache();
    int saveCache(bool build);
    int readTree(CCPFileIO& file);
    void checkSessionMarker();
    void writeSessionMarker();
    void markOtherInstancesModified();
    bool hasModifiedMarker(int n);
    void createModifiedMarker(int n);
    void deleteModifiedMarker(int n);
    int reloadIfModified();
    int repairRoot();
    int repairBankFolder(int n);
    int repairSubBankFolder(int n, int m);
    int cleanPresetFolder(int n, int m, int k);

    // Under the lock between processes: when another process changed the store since this tree
    // last looked, builds the tree again from the folders and tells the listeners (who find their
    // places again by name). True when it did.
    bool syncWithStore(const presets::StoreFileLock& lock);
    const PresetStoreConfig& config() const { return config_; }

private:
    // The indices of a change, taken from this tree's view, are found again by name after a
    // sync; false (nothing may change) when an entry is gone. beginChange also counts the change.
    bool syncAndFind(const presets::StoreFileLock& lock, int* bank, int* subBank = nullptr, int* preset = nullptr);
    bool beginChange(presets::StoreFileLock& lock, int* bank = nullptr, int* subBank = nullptr,
                     int* preset = nullptr);
    void construct();
    std::string bankPathOf(int bank) const;
    bool isRealBank(int bank) const { return bank >= 0 && bank < getBankCount(); }
    int addBankToAll(int i);
    void linkPresetsToAll(int i, int j, SubBank& subBank, SubBank& allSubBank);
    int createBankFolder(const Bank& bank, int n, const PresetTextWriter& text);
    int removeBankFolder(int bank);
    int renumberBankFolders();
    void replaceBanks(std::vector<std::unique_ptr<Bank>> banks);
    void rebuildFromFolders();
    std::unique_ptr<CCPFileIO> openParametres(int bank, int subBank, int preset, const char* mode);
    // The folder of the preset at (i, j, k), for the "All" bank of the preset it lists; empty when
    // there is none.
    std::string presetFolderOf(int i, int j, int k) const;

    const PresetStoreConfig& config_;
    std::vector<std::unique_ptr<Bank>> banks_;
    std::vector<PresetTreeListener*> listeners_;
    std::unique_ptr<Bank> allBank_;
    int instanceNumber_ = 1;
    std::string treeCode_ = "0000";
    TreeCache cache_;
    StoreRepair repair_;
    bool reloadBusy_ = false;
    // The store's change count when this tree last matched the folders.
    std::uint64_t seenGeneration_ = 0;
};

}  // namespace trelmon
