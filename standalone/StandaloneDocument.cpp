#include "StandaloneDocument.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "Application.h"
#include "HostError.h"
#include "VstInstrument.h"

namespace trelmon::standalone {

namespace {

constexpr int kLowestOctave = -3;
constexpr int kHighestOctave = 3;
constexpr int kHighestKey = 127;
constexpr int kHighestChannel = 16;
constexpr int kRangeOn = -1;

// The writer's side of the four field kinds.
class FieldWriter {
public:
    explicit FieldWriter(std::string& out) : out_(out) {}

    void putInt(long long value) {
        out_ += std::to_string(value);
        out_ += ' ';
    }
    // Six significant digits and the exponent form when shorter, as a default-formatted stream
    // writes them. A value that is no number would make the document unreadable: it is kept as 0.
    void putFloat(float value) {
        char text[32];
        const double finite = std::isfinite(value) ? static_cast<double>(value) : 0.0;
        const auto result = std::to_chars(text, text + sizeof text, finite, std::chars_format::general, 6);
        out_.append(text, result.ptr);
        out_ += ' ';
    }
    void putBytes(const char* data, std::size_t size) {
        putInt(static_cast<long long>(size));
        out_.append(data, size);
    }

private:
    std::string& out_;
};

// The reader's side: every read checks what is left, so a truncated field fails where it ends.
class FieldReader {
public:
    explicit FieldReader(std::string_view bytes) : bytes_(bytes) {}

