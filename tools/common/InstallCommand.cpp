/*
 * Builds the install hint the tools print, splicing this build's folder in by string-literal
 * concatenation at compile time.
 */
#include "InstallCommand.h"

namespace trelmon::tools {

std::string installCommand() {
    return "cmake --install \"" TRELMON_TOOLS_BUILD_DIR "\" (or ./scripts/run-main.sh, which builds and installs)";
}

std::string installAdvice() {
    return "install it with: " + installCommand();
}

}  // namespace trelmon::tools
