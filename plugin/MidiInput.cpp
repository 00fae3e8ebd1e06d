#include "MidiInput.h"

#include <algorithm>
#include <cmath>
#include <optional>

#include "AudioEffectX.h"
#include "ControlMessage.h"
#include "MessageBox.h"
#include "MidiControlMap.h"
#include "ParameterApplication.h"
#include "ParameterIds.h"
#include "PlayedInstrument.h"
#include "PluginPresetSession.h"
#include "SynthEngine.h"

namespace trelmon {

using trelmon::ControlMessage;

namespace {

// A count the preset location keeps for the current place.
int storedCount(std::atomic<std::int32_t> PresetLocation::*count, const PresetLocation& at) {
    return (at.*count).load(std::memory_order_relaxed);
}

int dataByte(char byte) {
    return static_cast<unsigned char>(byte) & 0x7F;
}

}  // namespace

void MidiEventQueue::clear() {
    note.fill(0);
    velocity.fill(0);
    deltaFrames.fill(0);
    count = 0;
    readPosition = 0;
}

void MidiEventQueue::push(int noteNumber, int velocityValue, int frame) {
    const std::size_t at = static_cast<std::size_t>(count);
    note[at] = noteNumber;
    velocity[at] = velocityValue;
    deltaFrames[at] = frame;
    ++count;
    if (count >= kCapacity) count = kCapacity - 1;
}

void ControllerSmoother::init() {
    count = 0;
    controller.fill(-1);
    target.fill(0.0f);
    current.fill(0.0f);
    fastCoefficient = 1.0f - std::exp(-1000.0f / 44100.0f);
    slowCoefficient = 1.0f - std::exp(-1000.0f / (6.0f * 44100.0f));
}

void ControllerSmoother::setTarget(int cc, float value) {
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (controller[static_cast<std::size_t>(i)] == cc) {
            target[static_cast<std::size_t>(i)] = value;
            found = true;
        }
    }
    if (found) return;
    for (int i = 0; i < count; ++i) {
        const std::size_t s = static_cast<std::size_t>(i);
        if (controller[s] == -1) {
            controller[s] = cc;
            target[s] = current[s] = value;
            return;
        }
    }
    const std::size_t s = static_cast<std::size_t>(count);
    controller[s] = cc;
    target[s] = current[s] = value;
    if (count < kMaxInUse) ++count;
}

// ---------------------------------------------------------------------------------------------
// MidiInput

void MidiInput::reset() {
    queue_.clear();
    smoother_.init();
    activity_.store(0);
    channel_.store(-1);
}

void MidiInput::endBlock() {
    queue_.count = 0;
    queue_.readPosition = 0;
}

void MidiInput::playQueuedNote(int at) {
    const std::size_t s = static_cast<std::size_t>(at);
    instrument_.playNote(queue_.note[s], queue_.velocity[s], 0);
}

void MidiInput::receive(const VstEvents& events) {
    for (VstInt32 i = 0; i < events.numEvents; ++i) {
        const VstEvent* event = events.events[i];
        if (!event || event->type != kVstMidiType) continue;
        const auto* midi = reinterpret_cast<const VstMidiEvent*>(event);
        const int status = static_cast<unsigned char>(midi->midiData[0]);
        const int data1 = dataByte(midi->midiData[1]);
        const int data2 = dataByte(midi->midiData[2]);
        // Behind an event that waits, every later one waits too, so the order stays.
        if (waitingCount_.load(std::memory_order_relaxed) > 0 || !handleEvent(status, data1, data2, midi->deltaFrames))
            keepWaiting(status, data1, data2);
    }
}

bool MidiInput::handleEvent(int status, int data1, int data2, int deltaFrames) {
    const int filter = channel_.load(std::memory_order_relaxed);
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
            instrument_.setParameter(trelmon::ParamId::ModulationWheel, static_cast<float>(data2) / 127.0f);
            handleControlChange(1, data2);
        } else if (!handleControlChange(data1, data2)) {
            return false;
        }
        break;
    case 0xA0: {
        ControlMessage message;
        message.note = data1;
        message.aftertouch = static_cast<float>(data2) / 127.0f;
        engine_.control(message, trelmon::CTRL_AFTERTOUCH);
        break;
    }
    case 0xD0: {
        ControlMessage message;
        message.note = -1;
        message.aftertouch = static_cast<float>(data1) / 127.0f;
        engine_.control(message, trelmon::CTRL_AFTERTOUCH);
        break;
    }
    case 0xE0:
        instrument_.setParameter(trelmon::ParamId::PitchBendWheel, static_cast<float>(data2 * 128 + data1) / 16384.0f);
        break;
    case 0xC0:
        if (!programChange(data1)) return false;
        break;
    default:
        return true;  // system messages set no activity
    }
    activity_.store(1, std::memory_order_relaxed);
    return true;
}

