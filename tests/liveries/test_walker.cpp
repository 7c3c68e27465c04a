// The folder walk of a livery scan and the task of one aircraft.cfg.

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/testing.h"

#include "foundation/random.h"
#include "liveries/reports.h"
#include "liveries/sections.h"
#include "foundation/runstate.h"
#include "liveries/walker.h"
#include "support/permissionbits.h"
#include "walk_fixture.h"

namespace twk::testing {
namespace {

namespace fs = std::filesystem;

using ::testing::HasSubstr;
using ::testing::Not;

// UTF-16 of a UTF-8 text of the Basic Multilingual Plane.
std::string utf16(const std::string& text, bool bigEndian)
{
    // The byte order mark comes first, fe ff for big endian and ff fe for little endian, so a
    // reader can tell the two apart.
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    // The branches move i on by the length of the character they decoded. The text must be
    // complete UTF-8, because the bytes that follow a lead byte are read without a check of the
    // length.
    for (std::size_t i = 0; i < text.size();) {
        // Where char is signed, bytes from 0x80 up would be negative, and the comparisons below
        // would take them for ASCII.
        const auto c = static_cast<unsigned char>(text[i]);
        unsigned unit = c;
        // The three-byte lead has to be tested first, since its values also satisfy the test for
        // two bytes.
        if (c >= 0xe0) {
            // The euro sign e2 82 ac gives 2 << 12, 2 << 6 and 2c, together 0x20ac.
            unit = (c & 0x0fu) << 12 | (static_cast<unsigned char>(text[i + 1]) & 0x3fu) << 6 |
                   (static_cast<unsigned char>(text[i + 2]) & 0x3fu);
            i += 3;
        } else if (c >= 0xc0) {
            // The bytes c3 a9 of é give 3 << 6 and 29, together 0xe9.
            unit = (c & 0x1fu) << 6 | (static_cast<unsigned char>(text[i + 1]) & 0x3fu);
            i += 2;
        } else {
            ++i;
        }
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xffu);
        // The braces make a string of exactly two characters even when one is zero, as the high
        // byte of ASCII is: "A" adds 00 41 in big endian and 41 00 in little endian.
        bytes += bigEndian ? std::string{high, low} : std::string{low, high};
    }
    return bytes;
}

// Works on single bytes, so it has to come before utf16: there a line end is two bytes, and one
// inserted byte would shift all that follow.
std::string crlf(const std::string& text)
{
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}

// Calls the task of one file directly, without a folder walk, and so has to do what the walk does
// before it: take a slot.
class FileTask : public WalkTest {
protected:
    fs::path cfgPath() const { return folders.root() / "pkg" / "SimObjects" / "Airplanes" / "M" / "aircraft.cfg"; }

    // The records of the file as its task gives them; the task's slot is
    // released exactly once.
    std::vector<std::string> run(const std::string& bytes, int folderNo = 2)
    {
        writeBytes(cfgPath(), bytes);
        // Stands for the slot taken before a task starts, since the task itself only gives one
        // back.
        TaskThrottle::activeTasks = 1;
        const std::list<LiveryData> records = lf_searchLiveriesinFile(folderNo, cfgPath());
        // A slot never released would leave 1 here, and one released twice would leave -1.
        EXPECT_EQ(TaskThrottle::activeTasks.load(), 0) << "the slot is released once";
        return texts(records);
    }

