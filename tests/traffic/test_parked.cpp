// Parked live aircraft, static counterparts and the removals of aircraft
// as a whole.
#include "traffic/manager.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "foundation/catalogue.h"
#include "foundation/messageline.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "simlink/userdata.h"
#include "support/logcapture.h"
#include "support/testing.h"

namespace twk {
namespace {

constexpr double feetPerNm = 6076.11549;
// The instant falls in half-hour slot 28 of Monday (14:00 to 14:30). The tests rely on this when
// they set a parkedSince as a day and a slot.
constexpr std::int64_t now = 1704722607; // Mon 8 Jan 2024 14:03:27 UTC

// Runs the traffic manager's functions directly on its global tables and queues, with a fixed
// clock and a log in a temporary folder. A test fills the tables through the add helpers, calls
// one function and then reads back states, queues or log text. No simulator answers here, so an
// aircraft that was asked to leave keeps its entry and can still be inspected. Since the tables
// are global, they are emptied both before and after a test.
class ParkedTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        reset();
        // A constant time makes parking times come out to the exact minute, however long the test
        // takes to run.
        gf_setClockSource([] { return now; });
        folder = testing::makeTempFolder("parked");
        log.open(folder / "Log.txt");
    }

    void TearDown() override
    {
        // The log is closed before its folder is deleted, because Windows can refuse to delete a
        // file that is still open.
        log.close();
        std::filesystem::remove_all(folder);
        gf_setClockSource({});
        reset();
    }

    // Static and callable in the middle of a test, so that a loop over cases can start each round
    // with empty tables. It leaves the log and the clock alone, and it invalidates references to
    // earlier entries.
    static void reset()
    {
        liveAircraft.clear();
        staticAircraft.clear();
        // The tests hold references to entries while they add more.
        liveAircraft.reserve(64);
        // The reservation holds up to 64 entries. One more push_back would move the table and
        // leave the references returned by the add helpers dangling.
        staticAircraft.reserve(64);
        liveCreateQueue.clear();
        staticCreateQueue.clear();
        removalQueue.clear();
        arrivalCheckList.clear();
        noMatchSet.clear();
        liveStayers.clear();
        standList.clear();
        gf_setReservedStandId({});
        mainWindow.maxParkCount = 0;
        mainWindow.callsignLookupText = "";
        callsignLookupObjectId = 0;
        INITIAL_LOAD_ONLY.value = false;
        MAX_LIVE.value = MAX_LIVE.defaultValue;
        LOG.value = true;
        CALLSIGN_2_OBJECTID.value = std::string();
        userAircraft = {};
        gf_clearError();
    }

    // Object ids follow from the hexid, so 20001 gives 10001. The hexid must be at least 10000, or
    // the unsigned subtraction wraps around. The returned reference points into the table itself,
    // so changes made through it are what the manager sees.
    static LiveAircraft& addLive(const std::string& callsign, std::uint32_t hexid)
    {
        LiveAircraft aircraft;
        aircraft.callsign = callsign;
        aircraft.callsignPre = callsign;
        aircraft.hexid = hexid;
        aircraft.objectId = hexid - 10000;
        aircraft.state = AircraftState::inSim;
        liveAircraft.push_back(aircraft);
        return liveAircraft.back();
    }

    // A live aircraft in the simulator standing at a stand since `minutes`.
    static LiveAircraft& addParkedLive(const std::string& callsign, std::uint32_t hexid, std::int64_t minutes)
    {
        LiveAircraft& aircraft = addLive(callsign, hexid);
        aircraft.phase = FlightPhase::parked;
        // The stop time counts ten-millionths of a second, while the clock counts whole seconds.
        // For 10 minutes this is (1704722607 - 600) * 10000000, which fits well within 64 bits.
        aircraft.stoppedSince = (now - minutes * 60) * 10000000;
        return aircraft;
    }

    static AIAircraft& addStatic(const std::string& callsign, std::uint32_t id)
    {
        AIAircraft parked;
        // The shown callsign carries an asterisk and callsignPre holds the bare one. Tests that
        // check names after a call compare callsignPre.
        parked.callsign = callsign + "*";
        parked.callsignPre = callsign;
        parked.hexid = id;
        // Statics get object ids just above 5000 and live aircraft from 10000 up, so an id in
        // removalQueue tells which table it came from.
        parked.objectId = 5000 + id;
        parked.state = AircraftState::inSim;
        staticAircraft.push_back(parked);
        return staticAircraft.back();
    }

    // Tests the state, not whether the entry is gone. An aircraft that is still being created is
    // marked by removeAfterCreate instead, which this does not see.
    static bool removed(const AIAircraft& aircraft) { return aircraft.state == AircraftState::removing; }

