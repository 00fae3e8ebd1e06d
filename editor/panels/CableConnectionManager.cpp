/*
 * Keeps the jack registry, one Registry per connection kind, and turns cord drags and jack menu
 * choices into writes of each input's cable parameter through InstrumentInterface. Only
 * registry_[0], the cord jacks, is used by lookups, drags, cord rebuilds and the Connect menus. A
 * drag runs beginDragFromOutput or beginDragFromInput, then moveDrag, then drop. Each of these
 * sets rebuildSoon_, so the next idle call rebuilds the cords from the parameters and also creates
 * the cord that follows the drag. openInputMenu and openOutputMenu store the jack ids, and
 * valueChanged reads the choice by the menu's tag using those ids.
 */
#include "CableConnectionManager.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "ACable.h"
#include "AFrame.h"
#include "APanel.h"
#include "CableSetView.h"
#include "GuiInterface.h"
#include "InstrumentInterface.h"

namespace trelmon {

namespace {
// Colour kind of a cord dragged from an unconnected input, which has no output to take a colour
// from.
constexpr int kDragFromInputColour = 5;
constexpr const char* kNotConnected = "[ Not Connected ]";
}  // namespace

// --- CableMenu ---------------------------------------------------------------------------------

CableMenu::CableMenu(long tag, CControlListener* listener) : COptionMenu(CRect(), listener, tag) {}

void CableMenu::addEntryWithTag(const std::string& text, int tag) {
    addEntry(text);
    // The tag vector is grown to the entry count, padding with -1. Entries added without a tag
    // before this one keep -1: with two tagged entries and a separator, the third tagged entry
    // sits at index 3 and index 2 reads -1.
    tags_.resize(static_cast<std::size_t>(getNbEntries()), -1);
    tags_.back() = tag;
}

int CableMenu::tagAt(int index) const {
    return index >= 0 && index < static_cast<int>(tags_.size()) ? tags_[static_cast<std::size_t>(index)] : -1;
}

void CableMenu::clear() {
    removeAllEntry();
    tags_.clear();
}

void CableConnectionManager::MenuRelease::operator()(COptionMenu* menu) const {
    // Menus are released through forget rather than delete.
    if (menu) menu->forget();
}

// --- Registry ----------------------------------------------------------------------------------

CableConnectionManager::CableConnectionManager(InstrumentInterface* instrument, GuiInterface* gui)
    : instrument_(instrument), gui_(gui) {}

CableConnectionManager::~CableConnectionManager() = default;

int CableConnectionManager::kindIndex(int bit) {
    // The cord bit maps to 0, the menu bit to 1, and anything else, the menu-only bit included, to
    // 2.
    return bit == kCordJack ? 0 : bit == kMenuJack ? 1 : 2;
}

void CableConnectionManager::registerInput(ACableInput* input, std::string module) {
    if (!input) return;
    input->setModuleName(module);
    const int kind = input->connectionKind();
    // An input is filed under only its first matching bit, in the order cord, menu, menu-only. An
    // input with none of them keeps its module name but is not registered.
    const int bit = (kind & kCordJack) ? kCordJack : (kind & kMenuJack) ? kMenuJack : (kind & kMenuOnlyJack) ? kMenuOnlyJack : 0;
    if (!bit) return;
    Registry& r = registry_[static_cast<std::size_t>(kindIndex(bit))];
    // A second jack with the same id replaces the first in the id map; the by-module list keeps
    // both.
    r.inputs[input->connectionId()] = input;
    if (bit != kMenuOnlyJack) r.inputsByModule[module].push_back(input);
}

void CableConnectionManager::registerOutput(ACableOutput* output, std::string module) {
    if (!output) return;
    output->setModuleName(module);
    // Unlike inputs, an output is filed under every bit it carries.
    for (int bit : {kCordJack, kMenuJack, kMenuOnlyJack}) {
        if (!(output->connectionKind() & bit)) continue;
        Registry& r = registry_[static_cast<std::size_t>(kindIndex(bit))];
        r.outputs[output->connectionId()] = output;
        // Menu-only jacks stay out of the by-module lists.
        if (bit != kMenuOnlyJack) r.outputsByModule[module].push_back(output);
    }
}

ACableInput* CableConnectionManager::inputJack(int parameterId) const {
    const auto& inputs = registry_[0].inputs;
    const auto it = inputs.find(parameterId);
    return it == inputs.end() ? nullptr : it->second;
}

ACableOutput* CableConnectionManager::outputJack(int outputId) const {
    const auto& outputs = registry_[0].outputs;
    const auto it = outputs.find(outputId);
    return it == outputs.end() ? nullptr : it->second;
}

// A jack hidden under a closed lid is disabled: a cord cannot end on what cannot be seen.
ACableInput* CableConnectionManager::inputAt(int x, int y) const {
    // The point is in root coordinates; with no GUI or no root panel there is no jack.
    APanel* root = gui_ ? gui_->rootPanel() : nullptr;
    AComponent* c = root ? root->componentAt(x, y) : nullptr;
    // The cast depends on the component's kind, checked just before it.
    return c && c->getKind() == AComponent::kInputJack && c->isEnabled() ? static_cast<ACableInput*>(c) : nullptr;
}

ACableOutput* CableConnectionManager::outputAt(int x, int y) const {
    APanel* root = gui_ ? gui_->rootPanel() : nullptr;
    AComponent* c = root ? root->componentAt(x, y) : nullptr;
    return c && c->getKind() == AComponent::kOutputJack && c->isEnabled() ? static_cast<ACableOutput*>(c) : nullptr;
}

int CableConnectionManager::connectionOf(int inputId) const {
    // With no instrument every input reads as unconnected.
    if (!instrument_) return -2;
    const float value = instrument_->getParameter(inputId);
    if (std::isnan(value)) return -2;
    // Very large values saturate instead of overflowing the int conversion; other values truncate
    // toward zero, so 2.7 gives output 2.
    if (value >= static_cast<float>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
    if (value <= static_cast<float>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

int CableConnectionManager::findInputConnectedTo(int outputId) const {
    // The map is ordered by id, so the lowest matching input id is returned.
    for (const auto& [id, input] : registry_[0].inputs)
        if (connectionOf(id) == outputId) return id;
    return -1;
}

void CableConnectionManager::setParameter(int id, float value) {
    if (instrument_) instrument_->setParameter(id, value);
}

// --- Drags -------------------------------------------------------------------------------------

void CableConnectionManager::highlightInputs(bool on) {
    for (const auto& [id, input] : registry_[0].inputs) input->setHighlight(on);
}

void CableConnectionManager::highlightOutputs(bool on) {
    for (const auto& [id, output] : registry_[0].outputs) output->setHighlight(on);
}

void CableConnectionManager::setAutoScroll(bool on) {
    if (APanel* root = gui_ ? gui_->rootPanel() : nullptr) root->setAutoScroll(on);
}

void CableConnectionManager::beginDragFromOutput(ACableOutput* output, int x, int y) {
    if (!output) return;
    // Starting at an output, the inputs light up as drop targets and the cord starts at the
    // output's centre.
    highlightInputs(true);
    setAutoScroll(true);
    dragInput_ = nullptr;
    dragOutput_ = output;
    dragStart_ = output->centre();
    dragPoint_ = {x, y};
    dragging_ = true;
    // The drag cord itself is made by the next rebuild, which this forces.
    rebuildSoon_ = true;
}

void CableConnectionManager::beginDragFromInput(ACableInput* input, int x, int y) {
    if (!input) return;
    const int c = connectionOf(input->connectionId());
    // An unpatched input (-1 or -2) starts a new cord toward the outputs.
    if (c < 0) {
        highlightOutputs(true);
        dragInput_ = input;
        dragOutput_ = nullptr;
        dragStart_ = input->centre();
    } else {
        // A cord from an output without a jack cannot be picked up; the input keeps it.
        ACableOutput* output = outputJack(c);
        // Returning here leaves every drag field unchanged, so no drag starts.
        if (!output) return;
        highlightInputs(true);
        setParameter(input->connectionId(), -1.0f);  // pulled out: back on the pre-wired source
        // From here on the drag is a drag from the output, so the cord is dropped on an input.
        dragInput_ = nullptr;
        dragOutput_ = output;
        dragStart_ = output->centre();
    }
    dragPoint_ = {x, y};
    setAutoScroll(true);
    dragging_ = true;
    rebuildSoon_ = true;
}

void CableConnectionManager::moveDrag(int x, int y) {
    if (!dragging_) return;
    dragPoint_ = {x, y};
    // Until the first rebuild there is no drag cord; only dragPoint_ moves, and the cord is
    // created there.
    if (dragCord_) dragCord_->moveEnd(x, y);
}

void CableConnectionManager::drop(int x, int y) {
    if (!dragging_) return;
    // The cord gets the pointer push back once it is no longer held.
    if (dragCord_) dragCord_->setNoPush(false);
    setAutoScroll(false);
    if (dragInput_) {
        highlightOutputs(false);
        // A drop away from any enabled jack writes nothing. A new cord simply vanishes, and a cord
        // already pulled out of an input stays unpatched.
        if (ACableOutput* output = outputAt(x, y))
            setParameter(dragInput_->connectionId(), static_cast<float>(output->connectionId()));
    } else if (dragOutput_) {
        highlightInputs(false);
        if (ACableInput* input = inputAt(x, y))
            setParameter(input->connectionId(), static_cast<float>(dragOutput_->connectionId()));
    }
    dragging_ = false;
    // Only the pointer is cleared; the cord stays in the view until the forced rebuild finds it
    // unused and sweeps it.
    dragCord_ = nullptr;
    dragInput_ = nullptr;
    dragOutput_ = nullptr;
    rebuildSoon_ = true;
}

// --- Cords -------------------------------------------------------------------------------------

void CableConnectionManager::idle(std::int64_t now, CableSetView& view) {
    // A rebuild runs when forced, when more than 500 ms have passed, or when the clock went
    // backwards. With the last rebuild at 1000, a call at 1400 is skipped and one at 1501
    // rebuilds.
    if (!rebuildSoon_ && now - lastRebuild_ <= kRebuildIntervalMs && now >= lastRebuild_) return;
    lastRebuild_ = now;
    rebuildSoon_ = false;
    rebuildCables(view);
}

void CableConnectionManager::rebuildCables(CableSetView& view) {
    // Mark and sweep: getOrCreateCord marks each cord it finds again, and the rest are removed at
    // the end.
    view.markAllUnused();
    for (const auto& [id, input] : registry_[0].inputs) {
        const int c = connectionOf(id);
        if (c < 0) {
            // Clearing the report lets a later missing output on this input be reported again.
            reportedUnknown_.erase(id);
            continue;
        }
        ACableOutput* output = outputJack(c);
        if (!output) {
            // Reported once per connection, not on every rebuild while it stays.
            const auto it = reportedUnknown_.find(id);
            // Input 7 patched to a missing output 40 is reported once; if it changes to 41, that
            // is reported too.
            if (it == reportedUnknown_.end() || it->second != c) {
                std::fprintf(stderr, "WARNING : connection %d -> %d output not found\n", id, c);
                reportedUnknown_[id] = c;
            }
            continue;
        }
        reportedUnknown_.erase(id);
        const CPoint a = input->centre();
        const CPoint b = output->centre();
        // With the view at capacity no cord comes back, and the colour is skipped.
        if (CableCord* cord = view.getOrCreateCord(a.x, a.y, b.x, b.y, input)) cord->setColourKind(output->colourKind());
    }
    if (dragging_) {
        // moveDrag keeps the cord's end on dragPoint_, so this call can find the same cord by its
        // endpoints instead of making a new one.
        dragCord_ = view.getOrCreateCord(dragStart_.x, dragStart_.y, dragPoint_.x, dragPoint_.y, dragInput_);
        if (dragCord_) {
            dragCord_->setColourKind(dragOutput_ ? dragOutput_->colourKind() : kDragFromInputColour);
            // The pointer push is off so the cord does not flee the pointer that is dragging it.
            dragCord_->setNoPush(true);
            // select forces a full cord redraw, so it is called only when the selection really
            // changes.
            if (view.selected() != dragCord_) view.select(dragCord_);
        }
    }
    view.sweepUnused();
}

// --- Menus -------------------------------------------------------------------------------------

std::string CableConnectionManager::describeOutput(int outputId) const {
    if (const ACableOutput* output = outputJack(outputId))
        return "Connected to [ " + output->moduleName() + " - " + output->jackName() + " ]";
    // Without a jack for the output, only its number is shown.
    return "Connected to [ " + std::to_string(outputId) + " ]";
}

std::string CableConnectionManager::describeInput(const ACableInput* input) const {
    return "Connected to [ " + input->moduleName() + " - " + input->jackName() + " ]";
}

// The Connect menus list the jacks that are enabled when the menu opens, so a jack under a lid
// opened since the last menu is offered too.
void CableConnectionManager::buildInputConnectMenu() {
    // The top menu is made once and refilled. The module submenus are rebuilt on each call, and
    // clearing the vector releases the old ones after the top menu has dropped its entries.
    if (!inputConnectMenu_) inputConnectMenu_.reset(new CableMenu(kConnectMenuTag, this));
    inputConnectMenu_->clear();
    inputModuleMenus_.clear();
    for (const auto& [module, outputs] : registry_[0].outputsByModule) {
        MenuPtr menu(new CableMenu(kOutputEntryTag, this));
        for (ACableOutput* output : outputs)
            if (output->isEnabled()) menu->addEntryWithTag(output->jackName(), output->connectionId());
        // A module with no enabled output gets no entry, and its empty submenu is released here.
        if (menu->getNbEntries() == 0) continue;
        inputConnectMenu_->addEntry(menu.get(), module);
        // The vector owns the submenu so it lives as long as the top menu that shows it.
        inputModuleMenus_.push_back(std::move(menu));
    }
}

void CableConnectionManager::buildOutputConnectMenu() {
    if (!outputConnectMenu_) outputConnectMenu_.reset(new CableMenu(kConnectMenuTag, this));
    outputConnectMenu_->clear();
    outputModuleMenus_.clear();
    for (const auto& [module, inputs] : registry_[0].inputsByModule) {
        MenuPtr menu(new CableMenu(kInputEntryTag, this));
        for (ACableInput* input : inputs)
            if (input->isEnabled()) menu->addEntryWithTag(input->jackName(), input->connectionId());
        if (menu->getNbEntries() == 0) continue;
        outputConnectMenu_->addEntry(menu.get(), module);
        outputModuleMenus_.push_back(std::move(menu));
    }
}

CableMenu* CableConnectionManager::inputMenuFor(ACableInput* input) {
    const int kind = input->connectionKind();
    // The same kind choice as registerInput, so a jack gets the menu of the kind it is filed
    // under.
    const int index = (kind & kCordJack) ? 0 : (kind & kMenuJack) ? 1 : 2;
    static constexpr long kTags[] = {kInputMenuTag, kMenuJackInputMenuTag, kMenuOnlyInputMenuTag};
    MenuPtr& menu = inputMenus_[static_cast<std::size_t>(index)];
    // One menu per kind, reused; its tag is what valueChanged switches on.
    if (!menu) menu.reset(new CableMenu(kTags[index], this));
    return menu.get();
}

void CableConnectionManager::showMenu(CableMenu* menu, ACable* jack) {
    menuJack_ = jack;
    const int x = jack->absoluteX(false);
    const int y = jack->absoluteY(false) + jack->height();
    // A zero-size rect anchors the menu just below the jack.
    menu->setViewSize(CRect(x, y, x, y));
    if (AFrame* frame = jack->hostFrame())
        frame->openOptionMenu(menu);
    else
        menuJack_ = nullptr;
}

void CableConnectionManager::openInputMenu(ACableInput* input) {
    if (!input) return;
    // valueChanged reads these ids later; -1 marks the side not in use.
    menuInputId_ = input->connectionId();
    menuOutputId_ = -1;
    CableMenu* menu = inputMenuFor(input);
    buildInputConnectMenu();
    menu->clear();
    // Entries are Connect (0), a separator (1) and Remove (2), matching kRemoveEntry.
    menu->addEntry(inputConnectMenu_.get(), "Connect");
    menu->addSeparator();
    menu->addEntry("Remove connection");
    // Only cord inputs show the bypass entry and their current connection.
    if (menu->getTag() == kInputMenuTag) {
        // Without an overlay, entry 3 is the separator below, which is why valueChanged also
        // checks the entry's text.
        if (input->hasOverlay()) menu->addEntry("Bypass default connection");
        menu->addSeparator();
        const int c = connectionOf(input->connectionId());
        menu->addEntry(c < 0 ? std::string(kNotConnected) : describeOutput(c));
    }
    showMenu(menu, input);
}

void CableConnectionManager::openOutputMenu(ACableOutput* output) {
    if (!output) return;
    menuInputId_ = -1;
    menuOutputId_ = output->connectionId();
    if (!outputMenu_) outputMenu_.reset(new CableMenu(kOutputMenuTag, this));
    buildOutputConnectMenu();
    outputMenu_->clear();
    outputMenu_->addEntry(outputConnectMenu_.get(), "Connect");
    outputMenu_->addSeparator();
    outputMenu_->addEntry("Remove connection");
    outputMenu_->addSeparator();
    bool any = false;
    for (const auto& [id, input] : registry_[0].inputs) {
        // Every input patched to this output is listed, not just the first.
        if (connectionOf(id) != menuOutputId_) continue;
        outputMenu_->addEntry(describeInput(input));
        any = true;
    }
    if (!any) outputMenu_->addEntry(kNotConnected);
    showMenu(outputMenu_.get(), output);
}

void CableConnectionManager::endMenu() {
    if (!menuJack_) return;
    if (AFrame* frame = menuJack_->hostFrame()) frame->closeOptionMenu(false);
    menuJack_ = nullptr;
}

void CableConnectionManager::valueChanged(CDrawContext* /*context*/, CControl* control) {
    endMenu();
    // Menus are closed first, and controls that are not a CableMenu are ignored.
    auto* menu = dynamic_cast<CableMenu*>(control);
    if (!menu) return;
    // The menu value is the chosen entry's index.
    const int value = static_cast<int>(menu->getValue());
    switch (menu->getTag()) {
    case kOutputMenuTag:
        if (value == kRemoveEntry)
            for (const auto& [id, input] : registry_[0].inputs)
                if (connectionOf(id) == menuOutputId_) setParameter(id, -1.0f);
        break;
    case kInputEntryTag:
        // An input chosen in an output's Connect submenu gets that output's id as its value.
        if (menuOutputId_ >= 0 && menu->tagAt(value) >= 0) setParameter(menu->tagAt(value), static_cast<float>(menuOutputId_));
        break;
    case kInputMenuTag:
        if (value == kRemoveEntry) setParameter(menuInputId_, -1.0f);
        // -2 is the value the header describes as no connection, bypassing the pre-wired one.
        if (value == kBypassEntry && menu->getEntry(value) == "Bypass default connection") setParameter(menuInputId_, -2.0f);
        break;
    case kOutputEntryTag:
        if (menuInputId_ >= 0 && menu->tagAt(value) >= 0) setParameter(menuInputId_, static_cast<float>(menu->tagAt(value)));
        break;
    case kMenuJackInputMenuTag:
    case kMenuOnlyInputMenuTag:
        if (value == kRemoveEntry) setParameter(menuInputId_, -1.0f);
        break;
    default:
        break;
    }
    // Any choice, even none, makes the next idle pass rebuild the cords.
    rebuildSoon_ = true;
}

}  // namespace trelmon
