// Documents of instrument windows: both kinds of state come back byte for byte, a damaged document
// opens nothing, hostile values are bounded, and a failed save says so, keeps the old document and
// leaves the window modified.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <bit>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "Application.h"
#include "HostInstallation.h"
#include "StandaloneDocument.h"
#include "VoicePatch.h"

namespace trelmon {

namespace {

using standalone::Application;
using standalone::DocumentError;
using standalone::VstInstrument;
using standalone::WindowSettings;
using standalonetest::recordOf;

// The window's side as the GUI gives it, recorded.
struct FakeWindow : standalone::DocumentWindow {
    std::string instrumentName() const override { return name; }
    void setInstrumentName(const std::string& value) override { name = value; }
    WindowSettings windowSettings() const override { return settings; }
    // Records the settings a document applies so tests can compare them with what was saved; the
    // int argument is ignored.
    void applyWindowSettings(int, const WindowSettings& value) override { applied = value; }
    std::string documentPath() const override { return path; }
    void setDocumentPath(const std::string& value) override { path = value; }
    // Stands in for the save dialog: an empty dialogAnswer gives false, as a cancelled dialog
    // does, with chosen left empty.
    bool chooseSavePath(std::string& chosen) override {
        chosen = dialogAnswer;
        return !dialogAnswer.empty();
    }
    void addRecentFile(const std::string& file) override { recent.push_back(file); }
    // Each error shown is appended, so a test checks both which errors appeared and how many.
    void showDocumentError(DocumentError error) override { errors.push_back(error); }

    std::string name;
    WindowSettings settings;
    std::optional<WindowSettings> applied;
    std::string path;
    std::string dialogAnswer;  // empty: the dialog is cancelled
    std::vector<std::string> recent;
    std::vector<DocumentError> errors;
};

// Members are built in declaration order, so the installation exists before the Application is
// constructed and is destroyed after it.
struct DocumentHost {
    std::string file(const std::string& name) const { return (folder.path() / name).string(); }
    std::string write(const std::string& name, const std::string& bytes) const {
        testsupport::writeFile(folder.path() / name, bytes);
        return file(name);
    }
    // Lists the file names directly inside the temporary folder, which shows whether a failed save
    // left an extra file behind.
    std::vector<std::string> folderEntries() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            names.push_back(entry.path().filename().string());
        return names;
    }

