#pragma once
// The IVAO MTL model set: the type comes from the model folder's name, the
// airline code from the start of each livery's title, and each livery's
// texture folder must exist. A section gives at most one record, never cargo.
#include <filesystem>
#include <list>
#include <string>
#include <vector>

#include "liveries/scanned.h"

namespace twk {

// The scan task of one aircraft.cfg of the model set (a path holding
// "ivao_x-csl" or "IVAO_MTL"). It releases its task slot (gf_taskDone) once
// on every way out, an exception included, which it raises again unlogged.
std::list<LiveryData> lf_searchIvaoLiveriesInFile(int folderNo, const std::filesystem::path& cfg);

// The type of a path ...\IVAO_MTL (or ivao_x-csl)\SimObjects\Airplanes\IVAO_<model>\aircraft.cfg:
// the model's first four characters when a known type, its fix (reported)
// when fixed; "" otherwise, reported to invalidAircraftCodes.
std::string lf_ivaoTypeFromPath(const std::filesystem::path& cfg);

// What the line collector of one file carries from line to line.
struct IvaoFile {
    int folderNo = 0;
    const std::filesystem::path& cfg;
    std::filesystem::path folder;
    std::string type;
    bool inSection = false;
    std::vector<std::string> lines; // the section being collected
    std::list<LiveryData> result;
};

// One line of the file: a [fltsim.N] header starts a section, any other line
// holding "[" ends one, other lines are kept while in a section.
void lf_collectIvaoLine(const std::string& line, IvaoFile& file);
// The collected section as a record, appended when valid; the lines are emptied.
void lf_finishIvaoSection(IvaoFile& file);

// The record of one section; the empty record (no airline) when it gives no
// livery. May shorten lines at their end.
LiveryData lf_procesIvaoSection(int folderNo, std::vector<std::string>& lines, const std::string& type,
                                const std::filesystem::path& cfg, const std::filesystem::path& folder);

// The airline code that a title begins with after the type (and a "W" for
// the models that have one): optional white space, then three word
// characters. "" when the title does not begin so.
std::string lf_ivaoAirlineFromTitle(const std::string& title, const std::string& type, bool modelFlag);

} // namespace twk
