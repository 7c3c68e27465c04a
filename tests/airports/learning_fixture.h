#pragma once
// EHAM as the park airport with stands placed by their distance and bearing
// from a point, live aircraft to learn from and to find stands for, and the
// learning state (the update count, the recent-learning table, the user on
// the ground) emptied before and after each test.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airports/park_fixture.h"
#include "airports/standlearning.h"
#include "airports/standsearch.h"
#include "foundation/catalogue.h"
#include "foundation/geometry.h"
#include "foundation/random.h"
#include "foundation/status.h"
#include "simlink/userdata.h"
#include "traffic/live.h"
#include "traffic/manager.h"
#include "traffic/parkstate.h"

namespace twk::testing {

inline constexpr double feetPerMetre = 1.0 / 0.3048;
// Where the tests' stands are measured from: EHAM's reference point.
inline const LatLon eham{52.308601, 4.76389};

inline LatLon metresFrom(const LatLon& from, double bearingDegrees, double metres)
{
    return gf_destinationPoint(from, bearingDegrees * 0.017453292519943295, metres * feetPerMetre);
}

class LearningTest : public ParkTest {
protected:
    void SetUp() override
    {
        ParkTest::SetUp();
        savedLog = LOG.value;
        LOG.value = true;
        resetLearning();
        gf_setParkAirportCode("EHAM", "AMS");
        parkAirportPosition = eham;
    }

    void TearDown() override
    {
        resetLearning();
        gf_setParkAirportCode({}, {});
        parkAirportPosition = {};
        LOG.value = savedLog;
        ParkTest::TearDown();
    }

    static void resetLearning()
    {
        {
            const auto tables = gf_lockParkTables();
            standList.clear();
        }
        recentLearned.clear();
        learnedUpdates = 0;
        mainWindow.learnedUpdatesShown = 0;
        learnSoftAllowed = true;
        userOnGround = false;
        gf_seedRandom(1);
    }

    // A stand numbered on from the last, radius in metres.
    static Stand& addStand(const std::string& id, const LatLon& at, double radiusMetres = 20.0)
    {
        Stand stand(id, {}, at.lat, at.lon, 0.0, radiusMetres, false, false, false);
        stand.number = static_cast<std::int32_t>(standList.size()) + 1;
        const auto tables = gf_lockParkTables();
        standList.push_back(std::move(stand));
        return standList.back();
    }

    // A KLM airliner (half span 17.9 m) on the ground at EHAM.
    static LiveAircraft aircraft(const std::string& callsign = "KLM1234", const std::string& registration = "PH-BGA",
                                 std::uint32_t hexid = 0x484001, const std::string& type = "B738")
    {
        LiveAircraft a;
        a.callsign = callsign;
        a.callsignPre = callsign;
        a.operatorCode = callsign.size() >= 3 ? callsign.substr(0, 3) : std::string("KLM");
        a.type = type;
        a.registration = registration;
        a.hexid = hexid;
        a.category = AircraftCategory::Large;
        a.halfSpan = gf_halfSpanNm(type);
        a.position = eham;
        a.onGround = 1;
        return a;
    }

    static StandOption learnedOption(std::int32_t id, std::int32_t day, std::initializer_list<std::size_t> halfHours,
                                     const std::string& registration = "PH-BGA", bool soft = false)
    {
        StandOption o;
        o.airline = "KLM";
        o.type = "B738";
        o.registration = registration;
        o.csBefore = "KLM1234";
        for (const std::size_t h : halfHours)
            o.hours.set(h);
        o.id = id;
        o.day = day;
        o.learned = true;
        o.soft = soft;
        return o;
    }

    static std::vector<std::size_t> halfHoursOf(const StandOption& option)
    {
        std::vector<std::size_t> hours;
        for (std::size_t h = 0; h < HalfHourSet::slots; ++h)
            if (option.hours.test(h))
                hours.push_back(h);
        return hours;
    }

    bool savedLog = true;
};

} // namespace twk::testing
