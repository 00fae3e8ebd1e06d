#include "PluginBuild.h"

const PluginBuild kPluginBuild = kInstrumentBuild;
