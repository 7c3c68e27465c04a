// Loading the park airport: the parking file found through the lookup and
// read with its learned file, the stands numbered with their neighbours,
// the quality factors, soft learning and the parking share, the user's and
// the reserved stand, the parking band and the traffic receiver's reference
// elevation; the files that cannot be used, and stands that cannot be.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <set>
#include <thread>

#include "airports/parkairport_fixture.h"
#include "airports/parkload.h"
#include "foundation/exceptions.h"

namespace twk {
namespace {

using namespace testing;

// Each test of this class, and of the classes derived from it, starts with EHAM as the park
// airport. The code shows up in the text of a load that finds no file ("EHAM not found") and in
// the park airport list.
class ParkLoadTest : public ParkAirportTest {
protected:
    void SetUp() override
    {
        ParkAirportTest::SetUp();
        choose("EHAM");
    }
};

TEST_F(ParkLoadTest, ParkingFileLoadsIntoNumberedStandsAndTheBand)
{
    // Neither the altitude nor the airport name is passed here: parkingFile() writes those itself,
    // which is where -11 and "Schiphol" below come from. standRow(3) gives the stands S1 to S3.
    writeFile(stockFile(), parkingFile(parameter("publisher", "stock") + parameter("RT_traffic_week", "12")
                                           + parameter("Qf_real", "50") + parameter("Qf_soft", "20"),
                                       standRow(3)));
    // Called only to empty the log, so that the search further down sees the lines of this load
    // and nothing from the set-up.
    takeLog();
    EXPECT_EQ(gf_loadParkAirport(), "");

    EXPECT_EQ(standIds(), (std::vector<std::string>{"S1", "S2", "S3"}));
    // Stand numbers start at 1 and follow the order of the list, so a stand's index is its number
    // minus 1. The neighbour lists hold these numbers, not indices.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(standList[static_cast<std::size_t>(i)].number, i + 1);
    EXPECT_TRUE(parkAirportLoaded);
    EXPECT_EQ(parkAirportFilePath, stockFile());
    EXPECT_EQ(parkAirportName, "Schiphol");
    EXPECT_EQ(parkAirportPublisher, "stock");
    EXPECT_EQ(parkAirportAltitude, -11);
    EXPECT_DOUBLE_EQ(parkAirportElevation, -11.0);
    // Without a learned file the packed factors are those the file states in Qf_real and Qf_soft.
    // The band then shows the real one alone, "50", although the soft one is 20; once a learned
    // file is read it shows both, as "32/ 0".
    EXPECT_EQ(gf_qualityReal(qualityFactors), 50);
    EXPECT_EQ(gf_qualitySoft(qualityFactors), 20);
    EXPECT_EQ(learnedUpdates, 0);
    EXPECT_FALSE(parkingParametersChanged);
    // What the parking band shows.
    EXPECT_TRUE(mainWindow.parkFileOk);
    EXPECT_EQ(mainWindow.parkAirportName.get(), "Schiphol");
    EXPECT_EQ(mainWindow.parkFilePublisher.get(), "stock");
    EXPECT_EQ(mainWindow.parkQualityText.get(), "50");
    EXPECT_FALSE(mainWindow.parkFileHandmade);
    EXPECT_EQ(mainWindow.standCount, 3);
    // The traffic receiver normalises altitudes against the airport's.
    EXPECT_EQ(trafficReceiver.referenceElevation.load(), std::optional<double>(-11.0));

    // The lines are compared with their indent of ten spaces and their padded names, so the column
    // layout of the log is part of what is tested. The 30% is the share taken when there is no
    // learned file.
    const std::string log = takeLog();
    for (const std::string& line :
         {fmt::format("Airport file read from \"{}\" for Schiphol\n", stockFile().string()),
          std::string(10, ' ') + "publisher               : stock\n",
          std::string(10, ' ') + "altitude                : -11 ft\n",
          std::string(10, ' ') + "num_parkpos             : 3\n",
          std::string(10, ' ') + "quality factor          : 50\n",
          std::string(10, ' ') + "RT traffic week         : 12\n",
          std::string(10, ' ') + "parking_percentage      : 30%\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
}

struct LoadFailure {
    const char* name;
    // The word "stands" is a marker and not file text: the test puts a complete file with an empty
    // stand list in its place. That text is built at run time, and a const char* into such a
    // temporary string would dangle.
    const char* fileText; // empty: no file at all
    // A text that ends in ": " is compared as a beginning only, and something must follow it; any
    // other text must match in full.
    const char* expected; // {} receives the file's path
};

class ParkLoadFailure : public ParkLoadTest, public ::testing::WithParamInterface<LoadFailure> {};

TEST_P(ParkLoadFailure, GivesTheTextToShowAndLeavesTheAirportUnloaded)
{
    const LoadFailure& c = GetParam();
    const std::string text = c.fileText;
    if (!text.empty())
        writeFile(stockFile(), text == "stands" ? parkingFile("", "") : text);
    // Both values are set to what a failed load must not leave behind. With the mark already false
    // and the count already 0, the checks at the end would pass even if the load never touched
    // them.
    mainWindow.parkFileOk = true;
    learnedUpdates = 4;
    const std::string result = gf_loadParkAirport();
    // The format string comes from the table, so fmt cannot check it at compile time and needs
    // fmt::runtime. "EHAM not found" and "no stands found" have no {} and simply ignore the path.
    const std::string expected = fmt::format(fmt::runtime(c.expected), stockFile().string());
    // The XML library's description of the fault follows its text.
    if (expected.ends_with(": "))
        EXPECT_TRUE(result.starts_with(expected) && result.size() > expected.size()) << result;
    else
        EXPECT_EQ(result, expected);
    EXPECT_FALSE(mainWindow.parkFileOk);
    EXPECT_EQ(learnedUpdates, 0);
}

// The cases go from no file at all to a file that reads well but holds no stand. A header that is
// present but lists only an author is refused with the same text as a missing one.
INSTANTIATE_TEST_SUITE_P(
    Files, ParkLoadFailure,
    ::testing::Values(
        LoadFailure{"none", "", "EHAM not found"},
        LoadFailure{"broken", "<?xml version=\"1.0\"?><meta><info", "{} found, but could not be loaded: "},
        LoadFailure{"no_meta", "<?xml version=\"1.0\"?><parameters/><parkpositions/>",
                    "{} found but refused to load, copyright problem"},
        LoadFailure{"incomplete_meta",
                    "<?xml version=\"1.0\"?><meta><info name=\"author\" value=\"a\"/></meta><parameters>"
                    "<parameter name=\"altitude\" value=\"1\"/></parameters><parkpositions/>",
                    "{} found but refused to load, copyright problem"},
        LoadFailure{"no_stands", "stands", "no stands found"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParkLoadTest, FileWithoutMetaHeaderIsRefusedWithTheCheckersWarning)
{
    // Altitude and two stands are there, so the missing header is the only thing that can stop
    // this load. The stands must not reach standList even though they could be read.
    writeFile(stockFile(), "<?xml version=\"1.0\"?><parameters>" + parameter("altitude", "1")
                               + "</parameters><parkpositions>" + standRow(2) + "</parkpositions>");
    takeLog();
    EXPECT_EQ(gf_loadParkAirport(), stockFile().string() + " found but refused to load, copyright problem");
    EXPECT_NE(takeLog().find("===> meta data incorrect?"), std::string::npos);
    EXPECT_FALSE(parkAirportLoaded);
    EXPECT_TRUE(standList.empty());
}

TEST_F(ParkLoadTest, MissingAltitudeAndRepeatedStandIdAreTheUsersErrors)
{
    writeFile(stockFile(), "<?xml version=\"1.0\"?>\n" + metaHeader() + "<parameters>"
                               + parameter("airport_name", "Schiphol") + "</parameters><parkpositions>"
                               + standRow(2) + "</parkpositions>");
    // Mistakes in the contents of the file are thrown as UserErrorException with their number in
    // front, where an unusable file gives a returned text. The ADD_FAILURE is reached only when
    // nothing was thrown.
    try {
        gf_loadParkAirport();
        ADD_FAILURE() << "no error 65";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "65: Parameter altitude not found");
    }
    EXPECT_FALSE(mainWindow.parkFileOk);

    // The two stands lie at different latitudes, so it is the id alone that makes them a
    // repetition. The whole load is given up; the first A1 is not kept as a loaded airport.
    writeFile(stockFile(), parkingFile("", parkpos("A1", 52.3, 4.75) + parkpos("A1", 52.31, 4.75)));
    try {
        gf_loadParkAirport();
        ADD_FAILURE() << "no error 94";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "94: Parking position A1 appears more than once?");
    }
    EXPECT_FALSE(parkAirportLoaded);
}

TEST_F(ParkLoadTest, ReadingWithoutParkAirportIsRefused)
{
    // Takes back the choice of EHAM made in SetUp. The file is good and has a stand, so the
    // refusal can only come from the missing park airport, and it comes as a returned text, not as
    // an exception.
    gf_setParkAirportCode({}, {});
    writeFile(stockFile(), parkingFile("", standRow(1)));
    int64_t factors = 0;
    EXPECT_EQ(gf_readApf(stockFile(), factors), "gf_readApf, no park airport set");
    EXPECT_TRUE(standList.empty());
}

// Two stands of radius 20 m: 40 m against 1.1 times their distance.
struct NeighbourCase {
    const char* name;
    double metresApart;
    bool adjacent;
};

class StandNeighbours : public ParkLoadTest, public ::testing::WithParamInterface<NeighbourCase> {};

TEST_P(StandNeighbours, AreStandsWhoseWidenedCirclesOverlap)
{
    const NeighbourCase& c = GetParam();
    const LatLon a{52.30, 4.75};
    // gf_destinationPoint takes the distance in feet, hence the division: 36 m becomes about 118.1
    // ft. FAR lies a hundredth of a degree of latitude from A, more than a kilometre, and must
    // stay without neighbours in both cases.
    const LatLon b = gf_destinationPoint(a, 0.0, c.metresApart / 0.3048);
    writeFile(stockFile(), parkingFile("", parkpos("A", a.lat, a.lon) + parkpos("B", b.lat, b.lon)
                                               + parkpos("FAR", 52.31, 4.75)));
    ASSERT_EQ(gf_loadParkAirport(), "");
    const std::vector<int32_t> expected = c.adjacent ? std::vector<int32_t>{2} : std::vector<int32_t>{};
    EXPECT_EQ(standList[0].adjacent, expected);
    EXPECT_EQ(standList[1].adjacent, c.adjacent ? std::vector<int32_t>{1} : std::vector<int32_t>{});
    EXPECT_TRUE(standList[2].adjacent.empty());
}

// The two distances lie on either side of the limit of 40 / 1.1, about 36.4 m: 1.1 x 36 = 39.6 is
// below 40 and makes neighbours, 1.1 x 37 = 40.7 does not.
INSTANTIATE_TEST_SUITE_P(Distances, StandNeighbours,
                         ::testing::Values(NeighbourCase{"m36", 36.0, true}, NeighbourCase{"m37", 37.0, false}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParkLoadTest, NeighboursComeInOrderAndBothWays)
{
    // Five stands 30 m apart in a row: each touches the next one.
    std::string stands;
    // With a radius of 20 m, 30 m apart gives 33 against 40 and the stands touch; the next but one
    // is 60 m away, 66 against 40, and does not. So the end stands have one neighbour and the
    // middle one has two, listed in ascending order.
    for (int i = 0; i < 5; ++i) {
        const LatLon at = gf_destinationPoint({52.30, 4.75}, 0.0, i * 30.0 / 0.3048);
        stands += parkpos(fmt::format("R{}", i + 1), at.lat, at.lon);
    }
    writeFile(stockFile(), parkingFile("", stands));
    ASSERT_EQ(gf_loadParkAirport(), "");
    EXPECT_EQ(standList[0].adjacent, (std::vector<int32_t>{2}));
    EXPECT_EQ(standList[2].adjacent, (std::vector<int32_t>{2, 4}));
    EXPECT_EQ(standList[4].adjacent, (std::vector<int32_t>{4}));
}

// The neighbours are those of the test over every pair of stands, however
// the stands lie and whatever their sizes: also across the antimeridian and
// next to a pole, where a degree of longitude is short.
TEST_F(ParkLoadTest, NeighboursAreThoseOfEveryPairMeasured)
{
    // The first corner is the plain case. From the second, longitudes run past 180 degrees. At the
    // third, a degree of longitude is only about 29 m, and shorter still further north; the added
    // latitude stays below 0.01, so no stand passes the pole.
    const LatLon corners[] = {{52.30, 4.75}, {-33.95, 179.995}, {89.985, -10.0}};
    for (const LatLon& corner : corners) {
        SCOPED_TRACE(fmt::format("{} {}", corner.lat, corner.lon));
        std::vector<Stand> stands;
        // The seed is set anew for each corner, so every run gives the same layouts and a failure
        // can be repeated.
        std::uint32_t seed = 12345;
        // A linear congruential generator: the unsigned product wraps at 2 to the power 32 by
        // rule, the shift keeps the upper 24 bits, and dividing by 2 to the power 24 gives a value
        // from 0 up to but not including 1.
        const auto next = [&seed] {
            seed = seed * 1664525u + 1013904223u;
            return static_cast<double>(seed >> 8) / static_cast<double>(1u << 24);
        };
        for (int i = 0; i < 300; ++i) {
            // A few stands far larger than the others, as a helipad field or a
            // cargo apron may be; the rest packed close.
            const double radius = i % 50 == 0 ? 150.0 : 10.0 + 30.0 * next();
            // The spread is 0.01 degree of latitude, about 1.1 km. In longitude it is 0.01 degree
            // too, but 20 degrees near the pole, where 0.01 degree would put all the stands on
            // practically one line.
            const double lat = corner.lat + 0.01 * next();
            double lon = corner.lon + (corner.lat > 89.0 ? 20.0 : 0.01) * next();
            // A stand past the antimeridian gets its longitude in the usual range: 180.003 becomes
            // -179.997. Its neighbours on the other side then differ by almost 360 degrees in
            // number while lying metres away.
            if (lon > 180.0)
                lon -= 360.0;
            stands.emplace_back(fmt::format("P{}", i), std::vector<StandOption>{}, lat, lon, 0.0, radius, false,
                                false, false);
        }
        lf_numberStands(stands);
        std::size_t pairs = 0;
        // The expected lists come from measuring every stand against every other, 300 x 299
        // distances per corner. The inner loop runs in order of number, so the comparison also
        // demands ascending lists. It holds only while no stand reaches the limit of 256
        // neighbours, which matters if the layout is ever made denser.
        for (const Stand& p : stands) {
            std::vector<int32_t> expected;
            for (const Stand& q : stands)
                if (q.number != p.number && p.radius + q.radius > 1.1 * gf_distanceNm(p.position(), q.position()))
                    expected.push_back(q.number);
            EXPECT_EQ(p.adjacent, expected) << p.id;
            pairs += expected.size();
        }
        // Keeps the comparison from passing on empty lists alone. Each pair is counted twice, once
        // from either side.
        EXPECT_GT(pairs, 300u) << "the layout has neighbours to find";
    }
}

// A stand whose numbers cannot be used is left out, and the numbers and
// neighbours of the others are those of the stands that stay.
TEST_F(ParkLoadTest, StandWithoutUsableNumbersIsLeftOutAndNoNeighbourPointsNowhere)
{
    const LatLon a{52.30, 4.75};
    // A, B and C stand 20 m apart in a row: 22 against 40 makes A and B as well as B and C
    // neighbours, while A and C, 40 m apart, give 44 and are not.
    const LatLon b = gf_destinationPoint(a, 0.0, 20.0 / 0.3048);
    const LatLon c = gf_destinationPoint(a, 0.0, 40.0 / 0.3048);
    const std::string nanLat = "<parkpos id=\"X1\" latitude=\"nan\" longitude=\"4.75\" radius=\"20\"/>";
    const std::string infRadius = fmt::format("<parkpos id=\"X2\" latitude=\"{:.6f}\" longitude=\"{:.6f}\" "
                                              "radius=\"inf\"/>",
                                              b.lat, b.lon);
    const std::string nanHeading = fmt::format("<parkpos id=\"X3\" latitude=\"{:.6f}\" longitude=\"{:.6f}\" "
                                               "heading=\"nan\" radius=\"20\"/>",
                                               b.lat, b.lon);
    // The unusable stands come between A and B, and X2 and X3 lie exactly on B. Were the numbers
    // given out before they are dropped, B would be 5 instead of 2, and A and C could list
    // neighbours that no longer exist.
    writeFile(stockFile(), parkingFile("", parkpos("A", a.lat, a.lon) + nanLat + infRadius + nanHeading
                                               + parkpos("B", b.lat, b.lon) + parkpos("C", c.lat, c.lon)));
    takeLog();
    ASSERT_EQ(gf_loadParkAirport(), "");

    EXPECT_EQ(standIds(), (std::vector<std::string>{"A", "B", "C"}));
    const std::string log = takeLog();
    for (const char* id : {"X1", "X2", "X3"})
        EXPECT_NE(log.find(fmt::format("===> stand {} of \"{}\" has no usable position, heading or radius, left out",
                                       id, stockFile().string())),
                  std::string::npos)
            << id << "\n"
            << log;
    EXPECT_NE(log.find("num_parkpos             : 3"), std::string::npos);
    EXPECT_EQ(mainWindow.standCount, 3);
    std::set<int32_t> numbers;
    for (const Stand& stand : standList) {
        numbers.insert(stand.number);
        for (const int32_t neighbour : stand.adjacent) {
            // Looks up each neighbour by its number, as a user of the list would. The ASSERT has
            // to come before the iterator is used, since a number without a stand gives end(). The
            // neighbour must list this stand in return.
            const auto other = gf_findStandByNumber(neighbour);
            ASSERT_NE(other, standList.end()) << stand.id << " -> " << neighbour;
            EXPECT_NE(std::find(other->adjacent.begin(), other->adjacent.end(), stand.number), other->adjacent.end());
        }
    }
    EXPECT_EQ(numbers, (std::set<int32_t>{1, 2, 3}));
    EXPECT_EQ(standList[0].adjacent, (std::vector<int32_t>{2}));
    EXPECT_EQ(standList[1].adjacent, (std::vector<int32_t>{1, 3}));
}

TEST_F(ParkLoadTest, HandmadeStandsWithoutUsableNumbersAreLeftOutToo)
{
    writeFile(stockFile(), parkingFile("", standRow(2)));
    // With handmade set to true the stands of the learned file take the place of those in the
    // parking file, so S1 and S2 are gone. H2 has an infinite longitude and is dropped by the same
    // rule as in a parking file.
    writeFile(learnedFile(), "<?xml version=\"1.0\"?>\n" + metaHeader() + "<parameters>"
                                 + parameter("airport_name", "Schiphol") + parameter("handmade", "true")
                                 + "</parameters><parkpositions>" + parkpos("H1", 52.3, 4.75)
                                 + "<parkpos id=\"H2\" latitude=\"52.3\" longitude=\"-inf\" radius=\"10\"/>"
                                 + "</parkpositions>");
    ASSERT_EQ(gf_loadParkAirport(), "");
    EXPECT_EQ(standIds(), (std::vector<std::string>{"H1"}));
    EXPECT_TRUE(handmade);
}

// A parkpos of one stand whose numbers lie outside what a stand can have is
// left out like one that holds no number; the edges themselves are kept.
struct RangeCase {
    const char* name;
    // Everything but the id, which the test adds as "X" because the expected warning names it.
    const char* attributes; // of a parkpos beside stand A
    bool kept;
};

class StandNumbersInRange : public ParkLoadTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(StandNumbersInRange, OrTheStandIsLeftOutWithAWarning)
{
    const RangeCase& c = GetParam();
    // Stand A is always usable. It keeps the list from ending up empty when X is left out, which
    // would bring in the separate failure for a file without stands.
    writeFile(stockFile(), parkingFile("", parkpos("A", 52.30, 4.75) + "<parkpos id=\"X\" " + c.attributes + "/>"));
    takeLog();
    ASSERT_EQ(gf_loadParkAirport(), "");
    const std::vector<std::string> expected = c.kept ? std::vector<std::string>{"A", "X"}
                                                     : std::vector<std::string>{"A"};
    EXPECT_EQ(standIds(), expected);
    const std::string warning = fmt::format(
        "===> stand X of \"{}\" has no usable position, heading or radius, left out", stockFile().string());
    // Checks both directions: the warning must be there when X is dropped and must be absent when
    // X is kept.
    EXPECT_EQ(takeLog().find(warning) != std::string::npos, !c.kept);
    EXPECT_EQ(mainWindow.standCount, c.kept ? 2 : 1);
}

// The edges count as inside: latitude -90 is kept and -90.001 is not, headings of 360 and -360 are
// kept and -360.5 is not, a radius of 500 is kept and 500.1 is not. A stand with no radius at all
// is kept, but one with a negative radius is dropped.
INSTANTIATE_TEST_SUITE_P(
    Values, StandNumbersInRange,
    ::testing::Values(
        RangeCase{"latitude1000", R"(latitude="1000" longitude="4.75" radius="20")", false},
        RangeCase{"latitudeBelowTheSouthPole", R"(latitude="-90.001" longitude="4.75" radius="20")", false},
        RangeCase{"longitude181", R"(latitude="52.3" longitude="181" radius="20")", false},
        RangeCase{"heading1e308", R"(latitude="52.3" longitude="4.75" heading="1e308" radius="20")", false},
        RangeCase{"headingBeyondOneTurnBack", R"(latitude="52.3" longitude="4.75" heading="-360.5" radius="20")",
                  false},
        RangeCase{"radiusMinus5", R"(latitude="52.3" longitude="4.75" radius="-5")", false},
        RangeCase{"radius1e300", R"(latitude="52.3" longitude="4.75" radius="1e300")", false},
        RangeCase{"radiusWiderThanAnApron", R"(latitude="52.3" longitude="4.75" radius="500.1")", false},
        RangeCase{"thePoles", R"(latitude="-90" longitude="-180" radius="20")", true},
        RangeCase{"headingOfAFullTurn", R"(latitude="52.3" longitude="4.75" heading="360.0" radius="20")", true},
        RangeCase{"headingOfAFullTurnBack", R"(latitude="52.3" longitude="4.75" heading="-360" radius="20")", true},
        RangeCase{"noRadius", R"(latitude="52.3" longitude="4.75")", true},
        RangeCase{"radius500", R"(latitude="52.3" longitude="4.75" radius="500")", true}),
    [](const auto& info) { return std::string(info.param.name); });

// `count` stands with ids of their own, all on one spot.
std::string lf_standsOnOneSpot(int count)
{
    std::string text;
    // Only an estimate to save reallocations: an entry takes 62 characters plus the digits of its
    // index, and the string grows by itself when that is more.
    text.reserve(static_cast<std::size_t>(count) * 64);
    // The index in the id matters: a repeated id would end the load with error 94 before the
    // number of stands or their crowding could be tested.
    for (int i = 0; i < count; ++i)
        text += fmt::format(R"(<parkpos id="P{}" latitude="52.3" longitude="4.75" radius="20"/>)", i);
    return text;
}

// A file of 40,000 stands heaped on one spot once took minutes and
// gigabytes to number; no airport has that many, so the file is refused
// before its stands are read.
TEST_F(ParkLoadTest, FileOfMoreStandsThanAnyAirportIsRefused)
{
    writeFile(stockFile(), parkingFile("", lf_standsOnOneSpot(40000)));
    EXPECT_EQ(gf_loadParkAirport(), fmt::format("{} found but refused to load, 40000 parking positions, more than the "
                                                "10000 of any airport",
                                                stockFile().string()));
    EXPECT_TRUE(standList.empty());
    EXPECT_FALSE(parkAirportLoaded);
    EXPECT_FALSE(mainWindow.parkFileOk);
}

// The same stands as a handmade learned file: the overlay refuses them, and
// the parking file's own stands stay.
TEST_F(ParkLoadTest, HandmadeFileOfMoreStandsThanAnyAirportLeavesTheParkingFilesStands)
{
    writeFile(stockFile(), parkingFile("", standRow(2)));
    // One stand above the limit, in a learned file that would otherwise replace the stands. What
    // goes wrong while the learned file is read is logged and not returned, so the load as a whole
    // still succeeds with S1 and S2.
    writeFile(learnedFile(), "<?xml version=\"1.0\"?>\n" + metaHeader() + "<parameters>"
                                 + parameter("airport_name", "Schiphol") + parameter("handmade", "true")
                                 + "</parameters><parkpositions>" + lf_standsOnOneSpot(10001) + "</parkpositions>");
    takeLog();
    ASSERT_EQ(gf_loadParkAirport(), "");
    EXPECT_EQ(standIds(), (std::vector<std::string>{"S1", "S2"}));
    EXPECT_NE(takeLog().find("exception in lf_readLearned: 10001 parking positions, more than the 10000 of any "
                             "airport"),
              std::string::npos);
}

// A learned file adds no stand by hand beyond what an airport can hold.
TEST_F(ParkLoadTest, StandsAddedByHandStopAtTheMostAnAirportHolds)
{
    // One below the limit, so there is room for exactly one more stand: M1 makes it 10000 and M2
    // is turned away with a warning, while the load itself succeeds.
    writeFile(stockFile(), parkingFile("", lf_standsOnOneSpot(9999)));
    // These ids are not in the parking file; manual="true" is what lets a learned file that is not
    // handmade add them as new stands.
    const auto manual = [](const char* id) {
        return fmt::format(R"(<parkpos id="{}" latitude="52.31" longitude="4.75" radius="20" manual="true"/>)", id);
    };
    writeFile(learnedFile(), "<?xml version=\"1.0\"?>\n" + metaHeader() + "<parameters>"
                                 + parameter("airport_name", "Schiphol") + "</parameters><parkpositions>"
                                 + manual("M1") + manual("M2") + "</parkpositions>");
    takeLog();
    ASSERT_EQ(gf_loadParkAirport(), "");
    ASSERT_EQ(standList.size(), 10000u);
    EXPECT_EQ(standList.back().id, "M1");
    EXPECT_NE(takeLog().find(fmt::format("===> manually created standid M2 in {} is one more than the 10000 stands "
                                         "of any airport",
                                         learnedFile().string())),
              std::string::npos);
}

// Stands heaped on one spot are all next to each other: each keeps at most
// 256 of them, the same both ways, where the table once grew as the square
// of their number.
TEST_F(ParkLoadTest, StandsOnOneSpotHaveABoundedNumberOfNeighbours)
{
    // Goes straight to lf_numberStands without a file. Unlimited, each of the 10000 stands would
    // list the 9999 others, almost 100 million entries; with the limit there are at most 2.56
    // million.
    std::vector<Stand> stands;
    for (int i = 0; i < 10000; ++i)
        stands.emplace_back(fmt::format("P{}", i), std::vector<StandOption>{}, 52.30, 4.75, 0.0, 20.0, false, false,
                            false);
    takeLog();
    lf_numberStands(stands);
    std::size_t pairs = 0;
    for (const Stand& stand : stands) {
        ASSERT_LE(stand.adjacent.size(), mostNeighbours) << stand.id;
        pairs += stand.adjacent.size();
        for (const int32_t n : stand.adjacent) {
            // Number n sits at index n - 1 because lf_numberStands numbers the vector in its order
            // and removes nothing from it.
            const Stand& other = stands[static_cast<std::size_t>(n - 1)];
            ASSERT_NE(n, stand.number);
            // Every link must exist from both ends, so a stand that is full cannot just cut its
            // own list. The binary search also relies on the lists being in ascending order.
            ASSERT_TRUE(std::binary_search(other.adjacent.begin(), other.adjacent.end(), stand.number))
                << stand.id << " and " << other.id;
        }
    }
    // Guards against a limit that is kept by dropping far too much: 9000 x 256 is 2,304,000 links,
    // nine tenths of the most there could be. The rest is leeway for stands that find their
    // possible neighbours already full.
    EXPECT_GT(pairs, 9000u * mostNeighbours) << "the crowd is still next to each other";
    EXPECT_NE(takeLog().find(" stands with 256 neighbours or more, further neighbours not counted"),
              std::string::npos);
}

// ---- quality factors ---------------------------------------------------------------

StandOption lf_option(int32_t id, int32_t day, std::initializer_list<std::size_t> hours, bool soft = false)
{
    // The hours are indices of half-hours, used below from 0 to 47, and each sets one bit. The id
    // has to be other than 0 for the option to count as in use.
    StandOption o;
    o.id = id;
    o.day = day;
    o.soft = soft;
    for (const std::size_t h : hours)
        o.hours.set(h);
    return o;
}

TEST_F(ParkLoadTest, QualityFactorsRateWhatIsKnownOfTheStands)
{
    Stand known = stand("K", 20.0);
    // Both options are for day 3 and share half-hour 11. It counts once among the half-hours (10,
    // 11 and 12 make 3) but twice among the bits (2 + 2 = 4). Adding a stand that scores 0 halves
    // the 64 to 32 below.
    known.options = {lf_option(1, 3, {10, 11}), lf_option(2, 3, {11, 12})};
    // n 2, days 1, half-hours 3, bits 4: 10185.5 x 0.00625 = 63.66.
    EXPECT_EQ(gf_qualityFactors({known}), gf_packQualityFactors(64, 0));
    // A stand without options counts with 0.
    EXPECT_EQ(gf_qualityFactors({known, stand("E", 20.0)}), gf_packQualityFactors(32, 0));
    // Soft options go into the high half.
    Stand guessed = stand("G", 20.0);
    // The options fall on two days and share half-hour 5, which still counts once: half-hours are
    // told apart by their place in the day, not by the day. That gives 2 half-hours and 1 + 2 = 3
    // bits.
    guessed.options = {lf_option(1, 1, {5}, true), lf_option(2, 2, {5, 6}, true)};
    // n 2, days 2, half-hours 2, bits 3: 40 + 10000 + 200 + 25 + 6 = 10271 -> 64.19.
    EXPECT_EQ(gf_qualityFactors({guessed}), gf_packQualityFactors(0, 64));
    // Options not in use (id 0) score nothing, but the result is not "none".
    Stand unused = stand("U", 20.0);
    unused.options = {lf_option(0, 3, {10})};
    EXPECT_EQ(gf_qualityFactors({unused}), gf_packQualityFactors(0, 0));
    // No options at all, or no stands: none known.
    EXPECT_EQ(gf_qualityFactors({stand("E", 20.0)}), -1);
    EXPECT_EQ(gf_qualityFactors(std::vector<Stand>{}), -1);
    // -1 is not a packed pair but the mark for nothing known. Both getters pass it on as it is, so
    // a caller can tell it from a factor of 0.
    EXPECT_EQ(gf_qualityReal(-1), -1);
    EXPECT_EQ(gf_qualitySoft(-1), -1);
    // The counts are capped and the factor clamped to 100.
    Stand busy = stand("B", 20.0);
    // 300 options spread over days 1 to 7, each with all 48 half-hours set, or 14,400 bits.
    for (int32_t i = 1; i <= 300; ++i)
        busy.options.push_back(lf_option(i, 1 + i % 7, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17,
                                                         18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32,
                                                         33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47}));
    EXPECT_EQ(gf_qualityReal(gf_qualityFactors({busy})), 100);
}

TEST_F(ParkLoadTest, LearnedFileReplacesTheFilesQualityFactors)
{
    // The 90 stated here must not survive. K gets the same two options as the first stand of the
    // previous test and rates 64; S1 has none and rates 0, so the mean is 32.
    writeFile(stockFile(), parkingFile(parameter("Qf_real", "90"), parkpos("K", 52.3, 4.75) + standRow(1)));
    // The entry for K carries only its id and options; its position stays that of the parking
    // file.
    writeFile(learnedFile(), "<?xml version=\"1.0\"?>\n" + metaHeader() + "<parameters>"
                                 + parameter("airport_name", "Schiphol") + "</parameters><parkpositions>"
                                 + "<parkpos id=\"K\">" + opt("PH-ABC", 3, "10,11") + opt("PH-ABD", 3, "11,12")
                                 + "</parkpos></parkpositions>");
    takeLog();
    ASSERT_EQ(gf_loadParkAirport(), "");
    EXPECT_EQ(qualityFactors, gf_packQualityFactors(32, 0));
    EXPECT_EQ(mainWindow.parkQualityText.get(), "32/ 0");
    EXPECT_EQ(standList[0].options.size(), 2u);
    EXPECT_TRUE(standList[0].options[0].learned);
    const std::string log = takeLog();
    EXPECT_NE(log.find("quality factor          : 32/ 0"), std::string::npos) << log;
    EXPECT_EQ(log.find("parking_percentage      : 30%"), std::string::npos) << "the learned file sets the share";
}

// ---- soft learning and the parking share -------------------------------------------

struct SoftCase {
    const char* name;
    int stands;
    // An empty text leaves the parameter out of the file altogether, which is not the same as a
    // factor of 0.
    const char* qfReal; // empty: none in the file
    bool learnSoftOn;
    bool allowed;
    bool switchedOff;
};

class SoftLearning : public ParkLoadTest, public ::testing::WithParamInterface<SoftCase> {};

TEST_P(SoftLearning, IsLeftToAirportsWithLittleRealOccupancyKnown)
{
    const SoftCase& c = GetParam();
    LEARN_SOFT.value = c.learnSoftOn;
    const std::string qf = c.qfReal;
    writeFile(stockFile(), parkingFile(qf.empty() ? "" : parameter("Qf_real", qf), standRow(c.stands)));
    ASSERT_EQ(gf_loadParkAirport(), "");
    EXPECT_EQ(learnSoftAllowed, c.allowed);
    EXPECT_EQ(LEARN_SOFT.value, c.learnSoftOn && !c.switchedOff);
    // The flag follows an actual change of LEARN_SOFT, not the verdict: where it was off already,
    // soft learning is not allowed either, yet nothing is marked as changed.
    EXPECT_EQ(parkingParametersChanged, c.switchedOff) << "the learned file keeps the change";
}

// Soft learning is refused only when both bounds are reached, 20 stands and a real factor of 45,
// the bounds included. 19 stands with factor 50, or 25 stands with 44, still allow it, and so does
// a file that states no factor.
INSTANTIATE_TEST_SUITE_P(
    Airports, SoftLearning,
    ::testing::Values(SoftCase{"well_known", 25, "50", true, false, true},
                      SoftCase{"well_known_already_off", 25, "50", false, false, false},
                      SoftCase{"at_the_bounds", 20, "45", true, false, true},
                      SoftCase{"few_stands", 19, "50", true, true, false},
                      SoftCase{"little_known", 25, "44", true, true, false},
                      SoftCase{"nothing_known", 25, "", true, true, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ParkLoadTest, ParkingShareWithoutLearnedFileIsThirtyOrTheUsersOwn)
{
    writeFile(stockFile(), parkingFile("", standRow(2)));
    // A value left over from before, which the load has to replace with 30.
    parking_percentage.value = 77;
    ASSERT_EQ(gf_loadParkAirport(), "");
    EXPECT_EQ(parking_percentage.value, 30);

    // A share of 0 is a real choice of the user and must not be taken for "not set", which gave
    // the 30 above.
    CUSTOM_PARKING_PERCENTAGE.value = 0;
    takeLog();
    ASSERT_EQ(gf_loadParkAirport(), "");
    EXPECT_EQ(parking_percentage.value, 0);
    const std::string log = takeLog();
    EXPECT_NE(log.find("parking percentage overruled by CUSTOM_PARKING_PERCENTAGE\n"), std::string::npos) << log;
    EXPECT_NE(log.find("parking_percentage      : 0%"), std::string::npos) << log;
}

TEST_F(ParkLoadTest, FakeOptionsOnlyWithALearnedFile)
{
    PARK_FAKE.value = true;
    writeFile(stockFile(), parkingFile("", standRow(3)));
    ASSERT_EQ(gf_loadParkAirport(), "");
    for (const Stand& stand : standList)
        EXPECT_TRUE(stand.options.empty()) << stand.id;

    // The learned file lists no stands, so it brings no options of its own: whatever options are
    // counted afterwards were made up by the load. The three stands still come from the parking
    // file.
    writeFile(learnedFile(), "<?xml version=\"1.0\"?>\n" + metaHeader() + "<parameters>"
                                 + parameter("airport_name", "Schiphol") + parameter("PARK_FAKE", "true")
                                 + "</parameters><parkpositions/>");
    ASSERT_EQ(gf_loadParkAirport(), "");
    std::size_t fakes = 0;
    for (const Stand& stand : standList)
        fakes += stand.options.size();
    EXPECT_GT(fakes, 0u);
}

TEST_F(ParkLoadTest, HandmadeLearnedFileIsNamedAsTheFileRead)
{
    writeFile(stockFile(), parkingFile("", standRow(2)));
    // A handmade file changes what is named to the user, in the window and in the log, but not
    // parkAirportFilePath, which stays with the parking file.
    writeFile(learnedFile(), "<?xml version=\"1.0\"?>\n" + metaHeader() + "<parameters>"
                                 + parameter("airport_name", "Schiphol") + parameter("handmade", "true")
                                 + "</parameters><parkpositions>" + parkpos("H1", 52.3, 4.75)
                                 + "</parkpositions>");
    takeLog();
    ASSERT_EQ(gf_loadParkAirport(), "");
    EXPECT_TRUE(mainWindow.parkFileHandmade);
    const std::string log = takeLog();
    EXPECT_NE(log.find("A handmade airport file overruled the archived file!"), std::string::npos);
    EXPECT_NE(log.find(fmt::format("Airport file read from \"{}\" for Schiphol", learnedFile().string())),
              std::string::npos)
        << log;
    EXPECT_EQ(parkAirportFilePath, stockFile()) << "the base file is the one loaded";
}

// ---- the user's and the reserved stand ------------------------------------------------

TEST_F(ParkLoadTest, UserAtAStandOfANewAirportMakesItAParkAirport)
{
    writeFile(stockFile(), parkingFile("", parkpos("B13", 52.3013, 4.7572) + standRow(2)));
    writeFile(parkAirportsListPath, "EDDF\n");
    {
        // The lock guards the list and ends with its block, before the load, which itself changes
        // the list.
        const auto tables = gf_lockParkTables();
        parkAirportList = {{"EDDF", "", {50.03, 8.57}, 300.0}};
    }
    ASSERT_EQ(gf_loadParkAirport(), "");
    {
        const auto tables = gf_lockParkTables();
        ASSERT_EQ(parkAirportList.size(), 2u);
        EXPECT_EQ(parkAirportList.front().code, "EHAM");
        EXPECT_EQ(parkAirportList.front().stand, "B13");
    }
    // The new airport goes to the front of the list in memory but to the end of the file, where
    // the line that was there is kept. Its stand follows the code after a comma.
    EXPECT_EQ(readTextFile(parkAirportsListPath), "EDDF\nEHAM,B13\n");
    EXPECT_EQ(gf_parkAirportShown().reservedStand, "B13");
    EXPECT_TRUE(mainWindow.reservedStandFound);
}

TEST_F(ParkLoadTest, UserStandIsLeftAloneUntilTheSimulatorToldOnGround)
{
    // The only thing that keeps the load from adding EHAM with B13: the file has the same stand at
    // the same place as in the test before. Neither the list nor its file may come into being.
    userOnGroundKnown = false;
    writeFile(stockFile(), parkingFile("", parkpos("B13", 52.3013, 4.7572)));
    ASSERT_EQ(gf_loadParkAirport(), "");
    const auto tables = gf_lockParkTables();
    EXPECT_TRUE(parkAirportList.empty());
    EXPECT_FALSE(std::filesystem::exists(parkAirportsListPath));
}

struct ReservedCase {
    const char* name;
    const char* firstCode;
    const char* firstStand;
    const char* reserved;
    // The state of reservedStandFound before the load and, in the next field, after it.
    bool markBefore;
    bool markAfter;
};

class ReservedStand : public ParkLoadTest, public ::testing::WithParamInterface<ReservedCase> {};

TEST_P(ReservedStand, IsTheFirstParkAirportsStandWhenTheFileHasIt)
{
    const ReservedCase& c = GetParam();
    // Keeps the load from entering the user's own stand, so the list stays as the case sets it up.
    userOnGroundKnown = false;
    writeFile(stockFile(), parkingFile("", parkpos("A1", 52.31, 4.75) + parkpos("A2", 52.32, 4.75)));
    {
        const auto tables = gf_lockParkTables();
        parkAirportList = {{c.firstCode, c.firstStand, {52.3, 4.76}, 0.0}};
    }
    // A leftover id that has to be gone after the load in every case, also where no stand is
    // reserved.
    gf_setReservedStandId("OLD");
    mainWindow.reservedStandFound = c.markBefore;
    ASSERT_EQ(gf_loadParkAirport(), "");
    EXPECT_EQ(gf_parkAirportShown().reservedStand, c.reserved);
    EXPECT_EQ(mainWindow.reservedStandFound, c.markAfter);
}

// The mark is set only when the first airport is the loaded one and names a stand: true if the
// file has that stand, false if not. In the last two cases nothing was looked for, so it keeps its
// old value while the reserved id is emptied.
INSTANTIATE_TEST_SUITE_P(Lists, ReservedStand,
                         ::testing::Values(ReservedCase{"found", "EHAM", "A2", "A2", false, true},
                                           ReservedCase{"not_in_the_file", "EHAM", "Z9", "", true, false},
                                           ReservedCase{"no_stand", "EHAM", "", "", true, true},
                                           ReservedCase{"other_airport", "EDDF", "A2", "", true, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the simulator link's walks --------------------------------------------------------

// The stands reach standList whole: the simulator link's thread, which looks
// for the stand under the user while the main loop loads, sees no stands or
// all of them.
TEST_F(ParkLoadTest, SimulatorLinkNeverSeesStandsHalfLoaded)
{
    constexpr int count = 120;
    writeFile(stockFile(), parkingFile("", parkpos("B13", 52.3013, 4.7572) + standRow(count - 1)));
    userOnGroundKnown = false;
    // The counters are atomic because both threads use them. The link thread only counts what it
    // sees, and the checks follow after the join.
    std::atomic<bool> stop{false};
    std::atomic<int> walks{0};
    std::atomic<int> partial{0};
    std::atomic<int> strange{0};
    std::thread link([&] {
        while (!stop.load()) {
            {
                // Held over the size check and the whole walk, so that both see one state of the
                // list. It is released before the lookup by position.
                const auto tables = gf_lockParkTables();
                const std::size_t size = standList.size();
                // An empty list is allowed, since a walk may come before the first load is done;
                // any size other than 0 or 120 is a list half filled. A stand with number 0 has
                // not been numbered yet and counts as partial too.
                if (size != 0 && size != static_cast<std::size_t>(count))
                    ++partial;
                for (const Stand& stand : standList)
                    if (stand.number == 0)
                        ++partial;
            }
            // The position is exactly that of B13, so the answer is either that name or, with no
            // stands there yet, an empty one.
            const std::string name = gf_nearestStandName({52.3013, 4.7572});
            if (!name.empty() && name != "B13")
                ++strange;
            ++walks;
        }
    });
    // At least 30 loads, and more until the other thread has made 100 walks. Without the second
    // condition the loads could be over before that thread had properly started, and the test
    // would show nothing.
    for (int round = 0; round < 30 || walks.load() < 100; ++round)
        ASSERT_EQ(gf_loadParkAirport(), "");
    stop = true;
    link.join();
    EXPECT_EQ(partial.load(), 0);
    EXPECT_EQ(strange.load(), 0);
}

} // namespace
} // namespace twk
