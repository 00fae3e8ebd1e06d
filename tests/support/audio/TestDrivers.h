// The driver libraries in tests: entries in the registry's driver list, and the test driver's
// control.
#pragma once

#include <string>

#include "TestDriver.h"

namespace testsupport {

// Lists a driver in the registry in force (a ScopedRegistry's), as the install step does.
void registerAudioDriver(const std::string& name, const std::string& library);

// The built test driver library and the JACK driver library.
std::string testDriverPath();
std::string jackDriverPath();

// Keeps the test driver library loaded for as long as it lives and reaches its control; the
// configuration given applies to the next driver object the library makes.
class TestDriverLibrary {
public:
    explicit TestDriverLibrary(const trelmon::paudio::TestDriverConfig& config = {});
    ~TestDriverLibrary();
    TestDriverLibrary(const TestDriverLibrary&) = delete;
    TestDriverLibrary& operator=(const TestDriverLibrary&) = delete;

    trelmon::paudio::TestDriverControl& control() { return *control_; }
    trelmon::paudio::TestDriverControl* operator->() { return control_; }

private:
    void* handle_ = nullptr;
    trelmon::paudio::TestDriverControl* control_ = nullptr;
};

}  // namespace testsupport
