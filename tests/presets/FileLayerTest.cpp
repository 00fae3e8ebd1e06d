// [CWinFileIO] streams, paths inside the installation folder, the support library and dialogs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <functional>
#include <unistd.h>

#include <sys/stat.h>

#include "CWinFileIO.h"
#include "FileFaults.h"
#include "FolderStore.h"
#include "PresetStoreConfig.h"
#include "Registry.h"
#include "StoreFixture.h"
#include "SupportLibrary.h"
#include "Watchdog.h"

namespace {

using storetest::readBytes;
using storetest::writeBytes;
namespace fs = std::filesystem;

class FileLayerTest : public storetest::StoreFixture {
protected:
    std::unique_ptr<trelmon::CCPFileIO> io_ = trelmon::createFileIO(trelmon::PresetStoreConfig::processWide());
    // Opens a file with this content for reading.
    trelmon::CCPFileIO& reading(const std::string& bytes) {
        // Each call overwrites the same input file and reopens it, so every case reads only its
        // own bytes.
        writeBytes(install() / "input", bytes);
        EXPECT_EQ(io_->openInInstallDir("input", "rb"), 0);
        return *io_;
    }
};

TEST_F(FileLayerTest, MissingInstallFolderShowsOneBoxAndTouchesNothing) {
    trelmon::mreg::RegistryKey key;
    // Deleting the installdir value from this registry key leaves the layer with no install
    // folder.
    ASSERT_EQ(trelmon::mreg::createKey(trelmon::mreg::RegistryKey::root(trelmon::mreg::Hive::LocalMachine), "Software\\Mervane\\trelmon v",
                              trelmon::mreg::Access::ReadWrite, key),
              0);
    ASSERT_EQ(trelmon::mreg::deleteValue(key, "installdir"), 0);
    char before[PATH_MAX];
    ASSERT_NE(::getcwd(before, sizeof before), nullptr);
    // Without an install folder, opens, folder creation and listings all return -28. The working
    // folder stays where it was, as the getcwd pair checks.
    EXPECT_EQ(io_->openInInstallDir("save\\controlMidi", "r"), -28);
    EXPECT_EQ(io_->makeDir("save", "P9"), -28);
    EXPECT_EQ(io_->getNbFiles("save"), -28);
    char after[PATH_MAX];
    ASSERT_NE(::getcwd(after, sizeof after), nullptr);
    EXPECT_STREQ(before, after);
    // Three calls show three boxes, and the first carries the installation alert.
    EXPECT_EQ(boxes().size(), 3u);
    EXPECT_EQ(boxes().front(), "Alert|Your TRELMON V is not correcty installed");
    EXPECT_FALSE(fs::exists(save() / "P9"));
}

TEST_F(FileLayerTest, StreamResultsFollowTheLayersCodes) {
    trelmon::CCPFileIO& io = reading("abc");
    char buffer[8];
    // Asking for four one-byte items from a three-byte file gives -27, the end-of-file code,
    // rather than a short count.
    EXPECT_EQ(io.read(buffer, 1, 4), -27);
    EXPECT_EQ(io.close(), 0);
    // A second close gives -20. Reading or writing a closed stream gives -14 and -21.
    EXPECT_EQ(io.close(), -20);
    EXPECT_EQ(io.read(buffer, 1, 1), -14);
    EXPECT_EQ(io.write("x", 1, 1), -21);
    ASSERT_EQ(io.openInInstallDir("save\\out", "wb"), 0);  // '\' becomes '/'
    // A zero item size is refused with -29.
    EXPECT_EQ(io.write("x", 0, 1), -29);
    // A full write answers 0, not the count, whereas read answers the number of items read.
    EXPECT_EQ(io.write("xy", 1, 2), 0);
    EXPECT_EQ(io.close(), 0);
    EXPECT_EQ(readBytes(save() / "out"), "xy");
    // A missing file gives -1 and leaves the stream in state 2, the same state a cancelled dialog
    // leaves.
    EXPECT_EQ(io.openInInstallDir("save\\absent", "rb"), -1);
    EXPECT_EQ(io.getState(), 2);
}

TEST_F(FileLayerTest, ReadsFloatsWithTheDecimalPoint) {
    struct Case {
        const char* text;
        int result;
        float value;
    };
    // readFloat uses the decimal point: "1,5" stops at the comma and gives 1, text with no number
    // gives 0 with success, and overflow gives the largest float. A number or blanks ended by the
    // end of file give -27 and leave the value untouched.
    const Case cases[] = {{"2.5e+02\n", 0, 250.0f},  {"1,5 ", 0, 1.0f},    {"5.000000e-001\r\n", 0, 0.5f},
                          {"  -3.25 ", 0, -3.25f},   {"abc ", 0, 0.0f},    {"1e999 ", 0, 3.40282347e38f},
                          {"7.5", -27, 99.0f},       {"   ", -27, 99.0f}};
    for (const Case& c : cases) {
        trelmon::CCPFileIO& io = reading(c.text);
        float value = 99.0f;
        EXPECT_EQ(io.readFloat(&value), c.result) << c.text;
        EXPECT_EQ(value, c.value) << c.text;
        io.close();
    }
}

TEST_F(FileLayerTest, ReadsWordsLikeScanfWithABoundedBuffer) {
    // The 25 bytes hold an embedded NUL, which ends a word the way a blank does.
    trelmon::CCPFileIO& io = reading(std::string("  Lead\0junk\r\nsecond\tlast", 25));
    std::string word;
    EXPECT_EQ(io.readWord(word), 0);
    EXPECT_EQ(word, "Lead");
    EXPECT_EQ(io.readWord(word), 0);
    EXPECT_EQ(word, "junk");
    EXPECT_EQ(io.readWord(word), 0);
    EXPECT_EQ(word, "second");
    EXPECT_EQ(io.readWord(word), 0);  // a word ended by the end of the file is returned
    EXPECT_EQ(word, "last");
    EXPECT_EQ(io.readWord(word), -27);
    io.close();

    // The 8-byte buffer takes seven characters and the terminator. The rest of the long word is
    // skipped, so the next read gets "next".
    trelmon::CCPFileIO& longer = reading(std::string(600, 'x') + " next");
    char small[8];
    EXPECT_EQ(longer.readWord(small, sizeof small), 0);
    EXPECT_STREQ(small, "xxxxxxx");
    EXPECT_EQ(longer.readWord(word), 0);
    EXPECT_EQ(word, "next");
    longer.close();
}

TEST_F(FileLayerTest, SkipLineAndIntegers) {
    trelmon::CCPFileIO& io = reading("Nom du fichier : x\n42 -7 99999999999 z");
    char buffer[4];
    std::string word;
    ASSERT_EQ(io.readWord(word), 0);
    // skipLine drops the rest of the first line; a null buffer is refused with -14.
    EXPECT_EQ(io.skipLine(100, buffer), 0);
    EXPECT_EQ(io.skipLine(100, nullptr), -14);
    int value = 0;
    EXPECT_EQ(io.readInt(&value), 0);
    EXPECT_EQ(value, 42);
    // readIntAlt reads the same text form here and gives -7.
    EXPECT_EQ(io.readIntAlt(&value), 0);
    EXPECT_EQ(value, -7);
    EXPECT_EQ(io.readInt(&value), 0);
    // A number beyond the int range gives INT_MAX. The word z that follows gives -27.
    EXPECT_EQ(value, INT_MAX);
    EXPECT_EQ(io.readInt(&value), -27);
    io.close();
}

TEST_F(FileLayerTest, RenamesNeverReplaceAnEntry) {
    fs::create_directories(save() / "P0");
    fs::create_directories(save() / "P1");
    writeBytes(save() / "P1" / "NomPreset", "keep");
    EXPECT_EQ(io_->renameEntry("save", "P0", "P1"), 0);  // reported as done, as the layer always did
    // The checked rename answers -1 when the target exists. Neither rename moves P0 or changes
    // P1's file.
    EXPECT_EQ(io_->renameEntryChecked("save", "P0", "P1"), -1);
    EXPECT_TRUE(fs::exists(save() / "P0"));
    EXPECT_EQ(readBytes(save() / "P1" / "NomPreset"), "keep");
    EXPECT_EQ(io_->renameEntryChecked("save", "P0", "P2"), 0);
    // makeDirChecked refuses an existing folder with -1, while makeDir reports 0 for it.
    EXPECT_EQ(io_->makeDirChecked("save", "P2"), -1);
    EXPECT_EQ(io_->makeDir("save", "P2"), 0);
}

TEST_F(FileLayerTest, ListingsThroughTheRealLibraryNeverFollowLinks) {
    // Listings below go through the support library at the path the build provides.
    trelmon::SupportLibrary::setPathOverride(TRELMON_QOVFFCT);
    testsupport::TempFolder outside("outside");
    writeBytes(outside.path() / "precious", "data");
    fs::create_directories(save() / "P0" / "B0");
    writeBytes(save() / ".hidden", "");
    writeBytes(save() / "P0" / "B0" / "NomBanque", "x");
    fs::create_directory_symlink(outside.path(), save() / "link");
    fs::create_directory_symlink(outside.path(), save() / "P0" / "B0" / "inner");

    // The link to a folder counts as a file and not as a folder. controlMidi is already in the
    // store the fixture provides.
    EXPECT_EQ(io_->getNbFiles("save"), 3);  // .hidden, controlMidi and the link
    EXPECT_EQ(io_->getNbDir("save"), 1);
    std::vector<std::string> names;
    EXPECT_EQ(io_->getFileList("save", 10, names), 3);
    EXPECT_EQ(names, (std::vector<std::string>{".hidden", "controlMidi", "link"}));
    // A limit of 2 caps both the count returned and the names filled in.
    EXPECT_EQ(io_->getAllList("save", 2, names), 2);
    EXPECT_EQ(names.size(), 2u);
    EXPECT_EQ(io_->getDirList("save", 10, names), 1);
    EXPECT_EQ(names, (std::vector<std::string>{"P0"}));

    // removeDir refuses the link with -21. Removing P0 removes the inner link but not the folder
    // it points to.
    EXPECT_EQ(io_->removeDir("save\\link"), -21);  // a link is no folder to remove
    EXPECT_EQ(io_->removeDir("save\\P0"), 0);
    EXPECT_FALSE(fs::exists(save() / "P0"));
    EXPECT_EQ(readBytes(outside.path() / "precious"), "data");
    EXPECT_EQ(io_->getNbFiles("save\\absent"), -21);
}

TEST_F(FileLayerTest, MissingLibraryOrExportTakesTheNotFoundPath) {
    // A library path with no file behind it shows one alert. Listings and removal then fail with
    // -21 and leave save in place.
    trelmon::SupportLibrary::setPathOverride((install() / "QovFfct.so").string());
    EXPECT_EQ(io_->getNbFiles("save"), -21);
    EXPECT_EQ(io_->removeDir("save"), -21);
    EXPECT_TRUE(fs::exists(save()));
    ASSERT_FALSE(boxes().empty());
    EXPECT_EQ(boxes().front(), "Alert !|Impossible to find QovFfct.dll");

    // This library lacks some exports: calls that need a missing export fail with -21 and show no
    // box.
    trelmon::SupportLibrary::setPathOverride(TRELMON_QOVFFCT_PARTIAL);
    const std::size_t before = boxes().size();
    EXPECT_EQ(io_->getNbFiles("save"), -21);
    EXPECT_EQ(io_->openWithDialog(nullptr, nullptr, nullptr, nullptr), -21);
    EXPECT_EQ(boxes().size(), before);  // a missing export shows nothing
}

TEST_F(FileLayerTest, DialogsOpenTheChosenFile) {
    writeBytes(install() / "chosen.zolbank", "TREL");
    // The variable gives the path the open dialog answers with; when it is unset, the dialog
    // cancels.
    storetest::ScopedEnv open("QOV_DOUBLE_OPEN", (install() / "chosen.zolbank").c_str());
    std::string name;
    ASSERT_EQ(io_->openWithDialog(nullptr, nullptr, nullptr, &name), 0);
    // Only the file name comes back, without its folder.
    EXPECT_EQ(name, "chosen.zolbank");
    char bytes[4];
    EXPECT_EQ(io_->read(bytes, 1, 4), 4);
    io_->close();
    // The library log holds one entry for each library call, here a single open dialog with its
    // extension and filter.
    const auto log = libraryLog();
    ASSERT_EQ(log.size(), 1u);
    // Absent extension and filter take the configuration's.
    EXPECT_EQ(log[0], "ShowOpenDialogEx|.zolbank|Trelmonv Preset File (*.zolbank)|*.zolbank||");

    // After a successful open the open error is 0.
    EXPECT_EQ(io_->dialogOpenError(), 0);

    // A chosen file that does not open is no cancel: its name and the reason come back.
    {
        storetest::ScopedEnv missing("QOV_DOUBLE_OPEN", (install() / "gone.zolbank").c_str());
        EXPECT_EQ(io_->openWithDialog(nullptr, nullptr, nullptr, &name), -1);
        EXPECT_EQ(name, "gone.zolbank");
        EXPECT_EQ(io_->dialogOpenError(), ENOENT);
        EXPECT_EQ(io_->getState(), 2);
    }

    storetest::ScopedEnv cancel("QOV_DOUBLE_OPEN", nullptr);
    // A cancel gives -21, unlike the -1 of a chosen file that fails to open, and it clears the
    // open error.
    EXPECT_EQ(io_->openWithDialog(nullptr, nullptr, nullptr, &name), -21);
    EXPECT_EQ(io_->getState(), 2);
    EXPECT_EQ(io_->dialogOpenError(), 0);

    storetest::ScopedEnv save("QOV_DOUBLE_SAVE", (install() / "new.zolbank").c_str());
    // saveWithDialog opens the chosen path for writing. discardFile then drops what was written,
    // so no file stays.
    ASSERT_EQ(io_->saveWithDialog("Bank", ".zolbank", nullptr), 0);
    EXPECT_EQ(io_->write("x", 1, 1), 0);
    EXPECT_EQ(io_->discardFile(), 0);
    EXPECT_FALSE(fs::exists(install() / "new.zolbank"));
}

TEST_F(FileLayerTest, RealLibraryDialogsCancelWithoutADisplay) {
    trelmon::SupportLibrary::setPathOverride(TRELMON_QOVFFCT);
    // Without a display the real library's dialogs come back as cancelled, -21.
    EXPECT_EQ(io_->openWithDialog(nullptr, nullptr, nullptr, nullptr), -21);
    EXPECT_EQ(io_->saveWithDialog("x", nullptr, nullptr), -21);
}

// The entries of a folder whose names begin with "~": temporary files and work folders.
std::vector<std::string> leftovers(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        if (entry.path().filename().string().front() == '~') names.push_back(entry.path().filename().string());
    return names;
}

// Answers 0 when stat fails, so a missing file reads as inode 0.
ino_t inodeOf(const fs::path& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? info.st_ino : 0;
}

TEST_F(FileLayerTest, AFailedWriteFlushOrRenameLeavesTheOldFileWhole) {
    const struct {
        trelmon::presets::FileStep step;
        int writeResult;
    } cases[] = {{trelmon::presets::FileStep::Write, -29}, {trelmon::presets::FileStep::Flush, 0}, {trelmon::presets::FileStep::Rename, 0}};
    // With durable writes on, every failed step must leave the old text whole and leave no "~"
    // entry behind.
    trelmon::presets::setDurableWrites(true);
    for (const auto& c : cases) {
        writeBytes(save() / "NomPreset", "Old");
        trelmon::presets::armFileFault(c.step, 1, trelmon::presets::FileFault::Fail);
        ASSERT_EQ(io_->openInInstallDir("save\\NomPreset", "wb"), 0);
        EXPECT_EQ(io_->write("New", 1, 3), c.writeResult);
        EXPECT_EQ(io_->close(), -29);
        trelmon::presets::disarmFileFaults();
        EXPECT_EQ(readBytes(save() / "NomPreset"), "Old");
        EXPECT_TRUE(leftovers(save()).empty());
    }
    // Untouched, the new text replaces the old one only at the close.
    ASSERT_EQ(io_->openInInstallDir("save\\NomPreset", "w"), 0);
    EXPECT_EQ(io_->write("New", 1, 3), 0);
    EXPECT_EQ(readBytes(save() / "NomPreset"), "Old");
    EXPECT_EQ(io_->close(), 0);
    EXPECT_EQ(readBytes(save() / "NomPreset"), "New");
    // A file object given up without a close, or discarded, replaces nothing.
    {
        auto abandoned = trelmon::createFileIO(trelmon::PresetStoreConfig::processWide());
        ASSERT_EQ(abandoned->openInInstallDir("save\\NomPreset", "wb"), 0);
        // The object goes out of scope without a close, and the file must still read New below.
        abandoned->write("Half", 1, 4);
    }
    ASSERT_EQ(io_->openInInstallDir("save\\NomPreset", "wb"), 0);
    io_->write("Half", 1, 4);
    EXPECT_EQ(io_->discardFile(), 0);
    EXPECT_EQ(readBytes(save() / "NomPreset"), "New");
    EXPECT_TRUE(leftovers(save()).empty());
    trelmon::presets::setDurableWrites(false);
}

TEST_F(FileLayerTest, ANameFileIsWrittenOnlyWhenItsTextChanges) {
    const auto& config = trelmon::PresetStoreConfig::processWide();
    ASSERT_EQ(trelmon::writeNameFile(config, "save\\NomPreset", "wb", "Keys", true), 0);
    // The inode tells a rewritten file apart from one that was left alone.
    const ino_t first = inodeOf(save() / "NomPreset");
    trelmon::presets::armFileFault(trelmon::presets::FileStep::Rename, 1, trelmon::presets::FileFault::Fail);
    // The text is unchanged, so nothing is written and the armed rename fault is never reached.
    EXPECT_EQ(trelmon::writeNameFile(config, "save\\NomPreset", "wb", "Keys", true), 0);  // nothing to write
    // Changed text does reach the rename, which fails with -29 and leaves the old file in place.
    EXPECT_EQ(trelmon::writeNameFile(config, "save\\NomPreset", "wb", "Pads", true), -29);
    trelmon::presets::disarmFileFaults();
    EXPECT_EQ(inodeOf(save() / "NomPreset"), first);
    EXPECT_EQ(trelmon::writeNameFile(config, "save\\NomPreset", "wb", "Pads", true), 0);
    // The successful change replaces the file, so its inode differs, and the text is stored with a
    // trailing NUL.
    EXPECT_NE(inodeOf(save() / "NomPreset"), first);
    EXPECT_EQ(readBytes(save() / "NomPreset"), std::string("Pads\0", 5));
}

TEST_F(FileLayerTest, OnlyAbandonedTemporaryFilesAreRemoved) {
    writeBytes(save() / "~NomPreset.1-1.tmp", "left by a crash");
    writeBytes(save() / "~notours", "x");
    ASSERT_EQ(io_->openInInstallDir("save\\controlMidi", "wb"), 0);  // a live writer's file
    auto recovery = trelmon::createFileIO(trelmon::PresetStoreConfig::processWide());
    // Three "~" entries exist here: the crash leftover, ~notours and the live writer's temporary
    // file. Only the leftover in the layer's temporary form goes, so two remain.
    for (const auto& name : leftovers(save())) recovery->removeAbandonedFile("save\\" + name);
    EXPECT_EQ(leftovers(save()).size(), 2u);
    EXPECT_FALSE(fs::exists(save() / "~NomPreset.1-1.tmp"));
    EXPECT_TRUE(fs::exists(save() / "~notours"));
    // The live writer still closes cleanly after the recovery pass.
    EXPECT_EQ(io_->close(), 0);
}

// Every reader of the store, and the import of a bank file, opens through the layer: what never
// ends (a device, a pipe without a writer) or is no file at all is refused at once.
TEST_F(FileLayerTest, ReadersRefuseWhatIsNoPlainFile) {
    testsupport::TempFolder outside("outside");
    const struct {
        const char* what;
        std::function<void(const fs::path&)> put;
    } replacements[] = {
        {"a link to /dev/zero", [](const fs::path& at) { fs::create_symlink("/dev/zero", at); }},
        {"a link to /dev/urandom", [](const fs::path& at) { fs::create_symlink("/dev/urandom", at); }},
        {"a link to a folder", [&](const fs::path& at) { fs::create_directory_symlink(outside.path(), at); }},
        {"a pipe", [](const fs::path& at) { ASSERT_EQ(::mkfifo(at.c_str(), 0600), 0); }},
    };
    const char* files[] = {"save\\P0\\NomPreset", "save\\P0\\B0\\I0\\Parametres", "ambt.dat", "save\\controlMidi",
                           "import.zolbank"};
    // Bounds the whole loop at ten seconds, since an open that waits on a pipe or reads a device
    // would never end.
    testsupport::Watchdog watchdog(std::chrono::seconds(10), "opening damaged store files");
    for (const auto& replacement : replacements) {
        for (const char* file : files) {
            std::string native = file;
            // Store paths use backslashes, which become slashes to build the real path.
            std::replace(native.begin(), native.end(), '\\', '/');
            const fs::path path = install() / native;
            fs::create_directories(path.parent_path());
            fs::remove(path);
            replacement.put(path);
            auto io = trelmon::createFileIO(trelmon::PresetStoreConfig::processWide());
            // The bank file is opened by its full path and the store files through the
            // install-folder path, so both ways of opening are covered.
            const int opened = std::string(file).ends_with(".zolbank") ? io->open(path.string(), "rb")
                                                                        : io->openInInstallDir(file, "rb");
            EXPECT_EQ(opened, -1) << file << " as " << replacement.what;
            fs::remove(path);
        }
    }
}

TEST_F(FileLayerTest, AReaderTakesNoMoreThanItsKindCanNeed) {
    // A name file holds one word: one far larger is damaged and is refused whole.
    writeBytes(save() / "NomPreset", std::string(64 * 1024 + 1, ' '));
    EXPECT_EQ(io_->openInInstallDir("save\\NomPreset", "rb"), -1);
    // 60 KiB of blanks before the word stays within the bound, and the word reads as Keys.
    writeBytes(save() / "NomPreset", std::string(60 * 1024, ' ') + "Keys");
    std::string word;
    ASSERT_EQ(io_->openInInstallDir("save\\NomPreset", "rb"), 0);
    EXPECT_EQ(io_->readWord(word), 0);
    EXPECT_EQ(word, "Keys");
    io_->close();
    // Other files are taken up to a larger bound.
    writeBytes(save() / "other", std::string(70 * 1024, 'x'));
    ASSERT_EQ(io_->openInInstallDir("save\\other", "rb"), 0);
    io_->close();
}

// Below the store folder no link is followed, replaced, renamed or removed; the folder it points
// at is never touched.
TEST_F(FileLayerTest, LinksInTheStoreAreLeftAsTheyAre) {
    testsupport::TempFolder outside("outside");
    writeBytes(outside.path() / "NomInstrument", "Outside");
    writeBytes(outside.path() / "Parametres", "x");
    fs::create_directories(save() / "P0" / "B0");
    fs::create_directory_symlink(outside.path(), save() / "P0" / "B0" / "I0");
    fs::create_symlink(outside.path() / "Parametres", save() / "P0" / "B0" / "Parametres");

    // A link is reported as Link, not followed, so a file reached through it counts as Missing.
    EXPECT_EQ(io_->getEntryKind("save\\P0\\B0\\I0"), trelmon::StoreEntryKind::Link);
    EXPECT_EQ(io_->getEntryKind("save\\P0\\B0\\I0\\NomInstrument"), trelmon::StoreEntryKind::Missing);
    EXPECT_EQ(io_->getEntryKind("save\\P0\\B0"), trelmon::StoreEntryKind::Folder);
    // Reading through a folder link, or from a file link, fails at the open.
    EXPECT_EQ(io_->openInInstallDir("save\\P0\\B0\\I0\\NomInstrument", "rb"), -1);
    EXPECT_EQ(io_->openInInstallDir("save\\P0\\B0\\Parametres", "rb"), -1);
    EXPECT_EQ(io_->getNbFiles("save\\P0\\B0\\I0"), -21);
    EXPECT_EQ(io_->makeDirChecked("save\\P0\\B0\\I0", "sub"), -1);
    ASSERT_EQ(io_->openInInstallDir("save\\P0\\B0\\I0\\NomInstrument", "wb"), -1);
    // Opening for writing over a file link succeeds, but the close will not replace the link and
    // gives -29.
    ASSERT_EQ(io_->openInInstallDir("save\\P0\\B0\\Parametres", "wb"), 0);
    io_->write("new", 1, 3);
    EXPECT_EQ(io_->close(), -29);
    EXPECT_EQ(io_->renameEntryChecked("save\\P0\\B0", "I0", "I1"), -1);
    // removeFile answers 0 here, yet the link remains, as the checks below show.
    EXPECT_EQ(io_->removeFile("save\\P0\\B0\\Parametres"), 0);
    EXPECT_EQ(io_->removeDir("save\\P0\\B0\\I0"), -21);

    EXPECT_TRUE(fs::is_symlink(save() / "P0" / "B0" / "I0"));
    EXPECT_TRUE(fs::is_symlink(save() / "P0" / "B0" / "Parametres"));
    EXPECT_EQ(readBytes(outside.path() / "NomInstrument"), "Outside");
    EXPECT_EQ(readBytes(outside.path() / "Parametres"), "x");
    EXPECT_FALSE(fs::exists(outside.path() / "sub"));
}

// A folder keeps its identity through renames; a folder made where a removed one stood has
// another, however soon the file system hands the removed one's inode out again. What is no
// folder, a link to one included, has none.
TEST_F(FileLayerTest, AFolderIsTheSameFolderAcrossRenamesAndNoNewFolderIsTakenForAnOldOne) {
    fs::create_directories(save() / "P0" / "B0" / "I0");
    // The identity taken before the renames must match after both the folder and its parent have
    // been renamed.
    const trelmon::FolderIdentity before = io_->getFolderIdentities({"save\\P0\\B0\\I0"}).front();
    ASSERT_TRUE(before.known());
    ASSERT_EQ(io_->renameEntryChecked("save\\P0\\B0", "I0", "I1"), 0);
    ASSERT_EQ(io_->renameEntryChecked("save\\P0", "B0", "B1"), 0);
    EXPECT_EQ(io_->getFolderIdentities({"save\\P0\\B1\\I1"}).front(), before);

    // Made again and again where the old one went: no new folder passes for the old one.
    for (int round = 0; round < 20; ++round) {
        fs::remove(save() / "P0" / "B1" / "I1");
        fs::create_directory(save() / "P0" / "B1" / "I1");
        EXPECT_NE(io_->getFolderIdentities({"save\\P0\\B1\\I1"}).front(), before) << "round " << round;
    }

    writeBytes(save() / "P0" / "B1" / "NomBanque", "x");
    fs::create_directory_symlink(save() / "P0" / "B1" / "I1", save() / "P0" / "B1" / "I2");
    const std::vector<trelmon::FolderIdentity> others =
        io_->getFolderIdentities({"save\\P0\\B1\\NomBanque", "save\\P0\\B1\\I2", "save\\P0\\B1\\I9"});
    ASSERT_EQ(others.size(), 3u);
    // A plain file, a link to a folder and a missing path all have an unknown identity.
    for (const trelmon::FolderIdentity& identity : others) EXPECT_FALSE(identity.known());
}

TEST(SupportLibraryPath, IsTheFolderOfTheFileHoldingTheCode) {
    char executable[PATH_MAX];
    // ownFolder is the folder of the running executable after links are resolved, and the library
    // file is expected in that folder.
    ASSERT_NE(::realpath("/proc/self/exe", executable), nullptr);
    EXPECT_EQ(trelmon::SupportLibrary::ownFolder(), fs::path(executable).parent_path().string());
    EXPECT_EQ(trelmon::SupportLibrary::libraryPath(), trelmon::SupportLibrary::ownFolder() + "/QovFfct.so");
}

}  // namespace
