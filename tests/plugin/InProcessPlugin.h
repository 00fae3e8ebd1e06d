// A plug-in object built in the test's own process, with a registry folder of its own and a host
// that answers only the version request.
#pragma once

#include <cstring>
#include <memory>
#include <vector>

#include "CTrelmonv.h"
#include "TestSupport.h"
#include "TrelmonvEditor.h"

namespace plugintest {

inline VstIntPtr quietHost(AEffect*, VstInt32 opcode, VstInt32, VstIntPtr, void*, float) {
    return opcode == audioMasterVersion ? 2400 : 0;
}

template <typename Plugin = CTrelmonv>
struct InProcess {
    testsupport::ScopedRegistry registry;
    std::unique_ptr<Plugin> plugin = std::make_unique<Plugin>(&quietHost);

    Plugin& operator*() { return *plugin; }
    Plugin* operator->() { return plugin.get(); }
    TrelmonvEditor& editor() { return *plugin->trelmonvEditor(); }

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
