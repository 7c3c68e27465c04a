#pragma once
// The records that carry every aircraft the program handles: the identity
// as reported (FlightIdent), one reported position (PositionRecord), one
// parsed traffic line (TrafficRecord), the model data of an AI aircraft
// (AircraftInfo) and the part shared by static and live AI aircraft
// (AIAircraft).
#include "foundation/geometry.h"
#include "foundation/timeutil.h"
#include "refdata/dbase.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace twk {

enum class AircraftState : std::int32_t {
    newAircraft = 0,
    createRequested = 1,
    inSim = 2,
    recreate = 3,
    removing = 4,
};

enum class FlightPhase : std::int32_t {
    pushBack = 0,
    pullOut = 1,
    taxi = 2,
    takeOffRoll = 3,
    airborne = 4,
    arriving = 5,
    parked = 6,
    newInStream = 7,
};

// The identity of an aircraft as reported.
struct FlightIdent {
    std::string operatorCode; // ICAO airline code; "PVT" when none is known
    std::string type;         // ICAO type designator
    std::string origin;
    std::string destination;
    std::string callsign;
    std::string callsignPre;  // live: its own callsign; static: the part before ':'
    std::string callsignPost; // live: empty; static: the part after ':'
    std::string registration; // at most 12 characters
    std::uint8_t couplingSearched = 0;

    // "{:3} {:4}" of operator and type.
    std::string operatorTypeText() const;
    // "AMS->LHR", the empty side padded to three; eight blanks when both are empty.
    std::string routeText() const;
    // "{:8}" of the callsign.
    std::string callsignText() const;
    // Callsign, registration and operator/type.
    std::string identText() const;
    // Callsign, registration (eight blanks when none), route, operator/type.
    std::string summaryText() const;

    // Takes the operator from a callsign of three capitals and a digit
    // ("KLM1234" -> "KLM"); false, and nothing changed, otherwise.
    bool deriveOperator();
};

// One reported position.
struct PositionRecord {
    double lat = 0.0; // degrees
    double lon = 0.0; // degrees
    std::optional<double> roll;        // radians, sign reversed from the report
    std::optional<double> trueHeading; // radians
    double altitude = 0.0;      // feet; 0 on the ground
    double groundSpeed = 0.0;   // knots
    double track = 0.0;         // degrees
    double verticalSpeed = 0.0; // feet per minute
    double trueAirspeed = 0.0;  // knots
    std::int32_t dueTick = 0;   // the tick at which the report is shown
    std::uint8_t airborne = 0;
    std::uint8_t stationary = 0;
    std::uint8_t headingKnown = 0;

    LatLon latLon() const { return {lat, lon}; }
};

// One parsed traffic line.
struct TrafficRecord : FlightIdent, PositionRecord {
    double timestamp = 0.0;     // seconds since 1970
    std::uint32_t hexid = 0;    // always above 10000
    std::uint32_t checksum = 0; // carried, never checked

    FlightIdent& ident() { return *this; }
    const FlightIdent& ident() const { return *this; }
    PositionRecord& positionRecord() { return *this; }
    const PositionRecord& positionRecord() const { return *this; }
};

// Identity and model data of one AI aircraft.
struct AircraftInfo : FlightIdent {
    AircraftCategory category = AircraftCategory::Large;
    bool cargo = false;
    bool reverseThrust = false;
    double halfSpan = 0.0;       // nautical miles
    double staticCg = 0.0;       // feet, answered by the simulator
    double staticPitch = 0.0;    // radians, answered by the simulator
    double rotatePitch = 0.0;    // radians, negative = nose up
    double climbPitch = 0.0;     // radians
    double groundTurnRate = 0.0; // radians per tick
    double turnRate = 0.0;       // radians per tick
    double maxClimbStep = 0.0;   // feet per tick
    double standTaxiSpeed = 0.0; // knots
    std::uint32_t hexid = 0;
    std::int32_t flareTicks = 0;
    std::int32_t derotateTicks = 0;
    std::int32_t rotateTicks = 0;
    std::int32_t climbPitchTicks = 0;
    std::string_view liveryTitle; // a view into the livery database; empty = none

    AircraftInfo() = default;
    // Copies the identity; the tick counts and pitch targets follow the
    // type's category (with a random spread on the pitches), the half span
    // the type. The stored category stays Large until the builder sets it.
    explicit AircraftInfo(const FlightIdent& ident);

    FlightIdent& ident() { return *this; }
    const FlightIdent& ident() const { return *this; }
};

// Per-category model values, indexed by AircraftCategory 0..5; a category
// outside that range throws std::out_of_range.
struct CategoryTimings {
    std::int32_t flareTicks;
    std::int32_t derotateTicks;
    std::int32_t rotateTicks;
    std::int32_t climbPitchTicks;
    double rotatePitchDegrees;
    double climbPitchDegrees;
};
const CategoryTimings& gf_categoryTimings(AircraftCategory category);

// The part common to static parked and live AI aircraft.
struct AIAircraft : AircraftInfo {
    std::uint32_t objectId = 0;
    LatLon standPosition;      // degrees
    double standHeading = 0.0; // radians
    WeekTime parkedSince{};
    std::uint32_t coupledHexid = 0;
    std::int32_t standNumber = 0; // the stand's number; 0 = none
    AircraftState state = AircraftState::newAircraft;
    std::int32_t throttleIndex = 5; // 5 = not set
    std::int32_t flapsIndex = 4;    // 4 = not set
    bool standCargo = false;        // the stand it was placed on is a cargo stand
    bool coupled = false;
    bool removeAfterCreate = false;

    AIAircraft() = default;
    AIAircraft(const AircraftInfo& info, std::int32_t standNumber, const LatLon& standPosition,
               double standHeading, bool standCargo);

    // Commands to the object, appended to the simulator link's event queue
    // and sent with the next frame (traffic/commands.cpp). Throttle 0..5
    // (5 = not set, sends nothing), flaps 0..4; a repeated index sends
    // nothing. Rotorcraft get no flaps, gear or spoilers.
    void setThrottle(std::int32_t index);
    void setFlaps(std::int32_t index);
    void setGear(bool down);
    void setSpoilers(bool on);
    // Throttle and flaps 0, engines off and the parked light set.
    void setParkedCommands();
    // A cargo aircraft on a stand not marked cargo marks it (traffic/stand.cpp).
    void learnStandCargo();
};

// Follows a live target; traffic/live.h.
struct LiveAircraft;

} // namespace twk
