#pragma once
// The aircraft and airline reference database (input/dbase.xml) and the
// queries on it. The tables are filled once, on the start-up thread, before
// any other thread starts; afterwards they never change, so every query may
// run on any thread without a lock.
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace twk {

enum class AircraftCategory : std::int32_t {
    Light = 0,
    Buzjets = 1,
    Large = 2,
    Heavy = 3,
    HighPerf = 4,
    Rotorcraft = 5,
};
inline constexpr std::size_t aircraftCategoryCount = 6;

// "Light", "Buzjets", "Large", "Heavy", "HighPerf", "Rotorcraft"; any other
// value throws std::out_of_range.
std::string_view gf_categoryName(AircraftCategory category);

// What dbase.xml says of one registration.
struct DbaseRecord {
    std::string airl; // ICAO airline code of the owner, "" when not given
    std::string type; // ICAO type designator, "" when not given
    std::string opr;  // ICAO code of the operator, "" when not given
    bool cargo = false;
};

// The reference tables, all holding plain codes.
extern std::set<std::string> knownTypes;
// Indexed by AircraftCategory; the Light set stays empty (Light is "in none").
extern std::array<std::set<std::string>, aircraftCategoryCount> categoryTypes;
extern std::vector<std::vector<std::string>> similarTypeGroups; // each group sorted ascending
extern std::set<std::string> icaoAirlines;
extern std::vector<std::vector<std::string>> publisherTable; // first name of a row names the publisher
extern std::map<std::string, double> halfSpans;              // type -> half wing span, nm
extern double maxHalfSpan;                                   // nm
extern std::array<double, aircraftCategoryCount> categoryAverageHalfSpans; // nm
extern std::unordered_map<std::string, DbaseRecord> dbaseRecords;

// Reads input/dbase.xml of the working folder (the start-up, once per process).
// Throws UserErrorException 60 (not loadable) or 61 (a required section
// empty), SysErrorException 299 (publishers) or 288 (wingspans), and
// std::runtime_error for an airline code of a wrong length.
void gf_readDbase();
// The same for a given file; empties every table first.
void gf_readDbase(const std::filesystem::path& path);

// Builds publisherTable from the names texts of the pub elements.
void gf_fillPublisherTable(std::vector<std::string> namesTexts);

// Queries. Codes are compared exactly, case included.
AircraftCategory gf_aircraftCategory(const std::string& type);
bool gf_isKnownType(const std::string& type);
bool gf_isKnownAirline(const std::string& code);
double gf_halfSpanNm(const std::string& type);
std::optional<DbaseRecord> gf_findRegistration(const std::string& registration);
std::string gf_airlineOfRegistration(const std::string& registration);
std::string gf_typeOfRegistration(const std::string& registration);
std::string gf_operatorOfRegistration(const std::string& registration);
bool gf_isKnownRegistration(const std::string& registration);
// Whether the whole text matches ".*" + name + ".*" (ECMAScript, case-blind);
// the name acts as a pattern. A name that is no valid pattern logs
// "EXCEPTION " and gives false.
bool gf_matchesLike(const std::string& text, const std::string& name);
// The publisher that a file or package name belongs to, "unknown" when none.
std::string gf_lookupPublisher(const std::string& name);

} // namespace twk
