// [StoreSettings] the editor's DWORD settings and the checked installation folder.
#include <gtest/gtest.h>

#include "PresetStoreConfig.h"
#include "Registry.h"
#include "StoreFixture.h"
#include "StoreSettings.h"

namespace {

using storetest::StoreFixture;
namespace fs = std::filesystem;

// The process-wide configuration returns these literal strings. The tests below open the registry
// path by the same literal text, so a change to registryKey must be repeated there.
TEST(PresetStoreConfig, HoldsTheFixedNames) {
    const trelmon::PresetStoreConfig& config = trelmon::PresetStoreConfig::processWide();
    EXPECT_EQ(config.registryKey(), "Software\\Mervane\\trelmon v");
    EXPECT_EQ(config.installErrorMessage(), "Your TRELMON V is not correcty installed");
    EXPECT_EQ(config.bankFileExtension(), ".zolbank");
    EXPECT_EQ(config.bankFileFilter(), "Trelmonv Preset File (*.zolbank)|*.zolbank||");
    EXPECT_EQ(config.storeRoot(), "save");
    EXPECT_EQ(config.controlMidiPath(), "save\\controlMidi");
    EXPECT_EQ(config.separator(), "\\");
    EXPECT_EQ(config.cacheFileName(), "ambt.dat");
    EXPECT_EQ(config.sessionFileName(), "session.dat");
    EXPECT_EQ(config.runningPrefix(), "running");
    EXPECT_EQ(config.modifiedPrefix(), "modified");
    EXPECT_EQ(config.productTag(), "TRELMON");
    EXPECT_EQ(config.workFolder(), ".");
}

// Adds nothing to StoreFixture; each test runs on the fixture's install folder and registry.
class StoreSettingsTest : public StoreFixture {};

// readSettingDword returns 0 when the value exists and nonzero when it is missing, and on failure
// it leaves the out-parameter as it was. The second argument picks a separate stored value: Page 1
// holds 1 while Page 0 still fails.
TEST_F(StoreSettingsTest, WrittenSettingReadsBackPerKey) {
    std::uint32_t height = 527;
    EXPECT_NE(trelmon::readSettingDword(trelmon::SettingValue::Height, 0, height), 0);
    EXPECT_EQ(height, 527u);  // the caller's default stays
    trelmon::writeSettingDword(trelmon::SettingValue::Height, 0, 600);
    trelmon::writeSettingDword(trelmon::SettingValue::Page, 1, 1);
    EXPECT_EQ(trelmon::readSettingDword(trelmon::SettingValue::Height, 0, height), 0);
    EXPECT_EQ(height, 600u);
    std::uint32_t page = 2;
    // Page index 0 was never written, so this read fails even though index 1 was.
    EXPECT_NE(trelmon::readSettingDword(trelmon::SettingValue::Page, 0, page), 0);
    EXPECT_EQ(trelmon::readSettingDword(trelmon::SettingValue::Page, 1, page), 0);
    EXPECT_EQ(page, 1u);
    // The settings key and the store key are one key, whatever the case of their names.
    trelmon::mreg::RegistryKey key;
    // The literal path under LocalMachine holds both the fixture's installdir and the value that
    // writeSettingDword stored as "height".
    ASSERT_EQ(trelmon::mreg::openKey(trelmon::mreg::RegistryKey::root(trelmon::mreg::Hive::LocalMachine), "Software\\Mervane\\trelmon v",
                            trelmon::mreg::Access::Read, key),
              0);
    std::string installdir;
    EXPECT_EQ(trelmon::mreg::queryString(key, "installdir", installdir), 0);
    std::uint32_t stored = 0;
    EXPECT_EQ(trelmon::mreg::queryDword(key, "height", stored), 0);
    EXPECT_EQ(stored, 600u);
}

// With the first registry fault flag set, the read fails and the write of 2 never lands. After the
// faults are cleared, the read still fails, which shows nothing was stored.
TEST_F(StoreSettingsTest, WithoutWriteAccessReadsFailAndWritesAreDropped) {
    trelmon::mreg::setRegistryFaults({true, false});
    // Closes the settings keys so that the next access opens them again while the fault is active.
    trelmon::closeSettingsKeys();
    std::uint32_t skin = 0;
    EXPECT_NE(trelmon::readSettingDword(trelmon::SettingValue::Skin, 0, skin), 0);
    EXPECT_EQ(skin, 0u);
    trelmon::writeSettingDword(trelmon::SettingValue::Skin, 0, 2);
    trelmon::mreg::setRegistryFaults({});
    EXPECT_NE(trelmon::readSettingDword(trelmon::SettingValue::Skin, 0, skin), 0);
    EXPECT_EQ(skin, 0u);
}

// readInstallDir returns 0 and the fixture's folder. Then each refused installdir value makes it
// return -28: an empty string, a relative path, a folder that does not exist, and a plain file.
TEST_F(StoreSettingsTest, InstallFolderMustBeAnExistingAbsoluteFolder) {
    std::string folder;
    ASSERT_EQ(trelmon::readInstallDir(trelmon::PresetStoreConfig::processWide(), folder), 0);
    EXPECT_EQ(folder, install().string());
    storetest::writeBytes(install() / "plain-file", "x");
    const std::vector<std::string> refused = {"", "relative/store", (install() / "missing").string(),
                                              (install() / "plain-file").string()};
    for (const auto& value : refused) {
        trelmon::mreg::RegistryKey key;
        ASSERT_EQ(trelmon::mreg::createKey(trelmon::mreg::RegistryKey::root(trelmon::mreg::Hive::LocalMachine), "Software\\Mervane\\trelmon v",
                                  trelmon::mreg::Access::ReadWrite, key),
                  0);
        ASSERT_EQ(trelmon::mreg::setString(key, "installdir", value), 0);
        EXPECT_EQ(trelmon::readInstallDir(trelmon::PresetStoreConfig::processWide(), folder), -28) << value;
    }
    // writeInstallDir also rejects a relative path, returning kInvalidParameter.
    EXPECT_EQ(trelmon::writeInstallDir("relative"), trelmon::mreg::kInvalidParameter);
}

}  // namespace
