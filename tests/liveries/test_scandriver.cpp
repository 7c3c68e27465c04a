// The livery scan driver: the folders walked and their numbers, the
// progress lines, the registration corrections, the folder priority, the
// removal of repeated records, and what a scan leaves behind.
#include <algorithm>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/testing.h"

#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/folders.h"
#include "foundation/runstate.h"
#include "foundation/status.h"
#include "liveries/database.h"
#include "liveries/reports.h"
#include "liveries/scandriver.h"
#include "liveries/services.h"
#include "refdata/dbase.h"
#include "walk_fixture.h"

namespace twk::testing {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::Not;

// Runs the driver against a packages folder below the test's own root, so an automatic scan finds
// just what a test puts there. The settings and stop flags the tests change are global, which is
// why this fixture saves or clears them around each test.
class ScanDriver : public WalkTest {
protected:
    void SetUp() override
    {
        WalkTest::SetUp();
        savedMsfs2020 = MSFS_2020.value;
        savedInstallPath = MSFS_INSTALL_PATH.value.get();
        MSFS_2020.value = true;
        MSFS_INSTALL_PATH.value = lf_scanPathText(packages());
        // Community has to exist from the start: the automatic scan lists it, and listing a
        // missing folder throws.
        fs::create_directories(packages() / "Community");
    }
    // The stop flags are cleared here as well as in the tests, because a test that ends early with
    // one still set would make the next test's scan stop before its first folder.
    void TearDown() override
    {
        MSFS_2020.value = savedMsfs2020;
        MSFS_INSTALL_PATH.value = savedInstallPath;
        userClosed = false;
        exitInProgress = false;
        dontUseTitles.clear();
        WalkTest::TearDown();
    }

    fs::path packages() const { return folders.root() / "Packages"; }
    fs::path community() const { return packages() / "Community"; }

    // A folder with one aircraft.cfg of the type with one section per title,
    // all of the airline.
    void package(const fs::path& folder, const std::vector<std::string>& titles, const std::string& airline = "KLM",
                 const std::string& type = "A320")
    {
        // The position in titles becomes the section number, starting at 0. An empty list gives a
        // file with a type but no section, which the test for code 53 relies on.
        std::string sections;
        for (std::size_t i = 0; i < titles.size(); ++i)
            sections += section(static_cast<int>(i), titles[i], airline);
        writeBytes(folder / "SimObjects" / "Airplanes" / "M" / "aircraft.cfg", cfg(type, sections));
    }

    // The priority rule as a search of the whole list per record, which is what it means.
    static std::vector<std::string> keptByFullSearch(const std::list<LiveryData>& records)
    {
        // Works on a copy and may erase while it goes: the record with the lowest folder of its
        // airline and type is never erased, so every later record still finds it. With folders 3,
        // 1, 4 the 3 goes because of the 1, and so does the 4.
        std::list<LiveryData> left = records;
        for (auto it = left.begin(); it != left.end();) {
            // The comparison is strict, so records of the same folder don't push each other out
            // and a record never removes itself.
            const bool lower = std::any_of(left.begin(), left.end(), [&](const LiveryData& other) {
                return other.airline == it->airline && other.type == it->type && other.folderNo < it->folderNo;
            });
            it = lower ? left.erase(it) : std::next(it);
        }
        std::vector<std::string> kept;
        for (const LiveryData& r : left)
            kept.push_back(text(r));
        return kept;
    }

    static std::vector<std::string> logLines(const std::string& log) { return lines(log); }

    bool savedMsfs2020 = true;
    std::string savedInstallPath;
};

// The package's name fits none of the known traffic packages, so the driver falls back to the
// Community folder itself and puts it in scanned, which the caller passed in empty.
TEST_F(ScanDriver, AutomaticWithoutTrafficPackagesWalksTheCommunityFolder)
{
    package(community() / "tarnwick-traffic-x", {"One"});
    std::vector<std::string> scanned;
    EXPECT_TRUE(gf_scanOrReadLiveries(true, true, false, scanned));
    const std::string where = lf_scanPathText(community());
    EXPECT_EQ(scanned, std::vector<std::string>{where});
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("Automatic scan found folder: \"" + where + "\"\n1 liverie found in " + where + "\n"));
    // The total line is for scans of several folders; with one, the folder's own line says it
    // already.
    EXPECT_THAT(log, Not(HasSubstr(" in total")));
    EXPECT_TRUE(gf_liveryExists("KLM", "A320"));
    EXPECT_EQ(mainWindow.liveryCount.load(), 1);
    EXPECT_TRUE(fs::exists(liveriesScannedPath));
    // The records have moved on to the database by now: gf_liveryExists answers from there while
    // the scan's list is empty again.
    EXPECT_TRUE(liveryList.empty());
}

