// The learned file written when the park airport is unloaded: only when
// something changed, with only what was learned, into the publisher's
// learned folder, reported in the message line, written beside its target
// so that an unload cut short keeps the previous file; and read back by the
// next load.
#include <csignal>
#include <unistd.h>

#include <pugixml.hpp>

#include "airports/learnedsave.h"
#include "airports/parkairport_fixture.h"
#include "airports/parking_support.h"
#include "airports/parkload.h"
#include "support/filelimit.h"

namespace twk {
namespace {

using namespace testing;

// Checks the learned file by running a whole load and unload of EHAM against files on disk. A test
// loads a parking file of two stands, then changes the program's own state as learning would:
// standList, learnedUpdates or parkingParametersChanged. The unload then writes or skips the file,
// and the test looks at the XML, the message line or the log. The changes must come after the
// load, which fills standList, and the clock stands still so that the time in the message is
// known.
class LearnedSaveTest : public ParkAirportTest {
protected:
    void SetUp() override
    {
        ParkAirportTest::SetUp();
        choose("EHAM");
        // The first number is a noon in UTC; 1 h 23 min 45 s on top of it give the 13:23:45 that
        // the messages start with.
        clock = 1750766400 + 3600 + 23 * 60 + 45; // 13:23:45 UTC
        gf_setClockSource([this] { return clock; });
    }

    // EHAM loaded from a file of two stands, each with an option of the file.
    void load(const std::string& publisher = "stock")
    {
        // Each stand brings an option from the file, so that a test can tell the file's options
        // from the learned ones.
        writeFile(stockFile(), parkingFile(parameter("publisher", publisher),
                                           parkpos("A1", 52.30, 4.75, 20.0, opt("PH-FIL", 1, "3"))
                                               + parkpos("A2", 52.31, 4.75, 20.0, opt("PH-FIM", 2, "4"))));
        ASSERT_EQ(gf_loadParkAirport(), "");
    }

    // What learning leaves behind: a learned option on A1.
    static void learnAtA1(std::int32_t updates = 1)
    {
        StandOption learned = option(2, "PH-LRN", 3, {20, 21});
        // Appended behind the file's own option, so A1 then holds two. The airport must be loaded
        // before, or there is no stand to index.
        standList[0].options.push_back(learned);
        // The message prints this count, which need not match the single option added.
        learnedUpdates = updates;
    }

    static pugi::xml_document savedDocument(const std::filesystem::path& path)
    {
        pugi::xml_document document;
        // EXPECT rather than ASSERT, since gtest's ASSERT macros need a function returning void. A
        // file that cannot be opened leaves the document empty, and the caller's own checks then
        // run on that.
        EXPECT_TRUE(document.load_file(path.c_str())) << path;
        return document;
    }

