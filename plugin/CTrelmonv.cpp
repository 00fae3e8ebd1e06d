#include "CTrelmonv.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <thread>

#include "AEffEditor.h"
#include "CCPFileIO.h"
#include "CableParameters.h"
#include "ConstructionRefusal.h"
#include "MessageBox.h"
#include "Numeric.h"
#include "ParameterTexts.h"
#include "PluginBuild.h"
#include "PluginEntry.h"
#include "PresetTextFile.h"
#include "PresetStoreConfig.h"
#include "PresetTree.h"
#include "StoreLock.h"
#include "StoreSettings.h"
#include "TrelmonvEditor.h"

namespace trelmon {

namespace {

// Process-wide state of this plug-in library.
bool gRefused = false;

constexpr const char* kProductString = "Trelmonv";
constexpr const char* kVendorString = "Mervane";
constexpr const char* kCapabilities[] = {"receiveVstEvents", "receiveVstMidiEvent",
                                         "midiProgramNames", "1in2out"};
constexpr VstInt32 kWheelIndex = 0x73744341;  // "stCA"
constexpr VstIntPtr kWheelValue = 0x57686565;  // "Whee"
// Parameters re-sent, in this order, when the host tempo changes.
constexpr int kTempoSyncedParameters[] = {
    trelmon::ParamId::SynchroDelay,      trelmon::ParamId::SynchroLfo,       trelmon::ParamId::SynchroSequenceur,
    trelmon::ParamId::SynchroSampleHold, trelmon::ParamId::Synchro1Tracking, trelmon::ParamId::Synchro2Tracking,
    trelmon::ParamId::Synchro3Tracking,  trelmon::ParamId::Synchro4Tracking,
};
constexpr int kHostStringCapacity = 128;

// Depth of the host's audio calls on this thread.
thread_local int tAudioCalls = 0;
// Depth of the program re-applications on this thread.
thread_local int tReapplying = 0;
// The id that a whole program's re-application on this thread is at, -1 between.
thread_local int tReapplyingId = -1;

// The parameter groups whose handlers (ParameterApplication.cpp) send the engine nothing but
// settings messages, each of which sets what it sets whatever came before it, and cables, which
// change only what differs. Re-applying a whole program, with every value of the record stored
// before, such a group runs once, at its first id: there it already finds all of its values as
// they end, and each later run would send the same again (a load sent some 900 engine changes,
// four in five of them repeats). Every other group runs at each of its ids, as for a change of
// that id alone. A handler that comes to send anything else must leave this list.
constexpr bool setsOnly(trelmon::ParameterGroup group) {
    using G = trelmon::ParameterGroup;
    switch (group) {
    case G::OscillatorTuning:
    case G::OscillatorModulation:
    case G::Filter:
    case G::Envelope1:
    case G::Envelope2:
    case G::EnvelopeTrigger:
    case G::Vca:
    case G::Mixer:
    case G::Reverb:
    case G::EnvFollower:
    case G::RingModulator:
    case G::Noise:
    case G::SampleHold:
    case G::ElectronicSwitch:
    case G::ExternalAudio:
    case G::VoltageProcessor:
    case G::Tracking:
    case G::Lfo:
    case G::Effects:
    case G::SequencerClock:
    case G::Portamento:
    case G::General:
        return true;
    default:
        return false;
    }
}

// Whether a whole program re-applied id by id runs the id's group at this id.
constexpr std::array<bool, trelmon::kParameterCount> kAppliedWithProgram = [] {
    std::array<bool, trelmon::kParameterCount> applied{};
    for (int id = 0; id < trelmon::kParameterCount; ++id) {
        const trelmon::ParameterHandler handler = trelmon::parameterInfo(id)->handler;
        bool first = true;
        for (int before = 0; before < id && first; ++before) {
            const trelmon::ParameterHandler other = trelmon::parameterInfo(before)->handler;
            first = other.group != handler.group || other.index != handler.index;
        }
        applied[static_cast<std::size_t>(id)] = !setsOnly(handler.group) || first;
    }
    return applied;
}();

// Stores a parameter's value made safe and answers what the editor is told. The host's audio
// thread, inside its audio calls or between them (hosts automate there too; `audioThread` is the
// thread of its last call), never waits for the lock: a chunk copy sees its change through the
// brackets.
float storeValue(trelmon::ProgramRecord& program, std::mutex& lock, const std::atomic<std::thread::id>& audioThread,
                 int id, float value) {
    if (tAudioCalls > 0 || audioThread.load(std::memory_order_relaxed) == std::this_thread::get_id())
        return trelmon::storeParameter(program, id, value);
    std::lock_guard<std::mutex> held(lock);
    return trelmon::storeParameter(program, id, value);
}

struct AudioCall {
    AudioCall() { ++tAudioCalls; }
    ~AudioCall() { --tAudioCalls; }
    AudioCall(const AudioCall&) = delete;
    AudioCall& operator=(const AudioCall&) = delete;
};

// The store configuration of an instance; the process-wide one while it has none of its own.
const trelmon::PresetStoreConfig& storeConfigOf(VstInstInterface& plugin) {
    const trelmon::PresetStoreConfig* config = plugin.getStoreConfig();
    return config ? *config : trelmon::PresetStoreConfig::processWide();
}

}  // namespace

}  // namespace trelmon

