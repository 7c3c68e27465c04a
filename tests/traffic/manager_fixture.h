#pragma once
// The traffic manager's tests: the tables, queues, settings and reference
// data a test starts from, and small builders of reports, records and live
// aircraft. Nothing here talks to a simulator: the link is disabled, and the
// livery matching is a table of the test's own.
#include "traffic/inbox.h"
#include "traffic/liveries_refused.h"
#include "traffic/manager.h"
#include "traffic/parser.h"
#include "traffic/rtlink.h"

#include "foundation/catalogue.h"
#include "foundation/geometry.h"
#include "refdata/dbase.h"
#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "simlink/userdata.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace twk::test {

// The titles the test matcher hands out, by "operator type".
inline std::map<std::string, std::string>& testLiveries()
{
    static std::map<std::string, std::string> titles;
    return titles;
}
inline int testMatcherCalls = 0;
inline void lf_testMatcher(AircraftInfo& info)
{
    ++testMatcherCalls;
    const auto found = testLiveries().find(info.operatorCode + " " + info.type);
    if (found != testLiveries().end())
        info.liveryTitle = found->second;
}

// A half wing span of 18 m, in nautical miles.
inline constexpr double halfSpan18m = 18.0 / 1852.0;

class ManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        savedKnownTypes = knownTypes;
        savedCategoryTypes = categoryTypes;
        savedHalfSpans = halfSpans;
        savedRecords = dbaseRecords;
        knownTypes = {"A320", "B744", "C172", "E190", "EC35", "F16"};
        for (auto& types : categoryTypes)
            types.clear();
        categoryTypes[static_cast<std::size_t>(AircraftCategory::Large)] = {"A320", "E190"};
        categoryTypes[static_cast<std::size_t>(AircraftCategory::Heavy)] = {"B744"};
        categoryTypes[static_cast<std::size_t>(AircraftCategory::Rotorcraft)] = {"EC35"};
        categoryTypes[static_cast<std::size_t>(AircraftCategory::HighPerf)] = {"F16"};
        halfSpans = {{"A320", 17.9 / 1852.0}, {"E190", 14.3 / 1852.0}, {"B744", 32.3 / 1852.0}};
        dbaseRecords.clear();

        resetTables();
        LOG.value = false;
        GUID_CHANGES.value = true;
        COLLISION_USER_AIR.value = false;
        COLLISION_USER_GND.value = false;
        LIGHT_AIRCRAFT.value = true;
        HELICOPTERS.value = true;
        HIGH_PERF_AIRCRAFT.value = true;
        MAX_LIVE.value = MAX_LIVE.defaultValue;
        BLOCK_CALLSIGN.value = std::string();
        testLiveries() = {{"KLM E190", "KLM Embraer 190"}, {"KLM A320", "KLM Airbus A320"}};
        testMatcherCalls = 0;
        gf_setLiveryMatcher(&lf_testMatcher);
    }

    void TearDown() override
    {
        resetTables();
        gf_setLiveryMatcher(nullptr);
        simConnectDisabled = false;
        LOG.value = LOG.defaultValue;
        GUID_CHANGES.value = GUID_CHANGES.defaultValue;
        COLLISION_USER_AIR.value = COLLISION_USER_AIR.defaultValue;
        COLLISION_USER_GND.value = COLLISION_USER_GND.defaultValue;
        knownTypes = savedKnownTypes;
        categoryTypes = savedCategoryTypes;
        halfSpans = savedHalfSpans;
        dbaseRecords = savedRecords;
    }

    static void resetTables()
    {
        gf_resetSimLink();
        simConnectDisabled = true;
        gf_resetTrafficManager();
        gf_resetTrafficTickCalls();
        gf_setParkingServices({});
        uncreatableTitles.clear();
        callsignLookupObjectId = 0;
        tickCount = 1001;
        liveAircraft.reserve(64); // tests keep references across a few additions
        userAircraft = UserAircraftData{};
        userOnGround = false;
        rtLocal = false;
        rtConnected = false;
    }

    // A report due at `due`, on the ground unless altitude is above 0.
    static PositionRecord report(double lat, double lon, std::int32_t due, double groundSpeed = 0.0,
                                 double altitude = 0.0, double track = 0.0)
    {
        PositionRecord p;
        p.lat = lat;
        p.lon = lon;
        p.dueTick = due;
        p.groundSpeed = groundSpeed;
        p.altitude = altitude;
        p.airborne = altitude > 0.0 ? 1 : 0;
        p.track = track;
        p.trueAirspeed = groundSpeed;
        return p;
    }

    static TrafficRecord record(std::uint32_t hexid, double timestamp, const PositionRecord& position,
                                const std::string& callsign = "KLM1007", const std::string& type = "E190",
                                const std::string& registration = "PH-EZA")
    {
        TrafficRecord r;
        r.positionRecord() = position;
        r.hexid = hexid;
        r.timestamp = timestamp;
        r.callsign = callsign;
        r.type = type;
        r.registration = registration;
        r.origin = "AMS";
        r.destination = "FRA";
        return r;
    }

    // A live aircraft appended to the table, built as the manager builds one.
    static LiveAircraft& addLive(std::uint32_t hexid, const PositionRecord& first,
                                 const std::string& callsign = "KLM1007", double timestamp = 1000.0)
    {
        FlightIdent ident;
        ident.callsign = callsign;
        ident.callsignPre = callsign;
        ident.type = "E190";
        ident.operatorCode = "KLM";
        AircraftInfo info(ident);
        info.hexid = hexid;
        info.halfSpan = halfSpan18m;
        liveAircraft.emplace_back(first, info, timestamp);
        return liveAircraft.back();
    }

    // A live aircraft shown in the simulator, standing where its one
    // report is, that report due long after the test.
    static LiveAircraft& addInSim(std::uint32_t hexid, std::uint32_t objectId, const LatLon& where,
                                  const std::string& callsign = "KLM1007")
    {
        LiveAircraft& a = addLive(hexid, report(where.lat, where.lon, 1000000), callsign);
        a.state = AircraftState::inSim;
        a.objectId = objectId;
        a.position = where;
        a.phase = FlightPhase::taxi;
        a.onGround = 1;
        a.stream.front().stationary = 1;
        return a;
    }

    static std::vector<std::uint32_t> removeCommandsNow()
    {
        std::lock_guard lock(simCommandMutex);
        return removeCommands;
    }

    std::set<std::string> savedKnownTypes;
    std::array<std::set<std::string>, aircraftCategoryCount> savedCategoryTypes;
    std::map<std::string, double> savedHalfSpans;
    std::unordered_map<std::string, DbaseRecord> savedRecords;
};

} // namespace twk::test
