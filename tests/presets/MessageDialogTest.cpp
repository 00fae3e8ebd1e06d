// [MessageDialog] message boxes through the support library and the message-box layer.
#include <gtest/gtest.h>

#include "MessageBox.h"
#include "MessageDialog.h"
#include "StoreFixture.h"
#include "StoreLock.h"
#include "SupportLibrary.h"

namespace {

namespace fs = std::filesystem;
using storetest::ScopedEnv;

// Tests that MessageDialog::show goes through the fixture's sink and returns its answer, and
// returns -1 without any box when the support library or its export cannot be loaded. It also
// checks that boxes raised while StoreGuard locks are held are only shown once the outermost guard
// is released. The last test drives the msgbox layer directly, with a shell script as the dialog
// program.
class MessageDialogTest : public storetest::StoreFixture {};

TEST_F(MessageDialogTest, ShowsThroughTheSinkAndAnswersItsButton) {
    // The sink records each box and returns boxAnswer_, so show should hand 2 straight back.
    boxAnswer_ = 2;
    EXPECT_EQ(trelmon::MessageDialog::show(1, "Unable to rename", "Name taken", "OK", "Cancel"), 2);
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Unable to rename|Name taken"}));
}

TEST_F(MessageDialogTest, MissingLibraryOrExportShowsNothing) {
    trelmon::SupportLibrary::setPathOverride((install() / "none.so").string());
    // Both a path that does not exist and TRELMON_QOVFFCT_PARTIAL give -1, and neither call
    // reaches the sink.
    EXPECT_EQ(trelmon::MessageDialog::show(2, "Trelmon V", "Version 1.2", "OK", nullptr), -1);
    trelmon::SupportLibrary::setPathOverride(TRELMON_QOVFFCT_PARTIAL);
    EXPECT_EQ(trelmon::MessageDialog::show(2, "Trelmon V", "Version 1.2", "OK", nullptr), -1);
    EXPECT_TRUE(boxes().empty());
}

TEST_F(MessageDialogTest, WaitsForTheStoreLockToBeReleased) {
    {
        trelmon::presets::StoreGuard outer;
        {
            trelmon::presets::StoreGuard inner;
            // While the guards are held, show returns 0 at once. The two identical requests end up
            // as a single box after the outer guard goes.
            EXPECT_EQ(trelmon::MessageDialog::show(1, "Import failed", "Your file seems to be corrupted !", "OK", nullptr), 0);
            EXPECT_EQ(trelmon::MessageDialog::show(1, "Import failed", "Your file seems to be corrupted !", "OK", nullptr), 0);
        }
        EXPECT_TRUE(boxes().empty());
    }
    EXPECT_EQ(boxes(), (std::vector<std::string>{"Import failed|Your file seems to be corrupted !"}));
}

TEST(MessageBoxLayer, RunsTheDialogProgramButNeverOnTheAudioThread) {
    testsupport::TempFolder folder("dialog");
    const fs::path marker = folder.path() / "shown";
    const fs::path script = folder.path() / "dialog.sh";
    // The script appends its arguments to the marker file and exits with status 1, which show
    // turns into 2.
    storetest::writeBytes(script, "#!/bin/sh\necho \"$@\" >> '" + marker.string() + "'\nexit 1\n");
    fs::permissions(script, fs::perms::owner_all);
    ScopedEnv program("MERVANE_DIALOG_PROGRAM", script.c_str());
    ScopedEnv display("DISPLAY", ":99");
    trelmon::msgbox::MessageBoxRequest box{1, "Question", "Save?", {"Yes", "No"}};
    {
        // Inside AudioThreadScope no program is started: show gives kNotShown and the marker is
        // never created.
        trelmon::msgbox::AudioThreadScope audio;
        EXPECT_EQ(trelmon::msgbox::show(box), trelmon::msgbox::kNotShown);
    }
    EXPECT_FALSE(fs::exists(marker));
    EXPECT_EQ(trelmon::msgbox::show(box), 2);  // the program's "cancel" is the second button
    EXPECT_NE(storetest::readBytes(marker).find("--title=Question"), std::string::npos);
    // With DISPLAY unset, show gives kNotShown again.
    ScopedEnv noDisplay("DISPLAY", nullptr);
    EXPECT_EQ(trelmon::msgbox::show(box), trelmon::msgbox::kNotShown);
}

}  // namespace
