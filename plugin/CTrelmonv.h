// The VST 2 plug-in object: one per instance a host creates. It answers the host, owns the
// synthesis engine and the MIDI state, drives the engine in sub-blocks and offers the editor its
// services.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "AudioEffectX.h"
#include "ChunkCopies.h"
#include "ControlMessage.h"
#include "EditorHost.h"
#include "MidiControlMap.h"
#include "MidiInput.h"
#include "ParameterApplication.h"
#include "PresetLocation.h"
#include "PresetReadAhead.h"
#include "PresetSession.h"
#include "PresetStoreConfig.h"
#include "PresetTreeListener.h"
#include "ProgramRecord.h"
#include "StoreLock.h"
#include "SynthEngine.h"
#include "VstInstInterface.h"

namespace trelmon {
class CCPFileIO;
class PresetTree;
}  // namespace trelmon
class TrelmonvEditor;

class CTrelmonv : public AudioEffectX,
                  public trelmon::PresetTreeListener,
                  public VstInstInterface,
                  public PresetSession,
                  public EditorHost {
public:
    explicit CTrelmonv(audioMasterCallback audioMaster);
    ~CTrelmonv() override;

    // Whether a construction in this process has failed; every later instance is then refused.
    static bool refused();

    // --- Host face ----------------------------------------------------------------------------
    void resume() override;
    void setSampleRate(float rate) override;
    void process(float** inputs, float** outputs, VstInt32 frames) override;
    void processReplacing(float** inputs, float** outputs, VstInt32 frames) override;
    VstInt32 processEvents(VstEvents* events) override;
    float getVu() override { return 0.5f; }
    bool getEffectName(char* name) override;
    bool getVendorString(char* text) override;
    bool getProductString(char* text) override;
    VstInt32 getVendorVersion() override { return 1200; }
    VstInt32 canDo(char* text) override;
    VstIntPtr vendorSpecific(VstInt32 index, VstIntPtr value, void* ptr, float opt) override;

    // --- Parameters (the one road of every parameter change) ------------------------------------
    // Stores the value made safe, applies its group to the engine and tells the editor. Ids
    // outside 0 to 264 only reach the editor.
    void setParameter(VstInt32 id, float value) override;
    // The stored value; 0 for the curve notices and ids outside 0 to 264.
    float getParameter(VstInt32 id) override;
    void setParameterAutomated(VstInt32 id, float value) override;
    // The host's texts, bounded to 64 bytes: the 8-character name ("Param <id>" for an id
    // without one), the label " %" and the stored value with four decimals.
    void getParameterName(VstInt32 id, char* text) override;
    void getParameterLabel(VstInt32 id, char* text) override;
    void getParameterDisplay(VstInt32 id, char* text) override;

    // --- Program record and chunk -------------------------------------------------------------
    // The whole record (5272 bytes) for bank and program requests alike: a copy of the record as
    // it stood at one moment, in a buffer of the calling thread that stays at the same address
    // and whole until the same thread asks again.
    VstInt32 getChunk(void** data, bool isPreset) override;
    // Refused (1) below 4 bytes or without the version 1.0; otherwise replaces the record with at
    // most 5272 bytes, re-applies it and answers 0.
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    // How many threads hold a chunk copy of this instance.
    std::size_t chunkCopyThreads() const { return chunkCopies_.threadCount(); }
    // Copies in at most 47 characters.
    void setProgramName(char* name) override;
    // Copies out at most 24 characters, the host's program-name length.
    void getProgramName(char* name) override;
    // Makes the index the current program and sends every parameter 0 to 264 through
    // setParameter with its stored value, so engine, editor and location follow the record.
    virtual void reapplyProgram(VstInt32 program);
    void initDefaultProgram();
    // Joins the current bank, sub-bank and preset names into the record's location text (cut to
    // its 63 characters). Takes the store lock, which guards the names.
    void storeLocationText();
    // Splits the record's location text into the three current names. Takes the store lock.
    void loadLocationText();

    // --- Cable parameters ---------------------------------------------------------------------
    void connectCableParameter(float value, float amount, std::int32_t input);
    std::int32_t cableSourceOf(std::int32_t input);
    std::int32_t outputJackIndex(const char* name);
    // The buffer holds at least 29 bytes.
    void outputJackName(char* text, std::int32_t output);

    // --- Preset location and preset operations (CTrelmonvPresets.cpp) ---------------------------
    // The editor's toolbar calls these on the GUI thread; a MIDI program change selects and loads
    // on the audio thread, from memory when the host plays live (see PresetReadAhead) and through
    // these when it renders offline. Each holds the store lock for its whole work, so a load, a
    // save and a change of the store never interleave, and the location's names are only touched
    // under it.
    // Counts and names come from the shared preset tree; the "All" bank is the last bank. The
    // counts are virtual so that tests can stand in for a store.
    std::int32_t getCurrentBank() const;
    std::int32_t getCurrentSubBank() const;
    std::int32_t getCurrentPreset() const;
    // Banks including the "All" bank.
    virtual std::int32_t getBankCount();
    virtual std::int32_t getSubBankCount(std::int32_t bank);
    // -1 for a sub-bank of a real bank that does not exist, 0 for one of the "All" bank.
    virtual std::int32_t getPresetCount(std::int32_t bank, std::int32_t subBank);
    std::int32_t getCurrentSubBankPresetCount() const;
    // The tree's names; "Error" for an entry that does not exist. A negative bank (and for presets
    // a negative sub-bank) means the current one.
    std::string getBankName(std::int32_t bank);
    std::string getSubBankName(std::int32_t subBank, std::int32_t bank);
    std::string getPresetName(std::int32_t preset, std::int32_t bank, std::int32_t subBank);
    // False for the "All" bank and for a bank that does not exist.
    bool isUserBank(std::int32_t bank);
    bool bankNameExists(std::string_view name);
    bool subBankNameExists(std::string_view name, std::int32_t bank);
    bool presetNameExists(std::string_view name, std::int32_t bank, std::int32_t subBank);
    // The current names, around renaming: a save after setPresetNames renames the entries the old
    // names found. Names are cut to the field (1023 bytes).
    void setPresetNames(std::string_view bank, std::string_view subBank, std::string_view preset);
    PresetNames getPresetNames();
    PresetNames getLoadedPresetNames();
    // For the toolbar; nothing happens while the instance has no tree.
    void addPresetTreeListener(trelmon::PresetTreeListener* listener);
    void removePresetTreeListener(trelmon::PresetTreeListener* listener);

    // Finding by name (the "All" bank included): the first entry of that exact name becomes
    // current, unless the current one already has it; a name not met leaves the index. Each
    // refreshes the count of its level and answers whether the name was met.
    bool findBank(std::string_view name);
    bool findSubBank(std::string_view name);
    bool findPreset(std::string_view name);

    // Selecting: indices wrap (at or above the count to the first, below 0 to the last), all three
    // selection values are written from the final indices, and the preset is loaded. 0, or 1 when
    // its file cannot be opened (the program then stays as it was).
    int selectPresetInSubBank(std::int32_t preset);
    int selectSubBank(std::int32_t subBank);
    int selectBank(std::int32_t bank);
    int selectPreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset);

    // Saving: 0 when the preset was written, 1 when nothing was saved (a target that does not
    // exist, a name that breaks the single-word rule, a file that cannot be opened or written).
    // Saving over the current preset is writeParametresFile.
    int saveAsNewPreset(std::int32_t bank, std::int32_t subBank);
    int saveAsNewSubBank(std::int32_t bank);
    int saveAsNewBank();

    // Deleting: 0 when deleted; 1, with nothing changed, for the "All" bank, an entry that does
    // not exist, and the last bank, the last sub-bank of a bank or the last preset of a sub-bank,
    // which the store must keep. Deleting the current entry loads the first one in its place.
    int deleteBank(std::int32_t bank);
    int deleteSubBank(std::int32_t bank, std::int32_t subBank);
    int deletePreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset);

    // Bank files, through a file the editor opened with its dialog (not closed here). Whether the
    // current place can be exported in a mode (0 bank, 1 sub-bank, 2 preset): ask before opening
    // the save dialog. The exports answer 0, or 1 when nothing usable was written (the file is
    // then deleted); the import answers 0, or 1 when the file was refused.
    bool canExportCurrent(int mode);
    int exportCurrentBank(trelmon::CCPFileIO* file);
    int exportCurrentSubBank(trelmon::CCPFileIO* file);
    int exportCurrentPreset(trelmon::CCPFileIO* file);
    int importBank(trelmon::CCPFileIO* file);

    // --- Preset text file ("Parametres") ------------------------------------------------------
    // Loads the preset at the current place: 0, or 1 when its file cannot be opened, in which case
    // the program, the engine and the names stay as they were (the indices are wrapped). The file
    // is read into a scratch record first, so only a file that opened replaces the program.
    virtual int readParametresFile();
    // Writes the current program as the preset at the current place, finding, creating or
    // renaming the entries first and consuming the save-as flags. 0, or 1 when nothing was saved.
    int writeParametresFile();
    // The file's key maps on the current program.
    int keyToParameter(std::string_view key, int& id) const;
    void setValueByKey(std::string_view key, float value);
    // Whether the last save had to create a bank, sub-bank or preset, and whether a preset was
    // loaded since the instance was made.
    bool entryCreated() const { return entryCreated_.load(std::memory_order_relaxed) != 0; }
    bool programLoaded() const { return programLoaded_.load(std::memory_order_relaxed) != 0; }

    // --- Services to the editor -------------------------------------------------------------
    void auxiliarySet(int, int) override {}
    int auxiliaryGet(int) override { return 0; }
    void playNote(int note, int velocity, int unused) override;
    // The editor's texts, in a buffer of the calling thread that the next call of either on the
    // same thread overwrites.
    const char* getParameterValueText(int id) override;
    const char* getParameterLongName(int id) override;
    void assignController(int parameter, int controller) override;
    int controllerOf(int parameter) override;
    void startControllerLearn(int parameter) override;
    void stopControllerLearn() override;
    void resetControllerMap() override;
    void clearController(int controller) override;
    bool isAssignableParameter(int id) override;
    int getLampState(int lamp) override;
    bool beginEdit(VstInt32 id) override;
    bool endEdit(VstInt32 id) override;
    bool sizeWindow(VstInt32 width, VstInt32 height) override;
    bool getHostVendorString(char* text) override;
    // The instance's store configuration (the shared tree uses the process-wide one).
    trelmon::PresetStoreConfig* getStoreConfig() override { return storeConfig_.get(); }
    int takeMidiActivity() override;
    // The tracking curves, 255 points each. k 0 to 2 is curve 1 to 3, any other k the fourth.
    // The editor gets a copy rather than the record's own memory, which other threads write.
    int getCurveLength() const override { return 255; }
    void getCurve(int k, float* points) const override;
    // Stores the curve and hands it to the engine (through parameter 259 + k).
    void setCurve(int k, const float* points) override;
    float getTrackingInput(int k) override { return engine_.trackingValue(k); }
    bool isTrackingInUse(int k) override { return engine_.isTrackingActive(k) != 0; }
    void setEditorOrigin(int x, int y);
    void getEditorOrigin(int& x, int& y) const override;
    void idle() override { engine_.idle(); }

    // --- What the editor reaches through its interfaces ---------------------------------------
    VstInstInterface& instrument() override { return *this; }
    PresetSession& presetSession() override { return *this; }
    bool readEditorSetting(EditorSetting setting, std::uint32_t& value) override;
    void writeEditorSetting(EditorSetting setting, std::uint32_t value) override;
    void reloadPresetTreeIfModified() override;

    // --- Preset tree listener ----------------------------------------------------------------
    void banksChanged() override;
    void subBanksChanged() override;
    void presetsChanged() override;

    // --- Host predicates ---------------------------------------------------------------------
    virtual bool isHostFXpansion();
    virtual bool isHostProTools();
    virtual bool isHostDigitalPerformer();
    virtual bool isHostImageLine();
    virtual bool isHostLogic();
    virtual bool isHostMervaneAudioUnit();

    // --- Declared for the base-class slots; nothing in the system calls them -------------------
    virtual void storeBlockSize(VstInt32 size);
    virtual bool outputPinProperties(VstInt32 pin, VstPinProperties* properties);
    virtual bool programNameAt(VstInt32 category, VstInt32 index, char* text);
    virtual bool copyProgramTo(VstInt32 destination);

    trelmon::SynthEngine& engine() { return engine_; }
    TrelmonvEditor* trelmonvEditor() const;
    int midiChannelFilter() const { return midiChannel_.load(std::memory_order_relaxed); }
    double hostTempo() const { return hostTempo_; }
    const trelmon::ProgramRecord& programRecord() const { return program_; }
    const MidiControlMap& midiControlMap() const { return controlMap_; }
    PresetLocation& presetLocation() { return location_; }
    // Raised by a MIDI program change so that the next selection loads the preset.
    void requestLoadOnSelect() { loadOnSelect_.store(1, std::memory_order_relaxed); }
    // Whether the preset reader has read ahead for the store as it is now and has nothing to do.
    bool readAheadSettled() const;
    // MIDI events waiting for a preset the reader has not read yet.
    int waitingMidiEvents() const { return waitingCount_.load(std::memory_order_relaxed); }