    // The place as a section report writes it. It has to be put together at run time because it
    // depends on the test's own folder.
    std::string where(const std::string& header) const
    {
        return lf_scanPathText(cfgPath().parent_path()) + " " + header;
    }
};

struct CutCase {
    const char* name;
    std::string body; // after the [GENERAL] of an A320
    std::vector<std::string> records;
    // Only the part from the header on. The test adds "section: " and the folder, which the table
    // cannot know.
    std::vector<std::string> reports;
};

class FileTaskCuts : public FileTask, public ::testing::WithParamInterface<CutCase> {};

// The reports show where a section was cut. When a line ends it too early, the airline key behind
// that line is lost, and the report says that icao_airline is empty.
TEST_P(FileTaskCuts, SectionsEndAtTheNextHeaderOrBracketedLine)
{
    const CutCase& c = GetParam();
    EXPECT_EQ(run(cfg("A320", c.body)), c.records);
    std::vector<std::string> expected;
    for (const std::string& line : c.reports)
        expected.push_back("section: " + where(line));
    EXPECT_EQ(reportLines(), expected);
}

// The two bracket cases mark the limit. In "ab = [x]" the bracket is the sixth character and the
// line ends the section, while in "abc = [x]" it is the seventh and the line is an ordinary one.
// The first case has .1 before .0: sections are taken in the order of the file, not by number.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileTaskCuts,
    ::testing::Values(
        CutCase{"twoSectionsInFileOrder",
                "[fltsim.1]\ntitle = \"B\"\nicao_airline = \"KLM\"\n[fltsim.0]\ntitle = \"A\"\nicao_airline = \"BAW\"\n",
                {"KLM|A320|B||#2", "BAW|A320|A||#2"},
                {}},
        CutCase{"linesBeforeTheFirstHeaderAreNoSection",
                "title = \"Loose\"\nicao_airline = \"DLH\"\n[fltsim.0]\ntitle = \"A\"\nicao_airline = \"BAW\"\n",
                {"BAW|A320|A||#2"},
                {}},
        CutCase{"generalEndsTheSectionUntilTheNextHeader",
                "[fltsim.0]\ntitle = \"A\"\n[General]\nicao_airline = \"KLM\"\n[fltsim.1]\ntitle = \"B\"\n"
                "icao_airline = \"DLH\"\n",
                {"DLH|A320|B||#2"},
                {"[fltsim.0] empty icao_airline="}},
        CutCase{"aBracketAtTheSixthCharacterEndsTheSection",
                "[fltsim.0]\ntitle = \"A\"\nab = [x]\nicao_airline = \"KLM\"\n",
                {},
                {"[fltsim.0] empty icao_airline="}},
        CutCase{"aBracketAtTheSeventhCharacterStaysInIt",
                "[fltsim.0]\ntitle = \"A\"\nabc = [x]\nicao_airline = \"KLM\"\n",
                {"KLM|A320|A||#2"},
                {}},
        CutCase{"upperCaseHeadersAndBlankLinesBetweenKeys",
                "[FLTSIM.0]\n\ntitle = \"A\"\n\n\nicao_airline = \"KLM\"\n\n\n",
                {"KLM|A320|A||#2"},
                {}},
        CutCase{"aTitleTwiceInOneFileGoesToItsFirstSection",
                "[fltsim.0]\ntitle = \"A\"\nicao_airline = \"KLM\"\n[fltsim.1]\ntitle = \"A\"\nicao_airline = \"DLH\"\n",
                {"KLM|A320|A||#2"},
                {"[fltsim.1] title \"A\" already exists"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FileTask, EveryEncodingGivesTheSameRecords)
{
    // The é takes two bytes in UTF-8 and the euro sign three, so both longer branches of utf16 are
    // used.
    const std::string text =
        cfg("A320", section(0, "Airbus A320 caf\xc3\xa9 \xe2\x82\xac", "KLM", "PH-ABC") + section(1, "Plain", "ZZZ"));
    // The records hold UTF-8 whatever the encoding of the file was.
    const std::vector<std::string> expected = {"KLM|A320|Airbus A320 caf\xc3\xa9 \xe2\x82\xac|PH-ABC|#2",
                                               "ZZZ|A320|Plain||#2"};
    const std::vector<std::pair<const char*, std::string>> encodings = {
        {"UTF-8", text},
        {"UTF-8 with BOM", "\xef\xbb\xbf" + text},
        {"UTF-8 CRLF", crlf(text)},
        {"UTF-16 LE", utf16(text, false)},
        {"UTF-16 BE", utf16(text, true)},
        {"UTF-16 LE CRLF", utf16(crlf(text), false)},
    };
    for (const auto& [name, bytes] : encodings) {
        // The encodings carry the same titles. Without a fresh start the second one would find
        // them taken and give no records.
        lf_clearScanLists();
        EXPECT_EQ(run(bytes), expected) << name;
        EXPECT_EQ(reportLines(), std::vector<std::string>{}) << name;
    }
}

// Each of these faults costs the whole file: in the first two cases the KLM section numbered 0 is
// complete and still gives no record.
TEST_F(FileTask, AFileThatGivesNothingReleasesItsSlotOnce)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::vector<std::string> reports;
    };
    const std::string path = lf_scanPathText(cfgPath());
    // The numbers 0, 1, 3 are reported at 3, the first one out of sequence. The empty file gives
    // two lines, because the missing type does not stop the search for sections. XX99 is followed
    // by 12 blanks, which makes 16 characters.
    const std::vector<Case> cases = {
        {"gapInTheNumbers", cfg("A320", section(0, "A", "KLM") + section(1, "B", "KLM") + section(3, "C", "KLM")),
         {"cfg: " + path + " contains non-consecutive [fltsim.x] numbers at .x=3"}},
        {"headerWithoutNumber", cfg("A320", section(0, "A", "KLM") + "[fltsim.]\ntitle = \"B\"\n"),
         {"cfg: " + path + " contains a [fltsim.] section without a number"}},
        {"noFltsimSection", cfg("A320", "[fltsim]\ntitle = \"A\"\n"), {"nofltsim: " + path}},
        {"unknownType", cfg("XX99", section(0, "A", "KLM")), {"aircraft: XX99" + std::string(12, ' ') + " in " + path}},
        {"emptyFile", "",
         {"cfg: Line icao_type_designator= is missing in [General] section of " + path, "nofltsim: " + path}},
    };
    for (const Case& c : cases) {
        lf_clearScanLists();
        EXPECT_EQ(run(c.bytes), std::vector<std::string>{}) << c.name;
        EXPECT_EQ(reportLines(), c.reports) << c.name;
    }

    // A file that cannot be opened gives nothing and no report line.
    lf_clearScanLists();
    // The helper run() would write the file first, so the slot is set and checked by hand for a
    // file that must not exist.
    TaskThrottle::activeTasks = 1;
    EXPECT_TRUE(lf_searchLiveriesinFile(1, folders.root() / "missing" / "aircraft.cfg").empty());
    EXPECT_EQ(TaskThrottle::activeTasks.load(), 0);
    EXPECT_EQ(reportLines(), std::vector<std::string>{});
}

// These rules look only at the text of a path, so they need no fixture and no files on disk.
TEST(WalkRules, SkippedWordsAndLongPaths)
{
    // The word may stand anywhere in the path, not just as a whole folder name: here it has text
    // on both sides.
    for (const char* word : {"airport", "lvfr", "mkstudios", "simwings", "fsdreamteam", "navigraph", "flytampa",
                             "inibuilds", "_CVT_"})
        EXPECT_TRUE(lf_skipsSubfolders(std::string("/sim/Community/x-") + word + "-y")) << word;
    for (const char* path : {"/sim/Community/Airport-pack", "/sim/Community/_cvt_", "/sim/Community/LVFR"})
        EXPECT_FALSE(lf_skipsSubfolders(path)) << path << ": the words are matched in their case";
    EXPECT_FALSE(lf_skipsSubfolders(std::string(249, 'a')));
    // The limit lies between 249 and 250 characters, and a path of exactly 250 is already skipped.
    EXPECT_TRUE(lf_skipsSubfolders(std::string(250, 'a')));

    for (const char* name : {"aircraft.cfg", "AIRCRAFT.CFG", "Aircraft.Cfg"})
        EXPECT_TRUE(lf_isAircraftCfgName(fs::path("/p") / name)) << name;
    // The whole file name has to match apart from its case. Neither something added at an end nor
    // a shorter extension will do.
    for (const char* name : {"aircraft.cfg.bak", "aircraft_old.cfg", "aircraft.cf", "xaircraft.cfg", "aircraft"})
        EXPECT_FALSE(lf_isAircraftCfgName(fs::path("/p") / name)) << name;

    EXPECT_TRUE(lf_isIvaoCfg("/c/x/IVAO_MTL/SimObjects/Airplanes/IVAO_A320/aircraft.cfg"));
    EXPECT_TRUE(lf_isIvaoCfg("/c/ivao_x-csl/SimObjects/Airplanes/IVAO_A320/aircraft.cfg"));
    // The name of the set folder decides. IVAO_A320 further down the path does not make up for a
    // lower-case ivao_mtl.
    EXPECT_FALSE(lf_isIvaoCfg("/c/x/ivao_mtl/SimObjects/Airplanes/IVAO_A320/aircraft.cfg"));
}

// Builds a tree of real files, walks it, and reads the outcome from liveryList, to which the walk
// adds its records.
class FolderWalk : public WalkTest {
protected:
    fs::path livery() const { return folders.root() / "liveries"; }

