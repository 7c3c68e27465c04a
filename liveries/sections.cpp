// The rules of one [fltsim.N] section and the title check of its records.
#include "liveries/sections.h"

#include <algorithm>
#include <exception>

#include <fmt/format.h>

#include "foundation/catalogue.h"
#include "foundation/log.h"
#include "foundation/strings.h"
#include "liveries/cfgkeys.h"
#include "liveries/fixes.h"
#include "liveries/regcodes.h"
#include "liveries/reports.h"
#include "liveries/taskoutput.h"
#include "refdata/dbase.h"

namespace twk {

// Turns the lines of one section into livery records, one per accepted airline code, or into none
// when a rule refuses the section. lf_procesFltSimSection wraps lf_sectionRecords, which passes
// the lines one by one to lf_sectionLine; that fills a FltSimSection, the state the steps share.
// Once the lines are read, the airline list is split and lf_addLiveryPerAirline appends the record
// of each code to the section's result. The first record claims the title through
// lf_claimScanTitle, so that one title serves one section; scannedTitles holds the settled titles
// and is guarded by scannedTitlesMutex.
std::unordered_set<std::string> scannedTitles;
std::mutex scannedTitlesMutex;

// A refused title returns before any member is set, so the caller has to test valid() before using
// the record. With checkUnique false the title is taken over unchecked, which the later codes of a
// section need because their first record has already claimed it.
LiveryData::LiveryData(int folderNo, std::string airline, std::string type, bool cargo, std::string title,
                       std::string atcid, bool checkUnique)
{
    if (checkUnique && !lf_claimScanTitle(title))
        return; // the empty record
    this->airline = std::move(airline);
    this->type = std::move(type);
    this->title = std::move(title);
    this->atcid = std::move(atcid);
    this->folderNo = folderNo;
    this->cargo = cargo;
}

// The compare is exact and covers the whole text: "BOE" matches, the list "BOE,ABC" does not.
bool lf_isHouseLivery(const std::string& code)
{
    return code == "BOE" || code == "AIB" || code == "EMB" || code == "BBA" || code == "AED";
}

std::list<std::string> lf_splitCommaList(const std::string& text)
{
    std::vector<std::string> pieces = gf_splitComma(text);
    return {std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end())};
}

std::filesystem::path lf_cfgFolder(const std::filesystem::path& cfg)
{
    const std::string text = lf_scanPathText(cfg);
    const std::size_t last = text.find_last_of("\\/");
    if (last == std::string::npos)
        return {};
    // Handing the text over as char8_t makes path read it as UTF-8; plain char would be read in
    // the narrow code page on Windows. The separator itself is left out.
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), last));
}

void lf_dropTrailingLines(std::vector<std::string>& lines)
{
    // Only an empty string or "//" at the very start counts, so a line of blanks ends the loop.
    // The vector may end up empty.
    while (!lines.empty() && (lines.back().empty() || lines.back().starts_with("//")))
        lines.pop_back();
}

