/*
 * Reads the patch description files into one FactoryDescription. readDescriptionFiles feeds each
 * file in turn to a single Reader and then calls finish. The Reader sends header lines (bank,
 * subbank, template, preset) to their open functions and buffers every other line in lines_. The
 * next header or the end of a file calls closeSection. It stores a template's lines as they are,
 * or builds a preset's ProgramRecord by applying its lines to the default program. Templates are
 * expanded only then, recursively. Only the first failure's message is kept.
 */
#include "PatchDescription.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>

#include "CableParameters.h"
#include "ParameterApplication.h"
#include "ParameterTable.h"
#include "StoreName.h"

namespace trelmon::factory {

namespace {

// One non-blank line split on whitespace, with its file and line number for messages; take only
// ever sees lines with at least one word.
struct Line {
    std::string file;
    int number = 0;
    std::vector<std::string> words;

    std::string where() const { return file + ":" + std::to_string(number) + ": "; }
};

// Templates may use other templates; a chain this deep can only be a loop.
constexpr int kMaxTemplateDepth = 16;

// std::from_chars rejects a leading '+', so it is skipped here. The whole word must be consumed,
// so "0.5x" fails. A finite double such as 1e300 turns infinite when narrowed, which the second
// check rejects.
bool parseNumber(const std::string& word, float& value) {
    const char* begin = word.data();
    const char* end = begin + word.size();
    if (begin < end && *begin == '+') ++begin;
    double number = 0.0;
    const auto parsed = std::from_chars(begin, end, number, std::chars_format::general);
    if (parsed.ec != std::errc() || parsed.ptr != end || !std::isfinite(number)) return false;
    value = static_cast<float>(number);
    return std::isfinite(value);
}

// Holds the open section, the buffered lines and the finished templates across every file, so
// templates from an earlier file can be used in later ones.
class Reader {
public:
    explicit Reader(FactoryDescription& out) : out_(out) {}

    bool readFile(const std::string& path) {
        // Cleared so that the message reports the open failure's own errno and not an older one.
        errno = 0;
        std::ifstream in(path, std::ios::binary);
        if (!in) return fail("cannot read " + path + ": " + (errno != 0 ? std::strerror(errno) : "it did not open"));
        std::string text;
        int number = 0;
        while (std::getline(in, text)) {
            ++number;
            // Everything from '#' on is dropped, even inside a word: "0.5#x" reads as "0.5".
            if (const std::size_t hash = text.find('#'); hash != std::string::npos) text.erase(hash);
            Line line{path, number, {}};
            std::istringstream words(text);
            for (std::string word; words >> word;) line.words.push_back(word);
            if (!line.words.empty() && !take(line)) return false;
        }
        // A file ends the section it leaves open: a preset never runs on into the next file.
        return closeSection();
    }

    // The last file has already closed its section, so this close changes nothing then. The checks
    // run only once all files are read, so a bank can gain sub-banks from a later file.
    bool finish() {
        if (!closeSection()) return false;
        if (out_.banks.empty()) return fail("no bank described");
        for (const BankDescription& bank : out_.banks) {
            if (bank.subBanks.empty()) return fail("bank " + bank.name + " has no sub-bank");
            for (const SubBankDescription& subBank : bank.subBanks)
                if (subBank.presets.empty()) return fail("sub-bank " + subBank.name + " has no preset");
        }
        return true;
    }

    const std::string& error() const { return error_; }

private:
    enum class Section { None, Template, Preset };

    // Every header closes the open section first. After a bank or subbank line no section is open,
    // so a setting there fails. A "use" may only name a template whose section has already closed,
    // so a template cannot use itself.
    bool take(const Line& line) {
        const std::string& head = line.words[0];
        if (head == "bank" || head == "subbank" || head == "preset" || head == "template") {
            if (line.words.size() != 2) return fail(line.where() + head + " takes one name");
            if (!closeSection()) return false;
            const std::string& name = line.words[1];
            if (!trelmon::isValidStoreName(name)) return fail(line.where() + "\"" + name + "\" is not a single-word name");
            if (head == "bank") return openBank(line, name);
            if (head == "subbank") return openSubBank(line, name);
            if (head == "template") return openTemplate(line, name);
            return openPreset(line, name);
        }
        if (section_ == Section::None) return fail(line.where() + "a setting outside a preset or template");
        if (head == "use") {
            if (line.words.size() != 2) return fail(line.where() + "use takes one template name");
            if (!templates_.count(line.words[1]))
                return fail(line.where() + "no template named " + line.words[1] + " before this line");
        }
        lines_.push_back(line);
        return true;
    }

