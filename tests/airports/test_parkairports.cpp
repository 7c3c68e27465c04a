// airports\my_park_airports.txt: read into the park airports list, sorted by
// distance to the user, re-read on request and rewritten when the user's
// stand changes.
#include "parkairports_fixture.h"

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "support/filelimit.h"

namespace twk::testing {
namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// Returns the sorted file names of a folder. Directory iteration gives no fixed order, so the sort
// is what lets a test compare the result with a fixed list.
Lines namesIn(const fs::path& folder)
{
    Lines names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// UTF-16 bytes of an ASCII text, with its byte-order mark.
std::string utf16(const std::string& text, bool bigEndian)
{
    // Each mark has two non-zero bytes, so building it from a plain literal loses nothing.
    std::string bytes = bigEndian ? std::string("\xFE\xFF") : std::string("\xFF\xFE");
    for (const char c : text) {
        if (bigEndian) {
            // A zero byte fills each character up to two: 'E' (45 hex) becomes 00 45 in big-endian
            // order and 45 00 in little-endian order. This holds for ASCII input only.
            bytes += '\0';
            bytes += c;
        } else {
            bytes += c;
            bytes += '\0';
        }
    }
    return bytes;
}

// ---- one line ------------------------------------------------------------------------------

struct LineCase {
    // Becomes the last part of the test's name, so it must be unique within the suite and made of
    // letters, digits and underscores.
    const char* name;
    const char* line;
    Lines entries; // "CODE:STAND"
    // Expected both as the return value and in parkAirportsListOk. It does not follow from the
    // entries: a line with wrong syntax is dropped and still gives true, while an unknown stand is
    // kept and gives false.
    bool success;
    // An empty text is found at position 0 of whatever was logged, so such a case checks nothing
    // about the log.
    const char* logged; // a part of the log; empty: nothing particular
};

// WithParamInterface adds the parameter to the existing fixture. TestWithParam would bring in a
// second ::testing::Test base.
class ParkAirportLine : public ParkAirportsTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ParkAirportLine, IsReadAsTheFileFormatSays)
{
    const LineCase& c = GetParam();
    // The line end is added here, so the case with an empty line is a file holding a single line
    // feed, not a file of no bytes.
    writeList(std::string(c.line) + "\n");
    EXPECT_EQ(gf_readParkAirports(false), c.success);
    EXPECT_EQ(listed(), c.entries);
    EXPECT_EQ(mainWindow.parkAirportsListOk.load(), c.success);
    // Taking the log also empties it, so it is kept in a variable for both the search and the
    // failure text.
    const std::string log = takeLog();
    EXPECT_NE(log.find(c.logged), std::string::npos) << log;
}

// The cases fix three outcomes. Blanks around fields and one trailing comma are dropped without
// complaint. A line with three fields is skipped with a log line, but the reading still succeeds.
// An unknown airport or stand makes the reading fail, though the entry with the unknown stand
// stays in the list.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParkAirportLine,
    ::testing::Values(
        LineCase{"CodeAlone", "EDDF", {"EDDF:"}, true, "1 park airport read from \"my_park_airports.txt\"\n"},
        LineCase{"CodeAndStandWithBlanksAround", "  EDDF ,\tA12  ", {"EDDF:A12"}, true, ""},
        LineCase{"TrailingCommaIsNoField", "EDDF,", {"EDDF:"}, true, ""},
        LineCase{"TrailingCommaBeforeBlanks", "EDDF, \t", {"EDDF:"}, true, ""},
        LineCase{"EmptyLineIsIgnored", "", {}, true, ""},
        LineCase{"BlankLineIsIgnored", " \t ", {}, true, ""},
        LineCase{"ThreeFieldsAreWrongSyntax", "EDDF,A1,B2", {}, true,
                 "===> my_park_airports.txt:EDDF,A1,B2 wrong syntax, skipped\n"},
        LineCase{"UnknownAirport", "XXXX", {}, false, "airport XXXX is unknown\n"},
        LineCase{"CodesAreCaseSensitive", "eddf,A1", {}, false, "airport eddf is unknown\n"},
        LineCase{"UnknownStandIsKept", "EDDF,Z99", {"EDDF:Z99"}, false, "EDDF stand Z99 is unknown\n"}),
    [](const ::testing::TestParamInfo<LineCase>& info) { return std::string(info.param.name); });

