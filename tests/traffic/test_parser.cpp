// The traffic line parser: every error code and drop rule, the ground
// normalisation and the values stored in the queued record.
#include "traffic/parser.h"
#include "traffic/rtlink.h"

#include "foundation/settings.h"
#include "foundation/timeutil.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace twk {
namespace {

// Serves as reference point for the range check and as the place of the park airport. The base
// line's position, 52.4 / 4.7, lies about 6 nm away: well inside the 40 nm range of SetUp, yet
// outside the ring between 4.9 and 5.1 nm where the ground gate closes.
const LatLon eham{52.308601, 4.76389};

// A real-world shaped line: 44 fields, airborne over the Dutch coast.
std::vector<std::string> baseFields()
{
    // Tests address these fields by zero-based index, so inserting or removing one shifts every
    // later index in the tables. The ones changed most are 1 hexid, 2 and 3 position, 4 altitude,
    // 8 ground speed, 9 callsign, 10 type, 11 registration, 14 timestamp, 15 and 17 source, 20
    // airspeed, 23 roll, 25 true heading, 28 emitter category and 43 checksum.
    return {"RTTFC", "4735617", "52.400000", "4.700000", "5000", "-800", "0", "185.0", "250.0", "KLM1007",
            "E190", "PH-EZA", "AMS", "FRA", "1719223200.50", "X2", "KL1007", "adsb_icao", "5025", "230",
            "262", "0.4", "0", "-2.5", "183.5", "185.0", "-780", "none", "A3", "1016.0", "5000", "5000",
            "185", "", "0.4", "-12.5", "240", "12", "15", "17", "1", "0", "0", "3141592653"};
}

// Puts a comma before each field but the first, so no trailing comma appears: {"a", "", "b"} gives
// "a,,b". No fields at all give an empty text, which the short-line test uses as an empty
// datagram.
std::string joinFields(const std::vector<std::string>& fields)
{
    std::string line;
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0)
            line += ',';
        line += fields[i];
    }
    return line;
}

// Replaces fields of the base line by index. at() throws for an index above 43, so a mistyped
// index cannot pass unnoticed; a replacement containing a comma would shift the fields behind it.
std::string lineWith(const std::map<std::size_t, std::string>& changes)
{
    std::vector<std::string> fields = baseFields();
    for (const auto& [index, text] : changes)
        fields.at(index) = text;
    return joinFields(fields);
}

class ParserTest : public ::testing::Test {
protected:
    // Runs before each test and is also called by hand inside loops, because one fixture then
    // handles many lines. It leaves lastErrorCode, collectCallsigns, previousDatagram,
    // datagramCount and rtLocal as they are; a test that depends on those sets them itself.
    void SetUp() override
    {
        {
            // Queue and accept flag are changed under one lock; the inner block releases it before
            // the remaining settings are made.
            std::lock_guard lock(trafficMutex);
            trafficQueue.clear();
            trafficAccepted = true;
        }
        tickCount = 500;
        lateralRangeNm = 40.0;
        receiver.referencePoint = eham;
        receiver.clearParkAirport();
    }
    void TearDown() override
    {
        // The queue and the flag are globals that outlive the fixture, so they are left empty and
        // closed for whichever test runs next.
        std::lock_guard lock(trafficMutex);
        trafficQueue.clear();
        trafficAccepted = false;
    }

    // Feeds one datagram as the receive loop does.
    LineOutcome feed(const std::string& text)
    {
        // The text is kept in a member so that it stays alive after feed returns, as long as the
        // receiver may still refer to its datagram. Calling onData directly skips deliver, so
        // feeding the same line twice parses it twice.
        storage = text;
        receiver.datagram = storage;
        receiver.onData();
        return receiver.lastOutcome;
    }

    std::size_t queued() const
    {
        std::lock_guard lock(trafficMutex);
        return trafficQueue.size();
    }