private:
    template <bool Accumulate>
    void processBlock(float** inputs, float** outputs, VstInt32 frames);
    void initEngineAndHost();
    // One MIDI event; false when it selects a preset that must be waited for (nothing done then).
    bool handleMidiEvent(int status, int data1, int data2, int deltaFrames);
    bool handleControlChange(int cc, int value);
    bool programChange(int program);
    bool selectByController(int id, int index, int count);
    // Sets a selection parameter from MIDI (loading when a program change asked for it) and tells
    // the editor.
    void select(int id, float value, bool fromMemory);
    // Events that wait, in order, behind a program change whose preset is not read yet; they are
    // tried again at the start of every processing call.
    void keepWaiting(int status, int data1, int data2);
    void replayWaitingEvents();
    void learnController(int cc);
    static float selectionValue(int index, int count);
    int storedBankCount() const;
    int storedSubBankCount() const;
    int storedPresetCount() const;
    void smoothControllers();
    void sendToEngine(const trelmon::ControlMessage& message, std::int32_t id);
    // Whether the calling thread is inside one of the host's audio calls (processEvents, process,
    // processReplacing) of any instance.
    static bool onAudioThread();
    bool hostVendorIs(const char* expected);
    void fail();

    // --- Presets read ahead (CTrelmonvPresets.cpp) ---------------------------------------------
    // The audio thread's snapshot for the length of one host audio call.
    class AudioSnapshotScope {
    public:
        explicit AudioSnapshotScope(CTrelmonv& owner);
        ~AudioSnapshotScope();
        AudioSnapshotScope(const AudioSnapshotScope&) = delete;
        AudioSnapshotScope& operator=(const AudioSnapshotScope&) = delete;

    private:
        CTrelmonv& owner_;
    };
    // The store lock for the preset operations. The outermost one on a thread first takes over
    // the names of a preset the audio thread loaded from memory, which that thread cannot write.
    class LocationLock {
    public:
        explicit LocationLock(CTrelmonv& owner);

    private:
        bool outermost_;
        trelmon::presets::StoreGuard guard_;
    };
    struct Place {
        std::int32_t bank = 0;
        std::int32_t subBank = 0;
        std::int32_t preset = 0;
        std::int32_t subBankCount = 0;
        std::int32_t presetCount = 0;
    };
    // Whether the audio thread may load presets from memory in this call: not when the host
    // renders offline (it then loads from the file, the same every time) or without a reader.
    bool loadsFromMemory();
    // Where a selection of id 256 to 258 with this value leads, by the snapshot's counts.
    Place placeAfterSelection(const ReadAheadSnapshot& snapshot, int id, float value) const;
    // Whether the audio thread can make this selection now without waiting; when it loads, the
    // program's writer flag is taken (the caller lets it go).
    bool selectionReady(int id, float value, bool load);
    void applyPresetSelectionFromMemory(std::int32_t id);
    void applyReadAheadPreset(const ReadAheadPreset& entry, const Place& place, std::int32_t bankCount);
    std::unique_ptr<ReadAheadSnapshot> buildReadAhead(const ReadAheadSnapshot* published);
    void absorbAppliedPreset();
    void storeChanged();
    // Taken by whoever replaces the whole program: a load on the GUI side waits for it, the audio
    // thread only tries. The thread that holds it may take it again (a chunk restore that loads).
    void lockProgramWriter();
    bool tryLockProgramWriter();
    void unlockProgramWriter();

    // Construction and destruction steps of the preset store (CTrelmonvPresets.cpp) and of the
    // controller map. Each construction step answers whether it succeeded.
    bool createStoreConfig();
    bool joinPresetTree();
    bool loadMidiControlMap();
    bool loadStartupPresets();
    void saveMidiControlMapIfModified();
    void stopListeningToPresetTree();
    void leavePresetTree();
    // Preset location work; the caller holds the store lock.
    void setLocation(std::int32_t bank, std::int32_t subBank, std::int32_t preset);
    void writeSelectionValues();
    void refindLoadedPreset();
    int exportCurrent(trelmon::CCPFileIO* file, int mode);
    bool namesUsableForStore(int lastLevel);
    bool sourceOfCurrentPreset(std::int32_t& bank, std::int32_t& subBank, std::int32_t& preset);
    float storedValue(int id) const { return program_.parameter(id); }
    void applyPresetSelection(std::int32_t id);
    void loadTrackingCurve(std::int32_t curve);

    // What the parameter handlers drive: the engine, the cable operation, the preset location
    // and the MIDI input of this object.
    class EngineParameterSink final : public trelmon::ParameterSink {
    public:
        explicit EngineParameterSink(CTrelmonv& owner) : owner_(owner) {}
        void control(const trelmon::ControlMessage& message, trelmon::ControlMessageId id) override;
        void connectCableParameter(float value, float amount, std::int32_t input) override;
        void loadTrackingCurve(std::int32_t curve) override;
        void applyPresetSelection(std::int32_t id) override;
        void applyMidiChannel(std::int32_t channel) override;
        double hostTempo() const override;
        bool reapplyingPreset() const override;

    private:
        CTrelmonv& owner_;
    };

    trelmon::SynthEngine engine_;
    float sampleRate_ = 44100.0f;
    float inverseRate_ = 1.0f / 44100.0f;
    std::atomic<double> hostTempo_{120.0};
    std::int32_t outputChannels_ = 2;
    std::atomic<int> suspended_{0};
    std::atomic<int> processing_{0};
    std::atomic<int> notifyEditor_{1};
    std::atomic<int> midiActivity_{0};
    std::atomic<int> midiChannel_{-1};
    // Raised only by a MIDI program change; a selection of ids 256-258 then loads the preset.
    std::atomic<int> loadOnSelect_{0};
    MidiEventQueue queue_;
    ControllerSmoother smoother_;
    // The controller map, and whether it came from the store's file (only then is it written back).
    MidiControlMap controlMap_;
    bool controlMapInStore_ = false;
    int editorOriginX_ = 0;
    int editorOriginY_ = 0;
    bool constructionFailed_ = false;

    // The program: its record (zero wherever nothing is written), the snapshot a host copies,
    // and what parameter application works with.
    trelmon::ProgramRecord program_;
    ChunkCopies chunkCopies_{trelmon::kProgramRecordSize};
    std::mutex chunkMutex_;  // one chunk restore at a time; never taken on the audio thread
    // Held by a chunk copy and by a parameter change off the audio thread while it stores its
    // value, so a host thread that keeps setting parameters cannot keep a copy from completing.
    // The audio thread never takes it: the copy sees its changes through the record's brackets.
    std::mutex recordMutex_;
    EngineParameterSink parameterSink_{*this};
    std::atomic<const std::int32_t*> defaultCables_{nullptr};
    PresetLocation location_;
    std::atomic<int> reapplyingPreset_{0};

    // The preset store: this instance's configuration and the shared tree it joined. The scratch
    // record receives a preset file before it replaces the program (and the reader's files); it is
    // used only under the store lock.
    std::unique_ptr<trelmon::PresetStoreConfig> storeConfig_;
    trelmon::PresetTree* tree_ = nullptr;
    bool listening_ = false;
    trelmon::ProgramRecord scratch_;
    std::atomic<int> entryCreated_{0};
    std::atomic<int> programLoaded_{0};

    // Presets read ahead. The store's change count makes older snapshots stale; the wanted place
    // is one the audio thread waits for (bank, sub-bank and preset packed, -1 for none).
    PresetReadAhead readAhead_;
    std::atomic<std::uint64_t> storeGeneration_{1};
    std::atomic<std::int64_t> wantedPlace_{-1};
    std::atomic<std::thread::id> programWriter_{};
    int programWriterDepth_ = 0;  // only its holder touches it
    std::atomic<int> programWriterWaiting_{0};
    // The audio thread's own state: its snapshot, the process level asked once per call, whether
    // the selection under way loads from memory, and the events that wait.
    struct WaitingEvent {
        unsigned char status;
        unsigned char data1;
        unsigned char data2;
    };
    static constexpr int kWaitingCapacity = 1024;
    const ReadAheadSnapshot* audioSnapshot_ = nullptr;
    VstInt32 processLevel_ = -1;
    bool selectingFromMemory_ = false;
    bool holdingProgramWriter_ = false;
    std::array<WaitingEvent, kWaitingCapacity> waiting_{};
    std::atomic<int> waitingCount_{0};
};