TEST_F(ScanDriver, TrafficPackagesAreFoundByNameInTheirSortedOrder)
{
    // Four of these seven folders are found. The one with _CVT_ in its name, the one with another
    // name and the one with a capital F are left out.
    for (const char* name : {"fsltl-traffic-base", "aig-aitraffic-oci-beta", "aig-aitraffic-oci-beta_CVT_x",
                             "justflight-aircraft-traffic-fleet-b", "fsltl-traffic-base-justflight-aircraft-traffic-fleet",
                             "other-traffic", "Fsltl-traffic-base"})
        fs::create_directories(community() / name);
    std::ofstream(community() / "aig-aitraffic-oci-beta.txt") << "a file passes the tests too";
    std::vector<std::string> found;
    lf_findTrafficPackages(community(), found);
    const std::string c = lf_scanPathText(community()) + twk::testing::separator;
    // Six entries for five names: the name that holds two of the searched names is listed twice,
    // once for each, and the duplicate is kept.
    EXPECT_EQ(found, (std::vector<std::string>{c + "aig-aitraffic-oci-beta", c + "aig-aitraffic-oci-beta.txt",
                                               c + "fsltl-traffic-base",
                                               c + "fsltl-traffic-base-justflight-aircraft-traffic-fleet",
                                               c + "fsltl-traffic-base-justflight-aircraft-traffic-fleet",
                                               c + "justflight-aircraft-traffic-fleet-b"}));
    EXPECT_THAT(takeLog(), HasSubstr("Automatic scan found: \"" + c + "fsltl-traffic-base\"\n"));

    // A missing Community folder is an error for the caller to handle, not an empty result.
    fs::remove_all(community());
    EXPECT_THROW(lf_findTrafficPackages(community(), found), fs::filesystem_error);
}

TEST_F(ScanDriver, TheTenthAndEveryLaterFolderHaveNumberTen)
{
    // The numbers are padded to two digits because the packages are found in the order of their
    // names; unpadded, 10 would sort before 2 and the folder numbers would no longer follow the
    // loop.
    for (int i = 1; i <= 12; ++i) {
        const std::string n = (i < 10 ? "0" : "") + std::to_string(i);
        package(community() / ("aig-aitraffic-oci-beta-" + n), {"Livery " + n});
    }
    std::vector<std::string> found;
    lf_findTrafficPackages(community(), found);
    ASSERT_EQ(found.size(), 12u);
    // One counters object goes through all the calls, since the folder number and the list size
    // before a folder carry over from one call to the next.
    LiveryScanCounters counters;
    for (const std::string& folder : found)
        lf_scanLiveryFolder(folder, counters);
    std::vector<std::string> numbers;
    // Cutting 7 characters removes "Livery " and leaves the folder's own number, so "Livery 11" in
    // a folder numbered 10 reads "11#10".
    for (const LiveryData& record : liveryList)
        numbers.push_back(record.title.substr(7) + "#" + std::to_string(record.folderNo));
    EXPECT_EQ(numbers, (std::vector<std::string>{"01#1", "02#2", "03#3", "04#4", "05#5", "06#6", "07#7", "08#8",
                                                 "09#9", "10#10", "11#10", "12#10"}));
    EXPECT_EQ(counters.total, 12);
    // After each folder previousSize catches up with the size of the list, so that the next
    // folder's count starts from there.
    EXPECT_EQ(counters.previousSize, 12);
}

