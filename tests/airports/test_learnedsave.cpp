// The learned file written when the park airport is unloaded: only when
// something changed, with only what was learned, into the publisher's
// learned folder, reported in the message line, written beside its target
// so that an unload cut short keeps the previous file; and read back by the
// next load.
#include <algorithm>
#include <csignal>
#include <string_view>
#include <unistd.h>

#include <pugixml.hpp>

#include "airports/fakeoptions.h"
#include "airports/learnedsave.h"
#include "airports/parkairport_fixture.h"
#include "airports/parking_support.h"
#include "airports/parkload.h"
#include "support/filelimit.h"

namespace twk {
namespace {

using namespace testing;

class LearnedSaveTest : public ParkAirportTest {
protected:
    void SetUp() override
    {
        ParkAirportTest::SetUp();
        choose("EHAM");
        clock = 1750766400 + 3600 + 23 * 60 + 45; // 13:23:45 UTC
        gf_setClockSource([this] { return clock; });
    }

    // EHAM loaded from a file of two stands, each with an option of the file.
    void load(const std::string& publisher = "stock")
    {
        writeFile(stockFile(), parkingFile(parameter("publisher", publisher),
                                           parkpos("A1", 52.30, 4.75, 20.0, opt("PH-FIL", 1, "3"))
                                               + parkpos("A2", 52.31, 4.75, 20.0, opt("PH-FIM", 2, "4"))));
        ASSERT_EQ(gf_loadParkAirport(), "");
    }

    // What learning leaves behind: a learned option on A1.
    static void learnAtA1(std::int32_t updates = 1)
    {
        StandOption learned = option(2, "PH-LRN", 3, {20, 21});
        standList[0].options.push_back(learned);
        learnedUpdates = updates;
    }

    static pugi::xml_document savedDocument(const std::filesystem::path& path)
    {
        pugi::xml_document document;
        EXPECT_TRUE(document.load_file(path.c_str())) << path;
        return document;
    }

    std::int64_t clock = 0;
};

TEST_F(LearnedSaveTest, UnloadWithoutChangesWritesNothing)
{
    load();
    writeFile(learnedFile(), "earlier");
    const auto before = std::filesystem::last_write_time(learnedFile());
    gf_unloadParkAirport();
    EXPECT_EQ(readTextFile(learnedFile()), "earlier");
    EXPECT_EQ(std::filesystem::last_write_time(learnedFile()), before);
    EXPECT_FALSE(parkAirportLoaded);
    EXPECT_TRUE(parkAirportFilePath.empty());
    EXPECT_EQ(message(), "");
}

struct SaveCase {
    const char* name;
    std::int32_t updates;
    bool parameterChanged;
    const char* ending; // of the message, after the path
};

class LearnedSaveMessage : public LearnedSaveTest, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(LearnedSaveMessage, CountsTheUpdatesAndTheParameterChanges)
{
    const SaveCase& c = GetParam();
    load();
    if (c.updates > 0)
        learnAtA1(c.updates);
    parkingParametersChanged = c.parameterChanged;
    takeLog();
    gf_unloadParkAirport();
    const std::string expected =
        fmt::format("13:23:45 \"{}\" saved with {}", learnedFile().string(), c.ending);
    EXPECT_EQ(message(), expected);
    EXPECT_NE(takeLog().find(expected + "\n"), std::string::npos);
    EXPECT_TRUE(std::filesystem::exists(learnedFile()));
    EXPECT_EQ(learnedUpdates, 0);
    EXPECT_FALSE(parkingParametersChanged);
    EXPECT_FALSE(parkAirportLoaded);
}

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
    standList[1].radius_change = true;
    Stand manual = stand("M1", 15.0, 52.32, 4.75);
    manual.manual = true;
    standList.push_back(manual);
    gf_unloadParkAirport();

