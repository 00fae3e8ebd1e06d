// The preset session of one plug-in instance: its part in the shared preset store. It joins and
// leaves the store's tree, keeps the instance's place in it (PresetLocation), and selects, loads,
// saves, renames, deletes, imports and exports presets, banks and sub-banks; the editor's toolbar
// reaches it through PresetSession. It also reads presets ahead for the audio thread, so that a
// MIDI program change in a live performance loads from memory and never waits for a disk.
//
// A load replaces the plug-in's program record and has its player (ProgramPlayer) re-apply every
// parameter through CTrelmonv::setParameter with the re-applying flag raised, so the engine, the
// editor and the sequencer follow the new program as if each value had been set. The selections
// count places and load through a PresetSource: the session itself on the shared tree, or a
// test's stand-in.
//
// Every operation holds the store lock (presets::StoreGuard, through LocationLock) for its whole
// work: the tree, the location's names, the save-as flags and the scratch record are only touched
// under it. The audio thread takes that lock only when the host renders offline or faster than
// real time; live, a MIDI program change loads a preset that the reader thread read ahead, and
// what it cannot load that way waits for the reader. A save also holds the lock between processes
// (presets::StoreFileLock); a load never takes that one.
//
// The place's indices are the exception: the audio thread moves them from memory without the
// store lock, under the program's writer flag only. So a save decides where it writes from what
// the user asked for, never from the place (PresetStoreOperations.cpp).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include "VstAbi.h"
#include "LoadedPlace.h"
#include "PresetLocation.h"
#include "PresetReadAhead.h"
#include "PresetSession.h"
#include "PresetSource.h"
#include "PresetStoreConfig.h"
#include "PresetTreeListener.h"
#include "ProgramPlayer.h"
#include "ProgramRecord.h"
#include "ReadAheadBuilder.h"
#include "RenderPace.h"
#include "StoreLock.h"

namespace trelmon {

class CCPFileIO;
class PresetTree;

class PluginPresetSession final : public PresetSession, public trelmon::PresetTreeListener, private PresetSource {
public:
    // The session works on the instance's program record, which outlives it.
    PluginPresetSession(trelmon::ProgramRecord& program, ProgramPlayer& player) : program_(program), player_(player) {}
    ~PluginPresetSession() override = default;
    PluginPresetSession(const PluginPresetSession&) = delete;
    PluginPresetSession& operator=(const PluginPresetSession&) = delete;

    // --- Life cycle: each construction step answers whether it succeeded ---------------------
    bool createStoreConfig();
    bool joinPresetTree();
    // The first preset of the store, then the start-up place of the "All" bank.
    bool loadStartupPresets();
    // Without a reader every program change loads on the audio thread, as an offline render does.
    void startReadingAhead();
    void stopReadingAhead() { readAhead_.stop(); }
    void stopListeningToPresetTree();
    void leavePresetTree();
    // The instance's store configuration (the shared tree uses the process-wide one).
    trelmon::PresetStoreConfig* storeConfig() { return storeConfig_.get(); }
    // The shared preset tree reloads when another process changed the store.
    void reloadPresetTreeIfModified();

