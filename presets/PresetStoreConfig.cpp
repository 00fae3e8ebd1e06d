#include "PresetStoreConfig.h"

#include "StoreLock.h"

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

namespace {

// The process-wide configuration goes with the library, when it is unloaded or the process ends,
// unless the process ends with instances still open (a host that calls exit() without closing
// them): their trees, and their threads until these are stopped, use it to the very end.
struct ProcessWideConfig {
    const PresetStoreConfig* config = nullptr;
    ~ProcessWideConfig() {
        if (!presets::processEnding()) delete config;
    }
};
ProcessWideConfig gProcessWide;

}  // namespace

const PresetStoreConfig& PresetStoreConfig::processWide() {
    static const PresetStoreConfig* const config = gProcessWide.config = [] {
        auto* made = new PresetStoreConfig("trelmonv", "TRELMON");
        made->setRegistryKeyAndMessage("Software\\Mervane\\trelmon v", "Your TRELMON V is not correcty installed");
        made->setBankFileType(".zolbank", "Trelmonv Preset File (*.zolbank)|*.zolbank||");
        return made;
    }();
    return *config;
}

}  // namespace trelmon