// One bad line makes the whole reading return false, but does not stop it: the line after XXXX is
// still read, and the count of 2 leaves the rejected line out.
TEST_F(ParkAirportsTest, UnknownAirportIsShownAndTheOtherLinesAreRead)
{
    writeList("EDDF,A1\nXXXX\nEHAM\n");
    EXPECT_FALSE(gf_readParkAirports(false));
    EXPECT_EQ(message(), "airport XXXX is unknown");
    EXPECT_FALSE(mainWindow.parkAirportsListOk.load());
    // EHAM is last in the file and first in the list because reading ends with the sort by
    // distance from the user.
    EXPECT_EQ(listed(), (Lines{"EHAM:", "EDDF:A1"}));
    EXPECT_NE(takeLog().find("2 park airports read from \"my_park_airports.txt\"\n"), std::string::npos);
}

// A repeated code is only logged: the stand A12 of the first line stays, B7 is dropped, and the
// reading still succeeds.
TEST_F(ParkAirportsTest, FirstLineOfACodeWins)
{
    writeList("EDDF,A12\nEDDM\nEDDF,B7\n");
    EXPECT_TRUE(gf_readParkAirports(false));
    EXPECT_EQ(listed(), (Lines{"EDDF:A12", "EDDM:"}));
    EXPECT_NE(takeLog().find("===> my_park_airports.txt:EDDF double, skipped\n"), std::string::npos);
}

// A missing file counts as a successful reading of nothing. The log then names the path, and the
// line with the number of airports read does not appear.
TEST_F(ParkAirportsTest, MissingFileGivesAnEmptyListAndSaysSo)
{
    EXPECT_TRUE(gf_readParkAirports(false));
    EXPECT_TRUE(listed().empty());
    const std::string log = takeLog();
    EXPECT_NE(log.find(parkAirportsListPath.string() + " not found\n"), std::string::npos) << log;
    EXPECT_EQ(log.find("read from"), std::string::npos) << log;
}

// ---- line ends and encodings -----------------------------------------------------------

struct EncodingCase {
    const char* name;
    // A std::string and not a C string, because UTF-16 text holds zero bytes that would end a C
    // string after the first letter.
    std::string bytes;
};

class ParkAirportsEncoding : public ParkAirportsTest, public ::testing::WithParamInterface<EncodingCase> {};

// The same three lines, the last ending in a comma, whatever the line ends
// and encoding of the file.
TEST_P(ParkAirportsEncoding, GiveTheSameList)
{
    writeList(GetParam().bytes);
    EXPECT_TRUE(gf_readParkAirports(false)) << takeLog();
    // With CR LF line ends the middle line is "EDDM," followed by a carriage return, which must
    // not end up as the stand.
    EXPECT_EQ(listed(), (Lines{"EHAM:B3", "EDDF:A12", "EDDM:"}));
}

// In the Utf8WithMark case the literal is split after the mark, because the letters E, D, D and F
// are hex digits too and would be taken into the escape \xBF.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParkAirportsEncoding,
    ::testing::Values(EncodingCase{"LineFeeds", "EDDF,A12\nEDDM,\nEHAM,B3\n"},
                      EncodingCase{"CarriageReturnLineFeeds", "EDDF,A12\r\nEDDM,\r\nEHAM,B3\r\n"},
                      EncodingCase{"NoLineEndAtTheEnd", "EDDF,A12\r\nEDDM,\r\nEHAM,B3"},
                      EncodingCase{"Utf8WithMark", "\xEF\xBB\xBF" "EDDF,A12\r\nEDDM,\r\nEHAM,B3\r\n"},
                      EncodingCase{"Utf16LittleEndian", utf16("EDDF,A12\r\nEDDM,\r\nEHAM,B3\r\n", false)},
                      EncodingCase{"Utf16BigEndian", utf16("EDDF,A12\nEDDM,\nEHAM,B3\n", true)}),
    [](const ::testing::TestParamInfo<EncodingCase>& info) { return std::string(info.param.name); });

// ---- many entries, airports\my_thirdparty ----------------------------------------------

