#include "PluginEntry.h"

#include "AudioEffect.h"

namespace {

AEffect* createForHost(audioMasterCallback audioMaster) {
    if (!audioMaster) return nullptr;
    // A host that does not answer the version request gets no effect.
    if (!audioMaster(nullptr, audioMasterVersion, 0, 0, nullptr, 0.0f)) return nullptr;
    trelmon::AudioEffect* effect = createEffectInstance(audioMaster);
    return effect ? effect->getAeffect() : nullptr;
}

}  // namespace

extern "C" {

__attribute__((visibility("default"))) AEffect* VSTPluginMain(audioMasterCallback audioMaster) {
    return createForHost(audioMaster);
}

// The historical entry name. g++ will not define a function called main that does not return
// int, so the symbol gets its name through an assembler label.
__attribute__((visibility("default"))) AEffect* trelmonLegacyMain(audioMasterCallback audioMaster) __asm__("main");
AEffect* trelmonLegacyMain(audioMasterCallback audioMaster) {
    return createForHost(audioMaster);
}

}  // extern "C"
