#include "PresetStoreConfig.h"

namespace trelmon {

PresetStoreConfig::PresetStoreConfig(const char* /*firstText*/, const char* productTag)
    : workFolder_("."),
      storeRoot_("save"),
      controlMidiPath_("save\\controlMidi"),
      separator_("\\"),
      cacheFileName_("ambt.dat"),
      sessionFileName_("session.dat"),
      runningPrefix_("running"),
      modifiedPrefix_("modified"),
      productTag_(productTag ? productTag : "") {}

void PresetStoreConfig::setRegistryKeyAndMessage(const char* key, const char* message) {
    registryKey_ = key ? key : "";
    installErrorMessage_ = message ? message : "";
}

void PresetStoreConfig::setBankFileType(const char* extension, const char* filter) {
    bankFileExtension_ = extension ? extension : "";
    bankFileFilter_ = filter ? filter : "";
}

// Never destroyed: a thread of an instance still open when the process ends (a host that calls
// exit() without closing it) reads it until the thread is stopped, and the tree of such an
// instance refers to it.
const PresetStoreConfig& PresetStoreConfig::processWide() {
    static const PresetStoreConfig* const config = [] {
        auto* made = new PresetStoreConfig("trelmonv", "TRELMON");
        made->setRegistryKeyAndMessage("Software\\Mervane\\trelmon v", "Your TRELMON V is not correcty installed");
        made->setBankFileType(".zolbank", "Trelmonv Preset File (*.zolbank)|*.zolbank||");
        return made;
    }();
    return *config;
}

}  // namespace trelmon