TEST_F(ParkAirportsTest, MoreThanThreeThousandEntriesAreWarnedAboutAndKept)
{
    // Runs at the limit and one above it, since the warning is due only when the count is greater
    // than manyParkAirports.
    for (const std::size_t count : {manyParkAirports, manyParkAirports + 1}) {
        SCOPED_TRACE(count);
        // The second pass creates the same codes again, so the airports of the first must go.
        airportList.clear();
        std::string file;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string code = fmt::format("Z{:04}", i);
            // Every code in the file needs a known airport, or the reading would return false. The
            // steps of 0.001 degrees give each airport its own place.
            airportList.push_back({code, "", 50.0 + static_cast<double>(i) * 0.001, 8.0, 0.0f});
            file += code + "\n";
        }
        writeList(file);
        // Clears the message line before each reading, so that the text checked below can only
        // come from this pass.
        gf_resetMessageLine();
        EXPECT_TRUE(gf_readParkAirports(false));
        EXPECT_EQ(listed().size(), count);
        const std::string warning = fmt::format(
            "Warning: There are a lot of airports ({}) in my_park_airports.txt, that will cost TRWK much cpu time, "
            "and may give stutters",
            count);
        // The limit only warns: the reading succeeds and the list has its full size in both
        // passes.
        EXPECT_EQ(message(), count > manyParkAirports ? warning : std::string());
        const std::string log = takeLog();
        EXPECT_EQ(log.find(warning) != std::string::npos, count > manyParkAirports);
    }
}

TEST_F(ParkAirportsTest, ThirdPartyParkingFilesAddTheirAirportsOnce)
{
    fs::create_directories(myThirdpartyFolder / "EDDM"); // a folder names no airport
    // Only the file names matter, the content is a dummy. EDDF has two files but must be added
    // once, XXXX is no known airport, and EHAM is already in the text file.
    for (const char* name : {"EDDF.xml", "EDDF.txt", "XXXX.xml", "EHAM.xml"})
        std::ofstream(myThirdpartyFolder / name) << "x";
    writeList("EHAM,B3\n");
    EXPECT_TRUE(gf_readParkAirports(false));
    // EHAM keeps the stand B3 from the text file, and EDDF comes in without a stand. XXXX.xml adds
    // nothing and, unlike an unknown code in the text file, does not make the reading fail.
    EXPECT_EQ(listed(), (Lines{"EHAM:B3", "EDDF:"}));
    const std::string log = takeLog();
    EXPECT_NE(log.find(fmt::format("1 park airport added from \"{}\"\n", myThirdpartyFolder.string())),
              std::string::npos)
        << log;

    // Without the text file the third-party airports alone make the list,
    // and the count line is for the file's entries only.
    fs::remove(parkAirportsListPath);
    // Both EDDF files have to go, as either one would bring the airport back. EHAM.xml, which
    // added nothing before, now supplies the only entry, without a stand.
    fs::remove(myThirdpartyFolder / "EDDF.xml");
    fs::remove(myThirdpartyFolder / "EDDF.txt");
    EXPECT_TRUE(gf_readParkAirports(false));
    EXPECT_EQ(listed(), (Lines{"EHAM:"}));
    const std::string again = takeLog();
    EXPECT_NE(again.find("1 park airport added from"), std::string::npos) << again;
    EXPECT_EQ(again.find("read from"), std::string::npos) << again;
}

// ---- sorting ---------------------------------------------------------------------------

struct SortCase {
    const char* name;
    LatLon user;
    Lines order;
};

class ParkAirportsSort : public ParkAirportsTest, public ::testing::WithParamInterface<SortCase> {};

TEST_P(ParkAirportsSort, NearestFirst)
{
    const SortCase& c = GetParam();
    writeList("EDDF\nEDDM\nEGLL\nEHAM\nLIRF\n");
    placeUser(c.user);
    ASSERT_TRUE(gf_readParkAirports(false));
    EXPECT_EQ(listed(), c.order);
    // Held to the end of the test, since the loop reads the shared list directly.
    const auto tables = gf_lockParkTables();
    // Below any distance, so the first entry passes even at a distance of 0.
    double previous = -1.0;
    for (const ParkAirport& entry : parkAirportList) {
        EXPECT_DOUBLE_EQ(entry.distance, gf_distanceNm(entry.position, c.user)) << entry.code;
        EXPECT_GE(entry.distance, previous) << entry.code;
        previous = entry.distance;
    }
    // The sort remembers the user's position; a later unforced sort uses it to tell whether the
    // user has moved.
    EXPECT_EQ(parkAirportsSortPosition, c.user);
}