    std::filesystem::path folder;
    testing::LogCapture log;
};

TEST_F(ParkedTest, ArrivingAircraftRemovesTheStaticItStandsFor)
{
    struct Case {
        const char* name;
        const char* live; // callsign of the arriving live aircraft
        bool removed;
    };
    for (const Case& c : {Case{"same callsign", "ABC12", true}, Case{"its ghost", "ABC12_", true},
                          Case{"another flight", "ABC13", false}}) {
        SCOPED_TRACE(c.name);
        // Without this the static and the live aircraft of the previous case would still be there
        // and could decide the outcome.
        reset();
        AIAircraft& parked = addStatic("ABC12", 7);
        addLive(c.live, 20001);
        // The list holds hexids, so this has to be the hexid given to addLive on the line before.
        arrivalCheckList.push_back(20001);
        gf_checkArrivalCounterpart();
        EXPECT_EQ(removed(parked), c.removed);
        // The hexid leaves the list in the third case too, where nothing matched.
        EXPECT_TRUE(arrivalCheckList.empty());
    }
    // The log is read once, after the loop. The expected line comes from the second case, the
    // ghost; reset() does not clear the log between cases.
    EXPECT_NE(log.take().find("\"ABC12 \" removed, new airborne ABC12_ \"ABC12_ \" has coupled callsign"),
              std::string::npos);
}

// The callsigns of statics and live aircraft differ throughout, so a match can come from nothing
// but the coupled hexid or the registration.
TEST_F(ParkedTest, ArrivalMatchesByHexidAndRegistration)
{
    AIAircraft& coupled = addStatic("XYZ1", 1);
    coupled.coupled = true;
    coupled.coupledHexid = 20001;
    AIAircraft& sameRegistration = addStatic("XYZ2", 2);
    sameRegistration.registration = "PH-BXA";
    LiveAircraft& first = addLive("KLM1", 20001);
    LiveAircraft& second = addLive("KLM2", 20002);
    second.registration = "PH-BXA";
    // The two probes differ in their last member as well as in their aircraft: true goes with the
    // match on coupledHexid, false with the match on registration.
    const LiveArrivalProbe byHexid{"KLM", &first, true};
    const LiveArrivalProbe byRegistration{"KLM", &second, false};
    EXPECT_TRUE(byHexid.matches(coupled));
    EXPECT_FALSE(byHexid.matches(sameRegistration));
    EXPECT_TRUE(byRegistration.matches(sameRegistration));
    // The coupling stays as it was and just the state changes, so the state alone turns the match
    // into a refusal.
    coupled.state = AircraftState::removing;
    EXPECT_FALSE(byHexid.matches(coupled)) << "only statics in the simulator match";
}

TEST_F(ParkedTest, ArrivalCheckDropsAHexidWhoseAircraftIsGone)
{
    AIAircraft& parked = addStatic("ABC12", 7);
    addLive("ABC12", 20002);
    // 20001 belongs to no aircraft in the table, while 20002 is the one that shares its callsign
    // with the static.
    arrivalCheckList = {20001, 20002};
    gf_checkArrivalCounterpart();
    // The first call is used up by the stale hexid: it drops 20001 and leaves 20002 waiting, so
    // the static goes at the second call.
    EXPECT_FALSE(removed(parked));
    EXPECT_EQ(arrivalCheckList.size(), 1u);
    gf_checkArrivalCounterpart();
    EXPECT_TRUE(removed(parked));
}

// A request and its aircraft belong together through the id, which equals the hexid. KLM1 is
// queued twice to show that one call takes both requests and both aircraft and leaves KLM2 in both
// tables.
TEST_F(ParkedTest, DroppingQueuedLiveCreatesTakesTheirAircraftAlong)
{
    addLive("KLM1", 20001).state = AircraftState::createRequested;
    addLive("KLM2", 20002).state = AircraftState::createRequested;
    addLive("KLM1", 20003).state = AircraftState::createRequested;
    for (const auto& [callsign, id] : {std::pair{"KLM1", 20001u}, std::pair{"KLM2", 20002u}, std::pair{"KLM1", 20003u}}) {
        CreateRequest request;
        request.callsign = callsign;
        request.id = id;
        liveCreateQueue.push_back(request);
    }
    EXPECT_TRUE(gf_dropQueuedLiveCreate("KLM1"));
    // A fatal check, because front() on an empty queue would be undefined.
    ASSERT_EQ(liveCreateQueue.size(), 1u);
    EXPECT_EQ(liveCreateQueue.front().callsign, "KLM2");
    ASSERT_EQ(liveAircraft.size(), 1u);
    EXPECT_EQ(liveAircraft.front().hexid, 20002u);
    // The result tells whether anything was dropped; an unknown callsign gives false.
    EXPECT_FALSE(gf_dropQueuedLiveCreate("KLM9"));
}

