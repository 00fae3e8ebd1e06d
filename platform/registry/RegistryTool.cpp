// mervane-registry: reads and writes the registry from scripts, for example the install step
// recording the installation folder:
//   mervane-registry set-string HKLM "Software\Mervane\trelmon v" installdir "/home/me/.local/share/Mervane/Trelmon V"
//   mervane-registry get-string HKLM "Software\Mervane\trelmon v" installdir
//   mervane-registry set-dword HKLM "Software\Mervane\Trelmon V" height 600
//   mervane-registry get-dword HKLM "Software\Mervane\Trelmon V" height
//   mervane-registry list HKLM "Software\Mervane"
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Registry.h"

namespace mreg = trelmon::mreg;

namespace {

// Printed to stdout for --help and to stderr, after the reason, for a bad command line; each "\\"
// in the literal prints as one backslash, as KEY is written on the shell.
constexpr char kUsage[] =
    "usage: mervane-registry set-string|set-dword HKLM|HKCU KEY NAME VALUE\n"
    "       mervane-registry get-string|get-dword HKLM|HKCU KEY NAME\n"
    "       mervane-registry list HKLM|HKCU KEY\n"
    "  Reads and writes the registry layer: the folder that MERVANE_REGISTRY names, else\n"
    "  $XDG_CONFIG_HOME/mervane-registry, else ~/.config/mervane-registry. KEY uses '\\' between its\n"
    "  parts, for example 'Software\\Mervane\\trelmon v'.\n";

// Exit status 2 marks a bad command line, apart from the 1 that main returns when a registry call
// fails, so a script can tell the two apart.
int usage(const std::string& why) {
    std::fprintf(stderr, "mervane-registry: %s\n%s", why.c_str(), kUsage);
    return 2;
}

// Only reached with a failed result; kSuccess and any code not listed fall to the default, and the
// caller prints the number beside the text.
const char* resultText(int result) {
    switch (result) {
        case mreg::kNotFound: return "no such key or value";
        case mreg::kAccessDenied: return "access denied";
        case mreg::kInvalidData: return "the value has the other type";
        case mreg::kWriteFault: return "the registry file could not be replaced";
        case mreg::kInvalidParameter: return "invalid argument";
        default: return "registry error";
    }
}

// How many words each command's command line holds, the program's name included.
struct CommandShape {
    const char* name;
    int arguments;
};
// Counts include the program's name and the command, so set-string's 6 is program, command, hive,
// key, name and value; usage subtracts 2 and reports "set-string takes 4 arguments".
constexpr CommandShape kCommands[] = {{"set-string", 6}, {"set-dword", 6}, {"get-string", 5}, {"get-dword", 5}, {"list", 4}};

// A hand edit that went wrong reads as "no such key or value": name the lines that cannot be
// read, and the form they were meant to have.
void reportUnreadableLines() {
    std::vector<mreg::UnreadableLine> lines;
    // A file that cannot be read, or one with no bad lines, prints nothing here; the command's own
    // call then reports any failure.
    if (mreg::findUnreadableLines(lines) != mreg::kSuccess || lines.empty()) return;
    const std::string file = mreg::registryFile();
    for (const mreg::UnreadableLine& line : lines)
        std::fprintf(stderr, "mervane-registry: %s:%d: cannot read this line, which is kept as it stands: %s\n",
                     file.c_str(), line.number, line.text.c_str());
    // The expected form is printed once, after all the bad lines, rather than after each.
    std::fprintf(stderr,
                 "mervane-registry: a value's line reads NAME=sz:TEXT or NAME=dword:HEXADECIMAL, below its key's "
                 "line [HKEY_LOCAL_MACHINE\\KEY] or [HKEY_CURRENT_USER\\KEY]\n");
}

}  // namespace

int main(int argc, char** argv) {
    // Help is checked first, so "-h" answers with the usage even when more arguments follow.
    if (argc >= 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    if (argc < 2) return usage("no command given");
    const std::string command = argv[1];
    const CommandShape* shape = nullptr;
    // No break is needed: the names are distinct, so at most one entry matches.
    for (const CommandShape& known : kCommands)
        if (command == known.name) shape = &known;
    if (!shape) return usage("unknown command " + command);
    if (argc != shape->arguments)
        return usage(command + " takes " + std::to_string(shape->arguments - 2) + " arguments, " +
                     std::to_string(argc - 2) + " given");
    // Every argument is judged before the registry is touched: a refused one writes nothing.
    const std::string hiveText = argv[2];
    mreg::Hive hive;
    if (hiveText == "HKLM") hive = mreg::Hive::LocalMachine;
    else if (hiveText == "HKCU") hive = mreg::Hive::CurrentUser;
    else return usage("unknown hive " + hiveText + " (HKLM or HKCU)");
    std::uint32_t number = 0;
    if (command == "set-dword") {
        // from_chars in base 10 takes only digits, so "600" gives 600, "0x258" stops at 'x' and is
        // refused, a value past 4294967295 fails as out of range, and an empty argument is refused
        // too.
        const char* end = argv[5] + std::strlen(argv[5]);
        const auto parsed = std::from_chars(argv[5], end, number);
        if (parsed.ec != std::errc() || parsed.ptr != end || end == argv[5])
            return usage(std::string("the value ") + argv[5] + " is not a whole number from 0 to 4294967295");
    }

    // Runs for every command and writes only to stderr, so stdout carries nothing but a get's
    // value or list's names.
    reportUnreadableLines();
    const mreg::RegistryKey root = mreg::RegistryKey::root(hive);
    mreg::RegistryKey key;
    // Each command in kCommands reaches one branch below, which overwrites this.
    int result = mreg::kInvalidParameter;
    if (command == "set-string" || command == "set-dword") {
        // createKey adds any missing keys on the path, so a set on a new key succeeds, where the
        // gets and list use openKey and answer kNotFound.
        result = mreg::createKey(root, argv[3], mreg::Access::ReadWrite, key);
        if (result == mreg::kSuccess)
            result = command == "set-string" ? mreg::setString(key, argv[4], argv[5]) : mreg::setDword(key, argv[4], number);
    } else if (command == "get-string" || command == "get-dword") {
        result = mreg::openKey(root, argv[3], mreg::Access::Read, key);
        if (result == mreg::kSuccess) {
            if (command == "get-string") {
                std::string value;
                result = mreg::queryString(key, argv[4], value);
                if (result == mreg::kSuccess) std::printf("%s\n", value.c_str());
            } else {
                std::uint32_t value = 0;
                result = mreg::queryDword(key, argv[4], value);
                if (result == mreg::kSuccess) std::printf("%u\n", value);
            }
        }
    } else if (command == "list") {
        result = mreg::openKey(root, argv[3], mreg::Access::Read, key);
        std::vector<std::string> names;
        if (result == mreg::kSuccess) result = mreg::enumSubKeys(key, names);
        // After a failure names stays empty, so nothing is printed.
        for (const auto& name : names) std::printf("%s\n", name.c_str());
    }
    // The folder is looked up again here, naming where the registry was sought.
    if (result != mreg::kSuccess)
        std::fprintf(stderr, "mervane-registry: %s failed in %s: %s (code %d)\n", command.c_str(),
                     mreg::registryFolder().c_str(), resultText(result), result);
    return result == mreg::kSuccess ? 0 : 1;
}
