// [TrelmonToolbar] the commands its controls send, the browse and save-to menus, the modified mark,
// the MIDI lamp and renaming, in the editor opened on the headless back-end with the small store
// (Factory: Basses {Deep, Round}, Leads {Saw}; User: Leads {Mine}; then "All").
#include <algorithm>
#include <array>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "EditorFixture.h"
#include "MessageBox.h"
#include "PresetTextFile.h"
#include "PresetTree.h"
#include "SharedPresetTree.h"
#include "StoreLock.h"
#include "SupportLibrary.h"
#include "TrelmonToolbar.h"

namespace trelmon {

namespace {

using trelmon::TrelmonToolbar;

// The window point at the middle of a toolbar rectangle (the editor opens at the window's origin).
CPoint middle(int left, int top, int right, int bottom) {
    return {(left + right) / 2, (top + bottom) / 2};
}

const CPoint kSave = middle(3, 3, 39, 24);
const CPoint kBrowse = middle(79, 3, 115, 24);
const CPoint kBankName = middle(118, 5, 208, 22);
const CPoint kPresetName = middle(386, 5, 476, 22);
const CPoint kChannel = middle(629, 5, 661, 22);
const CPoint kVoices = middle(694, 5, 716, 22);
const CPoint kSkin = middle(740, 5, 762, 22);
const CPoint kMagnet = middle(766, 3, 787, 24);
const CPoint kSaveTo = middle(40, 3, 76, 24);

// The preset folders of the store on disk by "bank/sub-bank/preset" names, the way a user sees
// them, whatever the folders are numbered.
std::map<std::string, std::filesystem::path> presetFolders(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    auto folders = [](const fs::path& parent, char letter) {
        std::vector<fs::path> out;
        for (const auto& entry : fs::directory_iterator(parent)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_directory() && name.size() > 1 && name[0] == letter) out.push_back(entry.path());
        }
        return out;
    };
    auto nameIn = [](const fs::path& file) {
        std::string name = testsupport::readFile(file);
        name = name.substr(0, name.find('\0'));
        return name.substr(0, name.find(" FACTORY"));
    };
    std::map<std::string, fs::path> out;
    for (const fs::path& bank : folders(root, 'P'))
        for (const fs::path& subBank : folders(bank, 'B'))
            for (const fs::path& preset : folders(subBank, 'I'))
                out[nameIn(bank / "NomPreset") + "/" + nameIn(subBank / "NomBanque") + "/" + nameIn(preset / "NomInstrument")] = preset;
    return out;
}

// The store on disk: each preset's "Parametres" text by its names.
std::map<std::string, std::string> storeOnDisk(const std::filesystem::path& root) {
    std::map<std::string, std::string> out;
    for (const auto& [name, folder] : presetFolders(root)) out[name] = testsupport::readFile(folder / "Parametres");
    return out;
}

// An instance made for a store of the test's own goes before that store does.
struct InstanceOf {
    explicit InstanceOf(std::unique_ptr<vsthost::HostedPlugin>& host) : host_(host) {}
    ~InstanceOf() { host_.reset(); }
    InstanceOf(const InstanceOf&) = delete;
    InstanceOf& operator=(const InstanceOf&) = delete;
    std::unique_ptr<vsthost::HostedPlugin>& host_;
};

// Two user banks, one of them with two sub-banks and one sub-bank with two presets, so that
// every delete of the browse menu is offered.
const std::vector<testsupport::StoreBank> kAskingStore = {
    {"Factory", true, {{"Basses", {{"Deep", ""}}}}},
    {"User", false, {{"Leads", {{"Mine", ""}, {"Other", ""}}}, {"Pads", {{"Soft", ""}}}}},
    {"MyBank", false, {{"X", {{"Y", ""}}}}},
};

struct CommandCase {
    const char* what;
    CPoint at;
    int menuChoice;  // -1 for a button
    int id;
    float value;
};

const CommandCase kCommandCases[] = {
    {"MIDI channel 3", kChannel, 3, ParamId::MidiChannel, 3.0f},
    {"MIDI channel: all", kChannel, 0, ParamId::MidiChannel, 0.0f},
    {"voices: 3", kVoices, 2, ParamId::NbrVoices, 2.0f},
    {"voices: 16", kVoices, 8, ParamId::NbrVoices, 15.0f},
    {"voices: 32", kVoices, 9, ParamId::NbrVoices, 31.0f},
    {"skin 3", kSkin, 2, kCommandSkin, 2.0f},
    {"cord magnet on", kMagnet, -1, kCommandCordMagnet, 1.0f},
    {"cord magnet off", kMagnet, -1, kCommandCordMagnet, 0.0f},
    {"view mode 1", middle(826, 3, 861, 24), -1, kCommandViewMode1, 1.0f},
    {"view mode 2", middle(862, 3, 897, 24), -1, kCommandViewMode2, 1.0f},
    {"height + 10", middle(901, 3, 917, 13), -1, kCommandHeightUp, 1.0f},
    {"height - 10", middle(901, 14, 917, 24), -1, kCommandHeightDown, 1.0f},
    {"view mode 0", middle(790, 3, 825, 24), -1, kCommandViewMode0, 1.0f},
};

class ToolbarTest : public EditorFixture {
protected:
    void openEditor() {
        create();
        ASSERT_TRUE(open());
        host->setProcessLevel(kVstProcessLevelOffline);
        host->dispatch(effMainsChanged, 0, 1);
        idle();
    }
    TrelmonToolbar& toolbar() { return *editor().toolbar(); }
    void click(CPoint at) {
        window().press(at, kLButton);
        window().release(at);
        idle();
    }
    // Pops the browse menu and follows the choices through its sub-menus.
    void browse(std::initializer_list<int> choices) {
        for (int choice : choices) window().queueMenuChoice(choice);
        click(kBrowse);
        idle();
    }
    void renamePreset(const std::string& text, CPoint field = kPresetName) {
        window().queueText(text);
        click(field);
        idle();
    }
    std::vector<std::string> entries(COptionMenu* menu) {
        std::vector<std::string> out;
        for (int i = 0; i < menu->getNbEntries(); ++i) out.push_back(menu->getEntry(i));
        return out;
    }
    std::string shownPresetName() {
        return static_cast<CTextEdit*>(toolbar().control(TrelmonToolbar::kTagPresetName))->getText();
    }
    void render() {
        std::vector<float> left(64), right(64);
        float* outputs[2] = {left.data(), right.data()};
        host->processReplacing(outputs, outputs, 64);
    }
    void selectUserPreset() { browse({2, 0, 0}); }  // User, Leads, Mine
    // The browse menu's ticked entries, level by level (-1 where a level ticks none), and the names
    // of the entry they lead to.
    std::array<int, 3> tickedPlace() {
        std::array<int, 3> place{-1, -1, -1};
        COptionMenu* menu = toolbar().browseMenu();
        for (int& level : place) {
            if (!menu) break;
            level = menu->getCurrent();
            menu = level >= 0 ? menu->getSubMenu(level) : nullptr;
        }
        return place;
    }
    std::string tickedNames() {
        const std::array<int, 3> place = tickedPlace();
        COptionMenu* banks = toolbar().browseMenu();
        COptionMenu* subBanks = place[0] >= 0 ? banks->getSubMenu(place[0]) : nullptr;
        COptionMenu* presets = subBanks && place[1] >= 0 ? subBanks->getSubMenu(place[1]) : nullptr;
        if (!presets || place[2] < 0) return {};
        return banks->getEntry(place[0]) + "/" + subBanks->getEntry(place[1]) + "/" + presets->getEntry(place[2]);
    }
    // Pops the menu of a button and follows the entries named, level by level.
    void choose(CPoint button, COptionMenu* menu, const std::vector<std::string>& path) {
        for (const std::string& name : path) {
            ASSERT_NE(menu, nullptr) << name;
            const std::vector<std::string> shown = entries(menu);
            const auto at = std::find(shown.begin(), shown.end(), name);
            ASSERT_NE(at, shown.end()) << name;
            const int index = static_cast<int>(at - shown.begin());
            window().queueMenuChoice(index);
            menu = menu->getSubMenu(index);
        }
        click(button);
        idle();
    }
};

}  // namespace

