// The fixed names of the preset store: registry key, installation error message, bank-file type,
// folder and file names and the product tag that opens every record file.
#pragma once

#include <string>

namespace trelmon {

class PresetStoreConfig {
public:
    // Every text empty, then the work folder, the product tag and the fixed store names. The
    // first text is not kept.
    PresetStoreConfig(const char* firstText, const char* productTag);

    void setRegistryKeyAndMessage(const char* key, const char* message);
    void setBankFileType(const char* extension, const char* filter);

    std::string registryKey() const { return registryKey_; }
    std::string installErrorMessage() const { return installErrorMessage_; }
    std::string workFolder() const { return workFolder_; }
    std::string bankFileExtension() const { return bankFileExtension_; }
    std::string bankFileFilter() const { return bankFileFilter_; }
    std::string storeRoot() const { return storeRoot_; }
    std::string controlMidiPath() const { return controlMidiPath_; }
    std::string separator() const { return separator_; }
    std::string cacheFileName() const { return cacheFileName_; }
    std::string sessionFileName() const { return sessionFileName_; }
    std::string runningPrefix() const { return runningPrefix_; }
    std::string modifiedPrefix() const { return modifiedPrefix_; }
    std::string productTag() const { return productTag_; }

    // The instrument's configuration, built once per process with the plug-in's values. The shared
    // preset tree uses it for its whole life; it is never freed before the process ends, and it is
    // one object, so nothing leaks per instance.
    static const PresetStoreConfig& processWide();

private:
    std::string registryKey_;
    std::string installErrorMessage_;
    std::string workFolder_;
    std::string bankFileExtension_;
    std::string bankFileFilter_;
    std::string storeRoot_;
    std::string controlMidiPath_;
    std::string separator_;
    std::string cacheFileName_;
    std::string sessionFileName_;
    std::string runningPrefix_;
    std::string modifiedPrefix_;
    std::string productTag_;
};

}  // namespace trelmon
