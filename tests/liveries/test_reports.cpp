// The livery scan's report lists, files and summary lines.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "foundation/folders.h"
#include "liveries/reports.h"
#include "scan_fixture.h"

namespace twk::testing {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;

// The shared base of these tests: it reads, plants and lists files under the output folder, so a
// test can compare the whole tree with what it expects and a stray file or folder fails it too.
// Tests fill the lists through the lf_report functions or directly, call lf_writeScanReports or
// lf_removeOldReports, then check both the log and the tree.
class ScanReports : public ScanTest {
protected:
    static std::string read(const fs::path& path)
    {
        // A file that cannot be opened gives an empty string rather than an error, so a missing
        // report shows up as a content mismatch.
        std::ifstream in(path); // text: the system's line ends
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Plants a leftover of an earlier scan. Missing parent folders are made first, because an
    // ofstream creates the file but not its folder. The stream is a temporary, so the file is
    // written and closed when the statement ends.
    static void touch(const fs::path& path)
    {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << "old\n";
    }

    // The files of output (its folders included), relative to it.
    static std::vector<std::string> outputFiles()
    {
        std::vector<std::string> files;
        // Throws if the output folder itself does not exist. generic_string gives forward slashes
        // on each system, so expected lists can be written one way.
        for (const auto& entry : fs::recursive_directory_iterator(outputFolder))
            files.push_back(fs::relative(entry.path(), outputFolder).generic_string());
        // Directory iteration has no set order, so without the sort the comparisons would depend
        // on the file system.
        std::sort(files.begin(), files.end());
        return files;
    }
};

TEST_F(ScanReports, LinesHaveTheirFormats)
{
    // The airline code is padded to 12 characters and a space follows: ABCD gets 8 blanks plus
    // that one. The 14 characters of the next code exceed the width and are kept whole, with just
    // the single space. Aircraft codes are padded to 16 in the same way, and a blank code still
    // fills its column.
    lf_reportInvalidAirline("ABCD", "D:\\x\\aircraft.cfg", "t");
    lf_reportInvalidAirline("ABCDEFGHIJKLMN", "/p/aircraft.cfg", "[fltsim.1]");
    lf_reportInvalidAircraft("XYZ9", "/p/aircraft.cfg");
    lf_reportInvalidAircraft("  ", "/p/aircraft.cfg");
    lf_reportNoFltsimSection("/p/q/aircraft.cfg");
    EXPECT_EQ(reportLines(), (std::vector<std::string>{
                                 "airline: ABCD         in D:\\x\\aircraft.cfg t",
                                 "airline: ABCDEFGHIJKLMN in /p/aircraft.cfg [fltsim.1]",
                                 "aircraft: XYZ9             in /p/aircraft.cfg",
                                 "aircraft:                  in /p/aircraft.cfg",
                                 "nofltsim: /p/q/aircraft.cfg",
                             }));
}

TEST_F(ScanReports, AScanWithoutFindingsWritesNoFileAndLeavesNoErrorFolder)
{
    lf_writeScanReports();
    EXPECT_EQ(takeLog(), "\nNo errors\n\nInformation:\n");
    // The info folder is there before any report is written, so it stays, empty, while the errors
    // folder must not appear.
    EXPECT_EQ(outputFiles(), std::vector<std::string>{"info"});
}

// Each list alone: its file and summary, and no other file.
struct ReportCase {
    const char* name;
    // A plain function pointer: the lambdas in the table convert to it only because they capture
    // nothing.
    void (*fill)();
    const char* file; // relative to output
    // The summary line up to the path. The test appends the full path and a line end, as these
    // depend on where the output folder is.
    std::string summary;
    std::string content;
};

// Failures name the case.
void PrintTo(const ReportCase& c, std::ostream* os)
{
    *os << c.name;
}

class EachReport : public ScanReports, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(EachReport, IsWrittenOnlyWhenItHasALine)
{
    const ReportCase& c = GetParam();
    c.fill();
    lf_writeScanReports();
    // The table writes paths with forward slashes, but the log shows the system's own separators,
    // so the path is converted before it is compared as text.
    const fs::path file = (outputFolder / c.file).make_preferred();
    std::vector<std::string> expectedFiles{"info", c.file};
    if (std::string(c.file).starts_with("errors/"))
        expectedFiles.insert(expectedFiles.begin(), "errors");
    // The names are put together out of order. For Fixes.txt the list is errors, info,
    // errors/Fixes.txt and has to become errors, errors/Fixes.txt, info to match outputFiles.
    std::sort(expectedFiles.begin(), expectedFiles.end());
    EXPECT_EQ(outputFiles(), expectedFiles);
    EXPECT_EQ(read(file), c.content);
    const bool error = std::string(c.file).starts_with("errors/");
    const std::string summary = c.summary + file.string() + "\n";
    // The information heading is printed even with nothing under it, whereas the errors heading
    // gives way to "No errors" when no error list has a line.
    EXPECT_EQ(takeLog(), error ? "\nErrors:\n" + summary + "\nInformation:\n" : "\nNo errors\n\nInformation:\n" + summary);
}

// The last argument turns the case name into the test name, so names must be unique and hold only
// characters that GoogleTest accepts there.
INSTANTIATE_TEST_SUITE_P(
    Lists, EachReport,
    ::testing::Values(
        ReportCase{"oneInvalidAirline", [] { lf_reportInvalidAirline("ABCD", "/p/aircraft.cfg", "t"); },
                   "errors/InvalidAirlineCodes.txt", "1 invalid airline code, see ",
                   "ABCD         in /p/aircraft.cfg t\n"},
        ReportCase{"twoInvalidAirlinesSorted",
                   [] {
                       // Reported in reverse, so the expected file can only come from sorting.
                       lf_reportInvalidAirline("XYZ", "/p/aircraft.cfg", "t");
                       lf_reportInvalidAirline("ABC", "/p/aircraft.cfg", "t");
                   },
                   "errors/InvalidAirlineCodes.txt", "2 invalid airline codes, see ",
                   "ABC          in /p/aircraft.cfg t\nXYZ          in /p/aircraft.cfg t\n"},
        ReportCase{"oneInvalidModel", [] { lf_reportInvalidAircraft("XYZ9", "/p/aircraft.cfg"); },
                   "errors/InvalidAircraftCodes.txt", "1 invalid model code, see ",
                   "XYZ9             in /p/aircraft.cfg\n"},
        ReportCase{"fixesInTheirOrder",
                   [] {
                       // B77F comes before A32N here and in the file: fixes keep the order in
                       // which they were reported, and sorting would swap them.
                       lf_reportFix("Fix: B77F found in /p/b changed into B77L");
                       lf_reportFix("Fix: A32N found in /p/a changed into A20N");
                   },
                   "errors/Fixes.txt", "2 code fixes, see ",
                   "Fix: B77F found in /p/b changed into B77L\nFix: A32N found in /p/a changed into A20N\n"},
        ReportCase{"invalidCfgFilesSorted",
                   [] {
                       // The sort compares character codes, so capital B (66) comes before a (97)
                       // and b (98). A sort that ignores case would put a first.
                       lf_reportInvalidCfgFile("b contains x");
                       lf_reportInvalidCfgFile("B contains x");
                       lf_reportInvalidCfgFile("a contains x");
                   },
                   "errors/InvalidAircraftCfgFiles.txt", "3 invalid aircraft.cfg files, see ",
                   "B contains x\na contains x\nb contains x\n"},
        ReportCase{"incompleteSectionsSorted",
                   [] {
                       // Whole lines are compared, so the path decides before the section number:
                       // /p with section 1 precedes /q with section 0.
                       lf_reportIncompleteSection("/q [fltsim.0] misses title");
                       lf_reportIncompleteSection("/p [fltsim.1] misses title");
                   },
                   "errors/IncompleFltsimSections.txt", "2 incomplete [fltsim.x] sections, see ",
                   "/p [fltsim.1] misses title\n/q [fltsim.0] misses title\n"},
        ReportCase{"noFltsimSections",
                   [] {
                       // A file without sections counts as information, not as an error, so the
                       // errors folder is not made for it.
                       lf_reportNoFltsimSection("/q/aircraft.cfg");
                       lf_reportNoFltsimSection("/p/aircraft.cfg");
                   },
                   "info/AircraftCfgWithNoFltsimSection.txt", "2 empty aircraft.cfg files, see ",
                   "/p/aircraft.cfg\n/q/aircraft.cfg\n"},
        ReportCase{"conversionsInTheirOrder",
                   [] {
                       // Conversions are pushed straight onto their list and, like fixes, are
                       // written unsorted: z stays ahead of a.
                       dbaseConversions.push_back("z cargo false => true");
                       dbaseConversions.push_back("a airl KLM => KLC");
                   },
                   "info/AirlineModelConversions.txt", "2 liveries updated with real live data from dbase, see ",
                   "z cargo false => true\na airl KLM => KLC\n"},
        ReportCase{"oneSkippedOnPriority", [] { skippedOnPriority.push_back("BAW A320 \"t\""); },
                   "info/LiveriesSkippedOnPriority.txt", "1 liverie skipped on priority, see ", "BAW A320 \"t\"\n"},
        ReportCase{"twoSkippedOnPrioritySorted",
                   [] {
                       // Again in reverse to show the sorting. With two lines the summary also
                       // takes its plural wording, unlike the single line of the case before.
                       skippedOnPriority.push_back("KLM B738 \"t\"");
                       skippedOnPriority.push_back("BAW A320 \"t\"");
                   },
                   "info/LiveriesSkippedOnPriority.txt", "2 liveries skipped on priority, see ",
                   "BAW A320 \"t\"\nKLM B738 \"t\"\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ScanReports, TheErrorSummariesComeInTheOrderOfTheLists)
{
    // Reported in the opposite order to the one expected in the log, so the order of the calls
    // cannot make the test pass.
    lf_reportIncompleteSection("s");
    lf_reportFix("f");
    lf_reportInvalidAirline("A", "/c", "t");
    lf_writeScanReports();
    const std::string log = takeLog();
    const auto airline = log.find("invalid airline code");
    const auto fix = log.find("code fixes");
    const auto section = log.find("incomplete [fltsim.x]");
    EXPECT_LT(airline, fix);
    EXPECT_LT(fix, section);
    // npos is the largest value, so a missing section summary would still pass the comparison
    // above. A missing airline or fix summary already fails the comparison in which it stands on
    // the left.
    EXPECT_NE(section, std::string::npos);
}

TEST_F(ScanReports, ASecondScanWithoutFindingsLeavesNoReportOfTheFirst)
{
    skippedOnPriority.push_back("BAW A320 \"t\"");
    dbaseConversions.push_back("t N1 cargo false => true");
    lf_reportInvalidAirline("ABC", "/c", "t");
    lf_writeScanReports();
    // Without this the second write would find the first scan's lines still in the lists and write
    // the reports again.
    lf_clearScanLists();
    // lf_writeScanReports does not produce these two files in this test, so they are planted by
    // hand to check that the removal covers them as well.
    touch(liveriesScannedPath);
    touch(inlineRegcodesPath);

    // The removal has to precede the write: a list without lines writes no file, so it would not
    // replace an old one.
    lf_removeOldReports();
    lf_writeScanReports();
    EXPECT_EQ(outputFiles(), std::vector<std::string>{"info"});
}

TEST_F(ScanReports, AFileOfTheUsersOwnKeepsTheErrorFolder)
{
    touch(invalidAirlineCodesPath);
    // A file that is not a report. It must survive, and it keeps the folder from being empty, so
    // removing the folder fails and the failure is logged.
    touch(errorReportFolder / "mine.txt");
    // Drops what was logged so far, so that the next check sees only the messages of the removal.
    takeLog();
    lf_removeOldReports();
    EXPECT_THAT(takeLog(), HasSubstr("problems with removing previous files: "));
    EXPECT_EQ(outputFiles(), (std::vector<std::string>{"errors", "errors/mine.txt", "info"}));
}

// One report that cannot go must not keep the others of the last scan alive.
TEST_F(ScanReports, AReportThatCannotBeDeletedIsLoggedAndTheOthersGo)
{
    // Pointers to the path variables, so each report is planted exactly where the program looks
    // for it.
    const fs::path* const all[] = {&airlineModelConversionsPath, &aircraftCfgNoFltsimPath,
                                   &liveriesSkippedOnPriorityPath, &liveriesScannedPath,
                                   &inlineRegcodesPath,          &invalidAirlineCodesPath,
                                   &invalidAircraftCodesPath,    &fixesReportPath,
                                   &invalidAircraftCfgFilesPath, &incompleteFltsimSectionsPath};
    for (const fs::path* file : all)
        touch(*file);
    // A folder by the report's name, with something in it, cannot be removed.
    fs::remove(aircraftCfgNoFltsimPath);
    // touch makes the parent folders, so the report's own name becomes a folder here. The plain
    // file of that name had to go first, or the folder could not be made.
    touch(aircraftCfgNoFltsimPath / "inside");
    takeLog();

    lf_removeOldReports();
    const std::string log = takeLog();
    EXPECT_THAT(log, HasSubstr("problems with removing previous files: "));
    EXPECT_THAT(log, HasSubstr("AircraftCfgWithNoFltsimSection.txt"));
    // The blocked report sits early in the list above, so the absence of the others shows that the
    // removal went on after the failure.
    EXPECT_EQ(outputFiles(), (std::vector<std::string>{"info", "info/AircraftCfgWithNoFltsimSection.txt",
                                                       "info/AircraftCfgWithNoFltsimSection.txt/inside"}))
        << "every other report and the emptied error folder are gone";
}

TEST_F(ScanReports, AReportThatCannotBeWrittenIsSaidSoAndTheOthersAreWritten)
{
    fs::remove_all(infoReportFolder); // made by the start-up, not by the reports
    lf_reportNoFltsimSection("/p/aircraft.cfg");
    skippedOnPriority.push_back("BAW A320 \"t\"");
    fs::create_directories(outputFolder);
    // A plain file holding the folder's name stops the errors folder from being made, so both
    // error reports fail to open.
    std::ofstream(outputFolder / "errors") << "a file where the folder belongs\n";
    lf_reportInvalidAirline("ABC", "/c", "t");
    lf_reportFix("f");
    lf_writeScanReports();
    const std::string log = takeLog();
    // The summary is still logged when its file cannot be written, so the count is not lost.
    EXPECT_THAT(log, HasSubstr("1 invalid airline code, see "));
    EXPECT_THAT(log, HasSubstr("===> could not write " + invalidAirlineCodesPath.string()));
    EXPECT_THAT(log, HasSubstr("===> could not write " + fixesReportPath.string()));
    EXPECT_THAT(log, HasSubstr("\nInformation:\n1 empty aircraft.cfg files, see "));
    EXPECT_THAT(log, HasSubstr("===> could not write " + aircraftCfgNoFltsimPath.string() + "\n"));
    EXPECT_THAT(log, HasSubstr("===> could not write " + liveriesSkippedOnPriorityPath.string() + "\n"));
    // Writing does not bring back the missing info folder, so only the blocking file is left.
    EXPECT_EQ(outputFiles(), std::vector<std::string>{"errors"});
}

TEST_F(ScanReports, ClearingEmptiesEveryListTheTitlesAndTheDontUseTitles)
{
    lf_reportInvalidAirline("A", "/c", "t");
    lf_reportInvalidAircraft("A", "/c");
    lf_reportFix("f");
    lf_reportInvalidCfgFile("c");
    lf_reportIncompleteSection("s");
    lf_reportNoFltsimSection("/c");
    // These four containers are filled directly rather than through a report function, and each is
    // checked by itself below.
    dbaseConversions.push_back("d");
    skippedOnPriority.push_back("p");
    scannedTitles.insert("t");
    dontUseTitles.push_back("u");
    lf_clearScanLists();
    EXPECT_TRUE(reportLines().empty());
    EXPECT_TRUE(dbaseConversions.empty());
    EXPECT_TRUE(skippedOnPriority.empty());
    EXPECT_TRUE(scannedTitles.empty());
    EXPECT_TRUE(dontUseTitles.empty());
}

TEST_F(ScanReports, TasksAppendAtOnceWithoutLosingALine)
{
    std::vector<std::thread> tasks;
    // t is captured by value, because the loop goes on changing it while the threads run.
    for (int t = 0; t < 4; ++t)
        tasks.emplace_back([t] {
            for (int i = 0; i < 500; ++i) {
                lf_reportIncompleteSection("s");
                lf_reportInvalidAirline("A", "/c", std::to_string(t));
                lf_reportFix("f");
            }
        });
    // The sizes may be read only after each thread has finished, and destroying a thread that was
    // not joined would end the program.
    for (std::thread& task : tasks)
        task.join();
    // 4 threads times 500 rounds gives 2000 lines per list. Equal lines are all kept, and only the
    // counts are checked because the threads interleave differently on each run.
    EXPECT_EQ(incompleteFltsimSections.size(), 2000u);
    EXPECT_EQ(invalidAirlineCodes.size(), 2000u);
    EXPECT_EQ(codeFixes.size(), 2000u);
}

} // namespace
} // namespace twk::testing