    standalonetest::HostInstallation installation;
    testsupport::TempFolder folder{"documents"};
    Application application;
};

// Builds the program name block as the tests expect it: the fixed prefix "25 ", then the name
// padded with zero bytes up to kProgramNameBytes; "Strings", for example, becomes those seven
// letters followed by zero bytes.
std::string programNameField(const std::string& name) {
    std::string field = name;
    field.resize(standalone::StandaloneDocument::kProgramNameBytes, '\0');
    return "25 " + field;
}

TEST(StandaloneDocument, AChunkDocumentComesBackByteForByte) {
    DocumentHost host;
    const int slot = host.application.openSlot("Trelmon V");
    ASSERT_GE(slot, 0);
    VstInstrument& instrument = *host.application.instrument(slot);
    std::vector<unsigned char> patch = testsupport::voicePatch().set(trelmon::ParamId::CoarseTuneFilter, 0.45f).bytes();
    ASSERT_EQ(instrument.setChunk(patch.data(), static_cast<int>(patch.size())), 0);
    // Marks the instrument modified so the save can be seen to clear the mark.
    instrument.setModified(true);

    FakeWindow window;
    window.name = "Trelmon V";
    window.settings = {"Keyboard", 3, -2, -1, 36, 96, "Out 1", "In 1"};
    // The window has no path yet, so the save asks the dialog even with false as the last
    // argument, and it takes this answer as its path and its first recent file.
    window.dialogAnswer = host.file("sound.qovzol");
    ASSERT_TRUE(standalone::saveDocument(host.application, slot, window, false));
    EXPECT_FALSE(instrument.isModified());
    EXPECT_EQ(window.path, window.dialogAnswer);
    EXPECT_EQ(window.recent, std::vector<std::string>{window.dialogAnswer});

    void* chunk = nullptr;
    const int size = instrument.getChunk(&chunk);
    ASSERT_EQ(size, 5272);
    const std::string saved = testsupport::readFile(window.path);
    // The layout traced: version 1, then each string as its length, a space and its bytes ("9
    // Trelmon V", "8 Keyboard", "5 Out 1", "4 In 1"). The numbers 3 -2 -1 36 96 sit between the
    // first two strings. Kind 0 marks a chunk, written as its size 5272, a space and the raw chunk
    // bytes.
    EXPECT_EQ(saved, "1 9 Trelmon V8 Keyboard3 -2 -1 36 96 5 Out 14 In 10 5272 " +
                         std::string(static_cast<const char*>(chunk), static_cast<std::size_t>(size)));

    FakeWindow reopened;
    // Opening takes a new slot rather than reusing the slot that wrote the file.
    const int second = standalone::openDocumentFile(host.application, reopened, window.path);
    ASSERT_GE(second, 0);
    EXPECT_NE(second, slot);
    EXPECT_TRUE(reopened.errors.empty());
    EXPECT_EQ(reopened.name, "Trelmon V");
    EXPECT_EQ(reopened.applied, window.settings);
    EXPECT_EQ(reopened.path, window.path);

    // The fake reports settings, not applied, when saved, so copying them across lets the second
    // save write what the document restored.
    reopened.settings = *reopened.applied;
    reopened.dialogAnswer = host.file("again.qovzol");
    // True forces the dialog even though the window has a path; the new file must equal the first
    // byte for byte.
    ASSERT_TRUE(standalone::saveDocument(host.application, second, reopened, true));
    EXPECT_EQ(testsupport::readFile(reopened.path), saved);
}

TEST(StandaloneDocument, AParameterDocumentKeepsSixDigitsAndComesBackByteForByte) {
    DocumentHost host;
    const int slot = host.application.openSlot("Recording Instrument");
    ASSERT_GE(slot, 0);
    VstInstrument& instrument = *host.application.instrument(slot);
    // The recording instrument must not use chunks, so its save takes the parameter kind.
    ASSERT_FALSE(instrument.usesChunks());
    const float values[] = {0.123456789f, 1.0f, 0.0f, 3.5e-7f};
    for (int i = 0; i < 4; ++i) instrument.setParameter(i, values[i]);
    instrument.setProgramName("Strings");

    FakeWindow window;
    window.name = "Recording Instrument";
    window.settings.midiInName = "none";
    window.path = host.file("params.qovzol");
    ASSERT_TRUE(standalone::saveDocument(host.application, slot, window, false));
    EXPECT_TRUE(window.recent.empty());  // the window's own path again
    const std::string saved = testsupport::readFile(window.path);
    // Kind 1 and count 4 precede the values. Each value keeps six significant digits, so
    // 0.123456789 becomes 0.123457 and 3.5e-7 becomes 3.5e-07; the program name block follows.
    EXPECT_EQ(saved, "1 20 Recording Instrument4 none0 0 0 0 127 0 0 1 4 0.123457 1 0 3.5e-07 " +
                         programNameField("Strings"));

    FakeWindow reopened;
    const int second = standalone::openDocumentFile(host.application, reopened, window.path);
    ASSERT_GE(second, 0);
    const recording::Recording& record = recordOf(*host.application.instrument(second));
    // The reopened instrument holds the rounded values, which is why a second save gives the same
    // bytes.
    EXPECT_EQ(record.parameters, (std::array<float, 4>{0.123457f, 1.0f, 0.0f, 3.5e-7f}));
    EXPECT_EQ(record.programName, "Strings");

    reopened.settings = *reopened.applied;
    // The reopened window carries the first file's path, so this save rewrites it without the
    // dialog.
    ASSERT_TRUE(standalone::saveDocument(host.application, second, reopened, false));
    EXPECT_EQ(testsupport::readFile(window.path), saved);
}

// Everything up to the kind: version, name, MIDI input, channel, octave, range, keys, pairs.
const std::string kTrelmonFields = "1 9 Trelmon V4 none0 0 0 0 127 0 0 ";

// One document that must not open: a label for the trace, the file's bytes and the single error
// the window must show.
struct RefusedCase {
    const char* what;
    std::string bytes;
    DocumentError error;
};

TEST(StandaloneDocument, ADamagedOrForeignDocumentOpensNothing) {
    const auto damaged = DocumentError::Damaged;
    const std::vector<RefusedCase> cases = {
        {"empty", "", damaged},
        {"only a version", "1 ", damaged},
        {"a version that is no number", "x 9 Trelmon V4 none0 0 0 0 127 0 0 0 0 ", damaged},
        {"a name longer than the file", "1 20 Trelmon V", damaged},
        {"a negative name length", "1 -9 Trelmon V4 none0 0 0 0 127 0 0 0 0 ", damaged},
        {"a name length beyond an int", "1 99999999999 Trelmon V4 none0 0 0 0 127 0 0 0 0 ", damaged},
        {"a name beyond the bound", "1 5000 " + std::string(5000, 'a') + "4 none0 0 0 0 127 0 0 0 0 ", damaged},
        {"a length without its separator", "1 9", damaged},
        {"a channel that is no number", "1 9 Trelmon V4 noneX 0 0 0 127 0 0 0 0 ", damaged},
        {"no kind", kTrelmonFields, damaged},
        {"a chunk shorter than its size", kTrelmonFields + "0 5272 abc", damaged},
        {"a negative chunk size", kTrelmonFields + "0 -1 ", damaged},
        {"a chunk size beyond the bound", kTrelmonFields + "0 16777217 abc", damaged},
        {"a negative parameter count", kTrelmonFields + "1 -1 " + programNameField(""), damaged},
        {"a parameter count beyond the bound", kTrelmonFields + "1 70000 0.5 " + programNameField(""), damaged},
        {"fewer values than the count", kTrelmonFields + "1 4 0.5 0.25 ", damaged},
        {"a value that is no number", kTrelmonFields + "1 2 0.5 nan " + programNameField(""), damaged},
        {"a value beyond a float", kTrelmonFields + "1 2 0.5 1e99 " + programNameField(""), damaged},
        {"no program name", kTrelmonFields + "1 1 0.5 ", damaged},
        {"a program name longer than its field", kTrelmonFields + "1 1 0.5 26 " + std::string(26, 'x'), damaged},
        {"a program name shorter than its size", kTrelmonFields + "1 1 0.5 25 abc", damaged},
        {"an instrument that is not installed", "1 13 Not Installed4 none0 0 0 0 127 0 0 2 ",
         DocumentError::InstrumentNotInstalled},
        {"an instrument named by a path", "1 12 ../Trelmon V4 none0 0 0 0 127 0 0 2 ",
         DocumentError::InstrumentNotInstalled},
    };
    DocumentHost host;
    for (const RefusedCase& c : cases) {
        SCOPED_TRACE(c.what);
        FakeWindow window;
        // Every case overwrites the same file, so each result depends only on that case's bytes.
        EXPECT_EQ(standalone::openDocumentFile(host.application, window, host.write("refused.qovzol", c.bytes)), -1);
        EXPECT_EQ(window.errors, std::vector<DocumentError>{c.error});
        EXPECT_FALSE(window.applied);
        // Slot 0 staying empty shows that no refused document left an instrument open.
        EXPECT_EQ(host.application.instrument(0), nullptr);
    }
    FakeWindow window;
    // A path with no file gives FileNotFound, not Damaged.
    EXPECT_EQ(standalone::openDocumentFile(host.application, window, host.file("absent.qovzol")), -1);
    EXPECT_EQ(window.errors, std::vector<DocumentError>{DocumentError::FileNotFound});
    EXPECT_STREQ(standalone::documentErrorText(DocumentError::FileNotFound), "File not found.");
}

TEST(StandaloneDocument, HostileValuesAreBoundedAndAnUnknownKindKeepsTheState) {
    DocumentHost host;
    // Channel 99, octave 9, range 5, keys -4 and 300; six values for four parameters; a program
    // name that fills its field without a terminating zero.
    const std::string fields = "1 20 Recording Instrument4 none99 9 5 -4 300 0 0 ";
    FakeWindow window;
    const int slot = standalone::openDocumentFile(
        host.application, window,
        host.write("hostile.qovzol", fields + "1 6 0.1 0.2 0.3 0.4 0.5 0.6 25 " + std::string(25, 'X')));
    ASSERT_GE(slot, 0);
    // Clamping traced: channel 99 becomes 0, octave 9 becomes 3, range 5 becomes -1, and keys -4
    // and 300 become 0 and 127; the empty pair names stay empty.
    EXPECT_EQ(window.applied, (WindowSettings{"none", 0, 3, -1, 0, 127, "", ""}));
    const recording::Recording& record = recordOf(*host.application.instrument(slot));
    // Six values are offered, but only kParameterCount sets are applied; the values beyond that
    // count are dropped.
    EXPECT_EQ(record.parameterSets, recording::kParameterCount);
    EXPECT_EQ(record.highestParameterSet, recording::kParameterCount - 1);
    // A 25-byte field with no zero byte keeps only its first 24 characters as the name.
    EXPECT_EQ(record.programName, std::string(24, 'X'));

    FakeWindow unknown;
    // Kind 7 is neither chunk nor parameters: the document still opens, but no parameter set is
    // applied.
    const int other = standalone::openDocumentFile(host.application, unknown,
                                                   host.write("unknown.qovzol", fields + "7 1 0.5 25 x"));
    ASSERT_GE(other, 0);
    EXPECT_EQ(recordOf(*host.application.instrument(other)).parameterSets, 0);
}

TEST(StandaloneDocument, AnEmptyChunkOpensAndLeavesTheInstrumentAsItStarted) {
    DocumentHost host;
    FakeWindow window;
    const int slot =
        standalone::openDocumentFile(host.application, window, host.write("empty.qovzol", kTrelmonFields + "0 0 "));
    ASSERT_GE(slot, 0);
    EXPECT_TRUE(window.errors.empty());
    // A fresh instance of the same instrument serves as the reference for the starting state.
    const int fresh = host.application.openSlot("Trelmon V");
    ASSERT_GE(fresh, 0);
    void* opened = nullptr;
    void* started = nullptr;
    const int size = host.application.instrument(slot)->getChunk(&opened);
    ASSERT_EQ(host.application.instrument(fresh)->getChunk(&started), size);
    // A zero-size chunk leaves the opened instrument's chunk identical to a fresh one's.
    EXPECT_EQ(std::memcmp(opened, started, static_cast<std::size_t>(size)), 0);
}

// The document read field by field from a C++ stream, as the format says (ints and floats with
// >>, a string or block as its length, one byte skipped and the bytes), within the bounds a
// document keeps: the oracle for numbers.
struct StreamRead {
    bool accepted = false;
    int version = 0;
    std::vector<float> values;
};

// Reads the same layout with operator>> as an independent oracle. The order is version, name, MIDI
// input name, five ints, the two pair names and the kind. Then comes either a chunk block, or a
// count, that many floats and the program name block.
StreamRead streamRead(const std::string& bytes) {
    using standalone::StandaloneDocument;
    std::istringstream in(bytes);
    // Reads a length and rejects it if negative or above maxSize. It then skips the one separator
    // byte and needs exactly that many bytes; a stream failure at any step refuses the document.
    const auto block = [&in](int maxSize) {
        int size = -1;
        if (!(in >> size) || size < 0 || size > maxSize) return false;
        in.get();
        std::string read(static_cast<std::size_t>(size), '\0');
        return static_cast<bool>(in.read(read.data(), size));
    };
    StreamRead read;
    int field = 0;
    int kind = 0;
    bool ok = (in >> read.version) && block(StandaloneDocument::kMaxNameBytes) && block(StandaloneDocument::kMaxNameBytes);
    // Channel, octave, range and the two keys are five plain ints.
    for (int i = 0; ok && i < 5; ++i) ok = static_cast<bool>(in >> field);
    ok = ok && block(StandaloneDocument::kMaxNameBytes) && block(StandaloneDocument::kMaxNameBytes) && (in >> kind);
    if (ok && kind == StandaloneDocument::kChunkKind) ok = block(StandaloneDocument::kMaxChunkBytes);
    if (ok && kind == StandaloneDocument::kParameterKind) {
        int count = -1;
        // The count is bounded by kMaxParameters before any value is read.
        ok = (in >> count) && count >= 0 && count <= StandaloneDocument::kMaxParameters;
        for (int i = 0; ok && i < count; ++i) {
            float value = 0.0f;
            // A value a float cannot hold, or a text that is no number, fails extraction, so such
            // documents count as refused.
            ok = static_cast<bool>(in >> value);
            read.values.push_back(value);
        }
        ok = ok && block(StandaloneDocument::kProgramNameBytes);
    }
    read.accepted = ok;
    return read;
}

// Every text of up to four characters from the alphabet, the empty one included.
std::vector<std::string> textsOf(const std::string& alphabet) {
    // Grows breadth first: each text in turn is extended by every letter. The loop stops at the
    // first four-letter text, by which point all of them have been added; five letters give
    // 1+5+25+125+625 = 781 texts.
    std::vector<std::string> texts{""};
    for (std::size_t i = 0; texts[i].size() < 4; ++i)
        for (const char c : alphabet) texts.push_back(texts[i] + c);
    return texts;
}

TEST(StandaloneDocument, NumbersAreReadAsAStreamReadsThem) {
    // A version and a parameter value of every short text, white space before numbers, and values
    // at the edges of an int and of a float.
    std::vector<std::pair<std::string, std::string>> cases;
    for (const std::string& text : textsOf("+-0x7")) cases.emplace_back(text, "0.5");
    for (const std::string& text : textsOf("+-.e07")) cases.emplace_back("1", text);
    // Leading white space of every kind, and the int edges: 2147483647 fits, while 2147483648 and
    // -2147483649 do not.
    for (const char* text : {" \t\n\v\f\r+7", "2147483647", "+2147483647", "2147483648", "-2147483648", "-2147483649"})
        cases.emplace_back(text, "0.5");
    // Values near the largest finite float and far below the smallest normal one, where stream and
    // parser must agree on both acceptance and exact result.
    for (const char* text : {"\t+.5", "+5e-1", "+7.e+1", "1e-50", "-1e-50", "+1e-46", "7.1e-46", "1e-40", "1e-99999999999",
                             "1e39", "3.4028235e38", "3.4028236e38", "-1e99999999999", "0.000001e-40", "100000e-50"})
        cases.emplace_back("1", text);

    for (const auto& [versionText, valueText] : cases) {
        SCOPED_TRACE("version \"" + versionText + "\", value \"" + valueText + "\"");
        const std::string bytes = versionText + " 20 Recording Instrument4 none0 0 0 0 127 0 0 1 1 " + valueText + " " +
                                  programNameField("");
        const StreamRead expected = streamRead(bytes);
        standalone::StandaloneDocument document;
        // Acceptance must match the oracle in every case; only accepted documents go on to compare
        // their numbers.
        ASSERT_EQ(standalone::StandaloneDocument::parse(bytes, document), expected.accepted);
        if (!expected.accepted) continue;
        EXPECT_EQ(document.version, expected.version);
        ASSERT_EQ(document.parameters.size(), expected.values.size());
        for (std::size_t i = 0; i < expected.values.size(); ++i)
            EXPECT_EQ(std::bit_cast<std::uint32_t>(document.parameters[i]), std::bit_cast<std::uint32_t>(expected.values[i]));
    }
}

// A file-size limit below the document's size: the write comes up short.
class FileSizeLimit {
public:
    // SIGXFSZ is ignored first, so that writing past the limit makes the write come up short
    // instead of ending the process; the previous handler is kept for the destructor.
    explicit FileSizeLimit(rlim_t bytes) : previousHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous_);
        rlimit limited = previous_;
        // Only the soft limit changes; a process may lower it and raise it again up to the hard
        // limit.
        limited.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limited);
    }
    // Restores the limit and then the handler, so the block in the test bounds exactly the one
    // save.
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &previous_);
        std::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous_{};
    void (*previousHandler_)(int);
};