    const pugi::xml_document document = savedDocument(learnedFile());
    const std::vector<pugi::xml_node> stands = parkposOf(document);
    ASSERT_EQ(stands.size(), 3u);
    EXPECT_EQ(attributeNames(stands[0]), (std::vector<std::string>{"id"}));
    ASSERT_EQ(std::distance(stands[0].children("opt").begin(), stands[0].children("opt").end()), 1);
    EXPECT_STREQ(stands[0].child("opt").attribute("reg").value(), "PH-LRN");
    EXPECT_EQ(attributeNames(stands[1]), (std::vector<std::string>{"id", "radius_change", "radius"}));
    EXPECT_FALSE(stands[1].child("opt")) << "the file's own option is not learned";
    EXPECT_STREQ(stands[2].attribute("manual").value(), "true");
    EXPECT_EQ(parameterValue(document, "publisher"), "stock");
    EXPECT_EQ(parameterValue(document, "airport_name"), "Schiphol");
    EXPECT_EQ(parameterValue(document, "parking_percentage"), "30");
    EXPECT_EQ(parameterValue(document, "num_parkpos"), "3");
    EXPECT_EQ(parameterValue(document, "altitude"), "") << "a learned file that is not handmade has none";
    // The stands themselves keep only their learned options.
    EXPECT_EQ(standList[0].options.size(), 1u);
    EXPECT_TRUE(standList[1].options.empty());
}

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
    EXPECT_STRNE(stands[1].attribute("latitude").value(), "");
    EXPECT_EQ(std::distance(stands[0].children("opt").begin(), stands[0].children("opt").end()), 2);
    EXPECT_EQ(parameterValue(document, "handmade"), "true");
    EXPECT_EQ(parameterValue(document, "altitude"), "-11");
    const int64_t factors = gf_qualityFactors();
    EXPECT_EQ(parameterValue(document, "Qf_real"), std::to_string(gf_qualityReal(factors)));
    EXPECT_EQ(parameterValue(document, "Qf_soft"), std::to_string(gf_qualitySoft(factors)));
    EXPECT_FALSE(handmade) << "the unload clears it";
}

// Made-up options are never saved, not even into a handmade file, which
// keeps every other option: read back they would count as real soft
// options, and each load would add its own to them. What an earlier save
// left of them goes with the next save.
TEST_F(LearnedSaveTest, FakeOptionsAreNeverSavedNotEvenInAHandmadeFile)
{
    const auto fakesIn = [](const pugi::xml_document& document) {
        int count = 0;
        for (const pugi::xml_node parkpos : document.child("parkpositions").children("parkpos"))
            for (const pugi::xml_node opt : parkpos.children("opt"))
                count += std::string_view(opt.attribute("reg").value()).starts_with("REGFAKE") ? 1 : 0;
        return count;
    };
    writeFile(stockFile(), parkingFile(parameter("publisher", "stock"), standRow(2)));
    // Handmade, with PARK_FAKE on, and one made-up option that an earlier
    // save kept on S1.
    writeFile(learnedFile(),
              parkingFile(parameter("handmade", "true") + parameter("PARK_FAKE", "true"),
                          parkpos("S1", 52.30, 4.75, 20.0,
                                  opt("PH-HND", 3, "20")
                                      + R"(<opt reg="REGFAKE1" airl="KLM" type="B738" soft="true" day="3" hh="20" cs="FAKE1"/>)")
                              + parkpos("S2", 52.3009, 4.75, 20.0)));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(gf_loadParkAirport(), "");
        ASSERT_TRUE(handmade);
        int loadedFakes = 0;
        for (const Stand& stand : standList)
            loadedFakes += static_cast<int>(std::count_if(stand.options.begin(), stand.options.end(),
                                                          [](const StandOption& o) { return gf_isFakeOption(o); }));
        // This load's own, one a stand; the first load also read the one kept before.
        EXPECT_EQ(loadedFakes, round == 1 ? 3 : 2);
        parkingParametersChanged = true;
        gf_unloadParkAirport();
        const pugi::xml_document document = savedDocument(learnedFile());
        EXPECT_EQ(fakesIn(document), 0);
        EXPECT_EQ(parkposOf(document).size(), 2u);
        EXPECT_STREQ(parkposOf(document)[0].child("opt").attribute("reg").value(), "PH-HND")
            << "every other option stays";
    }
}

TEST(FakeOptionNames, AreTheMadeUpRegistrations)
{
    const auto withRegistration = [](const char* registration) {
        StandOption option;
        option.registration = registration;
        return option;
    };
    for (const char* fake : {"REGFAKE1", "REGFAKE42"})
        EXPECT_TRUE(gf_isFakeOption(withRegistration(fake))) << fake;
    for (const char* real : {"PH-BXA", "REGFAKE", "REGFAKEX", "REGFAKE1A", "XREGFAKE1", ""})
        EXPECT_FALSE(gf_isFakeOption(withRegistration(real))) << real;
}

// The learned file goes where the next load looks for it: the learned
// counterpart of the parking file loaded, which for a generated
// third-party file is its publisher's folder ("unknown" for a publisher
// that names no folder of its own, both ways). What was learned comes back.
struct FolderCase {
    const char* name;
    const char* place; // of the parking file, below airports
    const char* publisher;
    const char* folder; // below airports/learned
};

