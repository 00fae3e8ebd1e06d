/*
 * Holds the decisions of one instrument window and passes every on-screen effect to FrameView. The
 * slot number in slot_ ties the window to an instrument in Application; each toolbar handler looks
 * that instrument up, changes it, then records the choice in both settings_, which a document
 * stores, and toolbar_, which the view shows. Channel pairs are kept by the name of their first
 * channel, read from the audio device into outputNames_ and inputNames_, so a pair can be found
 * again after a device change. Keys and the wheel go to the instrument through dispatchToSlot with
 * VST opcodes.
 */
#include "MainFrame.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include "Application.h"
#include "HostError.h"
#include "StringTable.h"
#include "VstInstrument.h"

namespace trelmon::standalone {

namespace {

struct KeyMapping {
    int windowsKey;
    int vstKey;
};

// Page Up (33) and Alt (18) have no entry: they travel as their code.
constexpr std::array kVirtualKeys = {
    KeyMapping{8, 1},    KeyMapping{9, 2},    KeyMapping{12, 3},   KeyMapping{13, 4},   KeyMapping{16, 54},
    KeyMapping{17, 55},  KeyMapping{19, 5},   KeyMapping{27, 6},   KeyMapping{32, 7},   KeyMapping{34, 8},
    KeyMapping{35, 9},   KeyMapping{36, 10},  KeyMapping{37, 11},  KeyMapping{38, 12},  KeyMapping{39, 13},
    KeyMapping{40, 14},  KeyMapping{41, 17},  KeyMapping{42, 18},  KeyMapping{44, 20},  KeyMapping{45, 21},
    KeyMapping{46, 22},  KeyMapping{47, 23},  KeyMapping{96, 24},  KeyMapping{97, 25},  KeyMapping{98, 26},
    KeyMapping{99, 27},  KeyMapping{100, 28}, KeyMapping{101, 29}, KeyMapping{102, 30}, KeyMapping{103, 31},
    KeyMapping{104, 32}, KeyMapping{105, 33}, KeyMapping{106, 34}, KeyMapping{107, 35}, KeyMapping{108, 36},
    KeyMapping{109, 37}, KeyMapping{110, 38}, KeyMapping{111, 39}, KeyMapping{112, 40}, KeyMapping{113, 41},
    KeyMapping{114, 42}, KeyMapping{115, 43}, KeyMapping{116, 44}, KeyMapping{117, 45}, KeyMapping{118, 46},
    KeyMapping{119, 47}, KeyMapping{120, 48}, KeyMapping{121, 49}, KeyMapping{122, 50}, KeyMapping{123, 51},
    KeyMapping{144, 52}, KeyMapping{145, 53},
};

// Packs four characters big-endian: the first becomes the highest byte, so 'a','b','c','d' gives
// 0x61626364.
constexpr VstInt32 fourChars(char a, char b, char c, char d) {
    return static_cast<VstInt32>((static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(b) << 16) |
                                 (static_cast<std::uint32_t>(c) << 8) | static_cast<std::uint32_t>(d));
}

constexpr double kWheelNotch = 120.0;
constexpr int kPanicAnswer = -1;

// The first pair whose first channel has the name: a pair always starts at an even channel that
// has a partner, so a name repeated at an odd place or on an unpaired last channel is no match.
int findPairStart(const std::vector<std::string>& names, const std::string& name) {
    if (name.empty()) return -1;
    for (std::size_t i = 0; i + 1 < names.size(); i += 2)
        if (names[i] == name) return static_cast<int>(i);
    return -1;
}

}  // namespace

// Linear scan of the table; for example Windows code 13 gives 4, and a code with no entry gives 0.
int toVstVirtualKey(int windowsKey) {
    for (const KeyMapping& mapping : kVirtualKeys)
        if (mapping.windowsKey == windowsKey) return mapping.vstKey;
    return 0;
}

std::vector<std::string> pairListItems(const std::vector<std::string>& channelNames) {
    std::vector<std::string> items;
    // Steps two channels at a time, so 5 names make 2 items and channel 4 is left out.
    for (std::size_t i = 0; i + 1 < channelNames.size(); i += 2) {
        const std::string& first = channelNames[i];
        const std::string& second = channelNames[i + 1];
        if (first == second) {
            items.push_back(first);
            continue;
        }
        // Counts the bytes both names share from the start. "Out 1" and "Out 2" share 4, which
        // gives the item "Out 1 / 2".
        std::size_t common = 0;
        while (common < first.size() && common < second.size() && first[common] == second[common]) ++common;
        // Never cut a character of a UTF-8 name in two.
        while (common > 0 && common < second.size() && (static_cast<unsigned char>(second[common]) & 0xC0) == 0x80)
            --common;
        items.push_back(first + " / " + second.substr(common));
    }
    return items;
}

int cpuMeterPercent(float load) {
    // Written as !(load > 0) so that NaN as well as zero and negative loads show 0.
    if (!(load > 0.0f)) return 0;
    // Truncates rather than rounds: 0.456 gives 45, and any load of 1 or more gives 100.
    return load >= 1.0f ? 100 : static_cast<int>(load * 100.0f);
}

MeterColour cpuMeterColour(int percent) {
    // Under 50 is green, 50 to 79 yellow, 80 and above red.
    if (percent < 50) return MeterColour::Green;
    return percent < 80 ? MeterColour::Yellow : MeterColour::Red;
}

MainFrame::MainFrame(Application& application, FrameView& view) : application_(application), view_(view) {}

void MainFrame::createControls() {
    readChannelNames();
    showLists();
}

void MainFrame::followDevices() {
    readChannelNames();
    // A chosen name that the channels lack stays the window's (a document keeps it, and a driver
    // that has it again brings the pair back); meanwhile the first pair plays and shows.
    const int out = std::max(findPairStart(outputNames_, settings_.outName), 0);
    const int in = std::max(findPairStart(inputNames_, settings_.inName), 0);
    if (VstInstrument* instrument = application_.instrument(slot_)) {
        instrument->setOutputPair(out, out + 1);
        instrument->setInputPair(in, in + 1);
    }
    // The list item is the first channel divided by two: channel 4 is item 2.
    toolbar_.outPairItem = out / 2;
    toolbar_.inPairItem = in / 2;
    showLists();
}

// Without an audio object both lists stay empty, and so do the pair lists made from them.
void MainFrame::readChannelNames() {
    outputNames_.clear();
    inputNames_.clear();
    if (const Audio* audio = application_.audio()) {
        for (int i = 0; i < audio->getOutputCount(); ++i) outputNames_.push_back(audio->getOutputName(i));
        for (int i = 0; i < audio->getInputCount(); ++i) inputNames_.push_back(audio->getInputName(i));
    }
}

void MainFrame::showLists() {
    ToolbarLists lists;
    if (const Midi* midi = application_.midi())
        for (int i = 0; i < midi->getDeviceCount(); ++i) lists.midiInputs.push_back(midi->getDeviceName(i));
    lists.outPairs = pairListItems(outputNames_);
    lists.inPairs = pairListItems(inputNames_);
    view_.setToolbarLists(lists);
    view_.showToolbarState(toolbar_);
}

void MainFrame::showOpenError(int hostError) {
    // Both -100 and errPluginLoadFailed show the not-installed text; every other negative slot
    // shows the file-not-found text.
    const bool notInstalled = hostError == -100 || hostError == errPluginLoadFailed;
    view_.showError(text(notInstalled ? Text::InstrumentNotFound : Text::FileNotFound));
}

bool MainFrame::openInstrument(const std::string& name) {
    const int slot = application_.openSlot(name);
    // The title is set before the result is checked, so a failed open still shows the asked-for
    // name, while slot_ keeps its old value.
    setInstrumentName(name);
    if (slot < 0) {
        showOpenError(slot);
        return false;
    }
    slot_ = slot;
    openEditor();
    return true;
}

bool MainFrame::openDocumentFile(const std::string& path) {
    const int slot = standalone::openDocumentFile(application_, *this, path);
    if (slot < 0) return false;
    slot_ = slot;
    return true;
}

void MainFrame::openEditor() {
    if (slot_ >= 0) application_.openEditor(slot_, view_.editorParent());
}

bool MainFrame::isModified() const {
    return slot_ >= 0 && application_.isModified(slot_);
}

void MainFrame::setInstrumentName(const std::string& name) {
    instrumentName_ = name;
    view_.setTitle(name);
}

void MainFrame::onMidiInChange(int item) {
    VstInstrument* instrument = application_.instrument(slot_);
    if (!instrument) return;
    // Item 0 is "All", so the device is one less than the item and "All" gives -1.
    const int device = item - 1;
    instrument->setMidiInput(device);
    // For "All" getDeviceName(-1) is out of range and answers "none"; with no MIDI object "none"
    // is stored too.
    settings_.midiInName = application_.midi() ? application_.midi()->getDeviceName(device) : "none";
    toolbar_.midiInItem = item;
}

void MainFrame::onChannelChange(int item) {
    VstInstrument* instrument = application_.instrument(slot_);
    if (!instrument) return;
    instrument->setMidiChannel(item);
    settings_.channel = item;
    toolbar_.channelItem = item;
}

void MainFrame::onRangeToggle(bool on) {
    VstInstrument* instrument = application_.instrument(slot_);
    if (!instrument) return;
    instrument->setRangeEnabled(on);
    // On is stored as -1 and off as 0; applyWindowSettings treats any nonzero flag as on.
    settings_.rangeFlag = on ? -1 : 0;
    toolbar_.rangeOn = on;
    view_.showToolbarState(toolbar_);
}

void MainFrame::onRangeLowChange(int low) {
    VstInstrument* instrument = application_.instrument(slot_);
    if (!instrument) return;
    toolbar_.lowKey = low;
    // The low key pushes the high key up with it.
    if (toolbar_.highKey < low) {
        toolbar_.highKey = low;
        view_.showToolbarState(toolbar_);
    }
    instrument->setRange(toolbar_.lowKey, toolbar_.highKey);
    settings_.lowKey = toolbar_.lowKey;
    settings_.highKey = toolbar_.highKey;
}

void MainFrame::onRangeHighChange(int high) {
    VstInstrument* instrument = application_.instrument(slot_);
    if (!instrument) return;
    toolbar_.highKey = high;
    // Mirror of the low-key rule: high 40 with low 50 makes the range 40 to 40.
    if (high < toolbar_.lowKey) {
        toolbar_.lowKey = high;
        view_.showToolbarState(toolbar_);
    }
    instrument->setRange(toolbar_.lowKey, toolbar_.highKey);
    settings_.lowKey = toolbar_.lowKey;
    settings_.highKey = toolbar_.highKey;
}

void MainFrame::onOctaveChange(int octave) {
    VstInstrument* instrument = application_.instrument(slot_);
    if (!instrument) return;
    instrument->setOctave(octave);
    settings_.octave = octave;
    toolbar_.octave = octave;
}

void MainFrame::onOutPairChange(int item) {
    VstInstrument* instrument = application_.instrument(slot_);
    const int first = 2 * item;
    // Both channels of the pair must exist: with 4 channels item 1 (channels 2 and 3) is accepted,
    // and item 2 (channels 4 and 5) is ignored.
    if (!instrument || item < 0 || first + 1 >= static_cast<int>(outputNames_.size())) return;
    instrument->setOutputPair(first, first + 1);
    // The first channel's name is what findPairStart looks up later, in followDevices and when a
    // document is applied.
    settings_.outName = outputNames_[static_cast<std::size_t>(first)];
    toolbar_.outPairItem = item;
}

void MainFrame::onInPairChange(int item) {
    VstInstrument* instrument = application_.instrument(slot_);
    const int first = 2 * item;
    if (!instrument || item < 0 || first + 1 >= static_cast<int>(inputNames_.size())) return;
    instrument->setInputPair(first, first + 1);
    settings_.inName = inputNames_[static_cast<std::size_t>(first)];
    toolbar_.inPairItem = item;
}

void MainFrame::onPanic() {
    if (slot_ >= 0) application_.panic();
}

void MainFrame::applyWindowSettings(int slot, const WindowSettings& settings) {
    // The slot and settings are taken even when the slot has no instrument, so the window's
    // settings keep the document's values.
    slot_ = slot;
    settings_ = settings;
    VstInstrument* instrument = application_.instrument(slot);
    if (!instrument) return;
    // A stored MIDI input that no current device has leaves the instrument's input and the toolbar
    // item unchanged.
    if (const Midi* midi = application_.midi())
        for (int device = 0; device < midi->getDeviceCount(); ++device)
            if (midi->getDeviceName(device) == settings.midiInName) {
                instrument->setMidiInput(device);
                toolbar_.midiInItem = device + 1;
                break;
            }
    instrument->setMidiChannel(settings.channel);
    toolbar_.channelItem = settings.channel;
    instrument->setOctave(settings.octave);
    toolbar_.octave = settings.octave;
    instrument->setRangeEnabled(settings.rangeFlag != 0);
    toolbar_.rangeOn = settings.rangeFlag != 0;
    instrument->setRange(settings.lowKey, settings.highKey);
    toolbar_.lowKey = settings.lowKey;
    toolbar_.highKey = settings.highKey;
    // Unlike followDevices, a pair whose name is missing here leaves the current pair as it is
    // instead of falling back to channel 0.
    if (const int out = findPairStart(outputNames_, settings.outName); out >= 0) {
        instrument->setOutputPair(out, out + 1);
        toolbar_.outPairItem = out / 2;
    }
    if (const int in = findPairStart(inputNames_, settings.inName); in >= 0) {
        instrument->setInputPair(in, in + 1);
        toolbar_.inPairItem = in / 2;
    }
    view_.showToolbarState(toolbar_);
}

bool MainFrame::onKeyDown(int windowsKey, int modifiers) {
    const int vstKey = toVstVirtualKey(windowsKey);
    // A mapped key goes as its VST code with character 0; any other key goes as code 0 with
    // windowsKey + 32 as its character, so Page Up (33) sends 65. Modifiers travel in the float
    // argument.
    const VstIntPtr answer = application_.dispatchToSlot(slot_, effEditKeyDown, vstKey ? 0 : windowsKey + 32, vstKey,
                                                         nullptr, static_cast<float>(modifiers));
    return answer == kPanicAnswer;
}

bool MainFrame::onKeyUp(int windowsKey) {
    const int vstKey = toVstVirtualKey(windowsKey);
    // Key up sends an unmapped key's Windows code unchanged, without the 32 added on key down.
    const VstIntPtr answer =
        application_.dispatchToSlot(slot_, effEditKeyUp, vstKey ? 0 : windowsKey, vstKey, nullptr, 0.0f);
    return answer == kPanicAnswer;
}

void MainFrame::onMouseWheel(int delta) {
    // Only the low 16 bits count, read as signed: 240 is 2 notches, and 65416 (0xFF88) is -120,
    // that is -1 notch.
    const auto notches = static_cast<double>(static_cast<std::int16_t>(delta)) / kWheelNotch;
    // The notches go as a float through effVendorSpecific, with the four-character codes 'stCA' as
    // index and 'Whee' as value.
    application_.dispatchToSlot(slot_, effVendorSpecific, fourChars('s', 't', 'C', 'A'), fourChars('W', 'h', 'e', 'e'),
                                nullptr, static_cast<float>(notches));
}

bool MainFrame::close() {
    // Only a modified instrument asks; No returns false with the window and slot untouched.
    if (isModified() && !view_.askYesNo(text(Text::UnsavedChanges))) return false;
    view_.hide();
    if (slot_ >= 0) application_.closeSlot(slot_);
    // Cleared after the slot is closed, so isModified and later handlers see no instrument.
    slot_ = -1;
    return true;
}

void MainFrame::resizeToEditor(int width, int height) {
    editorWidth_ = width;
    editorHeight_ = height;
    view_.resizeEditorArea(width, height);
}

bool MainFrame::save(bool chooseNewPath) {
    // Without a slot, false is returned and saveDocument is not called.
    return slot_ >= 0 && saveDocument(application_, slot_, *this, chooseNewPath);
}

void MainFrame::showDocumentError(DocumentError error) {
    switch (error) {
        case DocumentError::FileNotFound:
            view_.showError(text(Text::FileNotFound));
            return;
        case DocumentError::InstrumentNotInstalled:
            view_.showError(text(Text::InstrumentNotFound));
            return;
        case DocumentError::Damaged:
            view_.showError(text(Text::DocumentDamaged));
            return;
        case DocumentError::NotSaved:
            view_.showError(text(Text::DocumentNotSaved));
            return;
    }
}

}  // namespace trelmon::standalone
