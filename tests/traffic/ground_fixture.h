/*
 * Sets up a small airport of three stands in global state, with parking services that answer from
 * that state and count their calls. A test builds on GroundFixture: SetUp installs the fake
 * services, a fixed clock and the stands, the helpers add parked or static aircraft, and the event
 * helpers read back what the traffic code queued for the simulator. The fakes are plain functions,
 * so they report to the test through the global serviceCalls. Stand list, aircraft tables and
 * settings are shared by the whole process, so whatever a test changes must be undone in TearDown
 * or it leaks into the next one.
 */
#pragma once
// A park airport for the ground movement and stand tests: a row of numbered
// stands, a stand search that takes the nearest free stand that fits, a
// learning service that counts its calls, and live aircraft ready to roll.
// Everything the tests set up is put back in TearDown.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "foundation/catalogue.h"
#include "foundation/geometry.h"
#include "foundation/settings.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "refdata/dbase.h"
#include "simlink/queues.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"
#include "support/logcapture.h"
#include "support/testing.h"
#include "traffic/manager.h"
#include "traffic/parkstate.h"
#include "traffic/parser.h"

namespace twk::groundtest {

inline constexpr double feetPerMetre = 1.0 / 0.3048;
inline constexpr double nmPerMetre = 1.0 / 1852.0;
inline const LatLon airport{52.3086, 4.7639};
// Tue 2024-06-25 10:15:00 UTC: half-hour 20 of day 2.
inline constexpr std::int64_t fixedClock = 1719310500;

inline LatLon metresFrom(const LatLon& from, double bearingDeg, double metres)
{
    // The geometry call takes radians and feet: 30 m at bearing 90 goes in as 1.5708 rad and about
    // 98.4 ft.
    return gf_destinationPoint(from, bearingDeg * degToRad, metres * feetPerMetre);
}

inline double metresBetween(const LatLon& a, const LatLon& b)
{
    return gf_distanceNm(a, b) * 1852.0;
}

inline PositionRecord report(const LatLon& at, double groundSpeed, std::int32_t dueTick, bool stationary = false)
{
    // Fields not set here keep the defaults of PositionRecord, so a test that depends on another
    // one must set it on the result.
    PositionRecord r;
    r.lat = at.lat;
    r.lon = at.lon;
    r.groundSpeed = groundSpeed;
    r.dueTick = dueTick;
    r.stationary = stationary ? 1 : 0;
    return r;
}

// What the fake airport services saw.
struct ServiceCalls {
    int findCalls = 0;
    double lastMaxDistance = 0.0;
    bool lastFallback = false;
    int addRealCalls = 0;
    std::int32_t lastAddStand = 0;
    WeekTime lastAddWhen{};
    bool addRealResult = true;
    int softCalls = 0;
};
// One instance for the whole program; SetUp clears it, so the counts start at zero in each test.
inline ServiceCalls serviceCalls;

inline StandIterator fakeFindStand(const LatLon& position, LiveAircraft& aircraft, double maxDistanceNm, bool fallback)
{
    ++serviceCalls.findCalls;
    serviceCalls.lastMaxDistance = maxDistanceNm;
    serviceCalls.lastFallback = fallback;
    auto best = standList.end();
    // Starting from the limit makes one comparison do both jobs, range check and nearest so far.
    // From A1 with a limit of 0.02 nm and A1 occupied, A2 at 30 m (0.0162 nm) is taken and A3 at
    // 60 m (0.0324 nm) is out of range. With no match the result stays end(), which the caller
    // must check before using it.
    double bestDistance = maxDistanceNm;
    for (auto it = standList.begin(); it != standList.end(); ++it) {
        const double d = gf_distanceNm(position, it->position());
        // A stand exactly at the limit still counts, and of two equally distant stands the later
        // in the list wins. The fallback flag is only recorded and doesn't widen the search.
        if (!it->occupied && it->radius >= aircraft.halfSpan && d <= bestDistance) {
            best = it;
            bestDistance = d;
        }
    }
    return best;
}

inline bool fakeAddRealOption(std::int32_t standNumber, LiveAircraft&, bool, WeekTime when, bool)
{
    // The call is recorded whatever the answer, and no stand is changed. A test sets addRealResult
    // to false to play a refusal.
    ++serviceCalls.addRealCalls;
    serviceCalls.lastAddStand = standNumber;
    serviceCalls.lastAddWhen = when;
    return serviceCalls.addRealResult;
}

inline void fakeLearnSoft(LiveAircraft&)
{
    ++serviceCalls.softCalls;
}

class GroundFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        serviceCalls = {};
        ParkingServices services;
        services.findStandForAircraft = fakeFindStand;
        services.addRealOption = fakeAddRealOption;
        services.learnSoftOption = fakeLearnSoft;
        gf_setParkingServices(services);
        // With the time fixed, results that depend on the weekday or half-hour don't vary with the
        // moment the test runs.
        gf_setClockSource([] { return fixedClock; });
        gf_setParkAirportCode("EHAM", "AMS");
        parkAirportPosition = airport;
        parkAirportElevation = -11.0;
        parkingFileLoaded = true;
        // A start well above zero lets a test use reports due in the past without negative ticks.
        tickCount = 100000;
        userObjectId = 2;
        userAircraft = {};
        lateralRangeNm = 40.0;
        savedLog = LOG.value;
        LOG.value = true;
        // Half spans are kept in nautical miles: 17 m is about 0.00918. They must be in the table
        // before aircraftAt looks a type up.
        halfSpans["T17"] = 17.0 * nmPerMetre;
        halfSpans["T18"] = 18.0 * nmPerMetre;
        halfSpans["T10"] = 10.0 * nmPerMetre;
        logFolder = testing::makeTempFolder("groundtest");
        log.open(logFolder / "Log.txt");
        // Stand 1 heads north; stands 2 and 3 follow 30 m east of each other.
        addStand("A1", airport, 0.0, 40.0);
        addStand("A2", metresFrom(airport, 90.0, 30.0), 0.0, 40.0);
        addStand("A3", metresFrom(airport, 90.0, 60.0), 0.0, 40.0);
    }

    void TearDown() override
    {
        // The log is closed before its folder is deleted.
        log.close();
        std::filesystem::remove_all(logFolder);
        gf_setParkingServices({});
        gf_setClockSource({});
        gf_setParkAirportCode("", "");
        gf_setReservedStandId("");
        parkAirportPosition = {};
        parkAirportElevation = 0.0;
        parkingFileLoaded = false;
        standList.clear();
        liveAircraft.clear();
        staticAircraft.clear();
        // The tests hold references to entries while they add more.
        liveAircraft.reserve(64);
        staticAircraft.reserve(64);
        staticCreateQueue.clear();
        plannedStatics.clear();
        arrivalCheckList.clear();
        recentLearned.clear();
        learnedUpdates = 0;
        mainWindow.learnedUpdatesShown = 0;
        userAircraft = {};
        tickCount = 0;
        lateralRangeNm = 0.0;
        LOG.value = savedLog;
        // SetUp doesn't touch these three settings; they are put back to true here for tests that
        // switch one off.
        LIGHT_AIRCRAFT.value = true;
        HIGH_PERF_AIRCRAFT.value = true;
        HELICOPTERS.value = true;
        halfSpans.erase("T17");
        halfSpans.erase("T18");
        halfSpans.erase("T10");
        // The event queue is guarded by this mutex, which is held until the function returns.
        std::lock_guard lock(simCommandMutex);
        eventCommands.clear();
    }

    Stand& addStand(const std::string& id, const LatLon& at, double headingDeg, double radiusMetres)
    {
        Stand stand(id, {}, at.lat, at.lon, headingDeg * degToRad, radiusMetres, false, false, false);
        // Numbers start at 1 and follow the list position, because the size is read before the
        // stand is added. They stay unique only while no stand is removed.
        stand.number = static_cast<std::int32_t>(standList.size()) + 1;
        standList.push_back(std::move(stand));
        return standList.back();
    }

    // A Large jet of the given callsign in the simulator, standing on the
    // ground at `at` with one report there.
    static LiveAircraft aircraftAt(const LatLon& at, const std::string& callsign = "KLM1234",
                                   const std::string& type = "T17")
    {
        // The aircraft is returned by value and isn't in liveAircraft; a test that needs it there
        // must add it, or use parkedAt.
        LiveAircraft a;
        a.callsign = callsign;
        a.callsignPre = callsign;
        a.operatorCode = "KLM";
        // Only the first three characters count, so KLM1234 and KLM5678 both get PH-KLM.
        a.registration = "PH-" + callsign.substr(0, std::min<std::size_t>(3, callsign.size()));
        a.type = type;
        a.category = AircraftCategory::Large;
        a.halfSpan = gf_halfSpanNm(type);
        a.hexid = 0x484000;
        a.objectId = 100;
        a.state = AircraftState::inSim;
        a.onGround = 1;
        a.standTaxiSpeed = 4.0;
        a.groundTurnRate = 0.0012217304763960306;
        a.turnRate = a.groundTurnRate;
        a.maxClimbStep = 0.6;
        a.rotateTicks = 300;
        a.rotatePitch = -0.1;
        a.staticPitch = 0.01;
        a.position = at;
        a.stream.push_back(report(at, 0.0, tickCount.load(), true));
        return a;
    }

    // A live aircraft parked and reporting at a stand.
    LiveAircraft& parkedAt(const Stand& stand, const std::string& callsign, const std::string& type = "T17")
    {
        LiveAircraft a = aircraftAt(stand.position(), callsign, type);
        // Ids come from the table size before the addition: the first aircraft gets 0x484001 and
        // object 200, the second 0x484002 and 201. The stand's occupied flag is left alone, so
        // fakeFindStand can still offer this stand unless the test sets it.
        a.hexid = 0x484000 + static_cast<std::uint32_t>(liveAircraft.size()) + 1;
        a.objectId = 200 + static_cast<std::uint32_t>(liveAircraft.size());
        a.phase = FlightPhase::parked;
        a.previousPhase = FlightPhase::arriving;
        a.standNumber = stand.number;
        a.standPosition = stand.position();
        a.standHeading = stand.heading;
        liveAircraft.push_back(std::move(a));
        return liveAircraft.back();
    }

    AIAircraft& staticAt(const Stand& stand, const std::string& callsign, AircraftState state,
                         const std::string& type = "T17")
    {
        AircraftInfo info;
        info.callsign = callsign;
        info.callsignPre = callsign;
        info.type = type;
        info.hexid = static_cast<std::uint32_t>(staticAircraft.size()) + 1;
        AIAircraft x(info, stand.number, stand.position(), stand.heading, false);
        x.state = state;
        // Only an aircraft already in the simulator has an object id: the first entry gets 301, or
        // 0 in any other state.
        x.objectId = state == AircraftState::inSim ? 300 + info.hexid : 0;
        staticAircraft.push_back(std::move(x));
        return staticAircraft.back();
    }

    static std::vector<ClientEventCommand> takeEvents()
    {
        // Copying and clearing under one lock means no event queued in between is lost. A second
        // call returns only what was queued since the first.
        std::lock_guard lock(simCommandMutex);
        std::vector<ClientEventCommand> events = eventCommands;
        eventCommands.clear();
        return events;
    }

    static bool hasEvent(const std::vector<ClientEventCommand>& events, std::uint32_t eventId, std::uint32_t data)
    {
        for (const ClientEventCommand& e : events)
            if (e.eventId == eventId && e.data == data)
                return true;
        return false;
    }

    static std::vector<std::uint32_t> lightValues(const std::vector<ClientEventCommand>& events)
    {
        std::vector<std::uint32_t> values;
        // Picks the light events by id range, which relies on their ids lying between the beacon
        // and logo ids. Queue order is kept, so the result can be compared with lights().
        for (const ClientEventCommand& e : events)
            if (e.eventId >= EVT_BEACON_LIGHTS_SET && e.eventId <= EVT_LOGO_LIGHTS_SET)
                values.push_back(e.data);
        return values;
    }

    testing::LogCapture log;
    std::filesystem::path logFolder;
    bool savedLog = true;
};

// The light set in queue order (nav, beacon, landing, taxi, strobes, logo,
// cabin), as gf_queueLights appends it.
inline std::vector<std::uint32_t> lights(std::uint32_t nav, std::uint32_t beacon, std::uint32_t landing,
                                         std::uint32_t taxi, std::uint32_t strobes, std::uint32_t logo,
                                         std::uint32_t cabin)
{
    // Seven values, so a comparison with lightValues also fails when the set was queued twice,
    // which gives fourteen.
    return {nav, beacon, landing, taxi, strobes, logo, cabin};
}

} // namespace twk::groundtest
