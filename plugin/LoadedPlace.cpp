/*
 * Remembers where the loaded preset sits in the preset tree and finds it again after the tree
 * changes. The place alone is packed into one atomic value, which is negative when no place is
 * recorded. The other fields (the All-bank flag, the source bank name, the folder identity and the
 * names-only flag) are set by take, adopt or takeNamesOnly. find tries four ways in order: the
 * folder identity, a names-only search, the recorded place if its names still match, and finally a
 * lookup by the three loaded names.
 */
#include "LoadedPlace.h"

#include <string>

#include "PresetTree.h"
#include "ReadAheadBuilder.h"

namespace trelmon {

namespace {

// The preset at a place of the tree, the "All" bank's included; none when there is none.
const Preset* presetAt(const PresetTree& tree, const LoadedPlace::Place& place) {
    return tree.getPresetNode(place.bank, place.subBank, place.preset);
}

// The name of the bank a preset of the "All" bank comes from.
std::string sourceBankName(const PresetTree& tree, const Preset& preset) {
    return tree.getBankName(preset.getSourceBank());
}

}  // namespace

bool LoadedPlace::isAt(std::int32_t bank, std::int32_t subBank, std::int32_t preset) const {
    return packed_.load() == packPlace(bank, subBank, preset);
}

void LoadedPlace::loadedFromMemory(const Place& place) {
    // Only the place changes; the folder identity and names kept from the last take stay as they
    // were.
    packed_.store(packPlace(place.bank, place.subBank, place.preset));
}

std::optional<LoadedPlace::Place> LoadedPlace::place() const {
    const std::int64_t packed = packed_.load();
    if (packed < 0) return std::nullopt;
    Place place;
    unpackPlace(packed, place.bank, place.subBank, place.preset);
    return place;
}

void LoadedPlace::take(const PresetTree& tree, const Place& place) {
    const Preset* preset = presetAt(tree, place);
    // The "All" bank sits at index getBankCount, after the real banks.
    inAllBank_ = place.bank == tree.getBankCount();
    sourceBank_.fill(0);
    if (inAllBank_ && preset) setNameText(sourceBank_, sourceBankName(tree, *preset));
    folder_ = preset ? tree.presetFolderIdentity(place.bank, place.subBank, place.preset) : FolderIdentity{};
    // With no preset at the place, later finds go by the loaded names alone.
    namesOnly_ = !preset;
    // The packed place is stored last, after the fields that describe it.
    packed_.store(packPlace(place.bank, place.subBank, place.preset));
}

// Sets the description but leaves the packed place as it is.
void LoadedPlace::adopt(bool inAllBank, std::string_view sourceBank, const FolderIdentity& folder) {
    inAllBank_ = inAllBank;
    sourceBank_.fill(0);
    if (inAllBank) setNameText(sourceBank_, sourceBank);
    folder_ = folder;
    namesOnly_ = false;
}

void LoadedPlace::takeNamesOnly() {
    namesOnly_ = true;
    inAllBank_ = false;
    sourceBank_.fill(0);
    folder_ = {};
}

void LoadedPlace::forget() {
    packed_.store(-1);
}

bool LoadedPlace::matches(const PresetTree& tree, const PresetLocation& at, const Place& place) const {
    const Preset* preset = presetAt(tree, place);
    // An All-bank place and a real-bank place never match each other.
    if (!preset || inAllBank_ != (place.bank == tree.getBankCount())) return false;
    if (inAllBank_ && sourceBankName(tree, *preset) != nameText(sourceBank_)) return false;
    return tree.getBankName(place.bank) == nameText(at.loadedBankName) &&
           tree.getSubBankName(place.bank, place.subBank) == nameText(at.loadedSubBankName) &&
           preset->getName() == nameText(at.loadedPresetName);
}

std::optional<LoadedPlace::Place> LoadedPlace::find(const PresetTree& tree, const PresetLocation& at,
                                                    const Place& first) const {
    if (!namesOnly_ && folder_.known()) {
        // The search starts from the recorded place, or from first when none is recorded, and
        // findPresetByFolder writes the found place into it.
        Place found = place().value_or(first);
        if (!tree.findPresetByFolder(folder_, inAllBank_, found.bank, found.subBank, found.preset)) return std::nullopt;
        return found;
    }
    if (namesOnly_) {
        Place found;
        // Each level is looked up by its loaded name within the level found above it, given
        // first's index at that level; the bank count here includes the All bank.
        found.bank = indexOfName(nameText(at.loadedBankName), first.bank, tree.getBankCountWithAll(),
                                 [&tree](std::int32_t i) { return tree.getBankName(i); });
        if (found.bank < 0) return std::nullopt;
        found.subBank = indexOfName(nameText(at.loadedSubBankName), first.subBank, tree.getSubBankCount(found.bank),
                                    [&tree, &found](std::int32_t j) { return tree.getSubBankName(found.bank, j); });
        if (found.subBank < 0) return std::nullopt;
        found.preset = indexOfName(nameText(at.loadedPresetName), first.preset,
                                   tree.getPresetCount(found.bank, found.subBank), [&tree, &found](std::int32_t k) {
                                       return tree.getPresetName(found.bank, found.subBank, k);
                                   });
        if (found.preset < 0) return std::nullopt;
        return found;
    }
    // A recorded place whose names still match is returned as it is.
    if (const std::optional<Place> was = place(); was && matches(tree, at, *was)) return was;

    Place found;
    // In the All bank only the sub-bank and the preset are looked up by name.
    found.bank = inAllBank_ ? tree.getBankCount() : tree.findBank(nameText(at.loadedBankName));
    const Bank* bank = found.bank >= 0 ? tree.getBank(found.bank) : nullptr;
    found.subBank = bank ? bank->findSubBank(nameText(at.loadedSubBankName)) : -1;
    const SubBank* subBank = found.subBank >= 0 ? bank->getSubBank(found.subBank) : nullptr;
    if (!subBank) return std::nullopt;
    if (!inAllBank_) {
        found.preset = subBank->findPreset(nameText(at.loadedPresetName));
        if (found.preset < 0) return std::nullopt;
        return found;
    }
    // In the "All" bank the names may repeat: the bank the preset comes from decides.
    for (found.preset = 0; found.preset < subBank->getPresetCount(); ++found.preset)
        if (matches(tree, at, found)) return found;
    return std::nullopt;
}

}  // namespace trelmon
