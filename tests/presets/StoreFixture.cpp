/*
 * Holds helpers shared by the preset tests. readBytes and writeBytes do raw byte I/O, and
 * ScopedEnv sets or unsets an environment variable and restores it on destruction. StoreFixture
 * records an install folder in the registry and creates an empty save folder with a controlMidi
 * file. It points the support library at TRELMON_QOVFFCT_DOUBLE, unsets the display variables, and
 * captures each message box in a list instead of showing it. Its constructor and destructor both
 * reset registry faults and close settings keys, so each test starts from the same state.
 */
#include "StoreFixture.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "Registry.h"
#include "StoreSettings.h"
#include "SupportLibrary.h"

namespace storetest {

std::string readBytes(const fs::path& path) {
    // A file that cannot be opened yields an empty string rather than an error.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    // Parent folders are made first, so a path deep in a new tree can be written at once.
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name) {
    // The old value is copied before setenv can replace it. A null value unsets the variable, and
    // the destructor puts back whichever state came before.
    if (const char* old = std::getenv(name)) {
        previous_ = old;
        had_ = true;
    }
    if (value)
        ::setenv(name, value, 1);
    else
        ::unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
    if (had_)
        ::setenv(name_.c_str(), previous_.c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

StoreFixture::StoreFixture() : install_("store"), shown_(new std::vector<trelmon::msgbox::MessageBoxRequest>()) {
    trelmon::mreg::setRegistryFaults({});
    trelmon::closeSettingsKeys();
    EXPECT_EQ(trelmon::writeInstallDir(install_.path().string()), 0);
    fs::create_directories(save());
    writeBytes(save() / "controlMidi", "");
    trelmon::SupportLibrary::setPathOverride(TRELMON_QOVFFCT_DOUBLE);
    // DISPLAY and WAYLAND_DISPLAY stay unset for the fixture's lifetime.
    display_ = std::make_unique<ScopedEnv>("DISPLAY", nullptr);
    wayland_ = std::make_unique<ScopedEnv>("WAYLAND_DISPLAY", nullptr);
    logPath_ = install_.path().parent_path() / (install_.path().filename().string() + ".log");
    // The log path sits beside the install folder. libraryLog reads it line by line, and the
    // destructor removes it.
    log_ = std::make_unique<ScopedEnv>("QOV_DOUBLE_LOG", logPath_.c_str());
    auto* shown = shown_;
    // boxAnswer_ is read at each call rather than captured, so a test can set it after
    // construction.
    trelmon::msgbox::setSink([this, shown](const trelmon::msgbox::MessageBoxRequest& box) {
        shown->push_back(box);
        return boxAnswer_;
    });
}

StoreFixture::~StoreFixture() {
    // The sink is cleared before shown_ is deleted, so no late box can be pushed into freed
    // storage.
    trelmon::msgbox::setSink({});
    trelmon::SupportLibrary::setPathOverride("");
    trelmon::mreg::setRegistryFaults({});
    trelmon::closeSettingsKeys();
    std::error_code ec;
    fs::remove(logPath_, ec);
    delete shown_;
}

void StoreFixture::makeBank(int n, const BankSpec& bank) {
    const fs::path folder = save() / ("P" + std::to_string(n));
    fs::create_directories(folder);
    // A factory bank's name file gets " FACTORY" and a NUL appended, and a user bank's holds the
    // bare name.
    writeBytes(folder / "NomPreset", bank.factory ? bank.name + " FACTORY" + std::string(1, '\0') : bank.name);
    for (std::size_t m = 0; m < bank.subBanks.size(); ++m) {
        const fs::path subFolder = folder / ("B" + std::to_string(m));
        fs::create_directories(subFolder);
        writeBytes(subFolder / "NomBanque", bank.subBanks[m].name);
        for (std::size_t k = 0; k < bank.subBanks[m].presets.size(); ++k) {
            const fs::path presetFolder = subFolder / ("I" + std::to_string(k));
            fs::create_directories(presetFolder);
            writeBytes(presetFolder / "NomInstrument", bank.subBanks[m].presets[k].name);
            writeBytes(presetFolder / "Parametres", bank.subBanks[m].presets[k].parametres);
        }
    }
}

void StoreFixture::makeRunningFiles(int count) {
    // Makes empty files running0 to running<count-1> in the install folder.
    for (int i = 0; i < count; ++i) writeBytes(install() / ("running" + std::to_string(i)), "");
}

std::vector<std::string> StoreFixture::boxes() const {
    std::vector<std::string> result;
    // Each box becomes "title|text", the form the tests compare against.
    for (const auto& box : *shown_) result.push_back(box.title + "|" + box.text);
    return result;
}

std::vector<std::string> StoreFixture::libraryLog() const {
    std::vector<std::string> lines;
    std::istringstream in(readBytes(logPath_));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace storetest