TEST_F(ToolbarTest, EachCommandControlSendsItsParameter) {
    openEditor();
    for (const CommandCase& c : kCommandCases) {
        SCOPED_TRACE(c.what);
        const int before = editor().parameterChanges();
        if (c.menuChoice >= 0) window().queueMenuChoice(c.menuChoice);
        click(c.at);
        EXPECT_GT(editor().parameterChanges(), before);
        EXPECT_EQ(editor().lastParameterId(), c.id);
        EXPECT_EQ(editor().lastParameterValue(), c.value);
    }
    EXPECT_EQ(plugin().getParameter(ParamId::NbrVoices), 31.0f) << "the entry \"32\" gives 32 voices";

    // Stored counts the menu does not list are shown as they are and kept.
    auto* voices = static_cast<COptionMenu*>(toolbar().control(TrelmonToolbar::kTagVoices));
    plugin().setParameter(ParamId::NbrVoices, 11.0f);
    idle();
    ASSERT_EQ(voices->getNbEntries(), 11);
    EXPECT_EQ(voices->getEntry(voices->getCurrent()), "12");
    plugin().setParameter(ParamId::NbrVoices, 15.0f);
    idle();
    EXPECT_EQ(voices->getNbEntries(), 10);
    EXPECT_EQ(voices->getEntry(voices->getCurrent()), "16");

    // The wheel over a menu changes nothing.
    const int before = editor().parameterChanges();
    window().wheel(kBrowse, 1.0f);
    window().wheel(kChannel, -1.0f);
    idle();
    EXPECT_EQ(editor().parameterChanges(), before);
}

TEST_F(ToolbarTest, BrowseMenuOffersNewAndDeleteWhereAllowed) {
    openEditor();
    ASSERT_FALSE(plugin().presetSession().isUserBank(plugin().presetSession().getCurrentBank()));
    // B = 3 banks with "All": "All" at B + 1, "New bank ..." at B + 3, no Delete in a factory bank.
    EXPECT_EQ(entries(toolbar().browseMenu()),
              (std::vector<std::string>{"Factory", "-", "User", "-", "All", "-", "New bank ..."}));
    EXPECT_EQ(entries(toolbar().saveToMenu()), (std::vector<std::string>{"User", "-", "New bank ..."}));
    EXPECT_EQ(entries(toolbar().browseMenu()->getSubMenu(0)), (std::vector<std::string>{"Basses", "Leads"}))
        << "a factory bank offers no New entries";

    selectUserPreset();
    EXPECT_EQ(toolbar().presetName(), "Mine");
    // Opened again, each menu shows the current bank, sub-bank and preset checked.
    browse({2, 0, -1});
    const std::vector<int>& checked = window().menuChecked();
    ASSERT_GE(checked.size(), 3u);
    EXPECT_EQ(std::vector<int>(checked.end() - 3, checked.end()), (std::vector<int>{2, 0, 0}));
    COptionMenu* userSubBanks = toolbar().browseMenu()->getSubMenu(2);
    EXPECT_EQ(entries(userSubBanks), (std::vector<std::string>{"Leads", "-", "New subbank ..."}))
        << "the only sub-bank is not offered for deletion";
    EXPECT_EQ(entries(userSubBanks->getSubMenu(0)), (std::vector<std::string>{"Mine", "-", "New preset ..."}));
    EXPECT_EQ(entries(toolbar().browseMenu()).size(), 7u) << "the only user bank is not offered for deletion";

    // A second user bank: the current one can now be deleted, at B + 5, once the user says yes.
    registry.answerBoxes(1);
    browse({6});
    ASSERT_EQ(toolbar().browseMenu()->getNbEntries(), 10);
    const std::string newBank = toolbar().bankName();
    const std::vector<std::string> banks = entries(toolbar().browseMenu());
    const auto shownAt = std::find(banks.begin(), banks.end(), newBank) - banks.begin();
    EXPECT_TRUE(shownAt == 2 || shownAt == 3) << "among the user banks";
    EXPECT_EQ(toolbar().browseMenu()->getEntry(9), "Delete bank \"" + newBank + "\"");
    EXPECT_EQ(toolbar().browseMenu()->getCurrent(), shownAt) << "the current bank is checked at its menu position";
    browse({9});
    EXPECT_EQ(entries(toolbar().browseMenu()),
              (std::vector<std::string>{"Factory", "-", "User", "-", "All", "-", "New bank ..."}));

    // New and Delete preset in the current sub-bank.
    selectUserPreset();
    browse({2, 0, 2});  // "New preset ..."
    COptionMenu* presets = toolbar().browseMenu()->getSubMenu(2)->getSubMenu(0);
    ASSERT_EQ(presets->getNbEntries(), 6);
    EXPECT_EQ(presets->getEntry(5), "Delete preset \"" + toolbar().presetName() + "\"");
    browse({2, 0, 5});
    EXPECT_EQ(toolbar().browseMenu()->getSubMenu(2)->getSubMenu(0)->getNbEntries(), 3);
}

