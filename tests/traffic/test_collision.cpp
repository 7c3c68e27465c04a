// Collisions with the user aircraft: who is taken out of the simulator and
// who stays, in the air and on the ground.
#include "traffic/manager.h"

#include <gtest/gtest.h>

#include "simlink/userdata.h"

namespace twk {
namespace {

constexpr double pi = 3.14159265358979323846;
constexpr double feetPerNm = 6076.11549;

class CollisionTest : public ::testing::Test {
protected:
    void SetUp() override { reset(); }
    void TearDown() override { reset(); }

    static void reset()
    {
        liveAircraft.clear();
        staticAircraft.clear();
        // The tests hold references to entries while they add more.
        liveAircraft.reserve(64);
        staticAircraft.reserve(64);
        removalQueue.clear();
        userAircraft = {};
        userHalfSpan = 0.0;
        gf_resetUserCollisionChecks();
    }

    // The user at 52 N 4 E, heading north, at this altitude and height.
    static void placeUser(double altitude, double agl)
    {
        userAircraft.latitude = 52.0;
        userAircraft.longitude = 4.0;
        userAircraft.heading = 0.0;
        userAircraft.altitude = altitude;
        userAircraft.altitudeAboveGround = agl;
    }

    // A live aircraft in the simulator at `nm` from the user in `bearing`
    // (radians), moved sideways by `sideFeet` to the east.
    static LiveAircraft& addLive(double nm, double bearing, double sideFeet, double altitude, bool onGround,
                                 double heading)
    {
        LiveAircraft aircraft;
        aircraft.state = AircraftState::inSim;
        aircraft.objectId = 100 + static_cast<std::uint32_t>(liveAircraft.size());
        const LatLon along = gf_destinationPoint(userAircraft.position(), bearing, nm * feetPerNm);
        aircraft.position = gf_destinationPoint(along, pi / 2, sideFeet);
        aircraft.altitude = altitude;
        aircraft.onGround = onGround ? 1 : 0;
        aircraft.heading = heading;
        aircraft.halfSpan = 0.02;
        liveAircraft.push_back(aircraft);
        return liveAircraft.back();
    }

    static bool removed(const AIAircraft& aircraft) { return aircraft.state == AircraftState::removing; }
};

TEST_F(CollisionTest, AirborneAircraftFlyingAtTheUser)
{
    struct Case {
        const char* name;
        double below;    // feet below the user
        double sideFeet; // the aircraft's track passes this far east of the user
        bool removed;
    };
    for (const Case& c : {Case{"straight at the user, 500 ft below", 500, 0, true},
                          Case{"straight at the user, 1500 ft below", 1500, 0, false},
                          Case{"passing 600 ft to the side", 0, 600, true},
                          Case{"passing 800 ft to the side", 0, 800, false}}) {
        SCOPED_TRACE(c.name);
        reset();
        placeUser(5000, 5000);
        // 3 nm north of the user, flying south.
        LiveAircraft& a = addLive(3.0, 0.0, c.sideFeet, 5000 - c.below, false, pi);
        EXPECT_EQ(gf_avoidUserCollisionAir(a), c.removed);
        EXPECT_EQ(removed(a), c.removed);
    }
}

TEST_F(CollisionTest, AircraftOnTheRunwayAheadOfALandingUser)
{
    struct Case {
        const char* name;
        double agl;
        double sideFeet;
        bool removed;
    };
    for (const Case& c : {Case{"on the centre line, user at 300 ft", 300, 0, true},
                          Case{"on a taxiway 200 ft to the side", 300, 200, false},
                          Case{"on the centre line, user at 600 ft", 600, 0, false}}) {
        SCOPED_TRACE(c.name);
        reset();
        placeUser(300, c.agl);
        LiveAircraft& a = addLive(0.8, 0.0, c.sideFeet, 0, true, pi);
        EXPECT_EQ(gf_avoidUserCollisionAir(a), c.removed);
    }
}

TEST_F(CollisionTest, OnlyAircraftInTheSimulatorAndOnlyOneAtATime)
{
    placeUser(5000, 5000);
    LiveAircraft& waiting = addLive(3.0, 0.0, 0, 5000, false, pi);
    waiting.state = AircraftState::createRequested;
    EXPECT_FALSE(gf_avoidUserCollisionAir(waiting));
    addLive(2.0, 0.0, 0, 5000, false, pi);
    addLive(1.0, 0.0, 0, 5000, false, pi);
    gf_avoidUserCollisionAirAll();
    EXPECT_TRUE(removed(liveAircraft[1]));
    EXPECT_FALSE(removed(liveAircraft[2])) << "one removal a second";
}

TEST_F(CollisionTest, LiveAircraftOverlappingTheUserOnTheGround)
{
    placeUser(0, 0);
    userHalfSpan = 0.01;
    // The limit is (0.01 + 0.02) x 1.1 = 0.033 nm.
    LiveAircraft& farther = addLive(0.034, pi / 2, 0, 0, true, 0.0);
    LiveAircraft& nearer = addLive(0.032, pi, 0, 0, true, 0.0);
    gf_avoidUserCollisionGround();
    EXPECT_FALSE(removed(farther));
    EXPECT_TRUE(removed(nearer));
}

TEST_F(CollisionTest, EveryOverlappingStaticGoesOnceTheUserMoved)
{
    placeUser(0, 0);
    userHalfSpan = 0.02;
    for (const double nm : {0.01, 0.02, 0.2}) {
        AIAircraft parked;
        parked.state = AircraftState::inSim;
        parked.objectId = 200 + static_cast<std::uint32_t>(staticAircraft.size());
        parked.halfSpan = 0.02;
        parked.standPosition = gf_destinationPoint(userAircraft.position(), 0.0, nm * feetPerNm);
        staticAircraft.push_back(parked);
    }
    gf_avoidUserCollisionGround();
    EXPECT_TRUE(removed(staticAircraft[0]));
    EXPECT_TRUE(removed(staticAircraft[1])) << "both statics inside the user's aircraft go at once";
    EXPECT_FALSE(removed(staticAircraft[2]));

    // While the user stands still the statics are not looked at again.
    staticAircraft[0].state = AircraftState::inSim;
    gf_avoidUserCollisionGround();
    EXPECT_FALSE(removed(staticAircraft[0]));
    userAircraft.latitude += 0.000001;
    gf_avoidUserCollisionGround();
    EXPECT_TRUE(removed(staticAircraft[0]));
}

TEST_F(CollisionTest, UserNearTheFlightPath)
{
    placeUser(3000, 3000);
    LiveAircraft a;
    PositionRecord front;
    const LatLon ahead = gf_destinationPoint(userAircraft.position(), 0.0, 5.0 * feetPerNm);
    front.lat = ahead.lat;
    front.lon = ahead.lon;
    front.altitude = 1000;
    a.stream.push_back(front);
    a.targetHeading = pi; // towards the user
    EXPECT_TRUE(a.userNearPath());
    a.stream.front().altitude = -100; // 3100 ft below the user
    EXPECT_FALSE(a.userNearPath());
    a.stream.front().altitude = 1000;
    a.targetHeading = pi / 2; // crossing 5 nm ahead
    EXPECT_FALSE(a.userNearPath());
}

} // namespace
} // namespace twk
