// The user aircraft's data, title and model.
#include "simlink_fixture.h"

#include "refdata/dbase.h"
#include "foundation/geometry.h"
#include "simlink/userstand.h"
#include "foundation/timeutil.h"

namespace twk::test {
namespace {

// Fixes altitude, year and day so that tests differ only in the position and in what they set
// afterwards. Day 1 is 1 January, as days of the year count from one.
UserAircraftData at(double lat, double lon)
{
    UserAircraftData d;
    d.latitude = lat;
    d.longitude = lon;
    d.altitude = 120.0;
    d.zuluYear = 2025;
    d.zuluDayOfYear = 1;
    return d;
}

// 10.5 nm north of a point, along its meridian (1 nm = 1 minute of arc).
constexpr double tenAndAHalfNmInDegrees = 10.5 / 60.0;

// The distance is measured from the previous answer, not from the first: 9.9 nm passes and the
// next 10.5 nm restarts the run. The first answer is thousands of miles from (0, 0) and must not
// count as a jump.
TEST_F(SimLinkTest, FirstAnswerIsNoTeleportButAJumpOfTenAndAHalfMilesIs)
{
    LogCapture log;
    lf_onUserData(1, at(52.0, 4.0)); // from (0, 0): the first answer
    EXPECT_TRUE(exits.empty());
    lf_onUserData(1, at(52.0 + 9.9 / 60.0, 4.0));
    EXPECT_TRUE(exits.empty());
    lf_onUserData(1, at(52.0 + 9.9 / 60.0 + tenAndAHalfNmInDegrees, 4.0));
    ASSERT_EQ(exits.size(), 1u);
    // The restart is asked for through the exit hook with the number 45, so the test can inspect
    // it and go on.
    EXPECT_EQ(exits[0], std::make_pair(ExitReason::RESTART, 45));
    EXPECT_TRUE(log.contains("Teleport"));
}

TEST_F(SimLinkTest, RestartMakesTheNextAnswerAFirstOneAgain)
{
    lf_onUserData(1, at(52.0, 4.0));
    gf_resetSimLink();
    // Without the reset this move across the Atlantic would be taken for a teleport and fill
    // exits.
    lf_onUserData(1, at(40.0, -70.0));
    EXPECT_TRUE(exits.empty());
}

TEST_F(SimLinkTest, UserDataIsStoredWithAltitudeAtLeastZero)
{
    UserAircraftData d = at(52.0, 4.0);
    // Below sea level is stored as 0, so -12 becomes 0.0, while the other fields pass through
    // unchanged.
    d.altitude = -12.0;
    d.groundVelocity = 17.0;
    lf_onUserData(7, d);
    const UserAircraftData stored = gf_userAircraftSnapshot();
    EXPECT_EQ(stored.altitude, 0.0);
    EXPECT_EQ(stored.groundVelocity, 17.0);
    EXPECT_EQ(userObjectId, 7u);
    EXPECT_EQ(lastUserPosition, (LatLon{52.0, 4.0}));
}

TEST_F(SimLinkTest, StandUnderTheUserFollowsEveryAnswer)
{
    // The park airport has one stand, G3 at (52.0, 4.0); the nearest stand is
    // one within 55 m.
    const UserStandServices saved = gf_userStandServices();
    // The limit is 55 m in nautical miles: 55 / 1852 = 0.0296976. An empty string means no stand
    // is near. Only the lookup is needed here, so the second service, which hands a stand to the
    // airports, is null.
    gf_setUserStandServices({[](const LatLon& position) {
                                 return gf_distanceNm(position, LatLon{52.0, 4.0}) <= 0.029697624190064796
                                            ? std::string("G3")
                                            : std::string();
                             },
                             nullptr});
    // At 52 degrees north 0.0001 degrees of longitude is about 7 m, well within the limit; the
    // 0.0002 below is about 14 m, and 0.01 degrees of latitude about 1.1 km.
    lf_onUserData(1, at(52.0, 4.0001));
    EXPECT_EQ(userStand, "G3");
    EXPECT_EQ(gf_userStandName(), "G3"); // the copy other threads read
    EXPECT_EQ(mainWindow.userStandText.get(), "G3");
    // Taken after the first answer so that the checks below count only later repaints: none while
    // the stand stays the same, one when it is left.
    const int repaintsAtStand = repaints;
    lf_onUserData(1, at(52.0, 4.0002)); // same stand: no repaint
    EXPECT_EQ(repaints, repaintsAtStand);
    lf_onUserData(1, at(52.01, 4.0)); // rolled away
    EXPECT_TRUE(userStand.empty());
    EXPECT_TRUE(gf_userStandName().empty());
    EXPECT_TRUE(mainWindow.userStandText.get().empty());
    EXPECT_EQ(repaints, repaintsAtStand + 1);
    // The checks above are all EXPECTs, so a failed one still gets here. An ASSERT would return
    // early and leave the test's lookup installed for later tests.
    gf_setUserStandServices(saved);
}

// The park airport the stand tests set up: its stands and its park airports
// list, reached by the link through the stand services as the airports
// give them (the nearest stand within 55 m; the first entry of the list
// takes the stand when it is the park airport). Put back when a test ends.
struct TestStand {
    std::string id;
    LatLon position;
};
struct TestParkAirport {
    std::string code;
    std::string stand;
};
// The stand services are static functions with no object to refer to, so the data they work on has
// to be at namespace scope.
inline std::string parkAirportCode;
inline std::vector<TestStand> standList;
inline std::vector<TestParkAirport> parkAirportList;

class ParkStateGuard {
public:
    // The services in use are saved in the initialiser, before the body installs its own; the
    // other way round the guard would put back its own functions.
    ParkStateGuard() : saved_(gf_userStandServices())
    {
        parkAirportCode = "EHAM";
        standList = {{"G3", {52.0, 4.0}}};
        parkAirportList.clear();
        gf_setUserStandServices({&nearest, &keep});
    }
    // Runs on any way out of the test, a failed ASSERT included, so neither the services nor the
    // lists leak into the next one.
    ~ParkStateGuard()
    {
        gf_setUserStandServices(saved_);
        parkAirportCode.clear();
        standList.clear();
        parkAirportList.clear();
    }

private:
    // Gives the first stand in list order that lies within 55 m. The tests keep their stands about
    // 680 m apart, so at most one fits and the order does not matter.
    static std::string nearest(const LatLon& position)
    {
        for (const TestStand& stand : standList)
            if (gf_distanceNm(position, stand.position) <= 0.029697624190064796)
                return stand.id;
        return {};
    }
    // Looks only at the front entry; an empty list or another airport at the front leaves
    // everything as it was. An empty id would be stored like any other, so the link has to hold it
    // back when no stand is under the user.
    static void keep(const std::string& standId)
    {
        if (parkAirportList.empty() || parkAirportList.front().code != parkAirportCode)
            return;
        parkAirportList.front().stand = standId;
    }

