// A saved instrument window (".qovzol"): which instrument it holds, the window's MIDI routing and
// channel pairs, and the instrument's state. The file is a stream of fields, each right after the
// previous one: ints and floats in decimal followed by one space, strings and blocks as their
// length in decimal, one separator byte and the bytes. Line ends are never translated.
//
// Nothing in a document is trusted. A document is read whole and checked before its instrument
// is opened, so a damaged or truncated one opens nothing; a save goes to a temporary file that
// replaces the old document only once it is complete.
//
// The instrument window (the GUI, apart from this unit) plugs in through DocumentWindow: its
// title, its toolbar's settings, the save dialog, the recent-file list and the message boxes.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trelmon::standalone {

class Application;
class VstInstrument;

// The window's MIDI routing and channel pairs as a document keeps them: devices and channels by
// name, so that they still mean the same device after the device list changed.
struct WindowSettings {
    std::string midiInName;  // "none" for all inputs; empty when never chosen
    int channel = 0;         // 0 all channels, 1-16
    int octave = 0;          // -3 to +3
    int rangeFlag = 0;       // 0 off, -1 on
    int lowKey = 0;
    int highKey = 127;
    std::string outName;     // the output pair's first device channel; empty when never chosen
    std::string inName;      // the input pair's first device channel; empty when never chosen

    bool operator==(const WindowSettings&) const = default;
};

class StandaloneDocument {
public:
    static constexpr char kExtension[] = ".qovzol";
    static constexpr int kVersion = 1;
    static constexpr int kChunkKind = 0;
    static constexpr int kParameterKind = 1;
    static constexpr int kProgramNameBytes = 25;

    // What a document may hold. A document beyond these is refused, and none is written beyond
    // them, so every saved document opens again.
    static constexpr int kMaxNameBytes = 4096;
    static constexpr int kMaxChunkBytes = 16 << 20;
    static constexpr int kMaxParameters = 1 << 16;
    static constexpr std::size_t kMaxFileBytes = static_cast<std::size_t>(kMaxChunkBytes) + (1 << 20);

    int version = kVersion;  // read and ignored
    std::string instrumentName;
    WindowSettings settings;
    int kind = kChunkKind;  // another kind read from a file restores no state
    std::vector<char> chunk;                            // kind 0
    std::vector<float> parameters;                      // kind 1, in index order
    std::array<char, kProgramNameBytes> programName{};  // kind 1, always terminated

    // The document of a window: the instrument's chunk when it keeps its state in one, else
    // every parameter's value and the program name.
    static StandaloneDocument capture(VstInstrument& instrument, const std::string& instrumentName,
                                      const WindowSettings& settings);
    // Hands the state to the instrument: the chunk, or the values of at most its own number of
    // parameters and the program name. Another kind leaves the instrument's state as it is.
    void restoreState(VstInstrument& instrument) const;

    // The file's bytes; false when a field is beyond what a document may hold.
    bool encode(std::string& bytes) const;
    // Reads a whole file's bytes; false for a damaged or truncated document. Settings outside
    // their ranges are clamped: a channel other than 1-16 means all channels.
    static bool parse(std::string_view bytes, StandaloneDocument& document);
};

enum class DocumentError {
    FileNotFound,            // cannot be opened or read
    InstrumentNotInstalled,  // its instrument cannot be loaded
    Damaged,                 // not a whole document
    NotSaved,                // the save failed; the old document, if any, is unchanged
};

// The English text of the message for an error.
const char* documentErrorText(DocumentError error);

// What the document needs of its instrument window. The GUI's window implements it; everything
// else of opening and saving lives here.
class DocumentWindow {
public:
    virtual ~DocumentWindow() = default;
    // Also the window's title.
    virtual std::string instrumentName() const = 0;
    virtual void setInstrumentName(const std::string& name) = 0;
    virtual WindowSettings windowSettings() const = 0;
    // After a document was read and its state restored into the instrument of slot: the filters
    // and pairs go to the instrument and the toolbar; names that match no device leave their
    // default.
    virtual void applyWindowSettings(int slot, const WindowSettings& settings) = 0;
    // Empty until the window was saved or loaded.
    virtual std::string documentPath() const = 0;
    virtual void setDocumentPath(const std::string& path) = 0;
    // The save dialog (default extension ".qovzol"); false when cancelled.
    virtual bool chooseSavePath(std::string& path) = 0;
    virtual void addRecentFile(const std::string& path) = 0;
    // A message box with an error icon.
    virtual void showDocumentError(DocumentError error) = 0;
};

// Reads a file: FileNotFound when it cannot be opened or read, Damaged when it is not a whole
// document; true when the document was read.
bool readDocumentFile(const std::string& path, StandaloneDocument& document, DocumentError& error);
// Writes the document beside the path and renames it over the path (over the document that a link
// there names): false, and the document left as it was, when it may not be written or when any
// write, the flush, the close or the rename fails.
bool writeDocumentFile(const std::string& path, const StandaloneDocument& document);

// Opens the document at path for the window: checks it whole, opens a slot with its instrument,
// restores the state and applies the window's settings. The slot; -1 after the message was shown,
// with no slot left open.
int openDocumentFile(Application& application, DocumentWindow& window, const std::string& path);
// Save (chooseNewPath false: a path is asked for only when the window has none) and Save As.
// True when the document was written: the window keeps the path and the slot is no longer
// modified. On failure the message is shown and the slot stays modified.
bool saveDocument(Application& application, int slot, DocumentWindow& window, bool chooseNewPath);

}  // namespace trelmon::standalone
