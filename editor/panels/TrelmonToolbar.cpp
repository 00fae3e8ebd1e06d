/*
 * Builds the editor's top toolbar strip and connects it to the instrument and GUI interfaces. It
 * lays out buttons, name fields and option menus, and rebuilds the bank, sub-bank and preset menu
 * trees from the instrument's store. valueChanged dispatches each control to an action that calls
 * the instrument and then sets requests_.rebuildMenus. Notices that may come from elsewhere only
 * set the atomic flags in requests_. onIdle drains those flags, rebuilds the menus and names when
 * the shown bank, sub bank or preset moved, and drives the MIDI activity lamp. Entry positions in
 * the menus follow fixed separator layouts, and the action methods decode those same positions.
 */
#include "TrelmonToolbar.h"

#include <algorithm>
#include <cmath>

#include "BitmapCache.h"
#include "CBitmap.h"
#include "CDrawContext.h"
#include "CFrame.h"
#include "EditorClock.h"
#include "EditorCommands.h"
#include "MessageDialog.h"
#include "TrelmonInterface.h"

namespace trelmon {

namespace {

constexpr CColor kNameColour{0, 255, 0, 255};
constexpr long kBrowseStyle = COptionMenu::kNoTextStyle | COptionMenu::kPopupStyle | COptionMenu::kCheckStyle;
constexpr long kSaveToStyle = COptionMenu::kNoTextStyle;
// Pins both combined style values, so a change in the COptionMenu flag constants shows up at
// compile time.
static_assert(kBrowseStyle == 3073 && kSaveToStyle == 2048);

constexpr const char* kRenameTitle = "Unable to rename";
constexpr const char* kFactoryRename = "You cannot rename factory presets";
constexpr const char* kNameTaken = "This name is already taken. Please choose another one.";
constexpr const char* kInvalidCharacters = "This name contains invalid characters";
constexpr const char* kRenamedElsewhere =
    "This preset, its sub bank or its bank was renamed in another window. Choose the preset in the menu under its "
    "new name to take the names it has now, then rename it.";
constexpr const char* kDeletedElsewhere =
    "This preset, its sub bank or its bank was deleted in another window. SAVE makes the preset again under the "
    "names shown, and Save To puts it elsewhere.";

// The questions before a preset is written over or anything is deleted; only the first button
// goes on. And what is said when the entry asked about is gone by the time the user says yes.
constexpr const char* kReplaceTitle = "Replace preset";
constexpr const char* kYes = "Yes";
constexpr const char* kNo = "No";
constexpr const char* kGoneTitle = "Nothing changed";

constexpr const char* kNewBank = "New bank ...";
constexpr const char* kNewSubBank = "New subbank ...";
constexpr const char* kNewPreset = "New preset ...";

// Entry positions equal parameter values: position 0 is any channel, and positions 1 to 16 are
// channels 1 to 16.
constexpr std::array<const char*, 17> kChannelEntries{"All", " 1", " 2", " 3", " 4", " 5", " 6", " 7", " 8",
                                                      " 9", "10", "11", "12", "13", "14", "15", "16"};
constexpr std::array<const char*, 3> kSkinEntries{"1", "2", "3"};
constexpr std::array<const char*, 3> kExportEntries{"Bank", "Subbank", "Preset"};

// Accepts only ASCII letters, digits and the seven marks in kMarks, so a space or any non-ASCII
// byte makes a name invalid.
bool nameCharacterAllowed(char c) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    constexpr std::string_view kMarks = "&()+-._";
    return kMarks.find(c) != std::string_view::npos;
}

// A menu value as an entry position; a value that is no whole entry (NaN included) is none.
int entryOf(const CControl* control) {
    const float value = control->getValue();
    // The negated range test also rejects NaN, because every comparison with NaN is false. A value
    // of 2.7 gives entry 2, and -0.5 gives -1.
    if (!(value >= 0.0f && value < 1000000.0f)) return -1;
    return static_cast<int>(value);
}

std::string deleteText(const char* what, const std::string& name) {
    // For example, deleteText("bank", "Pads") gives: Delete bank "Pads".
    return std::string("Delete ") + what + " \"" + name + "\"";
}

std::string goneText(const std::string& name) {
    return "\"" + name + "\" was moved or deleted while the question was open. Nothing was changed.";
}

// Parameter 264 as the channel menu's entry: 0 any channel, 1 to 16 one; anything else counts as 0.
int channelEntryOf(float value) {
    // NaN fails the range test and maps to 0, 16.9 gives 16, and 17.0 falls outside the range and
    // maps to 0.
    if (!(value >= 0.0f && value < 17.0f)) return 0;
    return static_cast<int>(value);
}

}  // namespace