// The number decides the priority between folders, so a path that is skipped must not use one up:
// the first folder that can be walked still gets 1 after three bad ones.
TEST_F(ScanDriver, FoldersThatCannotBeWalkedTakeNoNumber)
{
    const fs::path first = folders.root() / "first";
    package(first, {"A"});
    std::ofstream(folders.root() / "plain.txt") << "x";
    LiveryScanCounters counters;
    for (const fs::path& folder : {folders.root() / "missing", folders.root() / "plain.txt"})
        lf_scanLiveryFolder(lf_scanPathText(folder), counters);
    // An empty path is passed over without a line in the log; the two other bad paths get one
    // each.
    lf_scanLiveryFolder("", counters);
    lf_scanLiveryFolder(lf_scanPathText(first), counters);
    ASSERT_EQ(liveryList.size(), 1u);
    EXPECT_EQ(liveryList.front().folderNo, 1);
    EXPECT_EQ(logLines(takeLog()),
              (std::vector<std::string>{lf_scanPathText(folders.root() / "missing") + " does not exist, skipped!",
                                        lf_scanPathText(folders.root() / "plain.txt") + " is not a folder name, skipped!",
                                        "1 liverie found in " + lf_scanPathText(first)}));
}

// The plural of a folder's line goes by the size of the whole list so far.
TEST_F(ScanDriver, EachFolderLogsItsOwnCountAndSeveralATotal)
{
    // Titles are shared across folders on purpose. A title already in the list isn't added again,
    // so a folder that only repeats earlier titles counts 0.
    const fs::path a = folders.root() / "a", b = folders.root() / "b", c = folders.root() / "c",
                   d = folders.root() / "d", e = folders.root() / "e", empty = folders.root() / "empty";
    package(a, {"A"});
    package(b, {"B1", "B2"});
    package(c, {"A"});  // its only title is a's
    package(e, {"B1"}); // and this one b's
    package(d, {"D"});
    fs::create_directories(empty);
    // The list grows to 0, 1, 1, 3, 3 and 4 records in this order. That is why c logs "0 liverie"
    // while the list holds one record, e logs "0 liveries" at three, and d logs "1 liveries" at
    // four.
    std::vector<std::string> scanned = {lf_scanPathText(empty), lf_scanPathText(a), lf_scanPathText(c),
                                        lf_scanPathText(b), lf_scanPathText(e), lf_scanPathText(d)};
    EXPECT_TRUE(gf_scanOrReadLiveries(true, false, false, scanned));
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("No liveries found in " + scanned[0] + "\n1 liverie found in " + scanned[1] +
                               "\n0 liverie found in " + scanned[2] + "\n2 liveries found in " + scanned[3] +
                               "\n0 liveries found in " + scanned[4] + "\n1 liveries found in " + scanned[5] +
                               "\n4 in total\n"));
    EXPECT_EQ(mainWindow.liveryCount.load(), 4);
}

TEST_F(ScanDriver, AStopRequestBeforeAFolderLeavesItUnwalkedButNumbered)
{
    const fs::path a = folders.root() / "a";
    package(a, {"A"});
    // Either flag alone has to stop the driver, so each gets its own round with fresh counters.
    for (std::atomic<bool>* flag : {&userClosed, &exitInProgress}) {
        LiveryScanCounters counters;
        *flag = true;
        lf_scanLiveryFolder(lf_scanPathText(a), counters);
        *flag = false;
        EXPECT_TRUE(liveryList.empty());
        EXPECT_EQ(takeLog(), "") << "no line for the folder";
        // The folder takes its number before the flags are looked at, while total and previousSize
        // stay as they were because nothing was walked.
        EXPECT_EQ(counters.folderNo, 1);
        EXPECT_EQ(counters.total, 0);
        EXPECT_EQ(counters.previousSize, 0);
        // Empties what the scan functions share, so the second flag's round starts as the first
        // did.
        lf_clearScanLists();
    }
}

