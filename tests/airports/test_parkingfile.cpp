// The airport parking file: the document as the scan and the learned-file
// save write it, the stands as the loader reads them, and the three forms
// (generated, learned, handmade) written and read back.
#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "airports/learnedoverlay.h"
#include "airports/park_fixture.h"
#include "airports/parking_support.h"
#include "airports/parkingfile.h"
#include "airports/standoptions.h"
#include "foundation/exceptions.h"
#include "foundation/xmlmeta.h"

namespace twk {
namespace {

using namespace testing;

// The tests work in both directions: an AirportFileData is turned into text, parsed again and
// checked by its parameter and attribute names, or handwritten XML is read into stands. The bool
// passed to the writer picks the generated form (false) or the learned one (true). For the learned
// form the global `handmade` and the settings decide what else is written, so tests set them
// before writing. Order counts in most name checks, since whole lists are compared.
class ParkingFileTest : public ParkTest {
protected:
    static Stand gate(const std::string& id)
    {
        // The heading is given in radians and the radius in metres, though the radius field itself
        // holds nautical miles. The three flags at the end are cargo, ramp and heli, in that
        // order.
        return Stand(id, {}, 52.308611, 4.763889, 123.4 * radiansPerDegree, 23.5, false, true, false);
    }
    static Stand helipad(const std::string& id)
    {
        return Stand(id, {}, 52.301, 4.751, 0.0, 9.0, false, false, true);
    }

    // A complete parking file but for its stands: meta, parameters and parkpositions stand side by
    // side at the top, with no single root element around them.
    static std::string parkingText(const std::string& parkpositions)
    {
        return "<?xml version=\"1.0\"?>\n<meta><info name=\"author\" value=\"a\"/><info name=\"date\" value=\"d\"/>"
               "<info name=\"version\" value=\"v\"/></meta>\n<parameters><parameter name=\"altitude\" "
               "value=\"-11\"/></parameters>\n<parkpositions>"
            + parkpositions + "</parkpositions>\n";
    }

