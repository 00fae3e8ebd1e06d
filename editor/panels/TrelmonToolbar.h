// The strip at the top of the editor window: the preset browser (bank, sub-bank and preset menus
// with their New and Delete entries), save and save-to, renaming in the three name fields,
// previous and next, bank import and export, the MIDI lamp, the MIDI channel, voice and skin
// menus, the cord magnet, the view-mode and the height buttons.
//
// Threads: everything here runs on the GUI thread. The preset tree may tell of a change from any
// thread and the plug-in tells of a preset loaded by MIDI from the thread that handled it; both
// only raise flags in ToolbarRequests, which the editor owns (it lives as long as the plug-in,
// while the toolbar goes with each close), and the toolbar acts on them on its idle pass. Menus
// are only rebuilt there, never while one of them is popped up or reporting a choice.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "AParameterReceptor.h"
#include "CControls.h"
#include "PresetTreeListener.h"
#include "TrelmonGuiInterface.h"

namespace trelmon {

class CBitmap;
class CFrame;
class TrelmonInterface;

// Requests for the toolbar's next idle pass, raised from any thread.
struct ToolbarRequests {
    std::atomic<bool> rebuildMenus{false};
    std::atomic<bool> refreshNames{false};
    // A preset was loaded by MIDI: the modified mark goes and the names are shown anew. The
    // editor takes it before it hands on the parameter changes of that load.
    std::atomic<bool> presetReloaded{false};
};

// The voice counts the voices menu offers, in entry order. Parameter 254 holds the count less one.
inline constexpr std::array<int, 10> kToolbarVoiceCounts{1, 2, 3, 4, 5, 6, 7, 8, 16, 32};

class TrelmonToolbar : public CViewContainer,
                       public CControlListener,
                       public AParameterReceptor,
                       public PresetTreeListener,
                       public TrelmonPresetModifListener {
public:
    enum Tag : long {
        kTagVoices = 254,
        kTagBrowse = 256,
        kTagSubBankMenu = 257,
        kTagPresetMenu = 258,
        kTagMidiChannel = 264,
        kTagSkin = 266,
        kTagCordMagnet = 272,
        kTagViewMode0 = 273,
        kTagViewMode1 = 274,
        kTagViewMode2 = 275,
        kTagHeightUp = 276,
        kTagHeightDown = 277,
        kTagSave = 5000,
        kTagBankName = 5001,
        kTagSubBankName = 5002,
        kTagPresetName = 5003,
        kTagPrevious = 5006,
        kTagNext = 5007,
        kTagSaveTo = 5009,
        kTagSaveToSubBankMenu = 5010,
        kTagSaveToPresetMenu = 5011,
        kTagMidiLamp = 5012,
        kTagImport = 5013,
        kTagExport = 5014,
    };

    static constexpr int kNameLength = 32;
    static constexpr std::int64_t kLampMillis = 500;

    // Builds the controls and the menus, and registers with the preset tree, the GUI interface
    // (preset-modified notices) and as receptor of 254, 264 and 266. `skin` is the skin setting.
    TrelmonToolbar(const CRect& size, CFrame* frame, CBitmap* background, TrelmonInterface* instrument,
                   TrelmonGuiInterface* gui, ToolbarRequests& requests, int skin);
    ~TrelmonToolbar() override;
    TrelmonToolbar(const TrelmonToolbar&) = delete;
    TrelmonToolbar& operator=(const TrelmonToolbar&) = delete;

    // The editor's idle pass: the MIDI lamp, then the requested rebuild and name refresh.
    void onIdle();
    void rebuildPresetMenus();
    // A preset was loaded by MIDI: the names are shown without the mark on the next idle pass.
    void clearModifiedMark();
    void refreshPresetNames();

    // 1 to 31 characters of A-Z, a-z, 0-9 and "&()+-._". An empty text or another character
    // says so; a longer text is refused without a word.
    static bool isValidPresetName(std::string_view name);

    // The voices menu entry that shows a value of parameter 254, and the value an entry sends.
    static int voiceEntryOf(float parameterValue);
    static int voiceCountOfParameter(float parameterValue);
    static constexpr int kMaximumVoices = 32;
    static float voiceParameterOf(int entry);

    // --- CControlListener, AParameterReceptor, PresetTreeListener, TrelmonPresetModifListener ----
    void valueChanged(CDrawContext* context, CControl* control) override;
    void parameterChanged(int id, float value) override;
    void banksChanged() override { requests_.rebuildMenus.store(true, std::memory_order_release); }
    void subBanksChanged() override { requests_.rebuildMenus.store(true, std::memory_order_release); }
    void presetsChanged() override { requests_.rebuildMenus.store(true, std::memory_order_release); }
    void presetModified() override;
    void presetUnmodified() override;

    void draw(CDrawContext* context) override;
    // A press goes to the control under it.
    void mouse(CDrawContext* context, CPoint& where, long buttons) override;
    // The menus never change on the wheel: a wheel step over the browse menu must not make a bank.
    bool onWheel(CDrawContext*, const CPoint&, float) override { return false; }

    // --- Read-outs -----------------------------------------------------------------------------
    bool isPresetModified() const { return modified_; }
    bool isMidiLampLit() const { return lampLit_; }
    COptionMenu* browseMenu() const { return browseMenu_; }
    COptionMenu* saveToMenu() const { return saveToMenu_; }
    CControl* control(long tag) const;
    const std::string& bankName() const { return bankName_; }
    const std::string& subBankName() const { return subBankName_; }
    const std::string& presetName() const { return presetName_; }

private:
    struct MenuPlace {
        COptionMenu* menu;
        int bank;
        int subBank;
        int count;
    };

    void buildControls(int skin);
    template <typename Control, typename... Args>
    Control* add(const CRect& rect, Args&&... args);
    void releaseMenus();
    const MenuPlace* placeOf(const CControl* control) const;
    void requestRebuild() { requests_.rebuildMenus.store(true, std::memory_order_release); }
    bool isCurrentUserBank();
    int userBankCount();

    // An entry of a user bank by its whole names: a bank (1 level), one of its sub-banks (2) or a
    // preset of that sub-bank (3); and a place in the store, by index, for as many levels.
    struct AskedEntry {
        std::size_t levels;
        std::array<std::string, 3> names;
    };
    using EntryPlace = std::array<int, 3>;
    // The questions before an entry is deleted or written over: asks, finds the entry again by its
    // names after a yes, and acts on it where it is now; says so when it is gone.
    void askThenAct(const std::string& title, const std::string& question, const AskedEntry& entry,
                    const std::function<void(const EntryPlace&)>& act);
    std::array<std::string, 3> namesOf(const MenuPlace& place, const std::string& preset);

    void save();
    void browse(int value);
    void chooseSubBank(const MenuPlace& place, int value);
    void choosePreset(const MenuPlace& place, int value);
    void saveTo(int value);
    void saveToSubBank(const MenuPlace& place, int value);
    void saveToPreset(const MenuPlace& place, int value);
    void rename(long tag, const std::string& text);
    void exportFile(int value);
    static void showRenameMessage(const char* text);

    TrelmonInterface* instrument_;
    TrelmonGuiInterface* gui_;
    ToolbarRequests& requests_;
    CBitmap* background_;
    bool modified_ = false;

    // The current names, whole: the fields only cut what they show.
    std::string bankName_;
    std::string subBankName_;
    std::string presetName_;

    CTextEdit* bankField_ = nullptr;
    CTextEdit* subBankField_ = nullptr;
    CTextEdit* presetField_ = nullptr;
    CKickButton* saveButton_ = nullptr;
    COptionMenu* channelMenu_ = nullptr;
    COptionMenu* voicesMenu_ = nullptr;
    COptionMenu* skinMenu_ = nullptr;
    CMovieBitmap* lamp_ = nullptr;

    // The browse and save-to menus (children of this container) and every sub-menu they open
    // (held here, one reference each).
    COptionMenu* browseMenu_ = nullptr;
    COptionMenu* saveToMenu_ = nullptr;
    std::vector<MenuPlace> subBankMenus_;
    std::vector<MenuPlace> presetMenus_;
    std::vector<MenuPlace> saveToSubBankMenus_;
    std::vector<MenuPlace> saveToPresetMenus_;
    int bankCount_ = 0;
    int factoryBankCount_ = 0;
    int userBankCount_ = 0;
    // The instance's place the menus show as current (bank, sub-bank, preset). A MIDI program
    // change or bank select moves the place without changing any list; the menus follow it.
    std::array<int, 3> shownPlace_{-1, -1, -1};

    bool lampLit_ = false;
    std::int64_t lampDarkAt_ = 0;
};

}  // namespace trelmon
