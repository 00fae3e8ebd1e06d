// The MIDI controller map: assignments in both directions, learn, the controller map file with
// damaged and hand-edited contents, and the plug-in reading it at creation, driving parameters
// from controllers and writing the map back when it changed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>
#include <vector>
#include <sys/wait.h>
#include <unistd.h>

#include "CCPFileIO.h"
#include "CTrelmonv.h"
#include "InProcessPlugin.h"
#include "MessageBox.h"
#include "MidiControlMap.h"
#include "PresetStoreConfig.h"
#include "StoreLock.h"
#include "StoreSettings.h"
#include "TestSupport.h"
#include "VstHost.h"

namespace {

namespace fs = std::filesystem;
using P = trelmon::ParamId;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> result;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) result.push_back(line);
    return result;
}

// The parameters a controller drives, in list order, free entries left out.
std::vector<int> listOf(const trelmon::MidiControlMap& map, int controller) {
    std::vector<int> listed;
    for (int entry = 0; entry < trelmon::MidiControlMap::kEntriesPerController; ++entry)
        if (const int parameter = map.parameterAt(controller, entry); parameter != -1) listed.push_back(parameter);
    return listed;
}

// Every entry holds -1 or a number of its range, and a parameter listed under a controller has a
// controller.
void expectWithinBounds(const trelmon::MidiControlMap& map) {
    for (int parameter = 0; parameter < trelmon::MidiControlMap::kAssignableParameters; ++parameter) {
        const int controller = map.controllerOf(parameter);
        EXPECT_TRUE(controller >= -1 && controller < trelmon::MidiControlMap::kControllers) << parameter;
    }
    for (int controller = 0; controller < trelmon::MidiControlMap::kControllers; ++controller)
        for (int parameter : listOf(map, controller)) {
            EXPECT_TRUE(trelmon::MidiControlMap::isAssignable(parameter)) << controller;
            EXPECT_NE(map.controllerOf(parameter), -1) << parameter;
        }
}

// Loads the text into the map through the file layer, as the plug-in reads its map file.
class MapFile : public ::testing::Test {
protected:
    void load(trelmon::MidiControlMap& map, const std::string& contents) {
        const fs::path path = folder_.path() / "controlMidi";
        writeFile(path, contents);
        std::unique_ptr<trelmon::CCPFileIO> file = trelmon::createFileIO(trelmon::PresetStoreConfig::processWide());
        ASSERT_EQ(file->open(path.string(), "r"), 0);
        map.load(*file);
        file->close();
    }
    void merge(trelmon::MidiControlMap& map, const std::string& contents) {
        const fs::path path = folder_.path() / "controlMidi";
        writeFile(path, contents);
        std::unique_ptr<trelmon::CCPFileIO> file = trelmon::createFileIO(trelmon::PresetStoreConfig::processWide());
        ASSERT_EQ(file->open(path.string(), "r"), 0);
        map.mergeFromStore(*file);
        file->close();
    }
    std::string save(trelmon::MidiControlMap& map, int* result = nullptr) {
        const fs::path path = folder_.path() / "saved";
        std::unique_ptr<trelmon::CCPFileIO> file = trelmon::createFileIO(trelmon::PresetStoreConfig::processWide());
        EXPECT_EQ(file->open(path.string(), "w"), 0);
        const int saved = map.save(*file);
        if (result) *result = saved;
        file->close();
        return readFile(path);
    }

    testsupport::TempFolder folder_{"controlmap"};
};

