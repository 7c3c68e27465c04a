#pragma once
// What the rest of the program asks of the airports and the static parking:
// the airports list, the park airport with its stands, the stand search and
// learning for live aircraft, the static parking planner and its renewals.
// The park airport state belongs to the main loop thread unless said
// otherwise; the simulator link's thread only reads stands through
// gf_nearestStandName and rewrites my_park_airports.txt through
// gf_saveUserStand.
#include <atomic>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "foundation/geometry.h"
#include "foundation/timeutil.h"

namespace twk {

struct LiveAircraft; // the live aircraft manager's record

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
};

// Where learning last put one aircraft on a stand.
struct LearnedSlot {
    WeekTime when{};
    int32_t optionId = 0;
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

    Stand() { adjacent.reserve(8); }
    Stand(std::string standId, std::vector<StandOption> opts, double lat, double lon, double headingRad,
          double radiusMetres, bool isCargo, bool isRamp, bool isHeli)
        : options(std::move(opts)), id(std::move(standId)), latitude(lat), longitude(lon),
          heading(headingRad), radius(radiusMetres * 0.0005399568034557236), cargo(isCargo), ramp(isRamp),
          heli(isHeli) {
        adjacent.reserve(8);
    }

    LatLon position() const { return {latitude, longitude}; }
};

using StandIterator = std::vector<Stand>::iterator;

// The park airport's stands, numbered 1..n in list order.
extern std::vector<Stand> standList;

// --- Airports list ----------------------------------------------------------

struct Airport {
    std::string code; // ICAO
    std::string iata; // may be empty
    double lat = 0.0;
    double lon = 0.0;
    float alt = 0.0f; // feet
};

// Sorted by code; filled once per process.
extern std::vector<Airport> airportList;
// ICAO code -> airport name; the first name of a code wins.
extern std::unordered_map<std::string, std::string> airportNames;

// --- Park airports ----------------------------------------------------------

struct ParkAirport {
    std::string code;     // ICAO, as written in my_park_airports.txt
    std::string stand;    // the user's reserved stand id; may be empty
    LatLon position;      // degrees
    double distance = 0.; // nm to the user at the last sort
};

// Sorted by distance to the user, nearest first.
extern std::list<ParkAirport> parkAirportList;

extern std::string parkAirportCode;  // empty while there is no park airport
extern std::string parkAirportIata;
extern LatLon parkAirportPosition;
extern double parkAirportElevation;  // feet
extern std::string reservedStandId;  // from my_park_airports.txt; empty when none
inline std::string& reservedStandName = reservedStandId;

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

// --- Operations -------------------------------------------------------------

// Reads input\airports_msfs.xml once per process into airportList; true when
// the list is not empty. Throws UserErrorException 88 (87 for a failed query).
bool gf_readAirports();
// Reads input\airports_msfs_names.xml into airportNames; true when not empty.
bool gf_readAirportNames();
// The add-on airport scan; true when at least one airport file was made.
bool gf_scanAirports(bool useSimulatorFolders, std::vector<std::string>& folders);
// The first entry of airportList with exactly that code.
std::optional<Airport> gf_findAirport(const std::string& code);

// Reads airports\my_park_airports.txt into parkAirportList; false when a line
// named an unknown airport or stand.
bool gf_readParkAirports(bool resort);
// Re-reads the park airports and follows a change of the reserved stand;
// text receives what to show. False when the reading failed.
bool gf_rereadParkAirports(bool resort, std::string& text);
// Records the user's stand (first entry of parkAirportList) in the file.
void gf_saveUserStand();
// The stand the simulator link found under the user aircraft: when the first
// park airport is the current one and its stand differs, that entry's stand
// becomes this one and is recorded (gf_saveUserStand). SimClient thread.
void gf_keepUserStand(const std::string& standId);

// One run of the park-airport controller.
void gf_controlParkAirport(bool showStatus);
void gf_lockParkingControls();
void gf_unlockParkingControls();
// The renewal of the static parking.
void gf_adjustStaticParking();
// Saves the learned file when needed and marks the park airport unloaded.
void gf_unloadParkAirport();
// Removes the static aircraft that the live aircraft stands for.
void gf_removeStaticCounterparts(LiveAircraft& aircraft);
// Plans the next static aircraft from the back of plannedStatics.
void gf_injectNextStatic();
// Removes every planned and parked aircraft and clears the park airport.
void lf_removeAllParked();

// code (or "?" when empty), followed by " (iata)" when iata is not empty.
std::string gf_airportDisplayText(const std::string& code, const std::string& iata);
// The number of static aircraft in the simulator or being removed; with
// updateDisplay (and WEEK off) refreshes the shown average parked time.
int gf_countParkedStatic(bool updateDisplay);

// The id of the nearest stand within 55 m of the position; empty when none.
// Also called on the simulator link's thread.
std::string gf_nearestStandName(const LatLon& position);
// The nearest free stand that fits the aircraft within maxDistanceNm; the
// fallback widens the choice. standList.end() when none.
StandIterator gf_findStandForAircraft(const LatLon& position, LiveAircraft& aircraft, double maxDistanceNm,
                                      bool airlineFallback);
// The first stand with that id, or standList.end().
StandIterator gf_findStandById(const std::string& id);
// Learns that the aircraft stands at that stand at that week time.
bool gf_addRealOption(int32_t standNumber, LiveAircraft& aircraft, bool fill, WeekTime when, bool forget);
// Soft learning for an aircraft near the park airport that has no stand.
void gf_learnSoftOption(LiveAircraft& aircraft);
// Couples the aircraft to a learned callsign pair around this time.
void lf_searchForCoupledCsAroundThisTime(WeekTime now, LiveAircraft& aircraft);

inline constexpr double standSearch55mNm = 0.029697624190064796;
inline constexpr double standSearch20mNm = 0.010799136069114472;

} // namespace twk
