// The flight-plan files: their eight CR LF lines, the flight type by
// category, texts from the network written safely, the replacement of an
// existing plan, and the folder's life.
#include "simlink/flightplan.h"

#include "foundation/folders.h"
#include "support/logcapture.h"
#include "support/testing.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace twk {
namespace {

namespace fs = std::filesystem;

// Tests the writing, replacing and naming of flight-plan files and the making and removing of
// their folder. Each case works in its own temporary root, with the global application-data folder
// pointed into it; gf_createFlightPlanFolder derives the plan folder from that global. Both
// globals are therefore saved before a case and put back after it. Written files are compared byte
// for byte with the text that plan() builds, and failures that do not throw are read from the
// captured log.
class FlightPlanTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = testing::makeTempFolder("twk-flightplan");
        ASSERT_FALSE(root.empty());
        savedAppData = appDataFolder;
        savedFolder = flightPlanFolder;
        // Only the path is set, the folder is not made: one case checks that it gets created,
        // another puts a file in its place.
        appDataFolder = root / "appdata";
        log.open(root / "Log.txt");
    }
    void TearDown() override
    {
        // The log file lies inside the root, so it is closed before the tree is removed.
        log.close();
        appDataFolder = savedAppData;
        flightPlanFolder = savedFolder;
        std::error_code ignored;
        // Gives the owner full rights on the root alone, not on what lies below it. A case that
        // takes rights away deeper down has to restore them itself, or the removal may fail
        // unnoticed, as errors are ignored here.
        fs::permissions(root, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(root, ignored);
    }

    // Inserts its arguments unchanged, so callers pass texts that are already escaped. That keeps
    // the expected text independent of the escaping under test.
    static std::string plan(const std::string& type, const std::string& origin, const std::string& destination)
    {
        return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
               "<SimBase.Document Type=\"AceXML\" version=\"4,3\">\r\n"
               "<FlightPlan.FlightPlan>\r\n"
               "<FPType>" + type + "</FPType>\r\n"
               "<DepartureID>" + origin + "</DepartureID>\r\n"
               "<DestinationID>" + destination + "</DestinationID>\r\n"
               "</FlightPlan.FlightPlan>\r\n"
               "</SimBase.Document>\r\n";
    }

    fs::path root;
    fs::path savedAppData;
    fs::path savedFolder;
    testing::LogCapture log;
};

// origin and destination are the input; type, departureText and destinationText are what the file
// must hold after cleaning and escaping.
struct PlanCase {
    const char* name;
    AircraftCategory category;
    std::string origin;
    std::string destination;
    std::string type;
    std::string departureText;
    std::string destinationText;
};

TEST_F(FlightPlanTest, WritesTheEightLinesOfEachCase)
{
    // Heavy, Large and Buzjets give IFR, the other three categories VFR. Line breaks and tabs are
    // dropped, so "AB", CR, LF, "C" becomes "ABC". In the last case 0xFF is never valid UTF-8 and
    // 0xC3 needs a following byte that Z is not, so both go and "AZ" remains. When adding cases,
    // mind that a hex escape also swallows directly following letters from a to f.
    const std::vector<PlanCase> cases = {
        {"heavy EDDF to KJFK", AircraftCategory::Heavy, "EDDF", "KJFK", "IFR", "EDDF", "KJFK"},
        {"light without origin", AircraftCategory::Light, "", "EHLE", "VFR", "", "EHLE"},
        {"business jet", AircraftCategory::Buzjets, "EGLF", "LFMN", "IFR", "EGLF", "LFMN"},
        {"large", AircraftCategory::Large, "AMS", "FRA", "IFR", "AMS", "FRA"},
        {"high performance", AircraftCategory::HighPerf, "EHVK", "", "VFR", "EHVK", ""},
        {"rotorcraft", AircraftCategory::Rotorcraft, "EHHE", "EHAM", "VFR", "EHHE", "EHAM"},
        {"markup from the network", AircraftCategory::Large, "A&B", "</DestinationID><x>", "IFR", "A&amp;B",
         "&lt;/DestinationID&gt;&lt;x&gt;"},
        {"quotes", AircraftCategory::Large, "\"Q'", "Z", "IFR", "&quot;Q&apos;", "Z"},
        {"line breaks cannot add lines", AircraftCategory::Large, "AB\r\nC", "D\tE", "IFR", "ABC", "DE"},
        {"UTF-8 kept", AircraftCategory::Large, "Z\xC3\xBCrich", "X", "IFR", "Z\xC3\xBCrich", "X"},
        {"invalid UTF-8 keeps its ASCII", AircraftCategory::Large, "A\xFF\xC3Z", "X", "IFR", "AZ", "X"},
    };
    // The writer does not make missing parent folders, so the test has to.
    fs::create_directories(root / "plans");
    for (const PlanCase& c : cases) {
        SCOPED_TRACE(c.name);
        // The path is the same for every case, so from the second on the write also replaces the
        // plan before it.
        const fs::path path = root / "plans" / "1234.pln";
        ASSERT_TRUE(gf_writeFlightPlan(path, c.category, c.origin, c.destination));
        EXPECT_EQ(testing::readFile(path), plan(c.type, c.departureText, c.destinationText));
    }
    // Only the plan is left: the temporary file was renamed over it.
    EXPECT_EQ(std::distance(fs::directory_iterator(root / "plans"), fs::directory_iterator()), 1);
}

