// The learned file laid over the parking file's stands: its settings, a
// handmade file replacing the stands, learned stands merged and stands added
// by hand, and the files that cannot be used.
#include <fmt/format.h>

#include "airports/learnedoverlay.h"
#include "airports/park_fixture.h"
#include "airports/parking_support.h"
#include "foundation/messageline.h"

namespace twk {
namespace {

using namespace testing;

// Checks how lf_readLearned lays a learned XML file over the stands of a parking file. The
// fixture's overlay() writes a text to learnedPath and calls the reader with base and
// handmadeFile, which are changed in place; the tests then look at those two, the global settings,
// the log and the message line. Settings are applied first, then stands are replaced, merged or
// appended. Calls meant for the user interface end up in shellCalls through services that SetUp
// installs and TearDown removes. Loops over several files first restore the settings or stands
// that their cases depend on.
struct ShellCalls {
    int autoRange = 0;
    // Control ids in the order in which the overlay asked for them to be cleared.
    std::vector<std::uint16_t> cleared;
};
// Lies at namespace scope so that the lambdas handed over as services can reach it without a
// capture.
ShellCalls shellCalls;

class LearnedOverlayTest : public ParkTest {
protected:
    void SetUp() override
    {
        // The base fixture is set up first and torn down last, so the services and the message
        // line are changed only while it is in place.
        ParkTest::SetUp();
        shellCalls = {};
        gf_setLearnedOverlayServices({[] { ++shellCalls.autoRange; },
                                      [](std::uint16_t id) { shellCalls.cleared.push_back(id); }});
        gf_resetMessageLine();
        learnedPath = learnedStockFolder / "EHAM.xml";
        resetBase();
    }

    // The parking file's stands before the overlay.
    void resetBase()
    {
        // A1 has one option and no flags, A2 is a ramp stand without options. Radii are passed in
        // metres but kept in nautical miles, and headings are kept in radians.
        base = {Stand("A1", {option(1, "PH-ABC", 3, {20, 21}, false)}, 52.3, 4.7, 1.0, 20.0, false, false, false),
                Stand("A2", {}, 52.301, 4.701, 2.0, 30.0, false, true, false)};
        handmadeFile = false;
    }
    void TearDown() override
    {
        // Takes the recording services out again, so that code run after this test no longer
        // writes to shellCalls.
        gf_setLearnedOverlayServices({});
        gf_resetMessageLine();
        ParkTest::TearDown();
    }

    // A learned file of the base file's airport unless the parameters name one.
    static std::string fileText(std::string parameters, const std::string& parkpositions)
    {
        // A plain text search decides. The matching name is put in when the caller gives none,
        // which keeps the warning about differing names out of tests on other subjects.
        if (parameters.find("airport_name") == std::string::npos)
            parameters = parameter("airport_name", "Schiphol") + parameters;
        // The meta block has to be there, since a file without it is refused as a whole. The
        // blocks stand side by side without a common root element.
        return "<?xml version=\"1.0\"?>\n<meta><info name=\"author\" value=\"a\"/><info name=\"date\" value=\"d\"/>"
               "<info name=\"version\" value=\"v\"/></meta>\n<parameters>"
            + parameters + "</parameters>\n<parkpositions>" + parkpositions + "</parkpositions>\n";
    }
    static std::string parameter(const std::string& name, const std::string& value)
    {
        // The value goes in without XML escaping, so it must not hold quotes, ampersands or angle
        // brackets.
        return fmt::format("<parameter name=\"{}\" value=\"{}\"/>", name, value);
    }

    // Writes the learned file and lays it over `base`.
    void overlay(const std::string& text)
    {
        // A failed write leaves only this helper, not the calling test, whose expectations then
        // run on an unchanged state.
        ASSERT_TRUE(gf_writeText(text, learnedPath));
        lf_readLearned(learnedPath, "Schiphol", base, handmadeFile);
    }

