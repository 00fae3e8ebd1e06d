// The readable patch descriptions that the factory presets are made from.
//
// A description file is a sequence of lines; "#" starts a comment that runs to the end of its
// line, and blank lines are ignored. Words are separated by blanks.
//
//   bank NAME                 a factory bank; the sub-banks that follow belong to it
//   subbank NAME              a sub-bank of the current bank; the presets that follow belong to it
//   template NAME             a named group of settings that presets (and templates) can use
//   preset NAME               a preset of the current sub-bank: the default program, then the
//                             settings below, in order
//   use NAME                  applies a template's settings at this point
//   KEY VALUE                 a plain parameter key of the parameter table with the value the
//                             parameter stores (a knob position 0 to 1, a switch position, the
//                             voice count minus 1 for NBR_VOICES)
//   KEY OUTPUT_NAME           a cable key: the cord from that output into the key's input;
//                             "None" gives the input back its pre-wired source
//   COURBEn_TRACKING Y0 ... Yk  tracking curve n (1 to 4): k + 1 points from -1 to 1 spread evenly
//                             over the curve and joined by straight lines
//
// Names obey the store's single-word rule. A key that is not in the table, a value that the
// parameter cannot hold, an unknown output name, template or duplicate name stops the reading
// with the file and line.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "ProgramRecord.h"

namespace trelmon::factory {

struct PresetDescription {
    std::string name;
    // The default program with the description's settings.
    std::unique_ptr<trelmon::ProgramRecord> record;
};

struct SubBankDescription {
    std::string name;
    std::vector<PresetDescription> presets;
};

struct BankDescription {
    std::string name;
    std::vector<SubBankDescription> subBanks;
};

struct FactoryDescription {
    std::vector<BankDescription> banks;
    int presetCount() const;
};

// Reads the files in order into one description. False with a message naming the file and line
// at the first fault; a bank, sub-bank or preset without content is a fault too.
bool readDescriptionFiles(const std::vector<std::string>& paths, FactoryDescription& out, std::string& error);

}  // namespace trelmon::factory
