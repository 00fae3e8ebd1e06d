#include "PluginBuild.h"

const PluginBuild kPluginBuild = kEffectBuild;
