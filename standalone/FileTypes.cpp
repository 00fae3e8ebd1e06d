#include "FileTypes.h"

#include <unistd.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace trelmon::standalone {

namespace {

namespace fs = std::filesystem;

struct FileType {
    const char* mimeType;
    const char* description;
    const char* extension;
};

constexpr std::array kFileTypes = {
    FileType{kDocumentMimeType, "TrelmonV", ".qovzol"},
    FileType{kBankMimeType, "TrelmonVBank", ".zolbank"},
};

constexpr char kDefaultsSection[] = "[Default Applications]";

bool readFile(const fs::path& path, std::string& text) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream content;
    content << in.rdbuf();
    text = content.str();
    return true;
}

// Replaces the file whole, through a temporary file beside it, when its text differs. False when it
// could not be written; changed tells whether it was.
bool writeIfDifferent(const fs::path& path, const std::string& text, bool& changed) {
    changed = false;
    std::string old;
    if (readFile(path, old) && old == text) return true;
    std::error_code ec;
    fs::create_directories(path.parent_path(), ec);
    if (ec) return false;
    const fs::path temporary = path.string() + ".new-" + std::to_string(::getpid());
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) {
            fs::remove(temporary, ec);
            return false;
        }
    }
    fs::rename(temporary, path, ec);
    if (ec) {
        fs::remove(temporary, ec);
        return false;
    }
    changed = true;
    return true;
}

std::string xmlEscaped(const std::string& text) {
    std::string out;
    for (const char c : text) switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            default: out += c;
        }
    return out;
}

std::string mimePackage() {
    std::string xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n";
    for (const FileType& type : kFileTypes) {
        xml += "  <mime-type type=\"" + std::string(type.mimeType) + "\">\n";
        xml += "    <comment>" + xmlEscaped(type.description) + "</comment>\n";
        xml += "    <glob pattern=\"*" + std::string(type.extension) + "\"/>\n";
        xml += "  </mime-type>\n";
    }
    return xml + "</mime-info>\n";
}

// The program's path as one quoted argument of a desktop entry's Exec key. Two escapings apply in
// turn: inside the quotes '"', '`', '$' and '\' take a backslash, and then the key's value, a
// string, doubles every backslash and writes line breaks as escapes; so a backslash of the path
// becomes four. A percent sign would start a field code: it is written "%%".
std::string execArgument(const std::string& path) {
    std::string quoted = "\"";
    for (const char c : path) {
        switch (c) {
            case '"':
            case '`':
            case '$':
                quoted += "\\\\";
                quoted += c;
                break;
            case '\\': quoted += "\\\\\\\\"; break;
            case '%': quoted += "%%"; break;
            case '\n': quoted += "\\n"; break;
            case '\r': quoted += "\\r"; break;
            default: quoted += c;
        }
    }
    return quoted + "\"";
}

std::string desktopEntry(const std::string& programPath) {
    std::string mimeTypes;
    for (const FileType& type : kFileTypes) mimeTypes += std::string(type.mimeType) + ";";
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Trelmon V\n"
           "Comment=Semi-modular analogue-modelling synthesizer\n"
           "Exec=" + execArgument(programPath) + " %f\n"
           "Terminal=false\n"
           "Categories=AudioVideo;Audio;Midi;\n"
           "NoDisplay=false\n"
           "MimeType=" + mimeTypes + "\n";
}

// The default application of both types becomes the program's entry; another program's
// association is replaced, and every other line stays as it was.
std::string withDefaults(const std::string& old) {
    std::vector<std::string> lines;
    std::istringstream in(old);
    for (std::string line; std::getline(in, line);) lines.push_back(line);

    std::size_t section = lines.size();
    for (std::size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == kDefaultsSection) section = i;
    if (section == lines.size()) lines.push_back(kDefaultsSection);

    for (const FileType& type : kFileTypes) {
        const std::string key = std::string(type.mimeType) + "=";
        const std::string wanted = key + kDesktopEntryName + ";";
        bool found = false;
        for (std::size_t i = section + 1; i < lines.size() && !(lines[i].starts_with("[")); ++i)
            if (lines[i].starts_with(key)) {
                lines[i] = wanted;
                found = true;
            }
        if (!found) lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(section) + 1, wanted);
    }
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    return text;
}

}  // namespace

std::string userDataHome() {
    if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data == '/') return data;
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home) + "/.local/share";
    return {};
}

bool registerFileTypes(const std::string& dataHome, const std::string& programPath) {
    if (dataHome.empty() || programPath.empty()) return false;
    const fs::path data(dataHome);
    bool mimeChanged = false;
    bool changed = false;
    if (!writeIfDifferent(data / "mime" / "packages" / "TrelmonV.xml", mimePackage(), mimeChanged)) return false;
    if (!writeIfDifferent(data / "applications" / kDesktopEntryName, desktopEntry(programPath), changed))
        return mimeChanged;
    const fs::path defaults = data / "applications" / "mimeapps.list";
    std::string old;
    readFile(defaults, old);
    writeIfDifferent(defaults, withDefaults(old), changed);
    return mimeChanged;
}

}  // namespace trelmon::standalone
