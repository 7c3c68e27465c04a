#pragma once
// One [fltsim.N] section of an aircraft.cfg turned into its livery records:
// one record per distinct airline code of its icao_airline key. A section
// that breaks a rule gives none, and the reason goes to a report list of the
// scan or to Log.txt.
#include <filesystem>
#include <list>
#include <mutex>
#include <set>
#include <unordered_set>
#include <string>
#include <vector>

#include "liveries/scanned.h"

namespace twk {

// Every title given to a record in the current scan; a title belongs to one
// section only. Emptied with the report lists when a scan ends.
extern std::unordered_set<std::string> scannedTitles;
extern std::mutex scannedTitlesMutex;

// The manufacturers' own liveries: "BOE", "AIB", "EMB", "BBA", "AED".
bool lf_isHouseLivery(const std::string& code);
// The pieces between commas, each trimmed; empty pieces stay, a comma at the
// end adds none, an empty text gives none.
std::list<std::string> lf_splitCommaList(const std::string& text);

// The records of one section. lines: the header line first, then the lines
// up to the next bracketed line (blank and comment lines included); its
// trailing blank and comment lines are removed. type: the file's ICAO type;
// cfg: the aircraft.cfg; folder: the folder that holds it. A std::exception
// raised inside is logged and raised again.
std::list<LiveryData> lf_procesFltSimSection(int folderNo, std::vector<std::string>& lines, const std::string& type,
                                             const std::filesystem::path& cfg, const std::filesystem::path& folder);

// The state of one lf_procesFltSimSection call that its airline codes share.
struct FltSimSection {
    int folderNo = 0;
    const std::filesystem::path& cfg;
    const std::filesystem::path& folder;
    const std::string& type;
    const std::string& header; // the section's first line, as read
    std::string title;
    std::string airline;      // a comma list of codes
    std::string parkingTypes; // upper-cased
    std::string atcId;        // one registration or empty
    std::list<LiveryData> result;
    bool firstRecord = true; // only the first record takes part in the title check
};

// The record of one airline code of the section, appended to its result;
// a private or government code becomes "PVT", and "ZZZ" clears the
// section's atcId for this and every later code.
void lf_addLiveryPerAirline(std::string code, FltSimSection& section);

// The folder of an aircraft.cfg as the section messages name it: the path's
// text before its last separator ("\\" or "/"); empty when it has none.
std::filesystem::path lf_cfgFolder(const std::filesystem::path& cfg);

// Removes the trailing lines that are empty or "//" comments.
void lf_dropTrailingLines(std::vector<std::string>& lines);

} // namespace twk