    // Copies the oldest record while the lock is held. The queue must not be empty, since front()
    // on an empty container is undefined; callers therefore first assert that the line was queued.
    TrafficRecord front() const
    {
        std::lock_guard lock(trafficMutex);
        return trafficQueue.front();
    }

    TrafficReceiver receiver;
    std::string storage;
};

// --- the table of lines ---------------------------------------------------------

struct LineCase {
    const char* name;
    // Zero-based field index to replacement text; an empty map leaves the base line as it is.
    std::map<std::size_t, std::string> changes;
    std::optional<double> parkElevation; // park airport at EHAM with this elevation
    LineOutcome outcome;
    // Compared only for rows that expect fieldError; the other rows leave it at 0.
    int code = 0;
    std::size_t keep = 0;    // only the first fields (0: all of them)
    const char* raw = nullptr; // this datagram in place of the line
};

// Besides single faults, the rows fix the order of the checks. The field count comes before any
// field is judged, a vehicle callsign wins over a bad hexid and timestamp, a bad timestamp wins
// over the FLARM drop, that drop wins over a bad position, and a bad true heading wins over a
// static hexid.
const std::vector<LineCase>& lineCases()
{
    // The two park airport rows move due north from EHAM: 52.390268 - 52.308601 = 0.081667
    // degrees, times 60 is 4.9 nm and passes, while 52.393601 gives 0.085 degrees or 5.1 nm and is
    // dropped. Latitude 53.5 is about 71 nm away, beyond the 40 nm range. The row cut to 29 fields
    // ends in "A3", which is then read as the checksum and fails with 749.
    static const std::vector<LineCase> cases = {
        {"plain airborne report", {}, {}, LineOutcome::queued},
        {"hexid with a letter first", {{1, "A4840D6"}}, {}, LineOutcome::fieldError, 640},
        {"hexid overflowing 32 bits", {{1, "4294967296"}}, {}, LineOutcome::fieldError, 640},
        {"negative hexid", {{1, "-4735617"}}, {}, LineOutcome::fieldError, 640},
        {"hexid 4840D6 parses as 4840", {{1, "4840D6"}}, {}, LineOutcome::staticHexid},
        {"hexid 10000 is a static id", {{1, "10000"}}, {}, LineOutcome::staticHexid},
        {"hexid 10001 passes", {{1, "10001"}}, {}, LineOutcome::queued},
        {"latitude not a number", {{2, "north"}}, {}, LineOutcome::fieldError, 742},
        {"latitude empty", {{2, ""}}, {}, LineOutcome::fieldError, 742},
        {"latitude with a leading blank", {{2, " 52.4"}}, {}, LineOutcome::fieldError, 742},
        {"latitude with a plus sign", {{2, "+52.4"}}, {}, LineOutcome::fieldError, 742},
        {"latitude NaN", {{2, "nan"}}, {}, LineOutcome::fieldError, 742},
        {"longitude infinite", {{3, "inf"}}, {}, LineOutcome::fieldError, 743},
        {"latitude above 90", {{2, "90.5"}}, {}, LineOutcome::fieldError, 744},
        {"longitude below -180", {{3, "-180.5"}}, {}, LineOutcome::fieldError, 744},
        {"position in the null box", {{2, "0.0005"}, {3, "0.01"}}, {}, LineOutcome::fieldError, 744},
        {"altitude not a number", {{4, "FL050"}}, {}, LineOutcome::fieldError, 641},
        {"vertical speed not a number", {{5, "up"}}, {}, LineOutcome::fieldError, 748},
        {"track not a number", {{7, "x"}}, {}, LineOutcome::fieldError, 648},
        {"empty track is 0", {{7, ""}}, {}, LineOutcome::queued},
        {"ground speed not a number", {{8, "fast"}}, {}, LineOutcome::fieldError, 747},
        {"timestamp not a number", {{14, "now"}}, {}, LineOutcome::fieldError, 741},
        {"TAS not a number", {{20, "n/a"}}, {}, LineOutcome::fieldError, 691},
        {"roll not a number on an airborne report", {{23, "left"}}, {}, LineOutcome::fieldError, 750},
        {"roll NaN on an airborne report", {{23, "nan"}}, {}, LineOutcome::fieldError, 750},
        {"true heading not a number", {{25, "west"}}, {}, LineOutcome::fieldError, 745},
        {"true heading above 360", {{25, "360.5"}}, {}, LineOutcome::fieldError, 746},
        {"true heading above 360 from mlat is not read", {{25, "360.5"}, {17, "mlat"}}, {}, LineOutcome::queued},
        {"checksum not a number", {{43, "abc"}}, {}, LineOutcome::fieldError, 749},
        {"13-character registration with source F", {{11, "PH-EZA-123456"}, {15, "F"}}, {},
         LineOutcome::noRegistrationFlarm},
        {"13-character registration, other source", {{11, "PH-EZA-123456"}}, {}, LineOutcome::queued},
        {"null registration with source F", {{11, "null"}, {15, "F"}}, {}, LineOutcome::noRegistrationFlarm},
        {"far beyond the range", {{2, "53.5"}}, {}, LineOutcome::outOfRange},
        {"emitter category B1", {{28, "B1"}}, {}, LineOutcome::category},
        {"emitter category B2", {{28, "B2"}}, {}, LineOutcome::category},
        {"emitter category B4", {{28, "B4"}}, {}, LineOutcome::category},
        {"emitter category C1", {{28, "C1"}}, {}, LineOutcome::category},
        {"emitter category C2", {{28, "C2"}}, {}, LineOutcome::category},
        {"A3 glider", {{10, "GLID"}}, {}, LineOutcome::category},
        {"A3 balloon", {{10, "BALL"}}, {}, LineOutcome::category},
        {"A3 ground vehicle type", {{10, "GRND"}}, {}, LineOutcome::category},
        {"A3 service type", {{10, "SERV"}}, {}, LineOutcome::category},
        {"A3 paraglider", {{10, "PARA"}}, {}, LineOutcome::category},
        {"A3 airship", {{10, "SHIP"}}, {}, LineOutcome::category},
        {"A3 type longer than 4", {{10, "B7878"}}, {}, LineOutcome::category},
        {"glider without emitter category passes", {{10, "GLID"}, {28, ""}}, {}, LineOutcome::queued},
        {"callsign TOW", {{9, "TOW 12"}}, {}, LineOutcome::towCallsign},
        {"callsign ERARMTR0", {{9, "ERARMTR0"}}, {}, LineOutcome::bannedCallsign},
        {"callsign with @ and a registration", {{9, "KL@1007"}}, {}, LineOutcome::queued},
        {"callsign with @ and no registration", {{9, "KL@1007"}, {11, "null"}}, {}, LineOutcome::noIdentity},
        {"neither callsign nor registration", {{9, "null"}, {11, "null"}}, {}, LineOutcome::noIdentity},
        {"on the ground without a park airport", {{4, "0"}, {8, "12"}}, {}, LineOutcome::groundGate},
        {"300 ft at 30 kt is on the ground", {{4, "300"}, {8, "30"}}, {}, LineOutcome::groundGate},
        {"300 ft at 120 kt stays airborne", {{4, "300"}, {8, "120"}}, {}, LineOutcome::queued},
        {"on the ground 4.9 nm from the park airport",
         {{2, "52.390268"}, {3, "4.763890"}, {4, "0"}, {8, "12"}}, -11.0, LineOutcome::queued},
        {"on the ground 5.1 nm from the park airport",
         {{2, "52.393601"}, {3, "4.763890"}, {4, "0"}, {8, "12"}}, -11.0, LineOutcome::groundGate},
        {"a vehicle report", {{9, "SCHIPHOL VEH"}}, {}, LineOutcome::vehicle},
        {"a vehicle report with faulty fields", {{9, "SCHIPHOL VEH"}, {1, "x"}, {14, "x"}}, {},
         LineOutcome::vehicle},
        // How RealTraffic's sources and message types shape a line.
        {"MLAT report without a true heading", {{17, "mlat"}, {25, "-1"}}, {}, LineOutcome::queued},
        {"MLAT report with an empty true heading", {{17, "mlat"}, {25, ""}}, {}, LineOutcome::queued},
        {"ADS-C report with an empty track", {{17, "adsc"}, {7, ""}, {25, ""}}, {}, LineOutcome::queued},
        {"ADS-B report with an empty true heading", {{25, ""}}, {}, LineOutcome::fieldError, 745},
        {"FLARM report with a registration", {{15, "F"}, {17, "flarm"}, {28, "A1"}, {10, "DG80"},
                                               {11, "D-KXYZ"}, {9, "FLR3F2A1"}},
         {}, LineOutcome::queued},
        {"FLARM report without a registration", {{15, "F"}, {17, "flarm"}, {28, "A1"}, {11, "null"}}, {},
         LineOutcome::noRegistrationFlarm},
        {"FLARM report: registration dropped before a faulty position", {{15, "F"}, {11, "null"}, {2, "x"}}, {},
         LineOutcome::noRegistrationFlarm},
        {"faulty timestamp comes before the FLARM drop", {{15, "F"}, {11, "null"}, {14, "x"}}, {},
         LineOutcome::fieldError, 741},
        {"faulty true heading comes before the static hexid", {{1, "9999"}, {25, "x"}}, {},
         LineOutcome::fieldError, 745},
        {"roll not read on a ground report", {{2, "52.31"}, {3, "4.76"}, {4, "0"}, {8, "12"}, {23, "x"}}, -11.0,
         LineOutcome::queued},
        // Lines with too few fields.
        {"empty datagram", {}, {}, LineOutcome::tooFewFields, 0, 0, ""},
        {"five fields", {}, {}, LineOutcome::tooFewFields, 0, 0, "RTTFC,4735010,52.3,4.7,3000"},
        {"28 fields", {}, {}, LineOutcome::tooFewFields, 0, 28},
        {"28 fields, the first ones faulty", {{1, "x"}, {14, "x"}}, {}, LineOutcome::tooFewFields, 0, 28},
        {"exactly 29 fields: the category is the last field", {}, {}, LineOutcome::fieldError, 749, 29},
    };
    return cases;
}