TEST(MidiControlMapTest, AssignmentsKeepBothDirections) {
    trelmon::MidiControlMap map;
    EXPECT_FALSE(map.modified());
    map.assign(P::AmountFm3Osc1, 7);
    EXPECT_EQ(map.controllerOf(P::AmountFm3Osc1), 7);
    EXPECT_EQ(listOf(map, 7), std::vector<int>{P::AmountFm3Osc1});
    EXPECT_TRUE(map.modified());

    // Re-assigning moves the parameter from one list to the other.
    map.assign(P::AmountFm3Osc1, 10);
    EXPECT_EQ(map.controllerOf(P::AmountFm3Osc1), 10);
    EXPECT_TRUE(listOf(map, 7).empty());
    EXPECT_EQ(listOf(map, 10), std::vector<int>{P::AmountFm3Osc1});
    map.assign(P::AmountFm3Osc1, -1);
    EXPECT_EQ(map.controllerOf(P::AmountFm3Osc1), -1);
    EXPECT_TRUE(listOf(map, 10).empty());

    // A seventeenth parameter on one controller has the controller but is not driven by it.
    for (int parameter = 0; parameter < 17; ++parameter) map.assign(parameter, 7);
    EXPECT_EQ(map.controllerOf(16), 7);
    const std::vector<int> listed = listOf(map, 7);
    EXPECT_EQ(listed.size(), 16u);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 16), 0);

    // Clearing a controller leaves every parameter formerly on it without one.
    map.clearController(7);
    for (int parameter = 0; parameter < 17; ++parameter) EXPECT_EQ(map.controllerOf(parameter), -1) << parameter;
    EXPECT_TRUE(listOf(map, 7).empty());

    // Reset clears every assignment, up to the last parameter and the last controller.
    const int last = trelmon::MidiControlMap::kAssignableParameters - 1;
    map.assign(P::AmountFm1Osc1, 100);
    map.assign(last, 127);
    map.reset();
    EXPECT_EQ(map.controllerOf(P::AmountFm1Osc1), -1);
    EXPECT_EQ(map.controllerOf(last), -1);
    EXPECT_TRUE(listOf(map, 100).empty());
    expectWithinBounds(map);
}

TEST(MidiControlMapTest, NumbersOutOfRangeChangeNothing) {
    trelmon::MidiControlMap map;
    map.assign(P::InFm1Osc1, 5);  // a cable
    map.assign(-1, 5);
    map.assign(300, 5);
    map.assign(P::WidthOsc1, 128);
    map.assign(P::WidthOsc1, -2);
    map.clearController(128);
    map.clearController(-1);
    EXPECT_FALSE(map.modified());
    for (int controller = 0; controller < trelmon::MidiControlMap::kControllers; ++controller)
        EXPECT_TRUE(listOf(map, controller).empty());
    EXPECT_EQ(map.controllerOf(P::InFm1Osc1), -1);
    EXPECT_EQ(map.controllerOf(-7), -1);
    EXPECT_EQ(map.parameterAt(128, 0), -1);
    EXPECT_EQ(map.parameterAt(0, 16), -1);
    EXPECT_EQ(map.parameterAt(-1, 0), -1);
    // A learn of such ids lists nothing and arms nothing.
    map.startLearn(P::InFm1Osc1);
    map.startLearn(-1);
    EXPECT_FALSE(map.learning());
    EXPECT_FALSE(map.completeLearn(20));
}

TEST(MidiControlMapTest, LearnAssignsTheNextControllerToEveryListedParameter) {
    trelmon::MidiControlMap map;
    map.startLearn(P::AmountFm1Osc1);
    map.startLearn(P::AttackEnveloppe2);
    map.startLearn(P::CoarseBenderOsc);
    EXPECT_TRUE(map.learning());
    EXPECT_EQ(map.learnCount(), 3);
    EXPECT_FALSE(map.completeLearn(128));  // no controller: learning goes on
    EXPECT_TRUE(map.learning());
    EXPECT_TRUE(map.completeLearn(20));
    EXPECT_FALSE(map.learning());
    EXPECT_EQ(map.learnCount(), 0);
    const std::vector<int> learnt = {P::AmountFm1Osc1, P::AttackEnveloppe2, P::CoarseBenderOsc};
    for (int parameter : learnt) EXPECT_EQ(map.controllerOf(parameter), 20) << parameter;
    EXPECT_EQ(listOf(map, 20), learnt);
    EXPECT_FALSE(map.completeLearn(21));  // disarmed
    EXPECT_EQ(map.controllerOf(P::AmountFm1Osc1), 20);

    // A full list of 16 has its sixteenth entry replaced.
    for (int parameter = 50; parameter < 68; ++parameter) map.startLearn(parameter);
    EXPECT_EQ(map.learnCount(), 16);
    EXPECT_TRUE(map.completeLearn(30));
    EXPECT_EQ(listOf(map, 30).size(), 16u);
    EXPECT_EQ(map.controllerOf(64), 30);
    EXPECT_EQ(map.controllerOf(65), -1);
    EXPECT_EQ(map.controllerOf(66), -1);
    EXPECT_EQ(map.controllerOf(67), 30);

    // Stopping empties the list.
    map.startLearn(P::FineTuneOsc1);
    map.stopLearn();
    EXPECT_FALSE(map.learning());
    EXPECT_EQ(map.learnCount(), 0);
    EXPECT_FALSE(map.completeLearn(31));
    EXPECT_EQ(map.controllerOf(P::FineTuneOsc1), -1);
}