class LearnedFolder : public LearnedSaveTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(LearnedFolder, IsWhereTheNextLoadLooks)
{
    const FolderCase& c = GetParam();
    const std::filesystem::path base = airportsFolder / c.place / "EHAM.xml";
    writeFile(base, parkingFile(parameter("publisher", c.publisher), standRow(2)));
    if (std::string_view(c.place).starts_with("archive/thirdparty"))
        writeFile(myThirdpartyFolder / "EHAM.txt", base.string() + "\n");
    ASSERT_EQ(gf_loadParkAirport(), "");
    ASSERT_EQ(parkAirportFilePath, base);
    learnAtA1();
    gf_unloadParkAirport();
    const std::filesystem::path expected = (learnedAirportsFolder / c.folder).make_preferred() / "EHAM.xml";
    EXPECT_TRUE(std::filesystem::exists(expected)) << expected;
    EXPECT_EQ(message(), fmt::format("13:23:45 \"{}\" saved with 1 update ", expected.string()));

    ASSERT_EQ(gf_loadParkAirport(), "");
    ASSERT_EQ(standList.size(), 2u);
    ASSERT_EQ(standList[0].options.size(), 1u) << "what was learned came back";
    EXPECT_EQ(standList[0].options[0].registration, "PH-LRN");
}

INSTANTIATE_TEST_SUITE_P(
    Places, LearnedFolder,
    ::testing::Values(FolderCase{"stock", "archive/stock", "stock", "stock"},
                      FolderCase{"stockOfAnotherPublisher", "archive/stock", "Orbx", "stock"},
                      FolderCase{"stockWithoutPublisher", "archive/stock", "", "stock"},
                      FolderCase{"simaddon", "my_simaddon", "simaddon", "simaddon"},
                      FolderCase{"linkedThirdparty", "archive/thirdparty/Orbx", "Orbx", "thirdparty/Orbx"},
                      FolderCase{"generatedThirdparty", "my_thirdparty", "Orbx", "thirdparty/Orbx"},
                      FolderCase{"unknown", "my_thirdparty", "unknown", "thirdparty/unknown"},
                      FolderCase{"endingInADot", "my_thirdparty", "Sim Co.", "thirdparty/unknown"},
                      FolderCase{"endingInABlank", "my_thirdparty", "Sim Co ", "thirdparty/unknown"},
                      FolderCase{"withADriveColon", "my_thirdparty", "C:Sim", "thirdparty/unknown"},
                      FolderCase{"noFolderName", "my_thirdparty", "../../escape", "thirdparty/unknown"},
                      FolderCase{"generatedStock", "my_thirdparty", "stock", "stock"},
                      FolderCase{"generatedWithoutPublisher", "my_thirdparty", "", "thirdparty"}),
    [](const auto& info) { return std::string(info.param.name); });

// A parking file from no place of parking files has no learned counterpart:
// its publisher's folder takes the learned file, and the file itself is
// left alone.
TEST_F(LearnedSaveTest, FileFromElsewhereLearnsInItsPublishersFolder)
{
    load("Orbx");
    parkAirportFilePath = inputFolder / "EHAM.xml";
    writeFile(parkAirportFilePath, "the file");
    learnAtA1();
    gf_unloadParkAirport();
    EXPECT_TRUE(std::filesystem::exists(learnedThirdpartyFolder / "Orbx" / "EHAM.xml"));
    EXPECT_EQ(readFile(inputFolder / "EHAM.xml"), "the file");
}

TEST_F(LearnedSaveTest, FileThatCannotBeWrittenIsReportedAndTheChangesAreGone)
{
    load();
    learnAtA1();
    // A folder stands where the file should be.
    std::filesystem::create_directories(learnedFile());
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
    learnAtA1();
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
    EXPECT_EXIT(
        {
            limitFileSize(64, true);
            gf_unloadParkAirport();
            _exit(0);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
    EXPECT_EQ(readTextFile(learnedFile()), previous);
}
#endif

// What one load learned comes back with the next.
TEST_F(LearnedSaveTest, NextLoadReadsWhatTheUnloadSaved)
{
    load();
    learnAtA1();
    standList[1].cargo = true;
    standList[1].cargo_change = true;
    gf_unloadParkAirport();
    ASSERT_EQ(gf_loadParkAirport(), "");
    ASSERT_EQ(standList.size(), 2u);
    ASSERT_EQ(standList[0].options.size(), 2u);
    EXPECT_FALSE(standList[0].options[0].learned);
    EXPECT_EQ(standList[0].options[1].registration, "PH-LRN");
    EXPECT_TRUE(standList[0].options[1].learned);
    EXPECT_TRUE(standList[1].cargo);
    EXPECT_TRUE(standList[1].cargo_change);
}

} // namespace
} // namespace twk