// The order of steps matters: controls must exist before listeners can deliver notices into them,
// and the menus and names are built directly rather than waiting for the first idle pass.
TrelmonToolbar::TrelmonToolbar(const CRect& size, CFrame* frame, CBitmap* background, TrelmonInterface* instrument,
                               TrelmonGuiInterface* gui, ToolbarRequests& requests, int skin)
    : CViewContainer(size), instrument_(instrument), gui_(gui), requests_(requests), background_(background) {
    // The background's reference is held for the toolbar's lifetime and released with forget in
    // the destructor.
    if (background_) background_->remember();
    frame_ = frame;
    buildControls(skin);
    // From here on the instrument and GUI can call back into this object, so every control pointer
    // must already be set.
    if (instrument_) instrument_->addPresetTreeListener(this);
    if (gui_) {
        gui_->setPresetModifListener(this);
        gui_->registerReceptor(kTagMidiChannel, this);
        gui_->registerReceptor(kTagVoices, this);
        gui_->registerReceptor(kTagSkin, this);
    }
    rebuildPresetMenus();
    refreshPresetNames();
    // What the construction asked for is done; notices that come from now on ask again.
    requests_.rebuildMenus.store(false, std::memory_order_release);
    requests_.refreshNames.store(false, std::memory_order_release);
}

// Unregisters first, so that no notice arrives while the menus and child views are being torn
// down.
TrelmonToolbar::~TrelmonToolbar() {
    if (instrument_) instrument_->removePresetTreeListener(this);
    if (gui_) {
        gui_->setPresetModifListener(nullptr);
        gui_->unregisterReceptor(kTagMidiChannel, this);
        gui_->unregisterReceptor(kTagVoices, this);
        gui_->unregisterReceptor(kTagSkin, this);
    }
    // Runs before removeAll, so browseMenu_ and saveToMenu_ are removed and nulled while they are
    // still valid child views, and the sub-menus, which are never child views, are released.
    releaseMenus();
    removeAll(true);
    if (background_) background_->forget();
}

template <typename Control, typename... Args>
Control* TrelmonToolbar::add(const CRect& rect, Args&&... args) {
    CRect placed = rect;
    placed.offset(size_.left, size_.top);
    auto* control = new Control(placed, this, std::forward<Args>(args)...);
    addView(control);
    return control;
}

// Creates every fixed control once. The initial values come from the instrument's parameters, when
// an instrument exists, and from the skin argument.
void TrelmonToolbar::buildControls(int skin) {
    auto bitmap = [](int id) { return BitmapCache::getBitmap(id); };
    saveButton_ = add<CKickButton>(CRect(3, 3, 39, 24), kTagSave, 21, bitmap(129));
    bankField_ = add<CTextEdit>(CRect(118, 5, 208, 22), kTagBankName, "Bank", bitmap(134));
    subBankField_ = add<CTextEdit>(CRect(252, 5, 342, 22), kTagSubBankName, "SubBank", bitmap(134));
    presetField_ = add<CTextEdit>(CRect(386, 5, 476, 22), kTagPresetName, "Preset", bitmap(134));
    for (CTextEdit* field : {bankField_, subBankField_, presetField_}) field->setFontColor(kNameColour);
    add<CKickButton>(CRect(479, 3, 494, 13), kTagPrevious, 10, bitmap(147));
    add<CKickButton>(CRect(479, 14, 494, 24), kTagNext, 10, bitmap(146));
    add<CKickButton>(CRect(499, 3, 535, 24), kTagImport, 21, bitmap(139));
    auto* exportMenu = add<COptionMenu>(CRect(536, 3, 572, 24), kTagExport, bitmap(140), bitmap(141), kSaveToStyle);
    for (const char* entry : kExportEntries) exportMenu->addEntry(entry);
    lamp_ = add<CMovieBitmap>(CRect(575, 3, 611, 24), kTagMidiLamp, 2, 21, bitmap(148));

    channelMenu_ = add<COptionMenu>(CRect(629, 5, 661, 22), kTagMidiChannel, bitmap(134));
    for (const char* entry : kChannelEntries) channelMenu_->addEntry(entry);
    voicesMenu_ = add<COptionMenu>(CRect(694, 5, 716, 22), kTagVoices, bitmap(134));
    skinMenu_ = add<COptionMenu>(CRect(740, 5, 762, 22), kTagSkin, bitmap(134));
    for (const char* entry : kSkinEntries) skinMenu_->addEntry(entry);
    for (COptionMenu* menu : {channelMenu_, voicesMenu_, skinMenu_}) menu->setFontColor(kNameColour);

    auto* magnet = add<COnOffButton>(CRect(766, 3, 787, 24), kTagCordMagnet, bitmap(149));
    add<CKickButton>(CRect(790, 3, 825, 24), kTagViewMode0, 21, bitmap(150));
    add<CKickButton>(CRect(826, 3, 861, 24), kTagViewMode1, 21, bitmap(151));
    add<CKickButton>(CRect(862, 3, 897, 24), kTagViewMode2, 21, bitmap(152));
    add<CKickButton>(CRect(901, 14, 917, 24), kTagHeightDown, 10, bitmap(201));
    add<CKickButton>(CRect(901, 3, 917, 13), kTagHeightUp, 10, bitmap(200));

    if (instrument_) {
        channelMenu_->setCurrent(channelEntryOf(instrument_->getParameter(kTagMidiChannel)));
        // Goes through parameterChanged, so the voices menu is filled, including any extra entry
        // for an unlisted count, the same way as a later notice.
        parameterChanged(kTagVoices, instrument_->getParameter(kTagVoices));
        magnet->setValue(instrument_->getParameter(kTagCordMagnet) >= 0.5f ? 1.0f : 0.0f);
    }
    // An out-of-range skin number is clamped, so -1 selects entry 0 and 9 selects the last skin
    // entry.
    skinMenu_->setCurrent(std::clamp(skin, 0, kSkinCount - 1));
}