TEST_F(ToolbarTest, SavingInAFactoryBankPopsTheSaveToMenu) {
    openEditor();
    const std::size_t shown = window().menusShown().size();
    window().queueMenuChoice(-1);
    click(kSave);
    ASSERT_EQ(window().menusShown().size(), shown + 1);
    EXPECT_EQ(window().menusShown().back(), (std::vector<std::string>{"User", "-", "New bank ..."}));

    // Save to: User, Leads, "New preset ..." makes a preset there and makes it current.
    for (int choice : {0, 0, 2}) window().queueMenuChoice(choice);
    click(kSave);
    idle();
    EXPECT_TRUE(plugin().presetSession().isUserBank(plugin().presetSession().getCurrentBank()));
    EXPECT_EQ(plugin().presetSession().getPresetCount(1, 0), 2);
    EXPECT_TRUE(registry.boxes().empty());
}

// Writing over a stored preset and deleting ask first, and only a yes changes the store; the
// question names what goes. Each case starts from the same store at the place named, with the
// sound changed there.
TEST_F(ToolbarTest, SaveToAnExistingPresetAndDeletesAskFirst) {
    struct AskCase {
        const char* what;
        std::vector<std::string> start;  // bank, sub-bank, preset
        bool saveTo;                     // the save-to menu, else the browse menu
        std::vector<std::string> path;
        const char* box;
        std::vector<std::string> goneOnYes;
        const char* replacedOnYes;  // the preset that takes the sound, if any
    };
    const AskCase cases[] = {
        {"replace a preset of another sub-bank", {"User", "Leads", "Mine"}, true, {"User", "Pads", "Soft"},
         "Replace preset|Replace preset \"Soft\" with the current sound?", {}, "User/Pads/Soft"},
        {"delete a preset", {"User", "Leads", "Mine"}, false, {"User", "Leads", "Delete preset \"Mine\""},
         "Delete preset|Delete preset \"Mine\"?", {"User/Leads/Mine"}, nullptr},
        {"delete a sub-bank", {"User", "Leads", "Mine"}, false, {"User", "Delete sub bank \"Leads\""},
         "Delete sub bank|Delete sub bank \"Leads\" and its presets?", {"User/Leads/Mine", "User/Leads/Other"}, nullptr},
        {"delete a bank", {"MyBank", "X", "Y"}, false, {"Delete bank \"MyBank\""},
         "Delete bank|Delete bank \"MyBank\" and its presets?", {"MyBank/X/Y"}, nullptr},
    };
    struct Answer {
        const char* what;
        int button;
    };
    const Answer answers[] = {{"yes", 1}, {"no", 2}, {"no dialog program", trelmon::msgbox::kNotShown}};
    for (const AskCase& c : cases) {
        for (const Answer& answer : answers) {
            SCOPED_TRACE(std::string(c.what) + ", " + answer.what);
            testsupport::ScopedRegistry store(kAskingStore);
            const InstanceOf instance(host);
            openEditor();
            choose(kBrowse, toolbar().browseMenu(), c.start);
            ASSERT_EQ(toolbar().presetName(), c.start[2]);
            plugin().setParameter(ParamId::CoarseTuneOsc2, 0.25f);
            idle();
            ASSERT_EQ(shownPresetName(), "* " + c.start[2]);
            const std::map<std::string, std::string> before = storeOnDisk(store.storeFolder());
            const int changes = editor().parameterChanges();

            store.answerBoxes(answer.button);
            choose(c.saveTo ? kSaveTo : kBrowse, c.saveTo ? toolbar().saveToMenu() : toolbar().browseMenu(), c.path);
            EXPECT_EQ(store.boxes(), std::vector<std::string>{c.box});

            const bool yes = answer.button == 1;
            std::map<std::string, std::string> expected = before;
            if (yes)
                for (const std::string& gone : c.goneOnYes) expected.erase(gone);
            std::map<std::string, std::string> after = storeOnDisk(store.storeFolder());
            if (yes && c.replacedOnYes) {
                const std::string& written = after[c.replacedOnYes];
                EXPECT_NE(written.find("Nom de la banque    : Pads\nNom de l'instrument : Soft\n"), std::string::npos) << written;
                EXPECT_NE(written.find("COARSE_TUNE_OSC2 2.500000e-"), std::string::npos) << written;
                after[c.replacedOnYes] = before.at(c.replacedOnYes);
            }
            EXPECT_EQ(after, expected);

            if (!yes || c.replacedOnYes) {
                // The sound is the one the user made: nothing was loaded over it.
                EXPECT_EQ(plugin().getParameter(ParamId::CoarseTuneOsc2), 0.25f);
                EXPECT_EQ(editor().parameterChanges(), changes);
            }
            if (!yes) {
                EXPECT_EQ(shownPresetName(), "* " + c.start[2]);
                EXPECT_EQ(toolbar().bankName(), c.start[0]);
            } else if (c.replacedOnYes) {
                // The preset written is the current one, unmarked, and the place and selection follow.
                trelmon::PresetSession& session = plugin().presetSession();
                EXPECT_EQ(shownPresetName(), "Soft");
                EXPECT_FALSE(toolbar().isPresetModified());
                EXPECT_EQ(toolbar().subBankName(), "Pads");
                EXPECT_EQ(session.getSubBankName(session.getCurrentSubBank(), session.getCurrentBank()), "Pads");
                EXPECT_EQ(session.getPresetName(session.getCurrentPreset(), session.getCurrentBank(), session.getCurrentSubBank()),
                          "Soft");
                EXPECT_EQ(plugin().getParameter(ParamId::BanqueMenu), 0.5f);
                EXPECT_EQ(plugin().getParameter(ParamId::InstrumentMenu), 0.0f);
            }
        }
    }
}