TEST_F(ScanDriver, AScanThatFindsNothingStopsWithCode53AndLeavesNothing)
{
    fs::create_directories(errorReportFolder);
    // Files of an earlier scan are planted here, to show that a failing scan still removes them
    // rather than leaving old results that look current.
    std::ofstream(fixesReportPath) << "old\n";
    std::ofstream(liveriesScannedPath) << "old\n";
    std::ofstream(aircraftCfgNoFltsimPath) << "old\n";
    const fs::path empty = folders.root() / "empty";
    package(empty, {}); // no [fltsim.N] section: a report line, no record
    // Two ways to find nothing: a folder whose only file yields no record, and no folder to walk
    // at all. Both must end in the same error.
    for (std::vector<std::string> scanned :
         {std::vector<std::string>{lf_scanPathText(empty)}, std::vector<std::string>{}}) {
        // A value other than 0, so that the 0 checked below proves the count was reset.
        mainWindow.liveryCount = 5;
        try {
            gf_scanOrReadLiveries(true, false, false, scanned);
            // Not FAIL, which would leave the test at once; this way the checks below the try
            // block still run.
            ADD_FAILURE() << "no error";
        } catch (const UserErrorException& e) {
            EXPECT_STREQ(e.what(), "53: no liveries found");
        }
        EXPECT_EQ(mainWindow.liveryCount.load(), 0);
        EXPECT_EQ(outputFiles(), (std::map<std::string, std::string>{{"info", "(folder)"}}))
            << "the last scan's files are gone and nothing new is written";
        // The first round's walk did produce a report line for the file without sections, so this
        // shows that the error path empties the reports too.
        EXPECT_EQ(reportLines(), std::vector<std::string>{});
        EXPECT_TRUE(liveryList.empty());
        EXPECT_TRUE(scannedTitles.empty());
    }
}

// Stopping is no error: the call returns true and the database keeps its former contents. The old
// reports are deleted all the same, because that happens before the walk.
TEST_F(ScanDriver, AStopRequestEndsTheScanWithNothingWritten)
{
    package(folders.root() / "a", {"A"});
    fs::create_directories(errorReportFolder);
    std::ofstream(fixesReportPath) << "old\n";
    mainWindow.liveryCount = 5;
    for (std::atomic<bool>* flag : {&userClosed, &exitInProgress}) {
        *flag = true;
        std::vector<std::string> scanned = {lf_scanPathText(folders.root() / "a")};
        // The automatic scan is asked for here, so a driver that went on after the stop request
        // would have added the Community folder to scanned.
        EXPECT_TRUE(gf_scanOrReadLiveries(true, true, false, scanned));
        EXPECT_EQ(scanned.size(), 1u) << "no Community folder listed for a closing program";
        EXPECT_FALSE(fs::exists(fixesReportPath));
        EXPECT_FALSE(fs::exists(liveriesScannedPath));
        EXPECT_EQ(mainWindow.liveryCount.load(), 5) << "no database built";
        EXPECT_TRUE(liveryList.empty());
        *flag = false;
    }
}

TEST_F(ScanDriver, AnErrorOfAnotherPartLeavesEmptyLists)
{
    // With the folder gone, the search for traffic packages throws in the middle of the scan. The
    // exception must reach the caller unchanged, with the lists emptied on its way out.
    fs::remove_all(community());
    writeBytes(aigRegcodesPath, "<AIG-regcodes><livery title=\"Retired 737 KLM\" /></AIG-regcodes>");
    std::vector<std::string> scanned;
    EXPECT_THROW(gf_scanOrReadLiveries(true, true, false, scanned), fs::filesystem_error);
    EXPECT_TRUE(dontUseTitles.empty());
    EXPECT_TRUE(liveryList.empty());
}

TEST_F(ScanDriver, DontUseTitlesAreReadBeforeTheWalkAndEmptiedAfterIt)
{
    // The titles come from two places, the livery elements of one XML file and the lines of text
    // files in a folder, where an extension in capitals counts too.
    writeBytes(aigRegcodesPath, "<AIG-regcodes><livery title=\"Retired A320 KLM\" /></AIG-regcodes>");
    writeBytes(myRegcodesFolder / "mine.TXT", "Retired A320 BAW\n");
    const fs::path a = folders.root() / "a";
    package(a, {"Retired A320 KLM", "Retired A320 BAW", "Kept"});
    std::vector<std::string> scanned = {lf_scanPathText(a)};
    EXPECT_TRUE(gf_scanOrReadLiveries(true, false, false, scanned));
    // Three sections are walked and two of their titles are listed as not to be used, which leaves
    // "Kept".
    EXPECT_EQ(mainWindow.liveryCount.load(), 1);
    EXPECT_THAT(readBytes(liveriesScannedPath), HasSubstr("title=\"Kept\""));
    EXPECT_THAT(readBytes(liveriesScannedPath), Not(HasSubstr("Retired")));
    EXPECT_TRUE(dontUseTitles.empty());
}

