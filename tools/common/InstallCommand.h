// The command that installs this build, for the programs to name when they find no installation.
// The standalone program names it too, so it stands apart from the tools' other support, which
// builds the preset library in.
#pragma once

#include <string>

namespace trelmon::tools {

// "cmake --install <this build's folder>", with the script that builds and installs.
std::string installCommand();

// "install it with: <the command>", the line that follows a missing installation's reason.
std::string installAdvice();

}  // namespace trelmon::tools
