/*
 * Binds kPluginBuild to the instrument build's description for this binary.
 */
#include "PluginBuild.h"

namespace trelmon {

const PluginBuild kPluginBuild = kInstrumentBuild;

}  // namespace trelmon