TEST_F(ParserTest, TableOfLines)
{
    for (const LineCase& c : lineCases()) {
        SCOPED_TRACE(c.name);
        // The rows share one fixture, so this empties the queue and removes the park airport that
        // an earlier row may have set.
        SetUp();
        if (c.parkElevation)
            receiver.setParkAirport(eham, *c.parkElevation);
        // SetUp does not clear the code; without this a code left by an earlier row could satisfy
        // the check below.
        receiver.lastErrorCode = 0;
        std::string line = lineWith(c.changes);
        // Shortens the line right behind the last kept field. The views point into line, so the
        // end of that field minus line.data() is the new length: for "a,b,c" and keep 2, "b"
        // starts at 2 and is 1 long, which leaves "a,b" without a trailing comma.
        if (c.keep > 0) {
            std::vector<std::string_view> cut;
            lf_splitFields(line, cut);
            const std::string_view last = cut.at(c.keep - 1);
            line.resize(static_cast<std::size_t>(last.data() + last.size() - line.data()));
        }
        // Compared with nullptr rather than checked for length, so that a row can also ask for an
        // empty datagram. It overrides both changes and keep.
        if (c.raw != nullptr)
            line = c.raw;
        const LineOutcome outcome = feed(line);
        // Compared as integers so that a failing row prints two plain numbers.
        EXPECT_EQ(static_cast<int>(outcome), static_cast<int>(c.outcome));
        if (c.outcome == LineOutcome::fieldError) {
            EXPECT_EQ(receiver.lastErrorCode, c.code);
        }
        // Every outcome other than queued must leave the queue empty, which also catches a record
        // that was stored before a later check refused the line.
        EXPECT_EQ(queued(), c.outcome == LineOutcome::queued ? 1u : 0u);
    }
}