TEST_F(FlightPlanTest, ReplacesTheFileOfAnObjectThatHasOne)
{
    const fs::path path = root / "77.pln";
    {
        // The inner block closes the stream, so the old content is on disk before the plan is
        // written.
        std::ofstream old(path);
        // Longer than the new plan, so a write over the old bytes without cutting the file would
        // leave a tail of x.
        old << std::string(2000, 'x');
    }
    ASSERT_TRUE(gf_writeFlightPlan(path, AircraftCategory::Heavy, "EDDF", "KJFK"));
    EXPECT_EQ(testing::readFile(path), plan("IFR", "EDDF", "KJFK"));
}

TEST_F(FlightPlanTest, AFileThatCannotBeWrittenGivesFalseAndLeavesNothing)
{
    // The parent folder is missing: the writer reports false and must not create it.
    EXPECT_FALSE(gf_writeFlightPlan(root / "missing" / "5.pln", AircraftCategory::Large, "AMS", "FRA"));
    EXPECT_FALSE(fs::exists(root / "missing"));
    // A plan in the way as a folder: the rename fails, the old stays, no
    // temporary file is left beside it.
    fs::create_directories(root / "6.pln" / "inside");
    EXPECT_FALSE(gf_writeFlightPlan(root / "6.pln", AircraftCategory::Large, "AMS", "FRA"));
    EXPECT_TRUE(fs::is_directory(root / "6.pln"));
    // The name is the plan's path with ".tmp" added. If the writer names its temporary file
    // differently, this check has to follow, or it would pass without testing anything.
    EXPECT_FALSE(fs::exists(root / "6.pln.tmp"));
}

TEST_F(FlightPlanTest, FileNameIsTheObjectId)
{
    EXPECT_EQ(gf_flightPlanFileName(0), "0.pln");
    // The largest 32-bit id; formatted as a signed number it would come out as -1.
    EXPECT_EQ(gf_flightPlanFileName(4294967295u), "4294967295.pln");
}

TEST_F(FlightPlanTest, FolderIsMadeWithTheApplicationDataFolderAndRemovedWithItsPlans)
{
    // Makes sure that the call below has two levels to create, the application-data folder and
    // "orig_dest" in it.
    ASSERT_FALSE(fs::exists(appDataFolder));
    EXPECT_TRUE(gf_createFlightPlanFolder());
    EXPECT_EQ(flightPlanFolder, appDataFolder / "orig_dest");
    EXPECT_TRUE(fs::is_directory(flightPlanFolder));
    EXPECT_TRUE(gf_createFlightPlanFolder()) << "an existing folder is kept";

    // Puts a plan in the folder, so the removal has to delete contents too, not just an empty
    // folder.
    ASSERT_TRUE(gf_writeFlightPlan(flightPlanFolder / "101.pln", AircraftCategory::Large, "AMS", "FRA"));
    EXPECT_TRUE(gf_removeFlightPlanFolder());
    EXPECT_FALSE(fs::exists(flightPlanFolder));
    EXPECT_TRUE(fs::exists(appDataFolder));

    EXPECT_TRUE(gf_removeFlightPlanFolder()) << "no folder: gone already";
    // The capture has been open since SetUp, so this covers every call of the case.
    EXPECT_EQ(log.take(), "") << "and nothing logged";
}

TEST_F(FlightPlanTest, FolderThatCannotBeMadeThrowsToTheCaller)
{
    // A file where the application-data folder should be.
    {
        std::ofstream blocker(appDataFolder);
    }
    // Creating lets the exception through to its caller, while removing turns failures into a log
    // line and false.
    EXPECT_THROW(gf_createFlightPlanFolder(), fs::filesystem_error);
}

TEST_F(FlightPlanTest, FolderThatCannotBeLookedAtIsLoggedNotThrown)
{
    // A name longer than the file system allows: even the existence test
    // fails, as for root too.
#ifdef _WIN32
    GTEST_SKIP() << "on Windows a name longer than the file system allows is only not found";
#endif
    // 300 characters exceed the usual limit of 255 for one name, so the lookup ends in an error
    // rather than in "not found", which would count as success.
    flightPlanFolder = root / std::string(300, 'x');
    EXPECT_FALSE(gf_removeFlightPlanFolder());
    EXPECT_NE(log.take().find("gf_removeFlightPlanFolder: "), std::string::npos);
}

TEST_F(FlightPlanTest, FolderThatCannotBeRemovedIsLogged)
{
    if (!twk::testing::posixPermissionsHold())
        GTEST_SKIP() << "permissions do not hold for root, and POSIX permissions do not exist on Windows";
    ASSERT_TRUE(gf_createFlightPlanFolder());
    ASSERT_TRUE(gf_writeFlightPlan(flightPlanFolder / "101.pln", AircraftCategory::Large, "AMS", "FRA"));
    // Deleting a file needs write permission on its folder, not on the file, so the plan inside
    // now blocks the removal.
    fs::permissions(flightPlanFolder, fs::perms::owner_write, fs::perm_options::remove);
    EXPECT_FALSE(gf_removeFlightPlanFolder());
    // Restored before the last check, so that TearDown can delete the tree.
    fs::permissions(flightPlanFolder, fs::perms::owner_write, fs::perm_options::add);
    EXPECT_NE(log.take().find("gf_removeFlightPlanFolder: "), std::string::npos);
}

} // namespace
} // namespace twk