// With the first argument false the driver only reads the last LiveriesScanned.xml into the
// database. The reports on disk still belong to that result, so they have to stay.
TEST_F(ScanDriver, WithoutScanTheLastResultIsReadAndNothingIsDeleted)
{
    fs::create_directories(errorReportFolder);
    std::ofstream(fixesReportPath) << "old\n";
    writeBytes(liveriesScannedPath, "<liveries><liv airl=\"KLM\" type=\"B738\" title=\"K\" atcid=\"\" /></liveries>");
    std::vector<std::string> scanned;
    EXPECT_TRUE(gf_scanOrReadLiveries(false, true, false, scanned));
    EXPECT_TRUE(fs::exists(fixesReportPath));
    EXPECT_TRUE(gf_liveryExists("KLM", "B738"));
    EXPECT_TRUE(liveryList.empty());
}

// One row of the table test: what the reference data says about PH-BXA, the record before and
// after the correction, and the conversion lines expected, in order.
struct RegistrationCase {
    const char* name;
    DbaseRecord registration;
    LiveryData before;
    LiveryData after;
    std::vector<std::string> lines;
};

class Registrations : public ScanDriver, public ::testing::WithParamInterface<RegistrationCase> {};

TEST_P(Registrations, CorrectTheRecordFromTheTable)
{
    const RegistrationCase& c = GetParam();
    // The entry is stored under the same key in every case. A case tests a failed lookup by giving
    // its record another registration, or none.
    dbaseRecords["PH-BXA"] = c.registration;
    LiveryData livery = c.before;
    lf_applyDbaseRegistration(livery);
    EXPECT_EQ(text(livery), text(c.after));
    EXPECT_EQ(dbaseConversions, c.lines);
}

// The conversion lines pad the title to 80 characters to align the columns: 5 for "Title" and 75
// spaces.
const std::string title80 = "Title" + std::string(75, ' ');