    // The stands of a parking file's text, read into standList.
    void readStands(const std::string& parkpositions)
    {
        pugi::xml_document document;
        parseInto(document, parkingText(parkpositions));
        // This form with one argument fills the global standList; the form with two, used by
        // readBack further down, fills a vector of the caller's.
        lf_readParkPositions(document);
    }
};

TEST_F(ParkingFileTest, GeneratedFileHoldsFullStandsWithoutOptions)
{
    AirportFileData data;
    data.code = "EHAM";
    data.airport_name = "Schiphol";
    data.publisher = "simaddon";
    data.altitude = -11;
    // The week, the quality factor and the option below are set so that their absence can be
    // checked: the generated form leaves them out.
    data.RT_traffic_week = 12;
    data.Qf_real = 50;
    data.stands = {helipad("H1"), gate("B12")};
    data.stands[1].options = {option(1)};

    pugi::xml_document document;
    parseInto(document, airportFileText(data, false));
    EXPECT_EQ(parameterNames(document),
              (std::vector<std::string>{"airport_name", "publisher", "altitude", "num_parkpos"}));
    EXPECT_EQ(parameterValue(document, "airport_name"), "Schiphol");
    EXPECT_EQ(parameterValue(document, "altitude"), "-11");
    EXPECT_EQ(parameterValue(document, "num_parkpos"), "2");

    const auto parkpos = parkposOf(document);
    ASSERT_EQ(parkpos.size(), 2u);
    // A helipad carries "heli" where another stand carries "cargo"; the two don't appear together.
    // The rest of the attributes and their order are the same.
    EXPECT_EQ(attributeNames(parkpos[0]),
              (std::vector<std::string>{"id", "latitude", "longitude", "heading", "radius", "heli", "ramp"}));
    EXPECT_STREQ(parkpos[0].attribute("heli").value(), "true");
    EXPECT_EQ(attributeNames(parkpos[1]),
              (std::vector<std::string>{"id", "latitude", "longitude", "heading", "radius", "cargo", "ramp"}));
    EXPECT_STREQ(parkpos[1].attribute("id").value(), "B12");
    EXPECT_STREQ(parkpos[1].attribute("latitude").value(), "52.308611");
    EXPECT_STREQ(parkpos[1].attribute("longitude").value(), "4.763889");
    // The heading goes from degrees to radians in gate() and back to degrees with one decimal in
    // the file: 123.4 in, "123.4" out. Coordinates are written with six decimals.
    EXPECT_STREQ(parkpos[1].attribute("heading").value(), "123.4");
    EXPECT_STREQ(parkpos[1].attribute("radius").value(), "23.5");
    EXPECT_STREQ(parkpos[1].attribute("cargo").value(), "false");
    EXPECT_STREQ(parkpos[1].attribute("ramp").value(), "true");
    EXPECT_FALSE(parkpos[0].child("opt") || parkpos[1].child("opt"));
}

TEST_F(ParkingFileTest, UnknownPublisherBringsTheOriginOfTheFile)
{
    struct Case {
        const char* publisher;
        bool origin;
    };
    // The comparison is exact and minds case: "unknown" brings the three origin parameters,
    // "Unknown" and an empty publisher don't. The origin fields are filled in all four cases, so
    // the publisher alone makes the difference.
    for (const Case c : {Case{"unknown", true}, Case{"Unknown", false}, Case{"stock", false}, Case{"", false}}) {
        AirportFileData data;
        data.publisher = c.publisher;
        data.BGLpath = "C:\\Community\\x\\scenery\\a.bgl";
        // An empty value doesn't drop the parameter: manufacturer is still among the expected
        // names.
        data.manufacturer = "";
        data.creator = "Some Creator";
        pugi::xml_document document;
        parseInto(document, airportFileText(data, false));
        const std::vector<std::string> names = parameterNames(document);
        const std::vector<std::string> base = {"airport_name", "publisher", "altitude", "num_parkpos"};
        if (c.origin) {
            EXPECT_EQ(names, (std::vector<std::string>{"airport_name", "publisher", "altitude", "num_parkpos",
                                                       "BGLpath", "manufacturer", "creator"}));
            EXPECT_EQ(parameterValue(document, "BGLpath"), data.BGLpath);
            EXPECT_EQ(parameterValue(document, "creator"), "Some Creator");
        } else {
            EXPECT_EQ(names, base) << c.publisher;
        }
    }
}

TEST_F(ParkingFileTest, DocumentIsDeclaredWithoutEncodingAndTabIndentedWithThreeTopElements)
{
    AirportFileData data;
    data.stands = {gate("B1")};
    const std::string text = airportFileText(data, false);
    EXPECT_TRUE(text.starts_with("<?xml version=\"1.0\"?>\n<meta>\n\t<info ")) << text;
    EXPECT_NE(text.find("\n<parkpositions>\n\t<parkpos id=\"B1\""), std::string::npos) << text;
    pugi::xml_document document;
    parseInto(document, text);
    std::vector<std::string> top;
    for (const pugi::xml_node node : document.children())
        top.emplace_back(node.name());
    EXPECT_EQ(top, (std::vector<std::string>{"meta", "parameters", "parkpositions"}));
    EXPECT_TRUE(gf_checkMetaHeader(document));
}

TEST_F(ParkingFileTest, LearnedFileHoldsTheSettingsInTheirOrderAndMaxLiveOnlyWhenChanged)
{
    LATERAL_RANGE.value = 25;
    AUTO_RANGE.value = false;
    WEEK.value = true;
    parking_percentage.value = 45;
    MAX_FIT.value = 12;
    AirportFileData data;
    // Set although the plain learned form doesn't write it: the expected names go from publisher
    // straight to num_parkpos. A handmade file does carry the altitude.
    data.altitude = 100;
    // 300 is the value that is left out, 120 one that is written. MAX_LIVE has its place between
    // MAX_FIT and LEARN_SOFT, so the expected list is extended in that order.
    for (const int maxLive : {300, 120}) {
        MAX_LIVE.value = maxLive;
        pugi::xml_document document;
        parseInto(document, airportFileText(data, true));
        std::vector<std::string> want = {"airport_name", "publisher", "num_parkpos", "LATERAL_RANGE", "AUTO_RANGE",
                                         "WEEK", "PARK_FAKE", "PARK_SOFT", "parking_percentage",
                                         "INITIAL_LOAD_ONLY", "MAX_FIT"};
        if (maxLive != 300)
            want.push_back("MAX_LIVE");
        want.push_back("LEARN_SOFT");
        EXPECT_EQ(parameterNames(document), want) << maxLive;
        EXPECT_EQ(parameterValue(document, "LATERAL_RANGE"), "25");
        EXPECT_EQ(parameterValue(document, "AUTO_RANGE"), "false");
        EXPECT_EQ(parameterValue(document, "WEEK"), "true");
        EXPECT_EQ(parameterValue(document, "parking_percentage"), "45");
        EXPECT_EQ(parameterValue(document, "MAX_FIT"), "12");
        if (maxLive != 300) {
            EXPECT_EQ(parameterValue(document, "MAX_LIVE"), "120");
        }
    }
}

TEST_F(ParkingFileTest, HandmadeLearnedFileCarriesAltitudeAndQualityFactors)
{
    AirportFileData data;
    data.altitude = 364;
    data.Qf_real = 64;
    // A negative factor is written as it is, "-1", and not skipped as an absent value.
    data.Qf_soft = -1;
    handmade = true;
    pugi::xml_document document;
    parseInto(document, airportFileText(data, true));
    const std::vector<std::string> names = parameterNames(document);
    ASSERT_GE(names.size(), 7u);
    // Only the first seven names are compared, because the settings that follow them are covered
    // by the test before. The size check above keeps begin() + 7 within the vector.
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 7),
              (std::vector<std::string>{"airport_name", "publisher", "handmade", "altitude", "num_parkpos", "Qf_real",
                                        "Qf_soft"}));
    EXPECT_EQ(parameterValue(document, "handmade"), "true");
    EXPECT_EQ(parameterValue(document, "Qf_real"), "64");
    EXPECT_EQ(parameterValue(document, "Qf_soft"), "-1");

