// The add-on airport scan: which paths and files the folder walk gives a
// task, the task throttle's limit, a scan log in launch order whatever order
// the tasks end in, the failures of tasks as the log words them, the folders
// of the simulator, the scan log file, the result, and the copies for
// offline learning.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "airportfiles_fixture.h"
#include "airports/addonfiles.h"
#include "airports/airportscan.h"
#include "airports/scanlog.h"
#include "bglwriter.h"
#include "foundation/catalogue.h"
#include "foundation/random.h"
#include "foundation/runstate.h"
#include "support/permissionbits.h"
#include "support/testing.h"

namespace twk {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::AirportFilesTest;
using testing::readTextFile;

// Amsterdam Heliport (EHHA) as OurAirports places it.
constexpr double ehhaLat = 52.414625;
constexpr double ehhaLon = 4.804802;

// The description that bglwriter::build turns into bytes: one airport section, one subsection, one
// airport record and one helipad in it. The helipad lies at EHHA's coordinates whatever code is
// passed, so each file made this way is well formed and gives its airport one stand.
json lf_airportBgl(const std::string& code)
{
    const json helipad = {{"kind", "helipad"}, {"latitude", ehhaLat}, {"longitude", ehhaLon}, {"size", 20.0}};
    const json airport = {{"kind", "airport"}, {"ident", code}, {"records", json::array({helipad})}};
    return {{"sections", json::array({{{"type", "airport"},
                                       {"subsections", json::array({{{"records", json::array({airport})}}})}}})}};
}

// Scenery objects only (section type 0x25): no airport section.
json lf_objectsBgl()
{
    const json record = {{"kind", 12}, {"words", json::array({1, 2, 3})}};
    return {{"sections", json::array({{{"type", 0x25},
                                       {"subsections", json::array({{{"records", json::array({record})}}})}}})}};
}

// An airport section whose subsection table lies beyond the end of the file.
json lf_brokenBgl()
{
    json description = lf_airportBgl("EHHA");
    // Only the offset in the section's entry is changed. The entry itself still names an airport
    // section, so the folder walk gives the file a task, and the failure comes when that task
    // follows the offset.
    description["sections"][0]["subsectionTableOffset"] = 100000;
    return description;
}

// The scan log, the throttle, the exit flag, the counters and the simulator settings are globals
// of the process. SetUp saves them or puts them at known values, and TearDown puts them back, so
// that no test sees what another one left. A test that changes a further global has to add it to
// both.
class AirportScanTest : public AirportFilesTest {
protected:
    void SetUp() override
    {
        // The base class goes first here and last in TearDown, so what this class sets up is
        // undone while the base's own set-up still stands.
        AirportFilesTest::SetUp();
        gf_clearScanLog();
        gf_resetTaskThrottle(4);
        // The count runs over the whole process, so it is saved and restored rather than zeroed. A
        // test that needs a certain count sets it itself.
        savedMade_ = airportFilesMade.load();
        savedMsfs2020_ = MSFS_2020.value.load();
        savedPath2020_ = MSFS_INSTALL_PATH.value.get();
        savedPath2024_ = MSFS_2024_INSTALL_PATH.value.get();
        offlineCopies = 0;
        community = folders.root() / "sim" / "Community";
        fs::create_directories(community);
        fs::create_directories(infoReportFolder);
        fs::create_directories(myThirdpartyFolder);
    }

    void TearDown() override
    {
        // The hooks capture this fixture or the locals of a test by reference, so they go before
        // anything else. A scan in a later test would otherwise call into objects that no longer
        // exist.
        lf_setAirportScanTaskHooks({});
        // Left true by a test of the exit, the flag would keep the scans of later tests from
        // starting their tasks.
        exitInProgress = false;
        airportFilesMade = savedMade_;
        MSFS_2020.value = savedMsfs2020_;
        MSFS_INSTALL_PATH.value = savedPath2020_;
        MSFS_2024_INSTALL_PATH.value = savedPath2024_;
        offlineCopies = 0;
        gf_clearScanLog();
        gf_resetTaskThrottle();
        AirportFilesTest::TearDown();
    }

    static fs::path writeBgl(const fs::path& path, const json& description)
    {
        writeFile(path, bglwriter::build(description).bytes);
        return path;
    }

    // The files that got a task, in launch order, through the hooks.
    void recordTasks()
    {
        // Runs in the task's own thread and gets the task's place in the launch order. Storing
        // under that index makes the order of the map the launch order, whichever thread takes the
        // lock first. The second hook, for the end of a task, stays empty.
        lf_setAirportScanTaskHooks({[this](std::size_t index, const fs::path& file) {
                                        const std::lock_guard lock(mutex_);
                                        launched_[index] = file;
                                    },
                                    {}});
    }