TEST_F(ParserTest, ShortLinesAreDroppedBeforeAnyFieldIsRead)
{
    std::vector<std::string> fields = baseFields();
    // The fields kept here hold valid values, so the count alone causes the drop. 28 is the
    // largest count refused; the table's row with 29 fields gets past this check.
    for (std::size_t count : {0u, 1u, 5u, 15u, 28u}) {
        SCOPED_TRACE(count);
        std::vector<std::string> cut(fields.begin(), fields.begin() + static_cast<std::ptrdiff_t>(count));
        EXPECT_EQ(feed(joinFields(cut)), LineOutcome::tooFewFields);
    }
    // 28 fields followed by a trailing comma are still 28 fields.
    std::vector<std::string> cut(fields.begin(), fields.begin() + 28);
    EXPECT_EQ(feed(joinFields(cut) + ","), LineOutcome::tooFewFields);
    EXPECT_EQ(queued(), 0u);
}

TEST_F(ParserTest, SplitKeepsEmptyFieldsAndNoTrailingOne)
{
    std::vector<std::string_view> fields;
    // A comma ends a field rather than starting a new one, hence three fields and not four; the
    // empty one between the two commas is kept, since dropping it would shift the indexes behind
    // it.
    lf_splitFields("a,,b,", fields);
    ASSERT_EQ(fields.size(), 3u);
    EXPECT_EQ(fields[1], "");
    EXPECT_EQ(fields[2], "b");
    // The same vector is passed again, so the empty result also shows that the fields of the
    // previous call are discarded.
    lf_splitFields("", fields);
    EXPECT_TRUE(fields.empty());
    lf_splitFields("single", fields);
    EXPECT_EQ(fields.size(), 1u);
}

