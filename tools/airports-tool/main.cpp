// airports-tool: makes the program's default airport data from public
// reference tables.
//
//   airports-tool list <airports.csv> <airports_msfs.xml> <airports_msfs_names.xml>
//       the OurAirports table -> the airports list (code, IATA code,
//       position, elevation) and the airport names
//   airports-tool parking <CODE> <groundnet.xml> <airports.csv> <CODE.xml>
//       one airport's ground network -> its archived parking file
//
// Which airports the list holds: the simulator knows an airport by its ICAO
// location indicator, four letters. A row counts with its icao_code when
// that column is set, else with its ident when the ident is four letters A-Z
// (the ident is then the indicator itself); rows with neither (local codes
// like "00AK" or "US-1234") are left out. Large, medium and small airports
// and heliports all count, as the simulator lists heliports too. When two
// rows give the same code, the one whose icao_code column names it wins,
// else the first. An empty elevation is written as 0 ft.
//
// The parking file of an airport holds one stand per Parking of the ground
// network: the id is its name and number joined ("A" + "66B" gives A66B), the
// position is the network's hemisphere-degrees-minutes converted to decimal
// degrees, the heading its heading, the radius its radius in metres (the
// network gives the size of the aircraft that fits). A "gate" is a gate,
// "cargo" and "mil-cargo" a cargo stand, "ga" and "mil-fighter" a ramp
// position; a "heli" type is a helipad. Each airline code of the network's
// airlineCodes list becomes one stand option of that airline, without
// registration, type, weekday or half-hours: the network tells which
// airlines use a stand, not when. Ids that repeat get the letters a to f as
// the add-on scan gives them: the largest stand keeps the plain id. The
// stands are written in id order, the airport's name and elevation come from
// the OurAirports table, and the publisher is "stock".
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "csvreader.h"
#include "foundation/settings.h"
#include "foundation/text.h"
#include "foundation/xmlmeta.h"