    std::vector<fs::path> launched()
    {
        // The copy is made under the lock that the hook takes. A std::map yields its keys in
        // rising order, so the files come out as they were launched; a task whose start hook did
        // not run is missing.
        const std::lock_guard lock(mutex_);
        std::vector<fs::path> files;
        for (const auto& [index, file] : launched_)
            files.push_back(file);
        return files;
    }

    // A directory iterator yields its entries in no specified order, so tests that care which
    // files got a task compare sets instead of sequences.
    static std::set<fs::path> asSet(const std::vector<fs::path>& paths) { return {paths.begin(), paths.end()}; }

    fs::path community;

private:
    std::mutex mutex_;
    std::map<std::size_t, fs::path> launched_;
    int savedMade_ = 0;
    bool savedMsfs2020_ = true;
    std::string savedPath2020_;
    std::string savedPath2024_;
};

TEST_F(AirportScanTest, ExcludedPathsAndBglNames)
{
    struct Case {
        std::string path;
        bool excluded;
    };
    // SimObjects appears in an excluded and in an accepted path below, so with capitals that
    // folder does not decide: what excludes the asobo-aircraft-c152 path lies before it. The
    // lower-case simobjects does exclude.
    const Case cases[] = {
        {"/sim/Community/someone-ehha-amsterdam-heliport/scenery/EHHA.bgl", false},
        {"/sim/Official/OneStore/fs-base-genericairports/scenery/0201/APX47150.bgl", true},
        {"/sim/Official/OneStore/asobo-aircraft-c152/SimObjects/Airplanes/x.bgl", true},
        {"/sim/Official/OneStore/microsoft-bushtrip-balkans/scenery/x.bgl", true},
        {"/sim/Official/OneStore/microsoft-discovery-flights/scenery/x.bgl", true},
        {"/sim/Official/OneStore/asobo-tutorials-landing/scenery/x.bgl", true},
        {"/sim/Official/OneStore/microsoft-point-of-interest-nl/scenery/x.bgl", true},
        {"/sim/Community/aig-aitraffic-oci-b738/x.bgl", true},
        {"/sim/Community/fsltl-traffic-base/x.bgl", true},
        {"/sim/Community/fsltl-traffic-injector/x.bgl", true},
        {"/sim/Community/justflight-aicraft-traffic/x.bgl", true},
        {"/sim/Community/fsdreamteam-gsx-pro/x.bgl", true},
        {"/sim/Community/gsx-world-content/x.bgl", true},
        {"/sim/Community/landingchallenge-eham/x.bgl", true},
        {"/sim/Community/pkg/simobjects/x.bgl", true},
        {"/sim/Community/pkg/vcockpits/x.bgl", true},
        // The words count with their letter case.
        {"/sim/Community/pkg/SimObjects/Airplanes/x.bgl", false},
        {"/sim/Community/Aircraft-Hangar/scenery/x.bgl", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lf_isExcludedPath(c.path), c.excluded) << c.path;
    // The slash counts as well: 1 + 248 gives 249 characters, the longest path accepted, and 1 +
    // 249 gives 250, the shortest one refused for its length.
    EXPECT_FALSE(lf_isExcludedPath("/" + std::string(248, 'x')));
    EXPECT_TRUE(lf_isExcludedPath("/" + std::string(249, 'x')));

    // Two spellings count, all capitals or all small letters, each with its dot. Mixed case, a
    // missing dot or a trailing blank is refused.
    for (const char* extension : {".BGL", ".bgl"})
        EXPECT_TRUE(lf_isBglFile(extension)) << extension;
    for (const char* extension : {".Bgl", ".bGL", "bgl", ".bgl ", ".bglx", ".cgl", ""})
        EXPECT_FALSE(lf_isBglFile(extension)) << extension;

    // These rules look at paths that the walk would otherwise read. Letter case counts here too,
    // so Statics.bgl passes where the folder statics does not, and a folder named heliports passes
    // where the file nl_heliports.bgl does not.
    EXPECT_TRUE(lf_isSkippedBglPath("/sim/Community/pkg/scenery/statics/EHAM.bgl"));
    EXPECT_TRUE(lf_isSkippedBglPath("/sim/Community/pkg/AFCAD Updates/EHAM.bgl"));
    EXPECT_TRUE(lf_isSkippedBglPath("/sim/Community/pkg/scenery/nl_heliports.bgl"));
    EXPECT_FALSE(lf_isSkippedBglPath("/sim/Community/pkg/scenery/Statics.bgl"));
    EXPECT_FALSE(lf_isSkippedBglPath("/sim/Community/pkg/scenery/heliports/EHHA.bgl"));
}

TEST_F(AirportScanTest, OnlyBglFilesWithAnAirportSectionOutsideTheExcludedFoldersGetATask)
{
    const fs::path package = community / "someone-ehha-amsterdam-heliport";
    const fs::path scenery = package / "scenery";
    const fs::path read1 = writeBgl(scenery / "EHHA.bgl", lf_airportBgl("EHHA"));
    const fs::path read2 = writeBgl(scenery / "objects" / "EHHA-extra.BGL", lf_airportBgl("EHHA"));
    writeBgl(scenery / "EHHA-other.Bgl", lf_airportBgl("EHHA"));
    writeBgl(scenery / "objects.bgl", lf_objectsBgl());
    writeBgl(scenery / "statics" / "EHHA.bgl", lf_airportBgl("EHHA"));
    writeBgl(scenery / "AFCAD Updates" / "EHHA.bgl", lf_airportBgl("EHHA"));
    writeBgl(scenery / "nl_heliports.bgl", lf_airportBgl("EHHA"));
    writeBgl(community / "someone-aircraft-ec135" / "scenery" / "EHHA.bgl", lf_airportBgl("EHHA"));
    writeBgl(community / "fsltl-traffic-base" / "EHHA.bgl", lf_airportBgl("EHHA"));
    writeFile(scenery / "README.txt", "scenery");
    // A folder with the name of a BGL file: the walk must look at what an entry is, not just at
    // how its name ends.
    fs::create_directories(scenery / "folder.bgl");

    // A file whose path has 249 characters is read, one of 250 is not, and
    // no folder of 250 or more is descended into.
    const std::string base = (package / "deep").string() + twk::testing::separator;
    // Fills one folder name with as many letters as the whole path needs to reach the length. For
    // 249 that is 249 - base - 5 - 1 letters, and base, letters, separator and the five characters
    // of x.bgl add up to 249 again. The sizes are unsigned, so the base must be shorter than
    // length - 6 or the subtraction wraps.
    const auto deepFile = [&](std::size_t length) {
        const std::string name = "x.bgl";
        std::string folder = base;
        folder.append(length - base.size() - name.size() - 1, 'd');
        return fs::path(folder + twk::testing::separator + name);
    };
    const fs::path read3 = writeBgl(deepFile(249), lf_airportBgl("EHHA"));
    // Checks the helper itself. If the path came out at another length, the files on both sides of
    // the limit would prove nothing.
    ASSERT_EQ(read3.native().size(), 249u);
    writeBgl(deepFile(250), lf_airportBgl("EHHA"));
    // The folder of e's has a path of 245 characters and is still entered. With the separator and
    // "inside" the next one has 245 + 7 = 252, so it is not, and its file never comes up.
    writeBgl(fs::path(base + std::string(245 - base.size(), 'e')) / "inside" / "x.bgl", lf_airportBgl("EHHA"));

    recordTasks();
    lf_scanFolder(community);
    // objects.bgl passes the tests of path and extension and is left out for want of an airport
    // section; the other files missing here fail by name, folder or length.
    EXPECT_EQ(asSet(launched()), (std::set<fs::path>{read1, read2, read3}));
    EXPECT_EQ(gf_scanLogLines().front(), "Scanning for addon airports in " + community.string());
}

TEST_F(AirportScanTest, TheScanLogFollowsTheLaunchOrderWhateverOrderTheTasksEndIn)
{
    // Twelve airport packages, every third one with a file that breaks,
    // all read at once.
    constexpr std::size_t files = 12;
    for (std::size_t i = 0; i < files; ++i) {
        const fs::path file = community / ("someone-package-" + std::to_string(i)) / "scenery" / "airport.bgl";
        // The remainder is 1 for the packages 1, 4, 7 and 10, so four files break and eight are
        // read. These numbers are not launch indexes, since the walk may visit the packages in
        // another order.
        writeBgl(file, i % 3 == 1 ? lf_brokenBgl() : lf_airportBgl("EHHA"));
    }
    // Each task needs a slot at the same time. In the backward run the first task waits for the
    // other eleven, so with fewer slots the last ones could not start and the scan would never
    // end.
    gf_resetTaskThrottle(static_cast<unsigned>(files));

    // Each task waits until the tasks before it (forwards) or after it
    // (backwards) have ended.
    const auto scanEndingIn = [&](bool forwards, std::vector<std::size_t>& endOrder) {
        // Shared by both hooks and alive for as long as the scan runs, which is why the hooks are
        // taken away again before this lambda returns.
        std::mutex mutex;
        std::condition_variable changed;
        std::vector<bool> ended(files, false);
        lf_setAirportScanTaskHooks(
            {[&](std::size_t index, const fs::path& file) {
                 gf_scanLog("task " + std::to_string(index) + " " + file.string());
                 std::unique_lock lock(mutex);
                 changed.wait(lock, [&] {
                     // The range is [0, index) forwards and [index + 1, 12) backwards: task 3
                     // waits for 0 to 2, or for 4 to 11. For task 0 forwards and task 11 backwards
                     // the range is empty and all_of is true at once, which starts the chain.
                     const auto first = ended.begin() + static_cast<std::ptrdiff_t>(forwards ? 0 : index + 1);
                     const auto last = forwards ? ended.begin() + static_cast<std::ptrdiff_t>(index) : ended.end();
                     return std::all_of(first, last, [](bool e) { return e; });
                 });
             },
             [&](std::size_t index, const fs::path&) {
                 {
                     // The flag and the end order change under one lock, so endOrder matches the
                     // order in which the waiting tasks are let go. This hook has to run for the
                     // files that break as well, or the tasks behind them would wait for ever.
                     const std::lock_guard lock(mutex);
                     ended[index] = true;
                     endOrder.push_back(index);
                 }
                 changed.notify_all();
             }});
        // Each run returns its own lines only, so the two logs can be compared as a whole.
        gf_clearScanLog();
        lf_scanFolder(community);
        lf_setAirportScanTaskHooks({});
        return gf_scanLogLines();
    };
    std::vector<std::size_t> forwardEnds;
    std::vector<std::size_t> backwardEnds;
    const std::vector<std::string> forwards = scanEndingIn(true, forwardEnds);
    const std::vector<std::string> backwards = scanEndingIn(false, backwardEnds);

    std::vector<std::size_t> inOrder(files);
    for (std::size_t i = 0; i < files; ++i)
        inOrder[i] = i;
    EXPECT_EQ(forwardEnds, inOrder);
    std::reverse(inOrder.begin(), inOrder.end());
    EXPECT_EQ(backwardEnds, inOrder);

    // Equal line for line, although the tasks ended in opposite orders. The task lines hold index
    // and path, so this also relies on the walk visiting the unchanged folders in the same order
    // twice.
    EXPECT_EQ(backwards, forwards);
    const auto count = [](const std::vector<std::string>& lines, const std::string& part) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(part) != std::string::npos; });
    };
    // Twelve results are too few to make the walker take any during the walk, so the four failures
    // are logged by the outer handler, after it.
    EXPECT_EQ(count(backwards, "task "), 12);
    EXPECT_EQ(count(backwards, "!? Exception in lf_toParkingPositions"), 4);
    EXPECT_EQ(count(backwards, "futs outer error"), 4);
    EXPECT_EQ(count(backwards, "Generated EHHA.xml"), 8);
    // Each task's lines stand together, in launch order, its own line first.
    std::size_t next = 0;
    for (const std::string& line : backwards) {
        // rfind with position 0 can match at the start of the line only, so this tests for a
        // prefix.
        if (line.rfind("task ", 0) == 0) {
            EXPECT_EQ(line.rfind("task " + std::to_string(next) + " ", 0), 0u) << line;
            ++next;
        }
    }
}

