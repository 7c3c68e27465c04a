// Traffic records reaching the manager: the plausibility tests of a known
// target's record, new aircraft from records, the decision to show a waiting
// aircraft, its activation with livery, phase and attitude, and ghosts.
#include "traffic/manager_fixture.h"

#include "support/logcapture.h"
#include "support/testing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>

namespace twk {
namespace {

using test::ManagerTest;
using test::testLiveries;
using test::testMatcherCalls;

// The target of nearly every test, so that a record made with it meets the aircraft that addLive
// put into the table under the same key. Tests that need further aircraft beside it take small
// numbers such as 11 or 99 to avoid a clash.
constexpr std::uint32_t hexid = 4735617;

// --- records of a known target -----------------------------------------------------

struct RecordCase {
    const char* name;
    // Speed and track of the report already in the stream; the new record's values below are
    // judged against these.
    double lastSpeed;
    double lastTrack;
    bool airborne; // both reports
    double dt;     // seconds after the last accepted one
    double speed;
    double track;
    // Goes to the aircraft, not to the record: it describes the stream the new record is compared
    // with.
    std::int32_t synthesized;
    bool accepted;
};

// The rows come mostly in pairs on both sides of a limit. Where a row is about time or speed
// alone, the track usually turns from 90 to 180 degrees, so that the rule for an unchanged track
// can't refuse the record and hide the result.
TEST_F(ManagerTest, RecordsOfAKnownTargetPassThePlausibilityTests)
{
    // The speed limit isn't one plain ratio. After 6 kt, 60 kt is refused at ten times the speed
    // and 59 kt passes; after 5 kt, 79 kt still passes at 15.8 times and 80 kt is refused. The
    // refusal works both ways, as 6 kt after 60 kt and 5 kt after 80 kt show.
    const RecordCase cases[] = {
        {"1.0 s after the last", 200, 90, true, 1.0, 200, 180, 0, false},
        {"1.01 s after the last", 200, 90, true, 1.01, 200, 180, 0, true},
        {"older than the last", 200, 90, true, -5.0, 200, 180, 0, false},
        {"300 kt on the same track 2 s after", 300, 90, true, 2.0, 300, 90.5, 0, false},
        {"300 kt on the same track 3 s after", 300, 90, true, 3.0, 300, 90.5, 0, true},
        {"300 kt 2 s after, 2 degrees off the track", 300, 90, true, 2.0, 300, 92, 0, true},
        {"300 kt 2 s after made-up positions", 300, 90, true, 2.0, 300, 90, 1, true},
        {"0 kt after 100 kt", 100, 90, true, 5.0, 0, 180, 0, false},
        {"60 kt after 6 kt", 6, 90, true, 5.0, 60, 180, 0, false},
        {"59 kt after 6 kt", 6, 90, true, 5.0, 59, 180, 0, true},
        {"6 kt after 60 kt", 60, 90, true, 5.0, 6, 180, 0, false},
        {"79 kt after 5 kt", 5, 90, true, 5.0, 79, 180, 0, true},
        {"80 kt after 5 kt", 5, 90, true, 5.0, 80, 180, 0, false},
        {"5 kt after 80 kt", 80, 90, true, 5.0, 5, 180, 0, false},
        {"taxiing 20 kt on the same track 1.9 s after", 20, 90, false, 1.9, 20, 91, 0, false},
        {"taxiing 20 kt on the same track 2.0 s after", 20, 90, false, 2.0, 20, 91, 0, true},
        {"standing 0 kt 14 s after", 0, 90, false, 14.0, 0, 90, 0, false},
        {"standing 0 kt 16 s after", 0, 90, false, 16.0, 0, 90, 0, true},
        {"taxiing 20 kt 1.5 s after, 3 degrees off", 20, 90, false, 1.5, 20, 93, 0, true},
        {"rolling 40 kt on the same track 1.5 s after", 40, 90, false, 1.5, 40, 90, 0, true},
    };
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The table must be empty before addLive, or the aircraft of the previous row would still
        // carry this hexid and the size check below would fail.
        liveAircraft.clear();
        // The airborne flag of a row reaches report() only through the altitude: 5000 ft for a
        // flying aircraft, 0 for one on the ground.
        const double altitude = c.airborne ? 5000.0 : 0.0;
        LiveAircraft& a = addLive(hexid, report(52.0, 4.0, 4000, c.lastSpeed, altitude, c.lastTrack));
        a.synthesized = c.synthesized;
        // The time of the last accepted record is 1000.0 in the fixture, so dt is added to that.
        // With dt 1.01 the record carries 1001.01 and passes; with -5.0 it carries 995.0 and is
        // refused.
        const TrafficRecord r = record(hexid, 1000.0 + c.dt, report(52.01, 4.0, 4500, c.speed, altitude, c.track));
        lf_applyTrafficRecord(r);
        ASSERT_EQ(liveAircraft.size(), 1u);
        EXPECT_EQ(a.stream.size(), c.accepted ? 2u : 1u);
        // A refused record must leave the timestamp alone too. Otherwise a run of refused records
        // would keep moving the reference, and the gap would no longer be measured from the last
        // accepted one.
        EXPECT_EQ(a.lastTimestamp, c.accepted ? 1000.0 + c.dt : 1000.0);
    }
}

TEST_F(ManagerTest, RecordsOfATargetBeingRemovedOrReCreatedAreConsumed)
{
    for (const AircraftState state : {AircraftState::recreate, AircraftState::removing}) {
        liveAircraft.clear();
        LiveAircraft& a = addLive(hexid, report(52.0, 4.0, 4000, 200, 5000, 90));
        a.state = state;
        // Ten seconds later, at the same speed and on a track turned by 90 degrees, this record
        // would pass the plausibility tests above, so the state alone is what keeps it out.
        lf_applyTrafficRecord(record(hexid, 1010.0, report(52.01, 4.0, 4500, 200, 5000, 180)));
        EXPECT_EQ(a.stream.size(), 1u);
        EXPECT_EQ(a.lastTimestamp, 1000.0);
        EXPECT_EQ(liveAircraft.size(), 1u) << "and start no new aircraft";
    }
}

TEST_F(ManagerTest, AWaitingAircraftTakesOnlyRecordsAwayFromTheParkAirport)
{
    // With the airport at 400 ft, the first record at 500 ft is 100 ft above it and is refused,
    // while 521 ft is 121 ft above it and is taken.
    gf_setParkAirportCode("EHAM", "AMS");
    parkAirportElevation = 400.0;
    LiveAircraft& a = addLive(hexid, report(52.0, 4.0, 4000, 200, 5000, 90));
    lf_applyTrafficRecord(record(hexid, 1010.0, report(52.01, 4.0, 4500, 200, 500, 180)));
    EXPECT_EQ(a.stream.size(), 1u);
    // The same timestamp as the refused record. This works because a refusal doesn't advance
    // lastTimestamp; had it done so, the gap would be 0 s and this record would fail as too early.
    lf_applyTrafficRecord(record(hexid, 1010.0, report(52.01, 4.0, 4500, 200, 521, 180)));
    EXPECT_EQ(a.stream.size(), 2u);
}

TEST_F(ManagerTest, OffAirportRecords)
{
    struct Case {
        const char* name;
        bool parkAirport; // at 400 ft
        double altitude;
        bool off;
    };
    // The limit lies 120 ft from the elevation: at 400 ft, 520 ft still counts as at the airport
    // and 521 ft as off it, and so does 279 ft, which is 121 ft below. An altitude of 0 is off as
    // well. Without a park airport even 100 ft is off.
    const Case cases[] = {
        {"500 ft over a park airport at 400 ft", true, 500, false},
        {"520 ft", true, 520, false},
        {"521 ft", true, 521, true},
        {"279 ft", true, 279, true},
        {"on the ground", true, 0, true},
        {"10000 ft", true, 10000, true},
        {"9999 ft", true, 9999, true},
        {"no park airport, 100 ft", false, 100, true},
        {"no park airport, 9999 ft", false, 9999, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Code and elevation are global and outlast a row, so both are set in every round, also to
        // empty and 0 for the rows without an airport.
        gf_setParkAirportCode(c.parkAirport ? "EHAM" : "", "");
        parkAirportElevation = c.parkAirport ? 400.0 : 0.0;
        EXPECT_EQ(gf_isOffAirportRecord(record(hexid, 1000.0, report(52.0, 4.0, 4000, 200, c.altitude))), c.off);
    }
}

// --- new aircraft from records ------------------------------------------------------

struct NewLiveCase {
    const char* name;
    const char* type;
    const char* registrationType; // the type dbase.xml gives the registration; nullptr: unknown
    bool optionOn;                // the category's option
    const char* createdType;      // nullptr: no aircraft
    AircraftCategory category;
    // Compared with EXPECT_EQ, without a tolerance, so the table holds the full digits of each
    // double. The value 0.0017453292519943294, for instance, is 0.1 * pi / 180; a rounded literal
    // would fail.
    double turnRate;
    double climbStep;
    double pushBackSpeed;
};

TEST_F(ManagerTest, NewAircraftFromRecordsOfTheCategoriesShown)
{
    // C25A has to be made known and put into a category here, since the Buzjets row depends on
    // both. The assignment replaces the whole list of that category.
    knownTypes.insert("C25A");
    categoryTypes[static_cast<std::size_t>(AircraftCategory::Buzjets)] = {"C25A"};
    // The type in the record comes first. If it is empty or unknown, the type dbase.xml gives the
    // registration decides: XYZ9 with B744 on file becomes a Heavy B744, while XYZ9 with nothing
    // on file starts no aircraft.
    const NewLiveCase cases[] = {
        {"Large", "E190", nullptr, true, "E190", AircraftCategory::Large, 0.0012217304763960306, 0.6, 4.0},
        {"Heavy", "B744", nullptr, true, "B744", AircraftCategory::Heavy, 0.0008726646259971647, 0.5, 3.0},
        {"Buzjets", "C25A", nullptr, true, "C25A", AircraftCategory::Buzjets, 0.0017453292519943294, 0.75, 4.5},
        {"Light", "C172", nullptr, true, "C172", AircraftCategory::Light, 0.002617993877991494, 0.5, 5.0},
        {"Light, option off", "C172", nullptr, false, nullptr, AircraftCategory::Light, 0, 0, 0},
        {"Rotorcraft", "EC35", nullptr, true, "EC35", AircraftCategory::Rotorcraft, 0.0034906585039886587, 0.75,
         5.0},
        {"Rotorcraft, option off", "EC35", nullptr, false, nullptr, AircraftCategory::Rotorcraft, 0, 0, 0},
        {"HighPerf", "F16", nullptr, true, "F16", AircraftCategory::HighPerf, 0.0017453292519943294, 1.0, 4.5},
        {"HighPerf, option off", "F16", nullptr, false, nullptr, AircraftCategory::HighPerf, 0, 0, 0},
        {"no type, the registration's", "", "A320", true, "A320", AircraftCategory::Large, 0.0012217304763960306,
         0.6, 4.0},
        {"unknown type, the registration's", "XYZ9", "B744", true, "B744", AircraftCategory::Heavy,
         0.0008726646259971647, 0.5, 3.0},
        {"unknown type, unknown registration", "XYZ9", nullptr, true, nullptr, AircraftCategory::Light, 0, 0, 0},
    };
    for (const NewLiveCase& c : cases) {
        SCOPED_TRACE(c.name);
        liveAircraft.clear();
        // An entry left from an earlier row would supply a type in the rows where the registration
        // is meant to be unknown.
        dbaseRecords.clear();
        if (c.registrationType)
            dbaseRecords["PH-EZA"] = DbaseRecord{"KLM", c.registrationType, "", false};
        // One flag drives all three options, which is enough because a row creates an aircraft of
        // one category. Large, Heavy and Buzjets have no option in this table.
        LIGHT_AIRCRAFT.value = HELICOPTERS.value = HIGH_PERF_AIRCRAFT.value = c.optionOn;
        TrafficRecord r = record(hexid, 1234.5, report(52.0, 4.0, 4000, 250, 5000, 90), "KLM1007", c.type);
        // Leftovers that must not survive: the new aircraft takes callsignPre from the record's
        // callsign and starts with couplingSearched at 0, whatever the record carried in these
        // fields.
        r.callsignPre = "stale";
        r.couplingSearched = 1;
        lf_applyTrafficRecord(r);
        if (c.createdType == nullptr) {
            EXPECT_TRUE(liveAircraft.empty());
            continue;
        }
        ASSERT_EQ(liveAircraft.size(), 1u);
        const LiveAircraft& a = liveAircraft[0];
        EXPECT_EQ(a.type, c.createdType);
        EXPECT_EQ(a.category, c.category);
        EXPECT_EQ(a.hexid, hexid);
        // Both rates start from the one value of the category, so a change to either of them alone
        // shows up here.
        EXPECT_EQ(a.groundTurnRate, c.turnRate);
        EXPECT_EQ(a.turnRate, c.turnRate);
        EXPECT_EQ(a.maxClimbStep, c.climbStep);
        EXPECT_EQ(a.standTaxiSpeed, c.pushBackSpeed);
        EXPECT_EQ(a.callsignPre, "KLM1007");
        EXPECT_TRUE(a.callsignPost.empty());
        EXPECT_EQ(a.couplingSearched, 0);
        EXPECT_EQ(a.state, AircraftState::newAircraft);
        EXPECT_EQ(a.phase, FlightPhase::newInStream);
        EXPECT_EQ(a.lastTimestamp, 1234.5);
        ASSERT_EQ(a.stream.size(), 1u);
        EXPECT_EQ(a.stream.front().dueTick, 4000);
        // No simulator object exists yet. The aircraft is a table entry waiting in newAircraft
        // until lf_decideToShow asks for its creation.
        EXPECT_EQ(a.objectId, 0u);
        EXPECT_EQ(a.throttleIndex, 5);
        EXPECT_EQ(a.flapsIndex, 4);
    }
}

TEST_F(ManagerTest, TheSameFlightUnderAnotherHexidStartsNoAircraft)
{
    // Two hexids count as one flight when callsign and type agree. Hexid 2 repeats KLM1007 as an
    // E190 and is dropped; hexid 3 has the same callsign as an A320 and is added; hexid 4 has no
    // callsign, so nothing can match and it is added too.
    addLive(1, report(52.0, 4.0, 4000, 250, 5000), "KLM1007");
    lf_applyTrafficRecord(record(2, 1000.0, report(52.1, 4.0, 4000, 250, 5000), "KLM1007", "E190"));
    EXPECT_EQ(liveAircraft.size(), 1u);
    lf_applyTrafficRecord(record(3, 1000.0, report(52.1, 4.0, 4000, 250, 5000), "KLM1007", "A320"));
    EXPECT_EQ(liveAircraft.size(), 2u) << "another type is another flight";
    lf_applyTrafficRecord(record(4, 1000.0, report(52.1, 4.0, 4000, 250, 5000), "", "A320"));
    EXPECT_EQ(liveAircraft.size(), 3u) << "no callsign, nothing to compare";
}

TEST_F(ManagerTest, OnAirportRecordsStartNoAircraft)
{
    gf_setParkAirportCode("EHAM", "AMS");
    parkAirportElevation = 400.0;
    // The limit for known targets also holds for unknown ones: 500 ft is 100 ft over the airport
    // and starts nothing, 521 ft starts an aircraft. The same hexid can be used again because the
    // first record left no trace in the table.
    lf_applyTrafficRecord(record(hexid, 1000.0, report(52.0, 4.0, 4000, 150, 500)));
    EXPECT_TRUE(liveAircraft.empty());
    lf_applyTrafficRecord(record(hexid, 1000.0, report(52.0, 4.0, 4000, 150, 521)));
    EXPECT_EQ(liveAircraft.size(), 1u);
}

// --- the decision to show -------------------------------------------------------------

enum class Outcome { waits, deleted, skipped, activated, noLivery };

struct DecideCase {
    const char* name;
    // Runs after the tables and options are reset and the waiting aircraft exists, so it can
    // change the aircraft, the user, the clock or an option and is undone by the next row's reset.
    std::function<void(LiveAircraft&)> setUp;
    Outcome outcome;
};

// Supplies an aircraft that passes the decision as it stands and turns the effects of
// lf_decideToShow into one Outcome, so that a test needs to describe just its deviation.
class DecideTest : public ManagerTest {
protected:
    // A waiting aircraft flying east with two reports, the first due at 5000.
    LiveAircraft& waiting(const std::string& callsign = "KLM1007")
    {
        LiveAircraft& a = addLive(hexid, report(52.0, 4.0, 5000, 250, 3000, 90), callsign);
        // The second report is needed for more than the direction of flight: with fewer than two
        // reports the decision deletes the aircraft.
        a.stream.push_back(report(52.0, 4.02, 5300, 250, 3000, 90));
        a.registration = "PH-EZA";
        return a;
    }
    Outcome decide(LiveAircraft& a)
    {
        // Taken before the call, because a skip shows itself only as one report less in the
        // stream.
        const std::size_t before = a.stream.size();
        lf_decideToShow(a);
        // The order of these tests matters. An aircraft whose kind is already in noMatchSet is
        // deleted, and must be reported as deleted before the non-empty set is read as noLivery.
        if (a.deleteFlag != 0)
            return Outcome::deleted;
        if (a.state == AircraftState::createRequested)
            return Outcome::activated;
        if (a.stream.size() + 1 == before)
            return Outcome::skipped;
        // Reads the whole set, not an entry of this aircraft. It therefore relies on the tables
        // having been reset, or an older entry would turn a plain wait into noLivery.
        if (noMatchSet.size() > 0)
            return Outcome::noLivery;
        return Outcome::waits;
    }
};

// The user flying east at `agl` over 52 N 4 E with the air check on; the
// waiting aircraft, on the ground, was shown before 0.74 nm ahead of the user.
void userLowOverGroundAircraft(LiveAircraft& a, double agl)
{
    COLLISION_USER_AIR.value = true;
    userAircraft.latitude = 52.0;
    userAircraft.longitude = 4.0;
    // Headings are in radians here, while the tracks passed to report() are in degrees; pi / 2 is
    // east.
    userAircraft.heading = std::numbers::pi / 2;
    userAircraft.altitudeAboveGround = agl;
    // The place where it was last shown lies 0.02 degrees of longitude ahead, about 0.74 nm at 52
    // N. The front report stays at 4.0 E, so the distance tested is that of the shown position.
    a.position = {52.0, 4.02};
    for (PositionRecord& p : a.stream) {
        p.airborne = 0;
        p.altitude = 0;
    }
}

TEST_F(DecideTest, OutcomesOfTheDecisionToShow)
{
    const auto userOnTheGroundHere = [](LiveAircraft&) {
        userOnGround = true;
        userAircraft.latitude = 52.0;
        userAircraft.longitude = 4.001; // 68 m from the front report
    };
    // The first row changes nothing and is activated. Every further row starts from that state,
    // which ties its outcome to what its setUp changes.
    const DecideCase cases[] = {
        {"plain", [](LiveAircraft&) {}, Outcome::activated},
        {"empty stream", [](LiveAircraft& a) { a.stream.clear(); }, Outcome::deleted},
        {"one report", [](LiveAircraft& a) { a.stream.pop_back(); }, Outcome::deleted},
        {"not due yet", [](LiveAircraft&) { tickCount = 4699; }, Outcome::waits},
        {"listed ghost",
         [](LiveAircraft& a) {
             a.callsign = "KLM1007_";
             ghostCallsigns.push_back("KLM1007_");
         },
         Outcome::deleted},
        {"unlisted ghost", [](LiveAircraft& a) { a.callsign = "KLM1007_"; }, Outcome::activated},
        {"ghost of a live aircraft",
         [](LiveAircraft& a) {
             // The callsign is set before addInSim: adding to the table can make the reference
             // invalid, so it must not be used afterwards.
             a.callsign = "KLM1007_";
             addInSim(99, 50, {52.3, 4.7}, "KLM1007");
         },
         Outcome::deleted},
        {"ghost of an aircraft being removed",
         [](LiveAircraft& a) {
             a.callsign = "KLM1007_";
             addInSim(99, 50, {52.3, 4.7}, "KLM1007").state = AircraftState::removing;
         },
         Outcome::activated},
        {"airborne and ground reports", [](LiveAircraft& a) { a.stream.back().airborne = 0; }, Outcome::skipped},
        {"eleven creations queued", [](LiveAircraft&) { liveCreateQueue.resize(11); }, Outcome::skipped},
        {"ten creations queued", [](LiveAircraft&) { liveCreateQueue.resize(10); }, Outcome::activated},
        {"blocked callsign", [](LiveAircraft&) { BLOCK_CALLSIGN.value = std::string("KLM1007"); },
         Outcome::deleted},
        {"another callsign blocked", [](LiveAircraft&) { BLOCK_CALLSIGN.value = std::string("KLM1008"); },
         Outcome::activated},
        {"no callsign", [](LiveAircraft& a) { a.callsign.clear(); }, Outcome::deleted},
        {"@@@@@@@@ without a known registration", [](LiveAircraft& a) { a.callsign = "@@@@@@@@"; },
         Outcome::deleted},
        {"nine characters", [](LiveAircraft& a) { a.callsign = "KLM100777"; }, Outcome::deleted},
        {"eight characters", [](LiveAircraft& a) { a.callsign = "KLM10077"; }, Outcome::activated},
        {"operator and type without livery",
         [](LiveAircraft&) { testLiveries().clear(); }, Outcome::noLivery},
        {"operator and type listed as without livery",
         [](LiveAircraft&) { noMatchSet.insert("KLM E190"); }, Outcome::deleted},
        {"user on the ground, the aircraft airborne", userOnTheGroundHere, Outcome::activated},
        {"user on the ground 68 m from its ground report",
         [&](LiveAircraft& a) {
             userOnTheGroundHere(a);
             COLLISION_USER_GND.value = true;
             for (PositionRecord& p : a.stream) {
                 p.airborne = 0;
                 p.altitude = 0;
                 // A speed above 0 makes this a rolling aircraft, which is decided 300 ticks ahead
                 // instead of 100. That is what makes tick 4700 below, with a first report due at
                 // 5000, the earliest possible one.
                 p.groundSpeed = 10;
             }
             tickCount = 4700;
         },
         Outcome::skipped},
        {"held, user on the ground at 20 kt",
         [&](LiveAircraft& a) {
             userOnTheGroundHere(a);
             userAircraft.groundVelocity = 20;
             // COLLISION_USER_GND is off in this row, yet the aircraft is skipped: for a user
             // rolling at 20 kt on the ground, an aircraft already held stays held without the
             // option. In the air the option counts, as the last row shows.
             a.heldForUser = 1;
         },
         Outcome::skipped},
        {"held, user on the ground at 8 kt, the aircraft airborne",
         [&](LiveAircraft& a) {
             userOnTheGroundHere(a);
             userAircraft.groundVelocity = 8;
             a.heldForUser = 1;
         },
         Outcome::activated},
        {"user airborne, held ground aircraft",
         [](LiveAircraft& a) {
             COLLISION_USER_AIR.value = true;
             a.heldForUser = 1;
             for (PositionRecord& p : a.stream) {
                 p.airborne = 0;
                 p.altitude = 0;
             }
         },
         Outcome::skipped},
        {"user at 900 ft, a ground aircraft shown 0.7 nm ahead on the user's heading line",
         [](LiveAircraft& a) { userLowOverGroundAircraft(a, 900); }, Outcome::skipped},
        {"user at 1000 ft, a ground aircraft shown 0.7 nm ahead on the user's heading line",
         [](LiveAircraft& a) { userLowOverGroundAircraft(a, 1000); }, Outcome::activated},
        {"user airborne, held ground aircraft, the check off",
         [](LiveAircraft& a) {
             a.heldForUser = 1;
             for (PositionRecord& p : a.stream) {
                 p.airborne = 0;
                 p.altitude = 0;
             }
         },
         Outcome::activated},
    };
    for (const DecideCase& c : cases) {
        SCOPED_TRACE(c.name);
        resetTables();
        // 100 ticks before the front report at 5000. Standing aircraft are due from 4900 and
        // moving ones from 4700, so both kinds can be decided unless a row sets another tick.
        tickCount = 4900;
        // Set again for every row because one row empties the table. The key is operator and type,
        // the value the title of the livery.
        testLiveries() = {{"KLM E190", "KLM Embraer 190"}};
        COLLISION_USER_GND.value = false;
        COLLISION_USER_AIR.value = false;
        BLOCK_CALLSIGN.value = std::string();
        // Must come before setUp so that the waiting aircraft gets index 0; the lookup after setUp
        // depends on that.
        LiveAircraft& a = waiting();
        c.setUp(a);
        LiveAircraft& again = liveAircraft[0]; // a table entry may have been added
        EXPECT_EQ(decide(again), c.outcome);
    }
    BLOCK_CALLSIGN.value = std::string();
}

// Three seconds cover the creation, the identification and the 200
// post-create steps, so that a moving aircraft starts on time.
TEST_F(DecideTest, MovingAircraftAreDecidedThreeSecondsAndStandingOnesOneSecondAhead)
{
    struct Case {
        const char* name;
        bool airborne;
        double speed;
        // The last tick on which nothing happens. With the first report due at 5000 that is 5000 -
        // 300 - 1 = 4699 for a moving aircraft and 5000 - 100 - 1 = 4899 for a standing one.
        // Anything airborne counts as moving, even at 0 kt.
        std::int32_t lastWaitingTick;
    };
    for (const Case& c : {Case{"airborne", true, 250, 4699}, Case{"hovering", true, 0, 4699},
                          Case{"rolling", false, 20, 4699}, Case{"standing", false, 0, 4899}}) {
        SCOPED_TRACE(c.name);
        resetTables();
        LiveAircraft& a = waiting();
        for (PositionRecord& p : a.stream) {
            p.airborne = c.airborne ? 1 : 0;
            p.altitude = c.airborne ? 3000 : 0;
            p.groundSpeed = c.speed;
        }
        tickCount = c.lastWaitingTick;
        lf_decideToShow(a);
        EXPECT_EQ(a.state, AircraftState::newAircraft);
        tickCount = c.lastWaitingTick + 1;
        lf_decideToShow(a);
        EXPECT_EQ(a.state, AircraftState::createRequested);
    }
}

TEST_F(DecideTest, MaxLiveCountsEveryObjectTheSimulatorHasOrIsAboutToGet)
{
    // The user beside the new aircraft; five objects farther away.
    const auto five = [] {
        userAircraft.latitude = 52.0;
        userAircraft.longitude = 4.0;
        // Hexids 100 to 104 stand ever farther north, from 52.1 to 52.3 N, or 6 to 18 nm from the
        // user. Hexid 104 is the one expected to give way.
        for (std::uint32_t i = 0; i < 5; ++i)
            addInSim(100 + i, 200 + i, {52.1 + 0.05 * i, 4.0}, "KLM" + std::to_string(i));
    };
    struct Case {
        const char* name;
        std::function<void()> setUp;
        Outcome outcome;
        // Counts aircraft that enter the removing state during the decision, not those that setUp
        // has already put there.
        int removals; // objects it displaced
    };
    // The limit is 6. Five objects and the new one fit. With six, the farthest object is sent away
    // and the new aircraft waits until its place is free. While a removal is still open it counts
    // as an object, but no second one is displaced for it.
    const Case cases[] = {
        {"five objects, room for six", five, Outcome::activated, 0},
        {"one more in its post-create steps",
         [&] {
             five();
             // Counts although the simulator hasn't confirmed an object yet; otherwise several
             // creations under way could together exceed the limit.
             addLive(110, report(52.3, 4.0, 4000, 250, 3000)).state = AircraftState::createRequested;
         },
         Outcome::waits, 1},
        {"one more being created again",
         [&] {
             five();
             addInSim(110, 210, {52.3, 4.0}).state = AircraftState::recreate;
         },
         Outcome::waits, 1},
        {"one more whose removal is not confirmed",
         [&] {
             five();
             addInSim(110, 210, {52.3, 4.0}).state = AircraftState::removing;
         },
         Outcome::waits, 0},
        {"one more to be removed once its creation is confirmed",
         [&] {
             five();
             LiveAircraft& sent = addLive(110, report(52.3, 4.0, 4000, 250, 3000));
             sent.state = AircraftState::removing;
             // The creation has gone out, so an object will still appear before it can be removed.
             // Its place stays taken until then.
             sent.removeAfterCreate = true;
         },
         Outcome::waits, 0},
        {"one more whose creation was cancelled before it went out",
         [&] {
             five();
             LiveAircraft& cancelled = addLive(110, report(52.3, 4.0, 4000, 250, 3000));
             cancelled.state = AircraftState::removing;
             // The opposite of the row above: no creation went out, so no object will come. The
             // entry doesn't count, and 5 + 1 = 6 leaves room.
             cancelled.deleteFlag = 1;
         },
         Outcome::activated, 0},
        {"six objects nearer to the user",
         [&] {
             five();
             addInSim(110, 210, {52.3, 4.0});
             // Moves the user north. The new aircraft at 52.0 N is now 30 nm away and the six
             // objects 12 to 24 nm, so the new one is the farthest and is dropped instead of
             // displacing another.
             userAircraft.latitude = 52.5;
         },
         Outcome::deleted, 0},
        {"six objects, MAX_LIVE at its default",
         [&] {
             five();
             addInSim(110, 210, {52.3, 4.0});
             MAX_LIVE.value = MAX_LIVE.defaultValue;
         },
         Outcome::activated, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        resetTables();
        tickCount = 4900;
        // Set before setUp, since the last row puts the default back from there.
        MAX_LIVE.value = 6;
        waiting();
        c.setUp();
        const auto removing = [] {
            return std::count_if(liveAircraft.begin(), liveAircraft.end(),
                                 [](const LiveAircraft& x) { return x.state == AircraftState::removing; });
        };
        // Taken after setUp, because some rows begin with an aircraft that is already being
        // removed.
        const auto before = removing();
        EXPECT_EQ(decide(liveAircraft[0]), c.outcome);
        EXPECT_EQ(removing() - before, c.removals);
        if (c.removals > 0) {
            const auto farthest = std::find_if(liveAircraft.begin(), liveAircraft.end(),
                                               [](const LiveAircraft& x) { return x.hexid == 104; });
            EXPECT_EQ(farthest->state, AircraftState::removing) << "the farthest object makes room";
        }
    }
    MAX_LIVE.value = MAX_LIVE.defaultValue;
}

TEST_F(DecideTest, ARegistrationKnownToTheReferenceDataGivesIdentity)
{
    // Given the KLM livery for an E190, the activation at the end also depends on the replaced
    // type: the aircraft starts as an E195. The eight @ signs count as no callsign, and the
    // registration takes their place.
    dbaseRecords["PH-EZA"] = DbaseRecord{"KLC", "E190", "KLM", true};
    tickCount = 4900;
    LiveAircraft& a = waiting("@@@@@@@@");
    a.type = "E195";
    lf_decideToShow(a);
    EXPECT_EQ(a.callsign, "PH-EZA");
    EXPECT_EQ(a.operatorCode, "KLM") << "the operator before the owning airline";
    EXPECT_EQ(a.type, "E190");
    EXPECT_TRUE(a.cargo);
    EXPECT_EQ(a.state, AircraftState::createRequested);
}

TEST_F(DecideTest, OperatorFromTheCallsignOrPrivate)
{
    tickCount = 4900;
    LiveAircraft& derived = waiting("KLM1007");
    // Emptied so that the code has to be worked out from the callsign: KLM1007 gives KLM, while
    // N12345 names no airline and gives PVT.
    derived.operatorCode.clear();
    lf_decideToShow(derived);
    EXPECT_EQ(derived.operatorCode, "KLM");

    resetTables();
    tickCount = 4900;
    LiveAircraft& own = waiting("N12345");
    own.operatorCode.clear();
    lf_decideToShow(own);
    EXPECT_EQ(own.operatorCode, "PVT");
    EXPECT_EQ(own.state, AircraftState::newAircraft) << "no PVT livery in the test's table";
    EXPECT_EQ(noMatchSet, (std::set<std::string>{"PVT E190 PH-EZA"}));
}

TEST_F(DecideTest, AStreamTurningFromAirborneToGroundLosesItsFrontOnePerTick)
{
    // All four reports, due from 5000 to 5900, are overdue, so time never holds the decision back.
    // The stream starts as two airborne and two ground reports; two calls drop the airborne ones
    // and the third activates the aircraft.
    tickCount = 6000;
    LiveAircraft& a = waiting();
    a.stream.push_back(report(52.0, 4.04, 5600, 120, 0, 90));
    a.stream.push_back(report(52.0, 4.05, 5900, 100, 0, 90));
    lf_decideToShow(a);
    EXPECT_EQ(a.stream.size(), 3u);
    lf_decideToShow(a);
    EXPECT_EQ(a.stream.size(), 2u);
    EXPECT_EQ(a.state, AircraftState::newAircraft);
    lf_decideToShow(a);
    EXPECT_EQ(a.state, AircraftState::createRequested) << "only ground reports are left";
    EXPECT_EQ(a.phase, FlightPhase::taxi);
}

// --- activation -------------------------------------------------------------------------

TEST_F(DecideTest, AirborneActivationTakesAttitudeAndPlaceFromTheFrontReport)
{
    struct Case {
        double verticalSpeed;
        double pitchDegrees;
    };
    // Climbing makes the pitch more negative. From -3.0 degrees, 1200 ft/min takes off 1200 / 600
    // * 2.2 = 4.4, giving -7.4; 3000 ft/min would give -14 but stops at -11.8. In a descent the
    // first 1000 ft/min don't count, so -2000 gives about +0.67, and -8000 stops at 2.5.
    for (const Case& c : {Case{0, -3.0}, Case{1200, -7.4}, Case{3000, -11.8}, Case{-2000, -3.0 + 1000.0 / 600 * 2.2},
                          Case{-8000, 2.5}}) {
        SCOPED_TRACE(c.verticalSpeed);
        resetTables();
        LiveAircraft& a = waiting();
        PositionRecord& f = a.stream.front();
        f.verticalSpeed = c.verticalSpeed;
        f.roll = 0.1;
        f.trueAirspeed = 262.0;
        // Called directly, so none of the checks in lf_decideToShow run and the clock plays no
        // part.
        lf_activateLive(a);
        EXPECT_NEAR(a.pitch, c.pitchDegrees * degToRad, 1e-12);
        EXPECT_EQ(a.bank, 0.1);
        EXPECT_EQ(a.phase, FlightPhase::airborne);
        EXPECT_EQ(a.previousPhase, FlightPhase::newInStream);
        EXPECT_EQ(a.position, (LatLon{52.0, 4.0}));
        EXPECT_EQ(a.altitude, 3000.0);
        EXPECT_EQ(a.targetVerticalSpeed, c.verticalSpeed);
        EXPECT_EQ(a.targetAirspeed, 262.0);
        // The heading comes from the bearing between the first two reports, not from the reported
        // track. Along a parallel at 52 N that is slightly under 90 degrees, so comparing with the
        // track of 90 would fail.
        EXPECT_NEAR(a.heading, (LatLon{52.0, 4.0}.bearingTo(LatLon{52.0, 4.02})), 1e-12);
        EXPECT_EQ(a.headingStep, 0.0);
        EXPECT_EQ(a.state, AircraftState::createRequested);
        EXPECT_EQ(a.liveryTitle, "KLM Embraer 190");
        // The title is remembered under the hexid, so a later assignLivery for this target can
        // reuse it without asking the matcher.
        EXPECT_EQ(liveryByHexid.at(hexid), "KLM Embraer 190");
        EXPECT_EQ(activationList, std::vector<std::uint32_t>{hexid});
        EXPECT_EQ(arrivalCheckList, std::deque<std::uint32_t>{hexid});
    }
}

TEST_F(DecideTest, GroundActivationAwayFromTheParkAirportTaxies)
{
    LiveAircraft& a = waiting();
    for (PositionRecord& p : a.stream) {
        p.airborne = 0;
        p.altitude = 0;
        p.groundSpeed = 3;
        // West, although the two positions lie west to east. This tells the sources apart: a
        // heading taken from the bearing would come out near 90 degrees.
        p.track = 270;
    }
    // Only the second report is marked. Activation has to carry this back to the first one and set
    // both speeds to 0, or the aircraft would start rolling at 3 kt.
    a.stream[1].stationary = 1;
    a.heldForUser = 1;
    lf_activateLive(a);
    EXPECT_EQ(a.phase, FlightPhase::taxi);
    EXPECT_EQ(a.pitch, 0.010471975511965976);
    EXPECT_EQ(a.stream[0].stationary, 1) << "standing: the second report is stationary";
    EXPECT_EQ(a.stream[0].groundSpeed, 0.0);
    EXPECT_EQ(a.stream[1].groundSpeed, 0.0);
    EXPECT_NEAR(a.heading, 270 * degToRad, 1e-12) << "the track, as it stands";
    EXPECT_EQ(a.headingStep, a.heading);
    EXPECT_EQ(a.heldForUser, 0);
    EXPECT_EQ(a.state, AircraftState::createRequested);
}

TEST_F(DecideTest, AReCreatedAircraftKeepsItsPhaseLiveryAndHeading)
{
    LiveAircraft& a = waiting();
    a.phase = FlightPhase::airborne;
    a.previousPhase = FlightPhase::taxi;
    // A title already present spares the call of the matcher, and a phase other than newInStream
    // is left as it is. The kept heading of 1.25 rad replaces the bearing east.
    a.liveryTitle = "KLM Embraer 190";
    a.keepHeading = 1;
    a.keptHeading = 1.25;
    a.recreated = 1;
    lf_activateLive(a);
    EXPECT_EQ(testMatcherCalls, 0);
    EXPECT_EQ(a.phase, FlightPhase::airborne);
    EXPECT_EQ(a.previousPhase, FlightPhase::taxi);
    EXPECT_EQ(a.heading, 1.25);
    EXPECT_EQ(a.state, AircraftState::createRequested);
}

TEST_F(DecideTest, WithoutALiveryTheAircraftWaitsAndItsKindIsListed)
{
    testLiveries().clear();
    LiveAircraft& a = waiting();
    a.operatorCode = "KLM";
    lf_activateLive(a);
    EXPECT_EQ(a.state, AircraftState::newAircraft);
    EXPECT_EQ(a.phase, FlightPhase::newInStream);
    EXPECT_TRUE(activationList.empty());
    // Without a registration the entry shrinks to operator and type. The second call is possible
    // because the first failure left the aircraft in newAircraft.
    a.registration.clear();
    lf_activateLive(a);
    EXPECT_EQ(noMatchSet, (std::set<std::string>{"KLM E190 PH-EZA", "KLM E190"}));
}

TEST_F(DecideTest, LiveryByHexidUnlessTheSimulatorRefusedIt)
{
    const std::filesystem::path folder = testing::makeTempFolder("twk-newlive");
    testing::LogCapture log;
    log.open(folder / "Log.txt");
    LOG.value = true;
    static const std::string remembered = "KLM Embraer 190 old";
    // A remembered title that differs from what the matcher would give, so the result shows which
    // of the two sources was used.
    liveryByHexid[hexid] = remembered;
    LiveAircraft& a = waiting();
    a.operatorCode = "KLM";
    a.assignLivery();
    EXPECT_EQ(a.liveryTitle, remembered);
    EXPECT_EQ(testMatcherCalls, 0);
    EXPECT_NE(log.take().find("          " + a.summaryText() + " =c= " + remembered), std::string::npos);

    a.liveryTitle = {};
    // Once the simulator has refused a title, remembering it is no longer enough: the matcher is
    // asked and its answer overwrites the entry for this hexid.
    uncreatableTitles.push_back(remembered);
    a.assignLivery();
    EXPECT_EQ(testMatcherCalls, 1);
    EXPECT_EQ(a.liveryTitle, "KLM Embraer 190");
    EXPECT_EQ(liveryByHexid.at(hexid), "KLM Embraer 190") << "the refused title is replaced";

    gf_setLiveryMatcher(nullptr);
    a.liveryTitle = {};
    // Cleared as well, or the remembered title would be found before the missing matcher had any
    // effect.
    liveryByHexid.clear();
    a.assignLivery();
    EXPECT_TRUE(a.liveryTitle.empty()) << "no matching registered, no title";
    // Closed before the folder is deleted, since Windows won't normally delete a file that is
    // still open.
    log.close();
    std::filesystem::remove_all(folder);
}

TEST_F(DecideTest, ActivationRemovesTheGhostOfItsCallsign)
{
    const std::filesystem::path folder = testing::makeTempFolder("twk-newlive");
    testing::LogCapture log;
    log.open(folder / "Log.txt");
    LOG.value = true;
    standList.emplace_back();
    standList.back().id = "C7";
    standList.back().number = 1;

    // Added first, so the ghost has index 0 and the references taken later stay valid. The due
    // tick lies far ahead, so it is still waiting, without an object, when the live aircraft is
    // activated.
    addLive(11, report(52.0, 4.0, 999999), "KLM1007_"); // waiting ghost
    LiveAircraft& a = waiting();
    lf_activateLive(a);
    // A waiting ghost has no object to take away and is just marked for deletion; the one in the
    // simulator further down goes to removing instead.
    EXPECT_EQ(liveAircraft[0].deleteFlag, 1);
    EXPECT_EQ(ghostCallsigns, std::vector<std::string>{"KLM1007_"});
    // Ten blanks stand where a parked aircraft has its stand: C7 padded to eight characters, then
    // a colon and a blank. The texts behind them line up in both cases.
    EXPECT_NE(log.take().find("          KLM1007_ is a ghost and will be removed, continue with KLM1007"),
              std::string::npos);

    resetTables();
    standList.emplace_back();
    standList.back().id = "C7";
    standList.back().number = 1;
    LiveAircraft& parked = addInSim(11, 40, {52.0, 4.0}, "KLM1007_");
    parked.phase = FlightPhase::parked;
    // Matches the number of stand C7, which is how the stand's id gets into the log line. The
    // stand is entered again because resetTables has emptied the list.
    parked.standNumber = 1;
    LiveAircraft& b = waiting();
    lf_activateLive(b);
    EXPECT_EQ(liveAircraft[0].state, AircraftState::removing);
    EXPECT_NE(log.take().find("C7      : KLM1007_ is a ghost and will be removed, continue with KLM1007"),
              std::string::npos);

    // A ghost itself removes nobody.
    resetTables();
    // One underscore more than the aircraft being activated, so it would be taken for that one's
    // ghost if ghosts weren't exempt.
    addInSim(12, 41, {52.0, 4.0}, "KLM1007__");
    LiveAircraft& ghost = waiting("KLM1007_");
    lf_activateLive(ghost);
    EXPECT_EQ(liveAircraft[0].state, AircraftState::inSim);
    EXPECT_TRUE(ghostCallsigns.empty());
    log.close();
    std::filesystem::remove_all(folder);
}

TEST_F(ManagerTest, ALiveCallsignExistsUnlessItsAircraftIsBeingRemoved)
{
    // An empty callsign has no last character to leave out and matches nothing.
    EXPECT_FALSE(lf_liveCallsignExists(""));
    EXPECT_FALSE(lf_liveCallsignExists("KLM1007_"));
    addLive(1, report(52.0, 4.0, 5000), "KLM1007");
    EXPECT_TRUE(lf_liveCallsignExists("KLM1007_"));
    EXPECT_TRUE(lf_liveCallsignExists("KLM1007X")) << "only the last character is left out";
    liveAircraft[0].state = AircraftState::removing;
    EXPECT_FALSE(lf_liveCallsignExists("KLM1007_"));
}

// --- from the first record to the creation ---------------------------------------------

TEST_F(ManagerTest, ATargetBecomesOneCreationAboutThirtySecondsAfterItsFirstReport)
{
    // Reports are due 3000 ticks after they arrive.
    const auto queue = [](const TrafficRecord& r) {
        // The queue is shared under trafficMutex. The lock ends with the lambda, so it isn't held
        // when gf_trafficTick runs.
        std::lock_guard lock(trafficMutex);
        trafficQueue.push_back(r);
    };
    tickCount = 1000;
    queue(record(hexid, 5000.0, report(52.0, 4.00, 4000, 250, 5000, 90)));
    int createdAt = -1;
    for (int t = 1000; t < 5000 && createdAt < 0; ++t) {
        if (t == 1500)
            queue(record(hexid, 5005.0, report(52.0, 4.02, 4500, 250, 5000, 90)));
        if (t == 2000)
            queue(record(hexid, 5010.0, report(52.0, 4.04, 5000, 250, 5000, 90)));
        gf_trafficTick();
        // Locked after the tick and released at the end of the round, so the tick itself can take
        // the mutex to hand over a creation.
        std::lock_guard lock(simCommandMutex);
        if (!createCommands.empty())
            createdAt = t;
    }
    // The first report falls due at 1000 + 3000 = 4000, and a moving aircraft is decided 300 ticks
    // before, at 3700. The request then waits 50 ticks for its slot.
    ASSERT_EQ(createdAt, 3750) << "decided and requested at 3700, sent in the next creation slot";
    std::lock_guard lock(simCommandMutex);
    ASSERT_EQ(createCommands.size(), 1u);
    const CreateRequest& r = createCommands.front();
    EXPECT_EQ(r.id, hexid);
    EXPECT_EQ(r.callsign, "KLM1007");
    EXPECT_EQ(r.liveryTitle, "KLM Embraer 190");
    EXPECT_NEAR(r.position.Heading, 90.0, 0.1);
    EXPECT_EQ(r.position.Altitude, 5000.0);
    ASSERT_EQ(liveAircraft.size(), 1u);
    EXPECT_EQ(liveAircraft[0].state, AircraftState::createRequested);
    // Creation uses up no report: all three are still there to fly along once the object exists.
    EXPECT_EQ(liveAircraft[0].stream.size(), 3u);
}

TEST_F(ManagerTest, AnAirborneObjectIsInServiceWhenItsFirstReportFallsDue)
{
    // Two reports 5 s apart at 250 kt (0.347 nm east at 52 N), due at 4000
    // and 4500; no flight plan.
    const auto queue = [](TrafficRecord r) {
        // Taken by value so that the origin can be emptied, which leaves this flight without a
        // plan.
        r.origin.clear();
        std::lock_guard lock(trafficMutex);
        trafficQueue.push_back(r);
    };
    tickCount = 1000;
    queue(record(hexid, 5000.0, report(52.0, 4.0, 4000, 250, 5000, 90)));
    queue(record(hexid, 5005.0, report(52.0, 4.00939, 4500, 250, 5000, 90)));
    // The simulator identifies the object 20 ticks after it was asked for it.
    int requestedAt = -1;
    int reachedAt = -1;
    for (int t = 1000; t < 4400 && reachedAt < 0; ++t) {
        if (requestedAt < 0) {
            std::lock_guard lock(simCommandMutex);
            if (!createCommands.empty())
                requestedAt = t;
        }
        // Plays the simulator's answer, and does so before the tick of the same round so that this
        // tick can already handle it. With a request at 3750 the answer comes at 3770, and 200
        // post-create steps end near 3970, just ahead of the first report at 4000.
        if (requestedAt >= 0 && t == requestedAt + 20)
            gf_appendToManagerInbox({101, hexid, 0, ManagerMessageKind::liveCreated, 0.0, 3000.0});
        gf_trafficTick();
        // The front report leaves the stream when it is reached, so one remaining report on an
        // aircraft in the simulator marks the moment looked for.
        if (liveAircraft.size() == 1 && liveAircraft[0].state == AircraftState::inSim
            && liveAircraft[0].stream.size() == 1)
            reachedAt = t;
    }
    // Still -1 if no creation was ever requested; stopping here names the cause instead of failing
    // on the arrival tick.
    ASSERT_GT(requestedAt, 0);
    EXPECT_EQ(reachedAt, 4000) << "its first report reached on time, then on to the next";
    ASSERT_EQ(liveAircraft.size(), 1u);
    EXPECT_GT(liveAircraft[0].lonStep, 0.0);
    // A few ticks of tolerance, because the due tick of the next report may be adjusted slightly;
    // a larger shift would mean the aircraft flies faster or slower than its reports.
    EXPECT_NEAR(liveAircraft[0].stream.front().dueTick, 4500, 5) << "at the reports' own pace";
}

} // namespace
} // namespace twk