// None of the expected orders equals the order in the file, so a list left unsorted fails in every
// case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParkAirportsSort,
    ::testing::Values(SortCase{"Amsterdam", {52.3, 4.76}, {"EHAM:", "EDDF:", "EGLL:", "EDDM:", "LIRF:"}},
                      SortCase{"Munich", {48.35, 11.78}, {"EDDM:", "EDDF:", "EHAM:", "LIRF:", "EGLL:"}},
                      SortCase{"Rome", {41.8, 12.24}, {"LIRF:", "EDDM:", "EDDF:", "EHAM:", "EGLL:"}},
                      SortCase{"London", {51.5, -0.4}, {"EGLL:", "EHAM:", "EDDF:", "EDDM:", "LIRF:"}},
                      SortCase{"NorthOfParis", {49.0, 2.5}, {"EGLL:", "EHAM:", "EDDF:", "EDDM:", "LIRF:"}}),
    [](const ::testing::TestParamInfo<SortCase>& info) { return std::string(info.param.name); });

// ZZZ2 and ZZZ1 share one position, half a degree south of the user. They must come out as in the
// file, not ordered by code, so the sort has to be stable. EDDF stands between them in the file
// and moves behind both.
TEST_F(ParkAirportsTest, EqualDistancesKeepTheirOrder)
{
    airportList.push_back({"ZZZ2", "", 50.0, 8.0, 0.0f});
    airportList.push_back({"ZZZ1", "", 50.0, 8.0, 0.0f});
    writeList("ZZZ2\nEDDF\nZZZ1\n");
    placeUser({50.5, 8.0});
    ASSERT_TRUE(gf_readParkAirports(false));
    EXPECT_EQ(listed(), (Lines{"ZZZ2:", "ZZZ1:", "EDDF:"}));
}

// A list read anew has no distances: it is sorted also when the user has not
// moved since the last sort (a restart at the same place).
TEST_F(ParkAirportsTest, ListReadAgainIsSortedWhereTheUserStands)
{
    writeList("EDDF\nEHAM\n");
    ASSERT_TRUE(gf_readParkAirports(false));
    ASSERT_EQ(listed(), (Lines{"EHAM:", "EDDF:"}));
    ASSERT_TRUE(gf_readParkAirports(false));
    EXPECT_EQ(listed(), (Lines{"EHAM:", "EDDF:"}));
}

TEST_F(ParkAirportsTest, SortOnlyAfterTheUserMovedUnlessForced)
{
    writeList("EDDF\nEHAM\n");
    ASSERT_TRUE(gf_readParkAirports(false));
    // The return value tells whether a sort was done. The reading has just sorted for this
    // position, so an unforced call has nothing to do.
    EXPECT_FALSE(gf_sortParkAirports(false));
    EXPECT_TRUE(gf_sortParkAirports(true));
    // This position is nearer to EDDF, which turns the order around. The unforced call after that
    // sort gives false again, as the new position has been remembered.
    placeUser({50.0, 8.5});
    EXPECT_TRUE(gf_sortParkAirports(false));
    EXPECT_EQ(listed(), (Lines{"EDDF:", "EHAM:"}));
    EXPECT_FALSE(gf_sortParkAirports(false));
}

// ---- writing the user's stand ----------------------------------------------------------

struct SaveCase {
    const char* name;
    const char* before; // nullptr: no file
    // Placed at the head of parkAirportList; its code and stand are what the save writes.
    ParkAirport first;
    const char* after;
    const char* logged;
};

class UserStandSave : public ParkAirportsTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(UserStandSave, RecordsTheFirstEntry)
{
    const SaveCase& c = GetParam();
    if (c.before != nullptr)
        writeList(c.before);
    {
        const auto tables = gf_lockParkTables();
        // The second entry shows that only the head of the list is recorded: in the case
        // CreatesTheFile the new file holds EDDF,B7 and no line for EDDM.
        parkAirportList = {c.first, {"EDDM", "", {}, 0.0}};
    }
    gf_saveUserStand();
    // Compares the whole file, so it also checks that the lines are sorted and end in plain line
    // feeds.
    EXPECT_EQ(listFile(), c.after);
    const std::string log = takeLog();
    EXPECT_NE(log.find(std::string(c.logged) + "\n"), std::string::npos) << log;
    // The list must be the only file in the folder afterwards; the save may leave no helper file
    // beside it.
    EXPECT_EQ(namesIn(airportsFolder), Lines{"my_park_airports.txt"});
}

