/*
 * Hosts one instrument instance for a slot. It loads the instance's library from the installed
 * list, creates the instance through the library's entry, and sizes the per-channel buffer tables,
 * channel maps and scratch memory from the channel counts the instance reports. MIDI passes
 * through filterMidiMessage (device, channel, key range, octave shift, and clock ticks turned into
 * a tempo) into a fixed ring whose writers share a mutex. processSliced takes at most one message
 * per slice, a pending panic first, before each call to process. The instance pointer is atomic:
 * closePlugin swaps it to null and waits out a pass that may still hold it. Requests from the
 * instance reach the static hostCallback, which finds this object through effect->user.
 */
#include "VstInstrument.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>

#include "HostError.h"
#include "InstalledInstruments.h"
#include "MessageBox.h"

namespace trelmon::standalone {

namespace {

// takePanicMessage ORs the channel index into the low nibble of the status byte, so 0x7BB0 | 3
// gives 0x7BB3, all notes off on channel 4.
constexpr int kPanicMessage = 0x7BB0;  // controller 123 (all notes off), value 0
constexpr int kMidiChannels = 16;
constexpr int kMaxPluginChannels = 256;
// Generous room for texts an instance writes into host buffers, whatever it was told.
constexpr std::size_t kTextRoom = 256;

// setClock replaces this clock, and a null clock restores steadyMilliseconds. It is atomic so that
// countClock sees a replacement made from another thread.
std::atomic<MillisecondClock> gClock{&steadyMilliseconds};

// The instrument whose editor idle pass runs on this thread: only from inside it does a request
// for idle time come from the GUI thread.
thread_local VstInstrument* tIdlingInstrument = nullptr;

// A negative count from the instance gives no channels, and any count above 256 is cut to 256. The
// result sizes the buffer tables, the maps and the scratch memory.
int clampChannelCount(VstInt32 count) {
    return std::clamp(static_cast<int>(count), 0, kMaxPluginChannels);
}

}  // namespace

// A steady clock, so the differences that countClock takes never go backwards when the wall clock
// is set.
std::int64_t steadyMilliseconds() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

void VstInstrument::setClock(MillisecondClock clock) {
    gClock.store(clock ? clock : &steadyMilliseconds);
}

VstInstrument::VstInstrument(int slot) : slot_(slot) {}

VstInstrument::~VstInstrument() {
    closePlugin();
}

int VstInstrument::loadPlugin(const std::string& name) {
    // A second load on an object that already holds an instance is refused rather than replacing
    // the running one.
    if (effect_.load()) return errPluginLoadFailed;
    // Only an installed instrument, and only its own library: a document or a command line can
    // name nothing else.
    if (!isSafeInstrumentName(name)) return errPluginLoadFailed;
    const InstalledInstrument* entry = lookupInstalledInstrument(name);
    if (!entry) return errPluginLoadFailed;
    const std::string path = findInstrumentLibrary(entry->installDir, name);
    // The report (a line on stderr, plus a message box titled with the error code) is given only
    // when no library is loaded. ENOENT stands in for a library file that was not found.
    if (path.empty() || !library_.load(path)) {
        if (!library_.isLoaded()) {
            const int code = path.empty() ? ENOENT : library_.errorCode();
            std::fprintf(stderr, "Trelmon V: cannot load the instrument \"%s\" from %s: %s\n", name.c_str(),
                         entry->installDir.c_str(), path.empty() ? "no such library" : library_.error().c_str());
            msgbox::show({.type = 1, .title = std::to_string(code), .text = "Could not load dll", .buttons = {"OK"}});
        }
        return errPluginLoadFailed;
    }

    // The instance may call back while it is being created, before user is set; hostCallback
    // answers such calls with 0.
    AEffect* effect = library_.entry()(&VstInstrument::hostCallback);
    if (!effect || effect->magic != kEffectMagic) return errPluginCreateFailed;

    numOutputs_ = clampChannelCount(effect->numOutputs);
    numInputs_ = clampChannelCount(effect->numInputs);
    outputBuffers_.assign(static_cast<std::size_t>(numOutputs_), nullptr);
    inputBuffers_.assign(static_cast<std::size_t>(numInputs_), nullptr);
    outputMap_ = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(numOutputs_));
    inputMap_ = std::make_unique<std::atomic<int>[]>(static_cast<std::size_t>(numInputs_));
    // By default instrument channel i goes to device channel i % 2, so channels 0, 2 and 4 land on
    // device channel 0 and 1, 3 and 5 on device channel 1. setOutputPair and setInputPair later
    // change only the first two entries.
    for (int i = 0; i < numOutputs_; ++i) outputMap_[static_cast<std::size_t>(i)].store(i % 2);
    for (int i = 0; i < numInputs_; ++i) inputMap_[static_cast<std::size_t>(i)].store(i % 2);
    // One slice per output, followed by one slice per input. This is the layout processSliced
    // splits scratch by.
    scratch_.assign(static_cast<std::size_t>((numOutputs_ + numInputs_) * kSliceFrames), 0.0f);
    // user is set before the pointer is published, so no pass or wrapper reaches an instance that
    // hostCallback cannot map back to this object.
    effect->user = this;
    effect_.store(effect);
    return 0;
}