    // An aircraft.cfg of an A320 with one section of KLM titled title.
    void put(const fs::path& cfgPath, const std::string& title)
    {
        writeBytes(cfgPath, cfg("A320", section(0, title, "KLM")));
    }

    // Keeps the order of liveryList. Tests of the order compare it directly, and others sort it
    // first, because a file system may list folders in any order.
    std::vector<std::string> titlesFound() const
    {
        std::vector<std::string> titles;
        for (const LiveryData& record : liveryList)
            titles.push_back(record.title);
        return titles;
    }
};

TEST_F(FolderWalk, OnlyAircraftCfgFilesStartTasks)
{
    put(livery() / "a" / "aircraft.cfg", "lower");
    put(livery() / "b" / "AIRCRAFT.CFG", "upper");
    put(livery() / "c" / "Aircraft.Cfg", "mixed");
    put(livery() / "d" / "aircraft.cfg.bak", "backup");
    put(livery() / "e" / "aircraft_old.cfg", "old");
    // The walk has to enter this folder rather than hand it to a task as a file, or the file
    // within it would be missed.
    fs::create_directories(livery() / "f" / "aircraft.cfg"); // a folder of that name
    put(livery() / "f" / "aircraft.cfg" / "aircraft.cfg", "inside");
    lf_searchLiveriesInFolder(3, livery());
    std::vector<std::string> titles = titlesFound();
    std::sort(titles.begin(), titles.end());
    EXPECT_EQ(titles, (std::vector<std::string>{"inside", "lower", "mixed", "upper"}));
    // The number given to the walk has to reach the records of all its tasks.
    for (const LiveryData& record : liveryList)
        EXPECT_EQ(record.folderNo, 3);
    EXPECT_EQ(TaskThrottle::activeTasks.load(), 0);
}

TEST_F(FolderWalk, AFolderWithASkippedWordIsNotEnteredButItsOwnFileIsRead)
{
    // The word airport is in the start folder's own path, so everything below it counts as skipped
    // too.
    const fs::path scenery = folders.root() / "airports" / "liveries";
    put(scenery / "aircraft.cfg", "own file");
    put(scenery / "sub" / "aircraft.cfg", "below it");
    lf_searchLiveriesInFolder(1, scenery);
    EXPECT_EQ(titlesFound(), std::vector<std::string>{"own file"});

    // A walk adds to the list, so the record of the first half has to go before the second is
    // compared.
    liveryList.clear();
    // The capital A keeps this folder from matching the word airport, so the walk goes into it.
    const fs::path capital = folders.root() / "Airport-traffic";
    put(capital / "sub" / "aircraft.cfg", "capital");
    // This file is not read, unlike that of the start folder above. A skipped folder met on the
    // way is not opened at all.
    put(capital / "pkg-navigraph" / "aircraft.cfg", "in a skipped folder");
    put(capital / "pkg-navigraph" / "sub" / "aircraft.cfg", "below a skipped folder");
    lf_searchLiveriesInFolder(1, capital);
    EXPECT_EQ(titlesFound(), std::vector<std::string>{"capital"}) << "a skipped folder met in the walk is not listed";
}

TEST_F(FolderWalk, AFolderPathOf250CharactersIsNotEntered)
{
    const std::string base = lf_scanPathText(livery()) + twk::testing::separator;
    // Keeps the subtractions below from wrapping round to a huge length, since sizes are unsigned.
    ASSERT_LT(base.size(), 200u);
    // Fills the path up to the wanted length: after a base of 60 characters the name gets 189
    // letters, and the skipped one 190.
    const fs::path entered = livery() / std::string(249 - base.size(), 'e');
    const fs::path skipped = livery() / std::string(250 - base.size(), 's');
    ASSERT_EQ(lf_scanPathText(entered).size(), 249u);
    ASSERT_EQ(lf_scanPathText(skipped).size(), 250u);
    // With its file name this path is well over 250 characters and is still read. The limit
    // applies to the folder.
    put(entered / "aircraft.cfg", "249");
    put(skipped / "aircraft.cfg", "250");
    lf_searchLiveriesInFolder(1, livery());
    EXPECT_EQ(titlesFound(), std::vector<std::string>{"249"});
}

TEST_F(FolderWalk, IvaoModelSetsGoToTheirOwnTask)
{
#ifdef _WIN32
    GTEST_SKIP() << "Windows' file names ignore case: IVAO_MTL and ivao_mtl are one folder there";
#endif
    // There is no type designator and no airline key, so the ordinary task could not make a record
    // of it. A record of type A320 shows that the IVAO task read the file.
    const std::string ivaoCfg = "[fltsim.0]\ntitle = \"A320 BAW Ivao\"\ntexture = \"BAW\"\n";
    for (const char* set : {"IVAO_MTL", "ivao_x-csl", "ivao_mtl"}) {
        const fs::path model = livery() / set / "SimObjects" / "Airplanes" / "IVAO_A320";
        fs::create_directories(model / "texture.BAW");
        writeBytes(model / "aircraft.cfg", ivaoCfg);
    }
    lf_searchLiveriesInFolder(1, livery());
    // Which of the two sets is met first depends on the file system, but both carry the same
    // title, so the result is the same.
    ASSERT_EQ(liveryList.size(), 1u) << "one IVAO set gives the record, the other repeats its title";
    EXPECT_EQ(text(liveryList.front()), "BAW|A320|A320 BAW Ivao||#1");
    const std::vector<std::string> reports = reportLines();
    // Only this line is counted, because the lower-case folder adds reports of its own.
    EXPECT_EQ(std::count_if(reports.begin(), reports.end(),
                            [](const std::string& line) { return line.find("title already exists") != std::string::npos; }),
              1)
        << ::testing::PrintToString(reports);
    // The lower-case folder goes to the ordinary task: no type designator.
    EXPECT_THAT(reports, ::testing::Contains(HasSubstr("ivao_mtl")));
}

TEST_F(FolderWalk, RecordsFollowTheWalkOrderWhicheverTaskEndsFirst)
{
    // Four slots suit the order given below. Task 3 can end first only while 0, 1 and 2 are
    // running beside it, so fewer slots would leave it waiting for ever.
    gf_resetTaskThrottle(4);
    for (int i = 0; i < 10; ++i)
        put(livery() / ("model" + std::to_string(i)) / "aircraft.cfg", "title " + std::to_string(i));
    std::vector<std::string> expected;
    // Takes the order from the file system instead of assuming it. The substr drops "model", so
    // model7 gives "title 7".
    for (const fs::path& cfgPath : walkOrder(livery()))
        expected.push_back("title " + cfgPath.parent_path().filename().string().substr(5));
    // The tasks end in blocks of four, the last of each block first.
    TaskOrder order({3, 2, 1, 0, 7, 6, 5, 4, 9, 8});
    // Has to be in place before the walk, since the tasks start during it.
    order.install();
    lf_searchLiveriesInFolder(1, livery());
    // The tasks end as 3, 2, 1, 0 and so on, yet the list has to follow the order in which their
    // files were met.
    EXPECT_EQ(titlesFound(), expected);
    EXPECT_EQ(order.endedCount(), 10u);
    EXPECT_LE(order.mostActive(), 4) << "the throttle holds";
    EXPECT_EQ(TaskThrottle::activeTasks.load(), 0);
}

// Two tasks are reading their files when the program is closed; the ten
// handed over behind them read nothing, and the walk ends with the two.
TEST_F(FolderWalk, TasksHandedOverBeforeAnExitReadNoFileAfterIt)
{
    // With two slots the ten other files cannot start while the first two tasks are held.
    gf_resetTaskThrottle(2);
    for (int i = 0; i < 12; ++i)
        put(livery() / ("model" + std::to_string(i)) / "aircraft.cfg", "title " + std::to_string(i));
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool released = false;
    // The hook runs in a task before it reads its file. It counts the task and holds it until
    // released is set. It refers to the locals above, which must therefore outlive the tasks;
    // joining the walk ensures that.
    lf_setScanTaskHooks({[&](std::size_t) {
                             std::unique_lock<std::mutex> lock(mutex);
                             ++started;
                             changed.notify_all();
                             // Waiting gives up the mutex, so the second task can get in and be
                             // counted. The condition is checked again after each wake-up, as a
                             // thread may wake without a call.
                             changed.wait(lock, [&] { return released; });
                         },
                         {}});
    // The walk returns only when its tasks have ended, and these are held by the hook. In this
    // thread it would block the test for good.
    std::thread walk([this] { lf_searchLiveriesInFolder(1, livery()); });
    bool bothReading = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        // The result is kept and checked after the join. An assertion that left the test here
        // would destroy a running std::thread, which ends the whole program.
        bothReading = changed.wait_for(lock, std::chrono::minutes(1), [&] { return started == 2; });
    }
    // Set while both tasks are still held, so no slot can become free before the exit is visible.
    exitInProgress = true;
    {
        const std::lock_guard<std::mutex> lock(mutex);
        // Changed under the mutex, so that a task cannot test the old value and then miss the call
        // that follows.
        released = true;
    }
    changed.notify_all();
    // From here on no task is running, and the lists can be read without a lock.
    walk.join();
    // The flag is shared by the whole program. Left set, it would keep the tasks of later tests
    // from reading their files.
    exitInProgress = false;
    EXPECT_TRUE(bothReading);
    {
        const std::lock_guard<std::mutex> lock(mutex);
        EXPECT_EQ(started, 2) << "a task handed over before the exit read its file after it";
    }
    EXPECT_EQ(titlesFound().size(), 2u) << "the two files read give their liveries";
    EXPECT_EQ(TaskThrottle::activeTasks.load(), 0) << "every task gave its slot back";
}