    fs::path learnedPath;
    std::vector<Stand> base;
    // Becomes true when the learned file takes the place of the parking file's stands.
    bool handmadeFile = false;
};

TEST_F(LearnedOverlayTest, SettingsOfTheFileReplaceTheCurrentOnesAndAreLogged)
{
    // Booleans come in several spellings here: yes counts as true and 0 as false.
    overlay(fileText(parameter("LEARN_SOFT", "false")
                         + parameter("PARK_FAKE", "true") + parameter("WEEK", "yes") + parameter("PARK_SOFT", "0")
                         + parameter("INITIAL_LOAD_ONLY", "true") + parameter("parking_percentage", "45"),
                     ""));
    EXPECT_FALSE(LEARN_SOFT.value);
    EXPECT_TRUE(PARK_FAKE.value);
    EXPECT_TRUE(WEEK.value);
    EXPECT_FALSE(PARK_SOFT.value);
    EXPECT_TRUE(INITIAL_LOAD_ONLY.value);
    EXPECT_EQ(parking_percentage.value, 45);
    // Absent ones stay.
    EXPECT_TRUE(AUTO_RANGE.value);
    EXPECT_EQ(MAX_FIT.value, 47);
    // Taken once, because several lines are sought in the same text.
    const std::string log = takeLog();
    EXPECT_NE(log.find("Read from learned airport file: \"" + learnedPath.string() + "\""), std::string::npos);
    // Names are padded to 24 characters to line up the colons, so a change of that width breaks
    // these expectations.
    for (const char* line : {"          LEARN_SOFT              : false", "          WEEK                    : true",
                             "          parking_percentage      : 45"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(log.find("differs"), std::string::npos);
    EXPECT_EQ(gf_messageLineState().messageText, "");
}

// An absent MAX_LIVE gives 300 instead of leaving the current value, unlike MAX_FIT. Others are
// limited to 6 to 300, so 2 becomes 6 and 999 becomes 300. The control is cleared whenever the
// result is 300, whether that came from the default, the file or the limit.
TEST_F(LearnedOverlayTest, MaxLiveOfTheFileOrItsDefault)
{
    struct Case {
        const char* parameters;
        std::int32_t maxLive;
        bool cleared;
    };
    const Case cases[] = {
        {"", 300, true},
        {"<parameter name=\"MAX_LIVE\" value=\"120\"/>", 120, false},
        {"<parameter name=\"MAX_LIVE\" value=\"300\"/>", 300, true},
        {"<parameter name=\"MAX_LIVE\" value=\"2\"/>", 6, false},
        {"<parameter name=\"MAX_LIVE\" value=\"999\"/>", 300, true},
    };
    for (const Case& c : cases) {
        // No case expects 150, so a setting that was left untouched would show.
        MAX_LIVE.value = 150; // the user's own
        shellCalls.cleared.clear();
        overlay(fileText(c.parameters, ""));
        EXPECT_EQ(MAX_LIVE.value, c.maxLive) << c.parameters;
        EXPECT_EQ(shellCalls.cleared, c.cleared ? std::vector<std::uint16_t>{MAX_LIVE.controlId}
                                                : std::vector<std::uint16_t>{})
            << c.parameters;
    }
}

// With automatic range off the manual range of 40 wins over the 25 in the file, and it is also
// passed on in metres: 40 * 1852 = 74080.
TEST_F(LearnedOverlayTest, ManualRangeReturnsWhenTheFileTurnsAutomaticRangeOff)
{
    manualLateralRange = 40;
    overlay(fileText(parameter("AUTO_RANGE", "false") + parameter("LATERAL_RANGE", "25"), ""));
    EXPECT_FALSE(AUTO_RANGE.value);
    EXPECT_EQ(LATERAL_RANGE.value, 40);
    EXPECT_EQ(lateralRangeMetres.load(), 40 * 1852);
    EXPECT_EQ(shellCalls.autoRange, 0);
}

// The limited value, not the 150 of the file, becomes the manual range and replaces 40. The range
// stands before the switch in this file and after it in the test above.
TEST_F(LearnedOverlayTest, AutomaticRangeTakesTheFileRangeAsTheManualOne)
{
    manualLateralRange = 40;
    overlay(fileText(parameter("LATERAL_RANGE", "150") + parameter("AUTO_RANGE", "true"), ""));
    EXPECT_TRUE(AUTO_RANGE.value);
    EXPECT_EQ(LATERAL_RANGE.value, 100); // clamped
    EXPECT_EQ(manualLateralRange.load(), 100);
    EXPECT_EQ(shellCalls.autoRange, 1);
}

// The window in hours is (MAX_FIT + 1) / 2: 12 gives 6.5, 47 gives 24 and 0 gives 0.5. Values are
// limited to 0 to 47, so 60 and -1 end at the limits. With both keys in the file MAX_FIT wins,
// here 3 over 12.
TEST_F(LearnedOverlayTest, FitWindowFromMaxFitOrTheOlderKey)
{
    struct Case {
        const char* parameters;
        std::int32_t maxFit;
        float hours;
        const char* line;
    };
    const Case cases[] = {
        {"<parameter name=\"MAX_FIT_WEEK\" value=\"12\"/>", 12, 6.5f,
         "MAX_FIT                 : 12 (max number of half hours, is 6.5 hrs decimal)"},
        {"<parameter name=\"MAX_FIT\" value=\"47\"/>", 47, 24.0f,
         "MAX_FIT                 : 47 (max number of half hours, is 24 hrs decimal)"},
        {"<parameter name=\"MAX_FIT\" value=\"3\"/><parameter name=\"MAX_FIT_WEEK\" value=\"12\"/>", 3, 2.0f,
         "MAX_FIT                 : 3 (max number"},
        {"<parameter name=\"MAX_FIT\" value=\"60\"/>", 47, 24.0f, ": 47 (max"},
        {"<parameter name=\"MAX_FIT\" value=\"-1\"/>", 0, 0.5f, ": 0 (max number of half hours, is 0.5 hrs"},
    };
    for (const Case& c : cases) {
        MAX_FIT.value = 30;
        overlay(fileText(c.parameters, ""));
        EXPECT_EQ(MAX_FIT.value, c.maxFit) << c.parameters;
        EXPECT_FLOAT_EQ(MAX_FIT_FL.value, c.hours) << c.parameters;
        EXPECT_NE(takeLog().find(c.line), std::string::npos) << c.parameters;
    }
    // With neither key the current value stays, and no default steps in.
    MAX_FIT.value = 30;
    overlay(fileText("", ""));
    EXPECT_EQ(MAX_FIT.value, 30);
}

// A CUSTOM_PARKING_PERCENTAGE of 0 or more overrules the file, so 0 is a real share, and -1 turns
// the custom one off. The file's value is limited to 0 to 100, and an absent one gives 30 rather
// than the current 70.
TEST_F(LearnedOverlayTest, ParkingShareOfTheFileTheDefaultOrTheCustomOne)
{
    struct Case {
        const char* parameters;
        std::int32_t custom;
        std::int32_t share;
    };
    const Case cases[] = {
        {"<parameter name=\"parking_percentage\" value=\"45\"/>", -1, 45},
        {"", -1, 30},
        {"<parameter name=\"parking_percentage\" value=\"45\"/>", 0, 0},
        {"<parameter name=\"parking_percentage\" value=\"250\"/>", -1, 100},
        {"<parameter name=\"parking_percentage\" value=\"-5\"/>", -1, 0},
    };
    for (const Case& c : cases) {
        parking_percentage.value = 70;
        CUSTOM_PARKING_PERCENTAGE.value = c.custom;
        // The message of an earlier case would otherwise still be there and could pass for one of
        // this case.
        gf_resetMessageLine();
        overlay(fileText(c.parameters, ""));
        EXPECT_EQ(parking_percentage.value, c.share) << c.parameters << " custom " << c.custom;
        const std::string overruled = "parking percentage overruled by CUSTOM_PARKING_PERCENTAGE";
        EXPECT_EQ(gf_messageLineState().messageText, c.custom >= 0 ? overruled : "");
        EXPECT_EQ(takeLog().find(overruled) != std::string::npos, c.custom >= 0);
    }
}

TEST_F(LearnedOverlayTest, OtherAirportNameIsShownAndTheOverlayGoesOn)
{
    // The name given here keeps fileText from adding the matching one.
    overlay(fileText(parameter("airport_name", "Amsterdam") + parameter("WEEK", "true"), ""));
    const std::string warning =
        "Warning: learned file airport name: \"Amsterdam\" differs from archived file airport name: \"Schiphol\"";
    EXPECT_EQ(gf_messageLineState().messageText, warning);
    EXPECT_NE(takeLog().find(warning), std::string::npos);
    EXPECT_TRUE(WEEK.value);
}

// The presence of the parameter counts: false replaces the stands as well, though the log shows
// the value as written.
TEST_F(LearnedOverlayTest, HandmadeFileReplacesTheStandsWhateverItsValue)
{
    for (const char* value : {"true", "false"}) {
        resetBase();
        // These stands are read by the rules of a parking file, so the TOW option is left out and
        // N2 gets id 1. In merged stands and stands added by hand such options are kept.
        overlay(fileText(parameter("handmade", value),
                         R"(<parkpos id="X1" latitude="1" longitude="2" radius="10"><opt reg="N1" cs="TOW 1"/>)"
                         R"(<opt reg="N2" airl="TRA" type="B738" day="1" hh="4"/></parkpos>)"));
        EXPECT_TRUE(handmadeFile) << value;
        ASSERT_EQ(base.size(), 1u) << value;
        EXPECT_EQ(base[0].id, "X1");
        ASSERT_EQ(base[0].options.size(), 1u); // read as a parking file: no towing vehicles
        EXPECT_FALSE(base[0].options[0].learned);
        EXPECT_EQ(base[0].options[0].id, 1);
        EXPECT_NE(takeLog().find(fmt::format("          handmade                : {}", value)), std::string::npos);
    }
}

// The repeated X1 is found before base is replaced, so A1 and A2 stay and the flag remains false.
// The exception ends in the log and doesn't reach the caller, and settings already applied are not
// rolled back.
TEST_F(LearnedOverlayTest, HandmadeFileWithARepeatedStandLeavesTheParkingFileStands)
{
    handmadeFile = false;
    overlay(fileText(parameter("handmade", "true") + parameter("WEEK", "true"),
                     R"(<parkpos id="X1"/><parkpos id="X2"/><parkpos id="X1"/>)"));
    EXPECT_FALSE(handmadeFile);
    ASSERT_EQ(base.size(), 2u);
    EXPECT_EQ(base[0].id, "A1");
    EXPECT_TRUE(WEEK.value); // read before the stands: stays
    EXPECT_NE(takeLog().find("exception in lf_readLearned: 94: Parking position X1 appears more than once?"),
              std::string::npos);
}

// A learned size needs radius_change set to true and a usable radius: 500 is taken, while
// negative, nan and 1e300 are not, and a refused size leaves the change flag false too. Cargo
// differs: cargo_change is enough by itself, and an absent cargo then means false. Place and
// heading of a stand from the parking file are not touched.
TEST_F(LearnedOverlayTest, LearnedSizeAndCargoFlagAreMergedWhenMarkedAsChanged)
{
    struct Case {
        const char* attributes;
        double radiusMetres;
        bool radiusChange;
        bool cargo;
        bool cargoChange;
    };
    const Case cases[] = {
        {R"(radius_change="true" radius="37.0")", 37.0, true, false, false},
        {R"(radius_change="false" radius="37.0")", 20.0, false, false, false},
        {R"(radius="37.0")", 20.0, false, false, false},
        {R"(radius_change="true")", 20.0, false, false, false},        // no size to learn
        {R"(radius_change="true" radius="-4")", 20.0, false, false, false},
        {R"(radius_change="true" radius="nan")", 20.0, false, false, false},
        {R"(radius_change="true" radius="1e300")", 20.0, false, false, false}, // wider than any stand
        {R"(radius_change="true" radius="500")", 500.0, true, false, false},
        {R"(cargo_change="true" cargo="true")", 20.0, false, true, true},
        {R"(cargo_change="true")", 20.0, false, false, true},
        {R"(cargo="true")", 20.0, false, false, false},
        {R"(latitude="10" longitude="10" heading="90")", 20.0, false, false, false},
    };
    for (const Case& c : cases) {
        // Each case needs the unmerged A1, or a size learned in one would carry over into the
        // next.
        resetBase();
        overlay(fileText("", fmt::format("<parkpos id=\"A1\" {}/>", c.attributes)));
        const Stand& a1 = base[0];
        // The stand keeps nautical miles, so 37 m becomes about 0.01998.
        EXPECT_DOUBLE_EQ(a1.radius, c.radiusMetres / 1852.0) << c.attributes;
        EXPECT_EQ(a1.radius_change, c.radiusChange) << c.attributes;
        EXPECT_EQ(a1.cargo, c.cargo) << c.attributes;
        EXPECT_EQ(a1.cargo_change, c.cargoChange) << c.attributes;
        EXPECT_DOUBLE_EQ(a1.latitude, 52.3) << c.attributes;
        EXPECT_DOUBLE_EQ(a1.heading, 1.0) << c.attributes;
        EXPECT_FALSE(handmadeFile);
    }
}

// For the same aircraft and day one common half-hour makes a learned option a repeat. Against 20
// and 21, the options with 21,22 and with 19,20 are both dropped. 30 is new and gets id 3; 30,31
// then overlaps that new one and is dropped as well. The soft option at 20 doesn't count as a
// repeat of the one that isn't soft and gets id 4.
TEST_F(LearnedOverlayTest, LearnedOptionsAlreadyOnTheStandAreDroppedAndNewOnesNumberedOn)
{
    base[0].options.push_back(option(2, "PH-ABD", 4, {5}, false));
    overlay(fileText("", R"(<parkpos id="A1">)"
                         R"(<opt reg="PH-ABC" airl="KLM" type="B738" day="3" hh="21,22" cs="KLM9"/>)"
                         R"(<opt reg="PH-ABC" airl="KLM" type="B738" day="3" hh="19,20"/>)"
                         R"(<opt reg="PH-ABC" airl="KLM" type="B738" day="3" hh="30" cs="KLM8"/>)"
                         R"(<opt reg="PH-ABC" airl="KLM" type="B738" day="3" hh="30,31"/>)"
                         R"(<opt reg="PH-ABC" airl="KLM" type="B738" day="3" hh="20" soft="true"/>)"
                         R"(<opt reg="TWR" airl="KLM" type="B738" day="3" hh="20" cs="TOW 4"/>)"
                         R"(</parkpos>)"));
    const auto& options = base[0].options;
    ASSERT_EQ(options.size(), 5u);
    EXPECT_EQ(options[2].id, 3);
    // Still 30 alone: the hours of the dropped option 30,31 are not merged into this one.
    EXPECT_EQ(options[2].hours, HalfHourSet{}.set(30));
    EXPECT_EQ(options[2].csBefore, "KLM8");
    EXPECT_TRUE(options[2].learned);
    EXPECT_EQ(options[3].id, 4);
    EXPECT_TRUE(options[3].soft);
    EXPECT_EQ(options[4].id, 5); // a towing vehicle learned here is kept
    EXPECT_EQ(options[4].csBefore, "TOW 4");
    EXPECT_TRUE(base[1].options.empty());
}

// Z9 is not marked manual, so it isn't added as a new stand. It is logged and skipped, whatever
// changes it carries, and A2 behind it causes no trouble.
TEST_F(LearnedOverlayTest, LearnedStandWithoutItsStandIsPassedOver)
{
    overlay(fileText("", R"(<parkpos id="Z9" cargo_change="true" cargo="true"/><parkpos id="A2"/>)"));
    ASSERT_EQ(base.size(), 2u);
    EXPECT_NE(takeLog().find(fmt::format("learned stand Z9 in {} not found?", learnedPath.string())),
              std::string::npos);
}

// The heading is converted from degrees to radians, 90 to about 1.5708, and the radius from metres
// to nautical miles. The options count as learned and are numbered from 1.
TEST_F(LearnedOverlayTest, StandAddedByHandIsAppendedWhenItIsComplete)
{
    overlay(fileText("", R"(<parkpos id="M1" latitude="52.29" longitude="4.78" heading="90" radius="15" ramp="true")"
                         R"( cargo="true" manual="true"><opt reg="N1" airl="TRA" type="B738" day="2" hh="7" cs="TOW 1"/>)"
                         R"(<opt reg="N2" airl="TRA" type="B738" day="2" hh="8"/></parkpos>)"));
    ASSERT_EQ(base.size(), 3u);
    const Stand& m1 = base[2];
    EXPECT_EQ(m1.id, "M1");
    EXPECT_TRUE(m1.manual);
    EXPECT_TRUE(m1.ramp && m1.cargo && !m1.heli);
    EXPECT_DOUBLE_EQ(m1.heading, 90.0 * radiansPerDegree);
    EXPECT_DOUBLE_EQ(m1.radius, 15.0 / 1852.0);
    ASSERT_EQ(m1.options.size(), 2u);
    EXPECT_EQ(m1.options[0].csBefore, "TOW 1");
    EXPECT_EQ(m1.options[1].id, 2);
    EXPECT_TRUE(m1.options[0].learned && m1.options[1].learned);
}

// Besides absent values, those out of range are refused: a radius that is zero, negative or
// infinite, a latitude of 95, a heading of 1e308. A place very near 0, 0 counts as missing too, as
// 0.0005 and 0.01 show. Each refusal is logged with the id and the file, and base keeps its two
// stands.
TEST_F(LearnedOverlayTest, StandAddedByHandIsRefusedWithoutAPlaceASizeOrANewId)
{
    struct Case {
        const char* id;
        const char* attributes;
        const char* warning;
    };
    const char* incomplete = "misses correct attributes";
    const Case cases[] = {
        {"M1", R"(latitude="52.29" longitude="4.78" radius="0")", incomplete},
        {"M1", R"(latitude="52.29" longitude="4.78")", incomplete},
        {"M1", R"(latitude="0.0005" longitude="0.01" radius="15")", incomplete},
        {"M1", R"(latitude="nan" longitude="4.78" radius="15")", incomplete},
        {"M1", R"(latitude="52.29" longitude="4.78" radius="inf")", incomplete},
        {"M1", R"(latitude="52.29" longitude="4.78" radius="-15")", incomplete},
        {"M1", R"(latitude="95" longitude="4.78" radius="15")", incomplete},
        {"M1", R"(latitude="52.29" longitude="4.78" radius="1e300")", incomplete},
        {"M1", R"(latitude="52.29" longitude="4.78" heading="1e308" radius="15")", incomplete},
        {"A2", R"(latitude="52.29" longitude="4.78" radius="15")", "already exists"},
    };
    for (const Case& c : cases) {
        resetBase();
        overlay(fileText("", fmt::format(R"(<parkpos id="{}" {} manual="true"/>)", c.id, c.attributes)));
        EXPECT_EQ(base.size(), 2u) << c.attributes;
        EXPECT_NE(takeLog().find(fmt::format("===> manually created standid {} {} in {}", c.id, c.warning,
                                             learnedPath.string())),
                  std::string::npos)
            << c.attributes;
    }
    resetBase();
    // A second stand of the same id in the same file is no new stand either.
    overlay(fileText("", R"(<parkpos id="M1" latitude="52.29" longitude="4.78" radius="15" manual="true"/>)"
                         R"(<parkpos id="M1" latitude="52.28" longitude="4.78" radius="15" manual="true"/>)"));
    ASSERT_EQ(base.size(), 3u);
    // The first M1 stays, as the check for an existing id also sees stands appended from the same
    // file.
    EXPECT_DOUBLE_EQ(base[2].latitude, 52.29);
}

// The text breaks off inside the WEEK tag, and no setting or stand is taken from the part before
// it.
TEST_F(LearnedOverlayTest, FileThatIsNoXmlIsCopiedAsideAndChangesNothing)
{
    const std::string broken = "<meta><info name=\"author\" value=\"a\"/><parameters><parameter name=\"WEEK\"";
    WEEK.value = false;
    overlay(broken);
    EXPECT_FALSE(WEEK.value);
    ASSERT_EQ(base.size(), 2u);
    EXPECT_TRUE(base[0].options.size() == 1 && !base[0].radius_change);
    const fs::path copy = learnedStockFolder / "EHAM0.xml";
    // The text comes back with a newline at its end that the string passed to overlay() didn't
    // have.
    EXPECT_EQ(readTextFile(copy), broken + "\n");
    EXPECT_EQ(readTextFile(learnedPath), broken + "\n"); // stays for the next save to replace
    EXPECT_NE(takeLog().find(learnedPath.string() + " found, but could not be loaded, saved as *.0.xml: "),
              std::string::npos);

    // An earlier copy is replaced.
    overlay("<x>");
    // The copy has a fixed name, so it holds only the latest file that could not be loaded.
    EXPECT_EQ(readTextFile(copy), "<x>\n");
}

// The 0 goes before the last extension of the file name alone. A dot in a folder's name starts no
// extension: a.b/EDDF becomes a.b/EDDF0, not a0.b/EDDF.
TEST_F(LearnedOverlayTest, CopyOfAnUnloadableFileStaysInItsFolder)
{
    EXPECT_EQ(gf_learnedCopyPath("airports/learned/stock/EDDF.xml"), fs::path("airports/learned/stock/EDDF0.xml"));
    EXPECT_EQ(gf_learnedCopyPath("airports/learned/thirdparty/a.b/EDDF"),
              fs::path("airports/learned/thirdparty/a.b/EDDF0"));
    EXPECT_EQ(gf_learnedCopyPath("a.b/EDDF.x.xml"), fs::path("a.b/EDDF.x0.xml"));

    // Takes the same case through the reader with real files: a split at the dot in Pub.Co would
    // put the copy outside this folder.
    const fs::path dotted = learnedThirdpartyFolder / "Pub.Co";
    fs::create_directories(dotted);
    ASSERT_TRUE(gf_writeText("<", dotted / "EDDF"));
    lf_readLearned(dotted / "EDDF", "Frankfurt", base, handmadeFile);
    EXPECT_EQ(readTextFile(dotted / "EDDF0"), "<\n");
}

TEST_F(LearnedOverlayTest, FileWithoutAMetaHeaderChangesNothing)
{
    WEEK.value = false;
    // Written directly, because fileText would add the meta block. Both the setting and the
    // learned size are well formed, so only the absent header can keep them from being applied.
    ASSERT_TRUE(gf_writeText("<parameters>" + parameter("WEEK", "true") + "</parameters><parkpositions>"
                                 R"(<parkpos id="A1" radius_change="true" radius="40"/></parkpositions>)",
                             learnedPath));
    lf_readLearned(learnedPath, "Schiphol", base, handmadeFile);
    EXPECT_FALSE(WEEK.value);
    EXPECT_FALSE(base[0].radius_change);
    EXPECT_NE(takeLog().find("===> meta data incorrect?"), std::string::npos);
}

TEST_F(LearnedOverlayTest, FileOutsideTheAirportsFolderIsNotRead)
{
    const fs::path outside = folders.root() / "EHAM.xml";
    // A broken text, because loading it would leave a copy behind. As no EHAM0.xml appears, the
    // location is checked before the file is loaded.
    ASSERT_TRUE(gf_writeText("<broken", outside));
    lf_readLearned(outside, "Schiphol", base, handmadeFile);
    EXPECT_FALSE(fs::exists(folders.root() / "EHAM0.xml"));
    EXPECT_NE(takeLog().find("lies outside"), std::string::npos);
    EXPECT_EQ(base.size(), 2u);
}

TEST_F(LearnedOverlayTest, CopyThatCannotBeMadeIsReportedAsAnException)
{
    // The copy's name is taken by a folder.
    fs::create_directories(learnedStockFolder / "EHAM0.xml");
    // The folder in the way makes the copy fail. lf_readLearned catches that failure and logs it,
    // so the caller sees no exception and keeps its stands.
    overlay("<broken");
    EXPECT_NE(takeLog().find("exception in lf_readLearned: "), std::string::npos);
    EXPECT_EQ(base.size(), 2u);
}

} // namespace
} // namespace twk