// The library's exported entry points reach the plug-in through this global seam.
trelmon::AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    if (!audioMaster || !audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)) return nullptr;
    // An instance refused only for an earlier refusal says so; one whose own construction failed
    // has told its reason already.
    const bool refusedBefore = trelmon::CTrelmonv::refused();
    trelmon::CTrelmonv* plugin = new (std::nothrow) trelmon::CTrelmonv(audioMaster);
    if (!plugin) {
        trelmon::reportRefusal(trelmon::kPluginBuild.effectName, trelmon::RefusedStep::Setup,
                               trelmon::PresetStoreConfig::processWide());
        return nullptr;
    }
    if (trelmon::CTrelmonv::refused()) {
        if (refusedBefore)
            trelmon::reportRefusal(trelmon::kPluginBuild.effectName, trelmon::RefusedStep::EarlierRefusal,
                                   trelmon::PresetStoreConfig::processWide());
        delete plugin;
        return nullptr;
    }
    return plugin;
}

namespace trelmon {

bool CTrelmonv::refused() {
    return gRefused;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

CTrelmonv::CTrelmonv(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, 1, trelmon::kHostParameterCount) {
    if (!presets_.createStoreConfig() || !presets_.joinPresetTree()) {
        fail(RefusedStep::Setup);
        return;
    }
    if (!new (std::nothrow) TrelmonvEditor(this, this)) {
        fail(RefusedStep::Editor);
        return;
    }
    sampleRate_.store(44100.0f);
    inverseRate_ = 1.0f / 44100.0f;
    outputChannels_ = 2;
    if (audioMaster) {
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing();
        hasVu(false);
        hasClip(false);
        canMono();
        programsAreChunks();
        isSynth(kPluginBuild.isSynth);
        setUniqueID(kPluginBuild.uniqueId);
        // A host lines a treated track up with its others by the delay of the effect's input. An
        // instrument's note starts on the next engine block, 0 to 43 samples late with its place
        // in the block: no fixed figure to report.
        if (!kPluginBuild.isSynth) setInitialDelay(kExternalInputDelay);
    }
    initEngineAndHost();
    if (!engine_.ready()) {
        // An engine without buffers would be silent forever: refuse the instance instead.
        fail(RefusedStep::Engine);
        return;
    }
    curProgram = 0;
    if (!loadMidiControlMap()) {
        fail(RefusedStep::ControlMap);
        return;
    }
    if (!presets_.loadStartupPresets()) {
        fail(RefusedStep::StartupPresets);
        return;
    }
    presets_.startReadingAhead();
}

CTrelmonv::~CTrelmonv() {
    presets_.stopReadingAhead();
    // An editor the host left open goes first, while the preset session is still here: its
    // toolbar leaves the shared preset tree's listeners through that session.
    delete editor;
    setEditor(nullptr);
    saveMidiControlMapIfModified();
    presets_.stopListeningToPresetTree();
    engine_.freeBuffers();
    presets_.leavePresetTree();
}

void CTrelmonv::fail(RefusedStep step) {
    constructionFailed_ = true;
    // After an earlier refusal this instance is refused for that, whatever its own step met.
    if (!gRefused) reportRefusal(kPluginBuild.effectName, step, trelmon::PresetStoreConfig::processWide());
    gRefused = true;
}

bool CTrelmonv::loadMidiControlMap() {
    program_.setMidiChannel(0.0f);
    // Without its map file (or without an installed store at all) the instance is refused. A map
    // that is there but does not read (a device or a link in its place, a file far too large) is
    // damaged: the instance starts without assignments.
    const trelmon::PresetStoreConfig& config = storeConfigOf(*this);
    std::unique_ptr<trelmon::CCPFileIO> file = openControlMidiFile(config, "r");
    if (!file) {
        std::string installFolder;
        if (trelmon::readInstallDir(config, installFolder) != 0 ||
            trelmon::createFileIO(config)->getEntryKind(config.controlMidiPath()) == trelmon::StoreEntryKind::Missing)
            return false;
        controlMapInStore_ = true;
        return true;
    }
    controlMap_.load(*file);
    file->close();
    controlMapInStore_ = true;
    return true;
}

void CTrelmonv::saveMidiControlMapIfModified() {
    if (!controlMapInStore_ || !controlMap_.modified()) return;
    // This instance's changes over what other instances wrote meanwhile; when the file cannot be
    // written the changes are lost.
    controlMap_.saveToStore(storeConfigOf(*this));
}

void CTrelmonv::initEngineAndHost() {
    sampleRate_.store(44100.0f);
    ControlMessage message;
    message.channels = outputChannels_;
    if (engine_.init(message) != 0) return;
    message.sampleRate = 44100.0f;
    engine_.control(message, trelmon::CTRL_SAMPLE_RATE);
    midi_.reset();
    presets_.cancelLoadOnSelect();
    hostTempo_ = 120.0;
    processing_.store(0);
}

bool CTrelmonv::onAudioThread() {
    return tAudioCalls > 0;
}

TrelmonvEditor* CTrelmonv::trelmonvEditor() const {
    return static_cast<TrelmonvEditor*>(editor);
}

// ---------------------------------------------------------------------------------------------
// Audio and MIDI

void CTrelmonv::resume() {
    wantEvents(1);
}

void CTrelmonv::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    // A rate that is not a number would reach every coefficient; keep the previous one.
    if (!std::isfinite(rate)) return;
    suspended_.store(1);
    const float taken = rate < 1.0f ? 1.0f : rate;
    sampleRate_.store(taken, std::memory_order_relaxed);
    inverseRate_ = 1.0f / taken;
    ControlMessage message;
    message.sampleRate = taken;
    engine_.control(message, trelmon::CTRL_SAMPLE_RATE);
    suspended_.store(0);
}

void CTrelmonv::process(float** inputs, float** outputs, VstInt32 frames) {
    processBlock<true>(inputs, outputs, frames);
}

void CTrelmonv::processReplacing(float** inputs, float** outputs, VstInt32 frames) {
    processBlock<false>(inputs, outputs, frames);
}

template <bool Accumulate>
void CTrelmonv::processBlock(float** inputs, float** outputs, VstInt32 frames) {
    AudioCall audioCall;
    audioThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    PluginPresetSession::AudioSnapshotScope snapshot(presets_);
    const VstInt32 n = frames < 0 ? 0 : frames;
    presets_.noteProcessCall(n, sampleRate_.load(std::memory_order_relaxed));
    midi_.replayWaitingEvents();
    float* left = outputs ? outputs[0] : nullptr;
    float* right = outputs ? outputs[1] : nullptr;
    VstInt32 done = 0;

    if (engine_.beginAudio()) {
        if (processing_.exchange(1)) {
            // The previous call never finished: silence before anything else.
            playNote(-1, 0, 0);
            engine_.reset();
        }
        if (!suspended_.load()) {
            if (VstTimeInfo* info = getTimeInfo(kVstTempoValid | kVstPpqPosValid | kVstTransportPlaying)) {
                const double tempo = info->tempo;
                if ((info->flags & kVstTempoValid) && std::isfinite(tempo) && tempo != hostTempo_) {
                    hostTempo_ = tempo < 1.0 ? 1.0 : (tempo > 350.0 ? 350.0 : tempo);
                    notifyEditor_.store(0);
                    for (int id : kTempoSyncedParameters) setParameter(id, storedValue(id));
                    notifyEditor_.store(1);
                }
            }
            midi_.beginBlock();
            // The input goes to the engine slice by slice with the frames rendered, so a host
            // block of any size keeps it whole and as late as ever. A call without input buffers
            // is silence for the engine, once input has come, so the delay stays.
            const float* input = inputs ? inputs[0] : nullptr;
            if (left && right) {
                while (done < n) {
                    midi_.playNotesWhile([done](int frame) { return frame <= done; });
                    // Controllers glide one step per rendered engine block, so their glide time
                    // does not depend on the host's block size.
                    if (engine_.fifoFill() < n - done) midi_.smoothControllers();
                    std::int32_t served = n - done;
                    std::int32_t more = 0;
                    const float* inputSlice = input ? input + done : nullptr;
                    if constexpr (Accumulate)
                        engine_.processAccumulating(left + done, right + done, served, more, inputSlice);
                    else
                        engine_.processReplacing(left + done, right + done, served, more, inputSlice);
                    if (served <= 0) break;
                    done += served;
                }
            }
            // Notes after the last sub-block start still belong to this block: they sound at the
            // start of the next engine block instead of being lost.
            midi_.playNotesWhile([n](int frame) { return frame < n; });
            processing_.store(0);
        }
        engine_.endAudio();
    }
    midi_.endBlock();
    if constexpr (!Accumulate) {
        // A replacing call owns its output: whatever was not rendered is silence.
        for (float* channel : {left, right})
            if (channel)
                for (VstInt32 i = done; i < n; ++i) channel[i] = 0.0f;
    }
}

template void CTrelmonv::processBlock<true>(float**, float**, VstInt32);
template void CTrelmonv::processBlock<false>(float**, float**, VstInt32);

// ---------------------------------------------------------------------------------------------
// MIDI

VstInt32 CTrelmonv::processEvents(VstEvents* events) {
    if (!events) return 1;
    AudioCall audioCall;
    audioThread_.store(std::this_thread::get_id(), std::memory_order_relaxed);
    PluginPresetSession::AudioSnapshotScope snapshot(presets_);
    midi_.receive(*events);
    return 1;
}

int CTrelmonv::takeMidiActivity() {
    return midi_.takeActivity();
}

void CTrelmonv::presetPlaceChanged() {
    if (TrelmonvEditor* view = trelmonvEditor()) view->refreshPresetDisplay();
}

// ---------------------------------------------------------------------------------------------
// Parameters

void CTrelmonv::setParameter(VstInt32 id, float value) {
    float told = value;
    if (trelmon::isParameterId(id)) {
        told = storeValue(program_, recordMutex_, audioThread_, id, value);
        if (tReapplyingId != id || kAppliedWithProgram[static_cast<std::size_t>(id)])
            trelmon::applyParameter(id, program_, parameterSink_);
    }
    if (notifyEditor_.load(std::memory_order_relaxed))
        if (TrelmonvEditor* view = trelmonvEditor()) view->setParameter(id, told);
}

float CTrelmonv::getParameter(VstInt32 id) {
    return storedValue(id);
}

void CTrelmonv::getParameterName(VstInt32 id, char* text) {
    if (text) trelmon::formatParameterName(id, text, trelmon::kHostParameterTextCapacity);
}

void CTrelmonv::getParameterLabel(VstInt32 /*id*/, char* text) {
    if (text) trelmon::formatParameterLabel(text, trelmon::kHostParameterTextCapacity);
}

void CTrelmonv::getParameterDisplay(VstInt32 id, char* text) {
    if (text) trelmon::formatParameterDisplay(getParameter(id), text, trelmon::kHostParameterTextCapacity);
}

void CTrelmonv::setParameterAutomated(VstInt32 id, float value) {
    if (id >= 0 && id < trelmon::kHostParameterCount)
        AudioEffectX::setParameterAutomated(id, value);
    else
        setParameter(id, value);
}

void CTrelmonv::loadTrackingCurve(std::int32_t curve) {
    std::array<float, trelmon::kRecordCurvePoints> points;
    program_.readCurve(curve, points.data());
    // A curve from a chunk can hold anything: the engine and the record get it made safe.
    bool changed = false;
    for (float& point : points) {
        const float safe = trelmon::safeCurvePoint(point);
        changed = changed || std::bit_cast<std::uint32_t>(safe) != std::bit_cast<std::uint32_t>(point);
        point = safe;
    }
    if (changed) program_.writeCurve(curve, points.data());
    engine_.loadTrackingCurve(curve, points.data(), trelmon::kRecordCurvePoints);
}

void CTrelmonv::EngineParameterSink::control(const ControlMessage& message, trelmon::ControlMessageId id) {
    owner_.engine_.control(message, id);
}

void CTrelmonv::EngineParameterSink::connectCableParameter(float value, float amount, std::int32_t input) {
    owner_.connectCableParameter(value, amount, input);
}

void CTrelmonv::EngineParameterSink::loadTrackingCurve(std::int32_t curve) {
    owner_.loadTrackingCurve(curve);
}

void CTrelmonv::EngineParameterSink::applyPresetSelection(std::int32_t id) {
    owner_.presets_.applyPresetSelection(id);
}

void CTrelmonv::EngineParameterSink::applyMidiChannel(std::int32_t channel) {
    owner_.midi_.setChannelFilter(channel);
}

double CTrelmonv::EngineParameterSink::hostTempo() const {
    return owner_.hostTempo_.load(std::memory_order_relaxed);
}

bool CTrelmonv::EngineParameterSink::reapplyingPreset() const {
    return owner_.presets_.reapplyingPreset();
}

void CTrelmonv::SessionProgramPlayer::silenceForNewProgram() {
    ControlMessage allOff;
    allOff.flag = trelmon::kNoteOffKind;
    allOff.note = -1;
    allOff.velocity = 0;
    owner_.engine_.control(allOff, trelmon::CTRL_NOTE_EVENT);
    owner_.engine_.resetForLoad();
    owner_.defaultCables_.store(trelmon::DefaultCableTable.data(), std::memory_order_relaxed);
}

void CTrelmonv::SessionProgramPlayer::reapplyProgram() {
    owner_.reapplyProgram(0);
    // The glides are for a turned knob: a loaded or restored program starts at its own levels, or
    // the notes played with the load come out through the levels of the program before (a
    // percussion preset after a louder one was up to 21 dB too loud for its first 30 ms).
    owner_.engine_.settleGlides();
}

// ---------------------------------------------------------------------------------------------
// Program record and chunk

void CTrelmonv::initDefaultProgram() {
    trelmon::writeDefaultProgram(program_);
    defaultCables_.store(trelmon::DefaultCableTable.data(), std::memory_order_relaxed);
}

VstInt32 CTrelmonv::getChunk(void** data, bool /*isPreset*/) {
    if (!data) return 0;
    unsigned char* copy = chunkCopies_.forThisThread();
    if (!copy) return 0;
    // A copy that a change overlapped is taken again. The lock is let go between tries, so a
    // thread that changes the record while holding the store lock is never kept waiting by one.
    for (;;) {
        {
            std::lock_guard<std::mutex> lock(recordMutex_);
            if (program_.snapshot(copy)) break;
        }
        std::this_thread::yield();
    }
    *data = copy;
    return static_cast<VstInt32>(trelmon::kProgramRecordSize);
}

VstInt32 CTrelmonv::setChunk(void* data, VstInt32 byteSize, bool /*isPreset*/) {
    if (!data || byteSize < 4) return 1;
    const auto* bytes = static_cast<const unsigned char*>(data);
    float version;
    std::memcpy(&version, bytes, sizeof version);
    if (version != trelmon::kRecordVersion) return 1;

    std::lock_guard<std::mutex> lock(chunkMutex_);
    // A restore and a preset load never interleave, and the location's names are the store's.
    PluginPresetSession::LocationLock storeLock(presets_);
    presets_.lockProgramWriter();
    // The new program is built aside and brought into range there; only then does it replace the
    // words it changes. Another thread reading the program meanwhile (the host's parameter and
    // text requests, the editor, a chunk copy) never sees a value the chunk brought in raw, and
    // the re-application below finds nothing left to change in the record.
    restoreBase_.copyFrom(program_);
    restoreNext_.copyFrom(restoreBase_);
    restoreNext_.copyFrom(bytes, static_cast<std::size_t>(byteSize));
    trelmon::makeProgramSafe(restoreNext_);
    // Another sound gets an empty reverb, as a load gives it: the tail of the sound before would
    // come out through the new return amounts, louder than it ever sounded. Held notes play on.
    if (!restoreNext_.soundsAs(restoreBase_)) engine_.clearReverb();
    program_.publishChanges(restoreNext_, restoreBase_);
    presets_.takeRestoredNames();
    // Re-applied as a load re-applies it: notes that start with the restore play at the
    // program's own levels.
    programPlayer_.reapplyProgram();
    presets_.locateLoadedPreset();
    presets_.unlockProgramWriter();
    // The record already holds the channel made safe.
    const std::int32_t channel = trelmon::midiChannelOf(program_.midiChannel());
    midi_.setChannelFilter(channel);
    if (TrelmonvEditor* view = trelmonvEditor()) view->setMidiChannel(channel);
    return 0;
}

void CTrelmonv::reapplyProgram(VstInt32 program) {
    if (program >= 0 && program < numPrograms && curProgram != program) curProgram = program;
    // A load asked for by an earlier program change must not replace the program being restored.
    presets_.cancelLoadOnSelect();
    ++tReapplying;
    // Every value stored first, so that each group applied below finds all of its values as
    // they end, and a group that only sets is applied once for all its ids.
    for (int id = 0; id < trelmon::kParameterCount; ++id) storeValue(program_, recordMutex_, audioThread_, id, getParameter(id));
    const int outer = tReapplyingId;
    for (int id = 0; id < trelmon::kParameterCount; ++id) {
        tReapplyingId = id;
        setParameter(id, getParameter(id));
    }
    tReapplyingId = outer;
    --tReapplying;
}

bool CTrelmonv::reapplyingProgram() {
    return tReapplying > 0;
}

int CTrelmonv::keyToParameter(std::string_view key, int& id) const {
    return trelmon::keyToParameter(key, id);
}

void CTrelmonv::setValueByKey(std::string_view key, float value) {
    trelmon::setValueByKey(program_, key, value);
}

void CTrelmonv::setProgramName(char* name) {
    if (!name) return;
    program_.writeText(trelmon::RecordText::ProgramName,
                       std::string_view(name, ::strnlen(name, trelmon::kRecordNameSize - 1)));
}

void CTrelmonv::getProgramName(char* name) {
    if (!name) return;
    program_.readText(trelmon::RecordText::ProgramName, name, kVstMaxProgNameLen + 1);
}

// ---------------------------------------------------------------------------------------------
// Cable parameters

void CTrelmonv::connectCableParameter(float value, float amount, std::int32_t input) {
    trelmon::connectCableParameter(engine_, defaultCables_.load(std::memory_order_relaxed), value, amount, input);
}

std::int32_t CTrelmonv::cableSourceOf(std::int32_t input) {
    return engine_.connectedOutput(input);
}

std::int32_t CTrelmonv::outputJackIndex(const char* name) {
    return trelmon::outputJackIndex(name);
}

void CTrelmonv::outputJackName(char* text, std::int32_t output) {
    trelmon::outputJackName(text, trelmon::kOutputNameCapacity, output);
}

// ---------------------------------------------------------------------------------------------
// Services to the editor

void CTrelmonv::playNote(int note, int velocity, int /*unused*/) {
    ControlMessage message;
    message.note = note;
    message.velocity = velocity;
    message.flag = velocity != 0 ? trelmon::kNoteOnKind : trelmon::kNoteOffKind;
    engine_.control(message, trelmon::CTRL_NOTE_EVENT);
    if (TrelmonvEditor* view = trelmonvEditor()) {
        if (velocity != 0)
            view->displayNoteOn(note);
        else
            view->displayNoteOff(note);
    }
}

bool CTrelmonv::beginEdit(VstInt32 id) {
    return AudioEffectX::beginEdit(id);
}

bool CTrelmonv::endEdit(VstInt32 id) {
    return AudioEffectX::endEdit(id);
}

bool CTrelmonv::sizeWindow(VstInt32 width, VstInt32 height) {
    return AudioEffectX::sizeWindow(width, height);
}

bool CTrelmonv::getHostVendorString(char* text) {
    return AudioEffectX::getHostVendorString(text);
}

VstIntPtr CTrelmonv::vendorSpecific(VstInt32 index, VstIntPtr value, void* /*ptr*/, float opt) {
    if (editor && index == kWheelIndex && value == kWheelValue && editor->onWheel(opt)) return 1;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Identity

bool CTrelmonv::getEffectName(char* name) {
    vstCopyText(name, kPluginBuild.effectName, kVstMaxEffectNameLen + 1);
    return true;
}

bool CTrelmonv::getVendorString(char* text) {
    vstCopyText(text, kVendorString, kVstMaxVendorStrLen + 1);
    return true;
}

bool CTrelmonv::getProductString(char* text) {
    vstCopyText(text, kProductString, kVstMaxProductStrLen + 1);
    return true;
}

VstInt32 CTrelmonv::canDo(char* text) {
    if (!text) return -1;
    for (const char* capability : kCapabilities)
        if (std::strcmp(text, capability) == 0) return 1;
    return -1;
}

bool CTrelmonv::hostVendorIs(const char* expected) {
    // Zeroed and terminated, so a host that writes nothing or too much still compares safely.
    char vendor[kHostStringCapacity] = {};
    getHostVendorString(vendor);
    vendor[kHostStringCapacity - 1] = 0;
    return std::strcmp(vendor, expected) == 0;
}

bool CTrelmonv::isHostFXpansion() {
    return hostVendorIs("FXpansion Audio");
}

bool CTrelmonv::isHostProTools() {
    return hostVendorIs("ProTools");
}

bool CTrelmonv::isHostDigitalPerformer() {
    return hostVendorIs("DigitalPerformer");
}

bool CTrelmonv::isHostImageLine() {
    return hostVendorIs("Image-Line");
}

bool CTrelmonv::isHostMervaneAudioUnit() {
    return hostVendorIs("MervaneAudioUnit");
}

bool CTrelmonv::isHostLogic() {
    char product[kHostStringCapacity] = {};
    getHostProductString(product);
    product[kHostStringCapacity - 1] = 0;
    return product[0] == 0 || std::strncmp(product, "Logic", 5) == 0;
}

void CTrelmonv::storeBlockSize(VstInt32 size) {
    setBlockSize(size);
}

bool CTrelmonv::outputPinProperties(VstInt32 pin, VstPinProperties* properties) {
    if (!properties || pin < 0 || pin >= cEffect.numOutputs) return false;
    std::snprintf(properties->label, sizeof properties->label, "TRELMON V %1d", pin + 1);
    properties->flags = pin < 2 ? (kVstPinIsActive | kVstPinIsStereo) : kVstPinIsActive;
    return true;
}

bool CTrelmonv::programNameAt(VstInt32 /*category*/, VstInt32 index, char* text) {
    if (index < 0 || index >= numPrograms || !text) return false;
    getProgramName(text);
    return true;
}

bool CTrelmonv::copyProgramTo(VstInt32 destination) {
    // The instance has one program: copying it onto itself leaves it as it is.
    return destination >= 0 && destination < numPrograms;
}

}  // namespace trelmon
