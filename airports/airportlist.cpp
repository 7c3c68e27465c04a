/*
 * Loads the airport list and the airport names from two XML files into process-wide containers,
 * and serves lookups and display texts. The list is built in a local vector, sorted and only then
 * moved into airportList, with a flag that stops a second read. Names go straight into their map,
 * and a failed load there is no error. Neither the containers nor the flag has a lock, so filling
 * or emptying them must not overlap with other use.
 */
#include "airports/airportlist.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <string>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"

namespace twk {

std::vector<Airport> airportList;
std::unordered_map<std::string, std::string> airportNames;

namespace {

// Some 44000 airports at most in either simulator.
constexpr std::size_t airportsReserve = 44000;

bool airportListRead = false;

// Goes through u8string because string() on Windows converts to the active code page, which can
// lose characters or throw.
std::string lf_pathText(const std::filesystem::path& path)
{
    const std::u8string text = path.u8string();
    return {reinterpret_cast<const char*>(text.data()), text.size()};
}

// The file's airports in document order, unsorted. Throws on a file that
// cannot be loaded, lacks the airports element or holds a bad number.
std::vector<Airport> lf_loadAirports(const std::string& path)
{
    std::vector<Airport> read;
    read.reserve(airportsReserve);
    pugi::xml_document doc;
    const pugi::xml_parse_result loaded = doc.load_file(airportsMsfsPath.c_str());
    if (!loaded)
        throw std::runtime_error(path + " not loaded " + loaded.description());
    const pugi::xml_node airports = doc.select_node("/airports").node();
    if (!airports)
        throw std::runtime_error(path + " not found");
    for (pugi::xml_node node = airports.child("airport"); node; node = node.next_sibling("airport")) {
        Airport& airport = read.emplace_back();
        airport.code = node.attribute("code").value();
        airport.iata = node.attribute("iata").value();
        // An absent attribute reads as empty text, which does not convert.
        airport.lat = std::stod(node.attribute("lat").value());
        // Text that is no number or is out of range makes these conversions throw, which ends the
        // whole read; one bad airport is not skipped.
        airport.lon = std::stod(node.attribute("lon").value());
        airport.alt = std::stof(node.attribute("alt").value());
    }
    return read;
}

} // namespace

bool gf_readAirports()
{
    // A file without airport entries also counts as read, so later calls return false without
    // loading it again.
    if (airportListRead)
        return !airportList.empty();
    const std::string path = lf_pathText(airportsMsfsPath);
    std::vector<Airport> read;
    try {
        read = lf_loadAirports(path);
        std::sort(read.begin(), read.end(), [](const Airport& a, const Airport& b) { return a.code < b.code; });
        gf_logLine(fmt::format("{} airports read from \"{}\"", read.size(), path));
    } catch (const pugi::xpath_exception& e) {
        throw UserErrorException(87, e.what());
    } catch (const std::exception& e) {
        throw UserErrorException(88, e.what());
    }
    // The list takes the entries only now: a failed read leaves none behind.
    if (read.empty())
        std::vector<Airport>().swap(read);
    else
        read.shrink_to_fit();
    airportList = std::move(read);
    airportListRead = true;
    return !airportList.empty();
}

bool gf_readAirportNames()
{
    const std::filesystem::path path = inputFolder / "airports_msfs_names.xml";
    pugi::xml_document doc;
    if (doc.load_file(path.c_str())) {
        const pugi::xml_node names = doc.child("AirportNames");
        for (pugi::xml_node node = names.child("airport"); node; node = node.next_sibling("airport"))
            airportNames.try_emplace(node.attribute("ICAO").value(), node.attribute("name").value());
    }
    // The count and the result cover the whole map, so names left from an earlier call still give
    // true after a failed load.
    gf_logLine(fmt::format("{} airport names read from \"{}\"", airportNames.size(), lf_pathText(path)));
    return !airportNames.empty();
}

std::optional<Airport> gf_findAirport(const std::string& code)
{
    // A linear search, which does not depend on the sort order.
    for (const Airport& airport : airportList)
        if (airport.code == code)
            return airport;
    return std::nullopt;
}

std::string gf_airportDisplayText(const std::string& code, const std::string& iata)
{
    // "EDDF" with "FRA" gives "EDDF (FRA)"; an empty code with "FRA" gives "? (FRA)".
    std::string text = code.empty() ? std::string("?") : code;
    if (!iata.empty())
        text += " (" + iata + ")";
    return text;
}

void gf_forgetAirports()
{
    // Swapping with an empty vector also releases the memory, which clear() would keep.
    std::vector<Airport>().swap(airportList);
    airportListRead = false;
}

} // namespace twk
