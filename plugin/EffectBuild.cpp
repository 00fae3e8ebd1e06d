/*
 * Binds kPluginBuild to the effect build's description for this binary.
 */
#include "PluginBuild.h"

namespace trelmon {

const PluginBuild kPluginBuild = kEffectBuild;

}  // namespace trelmon