TEST_F(AirportScanTest, TaskFailuresAreLoggedWithTheirFileAndTheWalkGoesOn)
{
    // One task at a time: 64 results may wait to be taken. The 65th file
    // makes the walker take the oldest ones, while the walk is at that file,
    // until 32 wait; the rest are taken when the walk is done.
    constexpr std::size_t files = 70;
    for (std::size_t i = 0; i < files; ++i)
        writeBgl(community / ("someone-" + std::to_string(i)) / "scenery" / "airport.bgl", lf_brokenBgl());
    // With one slot the tasks run one after the other, and the number of results that may wait is
    // small enough for 70 files to exceed it.
    gf_resetTaskThrottle(1);
    recordTasks();
    lf_scanFolder(community);
    const std::vector<fs::path> order = launched();
    ASSERT_EQ(order.size(), files);

    const std::vector<std::string> lines = gf_scanLogLines();
    // One heading and two lines per file, 141 in all: the exception as the task logs it, then the
    // failure as the walker logs it when it takes the result. File i has them at 1 + 2i and 2 +
    // 2i.
    ASSERT_EQ(lines.size(), 1 + 2 * files);
    for (std::size_t i = 0; i < files; ++i) {
        EXPECT_EQ(lines[1 + 2 * i], "===> !? Exception in lf_toParkingPositions: " + order[i].string());
        const std::string& failure = lines[2 + 2 * i];
        // From 65 waiting results down to 32 makes 33 taken early. The message gives the number
        // waiting before each is taken, 65 - i, so 65 for the first and 33 for i = 32, and then
        // the file the walk was at, order[64]. The other 37 come after the walk, with the outer
        // message.
        if (i < 33) {
            // Taken at the 65th file, with 65 down to 33 results waiting.
            EXPECT_EQ(failure.rfind("===>  airports search aborted, futs inner, \n", 0), 0u) << failure;
            EXPECT_NE(failure.find("beyond the end of the file\n" + std::to_string(65 - i) + "\n" + order[64].string()),
                      std::string::npos)
                << failure;
        } else {
            EXPECT_EQ(failure.rfind("===>  airports search in " + community.string() + " aborted, futs outer error: ", 0),
                      0u)
                << failure;
            EXPECT_NE(failure.find("beyond the end of the file"), std::string::npos) << failure;
        }
    }
    EXPECT_EQ(TaskThrottle::activeTasks.load(), 0) << "every task gave its slot back";
}

