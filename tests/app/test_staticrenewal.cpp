// The static parking as the running program drives it: the renewal's two
// passes on the main loop's once-a-second schedule, and the traffic tick's
// creation slot and the 61-s counterpart check reaching the airports
// through the services the process start registers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "airports/services.h"
#include "app/mainloop.h"
#include "foundation/catalogue.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "liveries/database.h"
#include "liveries/scanned.h"
#include "refdata/dbase.h"
#include "simlink/simclient.h"
#include "simlink/userdata.h"
#include "support/programfolders.h"
#include "traffic/manager.h"
#include "traffic/parser.h"

namespace twk::testing {
namespace {

using ::testing::HasSubstr;

// Wednesday 2024-06-26 10:00:00 UTC; the clock moves one second per
// answered second.
constexpr std::int64_t wednesday10Utc = 1719396000;
// Static storage lets the clock lambda in SetUp read it without a capture. The value outlives a
// test, so SetUp puts it back to 10:00:00 each time.
std::atomic<std::int64_t> clockNow{wednesday10Utc};

// Runs the real main loop step against the program's own global tables. SetUp replaces the listed
// work hooks with idle ones and records the controller's calls. Because the state is global, SetUp
// and TearDown both clear it, and a test may neither rely on nor leave behind entries from
// another.
class StaticParkingRunTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A failure here ends SetUp and skips the test body, but GoogleTest still calls TearDown,
        // which therefore has to cope with a half-made set-up.
        ASSERT_TRUE(folders.open("static-run"));
        clockNow = wednesday10Utc;
        gf_setClockSource([] { return clockNow.load(); });
        rtProfessional = false;
        resetTables();
        secondsCount = 0;
        staticRenewalRequested = false;
        staticRenewalPrepared = false;
        simRunning = true;
        secondTick = false;
        flightStopped = false;
        userOnGround = false;
        userAircraft = UserAircraftData{};
        RANDOM.value = false;
        // Thirty percent of the ten stands of parkAtEham is three, as many as have a learned
        // option there.
        parking_percentage.value = 30;

        // Only the static parking's own work runs for real.
        gf_resetMainLoopWork();
        // A reference to the global hooks, taken after their reset, so a hook not replaced below
        // keeps what the reset gave it.
        MainLoopWork& w = mainLoopWork;
        for (auto* idle : {&w.trafficTick, &w.pumpInbox, &w.clearPositionBuffers, &w.messageTick, &w.refreshCounts,
                           &w.checkArrival, &w.lookUpCallsign, &w.removeAllStatic, &w.collideUserGround,
                           &w.collideUserAir, &w.collideLiveParked, &w.setReferencePoint, &w.clearReservedStand,
                           &w.serveReRead, &w.tickReaderLamps, &w.applyAutoRange, &w.reportNoMatches,
                           &w.logMatchingSummary, &w.clearLiveryByHexid, &w.removeStaticCounterparts,
                           &w.sendUserPosition, &w.flushLog})
            *idle = [] {};
        w.setTrafficAccepted = [](bool) {};
        w.removeBlocked = [](const std::string&) {};
        w.sendSimTime = [](std::int64_t) {};
        w.requestExit = [](ExitReason, int) {};
        // Notes the second of each controller call instead of running it, so a test can check when
        // it ran and not just how often.
        w.controlParkAirport = [this](bool) { controllerRuns.push_back(secondsCount.load()); };

        categoryTypes = {};
        categoryTypes[static_cast<int>(AircraftCategory::Large)] = {"B738"};
        // The one livery matches the airline KLM and type B738 of the learned options. The
        // database is built from this list, so the build has to come before the clear.
        liveryList = {{"KLM", "B738", "KLM 737", "", 1, false}};
        lf_buildLiveryDatabase();
        liveryList.clear();
    }

    void TearDown() override
    {
        // The controller hook holds a pointer to this fixture, so it has to be replaced before the
        // fixture is destroyed.
        gf_resetMainLoopWork();
        gf_resetTrafficTickCalls();
        resetTables();
        liveryList.clear();
        // Building from the list just emptied takes the KLM livery out of the database again.
        lf_buildLiveryDatabase();
        categoryTypes = {};
        simRunning = false;
        secondTick = false;
        secondsCount = 0;
        staticRenewalRequested = false;
        staticRenewalPrepared = false;
        RANDOM.value = RANDOM.defaultValue;
        parking_percentage.value = parking_percentage.defaultValue;
        gf_setClockSource({});
        folders.close();
    }

    // Used by both SetUp and TearDown. The inner block limits the table lock to clearing the
    // stands; it is released before the other tables are emptied.
    static void resetTables()
    {
        {
            const auto tables = gf_lockParkTables();
            standList.clear();
        }
        staticAircraft.clear();
        liveAircraft.clear();
        plannedStatics.clear();
        staticCreateQueue.clear();
        staticRemovals.clear();
        parkedStatics.clear();
        liveStayers.clear();
        recentLiveCallsigns.clear();
        trafficReceiver.collectCallsigns = false;
        trafficReceiver.clearSeenCallsigns();
        staticParkingActive = false;
        staticSerial = 0;
        gf_setParkAirportCode({}, {});
        nowWeekTime = 0;
    }