int VstInstrument::closePlugin() {
    // The exchange makes a second close a no-op, including the one in the destructor after an
    // explicit close. From here on, new passes and wrappers load null.
    AEffect* effect = effect_.exchange(nullptr);
    if (!effect) return 0;
    // A pass that loaded the instance before it was forgotten ends before the instance does.
    audioPasses_.waitForRunningPass();
    // The editor is closed before the instance it belongs to.
    effect->dispatcher(effect, effEditClose, 0, 0, nullptr, 0.0f);
    effect->dispatcher(effect, effClose, 0, 0, nullptr, 0.0f);
    return 0;
}

// Returns 0 when there is no instance. Every wrapper built on it therefore does nothing before a
// load or after a close.
VstIntPtr VstInstrument::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    AEffect* effect = effect_.load();
    return effect ? effect->dispatcher(effect, opcode, index, value, ptr, opt) : 0;
}

int VstInstrument::openEditor(void* parentWindow) {
    dispatch(effEditOpen, 0, 0, parentWindow, 0.0f);
    int width = 0;
    int height = 0;
    // Resize is reported only when a rectangle was obtained. A rect of left 0, top 0, right 400,
    // bottom 300 gives 400 by 300.
    if (getEditorRect(width, height) == 0)
        if (SlotCallback callback = slotCallback_.load())
            callback(slot_, audioMasterSizeWindow, width, height, slotCallbackUser_.load());
    return 0;
}

int VstInstrument::getEditorRect(int& width, int& height) {
    if (!hasPlugin()) return errNoPlugin;
    ERect* rect = nullptr;
    dispatch(effEditGetRect, 0, 0, &rect, 0.0f);
    if (!rect) return errNoPlugin;
    width = rect->right - rect->left;
    height = rect->bottom - rect->top;
    return 0;
}

VstIntPtr VstInstrument::editIdle() {
    // The outer value is saved and restored, so a nested idle pass of another instrument on the
    // same thread sees itself. idlePasses_ counts this instrument's depth.
    VstInstrument* const outer = tIdlingInstrument;
    tIdlingInstrument = this;
    ++idlePasses_;
    const VstIntPtr answer = dispatch(effEditIdle, 0, 0, nullptr, 0.0f);
    --idlePasses_;
    tIdlingInstrument = outer;
    return answer;
}

void VstInstrument::setKnobMode(int mode) {
    dispatch(effSetEditKnobMode, 0, mode, nullptr, 0.0f);
}

int VstInstrument::setSampleRate(float rate) {
    dispatch(effSetSampleRate, 0, 0, nullptr, rate);
    return 0;
}

int VstInstrument::getChunk(void** data) {
    void* chunk = nullptr;
    const VstIntPtr size = dispatch(effGetChunk, 0, 0, &chunk, 0.0f);
    // A null pointer, a size of 0 or less, or a size beyond an int all give 0 and null, so capture
    // stores an empty chunk.
    if (!chunk || size <= 0 || size > INT32_MAX) {
        *data = nullptr;
        return 0;
    }
    *data = chunk;
    return static_cast<int>(size);
}

VstIntPtr VstInstrument::setChunk(void* data, int size) {
    // A size of 0 still reaches the instance. Only a null pointer or a negative size is refused.
    if (!data || size < 0) return 0;
    return dispatch(effSetChunk, 0, size, data, 0.0f);
}

void VstInstrument::getProgramName(char (&buffer)[kProgramNameBytes]) {
    // The instance writes into a zeroed 256-byte buffer whose last byte is forced to 0. At most 24
    // bytes are then copied, so a 30-character name arrives as its first 24 characters plus a
    // terminator.
    char room[kTextRoom] = {};
    dispatch(effGetProgramName, 0, 0, room, 0.0f);
    room[kTextRoom - 1] = 0;
    const std::size_t length = std::min(std::strlen(room), sizeof buffer - 1);
    std::memcpy(buffer, room, length);
    buffer[length] = 0;
}

