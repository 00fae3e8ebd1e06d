// A plug-in instance built in the test's own process (for tests that link the plug-in core),
// driven through the project's VST 2 host like a loaded library.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "AudioEffect.h"
#include "CTrelmonv.h"
#include "PluginEntry.h"
#include "TestSupport.h"
#include "TrelmonvEditor.h"
#include "VstHost.h"

namespace testsupport {

// What the library's exported entry does, for the plug-in linked into this process.
inline AEffect* inProcessEntry(audioMasterCallback audioMaster) {
    if (!audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)) return nullptr;
    trelmon::AudioEffect* effect = createEffectInstance(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}

inline std::unique_ptr<trelmon::vsthost::HostedPlugin> createInProcess(trelmon::vsthost::HostOptions options = {}) {
    return trelmon::vsthost::HostedPlugin::create(&inProcessEntry, std::move(options));
}

inline trelmon::CTrelmonv& pluginObject(trelmon::vsthost::HostedPlugin& host) {
    return *static_cast<trelmon::CTrelmonv*>(static_cast<trelmon::AudioEffect*>(host.effect()->object));
}

}  // namespace testsupport

namespace plugintest {

inline VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

// A plug-in object built directly, in a test installation of its own (registry, support library
// and the small preset store) and with a host that answers only the version request.
template <typename Plugin = trelmon::CTrelmonv>
struct InProcess {
    testsupport::ScopedRegistry registry;
    std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>(&quietHost);

    Plugin& operator*() { return *plugin; }
    Plugin* operator->() { return plugin.get(); }
    trelmon::TrelmonvEditor& editor() { return *plugin->trelmonvEditor(); }

    std::vector<unsigned char> chunk() {
        void* data = nullptr;
        const VstInt32 size = plugin->getChunk(&data, false);
        const auto* bytes = static_cast<const unsigned char*>(data);
        return std::vector<unsigned char>(bytes, bytes + size);
    }
    VstInt32 restore(std::vector<unsigned char> bytes) {
        return plugin->setChunk(bytes.data(), static_cast<VstInt32>(bytes.size()), false);
    }
};

}  // namespace plugintest