TEST_F(FolderWalk, ATitleOfTwoFilesBelongsToTheFileMetFirst)
{
    // Leaves room for both tasks at once. With a single slot the second could never end before the
    // first.
    gf_resetTaskThrottle(8);
    put(livery() / "one" / "aircraft.cfg", "shared");
    put(livery() / "two" / "aircraft.cfg", "shared");
    const std::vector<fs::path> files = walkOrder(livery());
    ASSERT_EQ(files.size(), 2u);
    // In the second round the task of the later file ends first. The same record and the same
    // report are expected, so the walk order settles who gets a title.
    for (const std::vector<std::size_t>& ending : {std::vector<std::size_t>{0, 1}, {1, 0}}) {
        // The title taken in the first round would otherwise be refused for both files in the
        // second.
        lf_clearScanLists();
        liveryList.clear();
        TaskOrder order(ending);
        order.install();
        lf_searchLiveriesInFolder(1, livery());
        ASSERT_EQ(liveryList.size(), 1u);
        EXPECT_EQ(text(liveryList.front()), "KLM|A320|shared||#1");
        EXPECT_EQ(reportLines(), std::vector<std::string>{"section: " + lf_scanPathText(files[1].parent_path()) +
                                                          " [fltsim.0] title \"shared\" already exists"})
            << "the second file met is refused, even when its task ends first";
        EXPECT_EQ(scannedTitles, std::unordered_set<std::string>{"shared"});
    }
}