namespace {

// "{} {}" of the section's messages: the folder and the header line.
std::string lf_where(const FltSimSection& section)
{
    return fmt::format("{} {}", lf_scanPathText(section.folder), section.header);
}

bool lf_refusedTitle(const std::string& title)
{
    // The two names match anywhere in the title, the suffix only at its end and only while
    // SUPPRESS_STUB is set. The section is then dropped without a report line.
    return title.find("FenixA320") != std::string::npos || title.find("PMDG 737") != std::string::npos
           || (SUPPRESS_STUB.value && title.ends_with("-STUB"));
}

// The registration of an accepted atc_id line: one registration, or none.
void lf_applyAtcIdRule(std::string& atcId, const std::string& title)
{
    // Cutting at the semicolon comes before the comma split, so "AB-CDE;x,y" leaves the single
    // piece "AB-CDE".
    const std::size_t semicolon = atcId.find(';');
    if (semicolon != std::string::npos)
        atcId.erase(semicolon);
    const std::vector<std::string> pieces = gf_splitComma(atcId);
    if (pieces.empty()) {
        gf_log(fmt::format("invalid atc_id={} ==> in: {}", atcId, title));
        return;
    }
    // One bad piece clears the whole text, even if the others pass. An empty atcId counts as not
    // set, so a later atc_id line of the section is read afresh.
    for (const std::string& piece : pieces) {
        if (piece.empty()) {
            gf_log(fmt::format("empty regcode in {} {}", title, atcId));
            atcId.clear();
            return;
        }
        // size() counts bytes: 12 pass, 13 do not, and in UTF-8 a character outside ASCII uses up
        // more than one.
        if (piece.size() > 12) {
            gf_log(fmt::format("regcode: {}, has more than 12 chars or contains UTF16 chars in \"{}\"?", piece, title));
            atcId.clear();
            return;
        }
        if (piece.find('*') != std::string::npos) {
            gf_logWarning(fmt::format("{} {} wild cards no longer supported, atc_id skipped ", title, piece));
            atcId.clear();
            return;
        }
    }
    // A section with several registrations gets none.
    atcId = pieces.size() == 1 ? pieces.front() : std::string();
}

// next goes on with the following line, whether or not this one was used; refuse drops the whole
// section.
enum class LineOutcome { next, refuse };

// One line of the section through the steps title, airline, parking types
// and registration, in this order; the first step that takes the line ends it.
LineOutcome lf_sectionLine(const std::string& line, FltSimSection& section)
{
    std::string value;
    // In all four steps an empty field means that the key has not been seen, so a key with a blank
    // value does not make a second one a duplicate.
    if (section.title.empty()) {
        if (lf_parseTitle(line, value)) {
            section.title = gf_trim(value);
            return lf_refusedTitle(section.title) ? LineOutcome::refuse : LineOutcome::next;
        }
    } else if (lf_parseTitle(line, value)) {
        lf_reportIncompleteSection(lf_where(section) + " has more than one title key");
        return LineOutcome::refuse;
    }

    if (section.airline.empty()) {
        if (lf_parseIcaoAirline(line, value)) {
            gf_tidyCommaList(value);
            // "ZZZ" marks a generic livery, which later loses its registration in
            // lf_addLiveryPerAirline.
            section.airline = lf_isHouseLivery(value) ? std::string("ZZZ") : std::move(value);
            return LineOutcome::next;
        }
    } else if (line.find("icao_airline") != std::string::npos) {
        lf_reportIncompleteSection(lf_where(section) + " has more than one " + "icao_airline" + " key");
        return LineOutcome::refuse;
    }

    if (section.parkingTypes.empty()) {
        if (lf_parseParkingTypes(line, value)) {
            gf_tidyCommaList(value);
            // The cargo test in lf_addLiveryPerAirline looks for upper-case words.
            for (char& c : value)
                if (c >= 'a' && c <= 'z')
                    c = static_cast<char>(c - 'a' + 'A');
            section.parkingTypes = std::move(value);
            return LineOutcome::next;
        }
    } else if (lf_hasParkingTypesKey(line)) {
        lf_reportIncompleteSection(lf_where(section) + " has more than one atc_parking_types key");
        return LineOutcome::refuse;
    }

    if (section.atcId.empty()) {
        if (lf_parseAtcId(line, value)) {
            section.atcId = std::move(value);
            lf_applyAtcIdRule(section.atcId, section.title);
            return LineOutcome::next;
        }
    } else if (lf_hasAtcIdKey(line)) {
        lf_reportIncompleteSection(
            fmt::format("{}, {}, has more than one atc_id key", lf_scanPathText(section.folder), section.header));
        return LineOutcome::refuse;
    }
    return LineOutcome::next;
}

std::list<LiveryData> lf_sectionRecords(int folderNo, std::vector<std::string>& lines, const std::string& type,
                                        const std::filesystem::path& cfg, const std::filesystem::path& folder)
{
    lf_dropTrailingLines(lines);
    if (lines.empty())
        return {};
    const std::string header = lines.front();
    // The section keeps references to header, cfg, folder and type, so these must outlive it. The
    // values are positional and follow the member order of FltSimSection.
    FltSimSection section{folderNo, cfg, folder, type, header, {}, {}, {}, {}, {}, true};
    for (const std::string& line : lines)
        if (lf_sectionLine(line, section) == LineOutcome::refuse)
            return {};

    // A missing airline becomes "PVT" except in these three categories, where it stays empty and
    // is reported below.
    if (section.airline.empty()) {
        const AircraftCategory category = gf_aircraftCategory(type);
        if (category != AircraftCategory::Buzjets && category != AircraftCategory::Large
            && category != AircraftCategory::Heavy)
            section.airline = "PVT";
    }
    if (section.title.empty()) {
        lf_reportIncompleteSection(lf_where(section) + " misses title");
        return {};
    }
    // Testing this before the empty airline keeps an excluded title out of the reports.
    if (std::find(dontUseTitles.begin(), dontUseTitles.end(), section.title) != dontUseTitles.end())
        return {};
    if (section.airline.empty()) {
        lf_reportIncompleteSection(lf_where(section) + " empty " + "icao_airline=");
        return {};
    }
    std::list<std::string> codes = lf_splitCommaList(section.airline);
    // unique() removes only neighbouring equals, so the sort must come first; it also fixes the
    // record order: "BBB,AAA,BBB" gives AAA, then BBB.
    codes.sort();
    codes.unique();
    for (std::string& code : codes)
        lf_addLiveryPerAirline(std::move(code), section);
    return std::move(section.result);
}

} // namespace

