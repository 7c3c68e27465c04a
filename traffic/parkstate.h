#pragma once
// The park airport as the live aircraft manager's tables hold it: its stands,
// the park airports list, the park airport's code and position, the static
// parking plan and its flags. They belong to the main loop thread unless
// said otherwise; the simulator link's thread reaches the stands and the
// park airports list only under parkTablesMutex. The airports load, learn
// and plan them; the live aircraft manager reaches those operations through
// ParkingServices, which the airports register at the process start.
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <list>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/timeutil.h"

namespace twk {

struct LiveAircraft; // traffic/live.h

// --- Stands -----------------------------------------------------------------

// One occupancy option of a stand, from the parking file or learned.
struct StandOption {
    std::string airline;      // ICAO airline code; "PVT" marks a private owner
    std::string type;         // ICAO type designator
    std::string registration;
    std::string csBefore;     // callsign
    std::string csAfter;      // coupled callsign; empty when none
    HalfHourSet hours{};      // half-hours of the weekday the stand was used
    int32_t id = 0;           // 1.. within its stand; 0 = not in use
    int32_t day = 0;          // 1..7, Monday = 1; 0 = none (matches no day)
    bool learned = false;
    bool soft = false;
    // Passed over by the static planner for the rest of its calculation; it
    // counts as not in use until the renewal renumbers the options, but is
    // stored data like any other and stays in the learned file.
    bool setAside = false;
};

// In use for the static planner's searches: an id, and not set aside.
inline bool gf_optionInUse(const StandOption& option) { return option.id != 0 && !option.setAside; }

// Where learning last put one aircraft on a stand.
struct LearnedSlot {
    WeekTime when{};
    int32_t optionId = 0;
};

// Stands built, copied or assigned so far, anywhere: a stand list whose
// size and this count are unchanged since a look-up holds the same stands as
// then, since no list is filled or replaced without making stands.
inline std::atomic<std::uint64_t> standsMade{0};
struct StandMark {
    StandMark() noexcept { standsMade.fetch_add(1, std::memory_order_relaxed); }
    StandMark(const StandMark&) noexcept : StandMark() {}
    StandMark& operator=(const StandMark&) noexcept
    {
        standsMade.fetch_add(1, std::memory_order_relaxed);
        return *this;
    }
};

// One stand of the park airport.
struct Stand {
    std::vector<StandOption> options;
    std::unordered_map<uint32_t, LearnedSlot> realLearned; // by hexid
    std::unordered_map<uint32_t, LearnedSlot> softLearned;
    std::string id;
    std::vector<int32_t> adjacent;
    double latitude = 0.0;  // degrees
    double longitude = 0.0; // degrees
    double heading = 0.0;   // radians
    double radius = 0.0;    // nm: the largest half wing span that fits
    int32_t number = 0;     // 1..n in standList; 0 until numbered
    bool manual = false;
    bool radius_change = false;
    bool cargo_change = false;
    bool suffixed = false;
    bool taken = false;
    bool occupied = false;
    bool reserved = false;
    bool blocked = false;
    bool cargo = false;
    bool ramp = false;
    bool heli = false;
    [[no_unique_address]] StandMark made;

    Stand() { adjacent.reserve(8); }
    // The parking files give the radius in metres; the stand keeps nautical miles.
    Stand(std::string standId, std::vector<StandOption> opts, double lat, double lon, double headingRad,
          double radiusMetres, bool isCargo, bool isRamp, bool isHeli)
        : options(std::move(opts)), id(std::move(standId)), latitude(lat), longitude(lon),
          heading(headingRad), radius(radiusMetres * nmPerMetre), cargo(isCargo), ramp(isRamp),
          heli(isHeli) {
        adjacent.reserve(8);
    }

    LatLon position() const { return {latitude, longitude}; }

    // Whether an aircraft of that half wing span (nm) suits the stand: at
    // most 1.8 m too wide, and less than half a size step (7 m, or 10.5 m
    // above a half span of about 17.8 m) smaller than the stand allows.
    bool fits(double halfSpan) const;
    // Taken for a static aircraft in this planning pass; its neighbours in
    // standList are blocked for the same pass.
    void markTaken();