TEST_F(ToolbarTest, ADeleteTheStoreNoLongerAllowsAsksNothing) {
    testsupport::ScopedRegistry store(kAskingStore);
    const InstanceOf instance(host);
    openEditor();
    choose(kBrowse, toolbar().browseMenu(), {"User", "Leads", "Mine"});
    // The other preset goes elsewhere before the menus are built again: the one left is the last.
    trelmon::PresetSession& session = plugin().presetSession();
    ASSERT_EQ(session.deletePreset(session.getCurrentBank(), session.getCurrentSubBank(), 1), 0);
    store.answerBoxes(1);
    const std::map<std::string, std::string> before = storeOnDisk(store.storeFolder());
    choose(kBrowse, toolbar().browseMenu(), {"User", "Leads", "Delete preset \"Mine\""});
    EXPECT_TRUE(store.boxes().empty());
    EXPECT_EQ(storeOnDisk(store.storeFolder()), before);
}

// A sub-bank of three presets: one gone leaves two, so a delete in its place would be allowed.
const std::vector<testsupport::StoreBank> kThreePresetStore = {
    {"Factory", true, {{"Basses", {{"Deep", ""}}}}},
    {"User", false, {{"Leads", {{"Mine", ""}, {"Other", ""}, {"Third", ""}}}, {"Pads", {{"Soft", ""}}}}},
    {"MyBank", false, {{"X", {{"Y", ""}}}}},
};

// Each preset of the store on disk by its names, as the test's sound: the text it was made with
// (empty), or the sound written over it (the coarse tune of oscillator 2 at 0.25).
constexpr const char* kTheSound = "the sound";
std::map<std::string, std::string> soundsOnDisk(const std::filesystem::path& root) {
    std::map<std::string, std::string> out = storeOnDisk(root);
    for (auto& [name, text] : out)
        if (text.find("COARSE_TUNE_OSC2 2.500000e-001") != std::string::npos) text = kTheSound;
    return out;
}

std::string goneText(const std::string& name) {
    return "Nothing changed|\"" + name + "\" was moved or deleted while the question was open. Nothing was changed.";
}

// The store can change while a question is open: a yes then acts only on the entry that still
// bears the names asked about, so another preset never goes in its place; when it is gone, the
// user is told that nothing changed.
TEST_F(ToolbarTest, AYesActsOnlyOnTheEntryItWasAskedAbout) {
    struct ChangeCase {
        const char* what;
        std::vector<std::string> start;
        bool saveTo;
        std::vector<std::string> path;
        const char* question;
    };
    const ChangeCase cases[] = {
        {"delete a preset", {"User", "Leads", "Mine"}, false, {"User", "Leads", "Delete preset \"Mine\""},
         "Delete preset|Delete preset \"Mine\"?"},
        {"replace a preset", {"User", "Pads", "Soft"}, true, {"User", "Leads", "Mine"},
         "Replace preset|Replace preset \"Mine\" with the current sound?"},
    };
    for (const ChangeCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedRegistry store(kThreePresetStore);
        const InstanceOf instance(host);
        openEditor();
        choose(kBrowse, toolbar().browseMenu(), c.start);
        plugin().setParameter(ParamId::CoarseTuneOsc2, 0.25f);
        idle();
        store.answerBoxes(1);
        // "Mine" goes while the user reads the question, and "Other" takes its place in the list.
        trelmon::PresetSession& session = plugin().presetSession();
        store.whileNextBoxIsOpen([&session] { EXPECT_EQ(session.deletePreset(1, 0, 0), 0); });
        choose(c.saveTo ? kSaveTo : kBrowse, c.saveTo ? toolbar().saveToMenu() : toolbar().browseMenu(), c.path);
        const std::map<std::string, std::string> after = storeOnDisk(store.storeFolder());
        EXPECT_EQ(after.count("User/Leads/Mine"), 0u);
        ASSERT_EQ(after.count("User/Leads/Other"), 1u) << "a preset that was not asked about went";
        EXPECT_EQ(after.at("User/Leads/Other"), "") << "a preset that was not asked about took the sound";
        EXPECT_EQ(after.count("User/Leads/Third"), 1u);
        EXPECT_EQ(store.boxes(), (std::vector<std::string>{c.question, goneText("Mine")}));
    }
}

