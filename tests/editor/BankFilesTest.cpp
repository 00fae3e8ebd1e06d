// The toolbar's bank import and export through TrelmonInterface, with the support library's
// scripted dialogs in place of the desktop's dialog program.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "FileFaults.h"
#include "InProcessPlugin.h"
#include "SupportLibrary.h"
#include "TestSupport.h"
#include "TrelmonGuiInterface.h"
#include "TrelmonInterface.h"

namespace trelmon {

namespace {

namespace fs = std::filesystem;
using Result = TrelmonInterface::BankFileResult;

// Sets an environment variable (none: unsets it) for the life of the object.
class ScopedEnv {
public:
    // The old value is copied into a string before setenv runs, because the pointer getenv returns
    // may no longer be valid once the variable is changed.
    ScopedEnv(const char* name, const char* value) : name_(name) {
        if (const char* old = std::getenv(name)) {
            previous_ = old;
            had_ = true;
        }
        // A null value removes the variable instead of setting it to an empty string, so code that
        // tests whether the variable exists sees it as absent.
        if (value)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    // Puts back exactly the state found at construction: a variable that was absent is removed
    // again rather than left set, even to an empty string.
    ~ScopedEnv() {
        if (had_)
            ::setenv(name_.c_str(), previous_.c_str(), 1);
        else
            ::unsetenv(name_.c_str());
    }
    // Copying is deleted because every copy would restore the variable in its own destructor, and
    // the later restore could bring back a value the earlier one had already replaced.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    // The name is kept as an owned copy because callers pass pointers such as chosen(...).c_str(),
    // whose path temporary is gone by the time the destructor runs.
    std::string name_;
    std::string previous_;
    // Tells an unset variable apart from one set to an empty string; previous_ alone cannot show
    // the difference.
    bool had_ = false;
};

// Tracks the last modified or unmodified notice the GUI interface sent, so a test can see whether
// an operation cleared the preset's mark or left it alone.
struct Marks : TrelmonPresetModifListener {
    void presetModified() override { modified = true; }
    void presetUnmodified() override { modified = false; }
    bool modified = false;
};

// Members are built in declaration order: the adaptor after the plug-in it wraps, and the two
// dialog variables last. Both dialog variables are therefore already unset when the constructor
// body runs. On teardown the destructor body disarms faults first, and then the variables are
// restored before the adaptor and plug-in go away.
class BankFiles : public ::testing::Test {
protected:
    // With QOV_DOUBLE_OPEN and QOV_DOUBLE_SAVE unset, the scripted dialogs answer with no file,
    // which the adaptor reports as Cancelled. Each test sets one of them only for the span it
    // needs.
    BankFiles() {
        // The override is set before any call that could open a dialog, so every dialog in the
        // test goes through the scripted double.
        trelmon::SupportLibrary::setPathOverride(TRELMON_QOVFFCT_DOUBLE);
        adaptor.setGuiInterface(&gui);
        // This chain (adaptor to gui to marks) carries the plug-in's modified and unmodified
        // notices to marks.
        gui.setPresetModifListener(&marks);
        // Factory / Basses / Round: a bank, sub-bank and preset of the store that can be exported.
        adaptor.selectPreset(0, 0, 1);
    }
    // Disarming here means an armed fault never outlives the test, even when an ASSERT ends the
    // test between arming and disarming.
    ~BankFiles() override { trelmon::presets::disarmFileFaults(); }

    // Sets marks.modified to true so that a later check shows whether an import, export or save
    // cleared it.
    void markModified() { gui.notifyPresetModified(10); }
    // Files under the registry's install folder serve both as the scripted dialogs' answers and as
    // the places the tests then read.
    fs::path chosen(const std::string& name) const { return plugin.registry.installFolder() / name; }
    // Each message box the plug-in showed, in order, as "title|text"; a count that does not grow
    // means nothing was reported.
    std::vector<std::string> boxes() const { return plugin.registry.boxes(); }