    std::int64_t clock = 0;
};

TEST_F(LearnedSaveTest, UnloadWithoutChangesWritesNothing)
{
    load();
    // Written after the load, so the load does not meet this text, which is not XML.
    writeFile(learnedFile(), "earlier");
    const auto before = std::filesystem::last_write_time(learnedFile());
    gf_unloadParkAirport();
    EXPECT_EQ(readTextFile(learnedFile()), "earlier");
    // The time catches a rewrite with the same content.
    EXPECT_EQ(std::filesystem::last_write_time(learnedFile()), before);
    // The airport is unloaded all the same; only the save is left out.
    EXPECT_FALSE(parkAirportLoaded);
    EXPECT_TRUE(parkAirportFilePath.empty());
    EXPECT_EQ(message(), "");
}

struct SaveCase {
    const char* name;
    std::int32_t updates;
    bool parameterChanged;
    // Without parameter changes the text ends in a space, which the comparison includes.
    const char* ending; // of the message, after the path
};

// The fixture and the parameter come from separate bases, so each case runs with a SetUp of its
// own.
class LearnedSaveMessage : public LearnedSaveTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(LearnedSaveMessage, CountsTheUpdatesAndTheParameterChanges)
{
    const SaveCase& c = GetParam();
    load();
    // With 0 updates nothing is learned, so the parameter flag alone must cause the save.
    if (c.updates > 0)
        learnAtA1(c.updates);
    parkingParametersChanged = c.parameterChanged;
    // Takes the load's lines out of the log, so that the line found below comes from the unload.
    takeLog();
    gf_unloadParkAirport();
    const std::string expected =
        fmt::format("13:23:45 \"{}\" saved with {}", learnedFile().string(), c.ending);
    EXPECT_EQ(message(), expected);
    EXPECT_NE(takeLog().find(expected + "\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(learnedFile()));
    // Both change marks must be back at their start, or they would count again at the next unload.
    EXPECT_EQ(learnedUpdates, 0);
    EXPECT_FALSE(parkingParametersChanged);
    EXPECT_FALSE(parkAirportLoaded);
}

// gtest builds the test names from the case names, so these hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Changes, LearnedSaveMessage,
    ::testing::Values(SaveCase{"one_update", 1, false, "1 update "},
                      SaveCase{"two_updates", 2, false, "2 updates "},
                      SaveCase{"only_a_setting", 0, true, "0 updates and one or more parameter changes"},
                      SaveCase{"both", 3, true, "3 updates and one or more parameter changes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearnedSaveTest, FileHoldsTheSettingsAndOnlyWhatWasLearned)
{
    load();
    learnAtA1();
    // A2 learned its size; a stand added by hand comes along whole.
    standList[1].radius = 25.0 * metresToNm;
    // Marks the size as learned; the mark is expected in the file along with the radius.
    standList[1].radius_change = true;
    Stand manual = stand("M1", 15.0, 52.32, 4.75);
    manual.manual = true;
    standList.push_back(manual);
    gf_unloadParkAirport();

    const pugi::xml_document document = savedDocument(learnedFile());
    const std::vector<pugi::xml_node> stands = parkposOf(document);
    ASSERT_EQ(stands.size(), 3u);
    // Only an option of A1 was learned, so its position and size stay out and the id alone ties
    // the entry to the stand.
    EXPECT_EQ(attributeNames(stands[0]), (std::vector<std::string>{"id"}));
    ASSERT_EQ(std::distance(stands[0].children("opt").begin(), stands[0].children("opt").end()), 1);
    EXPECT_STREQ(stands[0].child("opt").attribute("reg").value(), "PH-LRN");
    EXPECT_EQ(attributeNames(stands[1]), (std::vector<std::string>{"id", "radius_change", "radius"}));
    EXPECT_FALSE(stands[1].child("opt")) << "the file's own option is not learned";
    EXPECT_STREQ(stands[2].attribute("manual").value(), "true");
    EXPECT_EQ(parameterValue(document, "publisher"), "stock");
    EXPECT_EQ(parameterValue(document, "airport_name"), "Schiphol");
    EXPECT_EQ(parameterValue(document, "parking_percentage"), "30");
    // Counts the stands written, here A1, A2 and M1.
    EXPECT_EQ(parameterValue(document, "num_parkpos"), "3");
    EXPECT_EQ(parameterValue(document, "altitude"), "") << "a learned file that is not handmade has none";
    // The stands themselves keep only their learned options.
    EXPECT_EQ(standList[0].options.size(), 1u);
    // A2 had just the file's option, so none remains.
    EXPECT_TRUE(standList[1].options.empty());
}

// A changed setting is enough to write the file, even when no stand has anything to add.
TEST_F(LearnedSaveTest, StandsWithNothingLearnedAreLeftOut)
{
    load();
    parkingParametersChanged = true;
    gf_unloadParkAirport();
    const pugi::xml_document document = savedDocument(learnedFile());
    EXPECT_TRUE(parkposOf(document).empty());
    EXPECT_EQ(parameterValue(document, "num_parkpos"), "0");
}

TEST_F(LearnedSaveTest, HandmadeFileKeepsEveryStandWholeWithItsQualityFactors)
{
    load();
    handmade = true;
    learnAtA1();
    takeLog();
    gf_unloadParkAirport();
    EXPECT_EQ(message(), fmt::format("13:23:45 handmade \"{}\" saved with 1 update ", learnedFile().string()));
    const pugi::xml_document document = savedDocument(learnedFile());
    const std::vector<pugi::xml_node> stands = parkposOf(document);
    ASSERT_EQ(stands.size(), 2u);
    // pugixml gives an empty value for a missing attribute, so this shows that A2's position is
    // written although nothing was learned there.
    EXPECT_STRNE(stands[1].attribute("latitude").value(), "");
    // The file's PH-FIL and the learned PH-LRN.
    EXPECT_EQ(std::distance(stands[0].children("opt").begin(), stands[0].children("opt").end()), 2);
    EXPECT_EQ(parameterValue(document, "handmade"), "true");
    EXPECT_EQ(parameterValue(document, "altitude"), "-11");
    // One number carries both factors. The expected values come from the program's own functions,
    // so the test fixes that they are written, not how large they are.
    const int64_t factors = gf_qualityFactors();
    EXPECT_EQ(parameterValue(document, "Qf_real"), std::to_string(gf_qualityReal(factors)));
    EXPECT_EQ(parameterValue(document, "Qf_soft"), std::to_string(gf_qualitySoft(factors)));
    EXPECT_FALSE(handmade) << "the unload clears it";
}

struct FolderCase {
    const char* name;
    const char* publisher;
    const char* folder; // below airports/learned
};

class LearnedFolder : public LearnedSaveTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(LearnedFolder, IsThePublishers)
{
    const FolderCase& c = GetParam();
    load(c.publisher);
    learnAtA1();
    gf_unloadParkAirport();
    // make_preferred gives the folder the platform's separators, since the path is also compared
    // as text with the message.
    const std::filesystem::path expected = (learnedAirportsFolder / c.folder).make_preferred() / "EHAM.xml";
    EXPECT_TRUE(std::filesystem::exists(expected)) << expected;
    EXPECT_EQ(message(), fmt::format("13:23:45 \"{}\" saved with 1 update ", expected.string()));
}

// A publisher text that would climb out of the folder shares thirdparty/unknown with the unknown
// publisher, so its file stays below airports/learned.
INSTANTIATE_TEST_SUITE_P(Publishers, LearnedFolder,
                         ::testing::Values(FolderCase{"stock", "stock", "stock"},
                                           FolderCase{"simaddon", "simaddon", "simaddon"},
                                           FolderCase{"publisher", "Orbx", "thirdparty/Orbx"},
                                           FolderCase{"unknown", "unknown", "thirdparty/unknown"},
                                           FolderCase{"no_folder_name", "../../escape", "thirdparty/unknown"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(LearnedSaveTest, FileThatCannotBeWrittenIsReportedAndTheChangesAreGone)
{
    load();
    learnAtA1();
    // A folder stands where the file should be.
    std::filesystem::create_directories(learnedFile());
    // A file cannot be renamed over a folder, whatever rights the test runs with, so the save is
    // bound to fail.
    gf_unloadParkAirport();
    EXPECT_EQ(message(), fmt::format("13:23:45 saving \"{}\" did not succeed", learnedFile().string()));
    EXPECT_EQ(learnedUpdates, 0);
}

// The file is written beside itself and renamed over it: a full disk or a
// crash in the middle of the write leaves the previous learned file whole.
// Cut short by POSIX's file size limit (RLIMIT_FSIZE, SIGXFSZ): Linux only.
#ifndef _WIN32
TEST_F(LearnedSaveTest, UnloadCutShortKeepsThePreviousLearnedFile)
{
    load();
    const std::string previous = readTextFile(stockFile());
    writeFile(learnedFile(), previous);
    // Without a change the unload would write nothing and the size limit would not be met.
    learnAtA1();
    // The statement runs in a child process, so neither the limit nor the unload touches this one:
    // its airport stays loaded and its change unsaved for the second run below. With false the
    // write fails as an ordinary error, the unload returns and the child ends with 0.
    EXPECT_EXIT(
        {
            limitFileSize(64, false);
            gf_unloadParkAirport();
            _exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(readTextFile(learnedFile()), previous);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(learnedStockFolder))
        ++files;
    EXPECT_EQ(files, 1u) << "nothing of the failed write is left beside it";
    // With true the signal kills the child in the middle of the write, as a crash would.
    EXPECT_EXIT(
        {
            limitFileSize(64, true);
            gf_unloadParkAirport();
            _exit(0);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
    // The files are not counted again, because a killed process cannot remove what it had begun to
    // write.
    EXPECT_EQ(readTextFile(learnedFile()), previous);
}
#endif

// What one load learned comes back with the next.
TEST_F(LearnedSaveTest, NextLoadReadsWhatTheUnloadSaved)
{
    load();
    learnAtA1();
    standList[1].cargo = true;
    // The mark that goes with a learned value; both must come back with the next load.
    standList[1].cargo_change = true;
    gf_unloadParkAirport();
    // Joins the parking file with the learned file: the file's option comes first, the learned one
    // behind it.
    ASSERT_EQ(gf_loadParkAirport(), "");
    ASSERT_EQ(standList.size(), 2u);
    // An ASSERT, because the lines below index into the options and would otherwise read past the
    // end.
    ASSERT_EQ(standList[0].options.size(), 2u);
    EXPECT_FALSE(standList[0].options[0].learned);
    EXPECT_EQ(standList[0].options[1].registration, "PH-LRN");
    EXPECT_TRUE(standList[0].options[1].learned);
    EXPECT_TRUE(standList[1].cargo);
    EXPECT_TRUE(standList[1].cargo_change);
}

} // namespace
} // namespace twk