// Another instance makes a bank in front of "User" while the question is open, with the same
// sub-bank and preset names: the yes acts on the entry asked about, where it is now.
TEST_F(ToolbarTest, AYesFindsItsEntryAgainByItsWholeNames) {
    struct ActionCase {
        const char* what;
        bool saveTo;
        std::vector<std::string> path;
        std::vector<std::string> goneOnYes;
        const char* replacedOnYes;
    };
    const ActionCase cases[] = {
        {"replace a preset", true, {"User", "Pads", "Soft"}, {}, "User/Pads/Soft"},
        {"delete a preset", false, {"User", "Leads", "Delete preset \"Mine\""}, {"User/Leads/Mine"}, nullptr},
        {"delete a sub-bank", false, {"User", "Delete sub bank \"Leads\""},
         {"User/Leads/Mine", "User/Leads/Other", "User/Leads/Third"}, nullptr},
        {"delete a bank", false, {"Delete bank \"User\""},
         {"User/Leads/Mine", "User/Leads/Other", "User/Leads/Third", "User/Pads/Soft"}, nullptr},
    };
    for (const ActionCase& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::ScopedRegistry store(kThreePresetStore);
        const InstanceOf instance(host);
        openEditor();
        choose(kBrowse, toolbar().browseMenu(), {"User", "Leads", "Mine"});
        plugin().setParameter(ParamId::CoarseTuneOsc2, 0.25f);
        idle();
        store.answerBoxes(1);
        std::map<std::string, std::string> expected;
        store.whileNextBoxIsOpen([&] {
            presets::StoreGuard guard;
            PresetTree* tree = joinSharedPresetTree();
            ASSERT_NE(tree, nullptr);
            std::string bank = "Aaa", subBank = "Leads", preset = "Mine";
            EXPECT_EQ(tree->createBank(bank, subBank, preset), 0);
            const int at = tree->findBank("Aaa");
            for (std::string name : {"Other", "Third"}) EXPECT_EQ(tree->createPreset(name, at, 0), 0);
            std::string pads = "Pads", soft = "Soft";
            EXPECT_EQ(tree->createSubBank(pads, soft, at), 0);
            leaveSharedPresetTree();
            expected = soundsOnDisk(store.storeFolder());
            ASSERT_EQ(expected.count("Aaa/Pads/Soft"), 1u);
        });
        choose(c.saveTo ? kSaveTo : kBrowse, c.saveTo ? toolbar().saveToMenu() : toolbar().browseMenu(), c.path);
        EXPECT_EQ(store.boxes().size(), 1u) << "only the question";

        for (const std::string& gone : c.goneOnYes) expected.erase(gone);
        if (c.replacedOnYes) expected[c.replacedOnYes] = kTheSound;
        EXPECT_EQ(soundsOnDisk(store.storeFolder()), expected);
    }
}

TEST_F(ToolbarTest, TheModifiedMarkFollowsChangesSelectionsSavesAndProgramChanges) {
    openEditor();
    const std::string name = toolbar().presetName();
    EXPECT_EQ(shownPresetName(), name);
    plugin().setParameter(ParamId::CoarseTuneOsc2, 0.25f);
    idle();
    EXPECT_EQ(shownPresetName(), "* " + name);

    // Choosing the preset that is already current does nothing: no load, the mark stays.
    const int current = plugin().presetSession().getCurrentPreset();
    const int changes = editor().parameterChanges();
    browse({toolbar().browseMenu()->getCurrent(), plugin().presetSession().getCurrentSubBank(), current});
    EXPECT_EQ(editor().parameterChanges(), changes);
    EXPECT_EQ(shownPresetName(), "* " + name);

    // Selecting another preset clears it.
    selectUserPreset();
    EXPECT_EQ(shownPresetName(), "Mine");
    plugin().setParameter(ParamId::CoarseTuneOsc2, 0.5f);
    idle();
    EXPECT_EQ(shownPresetName(), "* Mine");
    click(kSave);
    EXPECT_EQ(shownPresetName(), "Mine") << "saved";
    EXPECT_TRUE(registry.boxes().empty());

    // A MIDI program change, handled on another thread: the load's own parameter changes reach
    // the editor on its idle pass, and still no mark is shown.
    plugin().setParameter(ParamId::CoarseTuneOsc2, 0.75f);
    idle();
    ASSERT_EQ(shownPresetName(), "* Mine");
    std::thread midi([&] {
        host->sendMidi({{0, 0xB0, 0, 1}, {0, 0xC0, 1, 0}});  // Factory, the second preset
        render();
    });
    midi.join();
    idle();
    idle();
    EXPECT_EQ(toolbar().bankName(), "Factory");
    EXPECT_EQ(shownPresetName(), "Round");
    // The browse menu follows the place MIDI moved, a bank select that loads nothing too.
    EXPECT_EQ(tickedNames(), "Factory/Basses/Round");
    host->sendMidi({{0, 0xB0, 0, 2}});  // User
    render();
    idle();
    EXPECT_EQ(tickedNames(), "User/Leads/Mine");
    EXPECT_EQ(shownPresetName(), "Round") << "a bank select loads nothing";
}

TEST_F(ToolbarTest, AFailedSaveSaysSoAndKeepsTheMark) {
    openEditor();
    selectUserPreset();
    plugin().setParameter(ParamId::CoarseTuneOsc2, 0.5f);
    idle();
    // The preset's file cannot be written: a folder stands in its place.
    const std::filesystem::path file = registry.storeFolder() / "P1" / "B0" / "I0" / "Parametres";
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "blocked");
    click(kSave);
    EXPECT_EQ(shownPresetName(), "* Mine");
    EXPECT_EQ(registry.boxes(), (std::vector<std::string>{"Unable to save|The preset could not be saved."}));
}

