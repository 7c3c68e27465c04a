#pragma once
// mainLoop: the thread that owns the aircraft tables for a run. One step
// every 10 ms; while a flight runs every step runs the traffic tick, and a
// step that finds the simulator's once-a-second answer (secondTick) also runs
// the once-a-second schedule. The schedule counts answered seconds, not PC
// time: while the simulator is silent only the 10-ms work goes on.
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>

#include "app/runcontrol.h"
#include "foundation/geometry.h"

namespace twk {

// Answered seconds since mainLoop started; back to 0 every 86400 and at a
// restart.
extern std::atomic<std::int32_t> secondsCount;
// The step has seen the flight stopped and logged it.
extern std::atomic<bool> flightStopped;
// Countdown of the steps while no flight runs.
extern std::atomic<std::int32_t> noFlightSteps;

// Requests of the window's buttons and boxes, served by the schedule.
extern std::atomic<bool> callsignLookupRequested;
extern std::atomic<bool> flushStaticRequested;
extern std::atomic<bool> blockChanged;
extern std::atomic<bool> reReadRequested;
extern std::atomic<bool> matchingChanged;
extern std::atomic<bool> staticRenewalRequested;
// The NAV_LIGHTS_WHILE_PARKED switch was clicked: the parked aircraft are
// given the switch's state at the next step, on the thread that owns them.
extern std::atomic<bool> navLightsRequested;
// The AUTO_RANGE switch was turned on: the range is taken from the park
// airports and the user aircraft at the next step, on the thread that owns
// them, while the switch is still on.
extern std::atomic<bool> autoRangeRequested;
// A new MAX_LIVE was entered: the live aircraft above it are removed at the
// next step, on the thread that owns them.
extern std::atomic<bool> maxLiveRequested;
// The first of the two renewal steps has run.
extern std::atomic<bool> staticRenewalPrepared;

// What a step calls outside the shell. The defaults are the program's own
// functions; tests replace entries to observe the schedule.
struct MainLoopWork {
    std::function<void()> trafficTick;
    std::function<void()> pumpInbox;
    std::function<void(bool)> setTrafficAccepted;
    std::function<void()> clearPositionBuffers;
    std::function<void()> messageTick;
    std::function<void()> refreshCounts;
    std::function<void()> checkArrival;
    std::function<void()> lookUpCallsign;
    std::function<void()> removeAllStatic;
    std::function<void()> collideUserGround;
    std::function<void()> collideUserAir;
    std::function<void()> collideLiveParked;
    std::function<void(const std::string&)> removeBlocked;
    std::function<void()> setReferencePoint;
    std::function<void(std::int64_t)> sendSimTime;
    std::function<void()> clearReservedStand;
    std::function<void()> serveReRead;
    std::function<void()> lockParkingControls;
    std::function<void()> startCallsignCollection;
    std::function<void()> adjustStaticParking;
    std::function<void()> tickReaderLamps;
    std::function<void()> applyAutoRange;
    std::function<void()> reportNoMatches;
    std::function<void()> logMatchingSummary;
    std::function<void()> clearLiveryByHexid;
    std::function<void(bool)> controlParkAirport;
    std::function<bool()> staticAircraftEmpty;
    std::function<void()> removeStaticCounterparts;
    std::function<void()> sendUserPosition;
    std::function<void()> flushLog;
    std::function<void(ExitReason, int)> requestExit;
    std::function<void(bool)> sendParkedNavLights;
    std::function<void()> applyMaxLive;
};
extern MainLoopWork mainLoopWork;
void gf_resetMainLoopWork();

// The thread body; started last by the worker start, detached.
void mainLoop(std::stop_token stop);
// One 10-ms step, made while holding the manager's tables.
void lf_mainLoopTick();
// Serves a "Re-read" request unless a static parking calculation runs.
void lf_serveReRead();
// Queues the navigation lights on or off for every static aircraft in the
// simulator and every live one parked at a stand. The caller holds the
// manager's tables.
void lf_sendParkedNavLights(bool on);

// The automatic range: nm and metres for the user's situation.
struct AutoRange {
    std::int32_t nm = 0;
    std::int32_t metres = 0;
};
// nearestParkAirport empty: no park airport in the list.
AutoRange gf_autoRangeFor(bool onGround, double altitudeFeet, double airportHeightFeet,
                          const LatLon& user, const std::optional<LatLon>& nearestParkAirport);
// Sets LATERAL_RANGE (in memory) and its mirrors from gf_autoRangeFor.
void gf_applyAutoRange();

} // namespace twk