TEST_F(MapFile, ReadsPairsAndSurvivesDamagedFiles) {
    struct Assigned {
        int parameter;
        int controller;
    };
    struct Case {
        const char* what;
        std::string contents;
        std::vector<Assigned> expected;
    };
    const std::string longWord(5000, 'A');
    const Case cases[] = {
        {"empty file", "", {}},
        {"a plain pair and a -1 line", "WIDTH_OSC1 7\nFINE_TUNE_OSC1 -1\n", {{P::WidthOsc1, 7}, {P::FineTuneOsc1, -1}}},
        {"number above 127", "WIDTH_OSC1 200\nFINE_TUNE_OSC1 3\n", {{P::WidthOsc1, -1}, {P::FineTuneOsc1, 3}}},
        {"negative number", "WIDTH_OSC1 -5 FINE_TUNE_OSC1 3", {{P::WidthOsc1, -1}, {P::FineTuneOsc1, 3}}},
        {"number beyond int", "WIDTH_OSC1 99999999999999999999 FINE_TUNE_OSC1 6",
         {{P::WidthOsc1, -1}, {P::FineTuneOsc1, 6}}},
        {"CRLF line ends", "WIDTH_OSC1 7\r\nFINE_TUNE_OSC1 8\r\n", {{P::WidthOsc1, 7}, {P::FineTuneOsc1, 8}}},
        {"pairs across line breaks", "WIDTH_OSC1\n\n 7 FINE_TUNE_OSC1\t8", {{P::WidthOsc1, 7}, {P::FineTuneOsc1, 8}}},
        // A cable key keeps its value word, so the next key stays a key.
        {"cable key", "IN_FM1_OSC1 5 WIDTH_OSC1 9", {{P::WidthOsc1, 9}}},
        {"cable key with a name", "IN_FM1_OSC1 OUTPUT_FILTER WIDTH_OSC1 9", {{P::WidthOsc1, 9}}},
        // Keys of parameters that no controller can follow never reach the map.
        {"keys of ids 178 and above",
         "COURBE1_TRACKING 3 MONO_UNI_POLY 4 NBR_VOICES 5 FICHIER_MENU 6 TRAPPE_EFFETS 7 MODE_AM1_VCA 8 "
         "MODE_AM2_VCA 10 KEYB_AUTO_REPEAT 11 INSTRUMENT_MENU 12 WIDTH_OSC1 9",
         {{P::WidthOsc1, 9}}},
        {"unknown word takes its number", "NOT_A_KEY 12 WIDTH_OSC1 3", {{P::WidthOsc1, 3}}},
        {"overlong word", longWord + " 12 WIDTH_OSC1 3", {{P::WidthOsc1, 3}}},
        {"overlong word that starts with a key", "WIDTH_OSC1" + std::string(100, 'X') + " 5 FINE_TUNE_OSC1 6",
         {{P::WidthOsc1, -1}, {P::FineTuneOsc1, 6}}},
        {"not a number ends the reading", "WIDTH_OSC1 NaN FINE_TUNE_OSC1 6", {{P::WidthOsc1, -1}, {P::FineTuneOsc1, -1}}},
        {"zero bytes", std::string("\0\0WIDTH_OSC1\0 4", 15), {{P::WidthOsc1, -1}}},
        {"value missing at the end", "WIDTH_OSC1 7 FINE_TUNE_OSC1", {{P::WidthOsc1, 7}, {P::FineTuneOsc1, -1}}},
    };
    for (const Case& c : cases) {
        trelmon::MidiControlMap map;
        map.assign(P::CoarseTuneOsc1, 50);  // whatever the map held is replaced by the file
        load(map, c.contents);
        EXPECT_EQ(map.controllerOf(P::CoarseTuneOsc1), -1) << c.what;
        for (const Assigned& a : c.expected) {
            EXPECT_EQ(map.controllerOf(a.parameter), a.controller) << c.what << ", parameter " << a.parameter;
            if (a.controller >= 0) {
                EXPECT_EQ(listOf(map, a.controller), std::vector<int>{a.parameter}) << c.what;
            }
        }
        // Nothing but the expected assignments.
        int assigned = 0;
        for (int parameter = 0; parameter < trelmon::MidiControlMap::kAssignableParameters; ++parameter)
            assigned += map.controllerOf(parameter) != -1;
        int expectedAssigned = 0;
        for (const Assigned& a : c.expected) expectedAssigned += a.controller != -1;
        EXPECT_EQ(assigned, expectedAssigned) << c.what;
        expectWithinBounds(map);
    }
}

