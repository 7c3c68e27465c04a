#pragma once
// What the simulator tells about the user's aircraft: position and motion,
// title and model, on the ground or not, and the simulator's UTC time. The
// answers arrive on the SimClient thread and are stored here for the rest
// of the program.
//
// Pacing of the main loop: the simulator answers the on-ground request
// (REQ_USER_ON_GROUND, every second, sent by the start of the workers) once
// a second. Each answer sets secondTick and adds one to secondAnswers. The
// main loop runs its once-a-second work when it takes secondTick back
// (compare-exchange true -> false), so two answers between two of its steps
// count once; secondAnswers counts every answer, for a reader that must see
// each one (the tests of the pacing).
#include <SimConnect.h>

#include "foundation/geometry.h"
#include "refdata/dbase.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

namespace twk {

// The DEF_USER_AIRCRAFT block.
struct UserAircraftData {
    double latitude = 0.0;  // degrees
    double longitude = 0.0; // degrees
    double pitch = 0.0;     // radians
    double bank = 0.0;      // radians
    double heading = 0.0;   // radians, true
    double altitude = 0.0;  // feet
    double altitudeAboveGround = 0.0; // feet
    double groundVelocity = 0.0;      // knots
    std::int64_t zuluTime = 0;      // seconds since midnight UTC
    std::int64_t zuluDayOfYear = 0; // 1-based
    std::int64_t zuluYear = 0;

    LatLon position() const { return {latitude, longitude}; }
};
static_assert(sizeof(UserAircraftData) == 88);

// A position counts as not yet known while latitude is in [0, 0.0009] and
// longitude in [0, 0.05].
bool gf_isPositionKnown(double latitude, double longitude);

// The last block received, written on the SimClient thread; read it whole
// with gf_requestUserAircraftData or gf_userAircraftSnapshot.
extern UserAircraftData simUserAircraft;
extern std::mutex userDataMutex; // guards simUserAircraft
extern LatLon lastUserPosition;  // SimClient thread only
// The main loop's once-a-second copy of the user data (refreshed by the
// traffic manager from gf_requestUserAircraftData); all zero at a restart.
extern UserAircraftData userAircraft;

extern std::atomic<std::uint32_t> userObjectId; // 2 until the first block
extern std::atomic<bool> userOnGround;
extern std::atomic<bool> userOnGroundKnown;
extern std::atomic<bool> secondTick;
extern std::atomic<std::uint64_t> secondAnswers;
extern std::atomic<std::int64_t> simUnixTime; // seconds since 1970, UTC
extern std::string userTitle;                 // SimClient thread; at most 48 bytes
// Half wing span of the user aircraft in nautical miles; 0 until known.
extern std::atomic<double> userHalfSpan;
extern std::atomic<AircraftCategory> userCategory; // Large until known
// Id of the stand under the user aircraft, empty when none. The SimClient
// thread writes it under userStandMutex and reads it without; any other
// thread reads a copy through gf_userStandName.
extern std::string userStand;
extern std::mutex userStandMutex;
std::string gf_userStandName();

// Sends REQ_USER_DATA (unless the link is disabled) and returns the block
// received before it: the answer to this request is seen by the next call.
UserAircraftData gf_requestUserAircraftData();
// A copy of the last block, without asking the simulator.
UserAircraftData gf_userAircraftSnapshot();
// Asks once for the user aircraft's title, then its model.
void gf_requestUserAircraftModel();

// lf_onSimObjectData dispatches SIMOBJECT_DATA by request id.
void lf_onSimObjectData(const SIMCONNECT_RECV_SIMOBJECT_DATA& message, std::size_t size);
void lf_onUserData(std::uint32_t objectId, UserAircraftData block);
void lf_onUserOnGround(std::int64_t value);
void lf_onUserTitle(const std::string& title);
void lf_onUserModel(const std::string& model);
void lf_refreshUserStand();

// POSIX time of a zulu year, 1-based day of year and seconds of the day.
std::int64_t gf_zuluToUnixTime(std::int64_t year, std::int64_t dayOfYear, std::int64_t secondsOfDay);
// The first bytes of a text, at most maxBytes, never splitting a UTF-8
// character.
std::string gf_cutUtf8(const std::string& text, std::size_t maxBytes);

} // namespace twk