    // --- The preset session as the editor sees it ---------------------------------------------
    std::int32_t getCurrentBank() const override;
    std::int32_t getCurrentSubBank() const override;
    std::int32_t getCurrentPreset() const override;
    // These three ask the preset source (see the top of this file).
    std::int32_t getBankCount() override;
    std::int32_t getSubBankCount(std::int32_t bank) override;
    std::int32_t getPresetCount(std::int32_t bank, std::int32_t subBank) override;
    std::int32_t getCurrentSubBankPresetCount() const override;
    std::string getBankName(std::int32_t bank) override;
    std::string getSubBankName(std::int32_t subBank, std::int32_t bank) override;
    std::string getPresetName(std::int32_t preset, std::int32_t bank, std::int32_t subBank) override;
    bool isUserBank(std::int32_t bank) override;
    bool bankNameExists(std::string_view name) override;
    bool subBankNameExists(std::string_view name, std::int32_t bank) override;
    bool presetNameExists(std::string_view name, std::int32_t bank, std::int32_t subBank) override;
    void setPresetNames(std::string_view bank, std::string_view subBank, std::string_view preset) override;
    PresetNames getPresetNames() override;
    void addPresetTreeListener(trelmon::PresetTreeListener* listener) override;
    void removePresetTreeListener(trelmon::PresetTreeListener* listener) override;
    int selectPresetInSubBank(std::int32_t preset) override;
    int selectPreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset) override;
    bool takeStoreNames(std::int32_t bank, std::int32_t subBank, std::int32_t preset) override;
    int saveAsNewPreset(std::int32_t bank, std::int32_t subBank) override;
    int saveAsNewSubBank(std::int32_t bank) override;
    int saveAsNewBank() override;
    int deleteBank(std::int32_t bank) override;
    int deleteSubBank(std::int32_t bank, std::int32_t subBank) override;
    int deletePreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset) override;
    int writeParametresFile() override;
    int saveOverPreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset) override;
    UserPresetSave saveUserPreset() override;
    UserPresetSave renameUserPreset(int level, std::string_view name) override;
    bool canExportCurrent(int mode) override;
    int exportCurrentBank(trelmon::CCPFileIO* file) override;
    int exportCurrentSubBank(trelmon::CCPFileIO* file) override;
    int exportCurrentPreset(trelmon::CCPFileIO* file) override;
    int importBank(trelmon::CCPFileIO* file) override;

    // --- Further operations (CTrelmonv forwards those its host face names) --------------------
    int selectSubBank(std::int32_t subBank);
    int selectBank(std::int32_t bank);
    bool findBank(std::string_view name);
    bool findSubBank(std::string_view name);
    bool findPreset(std::string_view name);
    PresetNames getLoadedPresetNames();
    // Loads the preset at the current place from its file: 0, or 1 when it cannot be opened, in
    // which case the program, the engine and the names stay as they were (the indices are
    // wrapped). The file is read into a scratch record first, so only a file that opened
    // replaces the program.
    int readPresetFile();
    // A test's stand-in for the tree's counts and the file reader; null gives the tree back.
    void replaceSource(PresetSource* source) { source_ = source ? source : this; }
    // The location text of the program record: the three current names joined, and split back.
    void storeLocationText();
    void loadLocationText();
    PresetLocation& location() { return location_; }
    bool entryCreated() const { return entryCreated_.load(std::memory_order_relaxed) != 0; }
    bool programLoaded() const { return programLoaded_.load(std::memory_order_relaxed) != 0; }

    // --- The selection parameters (bank, sub-bank, preset) ------------------------------------
    // Moves the place after a selection parameter changed, and loads the preset when a MIDI
    // program change asked for it. While a program is re-applied (a load or a chunk restore) the
    // values only move the place: a load never starts from inside another.
    void applyPresetSelection(std::int32_t id);
    // Raised by a MIDI program change so that the next selection loads the preset; a chunk
    // restore lowers it.
    void requestLoadOnSelect() { loadOnSelect_.store(1, std::memory_order_relaxed); }
    void cancelLoadOnSelect() { loadOnSelect_.store(0, std::memory_order_relaxed); }
    bool loadOnSelectRequested() const { return loadOnSelect_.load(std::memory_order_relaxed) != 0; }
    // Set only while a loaded preset is re-applied (the sequencer keeps its steps' values then).
    bool reapplyingPreset() const { return reapplyingPreset_.load(std::memory_order_relaxed) != 0; }
    // Whether this preset selection value, at the current bank and sub-bank, selects the preset
    // loaded last. A bank select moves the place without loading, so the same program number can
    // lead to another preset. Any thread; the audio thread's answer takes no lock.
    bool selectsLoadedPreset(float presetValue) const;
    // Finds the place of the preset loaded last again, the current place staying where it is; no
    // place when the store no longer holds it, so that any selection loads. After a chunk restore
    // only its names are known: it is the preset of those names at the current place (where the
    // restored selection values put it) when that one bears them, else the first that does.
    void locateLoadedPreset();
    // A restored chunk's location text becomes the current and the loaded names. The caller holds
    // the program's writer flag; once the program is re-applied, locateLoadedPreset finds its place.
    void takeRestoredNames();

    // --- Presets read ahead for the audio thread ----------------------------------------------
    // The audio thread's snapshot for the length of one host audio call.
    class AudioSnapshotScope {
    public:
        explicit AudioSnapshotScope(PluginPresetSession& session);
        ~AudioSnapshotScope();
        AudioSnapshotScope(const AudioSnapshotScope&) = delete;
        AudioSnapshotScope& operator=(const AudioSnapshotScope&) = delete;

    private:
        PluginPresetSession& session_;
    };
    // Where a selection the MIDI input makes on the audio thread takes its preset from. Live, a
    // preset comes from memory or the selection waits for the reader (Wait); a host that renders
    // offline or faster than real time never waits: what memory cannot serve as the store holds
    // it now is read from the file at once (File). With Memory the program's writer flag is taken
    // (endSelection lets it go): live, only tried, and the selection waits when it is held.
    enum class SelectionSource { Wait, Memory, File };
    SelectionSource selectionSource(int id, float value, bool load);
    // Each processing call, for the judgement whether the host renders faster than real time.
    void noteProcessCall(std::int32_t frames, double sampleRate) { pace_.onProcessCall(frames, sampleRate, RenderPace::Clock::now()); }
    // Brackets a selection the MIDI input makes on the audio thread.
    void beginSelection(bool fromMemory) { selectingFromMemory_ = fromMemory; }
    void endSelection();
    // Whether the reader has read ahead for the store as it is now and has nothing to do.
    bool readAheadSettled() const;

    // --- Replacing the whole program ----------------------------------------------------------
    // The store lock for the preset operations. The outermost one of this session first takes
    // over the names of a preset the audio thread loaded from memory, which that thread cannot
    // write; so does a tree listener called from another instance's change, before it looks for
    // the loaded preset.
    class LocationLock {
    public:
        explicit LocationLock(PluginPresetSession& session);
        ~LocationLock();
        LocationLock(const LocationLock&) = delete;
        LocationLock& operator=(const LocationLock&) = delete;

    private:
        PluginPresetSession& session_;
        trelmon::presets::StoreGuard guard_;
    };
    // Taken by whoever replaces the whole program: a load on the GUI side waits for it, the audio
    // thread only tries. The thread that holds it may take it again (a chunk restore that loads).
    void lockProgramWriter();
    bool tryLockProgramWriter();
    void unlockProgramWriter();

    // --- Preset tree listener -----------------------------------------------------------------
    // Whatever list changed, the instance finds the preset it loaded again (see LoadedPlace).
    void banksChanged() override;
    void subBanksChanged() override;
    void presetsChanged() override;

