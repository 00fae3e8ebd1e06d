// The VST 2 plug-in object: one per instance a host creates. It answers the host, owns the
// synthesis engine and the program record, drives the engine in sub-blocks and offers the editor
// its services. The host's MIDI events go to its MIDI input (MidiInput); its part in the preset
// store is its preset session (PluginPresetSession), whose operations it forwards. Each of its
// parts gets the narrow pieces it works on (the program record, the engine, the controller map)
// and reaches back only through an interface: the preset session through ProgramPlayer, the MIDI
// input through PlayedInstrument, the parameter handlers through ParameterSink, the editor
// services through VstInstInterface.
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
#include "EditorServices.h"
#include "MidiControlMap.h"
#include "MidiInput.h"
#include "ParameterApplication.h"
#include "PlayedInstrument.h"
#include "PluginPresetSession.h"
#include "PresetSession.h"
#include "ProgramPlayer.h"
#include "ProgramRecord.h"
#include "SynthEngine.h"
#include "VstInstInterface.h"

namespace trelmon {

class TrelmonvEditor;
class CCPFileIO;
class PresetTreeListener;
enum class RefusedStep;

class CTrelmonv : public AudioEffectX, public VstInstInterface, public EditorHost, private PlayedInstrument {
public:
    using PresetNames = PresetSession::PresetNames;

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
    // The host's texts, within the VST 2 length of 8 characters and the terminator: the short
    // name ("Param <id>" for an id without one), the label " %" and the stored value with four
    // decimals (fewer, or the exponent form, where that would not fit).
    void getParameterName(VstInt32 id, char* text) override;
    void getParameterLabel(VstInt32 id, char* text) override;
    void getParameterDisplay(VstInt32 id, char* text) override;

    // --- Program record and chunk -------------------------------------------------------------
    // The whole record (5272 bytes) for bank and program requests alike: a copy of the record as
    // it stood at one moment, in a buffer of the calling thread that stays at the same address
    // and whole until the same thread asks again.
    VstInt32 getChunk(void** data, bool isPreset) override;
    // Refused (1) below 4 bytes or without the version 1.0; otherwise replaces the record with at
    // most 5272 bytes (a shorter chunk only its own length), every value brought into range
    // before any of them is published, re-applies it and answers 0.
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
    void storeLocationText() { presets_.storeLocationText(); }
    // Splits the record's location text into the three current names. Takes the store lock.
    void loadLocationText() { presets_.loadLocationText(); }

    // --- Cable parameters ---------------------------------------------------------------------
    void connectCableParameter(float value, float amount, std::int32_t input);
    std::int32_t cableSourceOf(std::int32_t input);
    std::int32_t outputJackIndex(const char* name);
    // The buffer holds at least 29 bytes.
    void outputJackName(char* text, std::int32_t output);

    // --- Preset location and preset operations ------------------------------------------------
    // The preset session does the work (PluginPresetSession.h); these are its operations on the
    // plug-in object. The editor's toolbar calls them on the GUI thread; a MIDI program change
    // selects and loads on the audio thread.
    std::int32_t getCurrentBank() const { return presets_.getCurrentBank(); }
    std::int32_t getCurrentSubBank() const { return presets_.getCurrentSubBank(); }
    std::int32_t getCurrentPreset() const { return presets_.getCurrentPreset(); }
    // Banks including the "All" bank.
    std::int32_t getBankCount() { return presets_.getBankCount(); }
    std::int32_t getSubBankCount(std::int32_t bank) { return presets_.getSubBankCount(bank); }
    // -1 for a sub-bank of a real bank that does not exist, 0 for one of the "All" bank.
    std::int32_t getPresetCount(std::int32_t bank, std::int32_t subBank) { return presets_.getPresetCount(bank, subBank); }
    std::int32_t getCurrentSubBankPresetCount() const { return presets_.getCurrentSubBankPresetCount(); }
    // The tree's names; "Error" for an entry that does not exist. A negative bank (and for presets
    // a negative sub-bank) means the current one.
    std::string getBankName(std::int32_t bank) { return presets_.getBankName(bank); }
    std::string getSubBankName(std::int32_t subBank, std::int32_t bank) { return presets_.getSubBankName(subBank, bank); }
    std::string getPresetName(std::int32_t preset, std::int32_t bank, std::int32_t subBank) {
        return presets_.getPresetName(preset, bank, subBank);
    }
    // False for the "All" bank and for a bank that does not exist.
    bool isUserBank(std::int32_t bank) { return presets_.isUserBank(bank); }
    bool bankNameExists(std::string_view name) { return presets_.bankNameExists(name); }
    bool subBankNameExists(std::string_view name, std::int32_t bank) { return presets_.subBankNameExists(name, bank); }
    bool presetNameExists(std::string_view name, std::int32_t bank, std::int32_t subBank) {
        return presets_.presetNameExists(name, bank, subBank);
    }
    // The current names, around renaming: a save after setPresetNames renames the entries the old
    // names found. Names are cut to the field (1023 bytes).
    void setPresetNames(std::string_view bank, std::string_view subBank, std::string_view preset) {
        presets_.setPresetNames(bank, subBank, preset);
    }
    PresetNames getPresetNames() { return presets_.getPresetNames(); }
    // For the toolbar; nothing happens while the instance has no tree.
    void addPresetTreeListener(trelmon::PresetTreeListener* listener) { presets_.addPresetTreeListener(listener); }
    void removePresetTreeListener(trelmon::PresetTreeListener* listener) { presets_.removePresetTreeListener(listener); }