    // Bank names must be unique across all files.
    bool openBank(const Line& line, const std::string& name) {
        for (const BankDescription& bank : out_.banks)
            if (bank.name == name) return fail(line.where() + "bank " + name + " described twice");
        out_.banks.push_back({name, {}});
        return true;
    }

    // Sub-bank names must be unique only within the current bank.
    bool openSubBank(const Line& line, const std::string& name) {
        if (out_.banks.empty()) return fail(line.where() + "a sub-bank outside a bank");
        for (const SubBankDescription& subBank : out_.banks.back().subBanks)
            if (subBank.name == name) return fail(line.where() + "sub-bank " + name + " described twice");
        out_.banks.back().subBanks.push_back({name, {}});
        return true;
    }

    bool openTemplate(const Line& line, const std::string& name) {
        if (templates_.count(name)) return fail(line.where() + "template " + name + " described twice");
        section_ = Section::Template;
        sectionName_ = name;
        return true;
    }

    // Preset names must be unique across every sub-bank of the current bank, not just the current
    // one. The previous preset is already stored, because take closed it before calling this.
    bool openPreset(const Line& line, const std::string& name) {
        if (out_.banks.empty() || out_.banks.back().subBanks.empty())
            return fail(line.where() + "a preset outside a sub-bank");
        for (const SubBankDescription& subBank : out_.banks.back().subBanks)
            for (const PresetDescription& preset : subBank.presets)
                if (preset.name == name) return fail(line.where() + "preset " + name + " described twice in the bank");
        section_ = Section::Preset;
        sectionName_ = name;
        sectionLine_ = line;
        return true;
    }

    // Ends the template or preset being read: a template keeps its lines, a preset becomes the
    // default program with its lines applied.
    bool closeSection() {
        // The state is reset and the buffer emptied before any check, so a failure below leaves no
        // section open.
        const Section section = section_;
        section_ = Section::None;
        std::vector<Line> lines;
        lines.swap(lines_);
        if (section == Section::Template) {
            templates_[sectionName_] = std::move(lines);
            return true;
        }
        if (section != Section::Preset) return true;
        // An empty preset is a fault, but an empty template is kept; apply skips it.
        if (lines.empty()) return fail(sectionLine_.where() + "preset " + sectionName_ + " has no settings");
        auto record = std::make_unique<trelmon::ProgramRecord>();
        trelmon::writeDefaultProgram(*record);
        // The description's lines are applied on top of the default program, in order, so a later
        // line overrides an earlier one or a template.
        if (!apply(lines, *record, 0)) return false;
        out_.banks.back().subBanks.back().presets.push_back({sectionName_, std::move(record)});
        return true;
    }

    bool apply(const std::vector<Line>& lines, trelmon::ProgramRecord& record, int depth) {
        // A call at depth 17 fails. lines is never empty here: presets are checked above and empty
        // templates are skipped before recursing.
        if (depth > kMaxTemplateDepth) return fail(lines.front().where() + "templates use each other in a loop");
        for (const Line& line : lines) {
            if (line.words[0] == "use") {
                // at() finds the template, because take accepted this "use" only after checking
                // that the name exists.
                const std::vector<Line>& used = templates_.at(line.words[1]);
                if (!used.empty() && !apply(used, record, depth + 1)) return false;
                continue;
            }
            if (!setting(line, record)) return false;
        }
        return true;
    }

