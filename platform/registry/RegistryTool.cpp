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

int usage() {
    std::fprintf(stderr,
                 "usage: mervane-registry set-string|get-string|set-dword|get-dword|list HKLM|HKCU key [name [value]]\n");
    return 64;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4) return usage();
    const std::string command = argv[1];
    const std::string hiveText = argv[2];
    mreg::Hive hive;
    if (hiveText == "HKLM") hive = mreg::Hive::LocalMachine;
    else if (hiveText == "HKCU") hive = mreg::Hive::CurrentUser;
    else return usage();
    const mreg::RegistryKey root = mreg::RegistryKey::root(hive);
    mreg::RegistryKey key;
    int result;
    if (command == "set-string" || command == "set-dword") {
        if (argc != 6) return usage();
        result = mreg::createKey(root, argv[3], mreg::Access::ReadWrite, key);
        if (result == mreg::kSuccess) {
            if (command == "set-string") {
                result = mreg::setString(key, argv[4], argv[5]);
            } else {
                std::uint32_t value = 0;
                const char* end = argv[5] + std::strlen(argv[5]);
                auto parsed = std::from_chars(argv[5], end, value);
                if (parsed.ec != std::errc() || parsed.ptr != end) return usage();
                result = mreg::setDword(key, argv[4], value);
            }
        }
    } else if (command == "get-string" || command == "get-dword") {
        if (argc != 5) return usage();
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
        for (const auto& name : names) std::printf("%s\n", name.c_str());
    } else {
        return usage();
    }
    if (result != mreg::kSuccess) std::fprintf(stderr, "mervane-registry: %s failed with code %d\n", command.c_str(), result);
    return result == mreg::kSuccess ? 0 : 1;
}
