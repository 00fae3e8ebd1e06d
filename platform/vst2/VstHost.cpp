/*
 * Loads a plug-in library, creates an instance through its entry point and plays the host for it.
 * `PluginLibrary::load` must succeed before `HostedPlugin::create` can use its entry. Every
 * request the plug-in sends arrives at the static `callback`, which finds its `HostedPlugin`
 * through `tlCreating` while the entry runs and through `AEffect::resvd1` afterwards. Requests are
 * answered from `HostOptions` and the time info, or counted under `mutex_`, which the readers lock
 * too because the plug-in may call from any thread. The instance is closed once, by `close` or by
 * the destructor.
 */
#include "VstHost.h"

#include <dlfcn.h>

#include <cstring>

namespace trelmon::vsthost {

namespace {

// The instance being created: the plug-in calls back before its AEffect exists.
thread_local HostedPlugin* tlCreating = nullptr;

// Copies at most capacity - 1 bytes and always terminates: 100 characters into 65 bytes gives 64
// characters and a zero at index 64. A null destination or a zero capacity writes nothing.
void copyBounded(void* destination, const std::string& text, std::size_t capacity) {
    if (!destination || capacity == 0) return;
    const std::size_t length = std::min(text.size(), capacity - 1);
    std::memcpy(destination, text.data(), length);
    static_cast<char*>(destination)[length] = 0;
}

}  // namespace

// After keepUntilProcessEnds the library has a second reference marked no-delete, so this dlclose
// does not unmap it.
PluginLibrary::~PluginLibrary() {
    if (handle_) dlclose(handle_);
}

// RTLD_NOW makes an unresolved symbol fail here rather than at the first call, and RTLD_LOCAL
// keeps the plug-in's symbols out of the lookup of other libraries. VSTPluginMain is preferred and
// main is the fallback; both lookups are recorded for exportsBothEntries.
bool PluginLibrary::load(const std::string& path) {
    path_ = path;
    handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* message = dlerror();
        error_ = message ? message : "dlopen failed";
        return false;
    }
    auto pluginMain = reinterpret_cast<EntryPoint>(dlsym(handle_, "VSTPluginMain"));
    auto legacyMain = reinterpret_cast<EntryPoint>(dlsym(handle_, "main"));
    hasPluginMain_ = pluginMain != nullptr;
    hasMain_ = legacyMain != nullptr;
    entry_ = pluginMain ? pluginMain : legacyMain;
    if (!entry_) {
        error_ = "no VSTPluginMain or main export";
        return false;
    }
    return true;
}

