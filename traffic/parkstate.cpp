/*
 * Holds the park airport's shared tables and answers questions about its stands: which aircraft
 * fit, which stand has a given id or number, and which lies nearest to a position. Two mutexes
 * split the work: one guards the stand tables across threads, the other the few strings the window
 * paints, and where both are needed the table lock is taken first. The nearest-stand answer is
 * cached and checked against the stands before reuse. Calls towards the airports go through a set
 * of function pointers that must be registered at the start; until then the wrappers report
 * nothing found or do nothing.
 */
#include "traffic/parkstate.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "simlink/userdata.h"

namespace twk {

std::vector<Stand> standList;
std::list<ParkAirport> parkAirportList;
std::string parkAirportCode;
std::string parkAirportIata;
LatLon parkAirportPosition;
double parkAirportElevation = 0.0;
std::string reservedStandId;
bool parkAirportLoadRequested = false;
std::string parkAirportName;
std::string parkAirportPublisher;
int32_t parkAirportAltitude = 0;
std::filesystem::path parkAirportFilePath;
bool handmade = false;
bool learnSoftAllowed = true;
// All 64 bits are set, so gf_qualityReal and gf_qualitySoft both read -1, their mark for unknown.
int64_t qualityFactors = -1;
std::mutex parkAirportTextMutex;
std::atomic<bool> staticParkingActive{false};
std::atomic<bool> parkAirportLoaded{false};
bool parkingParametersChanged = false;
int32_t learnedUpdates = 0;
std::atomic<int32_t> tbloFileCount{0};
std::vector<PlannedStatic> plannedStatics;
std::vector<StaticRemoval> staticRemovals;
std::vector<LiveStayer> liveStayers;

namespace {
std::mutex parkingServicesMutex;
ParkingServices parkingServices;
} // namespace

bool Stand::fits(double halfSpan) const
{
    // The 17.8 m boundary lies a hair below 17.8 / 1852 nm, so that a half
    // span of exactly 17.8 m takes the larger step.
    constexpr double tooWide = gf_metresToNm(1.8);
    constexpr double stepBoundary = 0.009611230689557531;
    constexpr double smallStep = gf_metresToNm(14.0);
    constexpr double largeStep = gf_metresToNm(21.0);
    const double excess = halfSpan - radius;
    // NaN is tested by name because its comparison with tooWide is false.
    if (std::isnan(excess) || excess > tooWide)
        return false;
    // The step follows the aircraft's half span, not the stand's radius.
    const double step = halfSpan <= stepBoundary ? smallStep : largeStep;
    // Rounding to zero means less than half a step of difference. On a 20 m stand a half span of
    // 14 m gives 6 / 14 = 0.43 and fits, while 12 m gives 8 / 14 = 0.57 and is too small.
    return std::round((radius - halfSpan) / step) == 0.0;
}

void Stand::markTaken()
{
    taken = true;
    // Only direct neighbours are blocked, and they are not marked taken. A number that no stand
    // carries is skipped.
    for (const int32_t neighbour : adjacent) {
        const auto stand = gf_findStandByNumber(neighbour);
        if (stand != standList.end())
            stand->blocked = true;
    }
}

void gf_setParkAirportCode(const std::string& code, const std::string& iata)
{
    // Both strings change under one lock, so the painter cannot see a new code beside the old
    // airport's IATA code.
    std::lock_guard lock(parkAirportTextMutex);
    parkAirportCode = code;
    parkAirportIata = iata;
}

void gf_setReservedStandId(const std::string& id)
{
    std::lock_guard lock(parkAirportTextMutex);
    reservedStandId = id;
}

ParkAirportShown gf_parkAirportShown()
{
    // The three strings are copied while the lock is held, so they belong together and the caller
    // can use them without it.
    std::lock_guard lock(parkAirportTextMutex);
    return {parkAirportCode, parkAirportIata, reservedStandId};
}

std::recursive_mutex parkTablesMutex;

std::unique_lock<std::recursive_mutex> gf_lockParkTables()
{
    // The caller holds the tables for as long as it keeps the returned lock; dropping the result
    // releases them at once.
    return std::unique_lock(parkTablesMutex);
}

NearestStandCache nearestStandCache;

namespace {

// The cached answer still stands: the same position asked of the same stands.
// A stand changed in place keeps the count, so the answer's own id and
// position are looked at as well.
bool lf_nearestStandCached(const LatLon& position)
{
    const NearestStandCache& cache = nearestStandCache;
    // A cleared and refilled list can have the same size as before, which is why the count of
    // stands made is compared too.
    if (cache.position != position || cache.standCount != standList.size()
        || cache.standsMade != standsMade.load(std::memory_order_relaxed))
        return false;
    // An answer of no stand has no index to verify; the checks above are enough for it.
    if (cache.answer.empty())
        return true;
    return cache.index < standList.size() && standList[cache.index].id == cache.answer
        && standList[cache.index].position() == cache.standPosition;
}

} // namespace

std::string gf_nearestStandName(const LatLon& position)
{
    // Called on the simulator link's thread too, while the main loop may set
    // the code and reload the stands: the stands and the cache are read and
    // written under the tables' guard.
    const auto tables = gf_lockParkTables();
    {
        // The text lock covers only this look at the code and is released before the stands are
        // walked. Taking it inside the table lock is the permitted order; the reverse could
        // deadlock.
        std::lock_guard lock(parkAirportTextMutex);
        if (parkAirportCode.empty())
            return {};
    }
    if (standList.empty() || !userOnGround.load())
        return {};
    if (lf_nearestStandCached(position))
        return nearestStandCache.answer;
    std::size_t nearest = standList.size();
    // Any start above the 55 m limit would do, since the limit is tested separately. The strict
    // comparison keeps the first of two equally near stands.
    double nearestDistance = 900.0;
    for (std::size_t i = 0; i < standList.size(); ++i) {
        const double distance = gf_distanceNm(position, standList[i].position());
        if (distance <= standSearch55mNm && distance < nearestDistance) {
            nearest = i;
            nearestDistance = distance;
        }
    }
    NearestStandCache& cache = nearestStandCache;
    cache.position = position;
    cache.standCount = standList.size();
    cache.standsMade = standsMade.load(std::memory_order_relaxed);
    if (nearest < standList.size()) {
        cache.answer = standList[nearest].id;
        cache.index = nearest;
        cache.standPosition = standList[nearest].position();
    } else {
        // Finding nothing is cached as well, so a user standing away from all stands does not
        // cause a full walk on each call.
        cache.answer.clear();
        cache.index = 0;
        cache.standPosition = {};
    }
    return cache.answer;
}

StandIterator gf_findStandById(const std::string& id)
{
    return std::find_if(standList.begin(), standList.end(), [&](const Stand& stand) { return stand.id == id; });
}

StandIterator gf_findStandByNumber(std::int32_t number)
{
    return std::find_if(standList.begin(), standList.end(),
                        [&](const Stand& stand) { return stand.number == number; });
}

std::string gf_standText(std::int32_t number)
{
    // Zero is what a stand carries until it is numbered, so it is caught before the look-up could
    // match such a stand.
    if (number == 0)
        return "sid==0?";
    const auto stand = gf_findStandByNumber(number);
    return stand != standList.end() ? stand->id : std::string("unknown");
}

void gf_setParkingServices(const ParkingServices& services)
{
    std::lock_guard lock(parkingServicesMutex);
    parkingServices = services;
}

const ParkingServices& gf_parkingServices()
{
    // Registered once at the process start, before any run's thread reads it.
    return parkingServices;
}

namespace parking {

StandIterator findStandForAircraft(const LatLon& position, LiveAircraft& aircraft, double maxDistanceNm,
                                   bool airlineFallback)
{
    const auto find = gf_parkingServices().findStandForAircraft;
    // Without a service the answer is standList.end(), the same as for no stand found, so callers
    // need one test for both.
    return find != nullptr ? find(position, aircraft, maxDistanceNm, airlineFallback) : standList.end();
}

bool addRealOption(std::int32_t standNumber, LiveAircraft& aircraft, bool fill, WeekTime when, bool forget)
{
    const auto add = gf_parkingServices().addRealOption;
    // A missing service reads as nothing learned.
    return add != nullptr && add(standNumber, aircraft, fill, when, forget);
}

void learnSoftOption(LiveAircraft& aircraft)
{
    if (const auto learn = gf_parkingServices().learnSoftOption)
        learn(aircraft);
}

void searchForCoupledCs(WeekTime now, LiveAircraft& aircraft)
{
    if (const auto search = gf_parkingServices().searchForCoupledCs)
        search(now, aircraft);
}

void injectNextStatic()
{
    if (const auto inject = gf_parkingServices().injectNextStatic)
        inject();
}

void removeStaticCounterparts(LiveAircraft& aircraft)
{
    if (const auto remove = gf_parkingServices().removeStaticCounterparts)
        remove(aircraft);
}

} // namespace parking

} // namespace twk