    static constexpr double nmPerMetre = gf_metresToNm(1.0);
    static constexpr double metresPerNm = 1852.0;
};

using StandIterator = std::vector<Stand>::iterator;

// The park airport's stands, numbered 1..n in list order.
extern std::vector<Stand> standList;

// --- Park airports ----------------------------------------------------------

struct ParkAirport {
    std::string code;     // ICAO, as written in my_park_airports.txt
    std::string stand;    // the user's reserved stand id; may be empty
    LatLon position;      // degrees
    double distance = 0.; // nm to the user at the last sort
};

// Sorted by distance to the user, nearest first.
extern std::list<ParkAirport> parkAirportList;

// The guard of standList and parkAirportList. Both belong to the main loop,
// but the simulator link's thread walks them as well: gf_nearestStandName
// reads stand ids and positions on every answer about the user aircraft, and
// the user-stand refresh reads the first park airport, sets its stand and
// rewrites my_park_airports.txt (gf_keepUserStand, gf_saveUserStand). So:
// - the main loop holds it while it changes either table: clears, fills,
//   inserts, sorts or swaps it, re-reads the park airports list, sets an
//   entry's stand or a stand's id or position; and while it reads a park
//   airport's stand, which the other thread writes;
// - every walk of the simulator link's thread holds it from its start to its
//   end, the file's rewrite included;
// - the main loop's other reads need no lock, since the other thread changes
//   nothing they read.
// A walk thus sees a table either before or after a change, never one being
// cleared or rebuilt. It is recursive so that an operation holding it may
// call another that takes it (the re-read sorts, the refresh saves). Whoever
// holds it waits for no other thread meanwhile: it is never taken while
// parkAirportTextMutex is held, and it is released before a call into the
// simulator link or the live aircraft tables.
extern std::recursive_mutex parkTablesMutex;
[[nodiscard]] std::unique_lock<std::recursive_mutex> gf_lockParkTables();

extern std::string parkAirportCode;  // empty while there is no park airport
extern std::string parkAirportIata;
extern LatLon parkAirportPosition;
extern double parkAirportElevation;  // feet
extern std::string reservedStandId;  // from my_park_airports.txt; empty when none
inline std::string& reservedStandName = reservedStandId;
extern bool parkAirportLoadRequested; // chosen; loaded at the controller's next run

// What the loaded parking file says of the airport.
extern std::string parkAirportName;      // airport_name; empty when absent
extern std::string parkAirportPublisher; // publisher; empty when absent
extern int32_t parkAirportAltitude;      // feet
extern std::filesystem::path parkAirportFilePath; // the file as loaded; empty when none
// The airport's learned file is handmade: its stands replaced the parking file's.
extern bool handmade;
extern bool learnSoftAllowed; // soft learning may run at this airport

// Qf_soft in the high and Qf_real in the low 32 bits, each 0..100 or -1
// when unknown; -1 as a whole when neither is known.
extern int64_t qualityFactors;
inline constexpr int64_t gf_packQualityFactors(int32_t real, int32_t soft)
{
    return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(soft)) << 32)
                                | static_cast<uint32_t>(real));
}
inline constexpr int32_t gf_qualityReal(int64_t factors)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(factors) & 0xffffffffu));
}
inline constexpr int32_t gf_qualitySoft(int64_t factors)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(factors) >> 32));
}

// The main window paints parkAirportCode, parkAirportIata and reservedStandId
// on its own thread. Their writer (the main loop) therefore changes them
// only through these two setters, which hold parkAirportTextMutex; the main
// loop's own reads need no lock. The painter reads a copy.
extern std::mutex parkAirportTextMutex;
void gf_setParkAirportCode(const std::string& code, const std::string& iata);
void gf_setReservedStandId(const std::string& id);
struct ParkAirportShown {
    std::string code;
    std::string iata;
    std::string reservedStand;
};
ParkAirportShown gf_parkAirportShown();

extern std::atomic<bool> staticParkingActive; // a static parking calculation runs
extern std::atomic<bool> parkAirportLoaded;   // the parking file is read into standList
inline std::atomic<bool>& parkingFileLoaded = parkAirportLoaded;
extern bool parkingParametersChanged;         // a parameter of the learned file changed
inline bool& learnedParametersChanged = parkingParametersChanged;
extern int32_t learnedUpdates;
// The wanted number of parked aircraft is mainWindow.maxParkCount (app/mainwindow.h).
// Airport files the last add-on scan copied into TO_BE_LEARNED_OFFLINE.
extern std::atomic<int32_t> tbloFileCount;

