#pragma once
// The simulator's airports as the program knows them: input\airports_msfs.xml
// gives every airport's ICAO code, IATA code, position and elevation, and
// input\airports_msfs_names.xml their names. The list is read once per
// process on the start-up thread and only read afterwards; the names are
// read before each add-on airport scan and emptied after it.
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace twk {

struct Airport {
    std::string code; // ICAO
    std::string iata; // may be empty
    double lat = 0.0;
    double lon = 0.0;
    float alt = 0.0f; // feet
};

// Sorted by code in byte order; filled once per process.
extern std::vector<Airport> airportList;
// ICAO code -> airport name; the first name read for a code stays.
extern std::unordered_map<std::string, std::string> airportNames;

// Reads input\airports_msfs.xml once per process into airportList; true when
// the list is not empty. Throws UserErrorException 88 when the file cannot be
// loaded, has no airports element or holds a bad number, 87 when the query
// for the airports element fails. A failed read leaves the list empty and
// unread, so a later call reads the file again.
bool gf_readAirports();
// Adds the names of input\airports_msfs_names.xml to airportNames; true when
// airportNames is not empty. A missing or broken file adds nothing.
bool gf_readAirportNames();
// A copy of the first entry of airportList with exactly that code.
std::optional<Airport> gf_findAirport(const std::string& code);
// code (or "?" when empty), followed by " (iata)" when iata is not empty.
std::string gf_airportDisplayText(const std::string& code, const std::string& iata);

// Empties airportList and marks it unread, so that the next gf_readAirports
// reads the file again. For tests, fuzzing and benchmarks: the program reads
// the list once.
void gf_forgetAirports();

} // namespace twk