    // A generated file is never handmade, whatever airport is loaded.
    pugi::xml_document generated;
    // `handmade` is still true from above. The generated form must ignore it, so a scan that runs
    // while a handmade airport is loaded writes the same file as otherwise.
    parseInto(generated, airportFileText(data, false));
    EXPECT_EQ(parameterNames(generated),
              (std::vector<std::string>{"airport_name", "publisher", "altitude", "num_parkpos"}));
}

// In a plain learned file a stand is a difference from the base file: its id, then a mark and a
// value for what changed. A stand added by hand has no base to differ from and is written in full
// with "manual". In a handmade file the stands are complete in any case and the change marks are
// not written.
TEST_F(ParkingFileTest, LearnedStandIsWrittenInTheFormItsChangesNeed)
{
    Stand bare = gate("B1");
    bare.options = {option(1, "PH-ABC", 3, {20}), option(2, "PH-ABD", 4, {21, 22})};
    Stand sized = gate("B2");
    // The field is set directly and so takes nautical miles; it comes out as "37.0" because the
    // file holds metres.
    sized.radius = 37.0 * metresToNm;
    sized.radius_change = true;
    Stand freight = helipad("H1");
    // A helipad with a changed cargo flag shows how the forms differ. As a difference it is id,
    // cargo_change and cargo; in full it has "heli" and the cargo flag is not written.
    freight.cargo = true;
    freight.cargo_change = true;
    Stand both = gate("B3");
    both.radius_change = true;
    both.cargo_change = true;
    Stand manual = gate("M1");
    manual.manual = true;
    manual.radius_change = true;

    AirportFileData data;
    data.stands = {bare, sized, freight, both, manual};
    struct Case {
        bool handmadeFile;
        std::vector<std::vector<std::string>> attributes;
    };
    const std::vector<std::string> full = {"id", "latitude", "longitude", "heading", "radius", "cargo", "ramp"};
    const std::vector<std::string> fullHeli = {"id", "latitude", "longitude", "heading", "radius", "heli", "ramp"};
    std::vector<std::string> fullManual = full;
    fullManual.push_back("manual");
    const Case cases[] = {
        {false,
         {{"id"},
          {"id", "radius_change", "radius"},
          {"id", "cargo_change", "cargo"},
          {"id", "radius_change", "radius", "cargo_change", "cargo"},
          fullManual}},
        {true, {full, full, fullHeli, full, fullManual}},
    };
    for (const Case& c : cases) {
        handmade = c.handmadeFile;
        pugi::xml_document document;
        parseInto(document, airportFileText(data, true));
        const auto parkpos = parkposOf(document);
        ASSERT_EQ(parkpos.size(), c.attributes.size());
        for (std::size_t i = 0; i < parkpos.size(); ++i)
            EXPECT_EQ(attributeNames(parkpos[i]), c.attributes[i]) << "handmade " << c.handmadeFile << " " << i;
        EXPECT_EQ(std::distance(parkpos[0].children("opt").begin(), parkpos[0].children("opt").end()), 2);
        // The handmade form has no cargo attribute on the helipad, so these values are looked up
        // in the difference form only.
        if (!c.handmadeFile) {
            EXPECT_STREQ(parkpos[1].attribute("radius").value(), "37.0");
            EXPECT_STREQ(parkpos[2].attribute("cargo").value(), "true");
        }
    }
}

