// The installed instrument as the tools meet it. The tools live in the build folder, not in an
// installation: the preset library built into them finds the support library in the installation
// folder that the registry names, and when the instrument refuses to start for want of an
// installation they say where they looked and how to install, after the instrument's own words.
#pragma once

#include <string>

#include "InstallCommand.h"

namespace trelmon::tools {

// The support library of the installation, for the preset library built into this tool; this
// build's own while the registry names no installation.
void useInstalledSupportLibrary();

// Empty when the registry names an existing installation folder; otherwise what is missing,
// naming the registry folder looked in.
std::string installationProblem();

// Tells on standard error why the instrument refused to start as far as the installation shows,
// and the command that installs.
void explainRefusal(const char* tool);

}  // namespace trelmon::tools