TEST_F(AirportScanTest, NoMoreTasksRunAtOnceThanTheThrottleAllows)
{
    for (int i = 0; i < 16; ++i)
        writeBgl(community / ("someone-" + std::to_string(i)) / "scenery" / "airport.bgl", lf_airportBgl("EHHA"));
    gf_resetTaskThrottle(3);
    std::atomic<int> running{0};
    std::atomic<int> most{0};
    std::atomic<int> mostActive{0};
    std::atomic<int> count{0};
    lf_setAirportScanTaskHooks({[&](std::size_t, const fs::path&) {
                                    // The test's own count of tasks between the two hooks, kept
                                    // apart from the throttle's counter so that one checks the
                                    // other.
                                    const int now = ++running;
                                    int seen = most.load();
                                    // Raises the maximum without a lock. When another thread was
                                    // faster, compare_exchange_weak loads its value into seen, and
                                    // the loop ends as soon as the stored maximum is at least as
                                    // large as now.
                                    while (now > seen && !most.compare_exchange_weak(seen, now)) {
                                    }
                                    const int active = TaskThrottle::activeTasks.load();
                                    seen = mostActive.load();
                                    while (active > seen && !mostActive.compare_exchange_weak(seen, active)) {
                                    }
                                    ++count;
                                },
                                [&](std::size_t, const fs::path&) { --running; }});
    lf_scanFolder(community);
    EXPECT_EQ(count.load(), 16);
    // An upper bound, not an equality: how far the tasks overlap is up to the scheduler.
    EXPECT_LE(most.load(), 3);
    EXPECT_LE(mostActive.load(), 3);
    EXPECT_EQ(TaskThrottle::activeTasks.load(), 0);
}