// Linear search over the child views; the first control with a matching tag wins, and nullptr is
// returned when none matches.
CControl* TrelmonToolbar::control(long tag) const {
    for (CView* view : views_)
        if (auto* control = dynamic_cast<CControl*>(view); control && control->getTag() == tag) return control;
    return nullptr;
}

void TrelmonToolbar::draw(CDrawContext* context) {
    // The strip is the top of skin 0's background whatever the skin: the skin command reaches the
    // panels, not the toolbar.
    if (background_) background_->draw(context, size_);
    drawChildren(context);
}

// Forwards the click only to the child under the point; a click on bare strip does nothing.
void TrelmonToolbar::mouse(CDrawContext* context, CPoint& where, long buttons) {
    if (CView* view = getViewAt(where)) view->mouse(context, where, buttons);
}

// ---------------------------------------------------------------------------------------------
// Names and menus

bool TrelmonToolbar::isCurrentUserBank() {
    return instrument_ && instrument_->isUserBank(instrument_->getCurrentBank());
}

// Counts the user banks, including the last bank if the instrument reports it as a user bank.
int TrelmonToolbar::userBankCount() {
    int count = 0;
    for (int bank = 0, banks = instrument_->getBankCount(); bank < banks; ++bank) count += instrument_->isUserBank(bank) ? 1 : 0;
    return count;
}

// Caches the three names and writes them into the fields. The preset field carries a leading "* "
// while modified_ is set, so it can differ from presetName_.
void TrelmonToolbar::refreshPresetNames() {
    if (!instrument_) return;
    PresetSession::PresetNames names = instrument_->getPresetNames();
    bankName_ = std::move(names.bank);
    subBankName_ = std::move(names.subBank);
    presetName_ = std::move(names.preset);
    bankField_->setText(bankName_);
    subBankField_->setText(subBankName_);
    presetField_->setText(modified_ ? "* " + presetName_ : presetName_);
}

// The two top menus may be child views or detached. removeView with forget handles the first case,
// and forget alone handles the second. Sub-menus are only referenced through the lists, so each
// gets one forget.
void TrelmonToolbar::releaseMenus() {
    for (COptionMenu*& top : {std::ref(browseMenu_), std::ref(saveToMenu_)}) {
        if (top && !removeView(top, true)) top->forget();
        top = nullptr;
    }
    for (auto* list : {&subBankMenus_, &presetMenus_, &saveToSubBankMenus_, &saveToPresetMenus_}) {
        for (MenuPlace& place : *list) place.menu->forget();
        list->clear();
    }
}