TEST_F(ParserTest, QueuedRecordCarriesTheLine)
{
    // Differs from the 500 of SetUp, so the due tick below, 1234 + 3000 = 4234, proves that the
    // counter is read when the line is handled.
    tickCount = 1234;
    ASSERT_EQ(feed(lineWith({})), LineOutcome::queued);
    const TrafficRecord r = front();
    EXPECT_EQ(r.hexid, 4735617u);
    EXPECT_EQ(r.callsign, "KLM1007");
    EXPECT_EQ(r.type, "E190");
    EXPECT_EQ(r.registration, "PH-EZA");
    EXPECT_EQ(r.origin, "AMS");
    EXPECT_EQ(r.destination, "FRA");
    // The parser leaves these two texts empty even for a full line.
    EXPECT_TRUE(r.operatorCode.empty());
    EXPECT_TRUE(r.callsignPre.empty());
    EXPECT_DOUBLE_EQ(r.lat, 52.4);
    EXPECT_DOUBLE_EQ(r.lon, 4.7);
    EXPECT_DOUBLE_EQ(r.altitude, 5000.0);
    EXPECT_DOUBLE_EQ(r.groundSpeed, 250.0);
    EXPECT_DOUBLE_EQ(r.track, 185.0);
    EXPECT_DOUBLE_EQ(r.verticalSpeed, -800.0);
    EXPECT_DOUBLE_EQ(r.trueAirspeed, 262.0);
    EXPECT_DOUBLE_EQ(r.timestamp, 1719223200.5);
    // Above 2147483647, the largest signed 32-bit value, so a signed conversion would fail here.
    EXPECT_EQ(r.checksum, 3141592653u);
    EXPECT_EQ(r.dueTick, 1234 + 3000);
    EXPECT_EQ(r.airborne, 1);
    EXPECT_EQ(r.stationary, 0);
    EXPECT_EQ(r.headingKnown, 1);
    ASSERT_TRUE(r.trueHeading);
    // The line carries degrees and the record radians: 185 degrees is about 3.229.
    EXPECT_NEAR(*r.trueHeading, 185.0 * 0.017453292519943295, 1e-12);
    ASSERT_TRUE(r.roll);
    // The sign is turned round as well: field 23 holds -2.5 degrees and the record +2.5 degrees,
    // about 0.0436 radians.
    EXPECT_NEAR(*r.roll, 2.5 * 0.017453292519943295, 1e-12);
}

