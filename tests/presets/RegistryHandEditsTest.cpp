// [Registry] Hand edits of the registry's file, each followed by a write as any program of the
// instrument makes one: every line that starts with '[' opens a key or is a heading that cannot be
// read, whose lines stay with it; lookups see every heading of a key, whatever the case of its
// names; a write changes a value where it stands, adds a new one below the key's first heading and
// moves, merges or drops no line. A file without hand edits is written as it always was.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "Registry.h"
#include "TestSupport.h"

namespace {

namespace mreg = trelmon::mreg;

using Data = std::variant<std::string, std::uint32_t>;

// Each HandEdit case writes a hand-edited registry file and makes exactly one write through mreg,
// then runs three checks. The whole file must match byte for byte. Each lookup must find its
// value. The line numbers reported by findUnreadableLines must match. An Entry names a key below
// the machine root, a value name and its data, either a string or a dword. The same Entry type
// serves as the write and as each lookup, and the variant's alternative picks the set or query
// call.
struct Entry {
    const char* key;  // below HKEY_LOCAL_MACHINE
    const char* name;
    Data data;
};

struct HandEdit {
    const char* what;
    const char* before;
    Entry write;
    const char* after;
    std::vector<Entry> lookups;  // after the write
    std::vector<int> unreadable;  // line numbers after the write
};

// These two paths differ only in case, so both reach the heading "trelmon v" in every case.
constexpr const char* kInstall = "Software\\Mervane\\trelmon v";
constexpr const char* kEditor = "Software\\Mervane\\Trelmon V";

TEST(RegistryHandEdits, EveryHeadingKeepsItsLinesAndAWriteChangesOnlyWhatItWrites) {
    const HandEdit edits[] = {
        {"no hand edit: written as ever",
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/right/folder\n"
         "skin=dword:1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane Audio Drivers\\JACK]\n"
         "library=sz:/right/folder/TrelmonJack.so\n",
         {kEditor, "height", std::uint32_t{600}},
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/right/folder\n"
         "skin=dword:1\n"
         "height=dword:258\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane Audio Drivers\\JACK]\n"
         "library=sz:/right/folder/TrelmonJack.so\n",
         {{kInstall, "installdir", std::string("/right/folder")}, {kEditor, "height", std::uint32_t{600}}},
         {}},
        {"a heading without its ']'",
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/right/folder\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Other Vendor\n"
         "installdir=sz:/opt/other\n",
         {kEditor, "skin", std::uint32_t{2}},
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/right/folder\n"
         "skin=dword:2\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Other Vendor\n"
         "installdir=sz:/opt/other\n",
         {{kInstall, "installdir", std::string("/right/folder")}, {kEditor, "skin", std::uint32_t{2}}},
         {5, 6}},
        {"blanks after the ']'",
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v] \t\n"
         "installdir=sz:/right/folder\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Other Vendor] \n"
         "installdir=sz:/opt/other\n",
         {kEditor, "skin", std::uint32_t{2}},
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v] \t\n"
         "installdir=sz:/right/folder\n"
         "skin=dword:2\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Other Vendor] \n"
         "installdir=sz:/opt/other\n",
         {{kInstall, "installdir", std::string("/right/folder")}, {"Software\\Other Vendor", "installdir", std::string("/opt/other")}},
         {}},
        {"an unknown root",
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/right/folder\n"
         "[HKEY_ELSEWHERE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/opt/other\n",
         {kInstall, "installdir", std::string("/new/folder")},
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/new/folder\n"
         "[HKEY_ELSEWHERE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/opt/other\n",
         {{kInstall, "installdir", std::string("/new/folder")}},
         {4, 5}},
        {"a heading repeated further down, after a blank line",
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/right/folder\n"
         "\n"
         "[HKEY_CURRENT_USER\\Software\\Mervane\\Trelmon V]\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "# my own note\n"
         "page=dword:1\n",
         {kEditor, "skin", std::uint32_t{2}},
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/right/folder\n"
         "skin=dword:2\n"
         "\n"
         "[HKEY_CURRENT_USER\\Software\\Mervane\\Trelmon V]\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "# my own note\n"
         "page=dword:1\n",
         {{kInstall, "installdir", std::string("/right/folder")}, {kEditor, "page", std::uint32_t{1}}},
         {8}},
        {"a case variant of the key below it",
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/right/folder\n"
         "[hkey_local_machine\\SOFTWARE\\Mervane\\Trelmon V]\n"
         "Skin=dword:1\n"
         "height=dword:258\n",
         {kEditor, "skin", std::uint32_t{2}},
         "MervaneRegistry 1\n"
         "[HKEY_LOCAL_MACHINE\\Software\\Mervane\\trelmon v]\n"
         "installdir=sz:/right/folder\n"
         "[hkey_local_machine\\SOFTWARE\\Mervane\\Trelmon V]\n"
         "Skin=dword:2\n"
         "height=dword:258\n",
         {{kInstall, "installdir", std::string("/right/folder")}, {kInstall, "SKIN", std::uint32_t{2}},
          {kEditor, "height", std::uint32_t{600}}},
         {}},
    };
    for (const HandEdit& edit : edits) {
        SCOPED_TRACE(edit.what);
        // A fresh ScopedRegistry per pass keeps one case's file from reaching the next.
        testsupport::ScopedRegistry registry(testsupport::kRegistryOnly);
        const std::filesystem::path file = registry.path() / "registry";
        testsupport::writeFile(file, edit.before);

        const mreg::RegistryKey machine = mreg::RegistryKey::root(mreg::Hive::LocalMachine);
        mreg::RegistryKey key;
        // Every case's key already has a heading in before, so createKey opens it and no heading
        // is added.
        ASSERT_EQ(mreg::createKey(machine, edit.write.key, mreg::Access::ReadWrite, key), mreg::kSuccess);
        if (const auto* text = std::get_if<std::string>(&edit.write.data))
            EXPECT_EQ(mreg::setString(key, edit.write.name, *text), mreg::kSuccess);
        else
            EXPECT_EQ(mreg::setDword(key, edit.write.name, std::get<std::uint32_t>(edit.write.data)), mreg::kSuccess);
        // One write must change only the line it writes or add one line, and leave the rest as it
        // stood.
        EXPECT_EQ(testsupport::readFile(file), edit.after);

        for (const Entry& lookup : edit.lookups) {
            SCOPED_TRACE(std::string(lookup.key) + " " + lookup.name);
            mreg::RegistryKey read;
            EXPECT_EQ(mreg::openKey(machine, lookup.key, mreg::Access::Read, read), mreg::kSuccess);
            if (const auto* text = std::get_if<std::string>(&lookup.data)) {
                std::string value;
                EXPECT_EQ(mreg::queryString(read, lookup.name, value), mreg::kSuccess);
                EXPECT_EQ(value, *text);
            } else {
                std::uint32_t value = 0;
                EXPECT_EQ(mreg::queryDword(read, lookup.name, value), mreg::kSuccess);
                EXPECT_EQ(value, std::get<std::uint32_t>(lookup.data));
            }
        }
        std::vector<mreg::UnreadableLine> lines;
        // findUnreadableLines takes no key and reports over the whole registry file as it stands
        // after the write.
        ASSERT_EQ(mreg::findUnreadableLines(lines), mreg::kSuccess);
        std::vector<int> numbers;
        for (const mreg::UnreadableLine& line : lines) numbers.push_back(line.number);
        EXPECT_EQ(numbers, edit.unreadable);
    }
}

}  // namespace