    // Finding by name (the "All" bank included): the first entry of that exact name becomes
    // current, unless the current one already has it; a name not met leaves the index. Each
    // refreshes the count of its level and answers whether the name was met.
    bool findBank(std::string_view name) { return presets_.findBank(name); }
    bool findSubBank(std::string_view name) { return presets_.findSubBank(name); }
    bool findPreset(std::string_view name) { return presets_.findPreset(name); }

    // Selecting: indices wrap (at or above the count to the first, below 0 to the last), all three
    // selection values are written from the final indices, and the preset is loaded. 0, or 1 when
    // its file cannot be opened (the program then stays as it was).
    int selectPresetInSubBank(std::int32_t preset) { return presets_.selectPresetInSubBank(preset); }
    int selectSubBank(std::int32_t subBank) { return presets_.selectSubBank(subBank); }
    int selectBank(std::int32_t bank) { return presets_.selectBank(bank); }
    int selectPreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset) {
        return presets_.selectPreset(bank, subBank, preset);
    }

    // Saving: 0 when the preset was written, 1 when nothing was saved (a target that does not
    // exist, a name that breaks the single-word rule, a file that cannot be opened or written).
    // Saving over the current preset is writeParametresFile.
    int saveAsNewPreset(std::int32_t bank, std::int32_t subBank) { return presets_.saveAsNewPreset(bank, subBank); }
    int saveAsNewSubBank(std::int32_t bank) { return presets_.saveAsNewSubBank(bank); }
    int saveAsNewBank() { return presets_.saveAsNewBank(); }

    // Deleting: 0 when deleted; 1, with nothing changed, for the "All" bank, an entry that does
    // not exist, and the last bank, the last sub-bank of a bank or the last preset of a sub-bank,
    // which the store must keep. Deleting the current entry loads the first one in its place.
    int deleteBank(std::int32_t bank) { return presets_.deleteBank(bank); }
    int deleteSubBank(std::int32_t bank, std::int32_t subBank) { return presets_.deleteSubBank(bank, subBank); }
    int deletePreset(std::int32_t bank, std::int32_t subBank, std::int32_t preset) {
        return presets_.deletePreset(bank, subBank, preset);
    }

    // Bank files, through a file the editor opened with its dialog (not closed here). Whether the
    // current place can be exported in a mode (0 bank, 1 sub-bank, 2 preset): ask before opening
    // the save dialog. The exports answer 0, or 1 when nothing usable was written (the file is
    // then deleted); the import answers 0, or 1 when the file was refused.
    bool canExportCurrent(int mode) { return presets_.canExportCurrent(mode); }
    int exportCurrentBank(trelmon::CCPFileIO* file) { return presets_.exportCurrentBank(file); }
    int exportCurrentSubBank(trelmon::CCPFileIO* file) { return presets_.exportCurrentSubBank(file); }
    int exportCurrentPreset(trelmon::CCPFileIO* file) { return presets_.exportCurrentPreset(file); }
    int importBank(trelmon::CCPFileIO* file) { return presets_.importBank(file); }

