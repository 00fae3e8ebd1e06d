/*
 * Adds a driver's key under the registry's driver list and keeps the test driver library open for
 * a test. registerAudioDriver stores the library path under a key named after the driver.
 * TestDriverLibrary loads the library and looks up its access function. It configures the control
 * that function returns, and unloads the library in its destructor, which leaves the control
 * pointer dangling afterwards.
 */
#include "TestDrivers.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "DriverHost.h"
#include "Registry.h"

namespace testsupport {

void registerAudioDriver(const std::string& name, const std::string& library) {
    trelmon::mreg::RegistryKey key;
    const std::string path = std::string(trelmon::paudio::kDriverListKey) + "\\" + name;
    ASSERT_EQ(trelmon::mreg::createKey(trelmon::mreg::RegistryKey::root(trelmon::mreg::Hive::LocalMachine), path, trelmon::mreg::Access::ReadWrite, key),
              trelmon::mreg::kSuccess);
    ASSERT_EQ(trelmon::mreg::setString(key, trelmon::paudio::kDriverLibraryValue, library), trelmon::mreg::kSuccess);
}

std::string testDriverPath() {
    return TRELMON_TEST_DRIVER;
}

std::string jackDriverPath() {
    return TRELMON_JACK_DRIVER;
}

TestDriverLibrary::TestDriverLibrary(const trelmon::paudio::TestDriverConfig& config) {
    // RTLD_NOW resolves every symbol at load, so a broken library fails here, and RTLD_LOCAL keeps
    // its symbols out of later lookups by other libraries.
    handle_ = dlopen(TRELMON_TEST_DRIVER, RTLD_NOW | RTLD_LOCAL);
    if (!handle_) {
        const char* reason = dlerror();
        std::fprintf(stderr, "cannot load the test driver: %s\n", reason ? reason : "?");
        std::abort();
    }
    auto access = reinterpret_cast<trelmon::paudio::TestDriverAccess>(dlsym(handle_, trelmon::paudio::kTestDriverAccess));
    // No object can do anything without the access function, so the whole program stops.
    if (!access) std::abort();
    control_ = access();
    control_->configure(config);
}

TestDriverLibrary::~TestDriverLibrary() {
    dlclose(handle_);
}

}  // namespace testsupport
