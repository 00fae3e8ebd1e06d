/*
 * Registers audio drivers in the registry in force and loads the test driver library so tests can
 * reach its control. TestDriverLibrary opens the library, gets the control through the library's
 * exported access function, applies the configuration, and closes the library when destroyed, so
 * the control is usable only while the object lives.
 */
#include "TestDrivers.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "DriverHost.h"
#include "Registry.h"

namespace testsupport {

void registerAudioDriver(const std::string& name, const std::string& library) {
    mreg::RegistryKey key;
    const std::string path = std::string(paudio::kDriverListKey) + "\\" + name;
    // ASSERT_EQ returns from this void function on failure, so the library value is never written
    // under a key that could not be made.
    ASSERT_EQ(mreg::createKey(mreg::RegistryKey::root(mreg::Hive::LocalMachine), path, mreg::Access::ReadWrite, key),
              mreg::kSuccess);
    ASSERT_EQ(mreg::setString(key, paudio::kDriverLibraryValue, library), mreg::kSuccess);
}

std::string testDriverPath() {
    return TRELMON_TEST_DRIVER;
}

std::string jackDriverPath() {
    return TRELMON_JACK_DRIVER;
}

TestDriverLibrary::TestDriverLibrary(const paudio::TestDriverConfig& config) {
    handle_ = dlopen(TRELMON_TEST_DRIVER, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        std::fprintf(stderr, "cannot load the test driver: %s\n", reason ? reason : "?");
        std::abort();
    }
    auto access = reinterpret_cast<paudio::TestDriverAccess>(dlsym(handle_, paudio::kTestDriverAccess));
    if (!access) std::abort();
    control_ = access();
    control_->configure(config);
}

TestDriverLibrary::~TestDriverLibrary() {
    dlclose(handle_);
}

}  // namespace testsupport
