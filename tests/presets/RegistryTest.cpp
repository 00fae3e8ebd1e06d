// [Registry] the file-backed registry: case-insensitive names, atomic shared writes, fault seam.
#include <gtest/gtest.h>

#include <thread>

#include "Registry.h"
#include "StoreFixture.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

// Tests the file-backed mreg registry. Each test gets its own registry folder, and fault injection
// is cleared both before and after, so a fault set by one test cannot reach another. machine_ is
// the LocalMachine root below which every test opens keys. The tests cover values that round-trip
// with names of any case, separate hives, enumeration of direct sub-keys only, the two fault
// flags, and concurrent writers whose updates must all land with no temporary file left behind.
class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() { trelmon::mreg::setRegistryFaults({}); }
    ~RegistryTest() override { trelmon::mreg::setRegistryFaults({}); }
    testsupport::ScopedRegistry registry_{testsupport::kRegistryOnly};
    trelmon::mreg::RegistryKey machine_ = trelmon::mreg::RegistryKey::root(trelmon::mreg::Hive::LocalMachine);
};

TEST_F(RegistryTest, ValuesRoundTripAndNamesIgnoreCase) {
    trelmon::mreg::RegistryKey key;
    ASSERT_EQ(trelmon::mreg::createKey(machine_, "Software\\Mervane\\trelmon v", trelmon::mreg::Access::ReadWrite, key), 0);
    // The value holds '=', '%', a newline and brackets, characters the file format itself uses,
    // and must come back unchanged.
    EXPECT_EQ(trelmon::mreg::setString(key, "installdir", "/opt/x=y%\n[z]"), 0);
    EXPECT_EQ(trelmon::mreg::setDword(key, "Height", 600), 0);

    trelmon::mreg::RegistryKey again;
    ASSERT_EQ(trelmon::mreg::openKey(machine_, "SOFTWARE\\mervane\\Trelmon V", trelmon::mreg::Access::Read, again), 0);
    std::string text;
    std::uint32_t number = 0;
    EXPECT_EQ(trelmon::mreg::queryString(again, "INSTALLDIR", text), 0);
    EXPECT_EQ(text, "/opt/x=y%\n[z]");
    EXPECT_EQ(trelmon::mreg::queryDword(again, "height", number), 0);
    EXPECT_EQ(number, 600u);
    // Reading a string as a dword gives kInvalidData, and a name never written gives kNotFound.
    EXPECT_EQ(trelmon::mreg::queryDword(again, "installdir", number), trelmon::mreg::kInvalidData);
    EXPECT_EQ(trelmon::mreg::queryDword(again, "page", number), trelmon::mreg::kNotFound);
    EXPECT_TRUE(fs::exists(registry_.path() / "registry"));

    // The other hive is separate.
    trelmon::mreg::RegistryKey user;
    // Keys made under LocalMachine are not visible from the CurrentUser root.
    EXPECT_EQ(trelmon::mreg::openKey(trelmon::mreg::RegistryKey::root(trelmon::mreg::Hive::CurrentUser), "Software\\Mervane", trelmon::mreg::Access::Read,
                            user),
              trelmon::mreg::kNotFound);
}

TEST_F(RegistryTest, EnumeratesDirectSubKeysOnly) {
    trelmon::mreg::RegistryKey key;
    ASSERT_EQ(trelmon::mreg::createKey(machine_, "Software\\Mervane\\Trelmon V\\Deep", trelmon::mreg::Access::ReadWrite, key), 0);
    ASSERT_EQ(trelmon::mreg::createKey(machine_, "Software\\Mervane\\Other", trelmon::mreg::Access::ReadWrite, key), 0);
    trelmon::mreg::RegistryKey mervane;
    ASSERT_EQ(trelmon::mreg::openKey(machine_, "software\\MERVANE", trelmon::mreg::Access::Read, mervane), 0);
    std::vector<std::string> names;
    EXPECT_EQ(trelmon::mreg::enumSubKeys(mervane, names), 0);
    // Only direct children are listed, not sorted by name, and Deep under Trelmon V is left out.
    EXPECT_EQ(names, (std::vector<std::string>{"Trelmon V", "Other"}));
}

TEST_F(RegistryTest, FaultSeamRefusesWritesAndEverything) {
    trelmon::mreg::RegistryKey key;
    ASSERT_EQ(trelmon::mreg::createKey(machine_, "Software\\Mervane", trelmon::mreg::Access::ReadWrite, key), 0);
    ASSERT_EQ(trelmon::mreg::setDword(key, "skin", 2), 0);

    // The first flag refuses writes. createKey with ReadWrite fails, and setDword fails even
    // through a key opened before the fault was set, while reads still succeed.
    trelmon::mreg::setRegistryFaults({true, false});
    trelmon::mreg::RegistryKey readOnly;
    EXPECT_EQ(trelmon::mreg::createKey(machine_, "Software\\Mervane", trelmon::mreg::Access::ReadWrite, readOnly), trelmon::mreg::kAccessDenied);
    // The fallback opens an existing key for reading; a missing one cannot be made.
    EXPECT_EQ(trelmon::mreg::createKeyWithFallback(machine_, "Software\\Mervane", readOnly), 0);
    EXPECT_EQ(readOnly.access(), trelmon::mreg::Access::Read);
    EXPECT_EQ(trelmon::mreg::setDword(readOnly, "skin", 1), trelmon::mreg::kAccessDenied);
    EXPECT_EQ(trelmon::mreg::setDword(key, "skin", 1), trelmon::mreg::kAccessDenied);
    trelmon::mreg::RegistryKey missing;
    EXPECT_EQ(trelmon::mreg::createKeyWithFallback(machine_, "Software\\Missing", missing), trelmon::mreg::kAccessDenied);
    std::uint32_t skin = 0;
    EXPECT_EQ(trelmon::mreg::queryDword(readOnly, "skin", skin), 0);
    EXPECT_EQ(skin, 2u);

    // The second flag refuses reads too, including openKey.
    trelmon::mreg::setRegistryFaults({false, true});
    EXPECT_EQ(trelmon::mreg::queryDword(readOnly, "skin", skin), trelmon::mreg::kAccessDenied);
    EXPECT_EQ(trelmon::mreg::openKey(machine_, "Software", trelmon::mreg::Access::Read, missing), trelmon::mreg::kAccessDenied);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    trelmon::mreg::RegistryKey key;
    ASSERT_EQ(trelmon::mreg::createKey(machine_, "Software\\Mervane", trelmon::mreg::Access::ReadWrite, key), 0);
    std::vector<std::thread> threads;
    // Six threads each write 15 distinct names: v0 to v14, v100 to v114, and so on. All 90 must
    // then read back with their own value, looked up with a capital V.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) trelmon::mreg::setDword(key, "v" + std::to_string(t * 100 + i), static_cast<std::uint32_t>(i));
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < 15; ++i) {
            std::uint32_t value = 999;
            ASSERT_EQ(trelmon::mreg::queryDword(key, "V" + std::to_string(t * 100 + i), value), 0);
            EXPECT_EQ(value, static_cast<std::uint32_t>(i));
        }
    // Every temporary file was renamed into place.
    int files = 0;
    // A leftover temporary file would raise this count above two.
    for (const auto& entry : fs::directory_iterator(registry_.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2);  // "registry" and "registry.lock"
}

}  // namespace