    UserStandServices saved_;
};

// Since the entry starts out with B1, an expected B1 means that the refresh was held back.
struct RefreshCase {
    const char* name;
    bool onGroundKnown;
    double groundSpeed;     // knots, of the last user-data answer
    double longitude;       // 4.0001 stands on G3
    const char* firstEntry; // code of the park airports list's first entry
    const char* expected;   // that entry's stand afterwards
};

class StandRefreshTest : public SimLinkTest, public ::testing::WithParamInterface<RefreshCase> {};

// The stand under the parked user goes to the park airport's entry; the
// entry starts out with stand B1.
TEST_P(StandRefreshTest, StandUnderAParkedUserGoesToTheFirstEntry)
{
    const RefreshCase& c = GetParam();
    ParkStateGuard park;
    // The second entry is there to show that nothing behind the front is touched, even when the
    // front belongs to another airport.
    parkAirportList = {{c.firstEntry, "B1"}, {"EDDF", "V101"}};
    UserAircraftData user = at(52.0, c.longitude);
    user.groundVelocity = c.groundSpeed;
    lf_onUserData(1, user);
    // Set directly after the position is in, so that each case can choose it without an on-ground
    // answer, which would also raise the second tick.
    userOnGroundKnown = c.onGroundKnown;

    // Stores the stand only when the ground state is known, the user is slow enough, a stand was
    // found by the last answer and the front entry is the park airport. Each case below that
    // expects B1 breaks just one of these.
    lf_refreshUserStand();
    EXPECT_EQ(parkAirportList.front().stand, c.expected);
    EXPECT_EQ(parkAirportList.back().stand, "V101");
}

// The two rolling cases bracket the speed limit: 2.0 knots still counts as parked, 2.5 does not.
// Longitude 4.01 is about 680 m east of G3, far outside the 55 m.
INSTANTIATE_TEST_SUITE_P(
    Cases, StandRefreshTest,
    ::testing::Values(RefreshCase{"Parked", true, 0.0, 4.0001, "EHAM", "G3"},
                      RefreshCase{"RollingAtTwoKnots", true, 2.0, 4.0001, "EHAM", "G3"},
                      RefreshCase{"Taxiing", true, 2.5, 4.0001, "EHAM", "B1"},
                      RefreshCase{"OnGroundNotYetKnown", false, 0.0, 4.0001, "EHAM", "B1"},
                      RefreshCase{"FirstEntryAnotherAirport", true, 0.0, 4.0001, "EDDF", "B1"},
                      RefreshCase{"NoStandUnderTheUser", true, 0.0, 4.01, "EHAM", "B1"}),
    [](const ::testing::TestParamInfo<RefreshCase>& info) { return std::string(info.param.name); });

// The thread's end and a flight load both refresh it.
TEST_F(SimLinkTest, ThreadEndAndFlightLoadRefreshTheUserStand)
{
    ParkStateGuard park;
    // A second stand lets the flight load be told apart from the thread's end: the entry can only
    // become G5 through a second refresh.
    standList.push_back({"G5", {52.0, 4.01}});
    parkAirportList = {{"EHAM", "B1"}};
    lf_onUserData(1, at(52.0, 4.0001));
    userOnGroundKnown = true;

    // A session that never took a step still refreshes the stand when it finishes.
    SimClientSession().finish();
    EXPECT_EQ(parkAirportList.front().stand, "G3");

    lf_onUserData(1, at(52.0, 4.0101));
    // The smallest message the dispatcher needs: dwID selects the event branch and uEventID the
    // flight load. It is handed over directly, so no simulator is involved.
    SIMCONNECT_RECV_EVENT loaded{};
    loaded.dwSize = sizeof loaded;
    loaded.dwID = SIMCONNECT_RECV_ID_EVENT;
    loaded.uEventID = EVT_FLIGHT_LOADED;
    lf_dispatchProc(&loaded, sizeof loaded, nullptr);
    EXPECT_EQ(parkAirportList.front().stand, "G5");
}

// The day is that of the year, counted from 1, and the seconds are those since midnight.
struct ZuluCase {
    std::int64_t year, day, seconds, expected;
};

class ZuluTest : public ::testing::TestWithParam<ZuluCase> {};

TEST_P(ZuluTest, ZuluDateToUnixTime)
{
    const ZuluCase& c = GetParam();
    EXPECT_EQ(gf_zuluToUnixTime(c.year, c.day, c.seconds), c.expected);
}

// Day 60 shows the leap rule: 31 + 29 = 60 makes it 29 February in 2024 and 2000, but 31 + 28 = 59
// makes it 1 March in 2100. The last second of 2024 is one less than the value for the start of
// 2025.
INSTANTIATE_TEST_SUITE_P(Dates, ZuluTest,
                         ::testing::Values(ZuluCase{1970, 1, 0, 0},
                                           ZuluCase{2025, 1, 0, 1735689600},      // 2025-01-01
                                           ZuluCase{2024, 60, 0, 1709164800},     // 2024-02-29
                                           ZuluCase{2024, 366, 86399, 1735689599}, // last second of 2024
                                           ZuluCase{2000, 60, 43200, 951825600},  // 2000-02-29 12:00, a leap century
                                           ZuluCase{2100, 60, 0, 4107542400}));   // 2100-03-01, no leap day

TEST_F(SimLinkTest, SimulatorTimeComesWithTheUserData)
{
    UserAircraftData d = at(52.0, 4.0);
    d.zuluYear = 2024;
    d.zuluDayOfYear = 60;
    d.zuluTime = 3600;
    rtProfessional = false;
    lf_onUserData(1, d);
    EXPECT_EQ(simUnixTime, 0); // only the professional level sends it
    rtProfessional = true;
    lf_onUserData(1, d);
    // Put back before the check, so the flag does not stay set for other tests whatever the
    // outcome.
    rtProfessional = false;
    // Day 60 of 2024 starts at 1709164800, and the 3600 seconds of zulu time are added to it.
    EXPECT_EQ(simUnixTime, 1709164800 + 3600);
}

TEST_F(SimLinkTest, OnGroundBeforeThePositionOnlyTicks)
{
    // Later counts are relative to this value, so the test does not depend on the counter starting
    // from zero.
    const std::uint64_t before = secondAnswers;
    lf_onUserOnGround(1);
    EXPECT_TRUE(secondTick);
    EXPECT_EQ(secondAnswers, before + 1);
    EXPECT_FALSE(userOnGroundKnown);

    // Lowered by hand so that the next check proves the second answer raised it again.
    secondTick = false;
    lf_onUserData(1, at(52.0, 4.0));
    lf_onUserOnGround(1);
    EXPECT_TRUE(secondTick);
    EXPECT_TRUE(userOnGroundKnown);
    EXPECT_TRUE(userOnGround);
    lf_onUserOnGround(0);
    EXPECT_FALSE(userOnGround);
    // All three on-ground answers count, also the first, whose ground state was dropped for want
    // of a position.
    EXPECT_EQ(secondAnswers, before + 3);
}

// A position is unknown only while both coordinates lie in a small box starting at (0, 0), its far
// corner (0.0009, 0.05) included. One coordinate outside is enough to be known, and a latitude
// just below zero already is.
TEST_F(SimLinkTest, PositionKnownBounds)
{
    EXPECT_FALSE(gf_isPositionKnown(0.0, 0.0));
    EXPECT_FALSE(gf_isPositionKnown(0.0009, 0.05));
    EXPECT_TRUE(gf_isPositionKnown(0.00091, 0.0));
    EXPECT_TRUE(gf_isPositionKnown(0.0, 0.051));
    EXPECT_TRUE(gf_isPositionKnown(-0.0001, 0.0));
}

// The full sixty letters are sent both times although only 48 are kept, so the second title must
// be recognised as unchanged despite being longer than the stored one.
TEST_F(SimLinkTest, LongTitleIsCutTo48AndAnUnchangedTitleLogsNothing)
{
    LogCapture log;
    const std::string sixty(60, 'x');
    lf_onUserTitle(sixty);
    EXPECT_EQ(userTitle, std::string(48, 'x'));
    EXPECT_EQ(mainWindow.userTitleText.get(), std::string(48, 'x'));
    const std::string first = log.text();
    EXPECT_NE(first.find("SimConnect: User aircraft title: " + std::string(48, 'x')), std::string::npos);
    lf_onUserTitle(sixty);
    EXPECT_EQ(log.text(), first);
}

TEST_F(SimLinkTest, EmptyTitleIsOnlyLogged)
{
    LogCapture log;
    lf_onUserTitle("");
    EXPECT_TRUE(userTitle.empty());
    EXPECT_TRUE(log.contains("! title of your ac is empty?"));
}

TEST_F(SimLinkTest, CutTitleNeverSplitsAUtf8Character)
{
    // 46 letters, then "é" (2 bytes) and "€" (3 bytes): the cut at 48 bytes
    // would fall inside the euro sign.
    const std::string title = std::string(46, 'a') + "\xC3\xA9" + "\xE2\x82\xAC" + "tail";
    lf_onUserTitle(title);
    // 46 letters and the two bytes of the accented letter make exactly 48, so that letter stays
    // whole and the euro sign is dropped whole.
    EXPECT_EQ(userTitle, std::string(46, 'a') + "\xC3\xA9");
    // Here the two-byte letter starts at the 48th byte. A plain cut would keep half of it, so the
    // result goes back to 47 bytes; text within the limit is returned unchanged.
    EXPECT_EQ(gf_cutUtf8(std::string(47, 'a') + "\xC3\xA9", 48), std::string(47, 'a'));
    EXPECT_EQ(gf_cutUtf8("short", 48), "short");
}

// --- Model ---------------------------------------------------------------

class UserModelTest : public SimLinkTest {
protected:
    void SetUp() override
    {
        SimLinkTest::SetUp();
        // All the reference tables are saved, also those not filled below, because the derived
        // fixture calls gf_readDbase after this. A table added to the database reader needs its
        // own pair of lines here and in TearDown.
        savedSpans = halfSpans;
        savedMax = maxHalfSpan;
        savedCategories = categoryTypes;
        savedAverages = categoryAverageHalfSpans;
        savedKnown = knownTypes;
        savedGroups = similarTypeGroups;
        savedAirlines = icaoAirlines;
        savedPublishers = publisherTable;
        savedRecords = dbaseRecords;
        // Half spans are in nautical miles: 0.0193 * 1852 is about 35.7 m. maxHalfSpan has to
        // equal the largest entry, the A388's, as the tests of unknown spans rely on it.
        halfSpans = {{"A320", 0.0193}, {"A319", 0.0193}, {"B737", 0.0194}, {"B738", 0.0194},
                     {"CRJ7", 0.0126}, {"E190", 0.0154}, {"A388", 0.0431}};
        maxHalfSpan = 0.0431;
        categoryTypes = {};
        categoryTypes[static_cast<std::size_t>(AircraftCategory::Large)] = {"A320", "A319", "B737", "B738", "E190"};
        categoryTypes[static_cast<std::size_t>(AircraftCategory::Heavy)] = {"A388"};
        // With zero averages a type without its own entry gets no span from its category, which
        // leaves the unknown-span path reachable.
        categoryAverageHalfSpans = {};
    }
    void TearDown() override
    {
        // The saved tables go back before the base fixture is taken down, in the reverse order of
        // SetUp.
        halfSpans = savedSpans;
        maxHalfSpan = savedMax;
        categoryTypes = savedCategories;
        categoryAverageHalfSpans = savedAverages;
        knownTypes = savedKnown;
        similarTypeGroups = savedGroups;
        icaoAirlines = savedAirlines;
        publisherTable = savedPublishers;
        dbaseRecords = savedRecords;
        SimLinkTest::TearDown();
    }