TEST_F(AirportScanTest, AnExitStartsNoFurtherTask)
{
    writeBgl(community / "someone-a" / "scenery" / "airport.bgl", lf_airportBgl("EHHA"));
    // Set before the walk begins. The heading is still logged, but the file found gets no task;
    // TearDown clears the flag.
    exitInProgress = true;
    recordTasks();
    lf_scanFolder(community);
    EXPECT_TRUE(launched().empty());
    EXPECT_EQ(gf_scanLogLines(), (std::vector<std::string>{"Scanning for addon airports in " + community.string()}));
}

// Two tasks are reading their files when the program is closed; the ten
// handed over behind them read nothing, and the walk ends with the two.
TEST_F(AirportScanTest, TasksHandedOverBeforeAnExitReadNoFileAfterIt)
{
    for (int i = 0; i < 12; ++i)
        writeBgl(community / ("someone-" + std::to_string(i)) / "scenery" / "airport.bgl", lf_airportBgl("EHHA"));
    gf_resetTaskThrottle(2);
    std::mutex mutex;
    std::condition_variable changed;
    int started = 0;
    bool released = false;
    // Holds each task that gets as far as reading until the test releases it, and counts it. The
    // count therefore tells how many tasks went on to their files, not how many were handed over.
    lf_setAirportScanTaskHooks({[&](std::size_t, const fs::path&) {
                                    std::unique_lock lock(mutex);
                                    ++started;
                                    changed.notify_all();
                                    changed.wait(lock, [&] { return released; });
                                },
                                {}});
    // lf_scanFolder returns only when its tasks have ended, so it needs a thread of its own while
    // this one sets the exit flag.
    std::thread walk([this] { lf_scanFolder(community); });
    bool bothReading = false;
    {
        std::unique_lock lock(mutex);
        // The time limit turns a hang into a failure. The result is kept and checked after the
        // join, because leaving the test here would destroy a thread that can still be joined,
        // which ends the program.
        bothReading = changed.wait_for(lock, std::chrono::minutes(1), [&] { return started == 2; });
    }
    // The flag goes up before the two tasks are released. The other way round, a freed slot could
    // let a third task start before the exit.
    exitInProgress = true;
    {
        const std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    walk.join();
    EXPECT_TRUE(bothReading);
    const std::lock_guard lock(mutex);
    EXPECT_EQ(started, 2) << "a task handed over before the exit read its file after it";
    EXPECT_EQ(TaskThrottle::activeTasks.load(), 0) << "every task gave its slot back";
}

// A folder that cannot be opened is logged and passed over; the walk goes
// on with everything else. Every package holds one, so a walk that ended
// at the first would always miss a package.
TEST_F(AirportScanTest, AFolderThatCannotBeOpenedIsLoggedAndTheWalkGoesOn)
{
#ifdef _WIN32
    GTEST_SKIP() << "a folder's POSIX permissions do not exist on Windows";
#else
    std::set<fs::path> files;
    std::vector<fs::path> locked;
    for (int i = 0; i < 4; ++i) {
        const fs::path package = community / ("someone-package-" + std::to_string(i));
        files.insert(writeBgl(package / "scenery" / "airport.bgl", lf_airportBgl("EHHA")));
        locked.push_back(package / "locked");
        // The file has to be written before the permissions go, since afterwards nothing can be
        // created in the folder.
        writeBgl(locked.back() / "inside.bgl", lf_airportBgl("EHHA"));
        fs::permissions(locked.back(), fs::perms::none);
    }
    recordTasks();
    {
        const twk::testing::PermissionBitsHold hold;
        std::error_code ec;
        // Tries whether a folder without permissions is really refused, which a privileged user
        // does not meet. If it opens, the walk would find the inner files and the expectations
        // below would not apply.
        fs::directory_iterator probe(locked.front(), ec);
        if (!ec) {
            for (const fs::path& folder : locked)
                fs::permissions(folder, fs::perms::owner_all);
            GTEST_SKIP() << "a folder without permissions opens all the same here";
        }
        lf_scanFolder(community);
    }
    // The owner's rights come back before the checks, so that the folders can be emptied and
    // removed afterwards.
    for (const fs::path& folder : locked)
        fs::permissions(folder, fs::perms::owner_all);

    EXPECT_EQ(asSet(launched()), files);
    const std::vector<std::string> lines = gf_scanLogLines();
    for (const fs::path& folder : locked) {
        const std::string line = "===>  airports search in folder " + community.string() + " skipped "
            + folder.string() + ", cause: Permission denied";
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    for (const std::string& line : lines)
        EXPECT_EQ(line.find("iterator problem"), std::string::npos) << line;
#endif
}

TEST_F(AirportScanTest, AFolderThatIsMissingOrNoFolderIsSkippedWithAMessage)
{
    lf_scanFolderChecked("");
    const std::string missing = (folders.root() / "no-such-folder").string();
    lf_scanFolderChecked(missing);
    const fs::path file = folders.root() / "a-file.txt";
    writeFile(file, "text");
    lf_scanFolderChecked(file.string());
    // The messages about folders that are passed over go to the program's log; the scan log gets
    // no line, not even its heading.
    EXPECT_TRUE(gf_scanLogLines().empty());
    const std::string log = takeLog();
    EXPECT_NE(log.find(missing + " does not exist, skipped!"), std::string::npos) << log;
    EXPECT_NE(log.find(file.string() + " is not a folder name, skipped!"), std::string::npos) << log;
}

TEST_F(AirportScanTest, TheSimulatorFoldersFollowTheSimulator)
{
    const fs::path root2020 = folders.root() / "sim";
    const fs::path root2024 = folders.root() / "sim2024";
    for (const fs::path& folder :
         {root2020 / "Official", root2020 / "Community", root2024 / "Official2024", root2024 / "Community"})
        fs::create_directories(folder);
    MSFS_INSTALL_PATH.value = root2020.string();
    MSFS_2024_INSTALL_PATH.value = root2024.string();

    std::vector<std::string> folders2020 = {};
    MSFS_2020.value = true;
    // The list is both input and output: with true the scan adds the simulator's folders behind
    // those given, here Official before Community.
    gf_scanAirports(true, folders2020);
    EXPECT_EQ(folders2020, (std::vector<std::string>{(root2020 / "Official").string(), (root2020 / "Community").string()}));
    std::string scanLog2020 = readTextFile(airportsScanLogPath);
    EXPECT_EQ(scanLog2020, "Scanning for addon airports in " + (root2020 / "Official").string() + "\n"
                               + "Scanning for addon airports in " + (root2020 / "Community").string() + "\n");

    // MSFS 2024 walks its Community folder only; folders of the user's own
    // come first.
    const fs::path own = folders.root() / "MyAddons";
    fs::create_directories(own);
    std::vector<std::string> folders2024 = {own.string()};
    MSFS_2020.value = false;
    gf_scanAirports(true, folders2024);
    EXPECT_EQ(folders2024, (std::vector<std::string>{own.string(), (root2024 / "Community").string()}));
    // The file holds the lines of this scan alone, so each scan writes it anew instead of
    // appending.
    EXPECT_EQ(readTextFile(airportsScanLogPath), "Scanning for addon airports in " + own.string() + "\n"
                                                 + "Scanning for addon airports in " + (root2024 / "Community").string()
                                                 + "\n");

    // Without the simulator's folders only those given are walked.
    std::vector<std::string> given = {own.string()};
    gf_scanAirports(false, given);
    EXPECT_EQ(given, (std::vector<std::string>{own.string()}));
}

TEST_F(AirportScanTest, TheScanLogIsWrittenAndEmptiedAndTheResultCountsSinceProgramStart)
{
    // Old content must vanish even when the scan has no folder to walk and no line to write.
    writeFile(airportsScanLogPath, "a line of the scan before\n");
    std::vector<std::string> none;
    airportFilesMade = 0;
    EXPECT_FALSE(gf_scanAirports(false, none));
    EXPECT_EQ(readTextFile(airportsScanLogPath), "");
    EXPECT_TRUE(gf_scanLogLines().empty());
    std::string log = takeLog();
    EXPECT_NE(log.find(airportsScanLogPath.string() + " written"), std::string::npos) << log;
    EXPECT_EQ(log.find("Airports scan successful"), std::string::npos) << log;

    // A file made by an earlier scan of the process still counts.
    airportFilesMade = 1;
    // The folder is empty, so this scan makes nothing itself. The true result comes from the count
    // alone.
    std::vector<std::string> folders = {community.string()};
    EXPECT_TRUE(gf_scanAirports(false, folders));
    EXPECT_EQ(readTextFile(airportsScanLogPath), "Scanning for addon airports in " + community.string() + "\n");
    log = takeLog();
    EXPECT_NE(log.find("Airports scan successful"), std::string::npos) << log;
}

TEST_F(AirportScanTest, ThirdPartyCodesAreTheGeneratedFilesOfFourCharacters)
{
    // Three of these count: a name of exactly four characters and the extension xml in any letter
    // case. EHLE.xml.txt fails because its last extension is txt.
    for (const char* name : {"EHAM.xml", "EHAM.txt", "EH.xml", "EDDF.XML", "EHRD.Xml", "EHHAX.xml", "EHLE.xml.txt"})
        writeFile(myThirdpartyFolder / name, "<parameters />\n");
    // A folder is no parking file whatever its name, and the list does not go down into
    // subfolders.
    fs::create_directories(myThirdpartyFolder / "EHGG.xml");
    writeFile(myThirdpartyFolder / "sub" / "EHKD.xml", "<parameters />\n");
    std::vector<std::string> codes = gf_listThirdPartyAirportCodes();
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<std::string>{"EDDF", "EHAM", "EHRD"}));

    fs::remove_all(myThirdpartyFolder);
    EXPECT_TRUE(gf_listThirdPartyAirportCodes().empty());
}