void VstInstrument::setProgramName(const char* name) {
    if (!name) return;
    // 24 bytes at most are copied into zeroed room, so the last byte always stays 0.
    char bounded[kProgramNameBytes] = {};
    std::strncpy(bounded, name, sizeof bounded - 1);
    dispatch(effSetProgramName, 0, 0, bounded, 0.0f);
}

int VstInstrument::getNumParams() {
    AEffect* effect = effect_.load();
    return effect ? effect->numParams : 0;
}

float VstInstrument::getParameter(int index) {
    AEffect* effect = effect_.load();
    return effect && effect->getParameter ? effect->getParameter(effect, index) : 0.0f;
}

void VstInstrument::setParameter(int index, float value) {
    AEffect* effect = effect_.load();
    if (effect && effect->setParameter) effect->setParameter(effect, index, value);
}

bool VstInstrument::usesChunks() {
    AEffect* effect = effect_.load();
    return effect && (effect->flags & effFlagsProgramChunks) != 0;
}

// True only when the stored value actually changes. Calling setOctave(2) twice marks the
// instrument modified once.
bool VstInstrument::changeSetting(std::atomic<int>& field, int value) {
    return field.exchange(value) != value;
}

int VstInstrument::setMidiInput(int device) {
    if (changeSetting(midiDevice_, device)) modified_ = true;
    return 0;
}

int VstInstrument::setMidiChannel(int channel) {
    if (changeSetting(midiChannel_, channel)) modified_ = true;
    return 0;
}

int VstInstrument::setRangeEnabled(bool enabled) {
    if (changeSetting(rangeEnabled_, enabled ? 1 : 0)) modified_ = true;
    return 0;
}

// Both exchanges run before the test, so both values are stored even when the first already
// changed.
int VstInstrument::setRange(int low, int high) {
    const bool lowChanged = changeSetting(lowKey_, low);
    const bool highChanged = changeSetting(highKey_, high);
    if (lowChanged || highChanged) modified_ = true;
    return 0;
}

int VstInstrument::setOctave(int octave) {
    if (changeSetting(octave_, octave)) modified_ = true;
    return 0;
}

// Only the first two instrument outputs are remapped, and an instrument with one output takes only
// a. Any further channels keep their i % 2 default.
int VstInstrument::setOutputPair(int a, int b) {
    bool changed = false;
    if (numOutputs_ > 0) changed |= changeSetting(outputMap_[0], a);
    if (numOutputs_ > 1) changed |= changeSetting(outputMap_[1], b);
    if (changed) modified_ = true;
    return 0;
}

int VstInstrument::setInputPair(int a, int b) {
    bool changed = false;
    if (numInputs_ > 0) changed |= changeSetting(inputMap_[0], a);
    if (numInputs_ > 1) changed |= changeSetting(inputMap_[1], b);
    if (changed) modified_ = true;
    return 0;
}

void VstInstrument::setSlotCallback(SlotCallback callback, void* user) {
    slotCallbackUser_.store(user);
    slotCallback_.store(callback);
}

// MIDI clock sends 24 ticks per quarter note. Each 24th tick measures the time since the previous
// 24th, so 500 ms gives 60000 / 500 = 120 beats per minute.
void VstInstrument::countClock() {
    if (++clockCount_ < 24) return;
    const std::int64_t now = gClock.load()();
    // A monotonic clock and a real "none yet": the first quarter note only starts the measure,
    // and two quarter notes within one millisecond give no tempo rather than a division by zero.
    if (lastClockTime_ >= 0 && now > lastClockTime_) tempo_.store(60000.0 / static_cast<double>(now - lastClockTime_));
    clockCount_ = 0;
    lastClockTime_ = now;
}