TEST_F(ParkingFileTest, OptionIsWrittenWithAirlineAndTypeOnlyForAnUnknownRegistration)
{
    Stand s = gate("B1");
    // The registration is in the aircraft table, so airline and type can be found again on reading
    // and are left out. The registration N123 below is not, so its element has to carry both.
    StandOption known = option(1, "PH-BXA", 2, {3, 4, 47});
    known.csAfter = "KLM2";
    StandOption unknown = option(2, "N123", 7, {});
    unknown.airline = "TRA";
    unknown.soft = true;
    // With both callsigns empty the cs attribute is missing altogether, while the empty set of
    // half hours is still written as hh="".
    unknown.csBefore = "";
    StandOption coupledOnly = option(3, "N124", 1, {0});
    coupledOnly.csBefore = "";
    coupledOnly.csAfter = "X2";
    // The option with id 0 is the one left out, which is why four options give three opt elements.
    // The others keep their order, so opts[2] is the option that follows it.
    StandOption unused = option(0, "N125");
    s.options = {known, unknown, unused, coupledOnly};

    pugi::xml_document document;
    parseInto(document, [&] {
        AirportFileData data;
        data.stands = {s};
        return airportFileText(data, true);
    }());
    std::vector<pugi::xml_node> opts;
    for (const pugi::xml_node opt : parkposOf(document)[0].children("opt"))
        opts.push_back(opt);
    ASSERT_EQ(opts.size(), 3u);
    EXPECT_EQ(attributeNames(opts[0]), (std::vector<std::string>{"reg", "day", "hh", "cs"}));
    EXPECT_STREQ(opts[0].attribute("hh").value(), "3,4,47");
    EXPECT_STREQ(opts[0].attribute("cs").value(), "KLM1:KLM2");
    EXPECT_EQ(attributeNames(opts[1]), (std::vector<std::string>{"reg", "airl", "type", "soft", "day", "hh"}));
    EXPECT_STREQ(opts[1].attribute("airl").value(), "TRA");
    EXPECT_STREQ(opts[1].attribute("type").value(), "B738");
    EXPECT_STREQ(opts[1].attribute("day").value(), "7");
    EXPECT_STREQ(opts[1].attribute("hh").value(), "");
    // With only a second callsign the colon is written in front, so that reading puts "X2" back in
    // csAfter and not in csBefore.
    EXPECT_STREQ(opts[2].attribute("cs").value(), ":X2");
}

TEST_F(ParkingFileTest, StandsAreReadWithTheirFlagsSizeAndHeading)
{
    // Flags take more than "true": "yes" and "1" count as well. A number that can't be read or is
    // missing becomes 0, a missing id becomes an empty one, and the stand is kept in either case.
    readStands(R"(<parkpos id="A1" latitude="52.3" longitude="4.7" heading="360.0" radius="18.5" cargo="true" ramp="yes"/>)"
               R"(<parkpos id="A2" latitude="x" radius="-3" heli="1" cargo="false"/>)"
               R"(<parkpos latitude="1"/>)");
    ASSERT_EQ(standList.size(), 3u);
    const Stand& a1 = standList[0];
    EXPECT_EQ(a1.id, "A1");
    EXPECT_DOUBLE_EQ(a1.latitude, 52.3);
    EXPECT_DOUBLE_EQ(a1.longitude, 4.7);
    // 360 degrees stays a full circle of two pi and is not reduced to 0, which lets the file be
    // written back unchanged.
    EXPECT_DOUBLE_EQ(a1.heading, 2.0 * std::numbers::pi);
    EXPECT_DOUBLE_EQ(a1.radius, 18.5 / 1852.0);
    EXPECT_TRUE(a1.cargo && a1.ramp && !a1.heli);
    const Stand& a2 = standList[1];
    EXPECT_EQ(a2.latitude, 0.0);
    EXPECT_EQ(a2.longitude, 0.0);
    EXPECT_EQ(a2.heading, 0.0);
    // No range is enforced while reading: minus 3 metres is converted like any other radius, by
    // dividing by 1852.
    EXPECT_DOUBLE_EQ(a2.radius, -3.0 / 1852.0);
    EXPECT_TRUE(a2.heli && !a2.cargo && !a2.ramp);
    EXPECT_EQ(standList[2].id, "");
    for (const Stand& s : standList) {
        // Reading leaves the number at 0, so code that looks stands up by number can't rely on it
        // right after this step.
        EXPECT_EQ(s.number, 0);
        EXPECT_FALSE(s.manual || s.radius_change || s.cargo_change);
    }
}

// The marks belong to the learned file. If they were taken from a base file, its stands would
// count as changed by the user and be saved as learned from then on.
TEST_F(ParkingFileTest, LearnedAndManualMarksOfABaseFileAreNotRead)
{
    readStands(R"(<parkpos id="A1" radius="20" manual="true" radius_change="true" cargo_change="true"/>)");
    ASSERT_EQ(standList.size(), 1u);
    EXPECT_FALSE(standList[0].manual || standList[0].radius_change || standList[0].cargo_change);
}

TEST_F(ParkingFileTest, HeadingOfAFullCircleIsWrittenAs360AndReadBack)
{
    Stand s = gate("B1");
    s.heading = 2.0 * std::numbers::pi;
    AirportFileData data;
    data.stands = {s};
    pugi::xml_document document;
    parseInto(document, airportFileText(data, false));
    EXPECT_STREQ(parkposOf(document)[0].attribute("heading").value(), "360.0");
    lf_readParkPositions(document);
    ASSERT_EQ(standList.size(), 1u);
    EXPECT_DOUBLE_EQ(standList[0].heading, 2.0 * std::numbers::pi);
}