TEST_F(ParserTest, MillisecondTimestampsBecomeSeconds)
{
    // 1719223200512.5 divided by 1000 is 1719223200.5125. Doubles of this size lie about 2.4e-7
    // apart, so a tolerance of 1e-6 is nearly as tight as the type allows.
    ASSERT_EQ(feed(lineWith({{14, "1719223200512.5"}})), LineOutcome::queued);
    EXPECT_NEAR(front().timestamp, 1719223200.5125, 1e-6);
    // The shared latest timestamp must hold the converted seconds too, not the raw milliseconds.
    EXPECT_NEAR(latestTrafficTimestamp.load(), 1719223200.5125, 1e-6);
}

TEST_F(ParserTest, NullTextsBecomeEmpty)
{
    for (const char* type : {"null", "0", "ZZZZ"}) {
        // front() returns the oldest record, so the queue has to be emptied or each pass would
        // look at the first type again.
        SetUp();
        // The emitter category is still A3 here, so this also shows that an emptied type does not
        // trigger the category drop.
        ASSERT_EQ(feed(lineWith({{10, type}, {12, "null"}, {13, "null"}})), LineOutcome::queued) << type;
        EXPECT_TRUE(front().type.empty()) << type;
        EXPECT_TRUE(front().origin.empty());
        EXPECT_TRUE(front().destination.empty());
    }
}

TEST_F(ParserTest, CallsignWithAtSignIsEmptied)
{
    // The line survives because the base registration still identifies the aircraft; the table has
    // the same callsign with a null registration, which ends as noIdentity.
    ASSERT_EQ(feed(lineWith({{9, "KL@1007"}})), LineOutcome::queued);
    EXPECT_TRUE(front().callsign.empty());
}

TEST_F(ParserTest, RangeIsInclusive)
{
    const LatLon target{52.4, 4.7};
    // The range is set to the computed distance itself, so the line passes only if the limit
    // counts as inside. One millionth of a mile less must then drop the same line.
    lateralRangeNm = gf_distanceNm(eham, target);
    EXPECT_EQ(feed(lineWith({})), LineOutcome::queued);
    lateralRangeNm = gf_distanceNm(eham, target) - 1e-6;
    EXPECT_EQ(feed(lineWith({})), LineOutcome::outOfRange);
}

TEST_F(ParserTest, PositionNextToTheNullBoxIsAccepted)
{
    // Moves the reference point to the tested position; from EHAM the line would be dropped as out
    // of range.
    receiver.referencePoint = LatLon{0.0, 0.0};
    // The table refuses the same latitude with longitude +0.01 as error 744. That -0.01 passes
    // shows the box is not symmetric about zero longitude.
    EXPECT_EQ(feed(lineWith({{2, "0.0005"}, {3, "-0.01"}})), LineOutcome::queued);
}

struct GroundCase {
    double altitude;
    double speed;
    // Has to hold a value in each row, because the test dereferences it without asking.
    std::optional<double> elevation;
    // The altitude expected in the record; 0 also stands for "on the ground" in the checks on
    // airborne and roll.
    double expected;
};