void VstInstrument::filterMidiMessage(int device, int message) {
    // Each setting is read on its own with relaxed order. A wanted device of -1 accepts every
    // device.
    const int wantedDevice = midiDevice_.load(std::memory_order_relaxed);
    if (wantedDevice != -1 && wantedDevice != device) return;
    const int status = message & 0xFF;
    // Clock ticks are counted before the channel filter, since they carry no channel, and they are
    // never queued.
    if (status == 0xF8) {
        countClock();
        return;
    }
    const int channel = midiChannel_.load(std::memory_order_relaxed);
    // A setting of 0 passes every channel. Otherwise the status's low nibble plus one must match:
    // status 0x93 is channel 4.
    if (channel != 0 && channel != (status & 15) + 1) return;
    const int kind = status >> 4;
    // Only note off (8), note on (9) and polyphonic pressure (10) carry a key in the second byte,
    // so only they are range-filtered and shifted.
    if (kind == 8 || kind == 9 || kind == 10) {
        int key = (message >> 8) & 0xFF;
        if (rangeEnabled_.load(std::memory_order_relaxed) &&
            (key > highKey_.load(std::memory_order_relaxed) || key < lowKey_.load(std::memory_order_relaxed)))
            return;
        if (const int octave = octave_.load(std::memory_order_relaxed); octave != 0) {
            // Any stored shift moves a key at most across the whole range.
            key = std::clamp(key + 12 * std::clamp(octave, -11, 11), 0, 127);
            message = (message & ~0xFF00) | (key << 8);
        }
    }
    pushMidiMessage(message);
}

bool VstInstrument::pushMidiMessage(int message) {
    // The mutex orders the writers. The single reader takes no lock and relies on the acquire and
    // release pairs. The counters run free as unsigned values, so write minus read stays the fill
    // level even after they wrap.
    std::lock_guard<std::mutex> lock(ringWriters_);
    const std::uint32_t write = ringWrite_.load(std::memory_order_relaxed);
    // A full ring keeps what waits (note-offs among it) and drops the newcomer.
    if (write - ringRead_.load(std::memory_order_acquire) >= kRingCapacity) return false;
    ring_[write % kRingCapacity] = message;
    // The release store publishes the written slot before the reader's acquire load sees the new
    // count.
    ringWrite_.store(write + 1, std::memory_order_release);
    return true;
}

int VstInstrument::popMidiMessage() {
    const std::uint32_t read = ringRead_.load(std::memory_order_relaxed);
    // 0 stands for an empty ring, and sendNextMidiEvent treats it as no message.
    if (read == ringWrite_.load(std::memory_order_acquire)) return 0;
    const int message = ring_[read % kRingCapacity];
    ringRead_.store(read + 1, std::memory_order_release);
    return message;
}

void VstInstrument::clearMidiQueue() {
    // Drops everything waiting by moving the read counter up to the write counter.
    ringRead_.store(ringWrite_.load(std::memory_order_acquire), std::memory_order_release);
}

void VstInstrument::queuePanic() {
    // All notes off on every channel, whichever channel the instrument listens to.
    panicChannelsLeft_.store(kMidiChannels);
}

// The compare-exchange loop takes exactly one channel per call, even against a concurrent
// queuePanic. The queue is cleared only on the first of the 16 calls. A new panic in the middle
// restarts at 16.
int VstInstrument::takePanicMessage() {
    int left = panicChannelsLeft_.load();
    while (left > 0 && !panicChannelsLeft_.compare_exchange_weak(left, left - 1)) {
    }
    if (left <= 0) return 0;
    // What waited before the panic would only sound again after it.
    if (left == kMidiChannels) clearMidiQueue();
    // left 16 gives 0x7BB0 (channel 1); left 1 gives 0x7BBF (channel 16).
    return kPanicMessage | (kMidiChannels - left);
}

void VstInstrument::sendMessage(AEffect* effect, int message) {
    VstMidiEvent event{};
    event.type = kVstMidiType;
    // The low, middle and high bytes of the message become the three data bytes in order, so
    // 0x7BB0 is sent as B0 7B 00.
    event.byteSize = 24;
    event.midiData[0] = static_cast<char>(message & 0xFF);
    event.midiData[1] = static_cast<char>((message >> 8) & 0xFF);
    event.midiData[2] = static_cast<char>((message >> 16) & 0xFF);
    // A single event on the stack, dispatched synchronously, so its pointers are not kept past the
    // call.
    VstEvents events{};
    events.numEvents = 1;
    events.events[0] = reinterpret_cast<VstEvent*>(&event);
    effect->dispatcher(effect, effProcessEvents, 0, 0, &events, 0.0f);
}

void VstInstrument::sendNextMidiEvent(AEffect* effect) {
    int message = takePanicMessage();
    if (!message) message = popMidiMessage();
    if (message && effect) sendMessage(effect, message);
}

void VstInstrument::sendNextMidiEvent() {
    // Runs inside a pass scope like processSliced, so closePlugin waits for it before it closes
    // the instance loaded here.
    PassEpoch::Scope pass(audioPasses_);
    sendNextMidiEvent(effect_.load());
}