    bool readInt(int& value) {
        const char* begin = numberStart(false);
        const auto result = std::from_chars(begin, bytes_.data() + bytes_.size(), value);
        if (result.ec != std::errc()) return false;
        position_ = static_cast<std::size_t>(result.ptr - bytes_.data());
        return true;
    }
    // A value too small for a float reads as a zero of its sign, as a stream reads it; one too
    // large for a float, or no number at all, fails.
    bool readFloat(float& value) {
        const char* begin = numberStart(true);
        const char* end = bytes_.data() + bytes_.size();
        auto result = std::from_chars(begin, end, value, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range && belowOne(begin, result.ptr))
            value = *begin == '-' ? -0.0f : 0.0f;
        else if (result.ec != std::errc() || !std::isfinite(value))
            return false;
        position_ = static_cast<std::size_t>(result.ptr - bytes_.data());
        return true;
    }
    // The size, which must lie within [0, maxSize]; then one separator byte, whatever it is.
    bool readSize(int& size, int maxSize) {
        if (!readInt(size) || size < 0 || size > maxSize || position_ >= bytes_.size()) return false;
        ++position_;
        return true;
    }
    // Nothing for a size of 0: an empty field has no memory to copy into.
    bool readBytes(int size, char* out) {
        const auto count = static_cast<std::size_t>(size);
        if (count == 0) return true;
        if (bytes_.size() - position_ < count) return false;
        std::memcpy(out, bytes_.data() + position_, count);
        position_ += count;
        return true;
    }
    bool readString(std::string& value, int maxSize) {
        int size = 0;
        if (!readSize(size, maxSize)) return false;
        value.resize(static_cast<std::size_t>(size));
        return readBytes(size, value.data());
    }

private:
    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Where a number starts as a stream reads it: after white space (space, tab, line feed,
    // vertical tab, form feed, carriage return), and after a '+' that a digit follows (in a float,
    // also a decimal point), since from_chars takes no '+'. A '+' before anything else stays, and
    // the number fails as it does in a stream.
    const char* numberStart(bool isFloat) {
        while (position_ < bytes_.size() && (bytes_[position_] == ' ' || (bytes_[position_] >= '\t' && bytes_[position_] <= '\r')))
            ++position_;
        const char* begin = bytes_.data() + position_;
        const std::size_t left = bytes_.size() - position_;
        if (left >= 2 && begin[0] == '+' && (isDigit(begin[1]) || (isFloat && begin[1] == '.'))) ++begin;
        return begin;
    }

    // Whether the decimal number in [begin, end), which lies outside a float's range, is below one
    // in magnitude: its first significant digit lies right of the decimal point once the exponent
    // is applied.
    static bool belowOne(const char* begin, const char* end) {
        const char* c = begin;
        if (c < end && *c == '-') ++c;
        long long position = 0;  // of the first significant digit: 0 for the units, -1 for tenths
        bool significant = false;
        bool afterPoint = false;
        for (; c < end && (isDigit(*c) || *c == '.'); ++c) {
            if (*c == '.') {
                afterPoint = true;
            } else if (!significant) {
                if (*c != '0') significant = true;
                if (afterPoint) --position;
            } else if (!afterPoint) {
                ++position;
            }
        }
        if (c < end && (*c == 'e' || *c == 'E')) {
            ++c;
            const bool negative = c < end && *c == '-';
            if (c < end && (*c == '-' || *c == '+')) ++c;
            long long exponent = 0;
            for (; c < end && isDigit(*c); ++c) exponent = std::min(exponent * 10 + (*c - '0'), 1LL << 40);
            position += negative ? -exponent : exponent;
        }
        return position < 0;
    }

    std::string_view bytes_;
    std::size_t position_ = 0;
};

bool fitsDocument(const std::string& name) {
    return name.size() <= static_cast<std::size_t>(StandaloneDocument::kMaxNameBytes);
}

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

std::atomic<unsigned> gTemporaryCounter{0};

// A name beside the document that fits however long the document's own name is.
std::string temporaryPathBeside(const std::string& path) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    const std::string name = ".trelmon-document-" + std::to_string(::getpid()) + "-" +
                             std::to_string(gTemporaryCounter.fetch_add(1)) + ".tmp";
    return folder.empty() ? name : (folder / name).string();
}

bool writeAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t written = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) return false;
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

StandaloneDocument StandaloneDocument::capture(VstInstrument& instrument, const std::string& instrumentName,
                                               const WindowSettings& settings) {
    StandaloneDocument document;
    document.instrumentName = instrumentName;
    document.settings = settings;
    if (instrument.usesChunks()) {
        document.kind = kChunkKind;
        void* data = nullptr;
        const int size = instrument.getChunk(&data);
        if (size > 0) document.chunk.assign(static_cast<const char*>(data), static_cast<const char*>(data) + size);
        return document;
    }
    document.kind = kParameterKind;
    const int count = std::max(instrument.getNumParams(), 0);
    document.parameters.resize(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) document.parameters[static_cast<std::size_t>(i)] = instrument.getParameter(i);
    char name[VstInstrument::kProgramNameBytes] = {};
    instrument.getProgramName(name);
    std::copy_n(name, kProgramNameBytes, document.programName.begin());
    return document;
}

void StandaloneDocument::restoreState(VstInstrument& instrument) const {
    if (kind == kChunkKind) {
        // The instrument gets a copy of its own: the document stays as it was read.
        if (chunk.empty()) return;
        std::vector<char> copy = chunk;
        instrument.setChunk(copy.data(), static_cast<int>(copy.size()));
    } else if (kind == kParameterKind) {
        const std::size_t count =
            std::min(parameters.size(), static_cast<std::size_t>(std::max(instrument.getNumParams(), 0)));
        for (std::size_t i = 0; i < count; ++i) instrument.setParameter(static_cast<int>(i), parameters[i]);
        instrument.setProgramName(programName.data());
    }
}

bool StandaloneDocument::encode(std::string& bytes) const {
    if (!fitsDocument(instrumentName) || !fitsDocument(settings.midiInName) || !fitsDocument(settings.outName) ||
        !fitsDocument(settings.inName) || chunk.size() > static_cast<std::size_t>(kMaxChunkBytes) ||
        parameters.size() > static_cast<std::size_t>(kMaxParameters))
        return false;
    bytes.clear();
    FieldWriter out(bytes);
    out.putInt(version);
    out.putBytes(instrumentName.data(), instrumentName.size());
    out.putBytes(settings.midiInName.data(), settings.midiInName.size());
    out.putInt(settings.channel);
    out.putInt(settings.octave);
    out.putInt(settings.rangeFlag);
    out.putInt(settings.lowKey);
    out.putInt(settings.highKey);
    out.putBytes(settings.outName.data(), settings.outName.size());
    out.putBytes(settings.inName.data(), settings.inName.size());
    out.putInt(kind);
    if (kind == kChunkKind) {
        out.putBytes(chunk.data(), chunk.size());
    } else if (kind == kParameterKind) {
        out.putInt(static_cast<long long>(parameters.size()));
        for (const float value : parameters) out.putFloat(value);
        out.putBytes(programName.data(), programName.size());
    }
    return bytes.size() <= kMaxFileBytes;
}

bool StandaloneDocument::parse(std::string_view bytes, StandaloneDocument& document) {
    StandaloneDocument read;
    FieldReader in(bytes);
    WindowSettings& settings = read.settings;
    if (!in.readInt(read.version) || !in.readString(read.instrumentName, kMaxNameBytes) ||
        !in.readString(settings.midiInName, kMaxNameBytes) || !in.readInt(settings.channel) ||
        !in.readInt(settings.octave) || !in.readInt(settings.rangeFlag) || !in.readInt(settings.lowKey) ||
        !in.readInt(settings.highKey) || !in.readString(settings.outName, kMaxNameBytes) ||
        !in.readString(settings.inName, kMaxNameBytes) || !in.readInt(read.kind))
        return false;

    if (read.kind == kChunkKind) {
        int size = 0;
        if (!in.readSize(size, kMaxChunkBytes)) return false;
        read.chunk.resize(static_cast<std::size_t>(size));
        if (!in.readBytes(size, read.chunk.data())) return false;
    } else if (read.kind == kParameterKind) {
        int count = 0;
        if (!in.readInt(count) || count < 0 || count > kMaxParameters) return false;
        read.parameters.resize(static_cast<std::size_t>(count));
        for (float& value : read.parameters)
            if (!in.readFloat(value)) return false;
        // Fewer bytes than the field's 25 are taken as they are; the name always ends within it.
        int size = 0;
        if (!in.readSize(size, kProgramNameBytes) || !in.readBytes(size, read.programName.data())) return false;
        read.programName.back() = 0;
    }

    // The toolbar's ranges; a channel the filter cannot match would silence the window.
    if (settings.channel < 0 || settings.channel > kHighestChannel) settings.channel = 0;
    settings.octave = std::clamp(settings.octave, kLowestOctave, kHighestOctave);
    if (settings.rangeFlag != 0) settings.rangeFlag = kRangeOn;
    settings.lowKey = std::clamp(settings.lowKey, 0, kHighestKey);
    settings.highKey = std::clamp(settings.highKey, 0, kHighestKey);
    document = std::move(read);
    return true;
}

const char* documentErrorText(DocumentError error) {
    switch (error) {
        case DocumentError::FileNotFound:
            return "File not found.";
        case DocumentError::InstrumentNotInstalled:
            return "Instrument DLL not found.\nPlease try to reinstall the software.";
        case DocumentError::Damaged:
            return "This document is damaged and cannot be opened.";
        case DocumentError::NotSaved:
            return "The document could not be saved.";
    }
    return "";
}

bool readDocumentFile(const std::string& path, StandaloneDocument& document, DocumentError& error) {
    const std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        error = DocumentError::FileNotFound;
        return false;
    }
    std::string bytes;
    char buffer[1 << 16];
    while (const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get())) {
        bytes.append(buffer, got);
        if (bytes.size() > StandaloneDocument::kMaxFileBytes) {
            error = DocumentError::Damaged;
            return false;
        }
    }
    if (std::ferror(file.get())) {
        error = DocumentError::FileNotFound;
        return false;
    }
    if (!StandaloneDocument::parse(bytes, document)) {
        error = DocumentError::Damaged;
        return false;
    }
    return true;
}