// Throws away all menus and builds them anew from the store. Browse layout for B banks with F
// leading factory banks: banks 0 to F-1, a separator at F, the other banks, a separator, the last
// bank at B+1, then a separator at B+2, New bank at B+3 and, optionally, a separator and Delete at
// B+5.
void TrelmonToolbar::rebuildPresetMenus() {
    releaseMenus();
    if (!instrument_) return;
    auto bitmap = [](int id) { return BitmapCache::getBitmap(id); };
    const int banks = std::max(instrument_->getBankCount(), 0);
    const int currentBank = instrument_->getCurrentBank();
    const int currentSubBank = instrument_->getCurrentSubBank();
    const int currentPreset = instrument_->getCurrentPreset();
    // Records which place the menus were built for; onIdle compares it with the instrument to
    // notice selections made elsewhere.
    shownPlace_ = {currentBank, currentSubBank, currentPreset};
    bankCount_ = banks;
    factoryBankCount_ = 0;
    userBankCount_ = 0;
    std::vector<bool> user(static_cast<std::size_t>(banks));
    // factoryBankCount_ counts only the non-user banks before the first user bank, and never the
    // last bank. For kinds factory, factory, user, factory, last, it is 2.
    for (int bank = 0; bank < banks; ++bank) {
        user[static_cast<std::size_t>(bank)] = instrument_->isUserBank(bank);
        if (user[static_cast<std::size_t>(bank)])
            ++userBankCount_;
        else if (userBankCount_ == 0 && bank < banks - 1)
            ++factoryBankCount_;
    }

    // The top menus are created with strip-relative rects and shifted below, like the controls
    // placed through add.
    browseMenu_ = new COptionMenu(CRect(79, 3, 115, 24), this, kTagBrowse, bitmap(132), bitmap(133), kBrowseStyle);
    saveToMenu_ = new COptionMenu(CRect(40, 3, 76, 24), this, kTagSaveTo, bitmap(130), bitmap(131), kSaveToStyle);
    for (COptionMenu* menu : {browseMenu_, saveToMenu_}) {
        CRect r = menu->getViewSize();
        r.offset(size_.left, size_.top);
        menu->setViewSize(r);
    }

    int browseCurrent = -1;
    for (int bank = 0; bank < banks; ++bank) {
        const bool isUser = user[static_cast<std::size_t>(bank)];
        const bool isAll = bank == banks - 1;
        // Both separators always: the "All" bank and the entries after it keep their positions
        // whether or not factory or user banks exist.
        if (bank == factoryBankCount_) browseMenu_->addSeparator();
        if (isAll) browseMenu_->addSeparator();
        // The current bank's tick position counts the separators already added. With F = 2 and
        // current bank 3, it is 4.
        if (bank == currentBank) browseCurrent = browseMenu_->getNbEntries();

        auto* subMenu = new COptionMenu(CRect(), this, kTagSubBankMenu, bitmap(135), bitmap(136), kBrowseStyle);
        COptionMenu* saveToSubMenu = nullptr;
        // Save To sub-menus exist only for user banks other than the last, so only those places
        // can receive a saved preset.
        if (isUser && !isAll) saveToSubMenu = new COptionMenu(CRect(), this, kTagSaveToSubBankMenu, bitmap(135), nullptr, kSaveToStyle);
        const int subBanks = std::max(instrument_->getSubBankCount(bank), 0);
        for (int subBank = 0; subBank < subBanks; ++subBank) {
            const std::string subBankName = instrument_->getSubBankName(subBank, bank);
            auto* presetMenu = new COptionMenu(CRect(), this, kTagPresetMenu, bitmap(137), bitmap(138), kBrowseStyle);
            COptionMenu* saveToPresetMenu = nullptr;
            if (saveToSubMenu) saveToPresetMenu = new COptionMenu(CRect(), this, kTagSaveToPresetMenu, bitmap(137), nullptr, kSaveToStyle);
            const int presets = std::max(instrument_->getPresetCount(bank, subBank), 0);
            for (int preset = 0; preset < presets; ++preset) {
                const std::string name = instrument_->getPresetName(preset, bank, subBank);
                presetMenu->addEntry(name);
                if (saveToPresetMenu) saveToPresetMenu->addEntry(name);
            }
            const bool current = bank == currentBank && subBank == currentSubBank;
            // Preset sub-menu layout: presets 0 to P-1, a separator at P, New preset at P+1, and,
            // for the current sub bank with more than one preset, a separator and Delete at P+3.
            // choosePreset decodes these positions.
            if (isUser) {
                presetMenu->addSeparator();
                presetMenu->addEntry(kNewPreset);
                if (current && presets > 1) {
                    presetMenu->addSeparator();
                    presetMenu->addEntry(deleteText("preset", instrument_->getPresetName(currentPreset, bank, subBank)));
                }
            }
            if (current) presetMenu->setCurrent(currentPreset);
            subMenu->addEntry(presetMenu, subBankName);
            // count stores the preset total, which the action methods use to decode entry
            // positions.
            presetMenus_.push_back({presetMenu, bank, subBank, presets});
            if (saveToPresetMenu) {
                saveToPresetMenu->addSeparator();
                saveToPresetMenu->addEntry(kNewPreset);
                saveToSubMenu->addEntry(saveToPresetMenu, subBankName);
                saveToPresetMenus_.push_back({saveToPresetMenu, bank, subBank, presets});
            }
        }
        if (isUser) {
            subMenu->addSeparator();
            subMenu->addEntry(kNewSubBank);
            // Delete is offered only in the current bank's menu and only when more than one sub
            // bank exists, so the last sub bank of a bank is never offered for deletion.
            if (bank == currentBank && subBanks > 1) {
                subMenu->addSeparator();
                subMenu->addEntry(deleteText("sub bank", instrument_->getSubBankName(currentSubBank, bank)));
            }
        }
        if (bank == currentBank) subMenu->setCurrent(currentSubBank);
        const std::string bankName = instrument_->getBankName(bank);
        browseMenu_->addEntry(subMenu, bankName);
        subBankMenus_.push_back({subMenu, bank, -1, subBanks});
        if (saveToSubMenu) {
            saveToSubMenu->addSeparator();
            saveToSubMenu->addEntry(kNewSubBank);
            saveToMenu_->addEntry(saveToSubMenu, bankName);
            saveToSubBankMenus_.push_back({saveToSubMenu, bank, -1, subBanks});
        }
    }
    // The banks and their two separators end at B + 1, even in a store with no bank.
    while (browseMenu_->getNbEntries() < banks + 2) browseMenu_->addSeparator();
    // With B banks this separator sits at B+2 and New bank at B+3, which are the positions browse
    // tests.
    browseMenu_->addSeparator();
    browseMenu_->addEntry(kNewBank);
    // Delete bank needs the current bank to be in range, to be a user bank, and at least two user
    // banks to exist.
    if (currentBank >= 0 && currentBank < banks && user[static_cast<std::size_t>(currentBank)] && userBankCount_ >= 2) {
        browseMenu_->addSeparator();
        browseMenu_->addEntry(deleteText("bank", instrument_->getBankName(currentBank)));
    }
    // A current bank outside the list leaves browseCurrent at -1.
    browseMenu_->setCurrent(browseCurrent);
    saveToMenu_->addSeparator();
    saveToMenu_->addEntry(kNewBank);

    // The top menus become child views only after they are complete, and a full redraw is
    // requested.
    addView(saveToMenu_);
    addView(browseMenu_);
    setDirty();
}