void MidiInput::keepWaiting(int status, int data1, int data2) {
    const int count = waitingCount_.load(std::memory_order_relaxed);
    // A host that sends more than this while a preset is read loses the newest events.
    if (count >= kWaitingCapacity) return;
    waiting_[static_cast<std::size_t>(count)] = {static_cast<unsigned char>(status), static_cast<unsigned char>(data1),
                                                 static_cast<unsigned char>(data2)};
    waitingCount_.store(count + 1, std::memory_order_relaxed);
}

void MidiInput::replayWaitingEvents() {
    const int count = waitingCount_.load(std::memory_order_relaxed);
    if (count == 0) return;
    // They belong to earlier calls: they sound at the start of this one.
    int done = 0;
    while (done < count) {
        const WaitingEvent& event = waiting_[static_cast<std::size_t>(done)];
        if (!handleEvent(event.status, event.data1, event.data2, 0)) break;
        ++done;
    }
    std::copy(waiting_.begin() + done, waiting_.begin() + count, waiting_.begin());
    waitingCount_.store(count - done, std::memory_order_relaxed);
}

bool MidiInput::handleControlChange(int cc, int value) {
    switch (cc) {
    case 0:
        return selectByController(trelmon::ParamId::FichierMenu, value - 1,
                                  storedCount(&PresetLocation::bankCount, presets_.location()), presets_.getCurrentBank());
    case 32:
        return selectByController(trelmon::ParamId::BanqueMenu, value - 1,
                                  storedCount(&PresetLocation::subBankCount, presets_.location()),
                                  presets_.getCurrentSubBank());
    case 64: {
        ControlMessage message;
        message.flag = value >= 64 ? 1 : 0;
        engine_.control(message, trelmon::CTRL_HOLD);
        break;
    }
    default:
        // Runs on the audio thread: it never waits for the editor (see MidiControlMap).
        controlMap_.completeLearn(cc);
        smoother_.setTarget(cc, static_cast<float>(value) * (1.0f / 127.0f));
        break;
    }
    return true;
}

float MidiInput::selectionValue(int index, int count) {
    return index >= count ? static_cast<float>(count - 1) / static_cast<float>(count)
                          : static_cast<float>(index) / static_cast<float>(count);
}

bool MidiInput::programChange(int program) {
    // An offline load runs here, on the audio thread: no message box may wait for a user.
    msgbox::AudioThreadScope audioThread;
    const int count = storedCount(&PresetLocation::presetCount, presets_.location());
    const float value = count > 0 ? selectionValue(program, count) : 0.0f;
    // Nothing to select (no division by zero reaches the record), or the preset loaded last: the
    // flag stays raised, as a later bank select expects. The number alone does not tell: a bank
    // select before may have moved the place to another bank or sub-bank, whose preset loads.
    if (count <= 0 || presets_.selectsLoadedPreset(value)) {
        presets_.requestLoadOnSelect();
        return true;
    }
    const auto source = presets_.selectionSource(trelmon::ParamId::InstrumentMenu, value, true);
    if (source == PluginPresetSession::SelectionSource::Wait) return false;
    presets_.requestLoadOnSelect();
    select(trelmon::ParamId::InstrumentMenu, value, source == PluginPresetSession::SelectionSource::Memory);
    return true;
}

void MidiInput::select(int id, float value, bool fromMemory) {
    // A load from the file takes the store lock before the engine's rendering session: a thread
    // that holds the lock may be waiting for room in the engine's queue, which only a renderer
    // makes.
    std::optional<PluginPresetSession::LocationLock> storeLock;
    if (!fromMemory) storeLock.emplace(presets_);
    // A load re-applies every parameter: inside a rendering session of its own the engine takes
    // them at once, where its queue would fill and keep this thread waiting for itself.
    const bool session = engine_.beginAudio();
    presets_.beginSelection(fromMemory);
    instrument_.setParameter(id, value);
    if (session) engine_.endAudio();
    presets_.endSelection();
    instrument_.presetPlaceChanged();
}

bool MidiInput::selectByController(int id, int index, int count, int current) {
    msgbox::AudioThreadScope audioThread;
    if (count <= 0) return true;
    const float value = selectionValue(index, count);
    // Compared with the place as it stands: a change of the store's lists moves the place and
    // leaves the stored selection value (which hosts keep in their chunk) as it was, so the value
    // may equal the stored one and still name another bank or sub-bank now.
    if (trelmon::selectionIndex(value, count) == current) return true;
    const auto source = presets_.selectionSource(id, value, presets_.loadOnSelectRequested());
    if (source == PluginPresetSession::SelectionSource::Wait) return false;
    select(id, value, source == PluginPresetSession::SelectionSource::Memory);
    return true;
}

void MidiInput::smoothControllers() {
    const MidiControlMap& map = controlMap_;
    smoother_.step([this, &map](int cc, float value) {
        for (int entry = 0; entry < MidiControlMap::kEntriesPerController; ++entry) {
            const int parameter = map.parameterAt(cc, entry);
            if (parameter >= 0) instrument_.setParameter(parameter, value);
        }
    });
}

}  // namespace trelmon
