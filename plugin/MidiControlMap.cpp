/*
 * Keeps two atomic tables in step, each parameter's controller and each controller's list of up to
 * 16 parameters, and changes them only with changes_ held, so that readers on other threads see
 * one valid entry at a time. MIDI learn gathers parameters under that mutex, and completeLearn, on
 * the audio thread, only tries the mutex. On the file side, load replaces the map and records
 * inStore_. saveToStore merges what others wrote, measured against inStore_, writes through save,
 * and adopts the written snapshot as inStore_ only after the file has closed.
 */
#include "MidiControlMap.h"

#include <charconv>
#include <cstring>

#include "CCPFileIO.h"
#include "ParameterTable.h"
#include "PresetStoreConfig.h"
#include "StoreLock.h"

namespace trelmon {

// inStore_ and written_ start at -1 too, so a parameter that stays unassigned and reads -1 from
// the file counts as unchanged by this instance in mergeFromStore.
MidiControlMap::MidiControlMap() {
    for (auto& controller : controllerOf_) controller.store(-1);
    for (auto& list : parameters_)
        for (auto& entry : list) entry.store(-1);
    inStore_.fill(-1);
    written_.fill(-1);
}

int MidiControlMap::controllerOf(int parameter) const {
    // The range check comes before indexing, so an id such as 178 or -1 answers -1 instead of
    // reading past the array.
    return isAssignable(parameter) ? controllerOf_[static_cast<std::size_t>(parameter)].load() : -1;
}

int MidiControlMap::parameterAt(int controller, int entry) const {
    if (!isController(controller) || entry < 0 || entry >= kEntriesPerController) return -1;
    return parameters_[static_cast<std::size_t>(controller)][static_cast<std::size_t>(entry)].load();
}

int MidiControlMap::learnCount() {
    std::lock_guard<std::mutex> lock(changes_);
    return learnCount_;
}

// A controller of -1 returns here, which lets moveLocked call it for a parameter that had no
// controller.
void MidiControlMap::removeFromList(int controller, int parameter) {
    if (!isController(controller)) return;
    // Every entry of it: a map file that names a key twice with the same number lists it twice.
    for (auto& entry : parameters_[static_cast<std::size_t>(controller)])
        if (entry.load() == parameter) entry.store(-1);
}

// Answers false when all 16 entries are taken; moveLocked and load ignore that answer, so
// controllerOf_ still names the controller that this list lacks.
bool MidiControlMap::addToList(int controller, int parameter) {
    for (auto& entry : parameters_[static_cast<std::size_t>(controller)]) {
        if (entry.load() == -1) {
            entry.store(parameter);
            return true;
        }
    }
    return false;
}

// The old list entry is freed before the new one is taken, so moving within the same controller
// reuses the freed slot. modified_ is not set here, so mergeFromStore can move parameters without
// counting the move as this instance's change.
void MidiControlMap::moveLocked(int parameter, int controller) {
    std::atomic<int>& current = controllerOf_[static_cast<std::size_t>(parameter)];
    removeFromList(current.load(), parameter);
    if (controller >= 0) addToList(controller, parameter);
    current.store(controller);
}

void MidiControlMap::assignLocked(int parameter, int controller) {
    if (!isAssignable(parameter) || controller < -1 || controller >= kControllers) return;
    moveLocked(parameter, controller);
    modified_.store(true);
}

void MidiControlMap::assign(int parameter, int controller) {
    std::lock_guard<std::mutex> lock(changes_);
    assignLocked(parameter, controller);
}

void MidiControlMap::unassignAllLocked() {
    for (auto& controller : controllerOf_) controller.store(-1);
    for (auto& list : parameters_)
        for (auto& entry : list) entry.store(-1);
}

void MidiControlMap::reset() {
    std::lock_guard<std::mutex> lock(changes_);
    unassignAllLocked();
    modified_.store(true);
}

void MidiControlMap::clearController(int controller) {
    if (!isController(controller)) return;
    std::lock_guard<std::mutex> lock(changes_);
    for (auto& entry : parameters_[static_cast<std::size_t>(controller)]) {
        const int parameter = entry.exchange(-1);
        // A parameter that a map file listed under two controllers keeps the later one.
        if (isAssignable(parameter)) {
            int expected = controller;
            controllerOf_[static_cast<std::size_t>(parameter)].compare_exchange_strong(expected, -1);
        }
    }
    // So does a parameter that found the list full: it shows the controller without following it.
    for (auto& assigned : controllerOf_) {
        int expected = controller;
        assigned.compare_exchange_strong(expected, -1);
    }
    modified_.store(true);
}

void MidiControlMap::startLearn(int parameter) {
    if (!isAssignable(parameter)) return;
    std::lock_guard<std::mutex> lock(changes_);
    // With 16 already listed, at is 15: the last entry is overwritten and the count stays 16.
    const int at = learnCount_ < kLearnCapacity ? learnCount_ : kLearnCapacity - 1;
    learnList_[static_cast<std::size_t>(at)] = parameter;
    if (learnCount_ < kLearnCapacity) ++learnCount_;
    learnArmed_.store(true);
}

void MidiControlMap::stopLearn() {
    std::lock_guard<std::mutex> lock(changes_);
    learnList_.fill(0);
    learnCount_ = 0;
    learnArmed_.store(false);
}

bool MidiControlMap::completeLearn(int controller) {
    // The first check avoids the mutex while learning is off; the second, under the lock, catches
    // a stopLearn that ran in between.
    if (!isController(controller) || !learnArmed_.load()) return false;
    std::unique_lock<std::mutex> lock(changes_, std::try_to_lock);
    if (!lock.owns_lock() || !learnArmed_.load()) return false;
    learnArmed_.store(false);
    // assignLocked sets modified_ for each listed parameter; the list contents stay, only the
    // count is reset.
    for (int i = 0; i < learnCount_; ++i) assignLocked(learnList_[static_cast<std::size_t>(i)], controller);
    learnCount_ = 0;
    return true;
}

template <typename Take>
void MidiControlMap::readPairs(trelmon::CCPFileIO& file, Take&& take) {
    char word[kWordCapacity];
    while (file.readWord(word, sizeof word) == 0) {
        // A word that is no key gives a negative id: its number is still read below and then
        // dropped, so the next key is read where it stands.
        const int parameter = trelmon::parameterIdForKey(word);
        if (parameter >= 0 && !isAssignable(parameter)) {
            // Its value word goes with it, so the next key is read where it stands.
            if (file.readWord(word, sizeof word) != 0) break;
            continue;
        }
        int number = -1;
        // A word that is not a number ends the whole reading here.
        if (file.readIntAlt(&number) != 0) break;
        if (parameter >= 0) take(parameter, number);
    }
}

void MidiControlMap::load(trelmon::CCPFileIO& file) {
    std::lock_guard<std::mutex> lock(changes_);
    unassignAllLocked();
    readPairs(file, [this](int parameter, int number) {
        // A number of -1, or any number outside 0 to 127, leaves the parameter unassigned from
        // unassignAllLocked.
        if (!isController(number)) return;
        // As the file says: a key on two lines stays listed under both controllers.
        controllerOf_[static_cast<std::size_t>(parameter)].store(number);
        addToList(number, parameter);
    });
    // For a key on two lines, this records the later line's controller, which is the one
    // controllerOf_ kept.
    for (std::size_t parameter = 0; parameter < inStore_.size(); ++parameter)
        inStore_[parameter] = controllerOf_[parameter].load();
}

void MidiControlMap::mergeFromStore(trelmon::CCPFileIO& file) {
    // -2 tells a missing line apart from a line that unassigns: "KEY 200" gives -1, so the
    // parameter loses its controller.
    constexpr int kNoLine = -2;
    Controllers inFile;
    inFile.fill(kNoLine);
    readPairs(file, [&inFile](int parameter, int number) {
        inFile[static_cast<std::size_t>(parameter)] = isController(number) ? number : -1;
    });
    std::lock_guard<std::mutex> lock(changes_);
    for (std::size_t parameter = 0; parameter < inFile.size(); ++parameter) {
        const int theirs = inFile[parameter];
        if (theirs == kNoLine) continue;
        const int mine = controllerOf_[parameter].load();
        // Example: with inStore_ 5, mine 5 and theirs 7, the parameter moves to 7. With mine 9, it
        // keeps 9 while inStore_ becomes 7, so the next merge still sees 9 as this instance's own
        // change.
        if (mine == inStore_[parameter] && mine != theirs) moveLocked(static_cast<int>(parameter), theirs);
        inStore_[parameter] = theirs;
    }
}

int MidiControlMap::save(trelmon::CCPFileIO& file) {
    std::lock_guard<std::mutex> lock(changes_);
    // The snapshot is taken under the mutex, so the lines written and written_ agree even while
    // the editor makes changes.
    for (std::size_t parameter = 0; parameter < written_.size(); ++parameter)
        written_[parameter] = controllerOf_[parameter].load();
    int result = 0;
    for (int parameter = 0; parameter < kAssignableParameters; ++parameter) {
        const char* key = trelmon::parameterKey(parameter);
        if (!key) continue;
        // Room for a key of up to kWordCapacity characters, a space, a number from -1 to 127 and a
        // newline; to_chars is given one byte less than the buffer so the newline always fits.
        char line[kWordCapacity + 16];
        const std::size_t keyLength = ::strnlen(key, kWordCapacity);
        std::memcpy(line, key, keyLength);
        std::size_t length = keyLength;
        line[length++] = ' ';
        const auto written = std::to_chars(line + length, line + sizeof line - 1,
                                           written_[static_cast<std::size_t>(parameter)]);
        length = static_cast<std::size_t>(written.ptr - line);
        line[length++] = '\n';
        // The first failure sets the result, but the remaining lines are still written.
        if (file.write(line, 1, length) != 0 && result == 0) result = -29;
    }
    return result;
}

int MidiControlMap::saveToStore(const trelmon::PresetStoreConfig& config) {
    // No other instance or process writes the file between the read and the rename below. The
    // store's change count is not raised: it tells the preset trees to rebuild from the folders,
    // and the map is no part of them.
    trelmon::presets::StoreFileLock storeLock(config);
    // A file that cannot be read leaves the map as it is; it is written whole either way.
    if (std::unique_ptr<trelmon::CCPFileIO> current = openControlMidiFile(config, "r")) {
        mergeFromStore(*current);
        current->close();
    }
    std::unique_ptr<trelmon::CCPFileIO> file = openControlMidiFile(config, "w");
    if (!file) return 1;
    // A failed write is discarded, and inStore_ keeps the older state.
    if (save(*file) != 0) {
        file->discardFile();
        return 1;
    }
    if (file->close() != 0) return 1;
    // A change made after save() differs from written_, so the next merge still treats it as this
    // instance's own.
    std::lock_guard<std::mutex> lock(changes_);
    inStore_ = written_;
    return 0;
}

std::unique_ptr<trelmon::CCPFileIO> openControlMidiFile(const trelmon::PresetStoreConfig& config, const char* mode) {
    // A null file object and a failed open both answer nullptr.
    std::unique_ptr<trelmon::CCPFileIO> file = trelmon::createFileIO(config);
    if (!file || file->openInInstallDir(config.controlMidiPath(), mode) != 0) return nullptr;
    return file;
}

}  // namespace trelmon