// A parking file with the parameters given.
std::string lf_parkingFile(const std::string& parameters)
{
    // The parameters go in as they are, so they must be finished XML lines such as lf_parameter
    // makes. The list of parking positions stays empty.
    return "<?xml version=\"1.0\"?>\n<meta>\n\t<info name=\"author\" value=\"Tarnwick\" />\n"
           "\t<info name=\"version\" value=\"9.0.1\" />\n\t<info name=\"date\" value=\"Jan 1, 2026\" />\n</meta>\n"
           "<parameters>\n"
        + parameters + "</parameters>\n<parkpositions />\n";
}

std::string lf_parameter(const std::string& name, const std::string& value)
{
    return "\t<parameter name=\"" + name + "\" value=\"" + value + "\" />\n";
}

TEST_F(AirportScanTest, GeneratedFilesOfKnownOriginWithAQualityFactorAreCopiedForOfflineLearning)
{
    // Stock files: EHAM and EHRD with a quality factor, EHLE without.
    writeFile(archiveStockFolder / "EHAM.xml", lf_parkingFile(lf_parameter("Qf_real", "62")));
    writeFile(archiveStockFolder / "EHRD.xml", lf_parkingFile(lf_parameter("Qf_soft", "0")));
    writeFile(archiveStockFolder / "EHLE.xml", lf_parkingFile(lf_parameter("Qf_real", "-1")));
    const std::string eham = lf_parkingFile(lf_parameter("publisher", "FlyTampa"));
    writeFile(myThirdpartyFolder / "EHAM.xml", eham);
    writeFile(myThirdpartyFolder / "EHAM.txt", "airports\\archive\\thirdparty\\FlyTampa\\EHAM.xml\n");
    // Of unknown origin: a manufacturer too short to tell.
    writeFile(myThirdpartyFolder / "EHRD.xml",
              lf_parkingFile(lf_parameter("publisher", "unknown") + lf_parameter("manufacturer", "ABC")));
    writeFile(myThirdpartyFolder / "EHLE.xml", lf_parkingFile(lf_parameter("publisher", "Orbx")));
    // Left over from before: the scan has to clear the folder first, or EDDF would be mailed along
    // with the new copy.
    writeFile(toBeLearnedFolder / "EDDF.xml", "a copy of the scan before\n");

    std::vector<std::string> none;
    gf_scanAirports(false, none);
    // Of the three airports just EHAM meets both conditions. EHRD fails by its origin and EHLE by
    // the -1 in its stock file, and both generated files get no copy.
    EXPECT_EQ(readTextFile(toBeLearnedFolder / "EHAM.xml"), eham);
    EXPECT_FALSE(fs::exists(toBeLearnedFolder / "EDDF.xml"));
    EXPECT_FALSE(fs::exists(toBeLearnedFolder / "EHRD.xml"));
    EXPECT_FALSE(fs::exists(toBeLearnedFolder / "EHLE.xml"));
    EXPECT_EQ(std::distance(fs::directory_iterator(toBeLearnedFolder), fs::directory_iterator()), 1);
    // The link stays in use; the generated file beside it goes.
    EXPECT_FALSE(fs::exists(myThirdpartyFolder / "EHAM.xml"));
    EXPECT_TRUE(fs::exists(myThirdpartyFolder / "EHAM.txt"));
    EXPECT_TRUE(fs::exists(myThirdpartyFolder / "EHLE.xml"));
    EXPECT_EQ(offlineCopies.load(), 1);
    const std::string log = takeLog();
    EXPECT_NE(log.find("EHAM copied to " + (toBeLearnedFolder / "EHAM.xml").string()), std::string::npos) << log;
    EXPECT_NE(log.find("===> Zip the folder \"" + fs::absolute(toBeLearnedFolder).string() + "\" and mail the zip file to "
                       + std::string(offlineLearningAddress) + ", please!"),
              std::string::npos)
        << log;
    EXPECT_EQ(log.find("no off line learning needed"), std::string::npos) << log;
}

