// The tools' command lines: every tool answers --help with its usage on standard output and exit
// code 0, and names a refused argument with the reason, before its usage on standard error.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace trelmon::tools {

// "--help" or "-h".
bool isHelp(std::string_view argument);

// A whole number from low to high given to option; otherwise false, with error naming the option,
// the text and why ("--program 127: out of range (0 to 126)").
bool wholeNumber(std::string_view option, std::string_view text, int low, int high, int& out, std::string& error);

// Whole numbers from low to high separated by commas: exactly count of them, or one or more when
// count is 0.
bool wholeNumbers(std::string_view option, std::string_view text, int low, int high, std::size_t count,
                  std::vector<int>& out, std::string& error);

// Why a file cannot be written at path, with the system's words ("No such file or directory"),
// as far as its folder tells before the work starts; empty when it looks writable.
std::string outputFolderProblem(const std::string& path);

// The usage on standard output; 0, the exit code of --help.
int printHelp(const char* usage);

// "tool: error" and the usage on standard error; answers exitCode.
int refuse(const char* tool, const std::string& error, const char* usage, int exitCode = 2);

}  // namespace trelmon::tools