namespace {

namespace fs = std::filesystem;

struct Row {
    std::string code;
    std::string iata;
    std::string lat;
    std::string lon;
    std::string alt;
    std::string name;
    bool byIcaoColumn = false;
};

bool lf_isIndicator(const std::string& text)
{
    return text.size() == 4 && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

// The whole text is a decimal number.
bool lf_isNumber(const std::string& text)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod(text.c_str(), &end);
    return errno == 0 && end == text.c_str() + text.size() && std::isfinite(value);
}

// The airports of the table by code.
std::map<std::string, Row> lf_readAirportTable(const fs::path& csv)
{
    std::ifstream in(csv);
    if (!in)
        throw std::runtime_error("cannot read " + csv.string());
    csvreader::Reader table(in);
    std::vector<std::string> header;
    table.next(header);
    const auto column = [&](const char* name) {
        const auto at = std::find(header.begin(), header.end(), name);
        if (at == header.end())
            throw std::runtime_error(fmt::format("{} has no column {}", csv.string(), name));
        return static_cast<std::size_t>(at - header.begin());
    };
    const std::size_t ident = column("ident"), name = column("name"), lat = column("latitude_deg"),
                      lon = column("longitude_deg"), elevation = column("elevation_ft"), iata = column("iata_code"),
                      icao = column("icao_code");
    std::map<std::string, Row> airports;
    std::vector<std::string> fields;
    while (table.next(fields)) {
        const int lineNumber = table.line();
        if (fields.empty())
            continue;
        if (fields.size() != header.size())
            throw std::runtime_error(fmt::format("{} line {}: {} fields", csv.string(), lineNumber, fields.size()));
        Row row;
        row.byIcaoColumn = lf_isIndicator(fields[icao]);
        if (row.byIcaoColumn)
            row.code = fields[icao];
        else if (lf_isIndicator(fields[ident]))
            row.code = fields[ident];
        else
            continue;
        row.iata = fields[iata];
        row.lat = fields[lat];
        row.lon = fields[lon];
        row.alt = fields[elevation].empty() ? "0" : fields[elevation];
        row.name = fields[name];
        if (!lf_isNumber(row.lat) || !lf_isNumber(row.lon) || !lf_isNumber(row.alt))
            throw std::runtime_error(fmt::format("{} line {}: a bad number", csv.string(), lineNumber));
        const auto [at, added] = airports.try_emplace(row.code, row);
        if (!added && row.byIcaoColumn && !at->second.byIcaoColumn)
            at->second = row;
    }
    return airports;
}

void lf_save(const pugi::xml_document& doc, const fs::path& path)
{
    if (!path.parent_path().empty())
        fs::create_directories(path.parent_path());
    if (!twk::gf_saveXmlFile(doc, path))
        throw std::runtime_error("cannot write " + path.string());
}

void lf_writeList(const fs::path& csv, const fs::path& listPath, const fs::path& namesPath)
{
    const std::map<std::string, Row> airports = lf_readAirportTable(csv);
    pugi::xml_document list;
    pugi::xml_node listRoot = list.append_child("airports");
    pugi::xml_document names;
    pugi::xml_node namesRoot = names.append_child("AirportNames");
    for (const auto& [code, row] : airports) {
        pugi::xml_node airport = listRoot.append_child("airport");
        airport.append_attribute("code") = code.c_str();
        airport.append_attribute("iata") = row.iata.c_str();
        airport.append_attribute("lat") = row.lat.c_str();
        airport.append_attribute("lon") = row.lon.c_str();
        airport.append_attribute("alt") = row.alt.c_str();
        pugi::xml_node named = namesRoot.append_child("airport");
        named.append_attribute("ICAO") = code.c_str();
        named.append_attribute("name") = row.name.c_str();
    }
    lf_save(list, listPath);
    lf_save(names, namesPath);
    std::cout << airports.size() << " airports written to " << listPath.string() << " and " << namesPath.string()
              << "\n";
}

struct Stand {
    std::string id;
    double lat = 0.0;
    double lon = 0.0;
    double heading = 0.0; // degrees
    double radius = 0.0;  // metres
    bool cargo = false;
    bool ramp = false;
    bool heli = false;
    std::vector<std::string> airlines;
};

// "N52 17.655": hemisphere, degrees and decimal minutes.
double lf_degrees(const std::string& text, char positive, char negative)
{
    if (text.size() < 2 || (text[0] != positive && text[0] != negative))
        throw std::runtime_error("bad position " + text);
    const std::size_t blank = text.find(' ');
    if (blank == std::string::npos)
        throw std::runtime_error("bad position " + text);
    const std::string degrees = text.substr(1, blank - 1);
    const std::string minutes = text.substr(blank + 1);
    if (!lf_isNumber(degrees) || !lf_isNumber(minutes))
        throw std::runtime_error("bad position " + text);
    const double value = std::stod(degrees) + std::stod(minutes) / 60.0;
    return text[0] == positive ? value : -value;
}

double lf_number(pugi::xml_node node, const char* name)
{
    const std::string text = node.attribute(name).value();
    if (!lf_isNumber(text))
        throw std::runtime_error(fmt::format("Parking {}: bad {} \"{}\"", node.attribute("index").value(), name, text));
    return std::stod(text);
}

std::vector<std::string> lf_airlineCodes(const std::string& list)
{
    std::vector<std::string> codes;
    std::string code;
    const auto take = [&] {
        const bool valid =
            code.size() == 3 && std::all_of(code.begin(), code.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
        if (valid && std::find(codes.begin(), codes.end(), code) == codes.end())
            codes.push_back(code);
        code.clear();
    };
    for (const char c : list) {
        if (c == ',')
            take();
        else if (c != ' ' && c != '\t')
            code += c;
    }
    take();
    return codes;
}

std::vector<Stand> lf_readGroundNet(const fs::path& path)
{
    pugi::xml_document doc;
    if (const pugi::xml_parse_result loaded = doc.load_file(path.c_str()); !loaded)
        throw std::runtime_error(path.string() + ": " + loaded.description());
    std::vector<Stand> stands;
    for (pugi::xml_node parking : doc.child("groundnet").child("parkingList").children("Parking")) {
        Stand stand;
        stand.id = std::string(parking.attribute("name").value()) + parking.attribute("number").value();
        if (stand.id.empty())
            throw std::runtime_error(fmt::format("Parking {} has no name", parking.attribute("index").value()));
        stand.lat = lf_degrees(parking.attribute("lat").value(), 'N', 'S');
        stand.lon = lf_degrees(parking.attribute("lon").value(), 'E', 'W');
        stand.heading = lf_number(parking, "heading");
        stand.radius = lf_number(parking, "radius");
        const std::string type = parking.attribute("type").value();
        if (type == "cargo" || type == "mil-cargo")
            stand.cargo = true;
        else if (type == "ga" || type == "mil-fighter")
            stand.ramp = true;
        else if (type == "heli")
            stand.heli = true;
        else if (type != "gate")
            throw std::runtime_error(fmt::format("Parking {}: unknown type \"{}\"", stand.id, type));
        stand.airlines = lf_airlineCodes(parking.attribute("airlineCodes").value());
        stands.push_back(std::move(stand));
    }
    if (stands.empty())
        throw std::runtime_error(path.string() + " has no parking");
    return stands;
}

// Repeated ids: the largest stand of a group keeps the id, the others take
// the first free of the letters a to f, from large to small.
void lf_resolveDuplicateIds(std::vector<Stand>& stands)
{
    std::map<std::string, std::vector<std::size_t>> groups;
    std::set<std::string> used;
    for (std::size_t i = 0; i < stands.size(); ++i) {
        groups[stands[i].id].push_back(i);
        used.insert(stands[i].id);
    }
    for (auto& [id, members] : groups) {
        if (members.size() < 2)
            continue;
        std::stable_sort(members.begin(), members.end(),
                         [&](std::size_t a, std::size_t b) { return stands[a].radius > stands[b].radius; });
        std::string letters = "abcdef";
        for (std::size_t m = 1; m < members.size(); ++m) {
            std::string next;
            while (!letters.empty() && next.empty()) {
                const std::string candidate = id + letters.front();
                letters.erase(0, 1);
                if (used.insert(candidate).second)
                    next = candidate;
            }
            if (next.empty())
                throw std::runtime_error("more than 6 repeats of stand " + id);
            stands[members[m]].id = next;
        }
    }
}

const Row& lf_airport(const std::map<std::string, Row>& airports, const std::string& code)
{
    const auto at = airports.find(code);
    if (at == airports.end())
        throw std::runtime_error(code + " is not in the airports table");
    return at->second;
}

void lf_writeParking(const std::string& code, const fs::path& groundNet, const fs::path& csv, const fs::path& out)
{
    const Row airport = lf_airport(lf_readAirportTable(csv), code);
    std::vector<Stand> stands = lf_readGroundNet(groundNet);
    lf_resolveDuplicateIds(stands);
    std::sort(stands.begin(), stands.end(), [](const Stand& a, const Stand& b) { return a.id < b.id; });

    pugi::xml_document doc;
    if (!twk::gf_writeMetaHeader(doc))
        throw std::runtime_error("cannot write the meta header");
    pugi::xml_node parameters = doc.append_child("parameters");
    const long altitude = std::lround(std::stod(airport.alt));
    if (!twk::gf_addXmlParameter(parameters, "airport_name", airport.name)
        || !twk::gf_addXmlParameter(parameters, "publisher", "stock")
        || !twk::gf_addXmlIntParameter(parameters, "altitude", static_cast<int32_t>(altitude))
        || !twk::gf_addXmlIntParameter(parameters, "num_parkpos", static_cast<int32_t>(stands.size())))
        throw std::runtime_error("cannot write the parameters");
    pugi::xml_node positions = doc.append_child("parkpositions");
    for (const Stand& stand : stands) {
        pugi::xml_node parkpos = positions.append_child("parkpos");
        parkpos.append_attribute("id") = stand.id.c_str();
        parkpos.append_attribute("latitude") = fmt::format("{:.6f}", stand.lat).c_str();
        parkpos.append_attribute("longitude") = fmt::format("{:.6f}", stand.lon).c_str();
        parkpos.append_attribute("heading") = fmt::format("{:.1F}", stand.heading).c_str();
        parkpos.append_attribute("radius") = fmt::format("{:.1F}", stand.radius).c_str();
        if (stand.heli)
            parkpos.append_attribute("heli") = "true";
        else
            parkpos.append_attribute("cargo") = stand.cargo ? "true" : "false";
        parkpos.append_attribute("ramp") = stand.ramp ? "true" : "false";
        for (const std::string& airline : stand.airlines) {
            pugi::xml_node opt = parkpos.append_child("opt");
            opt.append_attribute("reg") = "";
            opt.append_attribute("airl") = airline.c_str();
            opt.append_attribute("type") = "";
            opt.append_attribute("day") = "0";
            opt.append_attribute("hh") = "";
        }
    }
    lf_save(doc, out);
    std::cout << stands.size() << " stands of " << code << " written to " << out.string() << "\n";
}

int lf_usage()
{
    std::cerr << "usage: airports-tool list <airports.csv> <airports_msfs.xml> <airports_msfs_names.xml>\n"
                 "       airports-tool parking <CODE> <groundnet.xml> <airports.csv> <CODE.xml>\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    try {
        if (args.size() == 4 && args[0] == "list") {
            lf_writeList(args[1], args[2], args[3]);
            return 0;
        }
        if (args.size() == 5 && args[0] == "parking") {
            lf_writeParking(args[1], args[2], args[3], args[4]);
            return 0;
        }
    } catch (const std::exception& e) {
        std::cerr << "airports-tool: " << e.what() << "\n";
        return 1;
    }
    return lf_usage();
}