TEST_F(MapFile, DuplicatedKeysAndFullListsAsTheFileSaysThem) {
    // A key on two lines: the later number is its controller, and it is listed under both.
    trelmon::MidiControlMap twice;
    load(twice, "WIDTH_OSC1 7\nWIDTH_OSC1 9\n");
    EXPECT_EQ(twice.controllerOf(P::WidthOsc1), 9);
    EXPECT_EQ(listOf(twice, 7), std::vector<int>{P::WidthOsc1});
    EXPECT_EQ(listOf(twice, 9), std::vector<int>{P::WidthOsc1});
    // Re-assigning it leaves no stale entry behind in the list of its controller.
    twice.assign(P::WidthOsc1, 12);
    EXPECT_TRUE(listOf(twice, 9).empty());
    EXPECT_EQ(listOf(twice, 12), std::vector<int>{P::WidthOsc1});

    // Seventeen keys on one controller: the first sixteen are driven.
    std::string seventeen;
    for (int parameter = 0; parameter < 17; ++parameter)
        seventeen += std::string(trelmon::parameterKey(parameter)) + " 3\n";
    trelmon::MidiControlMap full;
    load(full, seventeen);
    EXPECT_EQ(listOf(full, 3).size(), 16u);
    EXPECT_EQ(full.controllerOf(16), 3);
    const std::vector<int> listed = listOf(full, 3);
    EXPECT_EQ(std::count(listed.begin(), listed.end(), 16), 0);
    EXPECT_FALSE(full.modified());  // reading is no change
}

TEST_F(MapFile, RandomDamageNeverLeavesTheMap) {
    const std::vector<std::string> words = {"WIDTH_OSC1", "IN_FM1_OSC1", "COURBE2_TRACKING", "NBR_VOICES",
                                            "SEQ_START", "COARSE_BENDER_OSC", "7", "-1", "127", "128", "-2147483649",
                                            "1e9", "nan", "\t", "\n", "\r\n", " ", "\0", "\xff\xfe",
                                            std::string(40, 'K'), "#"};
    std::minstd_rand random(5);
    for (int round = 0; round < 300; ++round) {
        std::string contents;
        const int count = static_cast<int>(random() % 60);
        for (int i = 0; i < count; ++i) {
            contents += words[random() % words.size()];
            if (random() % 3) contents += ' ';
        }
        trelmon::MidiControlMap map;
        load(map, contents);
        expectWithinBounds(map);
        // At most one free-entry list per controller: 16 entries.
        for (int controller = 0; controller < trelmon::MidiControlMap::kControllers; ++controller)
            EXPECT_LE(listOf(map, controller).size(), 16u);
    }
}

