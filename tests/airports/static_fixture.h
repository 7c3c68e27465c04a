#pragma once
// The park airport EHAM with stands of the test's own, the static and live
// aircraft tables empty, a few installed liveries, and now at Wednesday
// 10:00 UTC (half-hour 20) for the whole calculation. Everything is given
// back afterwards.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <list>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airports/staticinjection.h"
#include "airports/staticplanner.h"
#include "foundation/catalogue.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "liveries/database.h"
#include "liveries/scanned.h"
#include "park_fixture.h"
#include "refdata/dbase.h"
#include "simlink/userdata.h"
#include "traffic/manager.h"
#include "traffic/parser.h"

namespace twk::testing {

inline constexpr WeekTime wednesday10{3, 20};
// Stands of these tests lie on a line, this far apart (about 111 m).
inline constexpr double standSpacingDegrees = 0.001;

class StaticParkingTest : public ParkTest {
protected:
    void SetUp() override
    {
        ParkTest::SetUp();
        clearTables();
        categoryTypes = {};
        categoryTypes[static_cast<int>(AircraftCategory::Large)] = {"B738", "A320"};
        categoryTypes[static_cast<int>(AircraftCategory::Heavy)] = {"B77W"};
        liveryList = {{"DLH", "A320", "Lufthansa A320", "", 1, false},
                      {"KLM", "B738", "KLM 737", "", 1, false},
                      {"KLM", "B77W", "KLM 777", "", 1, false}};
        lf_buildLiveryDatabase();
        liveryList.clear();
        gf_setParkAirportCode("EHAM", "AMS");
        now(wednesday10);
        LOG.value = true;
        HELICOPTERS.value = true;
        takeLog();
    }

    void TearDown() override
    {
        clearTables();
        liveryList.clear();
        lf_buildLiveryDatabase();
        categoryTypes = {};
        gf_setParkAirportCode({}, {});
        nowWeekTime = 0;
        LOG.value = LOG.defaultValue;
        HELICOPTERS.value = HELICOPTERS.defaultValue;
        gf_resetTrafficTickCalls();
        ParkTest::TearDown();
    }

    static void now(WeekTime when) { nowWeekTime = when.packed(); }

    // Stands S1..Sn on a line, numbered as the loader numbers them.
    static void addStands(int count, double spacing = standSpacingDegrees, double radiusMetres = 20.0)
    {
        for (int i = 0; i < count; ++i) {
            const auto n = static_cast<std::int32_t>(standList.size()) + 1;
            standList.emplace_back("S" + std::to_string(n), std::vector<StandOption>{}, 52.30 + spacing * (n - 1),
                                   4.76, 0.0, radiusMetres, false, false, false);
            standList.back().number = n;
        }
    }
    static Stand& standAt(int number) { return standList[static_cast<std::size_t>(number - 1)]; }
    static void makeNeighbours(int a, int b)
    {
        standAt(a).adjacent.push_back(b);
        standAt(b).adjacent.push_back(a);
    }

    // An option of a KLM B738 unless told otherwise; cs may hold "before:after".
    static StandOption& addOption(int standNumber, const std::string& registration, std::int32_t day,
                                  std::initializer_list<std::size_t> halfHours, const std::string& cs = "",
                                  bool soft = false, const std::string& airline = "KLM", const std::string& type = "B738")
    {
        Stand& stand = standAt(standNumber);
        StandOption o;
        o.airline = airline;
        o.type = type;
        o.registration = registration;
        const auto colon = cs.find(':');
        o.csBefore = cs.substr(0, colon);
        if (colon != std::string::npos)
            o.csAfter = cs.substr(colon + 1);
        for (const std::size_t h : halfHours)
            o.hours.set(h);
        o.id = static_cast<std::int32_t>(stand.options.size()) + 1;
        o.day = day;
        o.learned = true;
        o.soft = soft;
        stand.options.push_back(o);
        return stand.options.back();
    }

    // A static aircraft in the simulator at a stand, as the injection made it.
    static AIAircraft& addStatic(int standNumber, const std::string& callsign, const std::string& csBefore,
                                 const std::string& csAfter, WeekTime parkedSince,
                                 const std::string& registration = "", const std::string& airline = "KLM",
                                 const std::string& type = "B738")
    {
        FlightIdent ident;
        ident.operatorCode = airline;
        ident.type = type;
        ident.callsign = callsign;
        ident.callsignPre = csBefore;
        ident.callsignPost = csAfter;
        ident.registration = registration;
        AircraftInfo info(ident);
        info.hexid = static_cast<std::uint32_t>(staticAircraft.size()) + 500;
        const Stand& stand = standAt(standNumber);
        staticAircraft.emplace_back(info, stand.number, stand.position(), stand.heading, stand.cargo);
        AIAircraft& a = staticAircraft.back();
        a.objectId = 1000 + info.hexid;
        a.parkedSince = parkedSince;
        a.state = AircraftState::inSim;
        return a;
    }

    // A live aircraft of the table at a stand (0 = none) in a phase.
    static LiveAircraft& addLive(const std::string& callsign, int standNumber, FlightPhase phase,
                                 const std::string& registration = "")
    {
        liveAircraft.emplace_back();
        LiveAircraft& live = liveAircraft.back();
        live.callsign = callsign;
        live.registration = registration;
        live.operatorCode = "KLM";
        live.type = "B738";
        live.hexid = 70000 + static_cast<std::uint32_t>(liveAircraft.size());
        live.objectId = 2000 + static_cast<std::uint32_t>(liveAircraft.size());
        live.standNumber = standNumber;
        live.phase = phase;
        live.state = AircraftState::inSim;
        live.onGround = 1;
        return live;
    }

    // "S2@3" for a planned entry at stand S2 found 3 half-hours back, in
    // the order of creation (the back of the plan first), which must take
    // the smallest fits first. Entries of equal fit keep no particular
    // order; they are shown in stand order.
    static std::vector<std::string> plannedInCreationOrder()
    {
        std::vector<const PlannedStatic*> order;
        for (auto p = plannedStatics.rbegin(); p != plannedStatics.rend(); ++p) {
            if (!order.empty() && order.back()->fitOffset > p->fitOffset)
                ADD_FAILURE() << "a larger fit is created before a smaller one";
            order.push_back(&*p);
        }
        std::stable_sort(order.begin(), order.end(), [](const PlannedStatic* a, const PlannedStatic* b) {
            return a->fitOffset != b->fitOffset ? a->fitOffset < b->fitOffset : a->standNumber < b->standNumber;
        });
        std::vector<std::string> shown;
        for (const PlannedStatic* p : order)
            shown.push_back(standAt(p->standNumber).id + "@" + std::to_string(p->fitOffset));
        return shown;
    }

    static void clearTables()
    {
        standList.clear();
        staticAircraft.clear();
        liveAircraft.clear();
        plannedStatics.clear();
        staticCreateQueue.clear();
        liveCreateQueue.clear();
        removalQueue.clear();
        staticRemovals.clear();
        liveStayers.clear();
        parkedStatics.clear();
        recentLiveCallsigns.clear();
        trafficReceiver.collectCallsigns = false;
        trafficReceiver.clearSeenCallsigns();
        staticSerial = 0;
        realFitReached = 0;
        softFitReached = -1;
        staticParkingActive = false;
        gf_setReservedStandId({});
        userAircraft = UserAircraftData{};
        userOnGround = false;
        mainWindow.maxParkCount = 0;
        mainWindow.staticAverageFit = -1.0f;
        mainWindow.liveAverageFit = -1.0f;
        mainWindow.staticSecondPass = false;
    }
};

} // namespace twk::testing
