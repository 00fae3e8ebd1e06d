/*
 * Keeps one row per text id with its English, French and Japanese wording, plus one process-wide
 * language that setLanguage writes and text reads. languageFromEnvironment takes the first
 * non-empty variable among LC_ALL, LC_MESSAGES and LANG and hands it to languageOfLocale, which
 * looks only at the name's first two letters. text looks up the id's row and returns the column
 * for the language current at the time of the call. An id with no row gives an empty string.
 * Because the language is a single atomic value, it can be set and read from different threads
 * without a lock.
 */
#include "StringTable.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <string_view>

namespace trelmon::standalone {

namespace {

// One row of the table. The three texts are string literals, and text returns these pointers as
// they are, so a caller may keep them for the life of the program.
struct Entry {
    Text id;
    const char* english;
    const char* french;
    const char* japanese;
};

// Menu labels carry their access key after an underscore.
constexpr std::array kEntries = {
    Entry{Text::Circular, "Circular", "Circulaire", "円形"},
    Entry{Text::CircularRelative, "Circular relative", "Circulaire relatif", "円形（相対）"},
    Entry{Text::Linear, "Linear", "Linéaire", "直線"},
    Entry{Text::FileNotFound, "File not found.", "Fichier introuvable.", "ファイルが見つかりません。"},
    Entry{Text::InstrumentNotFound, "Instrument DLL not found.\nPlease try to reinstall the software.",
          "DLL de l'instrument introuvable.\nVeuillez réinstaller le logiciel.",
          "インストゥルメントの DLL が見つかりません。\nソフトウェアを再インストールしてください。"},
    Entry{Text::ErrorProtocol, "Error while initializing protocol", "Erreur à l'initialisation du protocole",
          "プロトコルの初期化中にエラーが発生しました"},
    Entry{Text::ErrorDriver, "Error while initializing driver", "Erreur à l'initialisation du pilote",
          "ドライバの初期化中にエラーが発生しました"},
    Entry{Text::Configuration, "Configuration", "Configuration", "設定"},
    Entry{Text::AudioProtocol, "Audio protocol:", "Protocole audio :", "オーディオ プロトコル:"},
    Entry{Text::AudioDriver, "Audio driver: ", "Pilote audio : ", "オーディオ ドライバ: "},
    Entry{Text::SampleRate, "Sample rate: ", "Fréquence d'échantillonnage : ", "サンプル レート: "},
    Entry{Text::KnobMode, "Knob control type: ", "Contrôle des boutons : ", "ノブの操作方法: "},
    Entry{Text::AudioLatency, "Audio latency: %d ms", "Latence audio : %d ms", "オーディオ レイテンシ: %d ms"},
    Entry{Text::MidiIn, "Midi in: ", "Midi : ", "MIDI入力:"},
    Entry{Text::Channel, "Chan: ", "Canal :", "CH:"},
    Entry{Text::Range, "Range: ", "Plage :", "範囲:"},
    Entry{Text::Octave, "Octave: ", "Oct. :", "オクターブ:"},
    Entry{Text::Out, "Out: ", "Sortie :", "出力:"},
    Entry{Text::In, "In:", "Entrée :", "入力:"},
    Entry{Text::UnsavedChanges, "This windows has some unsaved changes\nClose it anyway?",
          "Cette fenêtre contient des modifications non enregistrées\nLa fermer quand même ?",
          "このウィンドウには保存されていない変更があります\nそれでも閉じますか?"},
    Entry{Text::ErrorLatency, "Error setting latency", "Erreur au réglage de la latence",
          "レイテンシの設定中にエラーが発生しました"},
    Entry{Text::All, "All", "Tous", "すべて"},
    Entry{Text::ControlPanel, "Control Panel", "Panneau de configuration", "コントロール パネル"},
    Entry{Text::Ok, "OK", "OK", "OK"},
    Entry{Text::Yes, "_Yes", "_Oui", "はい(_Y)"},
    Entry{Text::No, "_No", "_Non", "いいえ(_N)"},
    Entry{Text::Panic, "Panic: all notes off", "Panique : toutes les notes coupées", "パニック: すべてのノートをオフ"},
    Entry{Text::MenuFile, "_File", "_Fichier", "ファイル(_F)"},
    Entry{Text::MenuNew, "_New", "_Nouveau", "新規(_N)"},
    Entry{Text::MenuOpen, "_Open...", "_Ouvrir...", "開く(_O)..."},
    Entry{Text::MenuSave, "_Save", "_Enregistrer", "保存(_S)"},
    Entry{Text::MenuSaveAs, "Save _As...", "Enregistrer _sous...", "名前を付けて保存(_A)..."},
    Entry{Text::MenuPreferences, "_Preferences", "_Préférences", "環境設定(_P)"},
    Entry{Text::MenuExit, "E_xit", "_Quitter", "終了(_X)"},
    Entry{Text::MenuHelp, "_Help", "_Aide", "ヘルプ(_H)"},
    Entry{Text::MenuAbout, "_About TrelmonV...", "À _propos de TrelmonV...", "TrelmonV について(_A)..."},
    Entry{Text::AboutLine, "Trelmon V Version 1.2", "Trelmon V Version 1.2", "Trelmon V バージョン 1.2"},
    Entry{Text::FileFilter, "Trelmon V Standalone Files (*.qovzol)", "Fichiers Trelmon V Standalone (*.qovzol)",
          "Trelmon V スタンドアロン ファイル (*.qovzol)"},
    Entry{Text::AllFiles, "All Files (*.*)", "Tous les fichiers (*.*)", "すべてのファイル (*.*)"},
    Entry{Text::DocumentDamaged, "This document is damaged and cannot be opened.",
          "Ce document est endommagé et ne peut pas être ouvert.", "このドキュメントは壊れているため開けません。"},
    Entry{Text::DocumentNotSaved, "The document could not be saved.", "Le document n'a pas pu être enregistré.",
          "ドキュメントを保存できませんでした。"},
    Entry{Text::Cancel, "_Cancel", "_Annuler", "キャンセル(_C)"},
    Entry{Text::OpenButton, "_Open", "_Ouvrir", "開く(_O)"},
    Entry{Text::SaveButton, "_Save", "_Enregistrer", "保存(_S)"},
};

// Atomic so that a language stored by setLanguage on one thread is seen by text on another. It
// stays English until setLanguage is called.
std::atomic<Language> gLanguage{Language::English};

}  // namespace

// Only the prefix counts, and it is case-sensitive. "fr_FR.UTF-8" and "fr" give French, and
// "ja_JP" gives Japanese. "C", "POSIX", "en_US", "FR_fr" and an empty name all give English.
Language languageOfLocale(const std::string& locale) {
    const std::string_view name(locale);
    if (name.starts_with("fr")) return Language::French;
    if (name.starts_with("ja")) return Language::Japanese;
    return Language::English;
}

Language languageFromEnvironment() {
    // The order in which the C library itself looks for the messages' locale.
    for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(variable);
        // An empty value counts as unset and the search goes on, so LC_ALL="" with
        // LANG="ja_JP.UTF-8" gives Japanese. The first non-empty variable decides even when it
        // names neither language, so LC_ALL="C" gives English whatever LANG holds.
        if (value && *value) return languageOfLocale(value);
    }
    return Language::English;
}

void setLanguage(Language language) {
    gLanguage.store(language);
}

Language language() {
    return gLanguage.load();
}

// A linear search, because the ids are not contiguous (102 to 134, then 200 onward) and so cannot
// index the array. The first row with a matching id wins. The language is loaded on each lookup,
// so a change affects only later calls. Text::Count, or any id without a row, falls out of the
// loop and gets "".
const char* text(Text id) {
    for (const Entry& entry : kEntries)
        if (entry.id == id) switch (gLanguage.load()) {
                case Language::French:
                    return entry.french;
                case Language::Japanese:
                    return entry.japanese;
                case Language::English:
                    return entry.english;
            }
    return "";
}

}  // namespace trelmon::standalone