TEST_F(ParkedTest, RemovingAllStaticsHandlesEveryOneOnce)
{
    addStatic("A1", 1);
    addStatic("A2", 2).state = AircraftState::createRequested; // its request already went out
    gf_removeAllStaticAircraft();
    EXPECT_TRUE(removed(staticAircraft[0]));
    // A static whose creation is under way is flagged to go afterwards, where one in the simulator
    // changes to removing at once.
    EXPECT_TRUE(staticAircraft[1].removeAfterCreate);
}

TEST_F(ParkedTest, MaxParkRemovesTheLongestParkedLiveAircraft)
{
    mainWindow.maxParkCount = 10;
    for (std::uint32_t i = 0; i < 10; ++i)
        addParkedLive("P" + std::to_string(i), 20000 + i, 10 + i);
    // The argument is the number of places wanted on top of those in use: 10 parked and 1 coming
    // makes 11 for a limit of 10, so one has to go.
    lf_enforceMaxPark(1);
    EXPECT_TRUE(removed(liveAircraft[9])) << "parked 19 minutes, the longest";
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_FALSE(removed(liveAircraft[i])) << i;
    EXPECT_NE(log.take().find("P9       max park exceeded, removed"), std::string::npos);
}

TEST_F(ParkedTest, MaxParkWithInitialLoadOnlyStillRemovesTheEarliestStatic)
{
    mainWindow.maxParkCount = 10;
    INITIAL_LOAD_ONLY.value = true;
    // All ten have stood equally long, and with INITIAL_LOAD_ONLY set none of them may be chosen.
    for (std::uint32_t i = 0; i < 10; ++i)
        addParkedLive("P" + std::to_string(i), 20000 + i, 10);
    addStatic("MON", 1).parkedSince = WeekTime{1, 0};   // Monday 00:00
    // Day and slot repeat weekly, so age is counted back from Monday slot 28. NOW is 1 slot old,
    // MON 28 and SUN 29, although day 7 is the larger number.
    addStatic("SUN", 2).parkedSince = WeekTime{7, 47};  // Sunday 23:30
    addStatic("NOW", 3).parkedSince = WeekTime{1, 27};  // Monday 13:30
    lf_enforceMaxPark(1);
    for (const LiveAircraft& a : liveAircraft)
        EXPECT_FALSE(removed(a)) << a.callsign;
    ASSERT_EQ(staticAircraft.size(), 3u);
    // The call reorders the statics from latest to earliest parked. References from before it may
    // then name another aircraft, which is why the entries are looked up by position here.
    EXPECT_EQ(staticAircraft.back().callsignPre, "SUN") << "parked before midnight, the earliest";
    EXPECT_TRUE(removed(staticAircraft.back()));
    EXPECT_EQ(staticAircraft.front().callsignPre, "NOW");
}

TEST_F(ParkedTest, MaxParkTakesEachStaticOnceAndCountsOnlyThoseThatStay)
{
    // Twelve statics for ten places, the earliest parked first in line. Until
    // the simulator confirms a removal the static stays in its table: the
    // next call removes the next earliest, never the same one again, and once
    // the statics that stay are within the limit no further call removes any.
    mainWindow.maxParkCount = 10;
    for (std::uint32_t i = 0; i < 12; ++i)
        addStatic("S" + std::to_string(i), i + 1).parkedSince = WeekTime{1, static_cast<std::int32_t>(i)};
    // The first call brings the staying statics from 12 to 11 and the second to 10. The third and
    // fourth find the limit kept and must do nothing.
    for (int call = 0; call < 4; ++call)
        lf_enforceMaxPark(0);
    const std::deque<std::uint32_t> expected{5001, 5002}; // S0 and S1, each once
    EXPECT_EQ(removalQueue, expected);
    int removing = 0;
    for (const AIAircraft& parked : staticAircraft)
        if (removed(parked)) {
            ++removing;
            EXPECT_TRUE(parked.callsignPre == "S0" || parked.callsignPre == "S1") << parked.callsignPre;
        }
    EXPECT_EQ(removing, 2);

    // A live aircraft taking a stand makes room for itself among the statics
    // that stay.
    lf_enforceMaxPark(1);
    // Ten statics stay and one place is asked for, which makes 11 for 10. The two already leaving
    // are not counted as room taken, so exactly one more goes.
    EXPECT_EQ(removalQueue.size(), 3u);
    EXPECT_EQ(removalQueue.back(), 5003u) << "S2, the earliest not yet leaving";
}

