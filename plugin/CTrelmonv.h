// The VST 2 plug-in object: one per instance a host creates. It answers the host, owns the
// synthesis engine and the MIDI state, drives the engine in sub-blocks and offers the editor its
// services.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "AudioEffectX.h"
#include "ControlMessage.h"
#include "MidiControlMap.h"
#include "MidiInput.h"
#include "ParameterApplication.h"
#include "PresetLocation.h"
#include "PresetTreeListener.h"
#include "ProgramRecord.h"
#include "SynthEngine.h"
#include "VstInstInterface.h"

class TrelmonvEditor;

inline constexpr int kHostParameterCount = 118;
inline constexpr int kInternalParameterCount = 265;

class CTrelmonv : public AudioEffectX, public PresetTreeListener, public VstInstInterface {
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
    // The whole record (5272 bytes) for bank and program requests alike, from a snapshot buffer
    // of the instance that stays at the same address.
    VstInt32 getChunk(void** data, bool isPreset) override;
    // Refused (1) below 4 bytes or without the version 1.0; otherwise replaces the record with at
    // most 5272 bytes, re-applies it and answers 0.
    VstInt32 setChunk(void* data, VstInt32 byteSize, bool isPreset) override;
    // Copies in at most 47 characters.
    void setProgramName(char* name) override;
    // Copies out at most 24 characters, the host's program-name length.
    void getProgramName(char* name) override;
    // Makes the index the current program and sends every parameter 0 to 264 through
    // setParameter with its stored value, so engine, editor and location follow the record.
    virtual void reapplyProgram(VstInt32 program);
    void initDefaultProgram();
    // Joins the current bank, sub-bank and preset names into the record's location text.
    void storeLocationText();
    // Splits the record's location text into the three current names.
    void loadLocationText();

    // --- Cable parameters ---------------------------------------------------------------------
    void connectCableParameter(float value, float amount, std::int32_t input);
    std::int32_t cableSourceOf(std::int32_t input);
    std::int32_t outputJackIndex(const char* name);
    // The buffer holds at least 29 bytes.
    void outputJackName(char* text, std::int32_t output);

    // Seams of the presets in the plug-in: the counts of the shared preset tree and the preset
    // text file reader. Until they come, the counts are the stored ones and no file is read.
    virtual std::int32_t getBankCount();
    virtual std::int32_t getSubBankCount(std::int32_t bank);
    virtual std::int32_t getPresetCount(std::int32_t bank, std::int32_t subBank);
    virtual bool readParametresFile();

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
    PresetStoreConfig* getStoreConfig() override { return nullptr; }
    int takeMidiActivity();
    // The tracking curves, 255 points each. k 0 to 2 is curve 1 to 3, any other k the fourth.
    // The editor gets a copy rather than the record's own memory, which other threads write.
    int getCurveLength() const { return 255; }
    void getCurve(int k, float* points) const;
    // Stores the curve and hands it to the engine (through parameter 259 + k).
    void setCurve(int k, const float* points);
    float getTrackingInput(int k) { return engine_.trackingValue(k); }
    bool isTrackingInUse(int k) { return engine_.isTrackingActive(k) != 0; }
    void setEditorOrigin(int x, int y);
    void getEditorOrigin(int& x, int& y) const;
    void idle() { engine_.idle(); }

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

private:
    template <bool Accumulate>
    void processBlock(float** inputs, float** outputs, VstInt32 frames);
    void initEngineAndHost();
    void handleControlChange(int cc, int value);
    void programChange(int program);
    void selectByController(int id, int index, int count);
    void learnController(int cc);
    static float selectionValue(int index, int count);
    int storedBankCount() const;
    int storedSubBankCount() const;
    int storedPresetCount() const;
    void smoothControllers();
    void sendToEngine(const trelmon::ControlMessage& message, std::int32_t id);
    bool hostVendorIs(const char* expected);
    void fail();

    // Seams of the construction steps that need the preset library, the preset text file and
    // the controller map. Each answers whether its step succeeded.
    bool createStoreConfig();
    bool joinPresetTree();
    bool loadMidiControlMap();
    bool loadStartupPresets();
    void saveMidiControlMapIfModified();
    void leavePresetTree();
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
    alignas(4) std::array<unsigned char, trelmon::kProgramRecordSize> chunkSnapshot_{};
    std::mutex chunkMutex_;  // one chunk restore at a time; never taken on the audio thread
    EngineParameterSink parameterSink_{*this};
    std::atomic<const std::int32_t*> defaultCables_{nullptr};
    PresetLocation location_;
    std::atomic<int> reapplyingPreset_{0};
};