TEST_F(ToolbarTest, AFailedSaveOverAPresetKeepsTheCurrentPresetAndTheMark) {
    testsupport::ScopedRegistry store(kAskingStore);
    const InstanceOf instance(host);
    openEditor();
    choose(kBrowse, toolbar().browseMenu(), {"User", "Leads", "Mine"});
    plugin().setParameter(ParamId::CoarseTuneOsc2, 0.5f);
    idle();
    // The file of "Other" cannot be written: a folder stands in its place.
    const std::filesystem::path file = presetFolders(store.storeFolder()).at("User/Leads/Other") / "Parametres";
    std::filesystem::remove(file);
    std::filesystem::create_directories(file / "blocked");
    store.answerBoxes(1);
    choose(kSaveTo, toolbar().saveToMenu(), {"User", "Leads", "Other"});
    EXPECT_EQ(store.boxes(), (std::vector<std::string>{"Replace preset|Replace preset \"Other\" with the current sound?",
                                                       "Unable to save|The preset could not be saved."}));
    EXPECT_EQ(shownPresetName(), "* Mine");
    trelmon::PresetSession& session = plugin().presetSession();
    EXPECT_EQ(session.getPresetName(session.getCurrentPreset(), session.getCurrentBank(), session.getCurrentSubBank()), "Mine");
    EXPECT_EQ(plugin().getParameter(ParamId::InstrumentMenu), 0.0f);
    // A plain save still goes to the preset the sound came from.
    click(kSave);
    EXPECT_EQ(shownPresetName(), "Mine");
    const std::map<std::string, std::string> after = storeOnDisk(store.storeFolder());
    ASSERT_EQ(after.count("User/Leads/Mine"), 1u);
    EXPECT_NE(after.at("User/Leads/Mine").find("COARSE_TUNE_OSC2 5.000000e-"), std::string::npos) << after.at("User/Leads/Mine");
}

TEST_F(ToolbarTest, TheMidiLampStaysLitAtLeast500Milliseconds) {
    openEditor();
    EXPECT_FALSE(toolbar().isMidiLampLit());
    host->sendMidi({{0, 0x90, 60, 100}});
    render();
    idle(100);
    EXPECT_TRUE(toolbar().isMidiLampLit());
    for (int pass = 0; pass < 4; ++pass) {
        idle(100);
        EXPECT_TRUE(toolbar().isMidiLampLit()) << "at " << (pass + 1) * 100 << " ms";
    }
    idle(100);
    EXPECT_FALSE(toolbar().isMidiLampLit());
}

TEST_F(ToolbarTest, RenamingIsCheckedAndKeepsWholeNames) {
    // A user preset whose name is longer than the fields show.
    const std::string longName = "A_preset_name_longer_than_any_field_shows_kept_whole";
    registry.writeBank(1, {"User", false, {{"Leads", {{longName, ""}, {"Other", ""}}}}});
    openEditor();

    renamePreset("Renamed");
    EXPECT_EQ(registry.boxes(), (std::vector<std::string>{"Unable to rename|You cannot rename factory presets"}));
    EXPECT_EQ(shownPresetName(), toolbar().presetName()) << "the field shows the name again";

    selectUserPreset();
    ASSERT_EQ(toolbar().presetName(), longName);
    // Renaming the bank writes the preset's whole name back, never what the field shows of it.
    renamePreset("MyBank", kBankName);
    EXPECT_EQ(toolbar().bankName(), "MyBank");
    EXPECT_EQ(plugin().presetSession().getBankName(1), "MyBank");
    EXPECT_EQ(plugin().presetSession().getPresetName(0, 1, 0), longName);
    EXPECT_EQ(toolbar().presetName(), longName);
    renamePreset("Factory", kBankName);
    EXPECT_EQ(registry.boxes().back(), "Unable to rename|This name is already taken. Please choose another one.");

    struct RenameCase {
        const char* text;
        const char* box;  // none: no message
        bool accepted;
    };
    const std::string max = std::string(31, 'a');
    const std::string tooLong = std::string(32, 'b');
    const RenameCase cases[] = {
        {"with space", "Unable to rename|This name contains invalid characters", false},
        {"", "Unable to rename|This name contains invalid characters", false},
        {"Other", "Unable to rename|This name is already taken. Please choose another one.", false},
        {tooLong.c_str(), nullptr, false},
        {"Az09&()+-._", nullptr, true},
        {max.c_str(), nullptr, true},
    };
    for (const RenameCase& c : cases) {
        SCOPED_TRACE(c.text);
        const std::string before = toolbar().presetName();
        const std::size_t boxes = registry.boxes().size();
        renamePreset(c.text);
        const std::vector<std::string> shown = registry.boxes();
        if (c.box) {
            ASSERT_EQ(shown.size(), boxes + 1);
            EXPECT_EQ(shown.back(), c.box);
        } else {
            EXPECT_EQ(shown.size(), boxes);
        }
        EXPECT_EQ(toolbar().presetName(), c.accepted ? std::string(c.text) : before);
        EXPECT_EQ(shownPresetName(), toolbar().presetName());
    }
    EXPECT_EQ(plugin().presetSession().getPresetName(plugin().presetSession().getCurrentPreset(), 1, 0), max);
}

