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
#include "MessageBox.h"
#include "Numeric.h"
#include "ParameterTexts.h"
#include "PluginBuild.h"
#include "PluginEntry.h"
#include "PresetStoreConfig.h"
#include "PresetTree.h"
#include "StoreLock.h"
#include "StoreSettings.h"
#include "TrelmonvEditor.h"

using trelmon::ControlMessage;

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

struct AudioCall {
    AudioCall() { ++tAudioCalls; }
    ~AudioCall() { --tAudioCalls; }
    AudioCall(const AudioCall&) = delete;
    AudioCall& operator=(const AudioCall&) = delete;
};

int dataByte(char byte) {
    return static_cast<unsigned char>(byte) & 0x7F;
}

// The store configuration of an instance; the process-wide one while it has none of its own.
const trelmon::PresetStoreConfig& storeConfigOf(VstInstInterface& plugin) {
    const trelmon::PresetStoreConfig* config = plugin.getStoreConfig();
    return config ? *config : trelmon::PresetStoreConfig::processWide();
}

}  // namespace

AudioEffect* createEffectInstance(audioMasterCallback audioMaster) {
    if (!audioMaster || !audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)) return nullptr;
    CTrelmonv* plugin = new (std::nothrow) CTrelmonv(audioMaster);
    if (!plugin) return nullptr;
    if (CTrelmonv::refused()) {
        delete plugin;
        return nullptr;
    }
    return plugin;
}

bool CTrelmonv::refused() {
    return gRefused;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

CTrelmonv::CTrelmonv(audioMasterCallback audioMaster)
    : AudioEffectX(audioMaster, 1, trelmon::kHostParameterCount) {
    if (!createStoreConfig() || !joinPresetTree()) {
        fail();
        return;
    }
    if (!new (std::nothrow) TrelmonvEditor(this, this)) {
        fail();
        return;
    }
    sampleRate_ = 44100.0f;
    inverseRate_ = 1.0f / sampleRate_;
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
    }
    initEngineAndHost();
    if (!engine_.ready()) {
        // An engine without buffers would be silent forever: refuse the instance instead.
        fail();
        return;
    }
    if (!loadMidiControlMap() || !loadStartupPresets()) {
        fail();
        return;
    }
    // Without a reader every program change loads on the audio thread, as an offline render does.
    readAhead_.start([this](const ReadAheadSnapshot* published) { return buildReadAhead(published); });
}

CTrelmonv::~CTrelmonv() {
    readAhead_.stop();
    saveMidiControlMapIfModified();
    stopListeningToPresetTree();
    engine_.freeBuffers();
    leavePresetTree();
}

void CTrelmonv::fail() {
    constructionFailed_ = true;
    gRefused = true;
}

bool CTrelmonv::loadMidiControlMap() {
    program_.setMidiChannel(0.0f);
    // Without its map file (or without an installed store at all) the instance is refused.
    std::unique_ptr<trelmon::CCPFileIO> file = openControlMidiFile(storeConfigOf(*this), "r");
    if (!file) return false;
    controlMap_.load(*file);
    file->close();
    controlMapInStore_ = true;
    return true;
}

void CTrelmonv::saveMidiControlMapIfModified() {
    if (!controlMapInStore_ || !controlMap_.modified()) return;
    // The whole map of this instance, changed or not; when it cannot be written the changes are lost.
    if (std::unique_ptr<trelmon::CCPFileIO> file = openControlMidiFile(storeConfigOf(*this), "w")) {
        controlMap_.save(*file);
        file->close();
    }
}

void CTrelmonv::initEngineAndHost() {
    sampleRate_ = 44100.0f;
    ControlMessage message;
    message.channels = outputChannels_;
    if (engine_.init(message) != 0) return;
    message.sampleRate = 44100.0f;
    sendToEngine(message, trelmon::CTRL_SAMPLE_RATE);
    queue_.clear();
    loadOnSelect_.store(0);
    smoother_.init();
    hostTempo_ = 120.0;
    midiActivity_.store(0);
    processing_.store(0);
    midiChannel_.store(-1);
}

