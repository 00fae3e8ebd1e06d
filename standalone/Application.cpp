/*
 * Implements the host core. Free-function trampolines turn the C-style audio, MIDI and slot
 * callbacks back into Application calls through the user pointer. The GUI thread opens, closes and
 * grows slots, while the audio and MIDI threads read the published table_ inside PassEpoch scopes.
 * The GUI thread waits for those passes before it frees an old table or a closed slot's
 * instrument. The audio pass also clips the outputs and feeds a load history that cpuLoad
 * averages.
 */
#include "Application.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "HostError.h"

namespace trelmon::standalone {

namespace {

// user is the Application registered in init.
void audioCallback(float** inputs, int inputCount, float** outputs, int outputCount, int frames, void* user) {
    static_cast<Application*>(user)->onAudioBlock(inputs, inputCount, outputs, outputCount, frames);
}

int midiCallback(int device, int message, void* user) {
    return static_cast<Application*>(user)->onMidiMessage(device, message);
}

// Hands a slot's request on to whatever window callback is set.
VstIntPtr slotCallback(int slot, int opcode, int index, VstIntPtr value, void* user) {
    return static_cast<Application*>(user)->callWindowCallback(slot, opcode, index, value);
}

// Each load entry covers a little over 50 ms of audio.
constexpr double kLoadEntryMs = 50.0;

}  // namespace

Application::SlotTable::SlotTable(int size)
    : capacity(size), entries(std::make_unique<std::atomic<VstInstrument*>[]>(static_cast<std::size_t>(size))) {
    // A null entry marks an empty slot.
    for (int i = 0; i < size; ++i) entries[static_cast<std::size_t>(i)].store(nullptr);
}

Application::Application() : slots_(std::make_unique<SlotTable>(kInitialSlots)) {
    // Kept the same size as the table so that any valid slot indexes it.
    instruments_.resize(kInitialSlots);
    table_.store(slots_.get());
    for (auto& entry : cpuHistory_) entry.store(0.0f);
}

Application::~Application() {
    shutdown();
    audio_.reset();  // stops the driver: no pass runs after this
    midi_.reset();
}

Application& Application::getInstance() {
    // Never deleted, so its destructor does not run at exit.
    static Application* instance = new Application;
    return *instance;
}

void Application::init(std::unique_ptr<Audio> audio, std::unique_ptr<Midi> midi) {
    audio_ = std::move(audio);
    if (audio_) audio_->setProcessCallback(&audioCallback, this);
    midi_ = std::move(midi);
    if (midi_) {
        // A device that fails to open leaves the ones after it closed; the host runs on without them.
        midi_->openAll();
        midi_->setCallback(&midiCallback, this);
    }
}

void Application::shutdown() {
    if (midi_) midi_->closeAll();
    if (audio_) audio_->clearProcessCallback();
    const int highest = highestSlot_.load();
    // Runs up to the highest slot inclusive; closeSlot ignores empty slots.
    for (int slot = 0; slot <= highest; ++slot) closeSlot(slot);
}

int Application::slotCapacity() const {
    return slots_->capacity;
}

VstInstrument* Application::instrument(int slot) const {
    // Any out-of-range slot answers null instead of indexing.
    return slot >= 0 && slot < slots_->capacity ? slots_->entries[static_cast<std::size_t>(slot)].load() : nullptr;
}

void Application::waitForReaders() const {
    audioPasses_.waitForRunningPass();
    midiPasses_.waitForRunningPass();
}

void Application::growSlotTable() {
    // Capacity doubles: 4, then 8, then 16.
    auto grown = std::make_unique<SlotTable>(slots_->capacity * 2);
    for (int i = 0; i < slots_->capacity; ++i)
        grown->entries[static_cast<std::size_t>(i)].store(slots_->entries[static_cast<std::size_t>(i)].load());
    instruments_.resize(static_cast<std::size_t>(grown->capacity));
    // Published before the wait: passes that start later see the new table, while running passes
    // may still hold the old one.
    table_.store(grown.get());
    // The old table goes once no pass can still be reading it.
    waitForReaders();
    slots_ = std::move(grown);
}

int Application::openSlot(const std::string& instrumentName) {
    int slot = 0;
    while (slot < slots_->capacity && slots_->entries[static_cast<std::size_t>(slot)].load()) ++slot;
    if (slot == slots_->capacity) growSlotTable();

    auto created = std::make_unique<VstInstrument>(slot);
    // On failure the unpublished instrument is destroyed here and the slot stays empty.
    if (const int result = created->loadPlugin(instrumentName); result != 0) return result;
    created->setSlotCallback(&slotCallback, this);
    created->setKnobMode(knobMode_);
    if (audio_ && audio_->getSampleRate() > 0.0f) created->setSampleRate(audio_->getSampleRate());

    // Published only once it is ready: the audio and MIDI passes see it whole or not at all.
    VstInstrument* instrument = created.get();
    instruments_[static_cast<std::size_t>(slot)] = std::move(created);
    // slots_ is the same object as the published table_, so this store is what the passes see.
    slots_->entries[static_cast<std::size_t>(slot)].store(instrument);
    // Only the GUI thread writes highestSlot_, so this separate load and store cannot race with
    // another writer.
    highestSlot_.store(std::max(highestSlot_.load(), slot));
    return slot;
}

void Application::closeSlot(int slot) {
    if (slot < 0 || slot >= slots_->capacity) return;
    // The entry is cleared before closing, so passes that start later skip it.
    VstInstrument* instrument = slots_->entries[static_cast<std::size_t>(slot)].exchange(nullptr);
    if (!instrument) return;
    instrument->closePlugin();
    if (slot == highestSlot_.load()) {
        int highest = slot;
        while (highest > 0 && !slots_->entries[static_cast<std::size_t>(highest)].load()) --highest;
        highestSlot_.store(highest);
    }
    // The MIDI thread may still be filtering into its ring, the audio thread still skipping it.
    waitForReaders();
    // Freed only after the wait, so no pass still uses it.
    instruments_[static_cast<std::size_t>(slot)].reset();
}

void Application::onAudioBlock(float** inputs, int inputCount, float** outputs, int outputCount, int frames) {
    PassEpoch::Scope pass(audioPasses_);
    const auto start = std::chrono::steady_clock::now();
    const SlotTable* table = table_.load();
    // highestSlot_ may already count a slot of a grown table while this pass holds the smaller old
    // one.
    const int highest = std::min(highestSlot_.load(), table->capacity - 1);
    for (int slot = 0; slot <= highest; ++slot)
        if (VstInstrument* instrument = table->entries[static_cast<std::size_t>(slot)].load())
            instrument->processSliced(inputs, inputCount, outputs, outputCount, frames);

    for (int channel = 0; channel < outputCount; ++channel) {
        float* samples = outputs ? outputs[channel] : nullptr;
        if (!samples) continue;
        // NaN would pass a plain clip and reach the device's integer conversion.
        for (int i = 0; i < frames; ++i)
            samples[i] = std::isnan(samples[i]) ? 0.0f : std::clamp(samples[i], -1.0f, 1.0f);
    }
    const std::chrono::duration<double, std::milli> spent = std::chrono::steady_clock::now() - start;
    // The measured time includes the clipping.
    measureLoad(spent.count(), frames);
}

void Application::measureLoad(double processingMs, int frames) {
    const float rate = audio_ ? audio_->getSampleRate() : 0.0f;
    // The negated test also rejects a NaN rate.
    if (!(rate > 0.0f) || frames <= 0) return;
    processingMs_ += processingMs;
    // For example, 512 frames at 48000 Hz adds 10.67 ms, so the fifth block reaches 53.3 ms and
    // closes an entry.
    audioMs_ += frames * 1000.0 / rate;
    if (audioMs_ > kLoadEntryMs) {
        // The entry is processing time over audio time; for example, 5 ms over 53.3 ms gives about
        // 0.094.
        cpuHistory_[static_cast<std::size_t>(historyIndex_)].store(static_cast<float>(processingMs_ / audioMs_));
        audioMs_ = 0.0;
        processingMs_ = 0.0;
        historyIndex_ = (historyIndex_ + 1) % kCpuHistorySize;
    }
}

float Application::cpuLoad() const {
    float sum = 0.0f;
    for (const auto& entry : cpuHistory_) sum += entry.load();
    // The sum is always divided by ten, so entries not yet written count as zero.
    return sum / kCpuHistorySize;
}

int Application::onMidiMessage(int device, int message) {
    PassEpoch::Scope pass(midiPasses_);
    const SlotTable* table = table_.load();
    const int highest = std::min(highestSlot_.load(), table->capacity - 1);
    for (int slot = 0; slot <= highest; ++slot)
        if (VstInstrument* instrument = table->entries[static_cast<std::size_t>(slot)].load())
            instrument->filterMidiMessage(device, message);
    return 0;
}

int Application::openEditor(int slot, void* parentWindow) {
    VstInstrument* instrument = this->instrument(slot);
    return instrument ? instrument->openEditor(parentWindow) : errNoPlugin;
}

void Application::idleEditors() {
    // An editor may run a modal loop from its idle pass, which would start the next pass inside it.
    if (idleBusy_) return;
    // The flag is set before the loop, so a nested call made from inside an editor returns at
    // once.
    idleBusy_ = true;
    for (int slot = 0; slot <= highestSlot_.load(); ++slot)
        if (VstInstrument* instrument = this->instrument(slot)) instrument->editIdle();
    idleBusy_ = false;
}

int Application::selectProtocol(int index) {
    if (!audio_) return 0;
    const int result = audio_->selectProtocol(index);
    // Only a positive rate is passed on to the instruments.
    if (audio_->getSampleRate() > 0.0f) setInstrumentsSampleRate(audio_->getSampleRate());
    devicesChanged();
    return result;
}

int Application::selectDriver(int index) {
    if (!audio_) return 0;
    const int result = audio_->selectDriver(index);
    if (audio_->getSampleRate() > 0.0f) setInstrumentsSampleRate(audio_->getSampleRate());
    devicesChanged();
    return result;
}

void Application::devicesChanged() {
    if (devicesCallback_) devicesCallback_(devicesCallbackUser_);
}

void Application::setDevicesCallback(DevicesCallback callback, void* user) {
    devicesCallback_ = callback;
    devicesCallbackUser_ = user;
}

int Application::setAudioSampleRate(float rate) {
    // Without a current protocol nothing is changed and 0 is answered.
    return audio_ && audio_->current() ? audio_->setSampleRate(rate) : 0;
}

int Application::canSampleRate(float rate) const {
    return audio_ ? audio_->canSampleRate(rate) : errSampleRateUnsupported;
}

int Application::setLatency(int frames) {
    return audio_ && audio_->current() ? audio_->setLatency(frames) : 0;
}

void Application::setModified(int slot, bool modified) {
    if (VstInstrument* instrument = this->instrument(slot)) instrument->setModified(modified);
}

bool Application::isModified(int slot) const {
    const VstInstrument* instrument = this->instrument(slot);
    return instrument && instrument->isModified();
}

void Application::panic() {
    for (int slot = 0; slot <= highestSlot_.load(); ++slot)
        if (VstInstrument* instrument = this->instrument(slot)) instrument->queuePanic();
}

void Application::setKnobMode(int mode) {
    // Stored so that slots opened later start in this mode.
    knobMode_ = mode;
    for (int slot = 0; slot <= highestSlot_.load(); ++slot)
        if (VstInstrument* instrument = this->instrument(slot)) instrument->setKnobMode(mode);
}

void Application::setInstrumentsSampleRate(float rate) {
    for (int slot = 0; slot <= highestSlot_.load(); ++slot)
        if (VstInstrument* instrument = this->instrument(slot)) instrument->setSampleRate(rate);
}

VstIntPtr Application::dispatchToSlot(int slot, VstInt32 opcode, VstInt32 index, VstIntPtr value, void* ptr,
                                      float opt) {
    VstInstrument* instrument = this->instrument(slot);
    return instrument ? instrument->dispatch(opcode, index, value, ptr, opt) : 0;
}

void Application::setWindowCallback(WindowCallback callback, void* user) {
    // The user is stored before the callback. With the default sequentially consistent order, a
    // caller that loads the new callback also loads its user.
    windowCallbackUser_.store(user);
    windowCallback_.store(callback);
}

VstIntPtr Application::callWindowCallback(int slot, int opcode, int index, VstIntPtr value) {
    WindowCallback callback = windowCallback_.load();
    // Answers 0 when no window callback is set.
    return callback ? callback(slot, opcode, index, value, windowCallbackUser_.load()) : 0;
}

}  // namespace trelmon::standalone