TEST_F(MapFile, SavedFileHoldsEveryKeyedParameterAndReadsBack) {
    trelmon::MidiControlMap empty;
    const std::vector<std::string> emptyLines = lines(save(empty));
    ASSERT_EQ(emptyLines.size(), 171u);  // 178 parameters less the seven without a key
    EXPECT_EQ(emptyLines.front(), "WIDTH_OSC1 -1");
    EXPECT_EQ(emptyLines.back(), "COARSE_BENDER_OSC -1");
    for (const std::string& line : emptyLines) EXPECT_EQ(line.substr(line.size() - 3), " -1") << line;

    trelmon::MidiControlMap map;
    map.assign(P::WidthOsc1, 7);
    map.assign(P::SynchroOsc1, 0);
    map.assign(P::CoarseBenderOsc, 127);
    map.assign(P::ModulationWheel, 40);  // the modulation wheel has no key: it is not saved
    int result = -1;
    const std::string text = save(map, &result);
    EXPECT_EQ(result, 0);
    EXPECT_NE(text.find("WIDTH_OSC1 7\n"), std::string::npos);
    EXPECT_NE(text.find("SYNCHRO_OSC1 0\n"), std::string::npos);
    EXPECT_NE(text.find("COARSE_BENDER_OSC 127\n"), std::string::npos);
    EXPECT_EQ(lines(text).size(), 171u);

    trelmon::MidiControlMap readBack;
    load(readBack, text);
    for (int parameter = 0; parameter < trelmon::MidiControlMap::kAssignableParameters; ++parameter)
        if (trelmon::parameterKey(parameter)) {
            EXPECT_EQ(readBack.controllerOf(parameter), map.controllerOf(parameter)) << parameter;
        }
    EXPECT_EQ(readBack.controllerOf(P::ModulationWheel), -1);
}

TEST_F(MapFile, MergeKeepsThisMapsChangesAndTakesEveryOtherAssignmentFromTheFile) {
    struct Assigned {
        int parameter;
        int controller;
    };
    auto line = [](int parameter, const std::string& number) {
        return std::string(trelmon::parameterKey(parameter)) + " " + number + "\n";
    };
    // Read from the file first: oscillator 1's width on 7, its fine tune on 8.
    const int width = P::WidthOsc1;
    const int fine = P::FineTuneOsc1;
    const std::string first = line(width, "7") + line(fine, "8");
    struct Case {
        const char* what;
        std::vector<Assigned> mine;  // this map's changes after reading
        std::string theirs;          // the file as another instance left it
        std::vector<Assigned> expected;
    };
    const Case cases[] = {
        {"their new assignment joins mine", {{P::CoarseTuneOsc1, 20}}, first + line(P::AmountFm1Osc1, "30"),
         {{width, 7}, {fine, 8}, {P::CoarseTuneOsc1, 20}, {P::AmountFm1Osc1, 30}}},
        {"their change of what this map left alone", {}, line(width, "-1") + line(fine, "12"), {{width, -1}, {fine, 12}}},
        {"a number outside 0 to 127 unassigns", {}, line(width, "200") + line(fine, "8"), {{width, -1}, {fine, 8}}},
        {"both changed one parameter: this map's stays", {{width, 9}}, line(width, "11") + line(fine, "8"),
         {{width, 9}, {fine, 8}}},
        {"this map's unassignment stays", {{width, -1}}, line(width, "7") + line(fine, "12"), {{width, -1}, {fine, 12}}},
        {"a parameter the file has no line for keeps its controller", {}, line(fine, "5"), {{width, 7}, {fine, 5}}},
        {"changed and changed back is no change", {{fine, 40}, {fine, 8}}, line(fine, "12"), {{fine, 12}}},
    };
    for (const Case& c : cases) {
        trelmon::MidiControlMap map;
        load(map, first);
        for (const Assigned& a : c.mine) map.assign(a.parameter, a.controller);
        const bool modified = map.modified();
        merge(map, c.theirs);
        EXPECT_EQ(map.modified(), modified) << c.what << ": taking the file's assignments is no change of this map";
        for (const Assigned& a : c.expected) {
            EXPECT_EQ(map.controllerOf(a.parameter), a.controller) << c.what << ", parameter " << a.parameter;
            for (int controller = 0; controller < trelmon::MidiControlMap::kControllers; ++controller) {
                const std::vector<int> listed = listOf(map, controller);
                EXPECT_EQ(std::count(listed.begin(), listed.end(), a.parameter), controller == a.controller ? 1 : 0)
                    << c.what << ", parameter " << a.parameter << " in the list of " << controller;
            }
        }
    }
    // What the map took from the file is not its own change: a later change in the file wins too.
    trelmon::MidiControlMap map;
    load(map, first);
    merge(map, line(width, "-1") + line(fine, "8"));
    merge(map, line(width, "50") + line(fine, "8"));
    EXPECT_EQ(map.controllerOf(width), 50);
    EXPECT_FALSE(map.modified());
}