bool CTrelmonv::onAudioThread() {
    return tAudioCalls > 0;
}

void CTrelmonv::sendToEngine(const ControlMessage& message, std::int32_t id) {
    engine_.control(message, id);
}

TrelmonvEditor* CTrelmonv::trelmonvEditor() const {
    return static_cast<TrelmonvEditor*>(editor);
}

// ---------------------------------------------------------------------------------------------
// Audio

void CTrelmonv::resume() {
    wantEvents(1);
}

void CTrelmonv::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    // A rate that is not a number would reach every coefficient; keep the previous one.
    if (!std::isfinite(rate)) return;
    suspended_.store(1);
    sampleRate_ = rate < 1.0f ? 1.0f : rate;
    inverseRate_ = 1.0f / sampleRate_;
    ControlMessage message;
    message.sampleRate = sampleRate_;
    sendToEngine(message, trelmon::CTRL_SAMPLE_RATE);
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
    AudioSnapshotScope snapshot(*this);
    replayWaitingEvents();
    const VstInt32 n = frames < 0 ? 0 : frames;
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
            queue_.readPosition = 0;
            if (inputs && inputs[0]) engine_.pushExternalAudio(inputs[0], n);

            auto emitWhile = [this](auto due) {
                while (queue_.readPosition < queue_.count && due(queue_.deltaFrames[static_cast<std::size_t>(queue_.readPosition)])) {
                    const std::size_t at = static_cast<std::size_t>(queue_.readPosition);
                    playNote(queue_.note[at], queue_.velocity[at], 0);
                    ++queue_.readPosition;
                }
            };
            if (left && right) {
                while (done < n) {
                    emitWhile([done](int frame) { return frame <= done; });
                    // Controllers glide one step per rendered engine block, so their glide time
                    // does not depend on the host's block size.
                    if (engine_.fifoFill() < n - done) smoothControllers();
                    std::int32_t served = n - done;
                    std::int32_t more = 0;
                    if constexpr (Accumulate)
                        engine_.processAccumulating(left + done, right + done, served, more);
                    else
                        engine_.processReplacing(left + done, right + done, served, more);
                    if (served <= 0) break;
                    done += served;
                }
            }
            // Notes after the last sub-block start still belong to this block: they sound at the
            // start of the next engine block instead of being lost.
            emitWhile([n](int frame) { return frame < n; });
            processing_.store(0);
        }
        engine_.endAudio();
    }
    queue_.count = 0;
    queue_.readPosition = 0;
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
    AudioSnapshotScope snapshot(*this);
    for (VstInt32 i = 0; i < events->numEvents; ++i) {
        const VstEvent* event = events->events[i];
        if (!event || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const int status = static_cast<unsigned char>(midi->midiData[0]);
        const int data1 = dataByte(midi->midiData[1]);
        const int data2 = dataByte(midi->midiData[2]);
        // Behind an event that waits, every later one waits too, so the order stays.
        if (waitingCount_.load(std::memory_order_relaxed) > 0 || !handleMidiEvent(status, data1, data2, midi->deltaFrames))
            keepWaiting(status, data1, data2);
    }
    return 1;
}

bool CTrelmonv::handleMidiEvent(int status, int data1, int data2, int deltaFrames) {
    const int filter = midiChannel_.load(std::memory_order_relaxed);
    if (filter >= 1 && filter <= 16 && (status & 0x0F) != filter - 1) return true;
    if (status == 0xF8) return true;
    switch (status & 0xF0) {
    case 0x90:
    case 0x80:
        queue_.push(data1, (status & 0xF0) == 0x80 ? 0 : data2, deltaFrames);
        break;
    case 0xB0:
        if (data1 >= 123) {
            queue_.push(-1, 0, deltaFrames);
        } else if (data1 == 1) {
            setParameter(trelmon::ParamId::ModulationWheel, static_cast<float>(data2) / 127.0f);
            handleControlChange(1, data2);
        } else if (!handleControlChange(data1, data2)) {
            return false;
        }
        break;
    case 0xA0: {
        ControlMessage message;
        message.note = data1;
        message.aftertouch = static_cast<float>(data2) / 127.0f;
        sendToEngine(message, trelmon::CTRL_AFTERTOUCH);
        break;
    }
    case 0xD0: {
        ControlMessage message;
        message.note = -1;
        message.aftertouch = static_cast<float>(data1) / 127.0f;
        sendToEngine(message, trelmon::CTRL_AFTERTOUCH);
        break;
    }
    case 0xE0:
        setParameter(trelmon::ParamId::PitchBendWheel, static_cast<float>(data2 * 128 + data1) / 16384.0f);
        break;
    case 0xC0:
        if (!programChange(data1)) return false;
        break;
    default:
        return true;  // system messages set no activity
    }
    midiActivity_.store(1, std::memory_order_relaxed);
    return true;
}