TEST(StandaloneDocument, AFailedSaveSaysSoKeepsTheOldDocumentAndTheModifiedMark) {
    DocumentHost host;
    const int slot = host.application.openSlot("Trelmon V");
    ASSERT_GE(slot, 0);
    VstInstrument& instrument = *host.application.instrument(slot);
    FakeWindow window;
    window.name = "Trelmon V";
    window.dialogAnswer = host.file("kept.qovzol");
    // A first successful save creates the file whose content must survive the failed save.
    ASSERT_TRUE(standalone::saveDocument(host.application, slot, window, false));
    const std::string old = testsupport::readFile(window.path);

    window.settings.channel = 5;
    instrument.setModified(true);
    {
        // The limit lasts only for this block; the later saves and reads run under the previous
        // limit.
        FileSizeLimit limit(1000);
        EXPECT_FALSE(standalone::saveDocument(host.application, slot, window, false));
    }
    EXPECT_EQ(window.errors, std::vector<DocumentError>{DocumentError::NotSaved});
    EXPECT_TRUE(instrument.isModified());
    EXPECT_EQ(testsupport::readFile(window.path), old);
    // Only the original file remains, so the failed save left no partial or extra file in the
    // folder.
    EXPECT_EQ(host.folderEntries(), std::vector<std::string>{"kept.qovzol"});

    // A folder that is not there, and a dialog cancelled: the window keeps its path.
    window.dialogAnswer = host.file("missing/new.qovzol");
    // A dialog answer inside a folder that does not exist fails with NotSaved.
    EXPECT_FALSE(standalone::saveDocument(host.application, slot, window, true));
    window.dialogAnswer.clear();
    // After both calls the errors hold two NotSaved, one from the first failed save and one from
    // the missing folder, so the cancelled dialog added none.
    EXPECT_FALSE(standalone::saveDocument(host.application, slot, window, true));
    EXPECT_EQ(window.errors, (std::vector<DocumentError>{DocumentError::NotSaved, DocumentError::NotSaved}));
    EXPECT_EQ(window.path, host.file("kept.qovzol"));
    // Neither failure recorded a recent file; the one entry comes from the first save.
    EXPECT_EQ(window.recent.size(), 1u);
    EXPECT_TRUE(instrument.isModified());
}

}  // namespace

}  // namespace trelmon