// A store of the test's own: a registry whose "installdir" names a temporary folder holding
// "save/controlMidi".
class InstalledMap {
public:
    // The test installation's own store, with this controller map (none for nullptr).
    explicit InstalledMap(const std::string* contents) {
        if (contents)
            writeFile(file(), *contents);
        else
            fs::remove(file());
    }
    fs::path file() const { return registry_.storeFolder() / "controlMidi"; }
    std::unique_ptr<trelmon::CTrelmonv> create() { return std::make_unique<trelmon::CTrelmonv>(&plugintest::quietHost); }

private:
    testsupport::ScopedRegistry registry_;
};

// One engine block per call, so each call is one smoothing step.
void renderBlock(trelmon::CTrelmonv& plugin) {
    std::vector<float> left(44), right(44);
    float* outputs[2] = {left.data(), right.data()};
    plugin.processReplacing(nullptr, outputs, 44);
}

void controlChange(trelmon::CTrelmonv& plugin, std::vector<std::pair<int, int>> changes) {
    std::vector<VstMidiEvent> events(changes.size());
    std::vector<VstEvent*> pointers;
    for (std::size_t i = 0; i < changes.size(); ++i) {
        events[i] = VstMidiEvent{};
        events[i].type = kVstMidiType;
        events[i].byteSize = sizeof(VstMidiEvent);
        events[i].midiData[0] = static_cast<char>(0xB0);
        events[i].midiData[1] = static_cast<char>(changes[i].first);
        events[i].midiData[2] = static_cast<char>(changes[i].second);
        pointers.push_back(reinterpret_cast<VstEvent*>(&events[i]));
    }
    std::vector<unsigned char> list(sizeof(VstEvents) + pointers.size() * sizeof(VstEvent*));
    auto* header = reinterpret_cast<VstEvents*>(list.data());
    header->numEvents = static_cast<VstInt32>(pointers.size());
    std::memcpy(header->events, pointers.data(), pointers.size() * sizeof(VstEvent*));
    plugin.processEvents(header);
}

TEST(PluginControlMap, ControllersDriveTheirParametersFromTheStoredMap) {
    const std::string contents = "AMOUNT_FM2_OSC1 7\nSUSTAIN_ENVELOPPE1 7\nFINE_TUNE_OSC1 22\n";
    InstalledMap store(&contents);
    auto plugin = store.create();
    ASSERT_FALSE(trelmon::CTrelmonv::refused());
    EXPECT_EQ(plugin->controllerOf(P::AmountFm2Osc1), 7);
    EXPECT_EQ(plugin->controllerOf(P::SustainEnveloppe1), 7);
    EXPECT_EQ(plugin->controllerOf(P::FineTuneOsc1), 22);
    EXPECT_EQ(plugin->programRecord().midiChannel(), 0.0f);

    // A value alone in a block reaches every parameter of its controller at the next step.
    controlChange(*plugin, {{7, 127}});
    renderBlock(*plugin);
    EXPECT_EQ(plugin->getParameter(P::AmountFm2Osc1), 1.0f);
    EXPECT_EQ(plugin->getParameter(P::SustainEnveloppe1), 1.0f);
    EXPECT_EQ(plugin->getParameter(P::FineTuneOsc1), 0.5f);  // not on this controller

    // Two values in one block: the parameter glides from the first toward the last, fast while
    // more than 0.2 away, and arrives exactly.
    controlChange(*plugin, {{22, 0}, {22, 127}});
    renderBlock(*plugin);
    const float first = plugin->getParameter(P::FineTuneOsc1);
    EXPECT_GT(first, 0.0f);
    EXPECT_LT(first, 0.2f);
    int steps = 1;
    while (plugin->getParameter(P::FineTuneOsc1) < 1.0f && steps < 10000) {
        renderBlock(*plugin);
        ++steps;
    }
    EXPECT_EQ(plugin->getParameter(P::FineTuneOsc1), 1.0f);
    EXPECT_GT(steps, 10);
}

