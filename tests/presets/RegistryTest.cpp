// [Registry] the file-backed registry: case-insensitive names, atomic shared writes, fault seam.
#include <gtest/gtest.h>

#include <thread>

#include "Registry.h"
#include "StoreFixture.h"
#include "TestSupport.h"

namespace {

namespace fs = std::filesystem;

class RegistryTest : public ::testing::Test {
protected:
    RegistryTest() { mreg::setRegistryFaults({}); }
    ~RegistryTest() override { mreg::setRegistryFaults({}); }
    testsupport::ScopedRegistry registry_{testsupport::kRegistryOnly};
    mreg::RegistryKey machine_ = mreg::RegistryKey::root(mreg::Hive::LocalMachine);
};

TEST_F(RegistryTest, ValuesRoundTripAndNamesIgnoreCase) {
    mreg::RegistryKey key;
    ASSERT_EQ(mreg::createKey(machine_, "Software\\Mervane\\trelmon v", mreg::Access::ReadWrite, key), 0);
    EXPECT_EQ(mreg::setString(key, "installdir", "/opt/x=y%\n[z]"), 0);
    EXPECT_EQ(mreg::setDword(key, "Height", 600), 0);

    mreg::RegistryKey again;
    ASSERT_EQ(mreg::openKey(machine_, "SOFTWARE\\mervane\\Trelmon V", mreg::Access::Read, again), 0);
    std::string text;
    std::uint32_t number = 0;
    EXPECT_EQ(mreg::queryString(again, "INSTALLDIR", text), 0);
    EXPECT_EQ(text, "/opt/x=y%\n[z]");
    EXPECT_EQ(mreg::queryDword(again, "height", number), 0);
    EXPECT_EQ(number, 600u);
    EXPECT_EQ(mreg::queryDword(again, "installdir", number), mreg::kInvalidData);
    EXPECT_EQ(mreg::queryDword(again, "page", number), mreg::kNotFound);
    EXPECT_TRUE(fs::exists(registry_.path() / "registry"));

    // The other hive is separate.
    mreg::RegistryKey user;
    EXPECT_EQ(mreg::openKey(mreg::RegistryKey::root(mreg::Hive::CurrentUser), "Software\\Mervane", mreg::Access::Read,
                            user),
              mreg::kNotFound);
}

TEST_F(RegistryTest, EnumeratesDirectSubKeysOnly) {
    mreg::RegistryKey key;
    ASSERT_EQ(mreg::createKey(machine_, "Software\\Mervane\\Trelmon V\\Deep", mreg::Access::ReadWrite, key), 0);
    ASSERT_EQ(mreg::createKey(machine_, "Software\\Mervane\\Other", mreg::Access::ReadWrite, key), 0);
    mreg::RegistryKey mervane;
    ASSERT_EQ(mreg::openKey(machine_, "software\\MERVANE", mreg::Access::Read, mervane), 0);
    std::vector<std::string> names;
    EXPECT_EQ(mreg::enumSubKeys(mervane, names), 0);
    EXPECT_EQ(names, (std::vector<std::string>{"Trelmon V", "Other"}));
}

TEST_F(RegistryTest, FaultSeamRefusesWritesAndEverything) {
    mreg::RegistryKey key;
    ASSERT_EQ(mreg::createKey(machine_, "Software\\Mervane", mreg::Access::ReadWrite, key), 0);
    ASSERT_EQ(mreg::setDword(key, "skin", 2), 0);

    mreg::setRegistryFaults({true, false});
    mreg::RegistryKey readOnly;
    EXPECT_EQ(mreg::createKey(machine_, "Software\\Mervane", mreg::Access::ReadWrite, readOnly), mreg::kAccessDenied);
    // The fallback opens an existing key for reading; a missing one cannot be made.
    EXPECT_EQ(mreg::createKeyWithFallback(machine_, "Software\\Mervane", readOnly), 0);
    EXPECT_EQ(readOnly.access(), mreg::Access::Read);
    EXPECT_EQ(mreg::setDword(readOnly, "skin", 1), mreg::kAccessDenied);
    EXPECT_EQ(mreg::setDword(key, "skin", 1), mreg::kAccessDenied);
    mreg::RegistryKey missing;
    EXPECT_EQ(mreg::createKeyWithFallback(machine_, "Software\\Missing", missing), mreg::kAccessDenied);
    std::uint32_t skin = 0;
    EXPECT_EQ(mreg::queryDword(readOnly, "skin", skin), 0);
    EXPECT_EQ(skin, 2u);

    mreg::setRegistryFaults({false, true});
    EXPECT_EQ(mreg::queryDword(readOnly, "skin", skin), mreg::kAccessDenied);
    EXPECT_EQ(mreg::openKey(machine_, "Software", mreg::Access::Read, missing), mreg::kAccessDenied);
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    mreg::RegistryKey key;
    ASSERT_EQ(mreg::createKey(machine_, "Software\\Mervane", mreg::Access::ReadWrite, key), 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 15; ++i) mreg::setDword(key, "v" + std::to_string(t * 100 + i), static_cast<std::uint32_t>(i));
        });
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < 6; ++t)
        for (int i = 0; i < 15; ++i) {
            std::uint32_t value = 999;
            ASSERT_EQ(mreg::queryDword(key, "V" + std::to_string(t * 100 + i), value), 0);
            EXPECT_EQ(value, static_cast<std::uint32_t>(i));
        }
    // Every temporary file was renamed into place.
    int files = 0;
    for (const auto& entry : fs::directory_iterator(registry_.path())) {
        (void)entry;
        ++files;
    }
    EXPECT_EQ(files, 2);  // "registry" and "registry.lock"
}

}  // namespace