TEST_F(ParkingFileTest, CallsignSplitsAtItsFirstColon)
{
    struct Case {
        const char* cs;
        const char* before;
        const char* after;
    };
    // The first part ends at the first colon. The second is kept only when there is exactly one:
    // "A:B:C" gives "A" and an empty second callsign, not "B:C".
    const Case cases[] = {
        {"KLM1", "KLM1", ""},    {"KLM1:KLM2", "KLM1", "KLM2"}, {"A:B:C", "A", ""},
        {"KLM1:", "KLM1", ""},   {":KLM2", "", "KLM2"},         {"", "", ""},
    };
    for (const Case& c : cases) {
        const auto [before, after] = lf_splitOptCallsign(c.cs);
        EXPECT_EQ(before, c.before) << c.cs;
        EXPECT_EQ(after, c.after) << c.cs;
    }
}

TEST_F(ParkingFileTest, OptionsAreReadInOrderWithoutTowingVehicles)
{
    // "TOW 12" marks a towing vehicle and is skipped, but "TOWER" is kept, so the first three
    // letters alone don't decide. An empty opt element still makes an option, and day 9 is stored
    // as read.
    readStands(R"(<parkpos id="A1">)"
               R"(<opt reg="N1" airl="TRA" type="B738" day="2" hh="1,2" cs="TRA1:TRA2"/>)"
               R"(<opt reg="N2" cs="TOW 12"/>)"
               R"(<opt reg="N3" airl="TRA" soft="true" day="9" cs="TOWER"/>)"
               R"(<opt/>)"
               R"(</parkpos>)");
    ASSERT_EQ(standList.size(), 1u);
    const auto& options = standList[0].options;
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(optionFields(options[0]), optionFields([] {
                  StandOption o;
                  o.airline = "TRA";
                  o.type = "B738";
                  o.registration = "N1";
                  o.csBefore = "TRA1";
                  o.csAfter = "TRA2";
                  o.hours = HalfHourSet{}.set(1).set(2);
                  o.id = 1;
                  o.day = 2;
                  return o;
              }()));
    EXPECT_EQ(options[1].id, 2); // the towing vehicle took no id
    EXPECT_EQ(options[1].registration, "N3");
    EXPECT_EQ(options[1].type, "");
    EXPECT_TRUE(options[1].soft);
    EXPECT_EQ(options[1].day, 9);
    EXPECT_EQ(options[1].csBefore, "TOWER");
    EXPECT_EQ(options[2].id, 3);
    EXPECT_EQ(optionFields(options[2]), optionFields([] {
                  StandOption o;
                  o.id = 3;
                  return o;
              }()));
    // The vector has no spare room after reading, which keeps memory down with many stands and
    // options. Code that adds an option later must expect the storage to move, so references into
    // it don't stay valid.
    EXPECT_EQ(options.capacity(), options.size());
}

// The table wins over the file: PH-BXA is listed with TRA and A320 but comes out as KLM and B738.
// The lookup also finds DAIBA without its hyphen, while the stored registration keeps the spelling
// of the file.
TEST_F(ParkingFileTest, KnownRegistrationGivesAirlineAndTypeFromTheTable)
{
    readStands(R"(<parkpos id="A1">)"
               R"(<opt reg="PH-BXA" airl="TRA" type="A320"/>)"
               R"(<opt reg="D-AIBA" airl="DLH" type="A320"/>)"
               R"(<opt reg="DAIBA"/>)"
               R"(</parkpos>)");
    ASSERT_EQ(standList.size(), 1u);
    const auto& options = standList[0].options;
    ASSERT_EQ(options.size(), 3u);
    EXPECT_EQ(std::tie(options[0].airline, options[0].type), std::make_tuple("KLM", "B738"));
    EXPECT_EQ(std::tie(options[1].airline, options[1].type), std::make_tuple("CLH", "A319"));
    EXPECT_EQ(std::tie(options[2].airline, options[2].type), std::make_tuple("CLH", "A319"));
    EXPECT_EQ(options[2].registration, "DAIBA");
}

TEST_F(ParkingFileTest, BadHalfHourKeepsTheHalfHoursBeforeIt)
{
    // Half hours run from 0 to 47, so 48 is refused. Reading stops there and the valid 5 after it
    // is lost too; the error is logged, and the option stays with 3 and 4.
    readStands(R"(<parkpos id="A1"><opt reg="N1" hh="3,4,48,5"/></parkpos>)");
    ASSERT_EQ(standList.size(), 1u);
    EXPECT_EQ(standList[0].options[0].hours, HalfHourSet{}.set(3).set(4));
    EXPECT_NE(takeLog().find("in lf_hours2bitset"), std::string::npos);
}

