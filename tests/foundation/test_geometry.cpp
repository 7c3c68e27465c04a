/*
 * Checks the spherical geometry functions and the curved path against values that can be worked
 * out by hand. Positions are in degrees, bearings and headings in radians clockwise from north,
 * distances in nautical miles when measured and in feet when a destination is asked for. Much of
 * the attention goes to the places where such formulas break: the poles, antipodal points, the
 * antimeridian and exact half turns. Exact comparison is used where a result must not carry
 * rounding, a tolerance elsewhere.
 */
#include <cmath>
#include <limits>
#include <numbers>

#include <gtest/gtest.h>

#include "foundation/geometry.h"

using twk::LatLon;

namespace {

constexpr double pi = std::numbers::pi;
// About 6076.115 feet. It converts for gf_destinationPoint, so 60 * feetPerNm is one degree of
// arc.
constexpr double feetPerNm = 1852.0 / 0.3048;

TEST(Distance, OneDegreeOfArcIsSixtyNauticalMiles)
{
    EXPECT_EQ(twk::gf_distanceNm({0, 0}, {0, 0}), 0.0);
    EXPECT_NEAR(twk::gf_distanceNm({0, 0}, {0, 1}), 60.0, 1e-9);
    EXPECT_NEAR(twk::gf_distanceNm({0, 0}, {1, 0}), 60.0, 1e-9);
}

TEST(Distance, StaysFiniteForAntipodesPolesAndTheAntimeridian)
{
    // Antipodal points: rounding puts the haversine term a hair above 1.
    const double half = twk::gf_distanceNm({0, 0}, {0, 180});
    EXPECT_TRUE(std::isfinite(half));
    EXPECT_NEAR(half, 10800.0, 1e-6);
    // Pole to pole is half a circle: 180 degrees times 60 is 10800.
    EXPECT_NEAR(twk::gf_distanceNm({90, 0}, {-90, 0}), 10800.0, 1e-6);
    // One degree of longitude must measure the same across the antimeridian as across the zero
    // meridian, although the plain difference of the first pair is 359 degrees.
    EXPECT_NEAR(twk::gf_distanceNm({52.3, 179.5}, {52.3, -179.5}), twk::gf_distanceNm({52.3, -0.5}, {52.3, 0.5}), 1e-9);
    // Each point lies 0.1 degree from the pole on opposite sides, so the way over the pole is 0.2
    // degrees, or 12 nautical miles.
    EXPECT_NEAR(twk::gf_distanceNm({89.9, 0}, {89.9, 180}), 12.0, 1e-6);
}

TEST(Bearing, CardinalDirections)
{
    const LatLon origin{0, 0};
    EXPECT_NEAR(origin.bearingTo({0, 1}), pi / 2, 1e-12);
    EXPECT_NEAR(origin.bearingTo({1, 0}), 0.0, 1e-12);
    // West comes out as 3 * pi / 2 and not as -pi / 2, because bearings are never negative.
    EXPECT_NEAR(origin.bearingTo({0, -1}), 3 * pi / 2, 1e-12);
    // There is no direction from a point to itself; the rule is exactly 0.
    EXPECT_EQ(origin.bearingTo(origin), 0.0);
}

TEST(Bearing, AlwaysInHalfOpenRange)
{
    for (const auto& [from, to] : {std::pair<LatLon, LatLon>{{0, 0}, {-1e-13, 0}}, {{90, 0}, {0, 10}},
                                   {{-90, 0}, {0, 10}}, {{10, 179.9}, {10, -179.9}}, {{10, -179.9}, {10, 179.9}}}) {
        const double b = from.bearingTo(to);
        EXPECT_GE(b, 0.0);
        // The upper end is excluded: a full turn has to be given as 0, so that each direction has
        // one value.
        EXPECT_LT(b, 2 * pi);
    }
    // The great circle starts slightly north of east here, by about 0.1 degree times sin(10
    // degrees), or 0.0003 radians, hence the wide tolerance.
    EXPECT_NEAR((LatLon{10, 179.9}.bearingTo({10, -179.9})), pi / 2, 1e-3);
}

TEST(Destination, CrossesTheAntimeridianEastbound)
{
    const LatLon p = twk::gf_destinationPoint({0, 179.9}, pi / 2, 60 * feetPerNm);
    EXPECT_NEAR(p.lat, 0.0, 1e-9);
    // 179.9 plus one degree is 180.9, which is wrapped to -179.1.
    EXPECT_NEAR(p.lon, -179.1, 1e-6);
}

TEST(Destination, ZeroDistanceOnTheAntimeridianGivesPlus180)
{
    const LatLon p = twk::gf_destinationPoint({0, -180}, 0.0, 0.0);
    EXPECT_EQ(p.lat, 0.0);
    // Longitudes lie above -180 and up to 180 inclusive, so the antimeridian has a single value
    // whichever sign goes in.
    EXPECT_EQ(p.lon, 180.0);
    EXPECT_EQ(twk::gf_destinationPoint({0, 180}, 1.0, 0.0).lon, 180.0);
}

TEST(Destination, RoundTripsWithDistanceAndBearing)
{
    const LatLon start{52.3086, 4.7639};
    const LatLon end = twk::gf_destinationPoint(start, 1.0, 5 * feetPerNm);
    // Five nautical miles go in as feet and must come back as 5, which ties the units of the two
    // functions together.
    EXPECT_NEAR(twk::gf_distanceNm(start, end), 5.0, 1e-6);
    EXPECT_NEAR(start.bearingTo(end), 1.0, 1e-6);
}

TEST(Destination, SafeAtThePoles)
{
    // Straight over the pole: the asin argument rounds past 1 without the clamp.
    const LatLon over = twk::gf_destinationPoint({89.0, 0}, 0.0, 120 * feetPerNm);
    EXPECT_TRUE(std::isfinite(over.lat));
    EXPECT_TRUE(std::isfinite(over.lon));
    // 120 nautical miles are two degrees: one up to the pole and one down the other side, so the
    // latitude is 89 again and not 91.
    EXPECT_NEAR(over.lat, 89.0, 1e-6);
    const LatLon pole = twk::gf_destinationPoint({90.0, 0}, pi, 60 * feetPerNm);
    EXPECT_TRUE(std::isfinite(pole.lon));
    EXPECT_NEAR(pole.lat, 89.0, 1e-6);
    const LatLon exact = twk::gf_destinationPoint({89.0, 0}, 0.0, 60 * feetPerNm);
    // The arcsine is steep near 1: a rounding error of 1e-16 in its argument moves the latitude by
    // nearly 1e-6 degrees, so a tighter tolerance would not hold.
    EXPECT_NEAR(exact.lat, 90.0, 1e-6);
}

TEST(AngleDiff, SignedShortestTurn)
{
    // The result is the turn from the first angle to the second. 6.2 - 0.1 is 6.1, more than half
    // a turn, so a full turn is taken off and about -0.183 remains.
    EXPECT_NEAR(twk::gf_angleDiff(0.1, 6.2), 6.1 - 2 * pi, 1e-12);
    EXPECT_LT(twk::gf_angleDiff(0.1, 6.2), 0.0);
    EXPECT_NEAR(twk::gf_angleDiff(6.2, 0.1), 2 * pi - 6.1, 1e-12);
    EXPECT_EQ(twk::gf_angleDiff(1, 1), 0.0);
    EXPECT_NEAR(twk::gf_angleDiff(1, 2), 1.0, 1e-15);
    EXPECT_NEAR(twk::gf_angleDiff(2, 1), -1.0, 1e-15);
}

TEST(AngleDiff, ExactlyHalfATurnKeepsItsSign)
{
    // Both directions are equally short at half a turn, so the sign of the plain difference
    // decides. Neither end may be folded onto the other.
    EXPECT_EQ(twk::gf_angleDiff(0.0, pi), pi);
    EXPECT_EQ(twk::gf_angleDiff(pi, 0.0), -pi);
    EXPECT_EQ(twk::gf_angleDiff(0.5, 0.5 + pi), (0.5 + pi) - 0.5);
    EXPECT_EQ(twk::gf_angleDiff(0.5 + pi, 0.5), -((0.5 + pi) - 0.5));
}

class QuadraticPathTest : public ::testing::Test {
protected:
    // Runs from time 100 to 200, from 52 north 4 east to a point 100 units north and 100 east of
    // it. The control point lies 100 units due north of the start, so the curve leaves northward
    // and arrives eastward.
    twk::QuadraticPath path{52.0, 4.0, 100.0, 100.0, 100.0, 200.0, 0.0, 100.0};
    LatLon pos;
    // Outside the range of headings, so a heading that was never written can't pass for a result.
    double heading = -1;
};

TEST_F(QuadraticPathTest, StartsAtTheOriginAndEndsAtTheEndPoint)
{
    ASSERT_TRUE(path.positionAt(100.0, pos, heading));
    EXPECT_NEAR(pos.lat, 52.0, 1e-12);
    EXPECT_NEAR(pos.lon, 4.0, 1e-12);
    EXPECT_NEAR(heading, 0.0, 1e-12); // towards the control point, due north

    ASSERT_TRUE(path.positionAt(200.0, pos, heading));
    EXPECT_NEAR(pos.lat, 52.0 + 100.0 / 111132.95, 1e-12);
    // A degree of longitude shrinks with the cosine of the latitude, so the same 100 units are
    // more degrees east than north.
    EXPECT_NEAR(pos.lon, 4.0 + 100.0 / (std::cos(52.0 * twk::degToRad) * 111132.95), 1e-12);
    EXPECT_NEAR(heading, pi / 2, 1e-12); // arriving due east
}

TEST_F(QuadraticPathTest, OutsideItsTimeSpanOrWithoutCurveGivesFalse)
{
    // Both ends of the time span belong to the path, as the test above shows; just outside them
    // there is no position.
    EXPECT_FALSE(path.positionAt(99.999, pos, heading));
    EXPECT_FALSE(path.positionAt(200.001, pos, heading));
    auto straight = path;
    // NaN in either control coordinate marks a path without a curve, so each is tried alone.
    straight.controlEast = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(straight.positionAt(150.0, pos, heading));
    straight = path;
    straight.controlNorth = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(straight.positionAt(150.0, pos, heading));
    auto instant = path;
    instant.tEnd = instant.tStart;
    // With equal start and end times the elapsed fraction would be 0 / 0, so even the one instant
    // inside the span gives false.
    EXPECT_FALSE(instant.positionAt(100.0, pos, heading));
}

TEST_F(QuadraticPathTest, HeadingWestOfNorthIsInRange)
{
    twk::QuadraticPath west{0.0, 0.0, 0.0, 0.0, -100.0, 1.0, -50.0, 50.0};
    ASSERT_TRUE(west.positionAt(0.0, pos, heading));
    // The control point lies 50 west and 50 north, so the arctangent gives -pi / 4, which is
    // brought into range as 7 * pi / 4.
    EXPECT_NEAR(heading, 7 * pi / 4, 1e-12);
}

TEST_F(QuadraticPathTest, LongitudeStaysInRangeNextToTheAntimeridian)
{
    twk::QuadraticPath east{-17.0, 179.9995, 0.0, 0.0, 200.0, 1.0, 100.0, 0.0};
    ASSERT_TRUE(east.positionAt(1.0, pos, heading));
    EXPECT_LE(pos.lon, 180.0);
    EXPECT_GT(pos.lon, -180.0);
    // 200 units east at this latitude are about 0.0019 degrees, so 179.9995 passes 180 and must
    // come out near -179.9986.
    EXPECT_LT(pos.lon, -179.99);
}

TEST(LatLonText, SixDecimalsWithoutBlank)
{
    // Trailing zeros are kept: 4.7639 is written as 4.763900.
    EXPECT_EQ(twk::gf_latLonText({52.3086, 4.7639}), "52.308600,4.763900");
    EXPECT_EQ(twk::gf_latLonText({-33.5, -70.25}), "-33.500000,-70.250000");
}

TEST(ValidPosition, RejectsOnlyTheCornerAtZeroZero)
{
    struct Case {
        LatLon p;
        bool valid;
    };
    // The rejected corner includes its edges, latitude 0 to 0.0009 and longitude 0 to 0.05. Just
    // past either edge, or just below zero in either coordinate, a position is valid.
    for (const Case& c : {Case{{0, 0}, false}, Case{{0.0009, 0.05}, false}, Case{{0.0005, 0.01}, false},
                          Case{{-0.0001, 0.01}, true}, Case{{0.0009, 0.0501}, true}, Case{{0.00091, 0}, true},
                          Case{{0, -0.0001}, true}, Case{{52.3, 4.7}, true}})
        EXPECT_EQ(twk::gf_isValidPosition(c.p), c.valid) << c.p.lat << "," << c.p.lon;
}

} // namespace