    // --- Preset text file ("Parametres") ------------------------------------------------------
    // Loads the preset at the current place: 0, or 1 when its file cannot be opened, in which case
    // the program, the engine and the names stay as they were (the indices are wrapped). The file
    // is read into a scratch record first, so only a file that opened replaces the program.
    int readParametresFile() { return presets_.readPresetFile(); }
    // Writes the current program as the preset at the current place, finding, creating or
    // renaming the entries first and consuming the save-as flags. 0, or 1 when nothing was saved.
    int writeParametresFile() { return presets_.writeParametresFile(); }
    // The file's key maps on the current program.
    int keyToParameter(std::string_view key, int& id) const;
    void setValueByKey(std::string_view key, float value);

    // --- Services to the editor -------------------------------------------------------------
    void auxiliarySet(int, int) override {}
    int auxiliaryGet(int) override { return 0; }
    void playNote(int note, int velocity, int unused) override;
    // The editor services do the work (EditorServices.h); these are their operations on the
    // plug-in object.
    const char* getParameterValueText(int id) override { return services_.parameterValueText(id); }
    const char* getParameterLongName(int id) override { return services_.parameterLongName(id); }
    void assignController(int parameter, int controller) override { services_.assignController(parameter, controller); }
    int controllerOf(int parameter) override { return services_.controllerOf(parameter); }
    void startControllerLearn(int parameter) override { services_.startControllerLearn(parameter); }
    void stopControllerLearn() override { services_.stopControllerLearn(); }
    void resetControllerMap() override { services_.resetControllerMap(); }
    void clearController(int controller) override { services_.clearController(controller); }
    bool isAssignableParameter(int id) override { return EditorServices::isAssignableParameter(id); }
    int getLampState(int lamp) override { return services_.lampState(lamp); }
    bool beginEdit(VstInt32 id) override;
    bool endEdit(VstInt32 id) override;
    bool sizeWindow(VstInt32 width, VstInt32 height) override;
    bool getHostVendorString(char* text) override;
    // The instance's store configuration (the shared tree uses the process-wide one).
    trelmon::PresetStoreConfig* getStoreConfig() override { return presets_.storeConfig(); }
    int takeMidiActivity() override;
    // The tracking curves, 255 points each.
    int getCurveLength() const override { return 255; }
    void getCurve(int k, float* points) const override { services_.getCurve(k, points); }
    void setCurve(int k, const float* points) override { services_.setCurve(k, points); }
    float getTrackingInput(int k) override { return engine_.trackingValue(k); }
    bool isTrackingInUse(int k) override { return engine_.isTrackingActive(k) != 0; }
    void setEditorOrigin(int x, int y) { services_.setEditorOrigin(x, y); }
    void getEditorOrigin(int& x, int& y) const override { services_.getEditorOrigin(x, y); }
    void idle() override { engine_.idle(); }

    // --- What the editor reaches through its interfaces ---------------------------------------
    VstInstInterface& instrument() override { return *this; }
    PresetSession& presetSession() override { return presets_; }
    bool readEditorSetting(EditorSetting setting, std::uint32_t& value) override {
        return EditorServices::readEditorSetting(setting, value);
    }
    void writeEditorSetting(EditorSetting setting, std::uint32_t value) override {
        EditorServices::writeEditorSetting(setting, value);
    }
    void reloadPresetTreeIfModified() override { presets_.reloadPresetTreeIfModified(); }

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