TEST_F(ParkingFileTest, RepeatedStandIdRefusesTheWholeFile)
{
    // Put there beforehand to show that the global list is replaced only after the whole file has
    // been read. A1 repeats at the third stand, when two have already been accepted, and still
    // none of them shows up.
    standList = {gate("OLD")};
    try {
        readStands(R"(<parkpos id="A1"/><parkpos id="A2"/><parkpos id="A1"/><parkpos id="A3"/>)");
        FAIL() << "no error 94";
    } catch (const UserErrorException& e) {
        EXPECT_STREQ(e.what(), "94: Parking position A1 appears more than once?");
    }
    // Nothing of the refused file stays behind.
    ASSERT_EQ(standList.size(), 1u);
    EXPECT_EQ(standList[0].id, "OLD");
}

TEST_F(ParkingFileTest, FileWithoutParkPositionsGivesNoStands)
{
    pugi::xml_document document;
    // The element's name lacks its final "s", so the reader finds no parkpositions. That counts as
    // an airport without stands and raises no error.
    parseInto(document, "<parameters/><parkposition><parkpos id=\"A\"/></parkposition>");
    lf_readParkPositions(document);
    EXPECT_TRUE(standList.empty());
}

TEST_F(ParkingFileTest, WrittenFileReplacesTheOldOneWholeAndLeavesNothingBeside)
{
    const fs::path path = myThirdpartyFolder / "EHAM.xml";
    ASSERT_TRUE(gf_writeText("old content that is longer than nothing", path));
    AirportFileData data;
    data.stands = {gate("B1")};
    ASSERT_TRUE(gf_writeAirportFile(data, path, false));
    pugi::xml_document document;
    ASSERT_TRUE(document.load_file(path.c_str()));
    EXPECT_EQ(parkposOf(document).size(), 1u);
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(myThirdpartyFolder))
        files.push_back(entry.path().filename());
    // The folder must hold just the one file: a temporary file used while saving may not remain
    // beside it.
    EXPECT_EQ(files, std::vector<fs::path>{"EHAM.xml"});

    // A missing folder is not created; the writer reports the failure through its result.
    EXPECT_FALSE(gf_writeAirportFile(data, myThirdpartyFolder / "missing" / "EHAM.xml", false));
}

// --- the three forms written and read back --------------------------------

class ParkingRoundTripTest : public ParkingFileTest {
protected:
    void SetUp() override
    {
        ParkingFileTest::SetUp();
        // Both files have the same name and differ only in their folder, one for the base stands
        // and one for what is laid over them.
        basePath = archiveStockFolder / "EHAM.xml";
        learnedPath = learnedStockFolder / "EHAM.xml";
    }

    // The values fit the precision of the file, six decimals for coordinates and one for heading
    // and radius, so nothing is lost by rounding. They include negative coordinates, a heading
    // just short of the full circle and the full circle itself.
    static std::vector<Stand> baseStands()
    {
        Stand b1("B1", {}, 52.308611, 4.763889, 123.4 * radiansPerDegree, 23.5, false, false, false);
        Stand c1("C1", {}, 52.31, 4.75, 359.9 * radiansPerDegree, 30.0, true, false, false);
        Stand h1("H1", {}, -33.5, -70.25, 0.0, 9.0, false, false, true);
        Stand r1("R1", {}, 52.3, 4.7, 2.0 * std::numbers::pi, 12.1, false, true, false);
        return {b1, c1, h1, r1};
    }

    // Options as a parking file's reader gives them.
    static std::vector<StandOption> fileOptions()
    {
        // One option depends on the aircraft table to get airline and type back, the other brings
        // its own. Half hours 0 and 47 are the two ends of the day, and neither option is marked
        // as learned.
        StandOption known = option(1, "PH-BXA", 2, {10, 11}, false);
        StandOption unknown = option(2, "N77", 5, {0, 47}, false, true);
        unknown.airline = "TRA";
        unknown.type = "B77W";
        unknown.csAfter = "TRA9";
        return {known, unknown};
    }

    static AirportFileData dataOf(std::vector<Stand> stands)
    {
        AirportFileData data;
        data.code = "EHAM";
        data.airport_name = "Schiphol";
        data.publisher = "stock";
        data.altitude = -11;
        data.Qf_real = 40;
        data.Qf_soft = 12;
        data.stands = std::move(stands);
        return data;
    }

    static std::vector<Stand> readBack(const fs::path& path)
    {
        pugi::xml_document document;
        // An EXPECT, because GoogleTest's ASSERT macros return without a value and can't be used
        // in a function that returns one. After a failed load the result is simply empty.
        EXPECT_TRUE(document.load_file(path.c_str())) << path;
        std::vector<Stand> stands;
        lf_readParkPositions(document, stands);
        return stands;
    }

    fs::path basePath;
    fs::path learnedPath;
};