TEST(PluginControlMap, LearnTakesTheNextControllerButNotBankSelectOrSustain) {
    const std::string empty;
    InstalledMap store(&empty);
    auto plugin = store.create();
    const int learnt[] = {P::AmountFm1Osc1, P::AttackEnveloppe2, P::SetPas1Sequenceur};
    for (int parameter : learnt) plugin->startControllerLearn(parameter);
    controlChange(*plugin, {{0, 1}, {32, 1}, {64, 127}});
    EXPECT_EQ(plugin->controllerOf(P::AmountFm1Osc1), -1);
    // A data byte above 127 from a faulty host is masked: 0x94 is controller 20.
    controlChange(*plugin, {{0x94, 127}});
    for (int parameter : learnt) EXPECT_EQ(plugin->controllerOf(parameter), 20) << parameter;
    renderBlock(*plugin);
    for (int parameter : learnt) EXPECT_EQ(plugin->getParameter(parameter), 1.0f) << parameter;
    // Learning is over: the next controller assigns nothing.
    plugin->startControllerLearn(P::AmountFm3Osc1);
    plugin->stopControllerLearn();
    controlChange(*plugin, {{21, 64}});
    EXPECT_EQ(plugin->controllerOf(P::AmountFm3Osc1), -1);
}

TEST(PluginControlMap, ChangedMapIsWrittenAtDestructionAndAnUnchangedOneIsLeftAlone) {
    const std::string original = "WIDTH_OSC1 7\n";
    {
        InstalledMap store(&original);
        auto plugin = store.create();
        plugin.reset();
        EXPECT_EQ(readFile(store.file()), original);  // not rewritten: nothing changed
    }
    {
        InstalledMap store(&original);
        auto plugin = store.create();
        plugin->assignController(P::AmountFm3Osc1, 20);
        plugin->clearController(7);
        plugin.reset();
        const std::string saved = readFile(store.file());
        EXPECT_EQ(lines(saved).size(), 171u);
        EXPECT_NE(saved.find("AMOUNT_FM3_OSC1 20\n"), std::string::npos);
        EXPECT_NE(saved.find("WIDTH_OSC1 -1\n"), std::string::npos);
        // The next instance starts from it.
        auto next = store.create();
        EXPECT_EQ(next->controllerOf(P::AmountFm3Osc1), 20);
        EXPECT_EQ(next->controllerOf(P::WidthOsc1), -1);
    }
}

// The controllers of some parameters as a fresh instance reads them from the store's file.
std::vector<int> storedControllers(InstalledMap& store, const std::vector<int>& parameters) {
    auto reader = store.create();
    std::vector<int> controllers;
    for (int parameter : parameters) controllers.push_back(reader->controllerOf(parameter));
    return controllers;
}

TEST(PluginControlMap, TwoInstancesThatChangeTheMapKeepEachOthersChanges) {
    // Oscillator 1's width, fine and coarse tune assigned when both instances start.
    const std::string original = "WIDTH_OSC1 7\nFINE_TUNE_OSC1 8\nCOARSE_TUNE_OSC1 9\n";
    InstalledMap store(&original);
    auto first = store.create();
    auto second = store.create();
    // Each learns its own controller, the first on the audio thread's path, and both change 2.
    first->startControllerLearn(P::AmountFm1Osc1);
    controlChange(*first, {{20, 64}});
    first->assignController(P::WidthOsc1, -1);
    first->assignController(P::CoarseTuneOsc1, 30);
    second->startControllerLearn(P::AmountFm2Osc1);
    controlChange(*second, {{21, 64}});
    second->assignController(P::CoarseTuneOsc1, 31);
    ASSERT_EQ(first->controllerOf(P::AmountFm1Osc1), 20);
    ASSERT_EQ(second->controllerOf(P::AmountFm2Osc1), 21);

    first.reset();
    second.reset();
    struct Expected {
        int parameter;
        int controller;
        const char* why;
    };
    const Expected expected[] = {
        {P::WidthOsc1, -1, "the first instance's unassignment, which the second did not touch"},
        {P::FineTuneOsc1, 8, "untouched by both"},
        {P::CoarseTuneOsc1, 31, "changed by both: the instance that writes last decides"},
        {P::AmountFm1Osc1, 20, "learnt by the first"},
        {P::AmountFm2Osc1, 21, "learnt by the second"},
    };
    auto reader = store.create();
    for (const Expected& e : expected)
        EXPECT_EQ(reader->controllerOf(e.parameter), e.controller) << "parameter " << e.parameter << ": " << e.why;
}