    plugintest::InProcess<> plugin;
    TrelmonGuiInterface gui;
    Marks marks;
    TrelmonInterface adaptor{*plugin.plugin};
    ScopedEnv noOpenChoice{"QOV_DOUBLE_OPEN", nullptr};
    ScopedEnv noSaveChoice{"QOV_DOUBLE_SAVE", nullptr};
};

// A plain substring search over a file's raw bytes, so tagged records can be checked without
// parsing the bank format.
bool contains(const std::string& bytes, const std::string& part) { return bytes.find(part) != std::string::npos; }

TEST_F(BankFiles, EachKindOfExportWritesItsSelectionAndAnImportAddsItAsAUserBank) {
    using testsupport::taggedRecord;
    // exportSelection picks which of the three exports a case runs. records must all appear in the
    // written file, and absent must not.
    struct Case {
        const char* file;
        Result (TrelmonInterface::*exportSelection)();
        std::vector<std::string> records;  // in the file
        std::vector<std::string> absent;
    };
    // With Factory / Basses / Round selected, the bank file holds both sub-banks (count 02). The
    // sub-bank file holds Basses with Deep and Round but not Leads. The preset file holds only
    // Round.
    const Case cases[] = {
        {"bank.zolbank", &TrelmonInterface::exportBank,
         {taggedRecord("BANK", "Factory"), taggedRecord("NBSB", "02"), taggedRecord("SBNK", "Leads")}, {}},
        {"subbank.zolbank", &TrelmonInterface::exportSubBank,
         {taggedRecord("NBSB", "01"), taggedRecord("SBNK", "Basses"), taggedRecord("PRST", "Deep"),
          taggedRecord("PRST", "Round")},
         {taggedRecord("SBNK", "Leads")}},
        {"preset.zolbank", &TrelmonInterface::exportPreset,
         {taggedRecord("NBPR", "01"), taggedRecord("PRST", "Round")}, {taggedRecord("PRST", "Deep")}},
    };
    for (const Case& c : cases) {
        // Scoped to one iteration, so the save dialog answers each case with that case's own file
        // and the variable is unset again before the next case.
        ScopedEnv save("QOV_DOUBLE_SAVE", chosen(c.file).c_str());
        // The mark is set before each export so the check after it proves the export left the mark
        // alone.
        markModified();
        EXPECT_EQ((adaptor.*c.exportSelection)(), Result::Done) << c.file;
        EXPECT_TRUE(marks.modified) << c.file << ": an export leaves the sound as it was";
        const std::string bytes = testsupport::readFile(chosen(c.file));
        for (const std::string& record : c.records) EXPECT_TRUE(contains(bytes, record)) << c.file;
        for (const std::string& record : c.absent) EXPECT_FALSE(contains(bytes, record)) << c.file;
    }
    // None of the three successful exports showed a message box.
    EXPECT_TRUE(boxes().empty());

    const int banks = adaptor.getBankCount();
    // The sub-bank file written by the loop above is imported back, which ties the export format
    // to the import.
    ScopedEnv open("QOV_DOUBLE_OPEN", chosen("subbank.zolbank").c_str());
    markModified();
    EXPECT_EQ(adaptor.importBank(), Result::Done);
    // Unlike an export, a completed import clears the modified mark.
    EXPECT_FALSE(marks.modified);
    ASSERT_EQ(adaptor.getBankCount(), banks + 1);
    // "Factory" is taken, so the bank gets the first free name after it.
    EXPECT_TRUE(adaptor.bankNameExists("Factory0"));
    // The imported bank is found by name, because the test does not fix where the new bank falls
    // in the list.
    int imported = -1;
    for (int b = 0; b < adaptor.getBankCount(); ++b)
        if (adaptor.getBankName(b) == "Factory0") imported = b;
    ASSERT_GE(imported, 0);
    EXPECT_TRUE(adaptor.isUserBank(imported));
    ASSERT_EQ(adaptor.getSubBankCount(imported), 1);
    // The sub-bank index comes first and the bank index second. The file brought exactly its one
    // sub-bank, with both of its presets.
    EXPECT_EQ(adaptor.getSubBankName(0, imported), "Basses");
    EXPECT_EQ(adaptor.getPresetCount(imported, 0), 2);
}

TEST_F(BankFiles, CancelledDialogsChangeNothing) {
    // The fixture leaves both dialog variables unset, so each of the four dialogs answers with no
    // file.
    const int banks = adaptor.getBankCount();
    markModified();
    EXPECT_EQ(adaptor.importBank(), Result::Cancelled);
    EXPECT_EQ(adaptor.exportBank(), Result::Cancelled);
    EXPECT_EQ(adaptor.exportSubBank(), Result::Cancelled);
    EXPECT_EQ(adaptor.exportPreset(), Result::Cancelled);
    EXPECT_EQ(adaptor.getBankCount(), banks);
    // A cancel is silent and leaves the mark alone. A failure, by contrast, adds a box.
    EXPECT_TRUE(marks.modified);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(BankFiles, WithoutADisplayTheRealDialogsAnswerAsCancelled) {
    // Goes back from the scripted double to the real dialog path for this test only; the fixture
    // keeps the double for every other test.
    trelmon::SupportLibrary::setPathOverride(TRELMON_QOVFFCT);
    // Both display variables are removed, so neither an X11 nor a Wayland display is available to
    // the real dialogs.
    ScopedEnv display("DISPLAY", nullptr);
    ScopedEnv wayland("WAYLAND_DISPLAY", nullptr);
    // Even a dialog program that would answer with a file is never started.
    ScopedEnv program("MERVANE_DIALOG_PROGRAM", "/bin/false");
    const int banks = adaptor.getBankCount();
    markModified();
    EXPECT_EQ(adaptor.importBank(), Result::Cancelled);
    EXPECT_EQ(adaptor.exportPreset(), Result::Cancelled);
    EXPECT_EQ(adaptor.getBankCount(), banks);
    EXPECT_TRUE(marks.modified);
}

// Each case makes one file step fail during a sub-bank export over an existing file. The export
// must report Failed with one box and leave the user's bytes unchanged.
TEST_F(BankFiles, AnExportThatWritesNothingSaysSoAndLeavesTheChosenFileAlone) {
    struct Case {
        const char* what;
        trelmon::presets::FileStep step;
    };
    const Case cases[] = {{"a write", trelmon::presets::FileStep::Write},
                          {"the rename over the old file", trelmon::presets::FileStep::Rename}};
    const fs::path target = chosen("kept.zolbank");
    for (const Case& c : cases) {
        // The file is rewritten each iteration, so the check afterwards compares against known
        // content and not whatever an earlier case left behind.
        testsupport::writeFile(target, "the user's own file");
        ScopedEnv save("QOV_DOUBLE_SAVE", target.c_str());
        const std::size_t before = boxes().size();
        // Makes the first (k = 1) step of that kind fail. The fault is disarmed right after the
        // export, so the checks that read the file afterwards are not affected by it.
        trelmon::presets::armFileFault(c.step, 1, trelmon::presets::FileFault::Fail);
        EXPECT_EQ(adaptor.exportSubBank(), Result::Failed) << c.what;
        trelmon::presets::disarmFileFaults();
        EXPECT_EQ(testsupport::readFile(target), "the user's own file") << c.what;
        // Exactly one box per failed export, with a text that says nothing was written.
        ASSERT_EQ(boxes().size(), before + 1) << c.what;
        EXPECT_EQ(boxes().back(), "Export failed|The bank file could not be written. Nothing was exported.");
        // Nothing but the file is left in its folder.
        for (const auto& entry : fs::directory_iterator(target.parent_path()))
            EXPECT_NE(entry.path().filename().string().front(), '~') << entry.path();
    }
    // A file chosen where none can be made is said too, not taken for a cancel.
    ScopedEnv save("QOV_DOUBLE_SAVE", (target.parent_path() / "absent" / "new.zolbank").c_str());
    // The folder "absent" does not exist, so the save target cannot be created. This counts as
    // Failed and not as Cancelled.
    EXPECT_EQ(adaptor.exportSubBank(), Result::Failed);
    // The system's error text is carried into the box between the fixed phrases.
    EXPECT_EQ(boxes().back(), "Export failed|The chosen file could not be created: No such file or directory. Nothing was exported.");
}

TEST_F(BankFiles, ASelectionTheStoreCannotExportIsRefusedBeforeTheDialog) {
    // A sub-bank of the "All" bank gathers presets of several banks: no bank file holds it.
    const int all = adaptor.getBankCount() - 1;
    adaptor.selectPreset(all, 0, 0);
    ScopedEnv save("QOV_DOUBLE_SAVE", chosen("all.zolbank").c_str());
    EXPECT_EQ(adaptor.exportSubBank(), Result::Failed);
    // The export was refused before the save dialog ran, so the scripted answer was never used and
    // no file appeared.
    EXPECT_FALSE(fs::exists(chosen("all.zolbank")));
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Export failed|This selection cannot be exported.");
    // A preset of the "All" bank is exported from the bank it lives in.
    EXPECT_EQ(adaptor.exportPreset(), Result::Done);
    EXPECT_TRUE(fs::exists(chosen("all.zolbank")));
}

TEST_F(BankFiles, ARefusedFileIsReportedAndAddsNoBank) {
    const fs::path file = chosen("broken.zolbank");
    // The file starts with a TREL record and then has a record tag the store does not accept.
    testsupport::writeFile(file, testsupport::taggedRecord("TREL", "0000") + testsupport::taggedRecord("NOPE", "x"));
    ScopedEnv open("QOV_DOUBLE_OPEN", file.c_str());
    const int banks = adaptor.getBankCount();
    markModified();
    EXPECT_EQ(adaptor.importBank(), Result::Failed);
    EXPECT_EQ(adaptor.getBankCount(), banks);
    // A refused file leaves the modified mark as it was, as a cancel does.
    EXPECT_TRUE(marks.modified);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0], "Import failed|Your file seems to be corrupted !");
}

// The entries of a folder, for telling that a failure left nothing behind.
std::vector<std::string> entriesOf(const fs::path& folder) {
    // The names are sorted so two listings compare equal whatever order the directory iterator
    // returns them in.
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(BankFiles, AnImportThatFailsSaysWhyAndChangesNothing) {
    using testsupport::taggedRecord;
    const fs::path good = chosen("fresh.zolbank");
    // One complete bank: a bank named Fresh with one sub-bank (Pads), one preset (Soft) and one
    // parameter record.
    testsupport::writeFile(good, taggedRecord("TREL", "0000") + taggedRecord("BANK", "Fresh") + taggedRecord("NBSB", "01") +
                                     taggedRecord("SBNK", "Pads") + taggedRecord("NBPR", "01") + taggedRecord("PRST", "Soft") +
                                     taggedRecord("NBPA", "01") + taggedRecord("PARA", "TEXT") + taggedRecord("PARV", "one"));
    struct Case {
        const char* what;
        fs::path file;
        // When faulty is false, step is left at its value-initialised default and never armed.
        bool faulty;  // the store refuses the first step of that kind
        trelmon::presets::FileStep step;
        std::string box;
    };
    // The first two cases fail when the file is opened: a path that does not exist, and a path
    // that runs through a regular file, which the system rejects as "Not a directory". The last
    // two fail while the bank is being written into the store.
    const Case cases[] = {
        {"a chosen file that is not there", chosen("missing.zolbank"), false, {},
         "Import failed|The file \"missing.zolbank\" could not be opened: No such file or directory."},
        {"a chosen file inside a file", good / "inner.zolbank", false, {},
         "Import failed|The file \"inner.zolbank\" could not be opened: Not a directory."},
        {"a bank whose files cannot be written", good, true, trelmon::presets::FileStep::Write,
         "Import failed|The bank \"Fresh\" could not be written into the preset store. Nothing was imported."},
        {"a bank whose folder cannot be put in place", good, true, trelmon::presets::FileStep::Rename,
         "Import failed|The bank \"Fresh\" could not be written into the preset store. Nothing was imported."},
    };
    const int banks = adaptor.getBankCount();
    // A listing of the store taken before any case, so each failure can be shown to leave no
    // partial folder or file behind.
    const std::vector<std::string> store = entriesOf(plugin.registry.storeFolder());
    for (const Case& c : cases) {
        ScopedEnv open("QOV_DOUBLE_OPEN", c.file.c_str());
        markModified();
        const std::size_t before = boxes().size();
        // Only the store-writing cases arm a fault; the open failures come from the paths
        // themselves.
        if (c.faulty) trelmon::presets::armFileFault(c.step, 1, trelmon::presets::FileFault::Fail);
        EXPECT_EQ(adaptor.importBank(), Result::Failed) << c.what;
        trelmon::presets::disarmFileFaults();
        ASSERT_EQ(boxes().size(), before + 1) << c.what;
        EXPECT_EQ(boxes().back(), c.box) << c.what;
        EXPECT_EQ(adaptor.getBankCount(), banks) << c.what;
        // The store's top-level entries are unchanged, so a failed import left nothing that a
        // later import would collide with.
        EXPECT_EQ(entriesOf(plugin.registry.storeFolder()), store) << c.what << ": something was left in the store";
        EXPECT_TRUE(marks.modified) << c.what;
    }
    // Nothing half imported stands in the way: the same file imports whole, under its own name.
    ScopedEnv open("QOV_DOUBLE_OPEN", good.c_str());
    // The bank keeps its own name here, unlike the "Factory0" rename earlier, which shows that no
    // failed attempt left a bank called Fresh behind.
    EXPECT_EQ(adaptor.importBank(), Result::Done);
    EXPECT_TRUE(adaptor.bankNameExists("Fresh"));
    EXPECT_EQ(adaptor.getBankCount(), banks + 1);
}

}  // namespace

// Saves and renames from the toolbar when the disk refuses a write.
class PresetSaves : public BankFiles {
protected:
    // Selects bank 1, sub-bank 0, preset 0, the preset whose store folder is P1/B0/I0.
    PresetSaves() { adaptor.selectPreset(1, 0, 0); }  // User / Leads / Mine