    // The reference tables as the test found them, put back after it.
    std::map<std::string, double> savedSpans;
    double savedMax = 0.0;
    std::array<std::set<std::string>, aircraftCategoryCount> savedCategories;
    std::array<double, aircraftCategoryCount> savedAverages{};
    std::set<std::string> savedKnown;
    std::vector<std::vector<std::string>> savedGroups;
    std::set<std::string> savedAirlines;
    std::vector<std::vector<std::string>> savedPublishers;
    std::unordered_map<std::string, DbaseRecord> savedRecords;
};

TEST_F(UserModelTest, KnownModelLogsSpanInMetresAndCategory)
{
    LogCapture log;
    lf_onUserModel("A320");
    EXPECT_DOUBLE_EQ(userHalfSpan, 0.0193);
    EXPECT_TRUE(mainWindow.userSpanKnown);
    EXPECT_EQ(userCategory, AircraftCategory::Large);
    // 0.0193 nm is 35.74 m, logged with one decimal; the category comes from the Large list, not
    // from the span.
    EXPECT_TRUE(log.contains("          SimConnect: User aircraft model: A320, half wing span: 35.7 meter, "
                             "category: Large"));
}

TEST_F(UserModelTest, ModelFromTheAtcText)
{
    // The type is the four characters just before ".0.text", here B738.
    lf_onUserModel("TT:ATCCOM.AC_MODEL_B738.0.text");
    EXPECT_DOUBLE_EQ(userHalfSpan, 0.0194);
    EXPECT_TRUE(mainWindow.userSpanKnown);
}

TEST_F(UserModelTest, ShortTextBeforeTheMarkerIsAnUnknownModel)
{
    // Only two characters stand before the marker, so stepping back four would leave the string.
    // The text has to end as an unknown model with the largest span, not as an exception.
    EXPECT_NO_THROW(lf_onUserModel("B7.0.text"));
    EXPECT_FALSE(mainWindow.userSpanKnown);
    EXPECT_DOUBLE_EQ(userHalfSpan, maxHalfSpan);
    EXPECT_TRUE(messageShown("User aircraft wing span unknown, max is taken instead, please report in my Forum!"));
}

TEST_F(UserModelTest, Dg737TitleNamesTheVariant)
{
    // The title must be in place before the model arrives: "737" alone is no key of halfSpans, and
    // the variant is read from the title.
    userTitle = "PMDG DG 737-700 KLM";
    lf_onUserModel("737");
    EXPECT_DOUBLE_EQ(userHalfSpan, 0.0194);
    EXPECT_TRUE(mainWindow.userSpanKnown);
}

// A half span equal to the maximum is treated as not known, even though the A388 has an entry. The
// category is looked up separately and stays Heavy, while the log line leaves the span out.
TEST_F(UserModelTest, LargestTypeTakesTheUnknownSpanPath)
{
    LogCapture log;
    lf_onUserModel("A388");
    EXPECT_FALSE(mainWindow.userSpanKnown);
    EXPECT_DOUBLE_EQ(userHalfSpan, 0.0431);
    EXPECT_TRUE(messageShown("User aircraft wing span unknown, max is taken instead, please report in my Forum!"));
    EXPECT_TRUE(log.contains("SimConnect: User aircraft model: A388, category: Heavy"));
}

TEST_F(UserModelTest, AerosoftTitleDeducesTheModel)
{
    LogCapture log;
    // The model text matches no type as a whole, so the type is taken from the title set here, and
    // the log says that it was deduced.
    userTitle = "Aerosoft A319 CFM";
    lf_onUserModel("Aerosoft_A319_Professional");
    EXPECT_TRUE(mainWindow.userSpanKnown);
    EXPECT_DOUBLE_EQ(userHalfSpan, 0.0193);
    EXPECT_TRUE(log.contains("SimConnect: User aircraft model deduced from title: A319, half wing span:"));
}

// An empty model does not end up with the maximum: it takes the CRJ7's 0.0126 and replaces the
// title shown in the window, and a message tells the user.
TEST_F(UserModelTest, EmptyModelTakesTheCrj7)
{
    lf_onUserModel("");
    EXPECT_DOUBLE_EQ(userHalfSpan, 0.0126);
    EXPECT_EQ(mainWindow.userTitleText.get(), "Unknown (encrypted?) aircraft");
    EXPECT_TRUE(messageShown(
        "171: No model info from your user aircraft received in SimConnect, CRJ7 is taken instead"));
}

TEST_F(UserModelTest, CameraPodIsSmallAndLight)
{
    lf_onUserModel("camerapod");
    // The same half span as the E190's, yet that type is listed under Large, so the category Light
    // does not follow from the tables.
    EXPECT_DOUBLE_EQ(userHalfSpan, 0.0154);
    EXPECT_EQ(userCategory, AircraftCategory::Light);
    EXPECT_TRUE(mainWindow.userSpanKnown);
}

// With the shipped database every code has a half span (the average of its
// category when it is no known type), so only the order of the candidates
// before ".0.text" decides: the four characters come first.
class ShippedDbaseUserModelTest : public UserModelTest {
protected:
    void SetUp() override
    {
        // The base has to run first: it saves the tables that gf_readDbase then changes, and the
        // inherited TearDown puts them back.
        UserModelTest::SetUp();
        const std::filesystem::path shipped = std::filesystem::path(TWK_PROGRAM_DIR) / "input" / "dbase.xml";
        // A failed ASSERT in SetUp makes GoogleTest skip the test body, so a missing file is
        // reported as such and not as a wrong span.
        ASSERT_TRUE(std::filesystem::exists(shipped)) << "no staged " << shipped.string();
        gf_readDbase(shipped);
    }
};

TEST_F(ShippedDbaseUserModelTest, TheFourCharactersBeforeTheMarkerComeFirst)
{
    // Checks the premise first: without a nonzero average a wrong candidate would get no span, and
    // the order of candidates would no longer decide.
    ASSERT_NE(categoryAverageHalfSpans[static_cast<std::size_t>(AircraftCategory::Light)], 0.0)
        << "the shipped averages give every code a span";
    LogCapture log;
    lf_onUserModel("TT:ATCCOM.AC_MODEL_A20N.0.text");
    EXPECT_EQ(userCategory, AircraftCategory::Large);
    // Compared with the table's own value rather than a number, so new figures in the shipped
    // database do not break the test.
    EXPECT_DOUBLE_EQ(userHalfSpan, gf_halfSpanNm("A20N"));
    EXPECT_TRUE(mainWindow.userSpanKnown);
    EXPECT_TRUE(log.contains("SimConnect: User aircraft model: A20N, half wing span:")) << log.text();
}

// --- Against the stand-in simulator ----------------------------------------

TEST_F(EngineTest, UserDataAnswerIsSeenByTheNextRequest)
{
    start();
    connect();
    // The request does not wait: it returns what is stored so far and leaves the answer to a later
    // dispatch. Hence the first result is still unknown and only the one after pump() has the
    // position.
    const UserAircraftData first = gf_requestUserAircraftData();
    EXPECT_FALSE(gf_isPositionKnown(first.latitude, first.longitude));
    pump();
    const UserAircraftData second = gf_requestUserAircraftData();
    EXPECT_NEAR(second.latitude, 52.3086, 1e-9);
    EXPECT_NEAR(second.longitude, 4.7639, 1e-9);
    EXPECT_EQ(second.zuluYear, 2025);
    EXPECT_EQ(userObjectId, engine->config().userObjectId);
}

TEST_F(EngineTest, TeleportInTheSimulatorRestartsTheRun)
{
    start();
    connect();
    (void)gf_requestUserAircraftData();
    pump();
    EXPECT_TRUE(exits.empty());
    // The first answer has set the position to measure from, so this 10.5 nm move counts as a
    // teleport once the next request is answered.
    engine->teleportUser(52.3086 + tenAndAHalfNmInDegrees, 4.7639);
    (void)gf_requestUserAircraftData();
    pump();
    ASSERT_EQ(exits.size(), 1u);
    EXPECT_EQ(exits[0], std::make_pair(ExitReason::RESTART, 45));
}

TEST_F(EngineTest, OnGroundRequestPacesOncePerSimulatorSecond)
{
    start();
    connect();
    (void)gf_requestUserAircraftData();
    {
        // The request goes out under the command mutex, and the block releases it before pump()
        // handles the answers.
        std::lock_guard lock(simCommandMutex);
        ASSERT_EQ(SimConnect_RequestDataOnSimObject(simConnectHandle, REQ_USER_ON_GROUND, DEF_ON_GROUND,
                                                    SIMCONNECT_OBJECT_ID_USER, SIMCONNECT_PERIOD_SECOND),
                  S_OK);
    }
    pump();
    // Taken after the first pump, which already brought one on-ground answer, so that only the
    // five timed ones are counted.
    const std::uint64_t start = secondAnswers;
    // Holds only because the user data was requested first: an on-ground answer that comes before
    // any position leaves the state unknown.
    EXPECT_TRUE(userOnGroundKnown);
    for (int i = 0; i < 5; ++i)
        pump(1000);
    EXPECT_EQ(secondAnswers, start + 5);
}

TEST_F(EngineTest, DisabledLinkSendsNoUserDataRequest)
{
    start();
    connect();
    // Set after connecting, so it is the flag and not a missing connection that holds the request
    // back; the pump then brings no answer and the stored position stays unknown.
    simConnectDisabled = true;
    (void)gf_requestUserAircraftData();
    pump();
    EXPECT_FALSE(gf_isPositionKnown(gf_userAircraftSnapshot().latitude, gf_userAircraftSnapshot().longitude));
}

} // namespace
} // namespace twk::test
