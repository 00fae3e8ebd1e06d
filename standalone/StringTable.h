// The host's texts in English, French and Japanese. The language is chosen once from the user's
// locale settings (LC_ALL, then LC_MESSAGES, then LANG, the first one set deciding), read from the
// environment: the process's locale is never changed, because the instruments share the process.
#pragma once

#include <string>

namespace trelmon::standalone {

// The numbers are the resource ids that the texts have always had; the rest follow them.
enum class Text : int {
    Circular = 102,
    CircularRelative = 103,
    Linear = 104,
    FileNotFound = 105,
    InstrumentNotFound = 106,
    ErrorProtocol = 109,
    ErrorDriver = 110,
    Configuration = 111,
    AudioProtocol = 112,
    AudioDriver = 113,
    SampleRate = 114,
    KnobMode = 115,
    AudioLatency = 116,
    MidiIn = 117,
    Channel = 118,
    Range = 119,
    Octave = 120,
    Out = 121,
    In = 124,
    UnsavedChanges = 131,
    ErrorLatency = 134,

    All = 200,
    ControlPanel,
    Ok,
    Yes,
    No,
    Panic,
    MenuFile,
    MenuNew,
    MenuOpen,
    MenuSave,
    MenuSaveAs,
    MenuPreferences,
    MenuExit,
    MenuHelp,
    MenuAbout,
    AboutLine,
    FileFilter,
    AllFiles,
    DocumentDamaged,
    DocumentNotSaved,
    Cancel,
    OpenButton,
    SaveButton,
    Count
};

enum class Language { English, French, Japanese };

// The language of a locale name such as "fr_FR.UTF-8"; English for every other name.
Language languageOfLocale(const std::string& locale);
// The language that the environment's locale settings choose.
Language languageFromEnvironment();

void setLanguage(Language language);
Language language();
// The text in the chosen language (English until one is set).
const char* text(Text id);

}  // namespace trelmon::standalone
