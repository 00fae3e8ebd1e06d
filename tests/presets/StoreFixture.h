// A temporary installation for the preset library's tests: its own registry folder with
// "installdir", a store folder, the scripted support library and a sink that records and answers
// every message box.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "MessageBox.h"
#include "TestSupport.h"

namespace storetest {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path);
void writeBytes(const fs::path& path, const std::string& bytes);

// Sets an environment variable for the life of the object.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);  // value none: unset
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::string previous_;
    bool had_ = false;
};

struct PresetSpec {
    std::string name;
    std::string parametres;
};
struct SubBankSpec {
    std::string name;
    std::vector<PresetSpec> presets;
};
struct BankSpec {
    std::string name;
    bool factory = false;
    std::vector<SubBankSpec> subBanks;
};

class StoreFixture : public ::testing::Test {
protected:
    StoreFixture();
    ~StoreFixture() override;

    const fs::path& install() const { return install_.path(); }
    fs::path save() const { return install_.path() / "save"; }
    // Writes bank folder P<n> as the store's own writers do (name files without line ends).
    void makeBank(int n, const BankSpec& bank);
    void makeRunningFiles(int count);
    // The boxes shown so far, as "title|text".
    std::vector<std::string> boxes() const;
    // Lines the scripted library logged.
    std::vector<std::string> libraryLog() const;
    int boxAnswer_ = 1;

private:
    // The store tests make their own installation.
    testsupport::ScopedRegistry registry_{testsupport::kRegistryOnly};
    testsupport::TempFolder install_;
    std::vector<trelmon::msgbox::MessageBoxRequest>* shown_;
    std::unique_ptr<ScopedEnv> display_;
    std::unique_ptr<ScopedEnv> wayland_;
    std::unique_ptr<ScopedEnv> log_;
    fs::path logPath_;
};

}  // namespace storetest