TEST_F(AirportScanTest, WithoutACopyTheOfflineFolderIsGone)
{
    // The stock file has a quality factor, so the unknown publisher alone keeps EHAM from being
    // copied.
    writeFile(archiveStockFolder / "EHAM.xml", lf_parkingFile(lf_parameter("Qf_real", "62")));
    writeFile(myThirdpartyFolder / "EHAM.xml", lf_parkingFile(lf_parameter("publisher", "unknown")));
    writeFile(toBeLearnedFolder / "EHAM.xml", "a copy of the scan before\n");
    std::vector<std::string> none;
    gf_scanAirports(false, none);
    EXPECT_FALSE(fs::exists(toBeLearnedFolder));
    EXPECT_TRUE(fs::exists(myThirdpartyFolder / "EHAM.xml"));
    EXPECT_EQ(offlineCopies.load(), 0);
    EXPECT_NE(takeLog().find("All your third party airports are done, no off line learning needed."),
              std::string::npos);

    // Nor without any generated file at all.
    fs::remove(myThirdpartyFolder / "EHAM.xml");
    // The scan above removed the folder, so it is made again to show that it also goes when no
    // generated file exists.
    fs::create_directories(toBeLearnedFolder);
    gf_scanAirports(false, none);
    EXPECT_FALSE(fs::exists(toBeLearnedFolder));
}

} // namespace
} // namespace twk