TEST_F(ParserTest, GroundNormalisation)
{
    // In the remarks d is altitude minus park elevation, for example 140 - 100 = 40 ft. The
    // allowed speed shrinks as d grows: 100 kt still counts as ground at d = 40, whereas at d =
    // 110 a speed of 40 kt does and 50 kt does not.
    const std::vector<GroundCase> cases = {
        {140, 100, 100.0, 0},   // d = 40
        {180, 70, 100.0, 0},    // d = 80
        {210, 40, 100.0, 0},    // d = 110
        {210, 50, 100.0, 210},  // d = 110 but too fast
        {90, 150, 100.0, 0},    // below the elevation
        {-50, 150, 100.0, 0},   // negative
        {15000, 30, 100.0, 0},  // slow at any altitude
        {13999, 200, 100.0, 13999},
    };
    for (const GroundCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.altitude << " ft " << c.speed << " kt");
        SetUp();
        // The park airport is put at the line's own position, so the distance is zero and the
        // ground gate lets the grounded rows through to the queue.
        receiver.setParkAirport({52.4, 4.7}, *c.elevation);
        ASSERT_EQ(feed(lineWith({{4, std::to_string(c.altitude)}, {8, std::to_string(c.speed)}})),
                  LineOutcome::queued);
        const TrafficRecord r = front();
        EXPECT_DOUBLE_EQ(r.altitude, c.expected);
        EXPECT_EQ(r.airborne, c.expected != 0.0 ? 1 : 0);
        // The base line carries a roll of -2.5, so its absence comes from the ground rule and not
        // from the input.
        if (c.expected == 0.0) {
            EXPECT_FALSE(r.roll) << "no roll on the ground";
        }
    }
}

TEST_F(ParserTest, TrueHeadingZeroGivesFullCircleAndTrack360)
{
    ASSERT_EQ(feed(lineWith({{25, "0"}, {7, ""}})), LineOutcome::queued);
    const TrafficRecord r = front();
    ASSERT_TRUE(r.trueHeading);
    // A heading of 0 is stored as 2 pi rather than 0.
    EXPECT_DOUBLE_EQ(*r.trueHeading, 6.283185307179586);
    // The empty track does not stay at 0 either; it comes out as 360 degrees, in line with the
    // stored heading.
    EXPECT_NEAR(r.track, 360.0, 1e-9);
}

TEST_F(ParserTest, NegativeOrForeignHeadingsAreAbsent)
{
    // A heading of -1 counts as not reported: the line is still queued, but without a heading and
    // with headingKnown at 0.
    ASSERT_EQ(feed(lineWith({{25, "-1"}})), LineOutcome::queued);
    EXPECT_FALSE(front().trueHeading);
    EXPECT_EQ(front().headingKnown, 0);
    // Empties the queue, so that front() below is the mlat record and not the previous one.
    SetUp();
    // 90 would be a valid heading; it is left out because of the source in field 17.
    ASSERT_EQ(feed(lineWith({{17, "mlat"}, {25, "90"}})), LineOutcome::queued);
    EXPECT_FALSE(front().trueHeading);
}

TEST_F(ParserTest, RollRules)
{
    struct RollCase {
        const char* field;
        std::optional<double> roll;
    };
    // 12.5 becomes -12.5 degrees, while -1 and 0 give no roll. Negative values as such are valid,
    // as the base line's -2.5 shows, so -1 is a special value.
    for (const RollCase& c : {RollCase{"12.5", -12.5 * 0.017453292519943295}, RollCase{"-1", std::nullopt},
                              RollCase{"0", std::nullopt}}) {
        SCOPED_TRACE(c.field);
        SetUp();
        ASSERT_EQ(feed(lineWith({{23, c.field}})), LineOutcome::queued);
        // Asserted before the dereference below, which is undefined on an empty optional.
        ASSERT_EQ(front().roll.has_value(), c.roll.has_value());
        if (c.roll) {
            EXPECT_NEAR(*front().roll, *c.roll, 1e-12);
        }
    }
    EXPECT_NEAR(-12.5 * 0.017453292519943295, -0.218, 1e-3);
}

TEST_F(ParserTest, DefaultAirspeedByAltitude)
{
    // The pair 20000 and 20001 shows that the upper limit of the 350 kt step is inclusive; the
    // other pairs sample the lower steps.
    const std::vector<std::pair<double, double>> cases = {
        {2000, 180}, {3000, 220}, {5000, 220}, {10000, 250}, {20000, 350}, {20001, 430}};
    for (const auto& [altitude, tas] : cases) {
        SCOPED_TRACE(altitude);
        SetUp();
        // -1 in field 20 means no airspeed was reported and brings in the default; the ground
        // speed stays at 250 kt, so each of these reports remains airborne.
        ASSERT_EQ(feed(lineWith({{4, std::to_string(altitude)}, {20, "-1"}})), LineOutcome::queued);
        EXPECT_DOUBLE_EQ(front().trueAirspeed, tas);
    }
}