    // EHAM with ten stands; S1 and S2 learned KLM12 and KLM22 at 10:00 on
    // Wednesdays, S3 learned KLM33.
    static void parkAtEham()
    {
        // The lock is taken after the airport code is set and then held to the end of the
        // function, while the stands and their options are filled in.
        gf_setParkAirportCode("EHAM", "AMS");
        const auto tables = gf_lockParkTables();
        for (int n = 1; n <= 10; ++n) {
            standList.emplace_back("S" + std::to_string(n), std::vector<StandOption>{}, 52.30 + 0.001 * n, 4.76, 0.0,
                                   20.0, false, false, false);
            // Numbers start at 1 and follow the order of insertion, so stand n is at index n - 1.
            // parkStatic relies on that.
            standList.back().number = n;
        }
        const char* callsigns[] = {"KLM12", "KLM22", "KLM33"};
        for (int n = 1; n <= 3; ++n) {
            StandOption option;
            option.airline = "KLM";
            option.type = "B738";
            option.registration = "PH-BX" + std::to_string(n);
            option.csBefore = callsigns[n - 1];
            // Halved, 19, 20 and 21 are 9.5, 10 and 10.5 hours, so both the 10:00 start and the
            // 10.5 hours that the renewal logs are covered. Day 3 is Wednesday.
            option.hours.set(19).set(20).set(21);
            option.id = 1;
            option.day = 3;
            option.learned = true;
            standList[static_cast<std::size_t>(n - 1)].options.push_back(option);
        }
    }

    // Puts an aircraft on a stand as if the simulator had already confirmed it. The stand has to
    // exist, so parkAtEham comes first. Number 2 gives index 1, hexid 2 and object id 102.
    static AIAircraft& parkStatic(int number, const std::string& csBefore)
    {
        FlightIdent ident;
        ident.operatorCode = "KLM";
        ident.type = "B738";
        // The asterisk sets the static aircraft's callsign apart from the live one: KLM22* is
        // parked, KLM22 flies. The plain form is kept as callsignPre.
        ident.callsign = csBefore + "*";
        ident.callsignPre = csBefore;
        AircraftInfo info(ident);
        info.hexid = static_cast<std::uint32_t>(number);
        const Stand& stand = standList[static_cast<std::size_t>(number - 1)];
        staticAircraft.emplace_back(info, number, stand.position(), stand.heading, stand.cargo);
        AIAircraft& a = staticAircraft.back();
        a.state = AircraftState::inSim;
        a.objectId = 100 + info.hexid;
        a.parkedSince = WeekTime{3, 20};
        return a;
    }

    // One answered second of the simulator, then one step of the main loop.
    void answeredSecond()
    {
        // Clock and tick flag move together, so after n calls the clock stands n seconds past
        // 10:00:00. The loop step counts the second itself; nothing here touches secondsCount.
        clockNow.fetch_add(1);
        secondTick = true;
        lf_mainLoopTick();
    }

    ProgramFolders folders;
    std::vector<std::int32_t> controllerRuns;
};

