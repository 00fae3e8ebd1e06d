// The nodes of the preset tree: a Bank holds SubBanks, a SubBank holds Presets, a Preset holds
// name/value PresetParams (its parameter text, only while it travels in a bank file) and its
// attributes. Each node knows the number of its folder ("P", "B" or "I" plus the number), which
// equals its list position after every completed operation, unless a damaged entry of the store
// (a link in a folder's place) keeps a number between them.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ChunkIO.h"

namespace trelmon {

class CCPFileIO;
class PresetStoreConfig;

// Writes the "Parametres" text of a preset that is being made, into its folder before that folder
// joins the store. 0, or the error (nothing joins the store then). Without one the text is empty.
using PresetTextWriter = std::function<int(CCPFileIO& file)>;

class PresetParam {
public:
    PresetParam() = default;
    // -1 (text unchanged) for an absent text or one of 256 characters or more.
    int setName(const char* text);
    int setValue(const char* text);
    int setName(std::string_view text);
    int setValue(std::string_view text);
    void assignName(std::string_view text) { name_ = std::string(text); }
    void assignValue(std::string_view text) { value_ = std::string(text); }
    const std::string& getName() const { return name_; }
    const std::string& getValue() const { return value_; }

private:
    std::string name_;
    std::string value_;
};

class Preset {
public:
    explicit Preset(bool withParameterList = false);
    Preset(const Preset&) = delete;
    Preset& operator=(const Preset&) = delete;

    int setName(std::string_view name);
    const std::string& getName() const { return name_; }
    int getIndex() const { return index_; }
    void setIndex(int index) { index_ = index; }

    bool hasParamList() const { return hasParams_; }
    int getParamCount() const { return static_cast<int>(params_.size()); }
    const PresetParam* getParam(int i) const;
    // Ignored when the preset has no parameter list.
    void addParam(std::unique_ptr<PresetParam> param);

    int getAttributeCount() const { return static_cast<int>(attributes_.size()); }
    const PresetParam* getAttribute(int i) const;
    bool hasAttribute(std::string_view name) const;
    void addAttribute(std::unique_ptr<PresetParam> pair);
    // "name=value": -1 without '='; an attribute already of that name keeps its first value.
    int parseAttribute(std::string_view text);

    // Where a preset linked into the "All" bank really lives; -1 until it is linked.
    int getSourceBank() const { return sourceBank_; }
    int getSourceSubBank() const { return sourceSubBank_; }
    int getSourcePreset() const { return sourcePreset_; }
    void setSource(int bank, int subBank, int preset);

private:
    bool hasParams_;
    std::vector<std::unique_ptr<PresetParam>> params_;
    std::vector<std::unique_ptr<PresetParam>> attributes_;
    int index_ = -1;
    int sourceBank_ = -1;
    int sourceSubBank_ = -1;
    int sourcePreset_ = -1;
    std::string name_ = "Preset?";
};

class SubBank {
public:
    // A sub-bank of the "All" bank owns nothing: its presets belong to the real sub-banks.
    explicit SubBank(const PresetStoreConfig& config, bool ownsPresets = true);
    ~SubBank();
    SubBank(const SubBank&) = delete;
    SubBank& operator=(const SubBank&) = delete;

    int setName(std::string_view name);
    const std::string& getName() const { return name_; }
    int getIndex() const { return index_; }
    void setIndex(int index) { index_ = index; }

    int getPresetCount() const { return static_cast<int>(presets_.size()); }
    Preset* getPreset(int i) const;
    int findPreset(std::string_view name) const;

    // Appends the preset at folder number = the next free number (its position in a consistent
    // store). With createFolder its folder is made first, whole, with the text the writer gives;
    // when that fails the preset is not added and the error is answered.
    int addPreset(std::unique_ptr<Preset> preset, const std::string& bankPath, int subBankFolder, bool createFolder,
                  const PresetTextWriter& text = {});
    void addPresetReference(Preset* preset);
    // Appends a preset found in the store; it keeps the folder number it carries.
    void addScannedPreset(std::unique_ptr<Preset> preset);
    // Deletes the preset's folder; the entry goes only when its folder went.
    int removePreset(int k, const std::string& bankPath, int subBankFolder);
    void sortPresets(const std::string& bankPath, int subBankFolder);
    int renumberPresetFolders(const std::string& bankPath, int subBankFolder);
    int createPresetFolder(const std::string& name, const std::string& bankPath, int m, int k,
                           const PresetTextWriter& text = {});
    // Writes this sub-bank's name file and the folders of the presets it holds, each with the
    // writer's text, into a folder that is not yet part of the store.
    int fillNewFolder(const std::string& folderPath, const PresetTextWriter& text) const;
    int deletePresetFolder(const std::string& bankPath, int m, int k);

private:
    const PresetStoreConfig& config_;
    bool owns_;
    std::vector<Preset*> presets_;
    int index_ = -1;
    std::string name_ = "SubBank?";
};

class Bank {
public:
    explicit Bank(const PresetStoreConfig& config);
    ~Bank();
    Bank(const Bank&) = delete;
    Bank& operator=(const Bank&) = delete;