    // The parameter file of the selected preset; its inode shows whether a save replaced it.
    fs::path parametres() const { return plugin.registry.storeFolder() / "P1" / "B0" / "I0" / "Parametres"; }
    // Returns 0 when stat fails, so a missing file compares as a different file from the one seen
    // before.
    static ino_t inodeOf(const fs::path& path) {
        struct stat info {};
        return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
    }

    // The first word of a name file of the user bank's only preset.
    std::string onDisk(const char* file) const {
        // Picks the name file's folder: NomPreset sits in P1, NomBanque in P1/B0, and any other
        // name in P1/B0/I0.
        std::string text = testsupport::readFile(file == std::string("NomPreset")   ? plugin.registry.storeFolder() / "P1" / file
                                                 : file == std::string("NomBanque") ? plugin.registry.storeFolder() / "P1" / "B0" / file
                                                 : plugin.registry.storeFolder() / "P1" / "B0" / "I0" / file);
        // The three-character length keeps the NUL in the set of stop characters, which a plain
        // string literal would drop. With no stop character found, the whole text is returned.
        return text.substr(0, text.find_first_of(std::string(" \n\0", 3)));
    }
};

// A save fails when the file it writes cannot be finished or put in place; other files of the
// store that a save refreshes on the way may fail without harm. Each step fails in turn.
struct Fault {
    trelmon::presets::FileStep step;
    // Which occurrence of the step fails, counted from 1 as armFileFault takes it.
    long k;
};
// Twelve faults in all: Flush, then Rename, each failing at its 1st through 6th occurrence.
std::vector<Fault> finishingFaults() {
    std::vector<Fault> faults;
    for (const auto step : {trelmon::presets::FileStep::Flush, trelmon::presets::FileStep::Rename})
        for (long k = 1; k <= 6; ++k) faults.push_back({step, k});
    return faults;
}

TEST_F(PresetSaves, AFailedSaveSaysSoAndKeepsTheMark) {
    int failures = 0;
    for (const Fault& fault : finishingFaults()) {
        markModified();
        const std::size_t boxesBefore = boxes().size();
        // A successful save puts a new file in the old one's place and so changes the inode. An
        // unchanged inode is therefore taken as a save that failed.
        const ino_t before = inodeOf(parametres());
        trelmon::presets::armFileFault(fault.step, fault.k, trelmon::presets::FileFault::Fail);
        adaptor.savePreset();
        trelmon::presets::disarmFileFaults();
        // A saved preset is a new file put in the old one's place.
        const bool failed = inodeOf(parametres()) == before;
        failures += failed ? 1 : 0;
        // The mark stays only when the save failed. A fault that hit some other file the save
        // refreshes counts as a success and clears the mark.
        EXPECT_EQ(marks.modified, failed) << "step " << static_cast<int>(fault.step) << " #" << fault.k;
        ASSERT_EQ(boxes().size(), boxesBefore + (failed ? 1 : 0));
        if (failed) {
            EXPECT_EQ(boxes().back(), "Unable to save|The preset could not be saved.");
        }
    }
    // At least one of the twelve faults must hit the preset's own file, or the test would not be
    // checking the failure path at all.
    EXPECT_GT(failures, 0);
    markModified();
    adaptor.savePreset();
    // A clean save afterwards clears the mark, so the earlier faults left nothing behind that
    // blocks a later save.
    EXPECT_FALSE(marks.modified);
}

TEST_F(PresetSaves, ARenameTheDiskRefusesShowsOnlyNamesTheStoreHolds) {
    // Each name file stands for one toolbar name: NomPreset for bank, NomBanque for subBank and
    // NomInstrument for preset, as the checks below compare them.
    const char* levels[] = {"NomPreset", "NomBanque", "NomInstrument"};
    int failures = 0;
    int attempt = 0;
    for (const char* level : levels) {
        for (const Fault& fault : finishingFaults()) {
            // A name unique to each attempt, so a name left by an earlier attempt can never pass
            // as this attempt's result.
            const std::string wanted = "Renamed_" + std::to_string(++attempt);
            trelmon::PresetSession::PresetNames names = adaptor.getPresetNames();
            (level == levels[0] ? names.bank : level == levels[1] ? names.subBank : names.preset) = wanted;
            markModified();
            const std::size_t boxesBefore = boxes().size();
            // The names are set before the fault is armed, so only the save's file steps can fail
            // and not the rename itself.
            adaptor.setPresetNames(names.bank, names.subBank, names.preset);
            trelmon::presets::armFileFault(fault.step, fault.k, trelmon::presets::FileFault::Fail);
            // A nonzero result means the save failed, which is when the mark stays and one box is
            // added.
            const int result = adaptor.savePresetChecked();
            trelmon::presets::disarmFileFaults();

            const std::string where = std::string(level) + " step " + std::to_string(static_cast<int>(fault.step)) + " #" + std::to_string(fault.k);
            const trelmon::PresetSession::PresetNames shown = adaptor.getPresetNames();
            const int bank = adaptor.getCurrentBank();
            const int subBank = adaptor.getCurrentSubBank();
            // The toolbar's names, the tree's and the disk's agree, whatever failed.
            EXPECT_EQ(shown.bank, onDisk("NomPreset")) << where;
            EXPECT_EQ(shown.subBank, onDisk("NomBanque")) << where;
            EXPECT_EQ(shown.preset, onDisk("NomInstrument")) << where;
            // The tree must agree too: getSubBankName takes the sub-bank first, and getPresetName
            // takes the preset, then the bank, then the sub-bank.
            EXPECT_EQ(adaptor.getBankName(bank), shown.bank) << where;
            EXPECT_EQ(adaptor.getSubBankName(subBank, bank), shown.subBank) << where;
            EXPECT_EQ(adaptor.getPresetName(adaptor.getCurrentPreset(), bank, subBank), shown.preset) << where;
            EXPECT_EQ(marks.modified, result != 0) << where;
            EXPECT_EQ(boxes().size(), boxesBefore + (result != 0 ? 1 : 0)) << where;
            // Only a successful save has to leave the wanted name on disk.
            if (result == 0) {
                EXPECT_EQ(onDisk(level), wanted) << where;
            }
            failures += result != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(failures, 0);
}

}  // namespace trelmon