TEST_F(ParkingRoundTripTest, GeneratedFileGivesBackItsStands)
{
    ASSERT_TRUE(gf_writeAirportFile(dataOf(baseStands()), basePath, false));
    expectSameStands(readBack(basePath), baseStands());

    // Written again from what was read, the file is the same.
    const std::string first = readTextFile(basePath);
    // The argument is evaluated before the call, so the file has been read completely by the time
    // it is overwritten.
    ASSERT_TRUE(gf_writeAirportFile(dataOf(readBack(basePath)), basePath, false));
    EXPECT_EQ(readTextFile(basePath), first);
}

TEST_F(ParkingRoundTripTest, LearnedFileOverTheBaseFileGivesBackStandsOptionsAndSettings)
{
    // The base file holds two options on B1, as archived files do.
    std::vector<Stand> base = baseStands();
    base[0].options = fileOptions();
    {
        handmade = false;
        AirportFileData archived = dataOf(base);
        pugi::xml_document document;
        ASSERT_TRUE(lf_buildAirportDocument(document, archived, false));
        // Archived files carry their options in the learned form of opt.
        pugi::xml_node b1 = document.child("parkpositions").child("parkpos");
        // The generated form writes no options, so they are added to the document afterwards. The
        // first parkpos is B1, the stand whose options these are.
        for (const StandOption& o : base[0].options)
            lf_writeOpt(b1, o);
        ASSERT_TRUE(gf_saveXmlFile(document, basePath));
    }
    std::vector<Stand> loaded = readBack(basePath);
    expectSameStands(loaded, base);

    // What this run learned: options on B1, a size and a cargo flag on C1,
    // and a stand added by hand with a towing vehicle among its options.
    FlightIdent klm;
    klm.operatorCode = "KLM";
    klm.type = "B738";
    // The file's options hold ids 1 and 2, so the first one learned gets 3. The update below finds
    // it by that id and adds the next half hour; the later call for another registration gives 4.
    ASSERT_EQ(gf_addOption(loaded[0], klm, false, WeekTime{3, 20}, "KLM11_", "PH-BXA"), 3);
    ASSERT_TRUE(gf_updateOption(loaded[0], WeekTime{3, 21}, 3, "KLM12"));
    ASSERT_EQ(gf_addOption(loaded[0], klm, true, WeekTime{7, 47}, "", "N99"), 4);
    loaded[1].radius = 36.9 * metresToNm;
    loaded[1].radius_change = true;
    loaded[1].cargo = false;
    loaded[1].cargo_change = true;
    Stand manual("M1", {}, 52.29, 4.78, 45.0 * radiansPerDegree, 15.0, false, true, false);
    manual.manual = true;
    StandOption towed = option(1, "TOWCO", 4, {5});
    // The reader of base files skips towing vehicles, but this option has to survive: the learned
    // file must give back what was saved for a stand added by hand.
    towed.csBefore = "TOW 3";
    manual.options = {towed};
    loaded.push_back(manual);

    // The save keeps only what was learned, and only stands that have some.
    AirportFileData learned = dataOf({});
    for (const Stand& s : loaded) {
        Stand kept = s;
        // Options from the base file are dropped before saving, since the next load gets them from
        // there again. Saved too, they would appear twice. B1 stays with options 3 and 4, C1 for
        // its changes and M1 as manual; H1 and R1 have nothing learned, which leaves three stands.
        std::erase_if(kept.options, [](const StandOption& o) { return !o.learned; });
        if (kept.manual || !kept.options.empty() || kept.radius_change || kept.cargo_change)
            learned.stands.push_back(kept);
    }
    ASSERT_EQ(learned.stands.size(), 3u);
    LATERAL_RANGE.value = 25;
    AUTO_RANGE.value = false;
    manualLateralRange = 25;
    WEEK.value = true;
    PARK_SOFT.value = false;
    parking_percentage.value = 55;
    MAX_FIT.value = 20;
    MAX_LIVE.value = 150;
    LEARN_SOFT.value = false;
    ASSERT_TRUE(gf_writeAirportFile(learned, learnedPath, true));

    // The next load: the base file, then the learned file over it.
    LATERAL_RANGE.value = 40;
    WEEK.value = false;
    PARK_SOFT.value = true;
    parking_percentage.value = 30;
    MAX_FIT.value = 47;
    MAX_LIVE.value = 300;
    LEARN_SOFT.value = true;
    std::vector<Stand> reloaded = readBack(basePath);
    // Starts with the opposite of the expected answer, so the check also shows that the reader
    // sets it. The handmade test does the same with false.
    bool handmadeFile = true;
    lf_readLearned(learnedPath, "Schiphol", reloaded, handmadeFile);
    EXPECT_FALSE(handmadeFile);
    // Compared with the state before the save and not with the reduced copy: base and learned file
    // together must give the file's options first and the learned ones after them, with the ids
    // they had.
    expectSameStands(reloaded, loaded);
    EXPECT_EQ(LATERAL_RANGE.value, 25);
    EXPECT_TRUE(WEEK.value);
    EXPECT_FALSE(PARK_SOFT.value);
    EXPECT_EQ(parking_percentage.value, 55);
    EXPECT_EQ(MAX_FIT.value, 20);
    EXPECT_EQ(MAX_LIVE.value, 150);
    EXPECT_FALSE(LEARN_SOFT.value);
}