// An existing line whose stand becomes empty is written as "EDDF," with the comma, while a new
// entry without a stand is written as the bare code. In the last case bytes are compared as
// unsigned: the empty line comes first, then E, X and z, and C3 hex last. Compared as signed
// characters, C3 would come before the letters.
INSTANTIATE_TEST_SUITE_P(
    Cases, UserStandSave,
    ::testing::Values(
        SaveCase{"UpdatesTheLineAndSorts", "EDDM\nEDDF,A1\n", {"EDDF", "B7", {}, 0.0}, "EDDF,B7\nEDDM\n",
                 "my_park_airports.txt:EDDF,B7 updated stand"},
        SaveCase{"EmptyStandKeepsTheComma", "EDDF,A1\nEDDM\n", {"EDDF", "", {}, 0.0}, "EDDF,\nEDDM\n",
                 "my_park_airports.txt:EDDF, updated stand"},
        SaveCase{"FieldsAreTrimmedToFindTheLine", " EDDF , A1\r\nEDDM\r\n", {"EDDF", "B7", {}, 0.0},
                 "EDDF,B7\nEDDM\n", "my_park_airports.txt:EDDF,B7 updated stand"},
        SaveCase{"NewEntry", "EDDM\n", {"EDDF", "B7", {}, 0.0}, "EDDF,B7\nEDDM\n",
                 "my_park_airports.txt:EDDF,B7 new entry"},
        SaveCase{"NewEntryWithoutStand", "EDDM\n", {"EHAM", "", {}, 0.0}, "EDDM\nEHAM\n",
                 "my_park_airports.txt:EHAM new entry"},
        SaveCase{"CreatesTheFile", nullptr, {"EDDF", "B7", {}, 0.0}, "EDDF,B7\n",
                 "my_park_airports.txt created with EDDF,B7"},
        SaveCase{"CreatesTheFileWithoutStand", nullptr, {"EDDF", "", {}, 0.0}, "EDDF\n",
                 "my_park_airports.txt created with EDDF"},
        // Rejected lines stay as they are, sorted by their bytes with the rest.
        SaveCase{"KeepsRejectedLinesInByteOrder", "\xC3\x84XYZ\nzz,1,2\nXXXX\n\nEDDF,A1\n",
                 {"EDDF", "A2", {}, 0.0}, "\nEDDF,A2\nXXXX\nzz,1,2\n\xC3\x84XYZ\n",
                 "my_park_airports.txt:EDDF,A2 updated stand"}),
    [](const ::testing::TestParamInfo<SaveCase>& info) { return std::string(info.param.name); });

TEST_F(ParkAirportsTest, SaveOfAUtf16FileConvertsIt)
{
    // The input has a byte-order mark and CR LF line ends; the saved file has neither and holds
    // one byte per character.
    writeList(utf16("EDDM\r\nEDDF,A1\r\n", false));
    {
        const auto tables = gf_lockParkTables();
        parkAirportList = {{"EDDF", "B7", {}, 0.0}};
    }
    gf_saveUserStand();
    EXPECT_EQ(listFile(), "EDDF,B7\nEDDM\n");
}

// The file is written but never read here, so the list has no first entry to record, and the save
// must leave the existing line alone.
TEST_F(ParkAirportsTest, SaveWithAnEmptyListWritesNothing)
{
    writeList("EDDM\n");
    gf_saveUserStand();
    EXPECT_EQ(listFile(), "EDDM\n");
}