    // A key must map to table info with a key name and must not be read-only. Curve notices pass
    // their index from kFirstCurveNotice. Cable keys take an output name, and kNoOutputName stores
    // kCablePreWired. Other keys need a number that safeParameterValue returns unchanged, so any
    // value it would clamp or snap is refused.
    bool setting(const Line& line, trelmon::ProgramRecord& record) {
        const std::string& key = line.words[0];
        const int id = trelmon::parameterIdForKey(key);
        const trelmon::ParameterInfo* info = trelmon::parameterInfo(id);
        if (!info || !info->key || trelmon::isReadOnlyKey(id))
            return fail(line.where() + key + " is not a parameter key a preset can hold");
        const std::size_t values = line.words.size() - 1;
        if (info->kind == trelmon::ParameterKind::CurveNotice) return curve(line, record, id - trelmon::kFirstCurveNotice);
        if (values != 1) return fail(line.where() + key + " takes one value");
        const std::string& value = line.words[1];
        if (info->kind == trelmon::ParameterKind::Cable) {
            const std::int32_t output = trelmon::outputJackIndex(value.c_str());
            if (output < 0 && value != trelmon::kNoOutputName)
                return fail(line.where() + value + " is no output name");
            record.setParameter(id, output < 0 ? trelmon::kCablePreWired : static_cast<float>(output));
            return true;
        }
        float number = 0.0f;
        if (!parseNumber(value, number)) return fail(line.where() + value + " is not a number");
        if (trelmon::safeParameterValue(id, number) != number)
            return fail(line.where() + value + " is outside what " + key + " can hold");
        trelmon::storeParameter(record, id, number);
        return true;
    }

    // Resamples count points into kRecordCurvePoints values by linear interpolation. position runs
    // from 0 to count-1. left is clamped to count-2, so the last sample uses f = 1 and lands
    // exactly on the last point. With two points -1 and 1 the curve rises evenly from -1 to 1.
    bool curve(const Line& line, trelmon::ProgramRecord& record, int k) {
        const std::size_t count = line.words.size() - 1;
        if (count < 2) return fail(line.where() + line.words[0] + " takes at least two points");
        std::vector<float> points(count);
        for (std::size_t i = 0; i < count; ++i) {
            if (!parseNumber(line.words[i + 1], points[i]) || points[i] < -1.0f || points[i] > 1.0f)
                return fail(line.where() + line.words[i + 1] + " is no curve point from -1 to 1");
        }
        std::array<float, trelmon::kRecordCurvePoints> curve{};
        const double span = static_cast<double>(count - 1) / (trelmon::kRecordCurvePoints - 1);
        for (int i = 0; i < trelmon::kRecordCurvePoints; ++i) {
            const double position = i * span;
            const std::size_t left = std::min(static_cast<std::size_t>(position), count - 2);
            const double f = position - static_cast<double>(left);
            curve[static_cast<std::size_t>(i)] =
                static_cast<float>((1.0 - f) * points[left] + f * points[left + 1]);
        }
        record.writeCurve(k, curve.data());
        return true;
    }

    // Keeps the first message only, so the failure that stopped the reading is the one reported.
    bool fail(const std::string& message) {
        if (error_.empty()) error_ = message;
        return false;
    }

    FactoryDescription& out_;
    // Finished templates by name, as raw lines.
    std::map<std::string, std::vector<Line>> templates_;
    Section section_ = Section::None;
    std::string sectionName_;
    Line sectionLine_;
    // Setting and use lines of the open section, waiting for closeSection.
    std::vector<Line> lines_;
    std::string error_;
};

}  // namespace

// Sums the presets of every sub-bank of every bank.
int FactoryDescription::presetCount() const {
    int count = 0;
    for (const BankDescription& bank : banks)
        for (const SubBankDescription& subBank : bank.subBanks) count += static_cast<int>(subBank.presets.size());
    return count;
}

// out is cleared first but may hold partial banks after a failure. Reading stops at the first
// failing file, and finish runs only if every file was read. error is copied in every case and
// stays empty on success.
bool readDescriptionFiles(const std::vector<std::string>& paths, FactoryDescription& out, std::string& error) {
    out.banks.clear();
    Reader reader(out);
    bool ok = true;
    for (const std::string& path : paths) {
        if (!reader.readFile(path)) {
            ok = false;
            break;
        }
    }
    if (ok) ok = reader.finish();
    error = reader.error();
    return ok;
}

}  // namespace trelmon::factory
