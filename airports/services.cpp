// The airports list and the least park-airport behaviour: no park airport is
// ever chosen, so the parking band stays empty and no static aircraft are
// planned. The park-airport controller, the parking files and the planner
// replace the stand-ins here.
#include "airports/services.h"

#include <algorithm>
#include <exception>
#include <limits>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "foundation/status.h"
#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/log.h"
#include "traffic/manager.h"

namespace twk {

std::vector<Airport> airportList;
std::unordered_map<std::string, std::string> airportNames;

namespace {

bool airportListRead = false;

void lf_enableControl(HWND control, bool enable)
{
    if (control)
        EnableWindow(control, enable ? TRUE : FALSE);
}

void lf_enableParkingControls(bool enable)
{
    lf_enableControl(parking_percentage.hwnd, enable);
    lf_enableControl(MAX_FIT_FL.hwnd, enable);
    lf_enableControl(INITIAL_LOAD_ONLY.hwnd, enable);
    lf_enableControl(PARK_FAKE.hwnd, enable);
    lf_enableControl(PARK_SOFT.hwnd, enable);
    lf_enableControl(WEEK.hwnd, enable);
    lf_enableControl(FLUSH_STATIC_BUTTON.hwnd, enable);
    lf_enableControl(REREAD_BUTTON.hwnd, enable);
}

} // namespace




bool gf_readAirports()
{
    if (airportListRead)
        return !airportList.empty();
    const std::string path = airportsMsfsPath.string();
    std::error_code ec;
    if (!std::filesystem::exists(airportsMsfsPath, ec)) {
        // Until the airports subsystem is complete a missing list is not an
        // error: no park airport can be chosen without it anyway.
        gf_logLine(path + " not found");
        return false;
    }
    try {
        airportList.reserve(44000);
        pugi::xml_document doc;
        const pugi::xml_parse_result loaded = doc.load_file(airportsMsfsPath.c_str());
        if (!loaded)
            throw std::runtime_error(path + " not loaded " + loaded.description());
        const pugi::xml_node airports = doc.child("airports");
        if (!airports)
            throw std::runtime_error(path + " not found");
        for (pugi::xml_node node : airports.children("airport")) {
            Airport airport;
            airport.code = node.attribute("code").as_string();
            airport.iata = node.attribute("iata").as_string();
            airport.lat = std::stod(node.attribute("lat").as_string());
            airport.lon = std::stod(node.attribute("lon").as_string());
            airport.alt = std::stof(node.attribute("alt").as_string());
            airportList.push_back(std::move(airport));
        }
        std::sort(airportList.begin(), airportList.end(),
                  [](const Airport& a, const Airport& b) { return a.code < b.code; });
        gf_logLine(fmt::format("{} airports read from \"{}\"", airportList.size(), path));
    } catch (const pugi::xpath_exception& e) {
        throw UserErrorException(87, e.what());
    } catch (const std::invalid_argument&) {
        throw UserErrorException(88, path + " holds an airport without a valid position");
    } catch (const std::out_of_range&) {
        throw UserErrorException(88, path + " holds an airport without a valid position");
    } catch (const std::exception& e) {
        throw UserErrorException(88, e.what());
    }
    if (airportList.empty())
        std::vector<Airport>().swap(airportList);
    else
        airportList.shrink_to_fit();
    airportListRead = true;
    return !airportList.empty();
}

bool gf_readAirportNames()
{
    const std::filesystem::path path = inputFolder / "airports_msfs_names.xml";
    pugi::xml_document doc;
    if (doc.load_file(path.c_str())) {
        for (pugi::xml_node node : doc.child("AirportNames").children("airport"))
            airportNames.try_emplace(node.attribute("ICAO").as_string(), node.attribute("name").as_string());
    }
    gf_logLine(fmt::format("{} airport names read from \"{}\"", airportNames.size(), path.string()));
    return !airportNames.empty();
}

bool gf_scanAirports(bool, std::vector<std::string>&)
{
    return false; // no airport files are generated yet
}

std::optional<Airport> gf_findAirport(const std::string& code)
{
    for (const Airport& airport : airportList)
        if (airport.code == code)
            return airport;
    return std::nullopt;
}

bool gf_readApfForGateCheck(const std::string&, const std::string&)
{
    return false; // no parking file is found yet
}

void gf_controlParkAirport(bool)
{
    if (staticParkingActive.load() && plannedStatics.empty())
        gf_unlockParkingControls();
}

void gf_lockParkingControls()
{
    staticParkingActive.store(true);
    lf_enableParkingControls(false);
    mainWindow.invalidateParameters();
}

void gf_unlockParkingControls()
{
    staticParkingActive.store(false);
    lf_enableParkingControls(true);
    mainWindow.invalidateParameters();
}

void gf_unloadParkAirport()
{
    parkAirportLoaded.store(false);
    parkingParametersChanged = false;
    learnedUpdates = 0;
    lf_enableControl(FLUSH_STATIC_BUTTON.hwnd, false);
    lf_enableControl(parking_percentage.hwnd, false);
    mainWindow.parkAirportName.clear();
    mainWindow.invalidateParking();
}

void lf_removeAllParked()
{
    plannedStatics.clear();
    gf_removeAllStaticAircraft();
    staticRemovals.clear();
    gf_setParkAirportCode({}, {});
    gf_setReservedStandId({});
    parkAirportPosition = {};
    parkAirportElevation = 0.0;
    {
        const auto tables = gf_lockParkTables();
        standList.clear();
    }
    if (MAX_LIVE.value != userMaxLive.load())
        MAX_LIVE.value = userMaxLive.load();
    mainWindow.invalidateParking();
}

std::string gf_airportDisplayText(const std::string& code, const std::string& iata)
{
    std::string text = code.empty() ? std::string("?") : code;
    if (!iata.empty())
        text += " (" + iata + ")";
    return text;
}


StandIterator gf_findStandForAircraft(const LatLon&, LiveAircraft&, double, bool)
{
    return standList.end();
}


bool gf_addRealOption(int32_t, LiveAircraft&, bool, WeekTime, bool)
{
    return false; // nothing is learned while no park airport is loaded
}

void gf_learnSoftOption(LiveAircraft&) {}

void lf_searchForCoupledCsAroundThisTime(WeekTime, LiveAircraft&) {}

} // namespace twk