TEST_F(FolderWalk, ATitleSeenInAnEarlierFileIsRefusedOncePerAirlineCode)
{
    put(livery() / "one" / "aircraft.cfg", "shared");
    put(livery() / "two" / "aircraft.cfg", "shared");
    const std::vector<fs::path> files = walkOrder(livery());
    ASSERT_EQ(files.size(), 2u);
    // Both files have to exist before walkOrder can tell which is met second. That one is then
    // rewritten with three airline codes.
    writeBytes(files[1], cfg("A320", section(0, "shared", "BAW,DLH,KLM")));
    lf_searchLiveriesInFolder(1, livery());
    ASSERT_EQ(liveryList.size(), 1u);
    const std::string line =
        "section: " + lf_scanPathText(files[1].parent_path()) + " [fltsim.0] title \"shared\" already exists";
    // The round brackets matter: they ask for three copies of the line, one for each of BAW, DLH
    // and KLM.
    EXPECT_EQ(reportLines(), std::vector<std::string>(3, line));
}

TEST_F(FolderWalk, ATaskThatThrowsCostsOnlyItsOwnRecords)
{
    gf_resetTaskThrottle(2);
    struct Case {
        const char* name;
        fs::path cfgPath;
        std::string bytes;
        std::string taskLine; // "" when the task's own line is not looked at
    };
    // Named here because both the file and the expected log line need the same path.
    const fs::path shortCfg = livery() / "b" / "aircraft.cfg";
    // Either file would end its task by an exception: the first by a texture name of 300
    // characters, the second by "..", which is shorter than the three characters required. The
    // second also has a complete KLM section, whose record is lost with the task.
    const std::vector<Case> cases = {
        // A texture name the file system refuses ends the IVAO task.
        {"ivaoTexture", livery() / "b" / "IVAO_MTL" / "SimObjects" / "Airplanes" / "IVAO_A320" / "aircraft.cfg",
         "[fltsim.0]\ntitle = \"A320 KLM x\"\ntexture = \"" + std::string(300, 'x') + "\"\n", ""},
        // A base_container too short to name a folder ends the reading of its file.
        {"shortBaseContainer", shortCfg,
         "[VARIATION]\nbase_container = \"..\"\nbase_container = \"..\\Asobo_A320_NEO\"\n\n" +
             section(0, "short", "KLM"),
         "exception in lf_searchLiveriesinFile " + lf_scanPathText(shortCfg) +
             ": base_container value \"..\" is shorter than 3 characters\n"},
    };
    for (const Case& c : cases) {
#ifdef _WIN32
        // On Windows a name longer than the file system allows is only not found.
        if (std::string_view(c.name) == "ivaoTexture")
            continue;
#endif
        // Removes the tree of the previous case, whose faulty file would otherwise throw again in
        // this one.
        fs::remove_all(livery());
        liveryList.clear();
        lf_clearScanLists();
        put(livery() / "a" / "aircraft.cfg", "before");
        writeBytes(c.cfgPath, c.bytes);
        put(livery() / "c" / "aircraft.cfg", "after");
        // Drops what has been logged so far, so that the checks below see the lines of this walk
        // alone.
        takeLog();
        lf_searchLiveriesInFolder(1, livery());
        std::vector<std::string> titles = titlesFound();
        std::sort(titles.begin(), titles.end());
        EXPECT_EQ(titles, (std::vector<std::string>{"after", "before"})) << c.name;
        const std::string log = takeLog();
        // The exception may be met while the walk is still handing out tasks or when it collects
        // the last ones, so either wording will do.
        EXPECT_THAT(log, ::testing::AnyOf(HasSubstr("===> liveries search aborted, futs inner, "),
                                          HasSubstr("===> liveries search aborted, futs outer, ")))
            << c.name;
        // An empty text is found in any log, so a case without a line of its own passes here.
        EXPECT_THAT(log, HasSubstr(c.taskLine)) << c.name;
        EXPECT_EQ(reportLines(), std::vector<std::string>{}) << c.name;
        // A task has to give back its slot on the way out of an exception too, or later tasks
        // would wait for it.
        EXPECT_EQ(TaskThrottle::activeTasks.load(), 0) << c.name;
    }
}

