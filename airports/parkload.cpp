#include "airports/parkload.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <numbers>
#include <optional>
#include <utility>

#include <fmt/format.h>
#include <pugixml.hpp>

#include "airports/fakeoptions.h"
#include "airports/learnedoverlay.h"
#include "airports/lookup.h"
#include "airports/parkairports.h"
#include "airports/parkingfile.h"
#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/geometry.h"
#include "foundation/log.h"
#include "foundation/settings.h"
#include "foundation/status.h"
#include "foundation/xmlmeta.h"
#include "simlink/userdata.h"
#include "traffic/parser.h"

namespace twk {

namespace fs = std::filesystem;

namespace {

// Soft learning is left to airports whose real occupancy is known this well
// at this many stands.
constexpr int32_t softLearningQfReal = 45;
constexpr std::size_t softLearningStands = 20;
// The parking share of an airport without a learned file, in percent.
constexpr int32_t defaultParkingShare = 30;

void lf_enableControl(HWND control, bool enable)
{
    if (control != nullptr)
        EnableWindow(control, enable ? TRUE : FALSE);
}

std::string lf_detail(std::string_view name, std::string_view value)
{
    return fmt::format("{:24}: {}", name, value);
}

// The stands read so far reach standList whole, under the guard of the
// simulator link's walks.
void lf_handOver(std::vector<Stand>& stands)
{
    const auto tables = gf_lockParkTables();
    standList = std::move(stands);
    stands.clear();
}

// One kind's score of a stand: real (soft false) or soft options in use.
double lf_standScore(const Stand& stand, bool soft)
{
    int32_t count = 0;
    std::array<bool, 8> days{};
    HalfHourSet halfHours;
    std::size_t bits = 0;
    for (const StandOption& option : stand.options) {
        if (option.id == 0 || option.soft != soft)
            continue;
        ++count;
        if (option.day >= 1 && option.day <= 7)
            days[static_cast<std::size_t>(option.day)] = true;
        halfHours |= option.hours;
        bits += option.hours.count();
    }
    if (count == 0)
        return 0.0;
    const auto dayCount = static_cast<double>(std::count(days.begin(), days.end(), true));
    return std::min(20.0 * count, 4000.0) + 10000.0 + 100.0 * dayCount
        + 12.5 * static_cast<double>(halfHours.count()) + 2.0 * static_cast<double>(std::min<std::size_t>(bits, 600));
}

int32_t lf_qualityOf(double scoreSum, std::size_t standCount)
{
    const double mean = scoreSum / static_cast<double>(standCount);
    return static_cast<int32_t>(std::clamp(std::round(mean * 0.00625), 0.0, 100.0));
}

// Soft learning only where little real occupancy is known; where it is, a
// LEARN_SOFT that is on goes off for this airport, and the learned file keeps
// the change.
void lf_decideSoftLearning()
{
    if (gf_qualityReal(qualityFactors) >= softLearningQfReal && standList.size() >= softLearningStands) {
        learnSoftAllowed = false;
        if (LEARN_SOFT.value) {
            LEARN_SOFT.setChecked(false);
            lf_enableControl(LEARN_SOFT.hwnd, false);
            parkingParametersChanged = true;
        }
    } else {
        learnSoftAllowed = true;
        lf_enableControl(LEARN_SOFT.hwnd, true);
    }
}

// The first park airport is the one just loaded: the stand under the user,
// when the simulator has told whether the user is on the ground, becomes its
// stand; an airport not yet in the list is put at its front.
void lf_keepUserStand()
{
    if (!userOnGroundKnown.load())
        return;
    const std::string stand = gf_nearestStandName({userAircraft.latitude, userAircraft.longitude});
    gf_keepLoadedAirportStand(stand);
}

void lf_findReservedStand()
{
    bool firstIsParkAirport = false;
    std::string reserved;
    {
        const auto tables = gf_lockParkTables();
        if (!parkAirportList.empty() && parkAirportList.front().code == parkAirportCode) {
            firstIsParkAirport = true;
            reserved = parkAirportList.front().stand;
        }
    }
    if (!firstIsParkAirport || reserved.empty()) {
        gf_setReservedStandId({});
        return;
    }
    const bool found = gf_findStandById(reserved) != standList.end();
    gf_setReservedStandId(found ? reserved : std::string());
    mainWindow.reservedStandFound = found;
}

// Without a learned file the share is the default one, or the user's own.
void lf_setDefaultParkingShare()
{
    parking_percentage.value = defaultParkingShare;
    if (CUSTOM_PARKING_PERCENTAGE.value >= 0) {
        parking_percentage.value = CUSTOM_PARKING_PERCENTAGE.value.load();
        gf_log("parking percentage overruled by " + CUSTOM_PARKING_PERCENTAGE.key);
    }
    gf_logIndented(fmt::format("{:24}: {}%", parking_percentage.key, parking_percentage.value.load()));
    parking_percentage.showValue();
}

} // namespace

int64_t gf_qualityFactors(const std::vector<Stand>& stands)
{
    const bool anyOption = std::any_of(stands.begin(), stands.end(), [](const Stand& s) { return !s.options.empty(); });
    if (!anyOption)
        return -1;
    double real = 0.0;
    double soft = 0.0;
    for (const Stand& stand : stands) {
        real += lf_standScore(stand, false);
        soft += lf_standScore(stand, true);
    }
    return gf_packQualityFactors(lf_qualityOf(real, stands.size()), lf_qualityOf(soft, stands.size()));
}

int64_t gf_qualityFactors() { return gf_qualityFactors(standList); }

void lf_dropUnusableStands(std::vector<Stand>& stands, const fs::path& file)
{
    const auto unusable = [](const Stand& s) { return !gf_hasUsableNumbers(s); };
    for (const Stand& stand : stands)
        if (unusable(stand))
            gf_logWarning(fmt::format("stand {} of \"{}\" has no usable position, heading or radius, left out",
                                      stand.id, file.string()));
    std::erase_if(stands, unusable);
}

void lf_numberStands(std::vector<Stand>& stands)
{
    int32_t number = 0;
    double largestRadius = 0.0;
    for (Stand& stand : stands) {
        stand.number = ++number;
        stand.adjacent.clear();
        largestRadius = std::max(largestRadius, stand.radius);
    }
    // Two stands farther apart in latitude alone than the two largest radii
    // reach (widened as the test widens them, and a little more) cannot be
    // neighbours: a sweep over the stands in latitude order measures only
    // the pairs within that band. Within it, a pair whose longitudes alone
    // put it beyond that reach is passed over too: the haversine of the
    // distance is at least cos(lat a) cos(lat b) sin^2(dlon / 2), and the sine
    // at least 2/pi of its angle up to a right angle. The distance is the
    // same both ways, so each pair is measured once.
    //
    // A stand takes no more than mostNeighbours neighbours, and a pair
    // counts only while both have room, so that the relation stays the same
    // both ways: stands heaped on one spot would otherwise make every pair
    // neighbours, a table that grows as the square of their number.
    const double nmPerDegree = gf_distanceNm({0.0, 0.0}, {1.0, 0.0});
    const double reachNm = 2.0 * largestRadius / 1.1 * 1.001;
    const double band = reachNm / nmPerDegree;
    constexpr double pi = std::numbers::pi;
    const double reachHalfAngle = std::min(reachNm / twiceEarthRadiusNm, pi / 2.0);
    const double reachHaversine = std::sin(reachHalfAngle) * std::sin(reachHalfAngle);
    std::vector<std::size_t> byLatitude(stands.size());
    for (std::size_t i = 0; i < byLatitude.size(); ++i)
        byLatitude[i] = i;
    std::sort(byLatitude.begin(), byLatitude.end(),
              [&](std::size_t a, std::size_t b) { return stands[a].latitude < stands[b].latitude; });
    std::vector<double> longitudes(byLatitude.size());
    std::vector<double> cosines(byLatitude.size());
    for (std::size_t i = 0; i < byLatitude.size(); ++i) {
        const Stand& stand = stands[byLatitude[i]];
        longitudes[i] = stand.longitude * degToRad;
        cosines[i] = std::cos(stand.latitude * degToRad);
    }
    const auto beyondReachByLongitude = [&](std::size_t i, std::size_t j) {
        double dLon = std::abs(longitudes[i] - longitudes[j]);
        if (dLon > pi)
            dLon = 2.0 * pi - dLon;
        const double lowest = cosines[i] * cosines[j] * (dLon / pi) * (dLon / pi);
        return lowest > reachHaversine;
    };
    for (std::size_t i = 0; i < byLatitude.size(); ++i) {
        Stand& a = stands[byLatitude[i]];
        const LatLon at = a.position();
        for (std::size_t j = i + 1; j < byLatitude.size() && a.adjacent.size() < mostNeighbours; ++j) {
            Stand& b = stands[byLatitude[j]];
            if (b.latitude - a.latitude > band)
                break;
            if (b.adjacent.size() >= mostNeighbours || beyondReachByLongitude(i, j))
                continue;
            if (a.radius + b.radius > 1.1 * gf_distanceNm(at, b.position())) {
                a.adjacent.push_back(b.number);
                b.adjacent.push_back(a.number);
            }
        }
    }
    const auto crowded = std::count_if(stands.begin(), stands.end(),
                                       [](const Stand& s) { return s.adjacent.size() >= mostNeighbours; });
    if (crowded > 0)
        gf_logWarning(fmt::format("{} stands with {} neighbours or more, further neighbours not counted", crowded,
                                  mostNeighbours));
    for (Stand& stand : stands) {
        std::sort(stand.adjacent.begin(), stand.adjacent.end());
        stand.adjacent.shrink_to_fit();
    }
}

std::string gf_readApf(const fs::path& path, int64_t& factors)
{
    if (parkAirportCode.empty())
        return "gf_readApf, no park airport set";
    handmade = false;
    std::vector<Stand> stands;
    try {
        pugi::xml_document document;
        const pugi::xml_parse_result loaded = document.load_file(path.c_str());
        if (!loaded)
            return fmt::format("{} found, but could not be loaded:", path.string()) + " " + loaded.description();
        if (!gf_checkMetaHeader(document))
            return fmt::format("{} found but refused to load, copyright problem", path.string());

        const int32_t trafficWeek = gf_getXmlInt(document, parkingKeys::rtTrafficWeek).value_or(0);
        parkAirportPublisher = gf_getXmlString(document, parkingKeys::publisher).value_or(std::string());
        const std::optional<int32_t> altitude = gf_getXmlInt(document, parkingKeys::altitude);
        if (!altitude)
            throw UserErrorException(65, std::string("Parameter ") + parkingKeys::altitude + " not found");
        parkAirportAltitude = *altitude;
        parkAirportElevation = *altitude;
        parkAirportName = gf_getXmlString(document, parkingKeys::airportName).value_or(std::string());

        if (const std::size_t count = lf_countParkPositions(document); count > mostParkPositions)
            return fmt::format("{} found but refused to load, {} parking positions, more than the {} of any airport",
                               path.string(), count, mostParkPositions);
        lf_readParkPositions(document, stands);
        lf_dropUnusableStands(stands, path);
        factors = gf_packQualityFactors(gf_getXmlInt(document, parkingKeys::qfReal).value_or(-1),
                                        gf_getXmlInt(document, parkingKeys::qfSoft).value_or(-1));

        const fs::path learned = lf_learnedPathOf(path);
        if (fs::exists(learned)) {
            lf_readLearned(learned, parkAirportName, stands, handmade);
            // A handmade file's stands are read as the base file's are.
            lf_dropUnusableStands(stands, learned);
            factors = gf_qualityFactors(stands);
            if (handmade)
                gf_log("A handmade airport file overruled the archived file!");
            if (PARK_FAKE.value)
                lf_addFakeOptions(path.stem().string(), stands);
        } else {
            lf_setDefaultParkingShare();
        }

        mainWindow.standCount = static_cast<int32_t>(stands.size());
        mainWindow.invalidateParking();
        lf_numberStands(stands);
        lf_handOver(stands);

        gf_log(fmt::format("Airport file read from \"{}\" for {}", (handmade ? learned : path).string(),
                           parkAirportName));
        mainWindow.parkFilePublisher = parkAirportPublisher;
        mainWindow.parkFileHandmade = handmade;
        const std::string quality = lf_qualityText(gf_qualityReal(factors), gf_qualitySoft(factors));
        gf_logIndented(lf_detail("publisher", parkAirportPublisher));
        gf_logIndented(fmt::format("{:24}: {} ft", "altitude", parkAirportAltitude));
        gf_logIndented(lf_detail("num_parkpos", fmt::format("{}", standList.size())));
        gf_logIndented(lf_detail("quality factor", quality));
        gf_logIndented(lf_detail("RT traffic week", fmt::format("{}", trafficWeek)));

        mainWindow.parkQualityText = quality;
        parkAirportLoaded = true;
        // While a calculation holds the parking controls, their unlock
        // enables the button with the others.
        if (!staticParkingActive.load())
            lf_enableControl(FLUSH_STATIC_BUTTON.hwnd, true);
        parkingParametersChanged = false;
        parkAirportFilePath = path;
        trafficReceiver.setReferenceElevation(parkAirportCode.empty() ? std::nullopt
                                                                      : std::optional<double>(parkAirportElevation));
        mainWindow.invalidateParking();
        return standList.empty() ? "no stands found" : "";
    } catch (const UserErrorException&) {
        lf_handOver(stands);
        throw;
    } catch (const std::exception& e) {
        lf_handOver(stands);
        return fmt::format("exception in readApf: {}", e.what());
    }
}

std::string gf_loadParkAirport()
{
    {
        const auto tables = gf_lockParkTables();
        standList.clear();
    }
    // What the band and the learned file's save show of an airport comes
    // from this load alone.
    parkAirportName.clear();
    parkAirportPublisher.clear();
    std::string result;
    const auto finish = [&] {
        mainWindow.parkFileOk = result.empty();
        mainWindow.parkAirportName = parkAirportName;
        learnedUpdates = 0;
        mainWindow.invalidateParking();
    };
    try {
        const fs::path path = gf_findAirportFile(parkAirportCode);
        if (path.empty()) {
            result = fmt::format("{} not found", parkAirportCode);
        } else {
            result = gf_readApf(path, qualityFactors);
        }
        if (result.empty()) {
            lf_decideSoftLearning();
            lf_keepUserStand();
            {
                const auto tables = gf_lockParkTables();
                standList.shrink_to_fit();
            }
            lf_findReservedStand();
        }
    } catch (const UserErrorException&) {
        result = "failed";
        finish();
        throw;
    } catch (const fs::filesystem_error& e) {
        // The lookup could not tell whether a file exists.
        result = fmt::format("{} not found: {}", parkAirportCode, e.what());
    }
    finish();
    return result;
}

} // namespace twk