bool writeDocumentFile(const std::string& path, const StandaloneDocument& document) {
    std::string bytes;
    if (!document.encode(bytes)) return false;
    // A link to a document replaces the document it names, not the link.
    std::error_code ec;
    std::string target = path;
    if (std::filesystem::is_symlink(std::filesystem::symlink_status(path, ec))) {
        target = std::filesystem::canonical(path, ec).string();
        if (ec) return false;
    }
    // A document replaced keeps who may read it, and one that may not be written is not replaced.
    struct stat old {};
    const bool replacing = ::stat(target.c_str(), &old) == 0;
    if (replacing && ::access(target.c_str(), W_OK) != 0) return false;

    const std::string temporary = temporaryPathBeside(target);
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool written = (!replacing || ::fchmod(fd, old.st_mode & 07777) == 0) && writeAll(fd, bytes) && ::fsync(fd) == 0;
    written = ::close(fd) == 0 && written;
    if (!written || ::rename(temporary.c_str(), target.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    return true;
}

int openDocumentFile(Application& application, DocumentWindow& window, const std::string& path) {
    StandaloneDocument document;
    DocumentError error = DocumentError::Damaged;
    if (!readDocumentFile(path, document, error)) {
        window.showDocumentError(error);
        return -1;
    }
    window.setInstrumentName(document.instrumentName);
    const int slot = application.openSlot(document.instrumentName);
    if (slot < 0) {
        window.showDocumentError(slot == errPluginLoadFailed ? DocumentError::InstrumentNotInstalled
                                                             : DocumentError::FileNotFound);
        return -1;
    }
    // The instrument exists with its start-up state while the document's state is handed over.
    document.restoreState(*application.instrument(slot));
    window.applyWindowSettings(slot, document.settings);
    window.setDocumentPath(path);
    return slot;
}

bool saveDocument(Application& application, int slot, DocumentWindow& window, bool chooseNewPath) {
    VstInstrument* instrument = application.instrument(slot);
    if (!instrument) return false;
    std::string path = window.documentPath();
    const bool newPath = chooseNewPath || path.empty();
    if (newPath && !window.chooseSavePath(path)) return false;
    if (path.empty()) return false;
    const StandaloneDocument document =
        StandaloneDocument::capture(*instrument, window.instrumentName(), window.windowSettings());
    if (!writeDocumentFile(path, document)) {
        window.showDocumentError(DocumentError::NotSaved);
        return false;
    }
    instrument->setModified(false);
    window.setDocumentPath(path);
    if (newPath) window.addRecentFile(path);
    return true;
}

}  // namespace trelmon::standalone