// Follows the renewal second by second. KLM12 is seen too early to count, KLM22 is seen inside the
// window, and KLM33 is not parked yet, so the outcome shows one aircraft kept, one removed and one
// newly planned.
TEST_F(StaticParkingRunTest, RenewalRunsInTwoPasses15sApartWithTheControlsLockedBetween)
{
    parkAtEham();
    parkStatic(1, "KLM12");
    parkStatic(2, "KLM22");
    {
        // The block releases the mutex before the main loop step runs.
        std::lock_guard lock(trafficReceiver.seenCallsignsMutex);
        // If this early sighting survived the opening of the window, KLM12 would count as flying
        // today and lose its stand.
        trafficReceiver.seenCallsigns = {"KLM12"}; // before the window opens
    }
    staticRenewalRequested = true;

    for (int s = 1; s <= 14; ++s)
        answeredSecond();
    EXPECT_FALSE(staticParkingActive.load());
    EXPECT_FALSE(trafficReceiver.collectCallsigns.load());

    answeredSecond(); // 15 s: the first pass opens the collecting window
    EXPECT_TRUE(staticRenewalPrepared.load());
    EXPECT_TRUE(staticParkingActive.load()) << "the parking controls are locked";
    EXPECT_TRUE(trafficReceiver.collectCallsigns.load());
    {
        std::lock_guard lock(trafficReceiver.seenCallsignsMutex);
        EXPECT_TRUE(trafficReceiver.seenCallsigns.empty()) << "the window starts empty";
    }

    for (int s = 16; s <= 29; ++s) {
        answeredSecond();
        // Second 20 lies between the passes at 15 and 30, so this sighting has to reach the second
        // pass.
        if (s == 20) {
            // The traffic reader sees KLM22 flying within range.
            std::lock_guard lock(trafficReceiver.seenCallsignsMutex);
            trafficReceiver.seenCallsigns.insert("KLM22");
        }
        ASSERT_TRUE(staticParkingActive.load()) << "still locked at " << s << " s";
        ASSERT_EQ(staticAircraft[1].state, AircraftState::inSim) << "nothing decided before the second pass";
    }
    EXPECT_TRUE(plannedStatics.empty());
    // The list is empty over all 29 seconds, so the controller did not run in the seconds before
    // the first pass either.
    EXPECT_EQ(controllerRuns, std::vector<std::int32_t>{}) << "the controller waits between the passes";

    answeredSecond(); // 30 s: the second pass renews
    EXPECT_FALSE(staticRenewalPrepared.load());
    EXPECT_FALSE(staticRenewalRequested.load());
    EXPECT_FALSE(trafficReceiver.collectCallsigns.load()) << "the window is closed";
    // Only the sighting from inside the window is taken over; KLM12 from before it is gone.
    EXPECT_EQ(recentLiveCallsigns, (std::set<std::string>{"KLM22"}));
    EXPECT_EQ(staticAircraft[0].state, AircraftState::inSim) << "KLM12 is planned again and stays";
    EXPECT_EQ(staticAircraft[1].state, AircraftState::removing) << "KLM22 flies today";
    // Of the three learned callsigns KLM12 is already parked and KLM22 is ruled out, which leaves
    // KLM33 to be created.
    ASSERT_EQ(plannedStatics.size(), 1u);
    EXPECT_EQ(plannedStatics[0].csBefore, "KLM33");
    EXPECT_TRUE(staticParkingActive.load()) << "locked until the plan is created";
    // Thirty steps of one second from 10:00:00 give the 10:00:30 of this line.
    EXPECT_THAT(folders.log().take(), HasSubstr("10:00:30 (utc) It is day 3 (Wednesday), 10.5 hours\n"));

    for (int s = 31; s <= 32; ++s)
        answeredSecond();
    // Second 31 is missing from the list: the controller's first run comes two seconds after the
    // second pass.
    EXPECT_EQ(controllerRuns, std::vector<std::int32_t>{32}) << "the controller runs again after the renewal";
}

TEST_F(StaticParkingRunTest, TickSlotAndCounterpartCheckReachTheAirports)
{
    parkAtEham();
    // No main loop step runs in this test, so the week time is set by hand to the day and slot of
    // the learned options.
    nowWeekTime = WeekTime{3, 20}.packed();
    // Twenty percent of ten stands is two, the size of the plan expected below.
    parking_percentage.value = 20;
    lf_firstStaticCalculation();
    ASSERT_EQ(plannedStatics.size(), 2u);

    // Being static, the list can be used by the creation hook without a capture. It also keeps its
    // content between runs of the test, hence the clear.
    static std::vector<std::string> created;
    created.clear();
    // The reset has to precede the replacements below, which would otherwise be lost. The creation
    // slot itself is not replaced, as it is what the test is after.
    gf_resetTrafficTickCalls(); // the creation slot calls the registered injection
    trafficTickCalls.queueRemove = [](std::uint32_t) {};
    trafficTickCalls.queueCreate = [](const CreateRequest& request) { created.push_back(request.callsign); };
    trafficTickCalls.requestAircraftInRange = [] {};
    trafficTickCalls.sendUserPosition = [] {};
    trafficTickCalls.requestUserAircraftData = [] { return UserAircraftData{}; };
    tickCount = 0;
    // 101 ticks from a known count are enough for the creation slot to send both planned aircraft.
    for (int t = 0; t <= 100; ++t)
        gf_trafficTick();
    std::sort(created.begin(), created.end()); // equal fits come in no particular order
    EXPECT_EQ(created, (std::vector<std::string>{"KLM12*", "KLM22*"}));
    ASSERT_EQ(staticAircraft.size(), 2u);
    for (AIAircraft& a : staticAircraft) { // as the simulator confirms them
        a.state = AircraftState::inSim;
        a.objectId = 200 + a.hexid;
    }
    const auto stateOf = [](const std::string& callsign) {
        for (const AIAircraft& a : staticAircraft)
            if (a.callsign == callsign)
                return a.state;
        // A callsign not found gives a state that neither expectation below accepts, so a missing
        // aircraft fails the test.
        return AircraftState::newAircraft;
    };

    liveAircraft.emplace_back();
    LiveAircraft& live = liveAircraft.back();
    // The live callsign has no asterisk; the check has to match it with the parked KLM22*.
    live.callsign = "KLM22";
    live.onGround = 1;
    live.state = AircraftState::inSim;
    live.phase = FlightPhase::taxi;
    // Called directly rather than through the 61-s schedule. KLM12* has no live counterpart and
    // has to stay.
    gf_removeStaticCounterpartsOfAll();
    EXPECT_EQ(stateOf("KLM12*"), AircraftState::inSim);
    EXPECT_EQ(stateOf("KLM22*"), AircraftState::removing) << "its live counterpart is on the ground";
    tickCount = 0;
    created.clear();
}

} // namespace
} // namespace twk::testing