// An operator wins over the owner, and the owner is used when there is no operator. Changes are
// logged as cargo, then airline, then model, one line for each field that really changes. An empty
// value in the table leaves the record's own value alone, and PHBXA finds the entry of PH-BXA.
INSTANTIATE_TEST_SUITE_P(
    Cases, Registrations,
    ::testing::Values(
        RegistrationCase{"operatorBeforeOwner", {"KLM", "B738", "TRA", false}, {"KLM", "B738", "Title", "PH-BXA"},
                         {"TRA", "B738", "Title", "PH-BXA"}, {title80 + " PH-BXA airl KLM => TRA"}},
        RegistrationCase{"ownerWithoutOperator", {"KLM", "B738", "", false}, {"TRA", "B738", "Title", "PH-BXA"},
                         {"KLM", "B738", "Title", "PH-BXA"}, {title80 + " PH-BXA airl TRA => KLM"}},
        RegistrationCase{"everyFieldInItsOrder", {"MPH", "B744", "", true}, {"KLM", "B738", "Title", "PH-BXA"},
                         {"MPH", "B744", "Title", "PH-BXA", 0, true},
                         {title80 + " PH-BXA cargo false => true", title80 + " PH-BXA airl KLM => MPH",
                          title80 + " PH-BXA model B738 => B744"}},
        RegistrationCase{"aRegistrationWrittenWithoutItsDash", {"TRA", "B738", "", false},
                         {"KLM", "B738", "Title", "PHBXA"}, {"TRA", "B738", "Title", "PHBXA"},
                         {"Title" + std::string(75, ' ') + " PHBXA airl KLM => TRA"}},
        RegistrationCase{"theSameValuesChangeNothing", {"KLM", "B738", "", false}, {"KLM", "B738", "Title", "PH-BXA"},
                         {"KLM", "B738", "Title", "PH-BXA"}, {}},
        RegistrationCase{"valuesTheTableLacksStayTheRecords", {"", "", "", false}, {"KLM", "B738", "Title", "PH-BXA"},
                         {"KLM", "B738", "Title", "PH-BXA"}, {}},
        RegistrationCase{"anUnknownRegistrationChangesNothing", {"TRA", "B738", "", false},
                         {"KLM", "B738", "Title", "PH-ZZZ"}, {"KLM", "B738", "Title", "PH-ZZZ"}, {}},
        RegistrationCase{"noRegistrationNoLookup", {"TRA", "B738", "", false}, {"KLM", "B738", "Title", ""},
                         {"KLM", "B738", "Title", ""}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

// The repeats must be removed after the corrections. The section's two airline codes make a KLM
// and a TRA record; the table turns KLM into TRA, and only then are the two equal, so one is left.
TEST_F(ScanDriver, RecordsMadeEqualByTheTableAreRemovedAsRepeats)
{
    dbaseRecords["PH-BXA"] = {"TRA", "A320", "", false};
    const fs::path a = folders.root() / "a";
    writeBytes(a / "aircraft.cfg",
               cfg("A320", "[fltsim.0]\ntitle = \"Two codes\"\natc_id = \"PH-BXA\"\nicao_airline = \"KLM,TRA\"\n"));
    icaoAirlines.insert("TRA");
    std::vector<std::string> scanned = {lf_scanPathText(a)};
    EXPECT_TRUE(gf_scanOrReadLiveries(true, false, false, scanned));
    EXPECT_EQ(mainWindow.liveryCount.load(), 1);
    // One line, not two: the TRA record agreed with the table already. The title's 9 characters
    // and 71 spaces make up the 80 of the column.
    EXPECT_EQ(readBytes(airlineModelConversionsPath),
              "Two codes" + std::string(71, ' ') + " PH-BXA airl KLM => TRA\n");
}

TEST_F(ScanDriver, PriorityKeepsTheLowestFolderOfEachAirlineAndType)
{
    // For BAW A320 the lowest folder is 1, so both records of folder 1 stay and those of folders 3
    // and 4 go. The A321 of folder 3 stays, as no lower folder has that type, and the two KLM
    // records share folder 2.
    liveryList = {{"BAW", "A320", "BA 3", "", 3}, {"BAW", "A320", "BA 1", "", 1}, {"BAW", "A321", "BA 321", "", 3},
                  {"KLM", "A320", "KL 2a", "", 2}, {"KLM", "A320", "KL 2b", "", 2}, {"BAW", "A320", "BA 1b", "", 1},
                  {"BAW", "A320", "BA 4", "", 4}};
    // Taken before the call, because lf_skipOnPriority changes the list in place.
    const std::vector<std::string> expected = keptByFullSearch(liveryList);
    EXPECT_EQ(lf_skipOnPriority(), 2u);
    EXPECT_EQ(texts(liveryList), expected);
    EXPECT_EQ(texts(liveryList), (std::vector<std::string>{"BAW|A320|BA 1||#1", "BAW|A321|BA 321||#3",
                                                           "KLM|A320|KL 2a||#2", "KLM|A320|KL 2b||#2",
                                                           "BAW|A320|BA 1b||#1"}));
    EXPECT_EQ(skippedOnPriority, (std::list<std::string>{"BAW A320 \"BA 3\"", "BAW A320 \"BA 4\""}));

    // Against the search of the whole list on lists of every shape.
    std::mt19937 random(5);
    // Up to 29 records over nine pairs of airline and type and ten folder numbers give many
    // clashes and ties, and a size of 0 covers the empty list. The fixed seed makes a failing
    // round repeatable.
    for (int round = 0; round < 200; ++round) {
        liveryList.clear();
        skippedOnPriority.clear();
        const int size = static_cast<int>(random() % 30);
        for (int i = 0; i < size; ++i)
            liveryList.push_back({std::string(1, static_cast<char>('A' + random() % 3)),
                                  std::string(1, static_cast<char>('1' + random() % 3)), "t" + std::to_string(i), "",
                                  static_cast<int>(1 + random() % 10)});
        const std::vector<std::string> kept = keptByFullSearch(liveryList);
        const std::size_t removed = lf_skipOnPriority();
        EXPECT_EQ(texts(liveryList), kept);
        EXPECT_EQ(removed, skippedOnPriority.size());
    }
}

TEST_F(ScanDriver, ThePriorityRuleRunsOnlyWhenAskedFor)
{
    const fs::path a = folders.root() / "a", b = folders.root() / "b";
    package(a, {"BA one"}, "BAW");
    package(b, {"BA two"}, "BAW");
    // Without the rule both liveries reach the database and no report is written. With it, folder
    // b comes second and loses its BAW A320 to folder a.
    for (const bool prioritize : {false, true}) {
        std::vector<std::string> scanned = {lf_scanPathText(a), lf_scanPathText(b)};
        EXPECT_TRUE(gf_scanOrReadLiveries(true, false, prioritize, scanned));
        EXPECT_EQ(mainWindow.liveryCount.load(), prioritize ? 1 : 2);
        EXPECT_EQ(fs::exists(liveriesSkippedOnPriorityPath), prioritize);
    }
    EXPECT_EQ(readBytes(liveriesSkippedOnPriorityPath), "BAW A320 \"BA two\"\n");
}

TEST_F(ScanDriver, RepeatedRecordsLeaveTheFirstOfTheScan)
{
    liveryList = {{"KLM", "B738", "K", "", 1, false}, {"KLM", "B738", "K", "", 2, false},
                  {"KLM", "B738", "K", "", 3, true},  {"KLM", "B738", "K", "", 4, false},
                  {"KLM", "B738", "K", "", 5, true},  {"KLM", "B738", "L", "", 6, false}};
    // The order ignores folder number and cargo, and std::list::sort is stable, so equal records
    // stay in the order of the scan. That is what makes the first of them the one to keep.
    liveryList.sort();
    // Folders 2 and 4 repeat folder 1, and folder 5 repeats the cargo record of folder 3. Cargo
    // counts as a difference here although the sort ignores it, so equal records need not be
    // neighbours.
    EXPECT_EQ(lf_removeDuplicateLiveries(), 3u);
    EXPECT_EQ(texts(liveryList),
              (std::vector<std::string>{"KLM|B738|K||#1", "KLM|B738|K||cargo|#3", "KLM|B738|L||#6"}))
        << "a record repeated after one of the other cargo flag goes too";
    liveryList.clear();
    EXPECT_EQ(lf_removeDuplicateLiveries(), 0u);
}

// The demo's packages (data/demo/Community), as the demo's start-up scans
// them with the shipped reference data and fixes, give exactly the list
// shipped beside them, which the demo's tools and tests use.
TEST_F(ScanDriver, TheDemoPackagesGiveTheShippedList)
{
    const fs::path program = TWK_PROGRAM_DIR;
    ASSERT_TRUE(fs::exists(program / "input" / "dbase.xml")) << "the build stages it";
    // Reading the full reference data changes tables that other tests use, so these two are put
    // back at the end.
    const auto savedPublishers = publisherTable;
    const auto savedHalfSpans = halfSpans;
    gf_readDbase(program / "input" / "dbase.xml");
    fs::create_directories(fixesPath.parent_path());
    // The folder must exist before the copy, and gf_readFixes reads the file from this path, so it
    // has to be in place before that call.
    fs::copy_file(program / "input" / "fixes.xml", fixesPath);
    ASSERT_TRUE(gf_readFixes());
    const fs::path demo = fs::path(TWK_SOURCE_DIR) / "data" / "demo";
    MSFS_INSTALL_PATH.value = lf_scanPathText(demo);
    // Drops the lines logged while the reference data and fixes were read, so that the checks
    // below see the scan's own log.
    takeLog();

    std::vector<std::string> scanned;
    EXPECT_TRUE(gf_scanOrReadLiveries(true, true, false, scanned));
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("\nNo errors\n"));
    EXPECT_THAT(log, Not(HasSubstr("===>")));
    // Compares from the <liveries> tag on, leaving out whatever stands before it. Without the tag,
    // find gives npos, which min turns into the size, so the result is empty instead of substr
    // throwing.
    const auto liveries = [](const std::string& xml) { return xml.substr(std::min(xml.find("<liveries>"), xml.size())); };
    const std::string shipped = readBytes(demo / "LiveriesScanned.xml");
    // Without this check, two files that both lack the tag would compare equal as empty strings.
    ASSERT_NE(shipped.find("<liveries>"), std::string::npos);
    EXPECT_EQ(liveries(readBytes(liveriesScannedPath)), liveries(shipped));
    publisherTable = savedPublishers;
    halfSpans = savedHalfSpans;
}

} // namespace
} // namespace twk::testing