// Whether /proc/locks shows the process waiting for a file lock.
bool waitsForFileLock(pid_t process) {
    std::ifstream locks("/proc/locks");
    const std::string pid = " " + std::to_string(process) + " ";
    for (std::string line; std::getline(locks, line);)
        if (line.find("->") != std::string::npos && line.find(pid) != std::string::npos) return true;
    return false;
}

TEST(PluginControlMap, ASaveInAnotherProcessWaitsForTheStoreAndKeepsWhatWasWrittenMeanwhile) {
    if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see a waiting process in";
    const std::string original = "WIDTH_OSC1 7\n";
    InstalledMap store(&original);
    const trelmon::PresetStoreConfig& config = trelmon::PresetStoreConfig::processWide();
    auto loaded = [&config](trelmon::MidiControlMap& map) {
        std::unique_ptr<trelmon::CCPFileIO> file = trelmon::openControlMidiFile(config, "r");
        if (!file) return false;
        map.load(*file);
        return file->close() == 0;
    };
    int ready[2];
    int go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t child = ::fork();
    if (child == 0) {
        // The other process: it read the map, learns a controller and saves when told to.
        trelmon::MidiControlMap map;
        if (!loaded(map)) ::_exit(2);
        map.assign(P::AmountFm1Osc1, 20);
        char byte = 1;
        if (::write(ready[1], &byte, 1) != 1 || ::read(go[0], &byte, 1) != 1) ::_exit(3);
        ::_exit(map.saveToStore(config) == 0 ? 0 : 1);
    }
    ASSERT_GT(child, 0);
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    trelmon::MidiControlMap mine;
    ASSERT_TRUE(loaded(mine));
    mine.assign(P::AmountFm3Osc1, 40);
    bool waited = false;
    bool endedFirst = false;
    int status = 0;
    {
        // This process saves while it holds the store; the other one's save must wait for it.
        trelmon::presets::StoreFileLock lock(config);
        ASSERT_EQ(::write(go[1], &byte, 1), 1);
        EXPECT_TRUE(lock.held());
        for (int pass = 0; pass < 20000 && !waited && !endedFirst; ++pass) {
            waited = waitsForFileLock(child);
            endedFirst = !waited && ::waitpid(child, &status, WNOHANG) == child;
            if (!waited && !endedFirst) ::usleep(1000);
        }
        EXPECT_TRUE(waited) << "the other process saved without waiting for the store";
        EXPECT_EQ(mine.saveToStore(config), 0);
    }
    if (!endedFirst) ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
    for (int fd : {ready[0], ready[1], go[0], go[1]}) ::close(fd);
    EXPECT_EQ(storedControllers(store, {P::WidthOsc1, P::AmountFm1Osc1, P::AmountFm3Osc1}),
              (std::vector<int>{7, 20, 40}));
}

// A refused construction refuses every later instance in its process: run in a child process.
TEST(PluginControlMapDeathTest, StoreWithoutMapFileRefusesTheInstance) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            InstalledMap store(nullptr);  // the store's "save" folder without "controlMidi"
            auto host = testsupport::createInProcess();
            const bool refusedFirst = host == nullptr && trelmon::CTrelmonv::refused();
            // Even once the file is there, the process stays refused.
            writeFile(store.file(), "");
            auto again = testsupport::createInProcess();
            std::exit(refusedFirst && again == nullptr ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

}  // namespace
