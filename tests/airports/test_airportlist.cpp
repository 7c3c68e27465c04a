// input\airports_msfs.xml and input\airports_msfs_names.xml: the airports
// list read once per process, its failures, the names, the lookup by code
// and the display text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "airportfiles_fixture.h"
#include "airports/airportlist.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"

namespace twk {
namespace {

using testing::AirportFilesTest;

// Wraps the given entries in the root element. The text is inserted as it stands, so it must
// already be valid XML; an empty string gives a list without airports.
std::string lf_listOf(const std::string& airports)
{
    return "<?xml version=\"1.0\"?>\n<airports>\n" + airports + "</airports>\n";
}

// The entries are deliberately unsorted and uneven: an extra attribute, an element that is no
// airport, an entry without iata and an altitude with a fraction. Three airports have to remain.
const std::string threeAirports = lf_listOf(R"(
	<airport code="LFPG" iata="CDG" lat="49.012798" lon="2.55" alt="392" />
	<airport code="EHAM" iata="AMS" lat="52.308601" lon="4.76389" alt="-11" runways="6" />
	<note>not an airport</note>
	<airport code="EDFE" lat="49.961201" lon="8.64361" alt="365.5" />
)");

// Returns the codes in the order the global list holds them, so comparing the result checks the
// sorting as well as the content.
std::vector<std::string> lf_codes()
{
    std::vector<std::string> codes;
    for (const Airport& airport : airportList)
        codes.push_back(airport.code);
    return codes;
}

class AirportListTest : public AirportFilesTest {};

TEST_F(AirportListTest, EveryAirportIsReadSortedByCodeAndCounted)
{
    writeFile(airportsMsfsPath, threeAirports);

    EXPECT_TRUE(gf_readAirports());

    EXPECT_EQ(lf_codes(), (std::vector<std::string>{"EDFE", "EHAM", "LFPG"}));
    // EDFE was last in the file and stands first after sorting, which is why index 0 is the entry
    // without an iata code.
    const Airport& frankfurtEgelsbach = airportList[0];
    EXPECT_EQ(frankfurtEgelsbach.iata, "") << "an absent iata reads as empty";
    EXPECT_DOUBLE_EQ(frankfurtEgelsbach.lat, 49.961201);
    EXPECT_DOUBLE_EQ(frankfurtEgelsbach.lon, 8.64361);
    EXPECT_FLOAT_EQ(frankfurtEgelsbach.alt, 365.5f);
    EXPECT_EQ(airportList[1].iata, "AMS");
    EXPECT_FLOAT_EQ(airportList[1].alt, -11.0f);
    EXPECT_EQ(airportList.capacity(), airportList.size()) << "the reserved room is given back";
    EXPECT_NE(takeLog().find("3 airports read from \"" + airportsMsfsPath.string() + "\""), std::string::npos);
}

// The file is replaced between the calls by one with a single other airport. The second call still
// returns true and the old codes remain, so the answer comes from the list held and not from the
// disk.
TEST_F(AirportListTest, IsReadOncePerProcess)
{
    writeFile(airportsMsfsPath, threeAirports);
    ASSERT_TRUE(gf_readAirports());
    writeFile(airportsMsfsPath, lf_listOf(R"(<airport code="KJFK" iata="JFK" lat="40.6" lon="-73.7" alt="13" />)"));

    EXPECT_TRUE(gf_readAirports());

    EXPECT_EQ(lf_codes(), (std::vector<std::string>{"EDFE", "EHAM", "LFPG"}));
}

// False means that the list has no airports, not that reading failed; a failure throws. An empty
// list still counts as read, so filling the file afterwards changes nothing.
TEST_F(AirportListTest, AnEmptyListIsReadAndGivesFalse)
{
    writeFile(airportsMsfsPath, lf_listOf(""));

    EXPECT_FALSE(gf_readAirports());
    EXPECT_EQ(airportList.capacity(), 0u) << "an empty list holds no room";

    writeFile(airportsMsfsPath, threeAirports);
    EXPECT_FALSE(gf_readAirports()) << "read already";
    EXPECT_TRUE(airportList.empty());
}

// The struct holds bare pointers, so the texts must outlive the tests. Literals do, and so do the
// strings at namespace scope whose c_str() is used below.
struct FailureCase {
    const char* name;
    const char* content; // nullptr: no file
    const char* message; // after "88: "; {path} stands for the list's path
};

// The base class already derives from ::testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would add a second Test base.
class AirportListFailure : public AirportListTest, public ::testing::WithParamInterface<FailureCase> {};

// Every failure is error 88 with the failure's own text. The entries read
// before the failing one are not kept: the list stays empty and unread, and
// the next call reads the mended file alone.
TEST_P(AirportListFailure, Gives88AndLeavesNoEntryBehind)
{
    const FailureCase& c = GetParam();
    if (c.content)
        writeFile(airportsMsfsPath, c.content);
    std::string expected = std::string("88: ") + c.message;
    // The list's path is known only at run time, so the message carries a placeholder. The 6 is
    // the length of "{path}".
    if (const auto at = expected.find("{path}"); at != std::string::npos)
        expected.replace(at, 6, airportsMsfsPath.string());

    // The catch is written out because the exact text has to be compared. FAIL() records the
    // failure and returns from the test, so a call that does not throw ends here.
    try {
        gf_readAirports();
        FAIL() << "no error";
    } catch (const UserErrorException& e) {
        EXPECT_EQ(std::string(e.what()), expected);
    }
    EXPECT_TRUE(airportList.empty());

    writeFile(airportsMsfsPath, lf_listOf(R"(<airport code="KJFK" iata="JFK" lat="40.6" lon="-73.7" alt="13" />)"));
    EXPECT_TRUE(gf_readAirports()) << "a failed read leaves the list unread";
    EXPECT_EQ(lf_codes(), std::vector<std::string>{"KJFK"});
}

// The first airport is valid and the second fails on its altitude, so one entry has been read when
// the error comes. This is the case that shows whether it is discarded. The %s is filled by
// lf_badAlt, not by printf.
const char* const goodThenBad = R"(<airports>
	<airport code="EHAM" iata="AMS" lat="52.308601" lon="4.76389" alt="-11" />
	<airport code="EDDF" iata="FRA" lat="50.026706" lon="8.55835" alt="%s" />
</airports>)";

std::string lf_badAlt(const char* alt)
{
    std::string text = goodThenBad;
    text.replace(text.find("%s"), 2, alt);
    return text;
}

const std::string badAltText = lf_badAlt("high");
// 1e999 is well-formed but too large for a double, so the conversion fails for its range and not
// for its syntax.
const std::string hugeLatText = R"(<airports><airport code="EHAM" lat="1e999" lon="4.7" alt="0" /></airports>)";

// For values that do not convert, the text after "88: " is that of the standard library's own
// exception. It names the function, "stod" for latitudes and "stof" for altitudes, and so tells
// neither the airport nor the reason. The lambda turns each case name into a test name, for which
// letters and digits are needed.
INSTANTIATE_TEST_SUITE_P(
    Cases, AirportListFailure,
    ::testing::Values(
        FailureCase{"missingFile", nullptr, "{path} not loaded File was not found"},
        FailureCase{"brokenXml", "<airports><airport code=\"EHAM\"", "{path} not loaded Error parsing start element tag"},
        FailureCase{"noAirportsElement", "<airfields><airport code=\"EHAM\" lat=\"1\" lon=\"2\" alt=\"3\"/></airfields>",
                    "{path} not found"},
        FailureCase{"airportWithoutLat", "<airports><airport code=\"EHAM\" lon=\"4.7\" alt=\"0\" /></airports>", "stod"},
        FailureCase{"nonNumericAltAfterAGoodAirport", badAltText.c_str(), "stof"},
        FailureCase{"latitudeOutOfRange", hugeLatText.c_str(), "stod"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AirportListTest, FindTakesTheExactCodeAndRepeatedCodesBothStay)
{
    writeFile(airportsMsfsPath, lf_listOf(R"(
	<airport code="EHAM" iata="AMS" lat="52.3" lon="4.7" alt="-11" />
	<airport code="EDDF" iata="FRA" lat="50.0" lon="8.5" alt="364" />
	<airport code="EHAM" iata="" lat="1.0" lon="2.0" alt="3" />
)"));
    ASSERT_TRUE(gf_readAirports());
    ASSERT_EQ(lf_codes(), (std::vector<std::string>{"EDDF", "EHAM", "EHAM"}));

    // The two EHAM entries differ in their iata code. The result is compared with entry 1 of the
    // sorted list and not with "AMS", so the test does not settle which of the equal codes sorts
    // first.
    const std::optional<Airport> found = gf_findAirport("EHAM");
    ASSERT_TRUE(found);
    EXPECT_EQ(found->code, "EHAM");
    EXPECT_EQ(found->iata, airportList[1].iata) << "the first after sorting";
    EXPECT_FALSE(gf_findAirport("eham")) << "case-sensitive";
    // "EHA" sorts just before "EHAM", so a search for the nearest position that did not check for
    // equality would wrongly return an airport here.
    EXPECT_FALSE(gf_findAirport("EHA"));
    EXPECT_FALSE(gf_findAirport(""));
}

struct DisplayCase {
    const char* code;
    const char* iata;
    const char* text;
};

class AirportDisplayText : public ::testing::TestWithParam<DisplayCase> {};

// A missing code is shown as "?", and an empty iata code drops the brackets with it. With both
// missing just "?" is left.
TEST_P(AirportDisplayText, IsTheCodeWithItsIataCode)
{
    EXPECT_EQ(gf_airportDisplayText(GetParam().code, GetParam().iata), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Cases, AirportDisplayText,
                         ::testing::Values(DisplayCase{"EHAM", "AMS", "EHAM (AMS)"}, DisplayCase{"EHAM", "", "EHAM"},
                                           DisplayCase{"", "AMS", "? (AMS)"}, DisplayCase{"", "", "?"}));

class AirportNamesTest : public AirportFilesTest {
protected:
    std::filesystem::path namesPath() const { return inputFolder / "airports_msfs_names.xml"; }
    // The number in this log line is the total of names held after the call, not the number added
    // by it.
    std::string namesLine(int count) const
    {
        return std::to_string(count) + " airport names read from \"" + namesPath().string() + "\"";
    }
};

TEST_F(AirportNamesTest, TheFirstNameOfACodeStaysAndAbsentAttributesReadEmpty)
{
    writeFile(namesPath(), R"(<?xml version="1.0"?>
<AirportNames>
	<airport ICAO="EHAM" name="Amsterdam Airport Schiphol" />
	<airport ICAO="EDDF" name="Frankfurt am Main" />
	<airport ICAO="EHAM" name="Schiphol" />
	<other ICAO="LFPG" name="Charles de Gaulle" />
	<airport ICAO="EDFE" />
	<airport name="Nowhere" />
</AirportNames>
)");

    EXPECT_TRUE(gf_readAirportNames());

    // The size is checked first, because operator[] on the map adds an entry for a key it lacks.
    // Six elements give four names: the second EHAM is ignored, <other> is skipped, and the
    // airport without a code is kept under the empty key.
    EXPECT_EQ(airportNames.size(), 4u);
    EXPECT_EQ(airportNames["EHAM"], "Amsterdam Airport Schiphol");
    EXPECT_EQ(airportNames["EDFE"], "");
    EXPECT_EQ(airportNames[""], "Nowhere");
    // Uses count(), since looking LFPG up with operator[] would insert it.
    EXPECT_EQ(airportNames.count("LFPG"), 0u);
    EXPECT_NE(takeLog().find(namesLine(4)), std::string::npos);
}

// The result says whether any names are held, not whether this read worked. It is false at first,
// with no file and no names, and later true for unusable files because Schiphol is still there.
TEST_F(AirportNamesTest, AFileThatCannotBeUsedAddsNothingAndKeepsWhatIsHeld)
{
    EXPECT_FALSE(gf_readAirportNames()) << "no file";
    EXPECT_NE(takeLog().find(namesLine(0)), std::string::npos);

    writeFile(namesPath(), R"(<AirportNames><airport ICAO="EHAM" name="Schiphol" /></AirportNames>)");
    ASSERT_TRUE(gf_readAirportNames());
    // One text breaks off inside a tag and does not parse; the other parses but has a different
    // root element.
    for (const char* unusable :
         {"<AirportNames><airport ICAO=", "<Names><airport ICAO=\"EDDF\" name=\"F\"/></Names>"}) {
        writeFile(namesPath(), unusable);
        EXPECT_TRUE(gf_readAirportNames()) << unusable;
        EXPECT_EQ(airportNames.size(), 1u) << unusable;
        EXPECT_NE(takeLog().find(namesLine(1)), std::string::npos) << unusable;
    }
}

// Unlike the airports list, the names file is read again on each call and merged. A code already
// held keeps its first name across reads too, so EHAM stays "Schiphol" and EDDF is added.
TEST_F(AirportNamesTest, EachReadAddsToTheNamesHeld)
{
    writeFile(namesPath(), R"(<AirportNames><airport ICAO="EHAM" name="Schiphol" /></AirportNames>)");
    ASSERT_TRUE(gf_readAirportNames());
    writeFile(namesPath(), R"(<AirportNames>
	<airport ICAO="EHAM" name="Other" />
	<airport ICAO="EDDF" name="Frankfurt" />
</AirportNames>)");

    ASSERT_TRUE(gf_readAirportNames());

    EXPECT_EQ(airportNames.size(), 2u);
    EXPECT_EQ(airportNames["EHAM"], "Schiphol");
}

} // namespace
} // namespace twk
