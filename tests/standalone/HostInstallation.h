// A test installation for the host: the built "Trelmon V.so" linked into the instrument's
// installation folder, and the recording instrument installed as "Recording Instrument" in a
// folder of its own; the host's list of installed instruments read from it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "InstalledInstruments.h"
#include "RecordingInstrument.h"
#include "Registry.h"
#include "TestSupport.h"
#include "VstInstrument.h"

namespace standalonetest {

inline void installInstrument(const std::string& keyName, const std::filesystem::path& folder) {
    trelmon::mreg::RegistryKey key;
    ASSERT_EQ(trelmon::mreg::createKey(trelmon::mreg::RegistryKey::root(trelmon::mreg::Hive::LocalMachine), "Software\\Mervane\\" + keyName,
                              trelmon::mreg::Access::ReadWrite, key),
              trelmon::mreg::kSuccess);
    ASSERT_EQ(trelmon::mreg::setString(key, "installdir", folder.string()), trelmon::mreg::kSuccess);
}

struct HostInstallation {
    HostInstallation() {
        std::filesystem::create_symlink(testsupport::pluginPath("Trelmon V"), registry.installFolder() / "Trelmon V.so");
        std::filesystem::create_symlink(TRELMON_RECORDING_INSTRUMENT, recorderFolder.path() / "Recording Instrument.so");
        installInstrument("Recording Instrument", recorderFolder.path());
        trelmon::standalone::enumerateInstalledInstruments();
    }
    ~HostInstallation() { trelmon::standalone::enumerateInstalledInstruments(); }

    testsupport::ScopedRegistry registry;
    testsupport::TempFolder recorderFolder{"recorder"};
};

inline recording::Recording& recordOf(trelmon::standalone::VstInstrument& instrument) {
    auto* record = reinterpret_cast<recording::Recording*>(
        instrument.dispatch(effVendorSpecific, recording::kRecordingQuery, 0, nullptr, 0.0f));
    if (!record) throw std::runtime_error("no recording instrument loaded");
    return *record;
}

}  // namespace standalonetest
