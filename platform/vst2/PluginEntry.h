// The plug-in side of loading: the library's exported entry points call the plug-in's
// createEffectInstance, which each plug-in library supplies.
#pragma once

#include "VstAbi.h"

namespace trelmon { class AudioEffect; }

// Creates the plug-in object for a host, or answers none.
trelmon::AudioEffect* createEffectInstance(audioMasterCallback audioMaster);
