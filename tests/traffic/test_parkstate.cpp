// A stand of the park airport: its size test, its construction from a
// parking file's metres, marking it taken, the search by id, and the packed
// quality factors of the park airport.
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "traffic/parkstate.h"

namespace twk {
namespace {

constexpr double metresToNm = 1.0 / 1852.0;

// Stands are built from metres and then tested alone or through the global standList, where
// marking a stand taken and searching by id find the others. The list is emptied around each test
// so that stands of one test cannot be found by the next.
class ParkStateStandTest : public ::testing::Test {
protected:
    void SetUp() override { standList.clear(); }
    void TearDown() override { standList.clear(); }

    static Stand stand(const std::string& id, double radiusMetres)
    {
        return Stand(id, {}, 52.3, 4.76, 0.0, radiusMetres, false, false, false);
    }
    static StandOption option(std::int32_t id)
    {
        StandOption o;
        o.id = id;
        return o;
    }
};

// The stand may be slightly too small, by 1.7 m but not by 1.9 m. When it is larger, the spare
// room divided by a step must round to 0. The step is 14 m for half spans below 17.8 m and 21 m
// from there on.
TEST_F(ParkStateStandTest, StandFitsAnAircraftWithinToleranceAndHalfAStep)
{
    struct Case {
        double radiusMetres;
        double halfSpanMetres;
        bool fits;
    };
    const Case cases[] = {
        {10.0, 11.7, true},  // 1.7 m too wide
        {10.0, 11.9, false}, // 1.9 m too wide
        {10.0, 10.0, true},
        {10.0, 5.0, true},   // (10 - 5) / 14 = 0.36
        {10.0, 2.9, false},  // (10 - 2.9) / 14 = 0.507
        {25.79, 17.79, false}, // 8 m over on the 14 m step: 0.57
        {25.81, 17.81, true},  // 8 m over on the 21 m step: 0.38
        {27.3, 17.81, true},   // 9.49 / 21 = 0.45
        {28.4, 17.81, false},  // 10.59 / 21 = 0.504
    };
    for (const Case& c : cases) {
        const Stand s = stand("A1", c.radiusMetres);
        // Both sides are compared in nautical miles: the constructor has converted the radius, and
        // the half span is converted here.
        EXPECT_EQ(s.fits(c.halfSpanMetres * metresToNm), c.fits)
            << "radius " << c.radiusMetres << " half span " << c.halfSpanMetres;
    }
}

TEST_F(ParkStateStandTest, HalfSpanOfExactly17Point8MetresTakesTheLargerStep)
{
    const Stand s = stand("A1", 25.8);
    // Divided directly instead of multiplied by metresToNm, because the product could differ in
    // the last bit, and that decides the step at this boundary. The 1e-9 nm below is about 2
    // micrometres.
    EXPECT_TRUE(s.fits(17.8 / 1852.0));          // 8 / 21 rounds to 0
    EXPECT_FALSE(s.fits(17.8 / 1852.0 - 1e-9));  // 14 m step: 8 / 14 rounds to 1
}

// Comparisons with NaN are false, so a test that just rejected sizes out of range would let it
// through. Both the span and the radius are tried.
TEST_F(ParkStateStandTest, NoSizeFitsAnUnknownSpan)
{
    const Stand s = stand("A1", 10.0);
    EXPECT_FALSE(s.fits(std::numeric_limits<double>::quiet_NaN()));
    Stand unknown = stand("A2", 10.0);
    unknown.radius = std::numeric_limits<double>::quiet_NaN();
    EXPECT_FALSE(unknown.fits(10.0 * metresToNm));
}

TEST_F(ParkStateStandTest, TakenStandBlocksItsNeighbours)
{
    for (const char* id : {"A1", "A2", "A3", "A4"})
        standList.push_back(stand(id, 20.0));
    for (std::size_t i = 0; i < standList.size(); ++i)
        standList[i].number = static_cast<std::int32_t>(i + 1);
    // The entries are stand numbers, not positions in the list: 1 and 3 are A1 and A3 at indexes 0
    // and 2. A number without a stand is skipped.
    standList[1].adjacent = {1, 3, 9}; // 9 is no stand's number

    standList[1].markTaken();
    EXPECT_TRUE(standList[1].taken);
    EXPECT_FALSE(standList[1].blocked);
    EXPECT_TRUE(standList[0].blocked);
    EXPECT_TRUE(standList[2].blocked);
    EXPECT_FALSE(standList[3].blocked);
    EXPECT_FALSE(standList[0].taken);

    // A4 has no neighbours listed, so marking it taken affects no other stand.
    standList[3].markTaken();
    EXPECT_TRUE(standList[3].taken);
    EXPECT_FALSE(standList[3].blocked);
}

TEST_F(ParkStateStandTest, StandIsFoundByItsExactIdFirstMatchFirst)
{
    standList = {stand("A1", 20.0), stand("a2", 20.0), stand("A2", 20.0), stand("A2", 30.0)};
    // Index 1 differs in case and index 3 is a later duplicate, which leaves 2. A mere prefix such
    // as "A" gives the end of the list.
    EXPECT_EQ(gf_findStandById("A2") - standList.begin(), 2);
    EXPECT_EQ(gf_findStandById("A"), standList.end());
}

TEST_F(ParkStateStandTest, StandKeepsItsRadiusInNauticalMiles)
{
    const Stand s("B7", {option(1)}, 52.0, 4.0, 1.5, 1852.0, true, true, false);
    EXPECT_DOUBLE_EQ(s.radius, 1852.0 * 0.0005399568034557236);
    // A new stand has number 0 until one is assigned, so neighbours can be linked after that and
    // not before.
    EXPECT_EQ(s.number, 0);
    EXPECT_TRUE(s.adjacent.empty());
    EXPECT_GE(s.adjacent.capacity(), 8u);
    EXPECT_TRUE(s.cargo);
    EXPECT_TRUE(s.ramp);
    EXPECT_FALSE(s.heli || s.manual || s.radius_change || s.cargo_change || s.suffixed || s.taken || s.occupied
                 || s.reserved || s.blocked);
}

TEST(ParkStateQualityTest, FactorsPackSoftHighAndRealLow)
{
    struct Case {
        std::int32_t real;
        std::int32_t soft;
    };
    // The cases with -1 matter most: a negative real factor must not spread its sign bits into the
    // upper half, where the soft factor lives.
    for (const Case c : {Case{64, 12}, Case{-1, -1}, Case{0, 100}, Case{-1, 20}, Case{45, -1}}) {
        const std::int64_t packed = gf_packQualityFactors(c.real, c.soft);
        EXPECT_EQ(gf_qualityReal(packed), c.real);
        EXPECT_EQ(gf_qualitySoft(packed), c.soft);
    }
    // Two factors of -1 set all 64 bits, which reads as -1. For 64 and 12 the value is 12 *
    // 4294967296 + 64 = 51539607616.
    EXPECT_EQ(gf_packQualityFactors(-1, -1), -1);
    EXPECT_EQ(gf_packQualityFactors(64, 12), (std::int64_t{12} << 32) | 64);
}

} // namespace
} // namespace twk