void VstInstrument::processSliced(float** inputs, int inputCount, float** outputs, int outputCount, int frames) {
    PassEpoch::Scope pass(audioPasses_);
    AEffect* effect = effect_.load();
    if (!effect) {
        // With no instance the queue is drained, so messages do not pile up while nothing can play
        // them.
        clearMidiQueue();
        return;
    }
    float* const scratchOutputs = scratch_.data();
    float* const scratchInputs = scratch_.data() + static_cast<std::size_t>(numOutputs_ * kSliceFrames);
    // Each slice delivers at most one MIDI message before its process call. With 100 frames and
    // 32-frame slices, the slices are 32, 32, 32 and 4 frames, and up to four messages go out.
    for (int done = 0; done < frames; done += kSliceFrames) {
        const int slice = std::min(kSliceFrames, frames - done);
        // Every instrument channel gets a buffer: a device channel where the map points at one,
        // else a slice of scratch that never reaches the device (and inputs read silence there).
        for (int i = 0; i < numOutputs_; ++i) {
            const int channel = outputMap_[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
            // A null device array, or a mapped channel outside the device's channel count, falls
            // back to scratch, so that output is discarded.
            float* device = outputs && channel >= 0 && channel < outputCount ? outputs[channel] : nullptr;
            float* scratch = scratchOutputs + i * kSliceFrames;
            // Scratch is zeroed every slice, so an unmapped output starts silent and an unmapped
            // input reads silence.
            if (!device) std::fill_n(scratch, kSliceFrames, 0.0f);
            // The device pointer is offset by the frames already done, so each slice writes in
            // place.
            outputBuffers_[static_cast<std::size_t>(i)] = device ? device + done : scratch;
        }
        for (int i = 0; i < numInputs_; ++i) {
            const int channel = inputMap_[static_cast<std::size_t>(i)].load(std::memory_order_relaxed);
            float* device = inputs && channel >= 0 && channel < inputCount ? inputs[channel] : nullptr;
            float* scratch = scratchInputs + i * kSliceFrames;
            if (!device) std::fill_n(scratch, kSliceFrames, 0.0f);
            inputBuffers_[static_cast<std::size_t>(i)] = device ? device + done : scratch;
        }
        sendNextMidiEvent(effect);
        effect->process(effect, inputBuffers_.data(), outputBuffers_.data(), slice);
    }
}

VstIntPtr VstInstrument::onHostRequest(VstInt32 opcode, VstInt32 index, VstIntPtr value) {
    switch (opcode) {
        case audioMasterAutomate:
        case audioMasterSizeWindow:
            // Automation and resize go to the slot callback together with the slot number. Nothing
            // happens while no callback is set.
            if (SlotCallback callback = slotCallback_.load()) callback(slot_, opcode, index, value, slotCallbackUser_.load());
            return 0;
        case audioMasterGetTime: {
            const double tempo = tempo_.load();
            // Before any measured tempo, or for zero or NaN, the answer is 0, meaning no time
            // information.
            if (!(tempo > 0.0)) return 0;
            timeInfo_.flags |= kVstTempoValid;
            timeInfo_.tempo = tempo;
            return reinterpret_cast<VstIntPtr>(&timeInfo_);
        }
        case audioMasterIdle:
            // The editor's pointer-tracking loop holds the GUI thread inside this instrument's idle
            // pass, so no other pass can come: it gets one from here. Only one level deep, so
            // that an instrument asking again from that pass cannot recurse.
            if (tIdlingInstrument == this && idlePasses_ == 1) editIdle();
            return 0;
        default:
            return 0;
    }
}

// Static because the instance knows only a function. The object is found through effect->user for
// the requests that need one.
VstIntPtr VstInstrument::hostCallback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float /*opt*/) {
    switch (opcode) {
        case audioMasterVersion:
            return kHostVersion;
        case audioMasterCurrentId:
            return kHostId;
        case audioMasterGetVendorString:
            // Copies the whole vendor array, terminator included, into the instance's buffer.
            if (ptr) std::memcpy(ptr, kHostVendor, sizeof kHostVendor);
            return 0;
        case audioMasterAutomate:
        case audioMasterGetTime:
        case audioMasterSizeWindow:
        case audioMasterIdle:
            // While main still runs there is no instance, or it does not know us yet.
            if (!effect || !effect->user) return 0;
            return static_cast<VstInstrument*>(effect->user)->onHostRequest(opcode, index, value);
        default:
            return 0;
    }
}

}  // namespace trelmon::standalone