TEST_F(ParkedTest, LiveStayersByTheirAllowance)
{
    // The allowance depends on the category: 150 minutes is still within it for a heavy aircraft,
    // while 91 is past it for a large one.
    addParkedLive("HVY1", 20001, 150).category = AircraftCategory::Heavy;
    addParkedLive("LRG1", 20002, 91).category = AircraftCategory::Large;
    // With reportedAtStand set, the 500 minutes do not count against the aircraft: it stays and is
    // listed with 0 minutes.
    addParkedLive("LRG2", 20003, 500).reportedAtStand = 1;
    const LiveAircraft& heavy = liveAircraft[0];
    LiveAircraft& large = liveAircraft[1];
    gf_collectLiveStayers();
    EXPECT_FALSE(removed(heavy));
    EXPECT_TRUE(removed(large));
    ASSERT_EQ(liveStayers.size(), 2u);
    // The list is not in table order. LRG2 with 0 minutes comes before HVY1 with 150, though it
    // was added last.
    EXPECT_EQ(liveStayers[0].name, "LRG2");
    EXPECT_EQ(liveStayers[0].minutes, 0);
    EXPECT_EQ(liveStayers[1].name, "HVY1");
    EXPECT_EQ(liveStayers[1].minutes, 150);

    // Emptying the list and putting LRG1 back in the simulator makes the second run start afresh.
    // With INITIAL_LOAD_ONLY nothing is removed for overstaying, so LRG1 is listed as the third
    // stayer.
    liveStayers.clear();
    large.state = AircraftState::inSim;
    INITIAL_LOAD_ONLY.value = true;
    gf_collectLiveStayers();
    EXPECT_FALSE(removed(large));
    EXPECT_EQ(liveStayers.size(), 3u);
}

TEST_F(ParkedTest, RemovingLiveParkedLongestFirst)
{
    addParkedLive("A", 20001, 5);
    addParkedLive("B", 20002, 50);
    addParkedLive("C", 20003, 20);
    addLive("D", 20004); // not parked
    // Two are asked for, so B (50 minutes) and C (20) go and A (5) stays. D has no parked phase
    // and is passed over.
    gf_removeLiveParked(2);
    EXPECT_FALSE(removed(liveAircraft[0]));
    EXPECT_TRUE(removed(liveAircraft[1]));
    EXPECT_TRUE(removed(liveAircraft[2]));
    EXPECT_FALSE(removed(liveAircraft[3]));
    EXPECT_NE(log.take().find("live parked B"), std::string::npos);
}

TEST_F(ParkedTest, CountOfParkedLiveAircraftAndTheirAverageTime)
{
    // Both stopped 0 minutes ago by stoppedSince, so the average can come from nothing but
    // parkedSince. At slot 28, A has stood 4 slots and B none.
    addParkedLive("A", 20001, 0).parkedSince = WeekTime{1, 24}; // 12:00, two hours ago
    addParkedLive("B", 20002, 0).parkedSince = WeekTime{1, 28}; // 14:00
    addLive("C", 20003);
    EXPECT_EQ(gf_countLiveParked(true), 2);
    // (4 + 0) / (2 x 2) + 0.5 hours
    EXPECT_FLOAT_EQ(mainWindow.liveAverageFit.load(), 1.5f);
}

TEST_F(ParkedTest, FarthestLiveAircraftWithinATenthOfAMile)
{
    userAircraft.latitude = 52.0;
    userAircraft.longitude = 4.0;
    for (const double nm : {10.0, 10.05, 2.0}) {
        // The hexid is taken from the table size before the entry is added, giving 20001, 20002
        // and 20003, as the callsign is the same for all three.
        LiveAircraft& a = addLive("F", 20001 + static_cast<std::uint32_t>(liveAircraft.size()));
        a.position = gf_destinationPoint(userAircraft.position(), 0.0, nm * feetPerNm);
    }
    // The result is false when an aircraft was removed and true when none lies beyond the given
    // distance, so a caller can repeat the call until it returns true.
    EXPECT_FALSE(gf_removeFarthestLive(5.0));
    EXPECT_TRUE(removed(liveAircraft[0])) << "10.05 nm is not 0.1 nm farther than 10.00 nm";
    EXPECT_FALSE(removed(liveAircraft[1]));
    EXPECT_TRUE(gf_removeFarthestLive(20.0)) << "none beyond the floor";
}