// RTLD_NOLOAD only opens a library that is already loaded, and RTLD_NODELETE keeps it mapped after
// every dlclose.
void PluginLibrary::keepUntilProcessEnds() {
    if (handle_) dlopen(path_.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

std::unique_ptr<HostedPlugin> HostedPlugin::create(const PluginLibrary& library, HostOptions options) {
    return create(library.entry(), std::move(options));
}

// The plug-in may call back from inside the entry, before resvd1 can hold the host, so tlCreating
// covers that window on this thread. A null effect or a wrong magic drops the host with effect_
// still null, so no effClose is sent.
std::unique_ptr<HostedPlugin> HostedPlugin::create(EntryPoint entry, HostOptions options) {
    if (!entry) return nullptr;
    std::unique_ptr<HostedPlugin> host(new HostedPlugin(std::move(options)));
    tlCreating = host.get();
    AEffect* effect = entry(&HostedPlugin::callback);
    tlCreating = nullptr;
    if (!effect || effect->magic != kEffectMagic) return nullptr;
    host->effect_ = effect;
    // From here on, callbacks reach this host through the effect, from any thread.
    effect->resvd1 = reinterpret_cast<VstIntPtr>(host.get());
    return host;
}

HostedPlugin::~HostedPlugin() {
    close();
}

// Clearing effect_ makes a second close, or the destructor after close, do nothing.
void HostedPlugin::close() {
    if (!effect_) return;
    effect_->dispatcher(effect_, effClose, 0, 0, nullptr, 0.0f);
    effect_ = nullptr;
}

// Without a host, for example a call from another thread while the entry runs, the version request
// is answered with 2400 rather than options_.versionAnswer, and every other request is answered
// with 0.
VstIntPtr HostedPlugin::callback(AEffect* effect, VstInt32 opcode, VstInt32 index, VstIntPtr value,
                                 void* ptr, float opt) {
    HostedPlugin* host = nullptr;
    if (effect && effect->resvd1) host = reinterpret_cast<HostedPlugin*>(effect->resvd1);
    if (!host) host = tlCreating;
    if (!host) return opcode == audioMasterVersion ? 2400 : 0;
    return host->answer(opcode, index, value, ptr, opt);
}

// Any opcode that is not listed is answered with 0.
VstIntPtr HostedPlugin::answer(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    switch (opcode) {
    case audioMasterVersion:
        return options_.versionAnswer;
    case audioMasterGetTime:
        // The plug-in gets the address of timeInfo_ itself, so a later setTempo changes what it
        // reads through a pointer it kept.
        return timeInfoValid_ ? reinterpret_cast<VstIntPtr>(&timeInfo_) : 0;
    case audioMasterGetVendorString:
        // The buffer is 64 + 1 = 65 bytes, a longer vendor is cut to 64 characters.
        copyBounded(ptr, options_.vendor, kVstMaxVendorStrLen + 1);
        return 1;
    case audioMasterGetProductString:
        copyBounded(ptr, options_.product, kVstMaxProductStrLen + 1);
        return 1;
    case audioMasterGetVendorVersion:
        return 1;
    case audioMasterGetSampleRate:
        // The rate is truncated to an integer: 44100.0f gives 44100, and 22050.5f gives 22050.
        return static_cast<VstIntPtr>(options_.sampleRate);
    case audioMasterGetBlockSize:
        return options_.blockSize;
    case audioMasterGetCurrentProcessLevel:
        return processLevel_.load();
    case audioMasterAutomate: {
        std::lock_guard<std::mutex> lock(mutex_);
        automation_.push_back({index, opt});
        return 1;
    }
    case audioMasterBeginEdit: {
        std::lock_guard<std::mutex> lock(mutex_);
        ++beginEdits_;
        return 1;
    }
    case audioMasterEndEdit: {
        std::lock_guard<std::mutex> lock(mutex_);
        ++endEdits_;
        return 1;
    }
    case audioMasterWantMidi: {
        std::lock_guard<std::mutex> lock(mutex_);
        ++wantMidi_;
        return 1;
    }
    case audioMasterUpdateDisplay: {
        std::lock_guard<std::mutex> lock(mutex_);
        ++updateDisplay_;
        return 1;
    }
    case audioMasterSizeWindow: {
        std::lock_guard<std::mutex> lock(mutex_);
        // Only the request is counted; the requested size is ignored.
        ++sizeWindow_;
        (void)value;
        return 1;
    }
    default:
        return 0;
    }
}

// Before the effect exists or after close this answers 0 without calling the plug-in.
VstIntPtr HostedPlugin::dispatch(VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr, float opt) {
    return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

// The buffer is zeroed and its last byte forced to zero, so a plug-in that writes nothing gives an
// empty string, and one that writes no terminator gives at most 255 characters.
std::string HostedPlugin::text(VstInt32 opcode, VstInt32 index) {
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer, 0.0f);
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

VstIntPtr HostedPlugin::canDo(const char* capability) {
    return dispatch(effCanDo, 0, 0, const_cast<char*>(capability), 0.0f);
}

void HostedPlugin::setParameter(VstInt32 index, float value) {
    if (effect_) effect_->setParameter(effect_, index, value);
}

float HostedPlugin::getParameter(VstInt32 index) {
    return effect_ ? effect_->getParameter(effect_, index) : 0.0f;
}

// The events and the pointer list are members, so they stay valid after the call, and the next
// call reuses them.
VstIntPtr HostedPlugin::sendMidi(const std::vector<MidiMessage>& messages) {
    midiEvents_.assign(messages.size(), VstMidiEvent{});
    for (std::size_t i = 0; i < messages.size(); ++i) {
        VstMidiEvent& event = midiEvents_[i];
        event.type = kVstMidiType;
        event.byteSize = sizeof(VstMidiEvent);
        event.deltaFrames = messages[i].deltaFrames;
        event.midiData[0] = static_cast<char>(messages[i].status);
        event.midiData[1] = static_cast<char>(messages[i].data1);
        event.midiData[2] = static_cast<char>(messages[i].data2);
    }
    // At least two pointer slots are allocated so that the declared events[2] is covered. Three
    // messages take 16 + 3 × 8 = 40 bytes; none take 16 + 2 × 8 = 32 bytes, with numEvents 0.
    const std::size_t bytes = offsetof(VstEvents, events) + sizeof(VstEvent*) * std::max<std::size_t>(messages.size(), 2);
    eventList_.assign(bytes, 0);
    auto* list = reinterpret_cast<VstEvents*>(eventList_.data());
    list->numEvents = static_cast<VstInt32>(messages.size());
    auto** pointers = reinterpret_cast<VstEvent**>(eventList_.data() + offsetof(VstEvents, events));
    for (std::size_t i = 0; i < messages.size(); ++i) pointers[i] = reinterpret_cast<VstEvent*>(&midiEvents_[i]);
    return dispatch(effProcessEvents, 0, 0, list, 0.0f);
}

// The casts only meet the ABI's float** signature.
void HostedPlugin::processReplacing(float* const* inputs, float* const* outputs, VstInt32 frames) {
    if (effect_) effect_->processReplacing(effect_, const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
}

void HostedPlugin::processAccumulating(float* const* inputs, float* const* outputs, VstInt32 frames) {
    if (effect_) effect_->process(effect_, const_cast<float**>(inputs), const_cast<float**>(outputs), frames);
}

// Each call starts from a zeroed struct, so positions are 0 and only the rate, the tempo, a 4/4
// signature and the flags are filled in.
void HostedPlugin::setTempo(double bpm) {
    timeInfo_ = VstTimeInfo{};
    timeInfo_.sampleRate = options_.sampleRate;
    timeInfo_.tempo = bpm;
    timeInfo_.timeSigNumerator = 4;
    timeInfo_.timeSigDenominator = 4;
    timeInfo_.flags = kVstTempoValid | kVstTransportPlaying | kVstPpqPosValid;
    timeInfoValid_ = true;
}

// The contents stay, but audioMasterGetTime answers 0 until the next setTempo.
void HostedPlugin::clearTimeInfo() {
    timeInfoValid_ = false;
}

// The records are returned as a copy taken under the lock, so the caller can read them without
// holding it.
std::vector<AutomationRecord> HostedPlugin::automation() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return automation_;
}

int HostedPlugin::beginEdits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return beginEdits_;
}

int HostedPlugin::endEdits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return endEdits_;
}

int HostedPlugin::wantMidiRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return wantMidi_;
}

int HostedPlugin::updateDisplayRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return updateDisplay_;
}

int HostedPlugin::sizeWindowRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sizeWindow_;
}

}  // namespace trelmon::vsthost