TEST_F(FolderWalk, AFolderTheWalkCannotOpenIsLoggedNotRaised)
{
    put(folders.root() / "file" / "aircraft.cfg", "a file");
    // Two ways for the opening to fail: a path that does not exist, and one that names a file
    // instead of a folder.
    for (const fs::path& folder : {folders.root() / "missing", folders.root() / "file" / "aircraft.cfg"}) {
        takeLog();
        EXPECT_NO_THROW(lf_searchLiveriesInFolder(1, folder));
        EXPECT_THAT(takeLog(), HasSubstr("===> liveries search in folder " + lf_scanPathText(folder) +
                                         " aborted because of iterator problem: "));
        EXPECT_TRUE(liveryList.empty());
    }
}

TEST_F(FolderWalk, AnUnreadableFolderIsLeftOutAndTheWalkGoesOn)
{
#ifdef _WIN32
    GTEST_SKIP() << "a folder's POSIX permissions do not exist on Windows";
#endif
    gf_resetTaskThrottle(2);
    // Maps each file to its title, so that the expected list can be put together in the order of
    // the walk.
    std::map<fs::path, std::string> titles;
    const auto add = [&](const fs::path& folder, const std::string& title) {
        put(folder / "aircraft.cfg", title);
        titles[folder / "aircraft.cfg"] = title;
    };
    for (int i = 0; i < 9; ++i)
        add(livery() / ("m" + std::to_string(i)), "t" + std::to_string(i));
    // One at the top, one deeper beside a readable folder.
    const std::vector<fs::path> locked = {livery() / "locked", livery() / "m4" / "locked"};
    // These folders get valid files too, so that their titles can be missing only because the
    // folders cannot be opened.
    for (const fs::path& folder : locked)
        add(folder, "locked " + folder.parent_path().filename().string());
    add(livery() / "m4" / "open", "open");
    std::vector<std::string> expected;
    // Has to run before the permissions are taken away, because walkOrder needs to read the same
    // folders.
    for (const fs::path& cfgPath : walkOrder(livery()))
        if (std::find(locked.begin(), locked.end(), cfgPath.parent_path()) == locked.end())
            expected.push_back(titles.at(cfgPath));
    ASSERT_EQ(expected.size(), 10u);

    // Gives the permissions back even when an assertion leaves the test early. Otherwise the
    // locked folders would remain and could not be cleared away.
    struct Unlock {
        const std::vector<fs::path>& folders;
        ~Unlock()
        {
            for (const fs::path& folder : folders)
                fs::permissions(folder, fs::perms::owner_all);
        }
    } unlock{locked};
    for (const fs::path& folder : locked)
        fs::permissions(folder, fs::perms::none);
    takeLog();
    {
#ifdef __linux__
        // On Linux a root process may open a folder whatever its permission bits say, so the hold
        // makes them count. The inner block limits it to the walk.
        const twk::testing::PermissionBitsHold hold;
        ASSERT_TRUE(hold.held());
#endif
        lf_searchLiveriesInFolder(1, livery());
    }
    // Nine numbered files and the one beside the deeper locked folder, still in the order of the
    // walk.
    EXPECT_EQ(titlesFound(), expected);
    const std::string log = takeLog();
    for (const fs::path& folder : locked)
        EXPECT_THAT(log, HasSubstr("===> liveries search in folder " + lf_scanPathText(folder) +
                                   " aborted because of iterator problem: "));
    // The failure must be logged for the locked folders themselves and not for the start folder,
    // which would mean that the whole walk had ended.
    EXPECT_THAT(log, Not(HasSubstr("liveries search in folder " + lf_scanPathText(livery()) + " aborted")));
    EXPECT_EQ(TaskThrottle::activeTasks.load(), 0);
}

} // namespace
} // namespace twk::testing