TEST_F(ParkingRoundTripTest, HandmadeFileReplacesTheBaseStandsWithAllItsOwn)
{
    ASSERT_TRUE(gf_writeAirportFile(dataOf(baseStands()), basePath, false));

    // The stands of a handmade airport, every one complete, with the file's
    // options and those learned in this run.
    std::vector<Stand> own = baseStands();
    // Takes C1 out, which the base file still holds. If the stands were merged instead of
    // replaced, C1 would be back after reading.
    own.erase(own.begin() + 1);
    own[0].options = fileOptions();
    FlightIdent klm;
    klm.operatorCode = "KLM";
    klm.type = "B738";
    gf_addOption(own[0], klm, false, WeekTime{1, 0}, "KLM5", "PH-XXX");
    own[1].options = {option(1, "N5", 6, {12, 13, 14}, true, true)};
    own[2].radius_change = true; // not a mark a complete stand carries
    handmade = true;
    AirportFileData data = dataOf(own);
    ASSERT_TRUE(gf_writeAirportFile(data, learnedPath, true));
    // The global steers only the writer. It is reset before reading so that the handmade answer
    // must come from the file's own parameter.
    handmade = false;

    std::vector<Stand> stands = readBack(basePath);
    bool handmadeFile = false;
    lf_readLearned(learnedPath, "Schiphol", stands, handmadeFile);
    EXPECT_TRUE(handmadeFile);

    // Read as a parking file's stands: every option counts as the file's,
    // and the marks of learning are not kept.
    std::vector<Stand> want = own;
    for (Stand& s : want) {
        s.radius_change = false;
        for (StandOption& o : s.options)
            o.learned = false;
    }
    expectSameStands(stands, want);

    const std::string first = readTextFile(learnedPath);
    handmade = true;
    // Writing what was read gives the same text, although the options no longer count as learned.
    // In a handmade file they are written with or without that mark, so saving again doesn't lose
    // them.
    ASSERT_TRUE(gf_writeAirportFile(dataOf(stands), learnedPath, true));
    EXPECT_EQ(readTextFile(learnedPath), first);
}

// --- names that file contents give ------------------------------------------

TEST(ParkingNamesTest, OnlyAPlainNameMayNameAFolder)
{
    struct Case {
        const char* name;
        bool plain;
    };
    // The name must be a single path component. Separators of both kinds, a colon, "." and ".."
    // could lead elsewhere; a dot or space at the end is refused because Windows drops it and the
    // folder would get another name. Control characters and wildcards are refused too, but a dot
    // or a space inside a name is allowed.
    const Case cases[] = {
        {"Orbx", true},          {"FlyTampa Studio", true}, {"a.b", true},
        {"", false},             {".", false},              {"..", false},
        {"../stock", false},     {"..\\stock", false},      {"x/y", false},
        {"C:", false},           {"C:evil", false},         {"/etc", false},
        {"name.", false},        {"name ", false},          {".. ", false},
        {"a\tb", false},         {"a\nb", false},           {"a*b", false},
        {"a?b", false},          {"a|b", false},            {"\"q\"", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_isPlainFolderName(c.name), c.plain) << c.name;
}

TEST(ParkingNamesTest, PathLiesInsideAFolderOnlyBelowIt)
{
    const fs::path folder = "/data/airports";
    struct Case {
        fs::path path;
        bool inside;
    };
    // Paths are compared by component after "." and ".." are resolved. "/data/airportsX" shares
    // the letters but not the component, and "learned/../../etc" ends up in /data/etc. The folder
    // itself doesn't count as inside, with or without a final slash.
    const Case cases[] = {
        {"/data/airports/learned/stock/EHAM.xml", true},
        {"/data/airports/x", true},
        {"/data/airports", false},
        {"/data/airports/", false},
        {"/data/airports/../EHAM.xml", false},
        {"/data/airports/learned/../../etc/EHAM.xml", false},
        {"/data/airportsX/EHAM.xml", false},
        {"/data/EHAM.xml", false},
        {"/data/airports/learned/./EHAM.xml", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(gf_liesInsideFolder(c.path, folder), c.inside) << c.path;
    // A slash at the end of the folder must make no difference: left in as an empty last
    // component, it would match no file below it.
    EXPECT_TRUE(gf_liesInsideFolder("/data/airports/EHAM.xml", "/data/airports/"));
}

} // namespace
} // namespace twk