// --- Static parking plan ----------------------------------------------------

struct PlannedStatic {
    int32_t fitOffset = 0;
    std::string airline;
    std::string type;
    int32_t standNumber = 0;
    std::string csBefore;
    std::string csAfter;
    std::string registration;
    bool staysNext = false;
};

struct StaticRemoval {
    std::string callsign;
    int32_t standNumber = 0;
};

// One live aircraft parked at a stand, for the renewal.
struct LiveStayer {
    std::string name;            // callsign
    LiveAircraft* aircraft = nullptr; // always empty
    int32_t standNumber = 0;
    int32_t minutes = 0;         // since it stopped; 0 while its reports arrive
};

extern std::vector<PlannedStatic> plannedStatics; // the next to create is at the back
extern std::vector<StaticRemoval> staticRemovals;
extern std::vector<LiveStayer> liveStayers;

inline constexpr double standSearch55mNm = gf_metresToNm(55.0);
inline constexpr double standSearch20mNm = gf_metresToNm(20.0);

// The id of the nearest stand within 55 m of the position, the first of two
// as near; empty when none, when there is no park airport, and while the
// user aircraft is not on the ground. Every caller passes the user
// aircraft's position, the simulator link's thread as well; the answer for
// the last position asked is kept, under parkTablesMutex, until the position
// or the stands change.
std::string gf_nearestStandName(const LatLon& position);
struct NearestStandCache {
    LatLon position;           // asked for last; 0, 0 at start
    std::string answer;        // given for it
    std::size_t index = 0;     // of the answer in standList
    LatLon standPosition;      // of the answer
    std::size_t standCount = 0;
    std::uint64_t standsMade = 0;
};
extern NearestStandCache nearestStandCache; // under parkTablesMutex
// The first stand with that id, or standList.end().
StandIterator gf_findStandById(const std::string& id);
// The first stand with that number, or standList.end().
StandIterator gf_findStandByNumber(std::int32_t number);
// The id of the stand with that number for log lines: "sid==0?" for 0,
// "unknown" when no stand has the number.
std::string gf_standText(std::int32_t number);

// What the live aircraft manager asks of the airports. Each member may be
// empty: then nothing is found and nothing is learned, as while no park
// airport is loaded.
struct ParkingServices {
    // The nearest free stand that fits the aircraft within maxDistanceNm;
    // the fallback widens the choice. standList.end() when none.
    StandIterator (*findStandForAircraft)(const LatLon& position, LiveAircraft& aircraft, double maxDistanceNm,
                                          bool airlineFallback) = nullptr;
    // Learns that the aircraft stands at that stand at that week time.
    bool (*addRealOption)(std::int32_t standNumber, LiveAircraft& aircraft, bool fill, WeekTime when,
                          bool forget) = nullptr;
    // Soft learning for an aircraft near the park airport that has no stand.
    void (*learnSoftOption)(LiveAircraft& aircraft) = nullptr;
    // Couples the aircraft to a learned callsign pair around this time.
    void (*searchForCoupledCs)(WeekTime now, LiveAircraft& aircraft) = nullptr;
    // Plans the next static aircraft from the back of plannedStatics.
    void (*injectNextStatic)() = nullptr;
    // Removes the static aircraft that the live aircraft stands for.
    void (*removeStaticCounterparts)(LiveAircraft& aircraft) = nullptr;
};
void gf_setParkingServices(const ParkingServices& services);
const ParkingServices& gf_parkingServices();

// The calls of the live aircraft manager into the airports (their
// gf_findStandForAircraft, gf_addRealOption, gf_learnSoftOption,
// lf_searchForCoupledCsAroundThisTime, gf_injectNextStatic and
// gf_removeStaticCounterparts), through the registered services.
namespace parking {
StandIterator findStandForAircraft(const LatLon& position, LiveAircraft& aircraft, double maxDistanceNm,
                                   bool airlineFallback);
bool addRealOption(std::int32_t standNumber, LiveAircraft& aircraft, bool fill, WeekTime when, bool forget);
void learnSoftOption(LiveAircraft& aircraft);
void searchForCoupledCs(WeekTime now, LiveAircraft& aircraft);
void injectNextStatic();
void removeStaticCounterparts(LiveAircraft& aircraft);
} // namespace parking

} // namespace twk