    int setName(std::string_view name);
    const std::string& getName() const { return name_; }
    const std::string& getCode() const { return code_; }
    int getFolderIndex() const { return folderIndex_; }
    void setFolderIndex(int index) { folderIndex_ = index; }
    bool isUserBank() const { return user_; }
    void setUserBank(bool user) { user_ = user; }

    int getSubBankCount() const { return static_cast<int>(subBanks_.size()); }
    SubBank* getSubBank(int i) const;
    int findSubBank(std::string_view name) const;
    // With createFolder the sub-bank's folder joins the store in one step, holding the presets
    // the sub-bank already holds (each with the writer's text); when that fails nothing is added.
    int addSubBank(std::unique_ptr<SubBank> subBank, const std::string& bankPath, bool createFolder,
                   const PresetTextWriter& text = {});
    // Appends a sub-bank found in the store; it keeps the folder number it carries.
    void addScannedSubBank(std::unique_ptr<SubBank> subBank);
    int removeSubBank(int j, const std::string& bankPath);
    // Deletes every sub-bank (for the "All" bank, whose sub-banks refer to presets only).
    void clearSubBanks();
    void sortSubBanks(const std::string& bankPath);
    int renumberSubBankFolders(const std::string& bankPath);
    int createSubBankFolder(const SubBank& subBank, const std::string& bankPath, int m, const PresetTextWriter& text);
    // Writes this bank's name file and the folders of what it holds into a folder that is not yet
    // part of the store.
    int fillNewFolder(const std::string& folderPath, const PresetTextWriter& text) const;
    // m is the list position of the sub-bank.
    int deleteSubBankFolder(const std::string& bankPath, int m);

    // Bank files. Export: mode 0 the whole bank n, 1 its sub-bank m, 2 preset k of that
    // sub-bank; read from the folder store and written to the open file. 0 or the first error.
    int exportBankFile(CCPFileIO& file, int mode, const std::string& storeRoot, int n, int m, int k);
    // Import: reads the open bank file into this empty bank and stores it as a new bank folder,
    // whose number becomes the bank's folder index. 0 or the first error; a file that is not a
    // sound bank file is refused with the "Import failed" box and the store is left unchanged, and
    // so is a bank the store could not take, with its own "Import failed" box.
    int importBankFile(const std::string& storeRoot, CCPFileIO& file);
    // The reading half of the import, without the box and without touching the store.
    int readBankRecords(CCPFileIO& file);
    // The writing half: a new bank folder from this bank; 0 and the bank's folder index set.
    int saveBankToStore();
    // The "Import failed" boxes: a file that is no bank file, and a bank the store could not take.
    static void showImportFailed();
    static void showImportNotStored(const std::string& bankName);

    const PresetStoreConfig& config() const { return config_; }

private:
    int loadBankFromStore(const std::string& bankPath, int mode, int m, int k);
    int readSubBankFolder(const std::string& bankPath, int m, int onlyPreset);
    int readPresetFolder(const std::string& bankPath, int m, int k, SubBank& subBank);
    int writeBankFile();
    int writeSubBankRecords(const SubBank* subBank);
    int writePresetRecords(const Preset* preset);
    int writeParamRecords(const PresetParam* param);
    int writeRecord(const char* tag, std::string_view payload);
    int readSubBankRecords(int count);
    int readPresetRecords(SubBank& subBank, int count);
    int readParamRecords(Preset& preset, int count);
    int readName(const char* tag, std::string& name, bool storeName);
    int readCount(const char* tag, int& count);
    int writeSubBankFolder(CCPFileIO& io, const std::string& bankPath, int j);
    int writePresetFolder(CCPFileIO& io, const std::string& subBankPath, const Preset& preset, int k);

    const PresetStoreConfig& config_;
    std::vector<std::unique_ptr<SubBank>> subBanks_;
    std::string code_ = "0000";
    ChunkIO chunk_;
    int folderIndex_ = -1;
    bool user_ = true;
    std::string folderPath_;
    std::string name_ = "Bank?";
    long totalPairs_ = 0;
};

}  // namespace trelmon