// Linear search over all four place lists; a menu that is not in any of them yields nullptr.
const TrelmonToolbar::MenuPlace* TrelmonToolbar::placeOf(const CControl* control) const {
    for (const auto* list : {&subBankMenus_, &presetMenus_, &saveToSubBankMenus_, &saveToPresetMenus_})
        for (const MenuPlace& place : *list)
            if (place.menu == control) return &place;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Notices

void TrelmonToolbar::parameterChanged(int id, float value) {
    // Updates only the matching menu, without calling back into the instrument, so there is no
    // feedback loop with setParameter.
    switch (id) {
        case kTagMidiChannel:
            channelMenu_->setCurrent(channelEntryOf(value));
            break;
        case kTagVoices: {
            int entry = voiceEntryOf(value);
            // The menu is refilled on every notice, so an extra entry from an earlier unlisted
            // count does not linger.
            voicesMenu_->removeAllEntry();
            for (int count : kToolbarVoiceCounts) voicesMenu_->addEntry(std::to_string(count));
            if (entry < 0) {
                // A count the menu does not list (a stored 12 voices, say) is shown as an extra
                // entry of its own, which keeps that count when chosen.
                voicesMenu_->addEntry(std::to_string(voiceCountOfParameter(value)));
                entry = static_cast<int>(kToolbarVoiceCounts.size());
            }
            voicesMenu_->setCurrent(entry);
            break;
        }
        case kTagSkin:
            skinMenu_->setCurrent(value >= 0.0f && value < static_cast<float>(kSkinCount) ? static_cast<int>(value) : 0);
            break;
        default:
            break;
    }
}

// Acts only on a real change of state, so repeated notices do not set the refresh flag again.
void TrelmonToolbar::presetModified() {
    if (modified_) return;
    modified_ = true;
    requests_.refreshNames.store(true, std::memory_order_release);
}

void TrelmonToolbar::presetUnmodified() {
    if (!modified_) return;
    modified_ = false;
    requests_.refreshNames.store(true, std::memory_order_release);
}

// Unlike presetUnmodified, always requests a refresh, even if the mark was already clear.
void TrelmonToolbar::clearModifiedMark() {
    modified_ = false;
    requests_.refreshNames.store(true, std::memory_order_release);
}

// Runs on the GUI's idle tick. This is where flags raised elsewhere become menu rebuilds and field
// updates.
void TrelmonToolbar::onIdle() {
    if (instrument_) {
        const std::int64_t now = currentTimeMillis();
        // The dark time is set only when the lamp lights, so constant activity keeps it lit
        // without moving the deadline. With kLampMillis of 100 and a light at 1000, the lamp goes
        // dark on the first idle at or after 1100 that sees no activity.
        if (instrument_->takeMidiActivity()) {
            if (!lampLit_) {
                lampLit_ = true;
                lampDarkAt_ = now + kLampMillis;
                lamp_->setValue(1.0f);
            }
        } else if (lampLit_ && now >= lampDarkAt_) {
            lampLit_ = false;
            lamp_->setValue(0.0f);
        }
    }
    // A selection made outside this toolbar, by MIDI for instance, changes the instrument's place
    // and forces a rebuild even without a request.
    const bool placeMoved =
        instrument_ && shownPlace_ != std::array<int, 3>{instrument_->getCurrentBank(), instrument_->getCurrentSubBank(),
                                                         instrument_->getCurrentPreset()};
    if (requests_.rebuildMenus.exchange(false, std::memory_order_acq_rel) || placeMoved) {
        rebuildPresetMenus();
        refreshPresetNames();
    }
    // This can run again right after a rebuild, in which case it only rewrites the same names.
    if (requests_.refreshNames.exchange(false, std::memory_order_acq_rel)) refreshPresetNames();
    // A control that changed is drawn with the strip under it.
    for (CView* view : views_)
        if (view->isDirty()) setDirty();
}

// ---------------------------------------------------------------------------------------------
// Voices

int TrelmonToolbar::voiceCountOfParameter(float parameterValue) {
    // As the plug-in takes the value: the count less one, whole, within 1 to 32 voices.
    if (std::isnan(parameterValue)) return 1;
    // For example, 7.6 truncates to 7 and gives 8 voices, -3.0 gives -2 and clamps to 1, and a
    // very large value clamps to kMaximumVoices.
    return static_cast<int>(std::clamp(std::trunc(parameterValue) + 1.0f, 1.0f, static_cast<float>(kMaximumVoices)));
}

// Returns the position in kToolbarVoiceCounts of the value's voice count, or -1 when that count is
// not listed.
int TrelmonToolbar::voiceEntryOf(float parameterValue) {
    const int count = voiceCountOfParameter(parameterValue);
    const auto it = std::find(kToolbarVoiceCounts.begin(), kToolbarVoiceCounts.end(), count);
    return it == kToolbarVoiceCounts.end() ? -1 : static_cast<int>(it - kToolbarVoiceCounts.begin());
}

// The inverse of voiceEntryOf for listed entries. -1 marks an entry beyond the list, such as the
// extra unlisted-count entry, and valueChanged ignores it.
float TrelmonToolbar::voiceParameterOf(int entry) {
    if (entry < 0 || entry >= static_cast<int>(kToolbarVoiceCounts.size())) return -1.0f;
    return static_cast<float>(kToolbarVoiceCounts[static_cast<std::size_t>(entry)] - 1);
}

// ---------------------------------------------------------------------------------------------
// Names

bool TrelmonToolbar::isValidPresetName(std::string_view name) {
    // Accepted names are 1 to kNameLength - 1 characters from the allowed set. An overlong name is
    // refused silently. A name of exactly kNameLength is refused silently only when all its
    // characters are allowed.
    if (name.size() > static_cast<std::size_t>(kNameLength)) return false;
    if (name.size() == static_cast<std::size_t>(kNameLength)) {
        // Refused without a word, unless a character is not allowed: that is said first.
        if (std::all_of(name.begin(), name.end(), nameCharacterAllowed)) return false;
    }
    if (name.empty() || !std::all_of(name.begin(), name.end(), nameCharacterAllowed)) {
        showRenameMessage(kInvalidCharacters);
        return false;
    }
    return true;
}

// A modal box with one OK button and the rename title.
void TrelmonToolbar::showRenameMessage(const char* text) {
    MessageDialog::show(1, kRenameTitle, text, "OK", nullptr);
}

// The checks run in this order: factory bank, name already taken, then characters. So a taken name
// with bad characters is reported as taken. Each failure shows one message and leaves the store
// unchanged.
void TrelmonToolbar::rename(long tag, const std::string& text) {
    if (!isCurrentUserBank()) {
        showRenameMessage(kFactoryRename);
        return;
    }
    const int bank = instrument_->getCurrentBank();
    const int subBank = instrument_->getCurrentSubBank();
    // The tag chooses the scope of the uniqueness check: across all banks, within the current
    // bank, or within the current sub bank.
    const bool taken = tag == kTagBankName      ? instrument_->bankNameExists(text)
                       : tag == kTagSubBankName ? instrument_->subBankNameExists(text, bank)
                                                : instrument_->presetNameExists(text, bank, subBank);
    if (taken) {
        showRenameMessage(kNameTaken);
        return;
    }
    if (!isValidPresetName(text)) return;
    // The checks above choose what the user is told first. A MIDI selection may move the instance
    // after them, so the session checks again where it writes, in the same step as the write.
    const int level = tag == kTagBankName ? 0 : tag == kTagSubBankName ? 1 : 2;
    switch (instrument_->renameUserPreset(level, text)) {
        case TrelmonInterface::UserPresetSave::Saved: requestRebuild(); break;
        case TrelmonInterface::UserPresetSave::FactoryPreset: showRenameMessage(kFactoryRename); break;
        case TrelmonInterface::UserPresetSave::NameTaken: showRenameMessage(kNameTaken); break;
        case TrelmonInterface::UserPresetSave::EntryRenamed: showRenameMessage(kRenamedElsewhere); break;
        case TrelmonInterface::UserPresetSave::EntryDeleted: showRenameMessage(kDeletedElsewhere); break;
        // Said by the interface; the store keeps its names, and the toolbar shows them.
        case TrelmonInterface::UserPresetSave::NotSaved: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Actions

void TrelmonToolbar::save() {
    // A failed save is said by the interface and keeps the mark. The session checks the bank
    // where it writes, since a MIDI selection may move the instance after the check here.
    if (isCurrentUserBank() && instrument_->saveUserPreset() != TrelmonInterface::UserPresetSave::FactoryPreset) return;
    // Factory presets cannot be overwritten: the user picks a place in a user bank.
    if (saveToMenu_ && frame_) {
        // Opens the Save To menu as if the user had left-clicked its bottom-left corner, so the
        // user can pick a user bank place.
        CPoint at{saveToMenu_->getViewSize().left, saveToMenu_->getViewSize().bottom};
        saveToMenu_->mouse(frame_->windowContext(), at, kLButton);
    }
}

// Whether the user said yes. A box closed without a choice, no dialog program and no support
// library all count as no: nothing is lost unless the user asked for it. The store can change
// while the question is open (another process saves and this one reloads, another instance
// deletes or makes an entry), and the indices taken before it may then name another entry, of
// the same name even (default names repeat from sub-bank to sub-bank): after a yes the entry is
// found again by its whole names, and only there does the action take place.
void TrelmonToolbar::askThenAct(const std::string& title, const std::string& question, const AskedEntry& entry,
                                const std::function<void(const EntryPlace&)>& act) {
    // Button 1 is Yes; any other result returns before anything is looked up.
    if (MessageDialog::show(1, title, question, kYes, kNo) != 1) return;
    // -1 marks levels that were not asked about, so act sees -1 beyond entry.levels.
    EntryPlace at{-1, -1, -1};
    for (std::size_t level = 0; level < entry.levels; ++level) {
        // The "All" bank, last, only refers to presets of the others: nothing asks about it.
        const int count = level == 0   ? instrument_->getBankCount() - 1
                          : level == 1 ? instrument_->getSubBankCount(at[0])
                                       : instrument_->getPresetCount(at[0], at[1]);
        // The lookup at each level uses the indices found at the levels above it.
        auto nameOf = [&](int i) {
            return level == 0   ? instrument_->getBankName(i)
                   : level == 1 ? instrument_->getSubBankName(i, at[0])
                                : instrument_->getPresetName(i, at[0], at[1]);
        };
        // Takes the first entry with a matching name, so with duplicate names at one level the
        // earliest one is chosen.
        int found = 0;
        while (found < count && nameOf(found) != entry.names[level]) ++found;
        // The gone message names the deepest asked-about entry, the preset when three levels were
        // asked, not the level that failed to match.
        if (found >= count) {
            MessageDialog::show(1, kGoneTitle, goneText(entry.names[entry.levels - 1]), "OK", nullptr);
            return;
        }
        at[level] = found;
    }
    act(at);
}

// Positions bankCount_ + 3 and + 5 are New bank and Delete bank in the browse layout. Any other
// position, including -1, only requests a rebuild.
void TrelmonToolbar::browse(int value) {
    if (value == bankCount_ + 3) {
        instrument_->saveAsNewBank();
    } else if (value == bankCount_ + 5) {
        const int bank = instrument_->getCurrentBank();
        if (instrument_->canDeleteBank(bank)) {
            const std::string name = instrument_->getBankName(bank);
            // The bank is found again by its name after the answer, so a store that changed while
            // the box was open cannot delete another bank.
            askThenAct("Delete bank", deleteText("bank", name) + " and its presets?", {1, {name}},
                       [this](const EntryPlace& at) { instrument_->deleteBank(at[0]); });
        }
    }
    requestRebuild();
}

// With S sub banks, position S+1 is New subbank and S+3 is Delete. Every choice, even one that
// does nothing, requests a rebuild.
void TrelmonToolbar::chooseSubBank(const MenuPlace& place, int value) {
    if (value == place.count + 1) {
        instrument_->saveAsNewSubBank(place.bank);
    } else if (value == place.count + 3) {
        if (instrument_->canDeleteSubBank(place.bank)) {
            // The name comes from the current sub bank, since Delete appears only in the current
            // bank's sub-menu.
            const std::string name = instrument_->getSubBankName(instrument_->getCurrentSubBank(), place.bank);
            askThenAct("Delete sub bank", deleteText("sub bank", name) + " and its presets?",
                       {2, {instrument_->getBankName(place.bank), name}},
                       [this](const EntryPlace& at) { instrument_->deleteSubBank(at[0], at[1]); });
        }
    }
    requestRebuild();
}

// Positions below count choose a preset, and count+1 and count+3 are New preset and Delete.
// Separators and -1 return without a rebuild.
void TrelmonToolbar::choosePreset(const MenuPlace& place, int value) {
    if (value >= 0 && value < place.count) {
        // The preset loaded last, chosen again, loads nothing, so the edits stay; it takes the names
        // the store has for it now, which another window may have changed. Any other entry is
        // loaded, the ticked one too: after a bank select, or once the loaded preset was deleted
        // elsewhere, the tick marks a place and not the preset the sound came from.
        if (!instrument_->takeStoreNames(place.bank, place.subBank, value))
            instrument_->selectPreset(place.bank, place.subBank, value);
    } else if (value == place.count + 1) {
        instrument_->saveAsNewPreset(place.bank, place.subBank);
    } else if (value == place.count + 3) {
        if (instrument_->canDeletePreset(place.bank, place.subBank)) {
            const std::string name = instrument_->getPresetName(instrument_->getCurrentPreset(), place.bank, place.subBank);
            askThenAct("Delete preset", deleteText("preset", name) + "?", {3, namesOf(place, name)},
                       [this](const EntryPlace& at) { instrument_->deletePreset(at[0], at[1], at[2]); });
        }
    } else {
        return;
    }
    requestRebuild();
}

// Gathers the bank and sub bank names for a place along with the given preset name, which
// askThenAct uses to find the entry again.
std::array<std::string, 3> TrelmonToolbar::namesOf(const MenuPlace& place, const std::string& preset) {
    return {instrument_->getBankName(place.bank), instrument_->getSubBankName(place.subBank, place.bank), preset};
}

// Only position userBankCount_ + 1 acts. It saves with bankCount_ as the bank index, one past the
// last bank, with sub bank and preset 0.
void TrelmonToolbar::saveTo(int value) {
    if (value != userBankCount_ + 1) return;
    instrument_->savePresetAt(bankCount_, 0, 0);
    requestRebuild();
}

// New subbank in a Save To sub-menu passes place.count, one past the last sub bank, as the sub
// bank index.
void TrelmonToolbar::saveToSubBank(const MenuPlace& place, int value) {
    if (value != place.count + 1) return;
    instrument_->savePresetAt(place.bank, place.count, 0);
    requestRebuild();
}

// A stored preset is overwritten only after a confirmed question. New preset saves at index
// place.count, one past the last preset.
void TrelmonToolbar::saveToPreset(const MenuPlace& place, int value) {
    if (value >= 0 && value < place.count) {
        // A stored preset takes the current sound only when the user says so; it then becomes
        // the current preset.
        const std::string name = instrument_->getPresetName(value, place.bank, place.subBank);
        askThenAct(kReplaceTitle, "Replace preset \"" + name + "\" with the current sound?", {3, namesOf(place, name)},
                   [this](const EntryPlace& at) { instrument_->savePresetAt(at[0], at[1], at[2]); });
    } else if (value == place.count + 1) {
        instrument_->savePresetAt(place.bank, place.subBank, place.count);
    } else {
        return;
    }
    requestRebuild();
}

// Positions follow kExportEntries: 0 exports the bank, 1 the sub bank and 2 the preset. Anything
// else does nothing.
void TrelmonToolbar::exportFile(int value) {
    switch (value) {
        case 0: instrument_->exportBank(); break;
        case 1: instrument_->exportSubBank(); break;
        case 2: instrument_->exportPreset(); break;
        default: break;
    }
}

// The common dispatcher for all child controls and menus. Cases that return early skip the final
// name refresh.
void TrelmonToolbar::valueChanged(CDrawContext* /*context*/, CControl* control) {
    if (!control || !instrument_) return;
    const long tag = control->getTag();
    // Kick buttons report both press and release. Save, the previous and next buttons and Import
    // act on press; the view-mode and height buttons act on release.
    const bool released = control->getValue() < 0.5f;
    switch (tag) {
        case kTagSave:
            if (released) return;
            save();
            break;
        case kTagBrowse:
            browse(entryOf(control));
            break;
        case kTagSubBankMenu:
        case kTagPresetMenu:
        case kTagSaveToSubBankMenu:
        case kTagSaveToPresetMenu: {
            // The place is copied before acting, because the action may lead to a rebuild that
            // clears the lists holding it.
            const MenuPlace* place = placeOf(control);
            if (!place) return;
            const MenuPlace at = *place;
            if (tag == kTagSubBankMenu)
                chooseSubBank(at, entryOf(control));
            else if (tag == kTagPresetMenu)
                choosePreset(at, entryOf(control));
            else if (tag == kTagSaveToSubBankMenu)
                saveToSubBank(at, entryOf(control));
            else
                saveToPreset(at, entryOf(control));
            break;
        }
        case kTagSaveTo:
            saveTo(entryOf(control));
            break;
        case kTagBankName:
        case kTagSubBankName:
        case kTagPresetName:
            // Only the three name tags are text edits in buildControls, which this cast relies on.
            rename(tag, static_cast<CTextEdit*>(control)->getText());
            break;
        case kTagPrevious:
        case kTagNext:
            if (released) return;
            if (tag == kTagPrevious)
                instrument_->previousPreset();
            else
                instrument_->nextPreset();
            requestRebuild();
            break;
        case kTagImport:
            if (released) return;
            // A cancelled dialog changes nothing; the lists are read anew either way.
            instrument_->importBank();
            requestRebuild();
            break;
        case kTagExport:
            exportFile(entryOf(control));
            break;
        case kTagMidiChannel:
        case kTagSkin: {
            const int entry = entryOf(control);
            if (entry < 0) return;
            // The entry position is the parameter value: channel entry 0 means any channel, and
            // skin entries 0 to 2 are skins 1 to 3.
            instrument_->setParameter(static_cast<int>(tag), static_cast<float>(entry));
            break;
        }
        case kTagVoices: {
            const int entry = entryOf(control);
            float value = voiceParameterOf(entry);
            // The extra entry of an unlisted count keeps that count: nothing changes.
            if (value < 0.0f) return;
            instrument_->setParameter(kTagVoices, value);
            break;
        }
        case kTagCordMagnet:
            instrument_->setParameter(kTagCordMagnet, control->getValue() >= 0.5f ? 1.0f : 0.0f);
            break;
        case kTagViewMode0:
        case kTagViewMode1:
        case kTagViewMode2:
        case kTagHeightUp:
        case kTagHeightDown:
            if (!released) return;
            // These parameters are sent as 1.0 on every release.
            instrument_->setParameter(static_cast<int>(tag), 1.0f);
            break;
        default:
            return;
    }
    // Refreshes the fields at once, without waiting for the idle pass; the menus themselves are
    // rebuilt on the next onIdle.
    refreshPresetNames();
}

}  // namespace trelmon