private:
    struct Place {
        std::int32_t bank = 0;
        std::int32_t subBank = 0;
        std::int32_t preset = 0;
        std::int32_t subBankCount = 0;
        std::int32_t presetCount = 0;
    };
    // Preset location work; the caller holds the store lock.
    void setLocation(std::int32_t bank, std::int32_t subBank, std::int32_t preset);
    void writeSelectionValues();
    LoadedPlace::Place currentPlace() const;
    // After the store's lists changed: the place of the preset loaded last found again, and the
    // current place with it; when that preset has gone, the current place follows its names as
    // far as they lead and no place is the loaded one.
    void refindLoadedPreset();
    // The preset at the place, as the store names it now, becomes the loaded one, names and all;
    // the caller holds the store lock and the program's writer flag.
    void takeNamesOf(const LoadedPlace::Place& place);
    float storedValue(int id) const;
    // Used by a thread that replaces the program: a preset the audio thread loaded from memory
    // before it no longer names what is loaded.
    void supersedeAppliedPreset();

    // The store operations (PresetStoreOperations.cpp). A save works on a place of its own, taken
    // from what the user asked for, never on the instance's place, which the audio thread moves
    // without the store lock; the caller holds the store lock.
    using StorePlace = LoadedPlace::Place;
    // What a save may do: write in any bank (a Save from the host's side, a save as); write in
    // user banks only (the toolbar's Save), where a save that would write in another bank writes,
    // creates and renames nothing and answers kNotUserBank; or, as well, only rename and write an
    // entry that the loaded names still find (the toolbar's rename), answering kEntryGone, with
    // nothing made or written, when one of them went or was renamed meanwhile.
    enum class SaveScope { AnyBank, UserBanksOnly, ExistingUserPreset };
    static constexpr int kNotUserBank = 2;
    static constexpr int kEntryGone = 3;
    // Saves at the place and, once the file is written, makes it the instance's place. A save of
    // the preset loaded last names its folder: an entry that has its names but another folder is
    // another preset, which another window gave those names, and the save treats it as missing.
    int saveAt(StorePlace place, SaveScope scope = SaveScope::AnyBank, const FolderIdentity& loadedFolder = {});
    // The save itself; the place ends as the place written.
    int saveProgramToStore(StorePlace& place, SaveScope scope, const FolderIdentity& loadedFolder);
    // Where a Save writes: the preset loaded last, wherever a bank select has moved the place.
    StorePlace plainSavePlace() const { return loaded_.place().value_or(currentPlace()); }
    void publishSavedPlace(const StorePlace& place);
    // The entry of that name at one level (0 bank, 1 sub-bank, 2 preset) of the place, the one the
    // place names first.
    bool findInStore(StorePlace& place, int level, std::string_view name) const;
    // Where the preset at a place of the "All" bank really lives; false outside that bank.
    bool ownerInStore(const StorePlace& place, StorePlace& owner) const;
    // The entry of the "All" bank that lists the preset at this place of a real bank.
    StorePlace allBankPlaceOf(const StorePlace& owned) const;
    bool namesUsableForStore(int lastLevel, const StorePlace& place);
    int exportCurrent(trelmon::CCPFileIO* file, int mode);
    // Where a selection with this value leads, by the snapshot's counts.
    Place placeAfterSelection(const ReadAheadSnapshot& snapshot, int id, float value) const;
    void applyPresetSelectionFromMemory(std::int32_t id);
    void applyReadAheadPreset(const ReadAheadPreset& entry, const Place& place, std::int32_t bankCount);
    // Every parameter of the loaded program through setParameter, with the re-applying flag.
    void reapplyLoadedProgram();
    std::unique_ptr<ReadAheadSnapshot> buildReadAhead(const ReadAheadSnapshot* published, PresetReadAhead::Pass pass);
    // The store's change count on disk as it stands, without a lock (0 when unknown).
    std::uint64_t diskGeneration();
    void absorbAppliedPreset();
    void storeChanged();

    // The tree as the preset source: its counts (0 without a tree) and the file reader.
    std::int32_t bankCount() override;
    std::int32_t subBankCount(std::int32_t bank) override;
    std::int32_t presetCount(std::int32_t bank, std::int32_t subBank) override;
    int loadCurrentPreset() override { return readPresetFile(); }

    trelmon::ProgramRecord& program_;
    ProgramPlayer& player_;
    PresetSource* source_ = this;

    // The store: this instance's configuration and the shared tree it joined. The scratch record
    // receives a preset file before it replaces the program (and the reader's files); it is used
    // only under the store lock.
    std::unique_ptr<trelmon::PresetStoreConfig> storeConfig_;
    trelmon::PresetTree* tree_ = nullptr;
    bool listening_ = false;
    PresetLocation location_;
    trelmon::ProgramRecord scratch_;
    std::atomic<int> entryCreated_{0};
    std::atomic<int> programLoaded_{0};
    // Raised only by a MIDI program change; a selection then loads the preset.
    std::atomic<int> loadOnSelect_{0};
    std::atomic<int> reapplyingPreset_{0};

    // Presets read ahead. The store's change count makes older snapshots stale; the wanted place
    // is one the audio thread waits for (bank, sub-bank and preset packed, -1 for none).
    PresetReadAhead readAhead_;
    ReadAheadBuilder reader_;
    // Where the store keeps its change count (read by the audio thread of a rendering host).
    std::string lockFilePath_;
    std::atomic<std::uint64_t> storeGeneration_{1};
    std::atomic<std::int64_t> wantedPlace_{-1};
    // The preset loaded last: every load sets it, from a file or from memory, and so do a chunk
    // restore and a save; a change of the store's lists finds it again. Set only by the holder of
    // the program's writer flag.
    LoadedPlace loaded_;
    // How many LocationLocks of this session the thread that holds the store lock holds: names
    // are taken over from the audio thread only outside every operation of this session.
    int locationLockDepth_ = 0;
    std::atomic<std::thread::id> programWriter_{};
    int programWriterDepth_ = 0;  // only its holder touches it
    std::atomic<int> programWriterWaiting_{0};
    // The audio thread's own state: its snapshot, the process level asked once per call, the pace
    // of its calls, whether the selection under way loads from memory, and whether it holds the
    // program's writer flag.
    const ReadAheadSnapshot* audioSnapshot_ = nullptr;
    VstInt32 processLevel_ = -1;
    RenderPace pace_;
    bool selectingFromMemory_ = false;
    bool holdingProgramWriter_ = false;
};

}  // namespace trelmon