// Another instance, or another process, renames the bank, the sub-bank or the preset the editor
// shows. The editor's rename is refused and says why; choosing the shown preset again in the menu
// takes the store's names without loading it, and a rename then lands on that entry.
TEST_F(ToolbarTest, ChoosingTheShownPresetAgainTakesTheNamesAnotherWindowGaveIt) {
    const char* levels[] = {"bank", "sub-bank", "preset"};
    const std::string refused = std::string("Unable to rename|") +
                                "This preset, its sub bank or its bank was renamed in another window. Choose the preset in "
                                "the menu under its new name to take the names it has now, then rename it.";
    for (const bool otherProcess : {false, true}) {
        for (int level = 0; level < 3; ++level) {
            SCOPED_TRACE(std::string(levels[level]) + (otherProcess ? " renamed by another process" : " renamed by another instance"));
            testsupport::ScopedRegistry store;
            const InstanceOf instance(host);
            // The other program renames twice: once before the refused rename, and once more just
            // before the choice, with no idle pass between that could read the store first.
            std::optional<testsupport::RenamingProcess> other, again;
            if (otherProcess) {
                other.emplace(level, 1, 0, 0, "Moved");
                again.emplace(level, 1, 0, 0, "Again");
            }
            openEditor();
            selectUserPreset();
            plugin().setParameter(ParamId::CoarseTuneOsc2, 0.25f);
            idle();
            ASSERT_EQ(shownPresetName(), "* Mine");

            if (otherProcess) {
                ASSERT_TRUE(other->rename());
            } else {
                auto theirs = testsupport::createInProcess();
                PresetSession& session = testsupport::pluginObject(*theirs).presetSession();
                ASSERT_EQ(session.selectPreset(1, 0, 0), 0);
                ASSERT_EQ(session.renameUserPreset(level, "Moved"), PresetSession::UserPresetSave::Saved);
            }
            idle();
            const std::map<std::string, std::string> renamedElsewhere = storeOnDisk(store.storeFolder());

            renamePreset("Wanted");
            EXPECT_EQ(store.boxes(), (std::vector<std::string>{refused}));
            EXPECT_EQ(storeOnDisk(store.storeFolder()), renamedElsewhere) << "the refused rename changed the store";

            // The shown preset chosen again: its names as the store has them, its sound as edited.
            if (otherProcess) {
                ASSERT_TRUE(again->rename());
            }
            const std::string name = otherProcess ? "Again" : "Moved";
            const int changes = editor().parameterChanges();
            selectUserPreset();
            const std::string moved[] = {level == 0 ? name : "User", level == 1 ? name : "Leads", level == 2 ? name : "Mine"};
            EXPECT_EQ(toolbar().bankName(), moved[0]);
            EXPECT_EQ(toolbar().subBankName(), moved[1]);
            EXPECT_EQ(static_cast<CTextEdit*>(toolbar().control(TrelmonToolbar::kTagBankName))->getText(), moved[0]);
            EXPECT_EQ(static_cast<CTextEdit*>(toolbar().control(TrelmonToolbar::kTagSubBankName))->getText(), moved[1]);
            EXPECT_EQ(shownPresetName(), "* " + moved[2]) << "the edits stay marked";
            EXPECT_EQ(editor().parameterChanges(), changes) << "the preset was loaded again";
            EXPECT_FLOAT_EQ(plugin().getParameter(ParamId::CoarseTuneOsc2), 0.25f);

            // The instance saves and renames by those names from then on: nothing is made again.
            auto userPresets = [&] {
                std::vector<std::string> user;
                for (const auto& [names, text] : storeOnDisk(store.storeFolder()))
                    if (names.rfind("Factory/", 0) != 0) user.push_back(names);
                return user;
            };
            click(kSave);
            EXPECT_EQ(shownPresetName(), moved[2]);
            EXPECT_EQ(userPresets(), (std::vector<std::string>{moved[0] + "/" + moved[1] + "/" + moved[2]}));
            renamePreset("Wanted");
            EXPECT_EQ(store.boxes().size(), 1u);
            EXPECT_EQ(toolbar().presetName(), "Wanted");
            EXPECT_EQ(userPresets(), (std::vector<std::string>{moved[0] + "/" + moved[1] + "/Wanted"}));
        }
    }
}