// A file whose end cannot be converted is not written back from the lines
// before the fault.
TEST_F(ParkAirportsTest, SaveOfAFileThatCannotBeReadWholeLosesNothing)
{
    // An unpaired surrogate on the second line.
    const std::string broken =
        utf16("EDDM\r\n", false) + std::string("\x00\xD8", 2) + utf16("\r\nEDDF,A1\r\n", false).substr(2);
    // The bytes 00 D8 are the unit D800 in little-endian order, a first half of a pair, and the
    // carriage return after it is no second half. Its length is given as 2 because the text starts
    // with a zero byte, and substr(2) drops the byte-order mark of the second piece.
    writeList(broken);
    {
        const auto tables = gf_lockParkTables();
        parkAirportList = {{"EDDF", "B7", {}, 0.0}};
    }
    gf_saveUserStand();
    EXPECT_EQ(listFile(), broken);
}

// Cut short by POSIX's file size limit (RLIMIT_FSIZE, SIGXFSZ): Linux only.
#ifndef _WIN32
TEST_F(ParkAirportsTest, FailedWriteLeavesTheFileAsItWas)
{
    const std::string before = "EDDM\nEDDF,A1\nEHAM,B3\n";
    writeList(before);
    {
        // The braces release the lock before the save is called.
        const auto tables = gf_lockParkTables();
        parkAirportList = {{"EDDF", "B7", {}, 0.0}};
    }
    // A full disk: the write fails and nothing is reported.
    EXPECT_EXIT(
        {
            limitFileSize(4, false);
            gf_saveUserStand();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    // EXPECT_EXIT runs its statement in a child process, so the size limit does not reach this
    // one, while the folder on disk is shared and shows what the child did. The full new text
    // would take 21 bytes, far above the limit of 4. Exit code 0 shows that the save returned
    // normally after the failed write.
    EXPECT_EQ(listFile(), before);
    EXPECT_EQ(namesIn(airportsFolder), Lines{"my_park_airports.txt"}) << "the part written is removed";
    // A crash in the middle of the write.
    EXPECT_EXIT(
        {
            limitFileSize(4, true);
            gf_saveUserStand();
            _exit(0);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
    // Only the list itself is compared here, because a killed process cannot remove what it has
    // written so far.
    EXPECT_EQ(listFile(), before);
}
#endif

// ---- the user's stand from the simulator link and from the loading ---------------------

struct KeepCase {
    const char* name;
    const char* parkAirport; // parkAirportCode
    const char* standId;     // under the user
    const char* expected;    // the first entry's stand afterwards
    // Whether the file is expected to be rewritten; if not, it must still hold its starting text.
    bool written;
};

class UserStandKeep : public ParkAirportsTest, public ::testing::WithParamInterface<KeepCase> {};

// The stand is taken only if it is not empty, differs from the present one, and the first entry is
// the park airport. With EHAM as park airport nothing changes, although EHAM is second in the
// list.
TEST_P(UserStandKeep, FirstEntryOfTheParkAirportTakesIt)
{
    const KeepCase& c = GetParam();
    writeList("EDDF,A1\nEHAM\n");
    {
        const auto tables = gf_lockParkTables();
        parkAirportList = {{"EDDF", "A1", {}, 0.0}, {"EHAM", "", {}, 0.0}};
    }
    gf_setParkAirportCode(c.parkAirport, "");
    gf_keepUserStand(c.standId);
    EXPECT_EQ(listed(), (Lines{std::string("EDDF:") + c.expected, "EHAM:"}));
    EXPECT_EQ(listFile(), c.written ? fmt::format("EDDF,{}\nEHAM\n", c.expected) : std::string("EDDF,A1\nEHAM\n"));
}

INSTANTIATE_TEST_SUITE_P(Cases, UserStandKeep,
                         ::testing::Values(KeepCase{"AnotherStand", "EDDF", "A2", "A2", true},
                                           KeepCase{"SameStand", "EDDF", "A1", "A1", false},
                                           KeepCase{"NoStand", "EDDF", "", "A1", false},
                                           KeepCase{"FirstEntryIsNoParkAirport", "EHAM", "A2", "A1", false},
                                           KeepCase{"NoParkAirport", "", "A2", "A1", false}),
                         [](const ::testing::TestParamInfo<KeepCase>& info) { return std::string(info.param.name); });

// The simulator link's refresh: the stand under the parked user, found by
// the park airport's stands, goes into the list and the file.
TEST_F(ParkAirportsTest, RefreshOfTheSimulatorLinkRecordsTheStandUnderTheUser)
{
    writeList("EHAM,S1\n");
    ASSERT_TRUE(gf_readParkAirports(false));
    gf_setParkAirportCode("EHAM", "AMS");
    {
        const auto tables = gf_lockParkTables();
        // The stands lie 0.01 degrees of latitude apart, about 1.1 km. The user is placed about 7
        // m from S2, so S2 must replace the S1 that came from the file.
        standList.emplace_back("S1", std::vector<StandOption>{}, 52.30, 4.76, 0.0, 20.0, false, false, false);
        standList.emplace_back("S2", std::vector<StandOption>{}, 52.31, 4.76, 0.0, 20.0, false, false, false);
    }
    placeUser({52.31, 4.7601});
    // The user has to be known to be on the ground, which takes both flags.
    userOnGroundKnown = true;
    userOnGround = true;
    lf_refreshUserStand();
    EXPECT_EQ(listed(), Lines{"EHAM:S2"});
    EXPECT_EQ(listFile(), "EHAM,S2\n");
}

TEST_F(ParkAirportsTest, LoadedAirportKeepsTheStandUnderTheUser)
{
    writeList("EDDM\n");
    ASSERT_TRUE(gf_readParkAirports(false));
    gf_setParkAirportCode("EHAM", "AMS");
    parkAirportPosition = {52.308601, 4.76389};

    // Not yet a park airport: put in front with the stand, and a line for it.
    gf_keepLoadedAirportStand("S1");
    EXPECT_EQ(listed(), (Lines{"EHAM:S1", "EDDM:"}));
    // The file is sorted by its lines, not by distance, so EHAM goes below EDDM here although it
    // leads the list.
    EXPECT_EQ(listFile(), "EDDM\nEHAM,S1\n");
    // Taking the log here also empties it, so the check further down sees only what the next two
    // calls log.
    EXPECT_NE(takeLog().find("my_park_airports.txt:EHAM,S1 new entry\n"), std::string::npos);

    // The first entry: an empty or unchanged stand keeps it, another one is taken.
    gf_keepLoadedAirportStand("");
    gf_keepLoadedAirportStand("S1");
    EXPECT_EQ(takeLog().find("my_park_airports.txt"), std::string::npos);
    gf_keepLoadedAirportStand("S2");
    EXPECT_EQ(listed(), (Lines{"EHAM:S2", "EDDM:"}));
    EXPECT_EQ(listFile(), "EDDM\nEHAM,S2\n");
}

// ---- re-reading on request -------------------------------------------------------------

class ParkAirportsReread : public ParkAirportsTest {
protected:
    // EDDF loaded as the park airport with stands A1 (reserved) and A2, a
    // static aircraft parked on A2; the user on the ground at no stand.
    void loadEddf()
    {
        // Puts the user near EDDF, which makes it the first entry of the list, but more than 100 m
        // from either stand.
        placeUser({50.03, 8.57});
        writeList("EDDF,A1\nEDDM\n");
        ASSERT_TRUE(gf_readParkAirports(false));
        gf_setParkAirportCode("EDDF", "FRA");
        gf_setReservedStandId("A1");
        {
            const auto tables = gf_lockParkTables();
            standList.emplace_back("A1", std::vector<StandOption>{}, 50.031, 8.571, 0.0, 20.0, false, false, false);
            standList.emplace_back("A2", std::vector<StandOption>{}, 50.032, 8.572, 0.0, 20.0, false, false, false);
            // The numbers tie aircraft to stands: the parked aircraft carries standNumber 2 and so
            // stands on A2, which is found by its number and not by its id.
            standList[0].number = 1;
            standList[0].reserved = true;
            standList[1].number = 2;
        }
        AIAircraft parked;
        // This id is expected in removalQueue when the aircraft has to leave its stand.
        parked.objectId = 501;
        parked.standNumber = 2;
        parked.state = AircraftState::inSim;
        staticAircraft = {parked};
        userOnGroundKnown = true;
    }
};

// The file is changed after loading, and the re-read moves the reservation from A1 to A2. The
// static aircraft on A2 is in the way of the user, so it is set to removing and its object id 501
// is queued.
TEST_F(ParkAirportsReread, ChangedReservedStandIsFollowed)
{
    loadEddf();
    writeList("EDDF,A2\nEDDM\n");
    std::string text;
    EXPECT_TRUE(gf_rereadParkAirports(true, text));
    EXPECT_EQ(text, "reserved stand changed from \"A1\" to \"A2\"");
    EXPECT_EQ(reservedStandId, "A2");
    EXPECT_FALSE(standList[0].reserved);
    EXPECT_TRUE(standList[1].reserved);
    EXPECT_EQ(staticAircraft[0].state, AircraftState::removing);
    EXPECT_EQ(removalQueue, std::deque<std::uint32_t>{501});
}

TEST_F(ParkAirportsReread, NothingChangedIsOkay)
{
    loadEddf();
    std::string text;
    EXPECT_TRUE(gf_rereadParkAirports(true, text));
    EXPECT_EQ(text, "park airports and stands are okay");
    EXPECT_EQ(reservedStandId, "A1");
    EXPECT_TRUE(standList[0].reserved);
    EXPECT_TRUE(removalQueue.empty());
}

struct RereadCase {
    const char* name;
    const char* file;
    // Passed as the first argument of gf_rereadParkAirports; without it a changed stand is not
    // followed.
    bool resort;
    bool onGroundKnown;
    // Goes into staticParkingActive; while that is set, the reservation must stay as it is.
    bool calculating;
    const char* userStandId;
};

class ReservedStandKept : public ParkAirportsReread, public ::testing::WithParamInterface<RereadCase> {};

// The file names another reserved stand, but the change is not followed now.
TEST_P(ReservedStandKept, WhenTheChangeIsNotToBeFollowed)
{
    const RereadCase& c = GetParam();
    loadEddf();
    // Being exactly at the user's position, ZZZZ sorts ahead of EDDF as soon as the file names it.
    // Cases whose file does not name it are unaffected.
    airportList.push_back({"ZZZZ", "", 50.03, 8.57, 0.0f}); // where the user is
    writeList(c.file);
    // Replaces the value loadEddf has set, so this has to come after that call.
    userOnGroundKnown = c.onGroundKnown;
    staticParkingActive = c.calculating;
    {
        // The user's stand has a mutex of its own, apart from the lock of the park tables.
        std::lock_guard lock(userStandMutex);
        userStand = c.userStandId;
    }
    std::string text;
    // Not following the change is no failure: the call returns true with the same text as when
    // nothing has changed.
    EXPECT_TRUE(gf_rereadParkAirports(c.resort, text));
    EXPECT_EQ(text, "park airports and stands are okay");
    EXPECT_EQ(reservedStandId, "A1");
    EXPECT_TRUE(standList[0].reserved);
    EXPECT_FALSE(standList[1].reserved);
    EXPECT_TRUE(removalQueue.empty());
}

// Each case departs in one point from the conditions under which ChangedReservedStandIsFollowed
// moves the reservation. The last two do it through the file: the park airport is no longer the
// first entry, or its line names no stand.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReservedStandKept,
    ::testing::Values(RereadCase{"WithoutResort", "EDDF,A2\n", false, true, false, ""},
                      RereadCase{"OnGroundNotKnown", "EDDF,A2\n", true, false, false, ""},
                      RereadCase{"StaticParkingRuns", "EDDF,A2\n", true, true, true, ""},
                      RereadCase{"UserAtAStand", "EDDF,A2\n", true, true, false, "A1"},
                      RereadCase{"ParkAirportNotFirst", "EDDF,A2\nZZZZ\n", true, true, false, ""},
                      RereadCase{"StandClearedInTheFile", "EDDF,\n", true, true, false, ""}),
    [](const ::testing::TestParamInfo<RereadCase>& info) { return std::string(info.param.name); });

// The unknown XXXX makes the reading fail. The line EDDF,A2 is valid by itself, but the
// reservation stays at A1, because a failed reading is not acted upon.
TEST_F(ParkAirportsReread, FailedReadingGivesFalseAndLeavesTheText)
{
    loadEddf();
    writeList("EDDF,A2\nXXXX\n");
    // A marker value, to show that the text is not even cleared when the reading fails.
    std::string text = "untouched";
    EXPECT_FALSE(gf_rereadParkAirports(true, text));
    EXPECT_EQ(text, "untouched");
    EXPECT_EQ(reservedStandId, "A1");
}

} // namespace
} // namespace twk::testing
