// Aircraft record texts, the operator derivation, the per-category values
// and the refused liveries.
#include "traffic/liveries_refused.h"
#include "traffic/records.h"

#include "foundation/exceptions.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>
#include <vector>

namespace twk {
namespace {

// Checks fixed-width texts, callsign parsing, the timings and pitches an aircraft takes from its
// type, and the bookkeeping of refused liveries. The record tests fill a FlightIdent or an
// AircraftInfo and read back the texts and fields derived from it. The livery tests share two
// global lists, which their fixture empties before and after each test, while the timings test
// puts the global category lists back itself. Expected texts are compared to the last blank, so a
// change of padding shows up here.
TEST(FlightIdentTest, RouteText)
{
    FlightIdent ident;
    EXPECT_EQ(ident.routeText(), "        ");
    ident.origin = "EHAM";
    // A full route takes 3 + 2 + 3 characters, and with neither end known all eight are blank,
    // without the arrow. A missing destination leaves three blanks after the arrow. The
    // four-letter origin is not cut, so this text has 4 + 2 + 3 = 9 characters.
    EXPECT_EQ(ident.routeText(), "EHAM->   ");
    ident.origin = "AMS";
    ident.destination = "FRA";
    EXPECT_EQ(ident.routeText(), "AMS->FRA");
}

TEST(FlightIdentTest, SummaryAndIdentTexts)
{
    FlightIdent ident;
    ident.callsign = "KLM1007";
    ident.operatorCode = "KLM";
    ident.type = "E190";
    // Empty fields keep their width: the callsign is filled to eight characters plus a separating
    // blank, then come eight blanks each for the registration and the route.
    EXPECT_EQ(ident.summaryText(), "KLM1007  " + std::string(8, ' ') + " " + std::string(8, ' ') + " KLM E190");
    ident.registration = "PH-EZA";
    ident.origin = "AMS";
    ident.destination = "FRA";
    EXPECT_EQ(ident.summaryText(), "KLM1007  PH-EZA   AMS->FRA KLM E190");
    // Unlike in the summary, the registration is not filled here: a single blank follows the six
    // characters of PH-EZA.
    EXPECT_EQ(ident.identText(), "KLM1007  PH-EZA KLM E190");
    ident.operatorCode = "PVT";
    ident.type = "C2";
    // A type shorter than four characters is filled to four, so "C2" gains two blanks.
    EXPECT_EQ(ident.operatorTypeText(), "PVT C2  ");
}

TEST(FlightIdentTest, DeriveOperator)
{
    struct Case {
        const char* callsign;
        const char* result; // nullptr: false and unchanged
    };
    // A callsign gives its operator when three capital letters are followed by a digit. KLM1 is
    // just long enough; KL1007 has a digit in third place, KLMA100 a letter in fourth, and KLM
    // ends before any digit.
    for (const Case& c : {Case{"KLM1007", "KLM"}, Case{"KLM1", "KLM"}, Case{"KL1007", nullptr},
                          Case{"klm1007", nullptr}, Case{"KLMA100", nullptr}, Case{"KLM", nullptr},
                          Case{"", nullptr}}) {
        SCOPED_TRACE(c.callsign);
        FlightIdent ident;
        ident.callsign = c.callsign;
        // A value that no case derives, so a refused callsign can be seen to leave the field
        // alone.
        ident.operatorCode = "XXX";
        EXPECT_EQ(ident.deriveOperator(), c.result != nullptr);
        EXPECT_EQ(ident.operatorCode, c.result ? c.result : "XXX");
    }
}

TEST(AircraftInfoTest, CategoryTablesAndSpread)
{
    FlightIdent ident;
    ident.type = "ZZ99"; // unknown to the reference data: Light tables
    ident.callsign = "TEST1";
    ident.couplingSearched = 1;
    const AircraftInfo a(ident);
    const AircraftInfo b(ident);
    EXPECT_EQ(a.category, AircraftCategory::Large);
    EXPECT_EQ(a.callsign, "TEST1");
    EXPECT_EQ(a.couplingSearched, 1);
    EXPECT_EQ(a.flareTicks, 250);
    EXPECT_EQ(a.derotateTicks, 250);
    EXPECT_EQ(a.rotateTicks, 100);
    EXPECT_EQ(a.climbPitchTicks, 200);
    EXPECT_EQ(a.flareTicks, b.flareTicks);
    EXPECT_DOUBLE_EQ(a.halfSpan, gf_halfSpanNm("ZZ99")) << "the average half span";
    // The aircraft holds its pitches in radians while the tables hold degrees: -9 degrees is about
    // -0.15708 rad.
    const double rotate = -9.0 * 0.017453292519943295;
    EXPECT_NEAR(a.rotatePitch, rotate, std::abs(rotate) * 0.025 + 1e-12);
    // The deviation is the full 2.5 percent, about 0.0039 rad, up or down: the spread picks a
    // side, not a value within a range. A pitch left at the table value fails here.
    EXPECT_NEAR(std::abs(a.rotatePitch - rotate), std::abs(rotate) * 0.025, 1e-9) << "moved by the spread";
    const double climb = -15.0 * 0.017453292519943295;
    // The climb pitch is spread twice as far, by 5 percent: about 0.0131 of 0.2618 rad.
    EXPECT_NEAR(std::abs(a.climbPitch - climb), std::abs(climb) * 0.05, 1e-9);
    EXPECT_TRUE(a.liveryTitle.empty());
    EXPECT_EQ(a.hexid, 0u);
}

TEST(AircraftInfoTest, TimingsFollowTheCategoryOfTheType)
{
    struct Case {
        const char* type;
        AircraftCategory category;
        std::int32_t flare, derotate, rotate, climb;
        double rotatePitchDegrees, climbPitchDegrees;
    };
    const Case cases[] = {
        {"ZZ99", AircraftCategory::Light, 250, 250, 100, 200, -9.0, -15.0},
        {"C56X", AircraftCategory::Buzjets, 300, 300, 200, 250, -8.0, -18.0},
        {"A320", AircraftCategory::Large, 400, 350, 200, 300, -6.0, -16.5},
        {"B744", AircraftCategory::Heavy, 450, 450, 250, 400, -5.0, -12.5},
        {"F16", AircraftCategory::HighPerf, 150, 150, 100, 200, -6.0, -20.0},
        {"EC35", AircraftCategory::Rotorcraft, 100, 100, 100, 100, -20.0, -30.0},
    };
    // The reference data's category lists, as dbase.xml would give them.
    const auto saved = categoryTypes;
    for (const Case& c : cases)
        if (c.category != AircraftCategory::Light)
            categoryTypes[static_cast<std::size_t>(c.category)].insert(c.type);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ASSERT_EQ(gf_aircraftCategory(c.type), c.category);
        FlightIdent ident;
        ident.type = c.type;
        const AircraftInfo info(ident);
        EXPECT_EQ(info.flareTicks, c.flare);
        EXPECT_EQ(info.derotateTicks, c.derotate);
        EXPECT_EQ(info.rotateTicks, c.rotate);
        EXPECT_EQ(info.climbPitchTicks, c.climb);
        const double rotate = c.rotatePitchDegrees * 0.017453292519943295;
        const double climb = c.climbPitchDegrees * 0.017453292519943295;
        // The side taken by the spread is not known here, so the band covers both: the A320's -6
        // degrees may have become -5.85 or -6.15.
        EXPECT_NEAR(info.rotatePitch, rotate, std::abs(rotate) * 0.025 + 1e-9);
        EXPECT_NEAR(info.climbPitch, climb, std::abs(climb) * 0.05 + 1e-9);
    }
    // The lists are global, so the types inserted above must not stay behind for other tests.
    categoryTypes = saved;
}

TEST(AircraftInfoTest, CategoryNames)
{
    EXPECT_EQ(gf_categoryName(AircraftCategory::Light), "Light");
    EXPECT_EQ(gf_categoryName(AircraftCategory::Rotorcraft), "Rotorcraft");
    // A cast to the enum compiles for numbers outside the categories, so the lookups themselves
    // have to refuse them, at both ends.
    EXPECT_THROW(gf_categoryName(static_cast<AircraftCategory>(6)), std::out_of_range);
    EXPECT_THROW(gf_categoryTimings(static_cast<AircraftCategory>(-1)), std::out_of_range);
    EXPECT_EQ(gf_categoryTimings(AircraftCategory::Heavy).flareTicks, 450);
    EXPECT_DOUBLE_EQ(gf_categoryTimings(AircraftCategory::Large).climbPitchDegrees, -16.5);
}

TEST(AIAircraftTest, ConstructedUnset)
{
    AircraftInfo info;
    info.callsign = "KLM1";
    const AIAircraft a(info, 7, {52.3, 4.7}, 1.5, true);
    EXPECT_EQ(a.standNumber, 7);
    EXPECT_EQ(a.throttleIndex, 5);
    EXPECT_EQ(a.flapsIndex, 4);
    EXPECT_EQ(a.state, AircraftState::newAircraft);
    EXPECT_EQ(a.objectId, 0u);
    EXPECT_TRUE(a.standCargo);
    EXPECT_FALSE(a.removeAfterCreate);
    EXPECT_EQ(a.callsign, "KLM1");
}

// Both lists are global and would outlive a test: titles left by one would count toward the limit
// in the next.
class UncreatableLiveriesTest : public ::testing::Test {
protected:
    void SetUp() override { lf_forget(); }
    void TearDown() override { lf_forget(); }
    static void lf_forget()
    {
        uncreatableTitles.clear();
        uncreatableLiveries.clear();
    }
    static AircraftInfo lf_refused(std::string_view title, const char* type = "B738", const char* airline = "KLM")
    {
        AircraftInfo a;
        a.callsign = "KLM1";
        a.type = type;
        a.operatorCode = airline;
        a.liveryTitle = title;
        return a;
    }
};

TEST_F(UncreatableLiveriesTest, OneTitleRefusedAgainIsRememberedOnceButListedPerRefusal)
{
    const std::string title = "Boeing 737-800 KLM";
    // More refusals of one title than the limit: aircraft created with it
    // before the first refusal came back are refused one after the other.
    for (std::size_t i = 0; i < uncreatableLimit + 5; ++i)
        EXPECT_NO_THROW(gf_noteUncreatableLivery(lf_refused(title)));
    // The title is stored once however often it is refused, so the count that is held against the
    // limit stays at 1 while the other list grows with each refusal.
    EXPECT_EQ(uncreatableTitles, std::vector<std::string>{title});
    EXPECT_EQ(uncreatableLiveries.size(), uncreatableLimit + 5);

    gf_noteUncreatableLivery(lf_refused("Airbus A320 Neutral", "A320", ""));
    EXPECT_EQ(uncreatableTitles, (std::vector<std::string>{title, "Airbus A320 Neutral"}));
    // The two lists grow at opposite ends: a title is appended, a livery goes to the front.
    EXPECT_EQ(uncreatableLiveries.front(), "A320 ") << "newest first; no operator leaves the blank";
    // The listing folds the many equal B738 entries into one line and indents each line by two
    // blanks.
    EXPECT_EQ(gf_listUncreatableLiveries(), (std::vector<std::string>{"  A320 ", "  B738 KLM"}));
}

TEST_F(UncreatableLiveriesTest, KeepsItsOwnCopyOfEveryTitle)
{
    // The livery database the title was chosen from is built anew at a
    // restart; the remembered title must not change or vanish with it.
    std::string database = "Boeing 737-800 KLM";
    gf_noteUncreatableLivery(lf_refused(database));
    // The length stays the same, so the characters are overwritten in the buffer they already
    // occupy. A remembered view into it would now read as x's.
    database.assign(database.size(), 'x');
    ASSERT_EQ(uncreatableTitles.size(), 1u);
    EXPECT_EQ(uncreatableTitles.front(), "Boeing 737-800 KLM");

    // Compared by content: the same text from another place is the same title.
    const std::string again = "Boeing 737-800 KLM";
    gf_noteUncreatableLivery(lf_refused(again));
    EXPECT_EQ(uncreatableTitles.size(), 1u);
}

TEST_F(UncreatableLiveriesTest, TwentyDifferentTitlesEndTheRun)
{
    std::vector<std::string> titles;
    for (std::size_t i = 0; i < uncreatableLimit; ++i)
        titles.push_back("Livery " + std::to_string(i));
    // Stops one short of the limit, at 19 titles for a limit of 20, which leaves the last one for
    // the call that must raise.
    for (std::size_t i = 0; i + 1 < uncreatableLimit; ++i)
        gf_noteUncreatableLivery(lf_refused(titles[i]));
    EXPECT_EQ(uncreatableTitles.size(), uncreatableLimit - 1);
    EXPECT_NO_THROW(gf_noteUncreatableLivery(lf_refused(titles.front()))) << "a repeat is no new title";
    try {
        gf_noteUncreatableLivery(lf_refused(titles.back()));
        FAIL() << "the 20th title ends the run";
    } catch (const UserErrorException& error) {
        EXPECT_STREQ(error.what(),
                     "81: there are too many liveries that could not be created by MSFS!, see Log.txt");
    }
    // The title is stored before the exception leaves, so the list is now full.
    EXPECT_EQ(uncreatableTitles.size(), uncreatableLimit);
    EXPECT_THROW(gf_noteUncreatableLivery(lf_refused(titles.front())), UserErrorException)
        << "the list outlives a restart: the next refusal ends the run again at once";
}

} // namespace
} // namespace twk