TEST_F(ParserTest, NotAcceptedIsParsedButNotQueued)
{
    gf_setTrafficAccepted(false);
    // The outcome is notAccepted rather than an error, so the line did go through the field checks
    // before being held back.
    EXPECT_EQ(feed(lineWith({})), LineOutcome::notAccepted);
    EXPECT_EQ(queued(), 0u);
}

TEST_F(ParserTest, NothingIsQueuedWhileTheRealTrafficLinkIsLost)
{
    ASSERT_EQ(feed(lineWith({})), LineOutcome::queued);
    gf_setTrafficLinkLost(true);
    EXPECT_EQ(queued(), 0u) << "what the lost link fed is dropped";
    EXPECT_EQ(feed(lineWith({})), LineOutcome::notAccepted);
    EXPECT_EQ(queued(), 0u);
    // Neither SetUp nor TearDown touches the link state, so it has to be restored here for later
    // tests as well as for the check below.
    gf_setTrafficLinkLost(false);
    EXPECT_EQ(feed(lineWith({})), LineOutcome::queued);
    EXPECT_EQ(queued(), 1u);
}

TEST_F(ParserTest, CollectsRawCallsignsInRange)
{
    receiver.collectCallsigns = true;
    feed(lineWith({{9, "TOW 12"}}));          // dropped later, still collected
    feed(lineWith({{9, "KL@1007"}}));         // '@' is never collected
    feed(lineWith({{9, "null"}}));
    feed(lineWith({{9, "FAR1"}, {2, "54"}})); // out of range
    feed(lineWith({{9, "KLM1007"}}));
    receiver.collectCallsigns = false;
    feed(lineWith({{9, "LATE1"}}));
    // Taking the set also empties it, which the second call below confirms. "TOW 12" appears in it
    // although the parser drops that line, so callsigns are gathered after the range check and
    // before the callsign rules.
    const std::set<std::string> seen = receiver.takeSeenCallsigns();
    EXPECT_EQ(seen, (std::set<std::string>{"KLM1007", "TOW 12"}));
    EXPECT_TRUE(receiver.takeSeenCallsigns().empty());
}

TEST_F(ParserTest, DatagramEndsAtItsFirstZeroByte)
{
    const std::string line = lineWith({});
    // The zero byte is added as a one-character string, because a literal containing it would end
    // there when converted to std::string.
    std::string withZero = line + std::string(1, '\0') + "garbage,after,zero";
    rtLocal = true;
    // The full size is passed, including the text behind the zero byte, so the cut must happen
    // inside deliver.
    receiver.deliver(withZero.data(), withZero.size());
    EXPECT_EQ(receiver.datagram.size(), line.size());
    EXPECT_EQ(receiver.lastOutcome, LineOutcome::queued);
    rtLocal = false;
}

TEST_F(ParserTest, RepeatedDatagramsFromAnotherPcPassOnce)
{
    const std::string line = lineWith({});
    rtLocal = false;
    // Ensures that the first delivery cannot be taken for a repeat.
    receiver.previousDatagram.clear();
    receiver.deliver(line.data(), line.size());
    receiver.deliver(line.data(), line.size());
    EXPECT_EQ(queued(), 1u);
    // Both datagrams count as received although just one was parsed; the counter therefore
    // measures traffic on the port, not accepted lines.
    EXPECT_EQ(receiver.datagramCount.load(), 2u);

    SetUp();
    // With RealTraffic on this PC the repeat filter is off, so two identical datagrams give two
    // records.
    rtLocal = true;
    receiver.deliver(line.data(), line.size());
    receiver.deliver(line.data(), line.size());
    EXPECT_EQ(queued(), 2u);
    rtLocal = false;
}

} // namespace
} // namespace twk