void CTrelmonv::keepWaiting(int status, int data1, int data2) {
    const int count = waitingCount_.load(std::memory_order_relaxed);
    // A host that sends more than this while a preset is read loses the newest events.
    if (count >= kWaitingCapacity) return;
    waiting_[static_cast<std::size_t>(count)] = {static_cast<unsigned char>(status), static_cast<unsigned char>(data1),
                                                 static_cast<unsigned char>(data2)};
    waitingCount_.store(count + 1, std::memory_order_relaxed);
}

void CTrelmonv::replayWaitingEvents() {
    const int count = waitingCount_.load(std::memory_order_relaxed);
    if (count == 0) return;
    // They belong to earlier calls: they sound at the start of this one.
    int done = 0;
    while (done < count) {
        const WaitingEvent& event = waiting_[static_cast<std::size_t>(done)];
        if (!handleMidiEvent(event.status, event.data1, event.data2, 0)) break;
        ++done;
    }
    std::copy(waiting_.begin() + done, waiting_.begin() + count, waiting_.begin());
    waitingCount_.store(count - done, std::memory_order_relaxed);
}

bool CTrelmonv::handleControlChange(int cc, int value) {
    switch (cc) {
    case 0:
        return selectByController(trelmon::ParamId::FichierMenu, value - 1, storedBankCount());
    case 32:
        return selectByController(trelmon::ParamId::BanqueMenu, value - 1, storedSubBankCount());
    case 64: {
        ControlMessage message;
        message.flag = value >= 64 ? 1 : 0;
        sendToEngine(message, trelmon::CTRL_HOLD);
        break;
    }
    default:
        learnController(cc);
        smoother_.setTarget(cc, static_cast<float>(value) * (1.0f / 127.0f));
        break;
    }
    return true;
}

float CTrelmonv::selectionValue(int index, int count) {
    return index >= count ? static_cast<float>(count - 1) / static_cast<float>(count)
                          : static_cast<float>(index) / static_cast<float>(count);
}

bool CTrelmonv::programChange(int program) {
    // An offline load runs here, on the audio thread: no message box may wait for a user.
    msgbox::AudioThreadScope audioThread;
    const int count = storedPresetCount();
    const float value = count > 0 ? selectionValue(program, count) : 0.0f;
    // Nothing to select (no division by zero reaches the record), or the preset already selected:
    // the flag stays raised, as a later bank select expects.
    if (count <= 0 || value == getParameter(trelmon::ParamId::InstrumentMenu)) {
        loadOnSelect_.store(1);
        return true;
    }
    const bool fromMemory = loadsFromMemory();
    if (fromMemory && !selectionReady(trelmon::ParamId::InstrumentMenu, value, true)) return false;
    loadOnSelect_.store(1);
    select(trelmon::ParamId::InstrumentMenu, value, fromMemory);
    return true;
}

void CTrelmonv::select(int id, float value, bool fromMemory) {
    // A load re-applies every parameter: inside a rendering session of its own the engine takes
    // them at once, where its queue would fill and keep this thread waiting for itself.
    const bool session = engine_.beginAudio();
    selectingFromMemory_ = fromMemory;
    setParameter(id, value);
    selectingFromMemory_ = false;
    if (session) engine_.endAudio();
    if (holdingProgramWriter_) {
        holdingProgramWriter_ = false;
        unlockProgramWriter();
    }
    if (TrelmonvEditor* view = trelmonvEditor()) view->refreshPresetDisplay();
}