TEST_F(ParkedTest, MaxLiveRemovesTheExcess)
{
    userAircraft.latitude = 52.0;
    userAircraft.longitude = 4.0;
    for (int i = 0; i < 5; ++i) {
        LiveAircraft& a = addLive("L", 20001 + static_cast<std::uint32_t>(i));
        // The aircraft stand 1 to 5 nm due north, in table order, so the last entries are the
        // farthest.
        a.position = gf_destinationPoint(userAircraft.position(), 0.0, (i + 1) * feetPerNm);
    }
    gf_applyMaxLive();
    for (const LiveAircraft& a : liveAircraft)
        EXPECT_FALSE(removed(a)) << "the default of MAX_LIVE removes nothing";
    MAX_LIVE.value = 3;
    gf_applyMaxLive();
    int left = 0;
    for (const LiveAircraft& a : liveAircraft)
        left += removed(a) ? 0 : 1;
    EXPECT_EQ(left, 3);
    // Five aircraft for a limit of 3 leaves two too many, and the ones at 5 and 4 nm go.
    EXPECT_TRUE(removed(liveAircraft[4]));
    EXPECT_TRUE(removed(liveAircraft[3]));
}

TEST_F(ParkedTest, ReservedStandIsCleared)
{
    Stand stand;
    stand.id = "B13";
    // The reservation names a stand by id, but aircraft refer to it by number. The stand has to be
    // in standList for B13 to lead to number 4.
    stand.number = 4;
    standList.push_back(stand);
    gf_setReservedStandId("B13");
    LiveAircraft& live = addParkedLive("KLM1", 20001, 1);
    live.standNumber = 4;
    AIAircraft& parked = addStatic("XYZ1", 1);
    parked.standNumber = 4;
    gf_clearReservedStand();
    EXPECT_TRUE(removed(parked)) << "a static aircraft goes first";
    EXPECT_FALSE(removed(live));
    // Each call clears one aircraft. The static is already leaving, so the second call turns to
    // the live one.
    gf_clearReservedStand();
    EXPECT_TRUE(removed(live));
}

TEST_F(ParkedTest, CallsignLookUp)
{
    addLive("KLM1", 20001).state = AircraftState::createRequested;
    addLive("KLM2", 20002);
    CALLSIGN_2_OBJECTID.value = std::string("KLM2");
    gf_lookUpCallsignObjectId();
    // The shown number is the object id, 20002 - 10000, not the hexid.
    EXPECT_EQ(mainWindow.callsignLookupText.get(), "= 10002");
    EXPECT_EQ(callsignLookupObjectId, 10002u);
    CALLSIGN_2_OBJECTID.value = std::string("KLM1");
    gf_lookUpCallsignObjectId();
    // A failed lookup also wipes the text of the earlier successful one, so an old object id is
    // not left next to a new callsign.
    EXPECT_EQ(mainWindow.callsignLookupText.get(), "");
    EXPECT_EQ(gf_messageLineState().messageText, "callsign \"KLM1\" is unknown") << "a waiting aircraft is unknown";
}

TEST_F(ParkedTest, NoMatchReport)
{
    gf_reportNoMatches();
    EXPECT_EQ(log.take(), "");
    noMatchSet = {"KLM B738", "AFR A320 F-GKXA"};
    gf_reportNoMatches();
    // The names come out sorted, not in the order in which they were put in.
    EXPECT_EQ(log.take(), "\nNo match found for: \nAFR A320 F-GKXA\nKLM B738\n\n");
    // Reporting reads the set without emptying it.
    EXPECT_EQ(noMatchSet.size(), 2u);
}

TEST_F(ParkedTest, LiveAircraftTaxiingIntoAStatic)
{
    COLLISION_LIVE_PARKED_GND.value = true;
    AIAircraft& parked = addStatic("XYZ1", 1);
    parked.halfSpan = 0.02;
    parked.standPosition = {52.0, 4.0};
    LiveAircraft& taxiing = addLive("KLM1", 20001);
    taxiing.onGround = 1;
    taxiing.phase = FlightPhase::taxi;
    taxiing.halfSpan = 0.02;
    // The centres are 0.03 nm apart and the half spans add up to 0.04 nm, so the two would
    // overlap.
    taxiing.position = gf_destinationPoint(parked.standPosition, 0.0, 0.03 * feetPerNm);
    gf_avoidLiveParkedCollisions();
    EXPECT_TRUE(removed(parked));
    // The position at which the check was made is kept with the aircraft.
    EXPECT_EQ(taxiing.lastCollisionCheck, taxiing.position);
    // reset() does not touch this setting, so the test switches it off itself to keep it from
    // carrying over into other tests.
    COLLISION_LIVE_PARKED_GND.value = false;
}

} // namespace
} // namespace twk