// The preset the editor loaded and edited (User/Leads/M), renamed or deleted in another window so
// that the lists re-sort and its place now names another entry. Whatever the menu ticks, choosing
// it and pressing SAVE writes no entry but the one the user meant: the loaded preset, found under
// the names the other window gave it, keeps the edit; any other entry is loaded and keeps its own
// sound; every other file stays byte for byte as it was.
TEST_F(ToolbarTest, ChosenAndSavedAfterAnotherWindowMovedTheLoadedPresetNoOtherEntryTakesItsSound) {
    auto width = [](float value) {
        char number[kFileNumberCapacity];
        formatFileNumber(value, number);
        return "Nom du fichier      : x\nNom de la banque    : y\nNom de l'instrument : z\nWIDTH_OSC2 " + std::string(number) + "\n";
    };
    auto widthIn = [](const std::string& text) {
        const std::size_t at = text.find("WIDTH_OSC2 ");
        return at == std::string::npos ? -1.0f : std::strtof(text.c_str() + at + 11, nullptr);
    };
    // User (bank 1): Keys (0) [K0, K1], Leads (1) [A, M, Z], Pads (2) [P0, P1].
    const std::vector<testsupport::StoreBank> siblings = {
        {"Factory", true, {{"Basses", {{"Deep", width(0.05f)}}}}},
        {"User", false,
         {{"Keys", {{"K0", width(0.1f)}, {"K1", width(0.15f)}}},
          {"Leads", {{"A", width(0.2f)}, {"M", width(0.25f)}, {"Z", width(0.3f)}}},
          {"Pads", {{"P0", width(0.35f)}, {"P1", width(0.4f)}}}}},
    };
    enum class Change { RenamePreset, DeletePreset, RenameSubBank, DeleteSubBank };
    const struct {
        const char* what;
        Change change;
        // Renamed by another process, after a program change loaded it from what the reader read
        // ahead: the first change of the store the instance sees after that load.
        bool otherProcess;
        const char* renamedTo;  // where the loaded preset is listed now; none once it is deleted
    } cases[] = {
        {"preset renamed to sort before its siblings", Change::RenamePreset, false, "User/Leads/0X"},
        {"preset deleted", Change::DeletePreset, false, nullptr},
        {"sub-bank renamed to sort before its sibling", Change::RenameSubBank, false, "User/Alpha/M"},
        {"sub-bank deleted", Change::DeleteSubBank, false, nullptr},
        {"preset loaded by a program change, renamed by another process", Change::RenamePreset, true, "User/Leads/0X"},
    };
    constexpr float kEdited = 0.9f;
    for (const auto& row : cases) {
        SCOPED_TRACE(row.what);
        testsupport::ScopedRegistry store(siblings);
        const InstanceOf instance(host);
        std::optional<testsupport::RenamingProcess> other;
        if (row.otherProcess) {
            other.emplace(2, 1, 1, 1, "0X");
        }
        openEditor();
        if (row.otherProcess) {
            browse({2, 1, 0});  // User, Leads, A
            host->setProcessLevel(kVstProcessLevelRealtime);
            while (!plugin().presets().readAheadSettled()) std::this_thread::yield();
            host->sendMidi({{0, 0xC0, 1, 0}});  // M
            render();
            idle();
        } else {
            browse({2, 1, 1});  // User, Leads, M
        }
        plugin().setParameter(ParamId::WidthOsc2, kEdited);
        idle();
        ASSERT_EQ(shownPresetName(), "* M");

        if (row.otherProcess) {
            ASSERT_TRUE(other->rename());
        } else {
            auto theirs = testsupport::createInProcess();
            PresetSession& session = testsupport::pluginObject(*theirs).presetSession();
            ASSERT_EQ(session.selectPreset(1, 1, 1), 0);
            switch (row.change) {
                case Change::RenamePreset: ASSERT_EQ(session.renameUserPreset(2, "0X"), PresetSession::UserPresetSave::Saved); break;
                case Change::RenameSubBank: ASSERT_EQ(session.renameUserPreset(1, "Alpha"), PresetSession::UserPresetSave::Saved); break;
                case Change::DeletePreset: ASSERT_EQ(session.deletePreset(1, 1, 1), 0); break;
                case Change::DeleteSubBank: ASSERT_EQ(session.deleteSubBank(1, 1), 0); break;
            }
        }
        // The editor looks for other processes' changes every 40 idle passes, and its menus follow
        // on the pass after.
        for (int pass = 0; pass < 42; ++pass) idle();
        const std::map<std::string, std::string> elsewhere = storeOnDisk(store.storeFolder());

        // The ticked entry, by its names.
        const std::array<int, 3> place = tickedPlace();
        const std::string ticked = tickedNames();
        if (row.renamedTo) {
            EXPECT_EQ(ticked, row.renamedTo) << "the menu ticks the loaded preset under its new names";
        }
        ASSERT_EQ(elsewhere.count(ticked), 1u) << ticked;

        const int changes = editor().parameterChanges();
        browse({place[0], place[1], place[2]});
        if (row.renamedTo) {
            EXPECT_EQ(editor().parameterChanges(), changes) << "the loaded preset was loaded again";
            EXPECT_FLOAT_EQ(plugin().getParameter(ParamId::WidthOsc2), kEdited);
            EXPECT_EQ(toolbar().bankName() + "/" + toolbar().subBankName() + "/" + toolbar().presetName(), row.renamedTo);
            EXPECT_EQ(shownPresetName(), "* " + toolbar().presetName());
        } else {
            EXPECT_NEAR(plugin().getParameter(ParamId::WidthOsc2), widthIn(elsewhere.at(ticked)), 1e-6f)
                << "another entry than the loaded one was not loaded";
        }

        click(kSave);
        const std::map<std::string, std::string> after = storeOnDisk(store.storeFolder());
        std::vector<std::string> names, namesBefore;
        for (const auto& entry : after) names.push_back(entry.first);
        for (const auto& entry : elsewhere) namesBefore.push_back(entry.first);
        EXPECT_EQ(names, namesBefore) << "an entry was made or taken away";
        for (const auto& [names, text] : elsewhere) {
            if (names == ticked || !after.count(names)) continue;
            EXPECT_EQ(after.at(names), text) << names << " was written";
        }
        if (after.count(ticked)) {
            EXPECT_NEAR(widthIn(after.at(ticked)), row.renamedTo ? kEdited : widthIn(elsewhere.at(ticked)), 1e-6f)
                << ticked << " holds another preset's sound";
        }
    }
}

TEST_F(ToolbarTest, ImportAndExportGoThroughTheirDialogs) {
    openEditor();
    // The scripted dialogs answer with these files.
    trelmon::SupportLibrary::setPathOverride(TRELMON_QOVFFCT_DOUBLE);
    const std::filesystem::path file = registry.installFolder() / "basses.zolbank";
    struct Env {
        Env(const char* name, const std::string& value) : name_(name) { ::setenv(name, value.c_str(), 1); }
        ~Env() { ::unsetenv(name_); }
        const char* name_;
    };
    browse({0, 0, 1});  // Factory, Basses, Round
    {
        Env save("QOV_DOUBLE_SAVE", file.string());
        window().queueMenuChoice(1);  // "Subbank"
        click(middle(536, 3, 572, 24));
    }
    ASSERT_TRUE(std::filesystem::exists(file));

    click(middle(499, 3, 535, 24));
    EXPECT_EQ(toolbar().browseMenu()->getNbEntries(), 7) << "a cancelled import changes nothing";
    {
        Env open("QOV_DOUBLE_OPEN", file.string());
        click(middle(499, 3, 535, 24));
    }
    idle();
    const std::vector<std::string> banks = entries(toolbar().browseMenu());
    EXPECT_NE(std::find(banks.begin(), banks.end(), "Factory0"), banks.end()) << "the imported bank is offered";
    EXPECT_TRUE(registry.boxes().empty());
}

TEST_F(ToolbarTest, AnInstanceDestroyedWithItsEditorOpenLeavesNoListenerInTheSharedTree) {
    openEditor();
    auto neighbour = testsupport::createInProcess();
    ASSERT_TRUE(neighbour);
    host.reset();  // as a host may: the editor is still open
    // The store changes through the other instance, and the tree tells its listeners.
    trelmon::PresetSession& session = testsupport::pluginObject(*neighbour).presetSession();
    const int banks = session.getBankCount();
    EXPECT_EQ(session.saveAsNewBank(), 0);
    EXPECT_EQ(session.getBankCount(), banks + 1);
}

}  // namespace trelmon