bool CTrelmonv::selectByController(int id, int index, int count) {
    msgbox::AudioThreadScope audioThread;
    if (count <= 0) return true;
    const float value = selectionValue(index, count);
    if (value == getParameter(id)) return true;
    const bool fromMemory = loadsFromMemory();
    if (fromMemory && !selectionReady(id, value, loadOnSelect_.load(std::memory_order_relaxed) != 0)) return false;
    select(id, value, fromMemory);
    return true;
}

// The counts the preset location keeps for the current bank and sub-bank.
int CTrelmonv::storedBankCount() const {
    return location_.bankCount.load(std::memory_order_relaxed);
}
int CTrelmonv::storedSubBankCount() const {
    return location_.subBankCount.load(std::memory_order_relaxed);
}
int CTrelmonv::storedPresetCount() const {
    return location_.presetCount.load(std::memory_order_relaxed);
}

void CTrelmonv::smoothControllers() {
    smoother_.step([this](int cc, float value) {
        for (int entry = 0; entry < MidiControlMap::kEntriesPerController; ++entry) {
            const int parameter = controlMap_.parameterAt(cc, entry);
            if (parameter >= 0) setParameter(parameter, value);
        }
    });
}

int CTrelmonv::takeMidiActivity() {
    return midiActivity_.exchange(0, std::memory_order_relaxed);
}

// ---------------------------------------------------------------------------------------------
// Parameters