    // --- Its parts, for tests and tools -------------------------------------------------------
    trelmon::SynthEngine& engine() { return engine_; }
    TrelmonvEditor* trelmonvEditor() const;
    double hostTempo() const { return hostTempo_; }
    const trelmon::ProgramRecord& programRecord() const { return program_; }
    const MidiControlMap& midiControlMap() const { return controlMap_; }
    PluginPresetSession& presets() { return presets_; }
    const MidiInput& midiInput() const { return midi_; }
    // Holds the record's lock as a chunk copy does, for as long as the answer lives: tests show with
    // it that the host's audio thread never waits for it.
    std::unique_lock<std::mutex> holdRecordLock() { return std::unique_lock<std::mutex>(recordMutex_); }

private:
    template <bool Accumulate>
    void processBlock(float** inputs, float** outputs, VstInt32 frames);
    void initEngineAndHost();
    // Whether the calling thread is inside one of the host's audio calls (processEvents, process,
    // processReplacing) of any instance.
    static bool onAudioThread();
    // Whether the calling thread is re-applying a whole program (reapplyProgram).
    static bool reapplyingProgram();
    // The MIDI input's editor notice (PlayedInstrument; its notes and parameters are the ones
    // above).
    void presetPlaceChanged() override;
    bool hostVendorIs(const char* expected);
    // Refuses this instance and every later one in the process; the first refusal says why.
    void fail(RefusedStep step);

    bool loadMidiControlMap();
    void saveMidiControlMapIfModified();
    float storedValue(int id) const { return program_.parameter(id); }
    void loadTrackingCurve(std::int32_t curve);

    // What the parameter handlers drive: the engine (its messages go straight in), the cable
    // operation, the preset location and the MIDI input of this object.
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

    // What the preset session replaces the program with: this object's engine, re-application,
    // host and cables.
    class SessionProgramPlayer final : public ProgramPlayer {
    public:
        explicit SessionProgramPlayer(CTrelmonv& owner) : owner_(owner) {}
        void silenceForNewProgram() override;
        void reapplyProgram() override;
        void programReplaced() override { owner_.updateDisplay(); }
        std::int32_t processLevel() override { return owner_.getCurrentProcessLevel(); }
        bool onAudioThread() const override { return CTrelmonv::onAudioThread(); }
        bool reapplyingProgram() const override { return CTrelmonv::reapplyingProgram(); }
        const std::int32_t* defaultCables() const override {
            return owner_.defaultCables_.load(std::memory_order_relaxed);
        }
        std::int32_t cableSourceOf(std::int32_t input) override { return owner_.cableSourceOf(input); }

    private:
        CTrelmonv& owner_;
    };

    trelmon::SynthEngine engine_;
    // Also read by the audio thread, for the pace of its calls.
    std::atomic<float> sampleRate_{44100.0f};
    float inverseRate_ = 1.0f / 44100.0f;
    std::atomic<double> hostTempo_{120.0};
    std::int32_t outputChannels_ = 2;
    std::atomic<int> suspended_{0};
    std::atomic<int> processing_{0};
    std::atomic<int> notifyEditor_{1};
    // The controller map, and whether it came from the store's file (only then is it written back).
    MidiControlMap controlMap_;
    bool controlMapInStore_ = false;
    bool constructionFailed_ = false;

    // The program: its record (zero wherever nothing is written), the snapshot a host copies,
    // and what parameter application works with.
    trelmon::ProgramRecord program_;
    ChunkCopies chunkCopies_{trelmon::kProgramRecordSize};
    std::mutex chunkMutex_;  // one chunk restore at a time; never taken on the audio thread
    // A restore's copy of the program as it found it, and the program it builds from the chunk.
    trelmon::ProgramRecord restoreBase_;
    trelmon::ProgramRecord restoreNext_;
    // Held by a chunk copy and by a parameter change off the audio thread while it stores its
    // value, so a host thread that keeps setting parameters cannot keep a copy from completing.
    // The audio thread never takes it: the copy sees its changes through the record's brackets.
    std::mutex recordMutex_;
    // The thread of the host's last audio call.
    std::atomic<std::thread::id> audioThread_{};
    EngineParameterSink parameterSink_{*this};
    SessionProgramPlayer programPlayer_{*this};
    std::atomic<const std::int32_t*> defaultCables_{nullptr};

    // The preset session works on the program above and is made after it.
    PluginPresetSession presets_{program_, programPlayer_};

    // The MIDI input plays this object, selects through the preset session and learns into the
    // controller map.
    MidiInput midi_{*this, engine_, controlMap_, presets_};

    // The editor services read the program and the engine and work on the controller map.
    EditorServices services_{program_, controlMap_, engine_, *this};
};

}  // namespace trelmon