void lf_addLiveryPerAirline(std::string code, FltSimSection& section)
{
    // The fix tables see the code as written, before the suffix is cut below.
    if (pvtFixes.contains(code) || govFixes.contains(code)) {
        lf_reportFix(fmt::format("Fix: {} found in {} changed into {}", code, lf_scanPathText(section.cfg), "PVT"));
        code = "PVT";
    }
    // A fourth letter X or C is cut, so "ABCX" is looked up as "ABC".
    if (code.size() == 4 && (code[3] == 'X' || code[3] == 'C'))
        code.resize(3);
    if (code.empty() || !icaoAirlines.contains(code)) {
        lf_reportInvalidAirline(code, section.cfg, section.header);
        return;
    }
    // A generic livery never carries a registration.
    if (code == "ZZZ")
        section.atcId.clear();
    // "RAMP_CARGO" alone makes a cargo record; "RAMP_CARGO,GATE_HEAVY" does not, as a gate
    // outweighs it.
    const bool cargo = section.parkingTypes.find("CARGO") != std::string::npos
                       && section.parkingTypes.find("GATE") == std::string::npos;
    // firstRecord turns false only after a record was accepted, so when the title is refused each
    // further valid code tries again and adds its own report line.
    LiveryData record(section.folderNo, code, section.type, cargo, section.title, section.atcId, section.firstRecord);
    if (!record.valid()) {
        lf_reportIncompleteSection(fmt::format("{} title \"{}\" already exists", lf_where(section), section.title));
        return;
    }
    section.result.push_back(std::move(record));
    section.firstRecord = false;
    // Called for each accepted record, not just the first, so that a later refusal by
    // lf_mergeTaskOutput reports as many lines as there were records.
    lf_noteTitleRefusal(section.title, TitleRefusal::section, section.header);
}

std::list<LiveryData> lf_procesFltSimSection(int folderNo, std::vector<std::string>& lines, const std::string& type,
                                             const std::filesystem::path& cfg, const std::filesystem::path& folder)
{
    try {
        return lf_sectionRecords(folderNo, lines, type, cfg, folder);
    } catch (const std::exception& e) {
        gf_log(fmt::format("exception in lf_procesFltSimSection: {}, file: {}", e.what(), lf_scanPathText(cfg)));
        // Rethrowing makes lf_searchLiveriesinFile give up the file, including the records of its
        // earlier sections.
        throw;
    }
}

} // namespace twk
