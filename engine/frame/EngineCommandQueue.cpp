/*
 * Carries engine changes from any thread to the gate holder through three parts: per-slot latest
 * messages, a bounded ordered queue, and the gate itself. A settings message is mapped by slotOf
 * to a fixed slot, using a layout built at compile time from kSlotFamilies. offer writes the
 * message under a per-slot sequence lock and sets the slot's bit in the waiting mask; take clears
 * the mask, copies each readable slot stamped before the horizon and sorts the copies by stamp.
 * Other commands go through push and pop, where each cell's sequence number says whether it is
 * free or filled for a given position. The gate is a compare-and-swap flag, plus a thread-local
 * record of the holder and the time of the last audio session.
 */
#include "EngineCommandQueue.h"

#include <bit>
#include <chrono>

namespace trelmon {

namespace {

// The gate each thread holds, if any. A thread renders one engine at a time.
thread_local const EngineGate* tlHeldGate = nullptr;

// After this long without a rendering session, audio counts as stopped and another thread may
// apply changes itself.
constexpr std::int64_t kAudioQuietNanos = 200'000'000;

// A steady clock, so changes to the wall clock cannot make audio look live or quiet.
std::int64_t nowNanos() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How a settings message is spread over slots: one slot, or one per oscillator, voltage-processor
// channel, tracking module or sequencer step. A step value keeps two slots per step, so that the
// value a preset re-applies (which leaves the shown step alone) and the value a hand sets (which
// shows its step) never stand in for each other.
enum class SlotIndex : std::uint8_t { None, One, Oscillator, OscillatorTuning, VpChannel, TrackingModule, Step, StepAndFlag };

// Run lengths per family; with kSlotFamilies they add up to ControlSlots::kCount, which the
// static_assert below checks.
constexpr int kSlotOscillators = 3;
constexpr int kSlotVpChannels = 8;
constexpr int kSlotTrackingModules = 4;
constexpr int kSlotSteps = 16;

// How many consecutive slots a family takes. None takes none, so an id absent from the table never
// gets a slot.
constexpr int slotsOf(SlotIndex index) {
    switch (index) {
    case SlotIndex::None:
        return 0;
    case SlotIndex::One:
        return 1;
    case SlotIndex::Oscillator:
    case SlotIndex::OscillatorTuning:
        return kSlotOscillators;
    case SlotIndex::VpChannel:
        return kSlotVpChannels;
    case SlotIndex::TrackingModule:
        return kSlotTrackingModules;
    case SlotIndex::Step:
        return kSlotSteps;
    case SlotIndex::StepAndFlag:
        return 2 * kSlotSteps;
    }
    // Reached only for a value outside the enumerators.
    return 0;
}

// The messages that only set settings, whatever came before them.
struct SlotFamily {
    ControlMessageId id;
    SlotIndex index;
};
// The order of this table fixes the slot numbers, because each family takes the next run. For
// example, ENVELOPE1 is slot 0, ENVELOPE2 slot 1, OSC_TUNING slots 2 to 4, OSC_MOD 5 to 7 and
// FILTER 8. Reordering or resizing an entry renumbers every later slot.
constexpr SlotFamily kSlotFamilies[] = {
    {CTRL_ENVELOPE1, SlotIndex::One},        {CTRL_ENVELOPE2, SlotIndex::One},
    {CTRL_OSC_TUNING, SlotIndex::OscillatorTuning}, {CTRL_OSC_MOD, SlotIndex::Oscillator},
    {CTRL_FILTER, SlotIndex::One},           {CTRL_FILTER_AUDIO, SlotIndex::One},
    {CTRL_FILTER_FM, SlotIndex::One},        {CTRL_VP_GAIN, SlotIndex::VpChannel},
    {CTRL_VP_AM, SlotIndex::VpChannel},      {CTRL_VP_LINK, SlotIndex::VpChannel},
    {CTRL_VP_LAG, SlotIndex::VpChannel},     {CTRL_VCA, SlotIndex::One},
    {CTRL_PORTAMENTO, SlotIndex::One},       {CTRL_BENDER_RANGE, SlotIndex::One},
    {CTRL_PITCH_BEND, SlotIndex::One},       {CTRL_MOD_WHEEL, SlotIndex::One},
    {CTRL_NOISE, SlotIndex::One},            {CTRL_DELAY, SlotIndex::One},
    {CTRL_CHORUS, SlotIndex::One},           {CTRL_LFO, SlotIndex::One},
    {CTRL_SEQ_STEP_VALUE, SlotIndex::StepAndFlag}, {CTRL_SEQ_CLOCK, SlotIndex::One},
    {CTRL_SEQ_STEP_BUS, SlotIndex::Step},    {CTRL_A440, SlotIndex::One},
    {CTRL_HOLD, SlotIndex::One},             {CTRL_ENV_FOLLOWER, SlotIndex::One},
    {CTRL_SAMPLE_HOLD, SlotIndex::One},      {CTRL_RING_MOD, SlotIndex::One},
    {CTRL_GENERAL, SlotIndex::One},          {CTRL_MIXER, SlotIndex::One},
    {CTRL_TRACKING, SlotIndex::TrackingModule}, {CTRL_VIBRATO_DEPTH, SlotIndex::One},
    {CTRL_EXTERNAL_AUDIO, SlotIndex::One},   {CTRL_REVERB, SlotIndex::One},
    {CTRL_GLIDE, SlotIndex::One},
};

// Where a family's run starts. Ids not in the table keep index None.
struct SlotPlace {
    SlotIndex index = SlotIndex::None;
    int first = 0;
};
// Maps both ways: byId from message id to run start, and idOfSlot from slot to id. If an id
// appeared twice, byId would keep only its later run, and the earlier run would be counted but
// unreachable.
struct SlotLayout {
    std::array<SlotPlace, kLastControlMessageId + 1> byId{};
    std::array<std::int32_t, ControlSlots::kCount> idOfSlot{};
    int count = 0;
};
// Evaluated at compile time. count grows by each family's run and ends at the total number of
// slots.
constexpr SlotLayout makeSlotLayout() {
    SlotLayout layout;
    for (const SlotFamily& family : kSlotFamilies) {
        layout.byId[static_cast<std::size_t>(family.id)] = {family.index, layout.count};
        for (int i = 0; i < slotsOf(family.index); ++i) layout.idOfSlot[static_cast<std::size_t>(layout.count++)] = family.id;
    }
    return layout;
}
constexpr SlotLayout kSlotLayout = makeSlotLayout();
// Keeps idOfSlot and the slot arrays in ControlSlots exactly as long as the layout.
static_assert(kSlotLayout.count == ControlSlots::kCount);

// The index within a family, -1 when the message addresses nothing the family has a slot for.
int indexWithin(SlotIndex index, const ControlMessage& m) {
    // Returns the value when it lies in [0, count), otherwise -1.
    auto within = [](std::int32_t value, int count) { return value >= 0 && value < count ? value : -1; };
    switch (index) {
    case SlotIndex::None:
        return -1;
    case SlotIndex::One:
        return 0;
    case SlotIndex::Oscillator:
        return within(m.oscIndex, kSlotOscillators);
    case SlotIndex::OscillatorTuning:
        // Outside ranges 0 to 5 the tuning keeps the frequency of the message before it.
        return m.range >= 0 && m.range <= 5 ? within(m.oscIndex, kSlotOscillators) : -1;
    case SlotIndex::VpChannel:
        return within(m.channel, kSlotVpChannels);
    case SlotIndex::TrackingModule:
        return within(m.channel, kSlotTrackingModules);
    case SlotIndex::Step:
        return within(m.step, kSlotSteps);
    case SlotIndex::StepAndFlag: {
        const int step = within(m.step, kSlotSteps);
        // The flag picks the upper half of the run. For example, step 3 gives 3 with flag 0 and 19
        // with flag 1. STEP_VALUE's run starts at 52, so these become slots 55 and 71.
        return step < 0 ? -1 : step + (m.flag != 0 ? kSlotSteps : 0);
    }
    }
    return -1;
}

}  // namespace

// Adds the index within the family to the family's first slot. For example, CTRL_VP_AM with
// channel 2 gives 19 + 2 = 21. Channel 8, or an id with no family, gives -1, so the message goes
// through the ordered queue.
int ControlSlots::slotOf(std::int32_t id, const ControlMessage& message) noexcept {
    if (id < 0 || id > kLastControlMessageId) return -1;
    const SlotPlace place = kSlotLayout.byId[static_cast<std::size_t>(id)];
    const int index = indexWithin(place.index, message);
    return index < 0 ? -1 : place.first + index;
}

// No range check: slot must lie in [0, kCount).
std::int32_t ControlSlots::idOf(int slot) noexcept {
    return kSlotLayout.idOfSlot[static_cast<std::size_t>(slot)];
}

// Claims the slot by moving its sequence from even to odd. This fails if another writer holds the
// slot (odd) or wins the exchange first. The message is copied word by word into the atomic words,
// and the sequence then becomes even again at sequence + 2. The waiting bit is set last, so a take
// that sees the bit finds a complete message. A message still waiting in the slot is simply
// overwritten, and the bit, already set, stays set.
bool ControlSlots::offer(int slot, const ControlMessage& message, std::uint64_t stamp) noexcept {
    Slot& s = slots_[static_cast<std::size_t>(slot)];
    std::uint32_t sequence = s.sequence.load(std::memory_order_relaxed);
    if ((sequence & 1u) != 0 ||
        !s.sequence.compare_exchange_strong(sequence, sequence + 1, std::memory_order_acquire, std::memory_order_relaxed))
        return false;
    // Release stores: a reader that sees any of these words also sees the odd sequence before
    // them, and throws its copy away (a sequence lock without fences).
    std::uint32_t words[kWords];
    std::memcpy(words, &message, sizeof message);
    for (std::size_t w = 0; w < kWords; ++w) s.words[w].store(words[w], std::memory_order_release);
    s.stamp.store(stamp, std::memory_order_release);
    s.sequence.store(sequence + 2, std::memory_order_release);
    markWaiting(slot);
    return true;
}

// For example, slot 71 sets bit 7 of word 1. Setting an already set bit changes nothing.
void ControlSlots::markWaiting(int slot) noexcept {
    const auto index = static_cast<std::size_t>(slot);
    waiting_[index / 64].fetch_or(std::uint64_t{1} << (index % 64), std::memory_order_seq_cst);
}

// A bit may stand for a slot whose writer has not finished, so true does not promise that take
// will return it.
bool ControlSlots::anyWaiting() const noexcept {
    for (const auto& mask : waiting_)
        if (mask.load(std::memory_order_acquire) != 0) return true;
    return false;
}

// Fails on an odd sequence, or when the sequence changed during the copy, because a writer
// interfered. Out is written only after the check, so on failure the caller's previous copy stays
// intact.
bool ControlSlots::read(int slot, std::uint64_t& stamp, ControlMessage& out) const noexcept {
    const Slot& s = slots_[static_cast<std::size_t>(slot)];
    const std::uint32_t before = s.sequence.load(std::memory_order_acquire);
    if ((before & 1u) != 0) return false;
    std::uint32_t words[kWords];
    for (std::size_t w = 0; w < kWords; ++w) words[w] = s.words[w].load(std::memory_order_acquire);
    stamp = s.stamp.load(std::memory_order_acquire);
    if (s.sequence.load(std::memory_order_relaxed) != before) return false;
    std::memcpy(&out, words, sizeof out);
    return true;
}

// Each call starts count at zero, so the previous take's list is overwritten. The exchange clears
// a mask word atomically, and an offer landing afterwards sets its bit for the next take. A slot
// marked waiting again here is not seen again in this take, because the loop works on the local
// bits. Each slot appears at most once, so taken_ never overflows. The sort uses a strict
// comparison, so equal stamps keep their scan order, lowest slot first.
int ControlSlots::take(std::uint64_t horizon) noexcept {
    int count = 0;
    for (std::size_t m = 0; m < kMaskWords; ++m) {
        // Most blocks find nothing: a plain load spares them the exchange.
        if (waiting_[m].load(std::memory_order_relaxed) == 0) continue;
        std::uint64_t bits = waiting_[m].exchange(0, std::memory_order_seq_cst);
        while (bits != 0) {
            const int slot = static_cast<int>(m * 64) + std::countr_zero(bits);
            bits &= bits - 1;
            std::uint64_t stamp = 0;
            ControlMessage& message = messages_[static_cast<std::size_t>(slot)];
            if (!read(slot, stamp, message) || stamp >= horizon) {
                // Being written, or newer than this take: it waits for the next one.
                markWaiting(slot);
                continue;
            }
            // Insertion by stamp: a take holds few slots, and allocates nothing.
            int at = count++;
            while (at > 0 && taken_[static_cast<std::size_t>(at - 1)].stamp > stamp) {
                taken_[static_cast<std::size_t>(at)] = taken_[static_cast<std::size_t>(at - 1)];
                --at;
            }
            taken_[static_cast<std::size_t>(at)] = {stamp, slot};
        }
    }
    return count;
}

// With capacity a power of two, position & mask_ wraps positions onto cells. Cell i starts with
// sequence i, meaning it is free for position i.
EngineCommandQueue::EngineCommandQueue(std::size_t capacity)
    : cells_(new Cell[capacity]), mask_(capacity - 1) {
    for (std::size_t i = 0; i < capacity; ++i) cells_[i].sequence.store(i, std::memory_order_relaxed);
}

// A cell is free for position p when its sequence equals p. The producer claims head by CAS,
// writes the command and publishes it with sequence p + 1. A negative difference means the cell
// still holds the command from one lap earlier. A positive difference means another producer took
// p, so head is reloaded. A failed compare_exchange_weak also reloads position. For example, with
// capacity 4, a push at position 1 turns cell 1's sequence from 1 into 2.
bool EngineCommandQueue::push(const EngineCommand& command) {
    std::size_t position = head_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[position & mask_];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position);
        if (difference == 0) {
            if (head_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                cell.command = command;
                cell.sequence.store(position + 1, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            return false;  // full
        } else {
            position = head_.load(std::memory_order_relaxed);
        }
    }
}

// A cell is filled for position p when its sequence equals p + 1. After copying, the sequence
// becomes p + capacity, which frees the cell for the next lap. In the capacity-4 example, the pop
// at position 1 sets sequence 5.
bool EngineCommandQueue::pop(EngineCommand& command) {
    std::size_t position = tail_.load(std::memory_order_relaxed);
    for (;;) {
        Cell& cell = cells_[position & mask_];
        const std::size_t sequence = cell.sequence.load(std::memory_order_acquire);
        const auto difference = static_cast<std::ptrdiff_t>(sequence) - static_cast<std::ptrdiff_t>(position + 1);
        if (difference == 0) {
            if (tail_.compare_exchange_weak(position, position + 1, std::memory_order_relaxed)) {
                command = cell.command;
                cell.sequence.store(position + mask_ + 1, std::memory_order_release);
                return true;
            }
        } else if (difference < 0) {
            return false;  // empty
        } else {
            position = tail_.load(std::memory_order_relaxed);
        }
    }
}

// Looks only at the cell under tail. A push that has claimed head but not yet published still
// reads as empty.
bool EngineCommandQueue::empty() const {
    const std::size_t position = tail_.load(std::memory_order_acquire);
    const Cell& cell = cells_[position & mask_];
    return cell.sequence.load(std::memory_order_acquire) != position + 1;
}

// Never blocks. On success it records this gate as the calling thread's; the thread-local holds a
// single gate.
bool EngineGate::tryEnter() {
    std::int32_t expected = 0;
    if (!owner_.compare_exchange_strong(expected, 1, std::memory_order_acq_rel)) return false;
    tlHeldGate = this;
    return true;
}

// The release store hands whatever was changed under the gate to the next thread that enters.
void EngineGate::leave() {
    if (tlHeldGate == this) tlHeldGate = nullptr;
    owner_.store(0, std::memory_order_release);
}

bool EngineGate::heldByThisThread() const {
    return tlHeldGate == this;
}

void EngineGate::noteAudioActivity() {
    lastAudioNanos_.store(nowNanos(), std::memory_order_relaxed);
}

// True before any session has been noted (0), and once more than 200 ms have passed since the last
// one. Relaxed loads suffice because only the timestamp is read.
bool EngineGate::audioQuiet() const {
    const std::int64_t last = lastAudioNanos_.load(std::memory_order_relaxed);
    return last == 0 || nowNanos() - last > kAudioQuietNanos;
}

}  // namespace trelmon