void CTrelmonv::setParameter(VstInt32 id, float value) {
    float told = value;
    if (trelmon::isParameterId(id)) {
        if (onAudioThread()) {
            told = trelmon::storeParameter(program_, id, value);
        } else {
            std::lock_guard<std::mutex> lock(recordMutex_);
            told = trelmon::storeParameter(program_, id, value);
        }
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
    owner_.sendToEngine(message, id);
}

void CTrelmonv::EngineParameterSink::connectCableParameter(float value, float amount, std::int32_t input) {
    owner_.connectCableParameter(value, amount, input);
}

void CTrelmonv::EngineParameterSink::loadTrackingCurve(std::int32_t curve) {
    owner_.loadTrackingCurve(curve);
}

void CTrelmonv::EngineParameterSink::applyPresetSelection(std::int32_t id) {
    owner_.applyPresetSelection(id);
}

void CTrelmonv::EngineParameterSink::applyMidiChannel(std::int32_t channel) {
    owner_.midiChannel_.store(channel, std::memory_order_relaxed);
}

double CTrelmonv::EngineParameterSink::hostTempo() const {
    return owner_.hostTempo_.load(std::memory_order_relaxed);
}

bool CTrelmonv::EngineParameterSink::reapplyingPreset() const {
    return owner_.reapplyingPreset_.load(std::memory_order_relaxed) != 0;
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
    LocationLock storeLock(*this);
    lockProgramWriter();
    program_.copyFrom(bytes, static_cast<std::size_t>(byteSize));
    loadLocationText();
    location_.copyCurrentToLoaded();
    reapplyProgram(0);
    unlockProgramWriter();
    const std::int32_t channel = trelmon::midiChannelOf(program_.midiChannel());
    program_.setMidiChannel(static_cast<float>(channel));
    midiChannel_.store(channel, std::memory_order_relaxed);
    if (TrelmonvEditor* view = trelmonvEditor()) view->setMidiChannel(channel);
    return 0;
}

void CTrelmonv::reapplyProgram(VstInt32 program) {
    if (program >= 0 && program < numPrograms && curProgram != program) curProgram = program;
    // A load asked for by an earlier program change must not replace the program being restored.
    loadOnSelect_.store(0, std::memory_order_relaxed);
    for (int id = 0; id < trelmon::kParameterCount; ++id) setParameter(id, getParameter(id));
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

void CTrelmonv::storeLocationText() {
    LocationLock storeLock(*this);
    char joined[trelmon::kRecordLocationSize] = {};
    const std::size_t length = joinLocationText(nameText(location_.bankName), nameText(location_.subBankName),
                                                nameText(location_.presetName), joined, sizeof joined);
    program_.writeText(trelmon::RecordText::Location, std::string_view(joined, length));
}

void CTrelmonv::loadLocationText() {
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
    sendToEngine(message, trelmon::CTRL_NOTE_EVENT);
    if (TrelmonvEditor* view = trelmonvEditor()) {
        if (velocity != 0)
            view->displayNoteOn(note);
        else
            view->displayNoteOff(note);
    }
}

const char* CTrelmonv::getParameterValueText(int id) {
    return trelmon::parameterValueText(id, program_);
}

const char* CTrelmonv::getParameterLongName(int id) {
    return trelmon::parameterLongNameText(id);
}

void CTrelmonv::learnController(int cc) {
    // Runs on the audio thread: it never waits for the editor (see MidiControlMap).
    controlMap_.completeLearn(cc);
}

// The editor's thread.
void CTrelmonv::assignController(int parameter, int controller) {
    controlMap_.assign(parameter, controller);
}
int CTrelmonv::controllerOf(int parameter) {
    return controlMap_.controllerOf(parameter);
}
void CTrelmonv::startControllerLearn(int parameter) {
    controlMap_.startLearn(parameter);
}
void CTrelmonv::stopControllerLearn() {
    controlMap_.stopLearn();
}
void CTrelmonv::resetControllerMap() {
    controlMap_.reset();
}
void CTrelmonv::clearController(int controller) {
    controlMap_.clearController(controller);
}
bool CTrelmonv::isAssignableParameter(int id) {
    return MidiControlMap::isAssignable(id);
}

int CTrelmonv::getLampState(int lamp) {
    if (lamp == 0) return engine_.takeInputLevelFlag();
    // Lamps 1 to 3 show the voltage processors' link switches.
    if (lamp >= 1 && lamp <= 3) return storedValue(trelmon::ParamId::Link3_4VoltageProcessor + lamp - 1) >= 0.5f ? 1 : 0;
    if (lamp >= 4 && lamp <= 19) return engine_.isStepLampOn(lamp - 4);
    if (lamp == 20) return engine_.takeStepChangedFlag();
    return 0;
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

namespace {
int curveIndex(int k) {
    return (k >= 0 && k <= 2) ? k : 3;
}
}  // namespace

void CTrelmonv::getCurve(int k, float* points) const {
    if (points) program_.readCurve(curveIndex(k), points);
}

void CTrelmonv::setCurve(int k, const float* points) {
    if (!points) return;
    const int curve = curveIndex(k);
    program_.writeCurve(curve, points);
    setParameter(trelmon::kFirstCurveNotice + curve, 1.0f);
}

void CTrelmonv::setEditorOrigin(int x, int y) {
    editorOriginX_ = x;
    editorOriginY_ = y;
}

void CTrelmonv::getEditorOrigin(int& x, int& y) const {
    x = editorOriginX_;
    y = editorOriginY_;
}

namespace {
trelmon::SettingValue settingOf(EditorSetting setting) {
    switch (setting) {
    case EditorSetting::Skin:
        return trelmon::SettingValue::Skin;
    case EditorSetting::Height:
        return trelmon::SettingValue::Height;
    case EditorSetting::Page:
        break;
    }
    return trelmon::SettingValue::Page;
}
}  // namespace

// The editor's settings live under the machine key (selector 0).
bool CTrelmonv::readEditorSetting(EditorSetting setting, std::uint32_t& value) {
    return trelmon::readSettingDword(settingOf(setting), 0, value) == 0;
}

void CTrelmonv::writeEditorSetting(EditorSetting setting, std::uint32_t value) {
    trelmon::writeSettingDword(settingOf(setting), 0, value);
}

void CTrelmonv::reloadPresetTreeIfModified() {
    if (tree_) tree_->reloadIfModified();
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
