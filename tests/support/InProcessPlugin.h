// A plug-in instance built in the test's own process (for tests that link the plug-in core),
// driven through the project's VST 2 host like a loaded library.
#pragma once

#include <memory>

#include "AudioEffect.h"
#include "CTrelmonv.h"
#include "PluginEntry.h"
#include "VstHost.h"

namespace testsupport {

// What the library's exported entry does, for the plug-in linked into this process.
inline AEffect* inProcessEntry(audioMasterCallback audioMaster) {
    if (!audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)) return nullptr;
    AudioEffect* effect = createEffectInstance(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}

inline std::unique_ptr<vsthost::HostedPlugin> createInProcess(vsthost::HostOptions options = {}) {
    return vsthost::HostedPlugin::create(&inProcessEntry, std::move(options));
}

inline CTrelmonv& pluginObject(vsthost::HostedPlugin& host) {
    return *static_cast<CTrelmonv*>(static_cast<AudioEffect*>(host.effect()->object));
}

}  // namespace testsupport
