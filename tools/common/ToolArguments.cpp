/*
 * Parses and reports the tools' command-line arguments. wholeNumbers splits its text on commas and
 * checks each item through wholeNumber, so a bad item is reported in the same "option text:
 * reason" form either way. outputFolderProblem checks an output path's folder before any work
 * starts. printHelp and refuse give the exit codes the tools return.
 */
#include "ToolArguments.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace trelmon::tools {

bool isHelp(std::string_view argument) { return argument == "--help" || argument == "-h"; }

// The whole text must parse, so a leading "+", spaces or trailing characters make it "not a whole
// number". A value too large for long counts as out of range instead. For example, "127" with
// bounds 0 to 126 gives "--program 127: out of range (0 to 126)".
bool wholeNumber(std::string_view option, std::string_view text, int low, int high, int& out, std::string& error) {
    const std::string named = std::string(option) + " " + std::string(text) + ": ";
    long value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || end != text.data() + text.size() || (ec != std::errc() && ec != std::errc::result_out_of_range)) {
        error = named + "not a whole number";
        return false;
    }
    if (ec == std::errc::result_out_of_range || value < low || value > high) {
        error = named + "out of range (" + std::to_string(low) + " to " + std::to_string(high) + ")";
        return false;
    }
    out = static_cast<int>(value);
    return true;
}

// Each item is checked as it is split off, so the error names that item: "1,,3" fails on the empty
// middle item, and a trailing comma fails the same way. The count is checked only after every item
// parsed, and a count of 0 accepts any number of items.
bool wholeNumbers(std::string_view option, std::string_view text, int low, int high, std::size_t count,
                  std::vector<int>& out, std::string& error) {
    out.clear();
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        const std::string_view item = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        int value = 0;
        if (!wholeNumber(option, item, low, high, value, error)) return false;
        out.push_back(value);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    if (count != 0 && out.size() != count) {
        error = std::string(option) + " " + std::string(text) + ": " + std::to_string(count) +
                " numbers separated by commas wanted, " + std::to_string(out.size()) + " given";
        return false;
    }
    return true;
}

std::string outputFolderProblem(const std::string& path) {
    // A bare file name has an empty parent path, and that stands for the current folder.
    std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (folder.empty()) folder = ".";
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(folder, ec);
    if (ec) return ec.message();
    // An existing path that is not a folder gets the system's ENOTDIR text. Otherwise writability
    // is judged by access with W_OK and reported with its errno text.
    if (!std::filesystem::is_directory(status)) return std::strerror(ENOTDIR);
    if (::access(folder.c_str(), W_OK) != 0) return std::strerror(errno);
    return {};
}

int printHelp(const char* usage) {
    std::fputs(usage, stdout);
    return 0;
}

// The usage follows the error line on standard error. Callers that give no exit code get 2.
int refuse(const char* tool, const std::string& error, const char* usage, int exitCode) {
    std::fprintf(stderr, "%s: %s\n%s", tool, error.c_str(), usage);
    return exitCode;
}

}  // namespace trelmon::tools
