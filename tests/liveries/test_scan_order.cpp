// A scan's result does not depend on the order in which its tasks end: a
// generated tree of traffic packages (tools/livery-tree), with titles that
// several files share, fixes, unknown codes and faulty files, scanned with
// the tasks ending in several orders, gives the same LiveriesScanned.xml and
// the same reports, byte for byte, as a scan of one file after the other.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <numeric>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "liveries/fixes.h"
#include "liveries/services.h"
#include "refdata/dbase.h"
#include "support/process.h"
#include "walk_fixture.h"

namespace twk::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ::testing::HasSubstr;

class ScanOrder : public WalkTest {
protected:
    void SetUp() override
    {
        WalkTest::SetUp();
        ASSERT_STRNE(TWK_PYTHON, "") << "the tree is made by a Python tool";
        tree = folders.root() / "Community";
        Process maker({TWK_PYTHON, std::string(TWK_SOURCE_DIR) + "/tools/livery-tree/make_tree.py", "--out",
                       tree.string(), "--files", "60", "--seed", "7", "--faults"},
                      {}, {}, folders.root() / "make_tree.out");
        const auto status = maker.wait(60s);
        ASSERT_TRUE(status.has_value() && *status == 0) << readBytes(folders.root() / "make_tree.out");
        readCodes();
    }

    // The codes the tree's packages use, as the reference data and the fixes.
    void readCodes()
    {
        knownTypes.clear();
        icaoAirlines.clear();
        modelFixes.clear();
        pvtFixes.clear();
        govFixes.clear();
        std::istringstream lines(readBytes(tree / "codes.txt"));
        for (std::string kind, code; lines >> kind >> code;) {
            if (kind == "type")
                knownTypes.insert(code);
            else if (kind == "airline")
                icaoAirlines.insert(code);
            else if (kind == "pvtfix")
                pvtFixes.insert(code);
            else if (kind == "modelfix") {
                std::string correct;
                lines >> correct;
                modelFixes[code] = correct;
            }
        }
        ASSERT_FALSE(knownTypes.empty());
    }

    // The scan's output files with at most maxTasks tasks at once, ending in
    // the order given (none: as they come).
    std::map<std::string, std::string> scan(int maxTasks, std::vector<std::size_t> ending = {})
    {
        gf_resetTaskThrottle(static_cast<unsigned>(maxTasks));
        TaskOrder order(std::move(ending));
        order.install();
        std::vector<std::string> scanned = {lf_scanPathText(tree)};
        EXPECT_TRUE(gf_scanOrReadLiveries(true, false, false, scanned));
        lastEnded = order.endedCount();
        EXPECT_EQ(TaskThrottle::activeTasks.load(), 0);
        return outputFiles();
    }

    fs::path tree;
    std::size_t lastEnded = 0;
};

TEST_F(ScanOrder, TheResultIsTheSameWhicheverOrderTheTasksEndIn)
{
    const std::map<std::string, std::string> oneByOne = scan(1);
    const std::size_t tasks = lastEnded;
    ASSERT_GT(tasks, 50u);

    // The tree makes the order matter: shared titles, fixes in several files.
    ASSERT_TRUE(oneByOne.contains("LiveriesScanned.xml"));
    for (const char* report : {"errors/Fixes.txt", "errors/InvalidAirlineCodes.txt", "errors/InvalidAircraftCodes.txt",
                               "errors/InvalidAircraftCfgFiles.txt", "errors/IncompleFltsimSections.txt",
                               "info/AircraftCfgWithNoFltsimSection.txt"})
        EXPECT_TRUE(oneByOne.contains(report)) << report;
    EXPECT_THAT(oneByOne.at("errors/IncompleFltsimSections.txt"), HasSubstr("already exists"));
    EXPECT_GE(std::count(oneByOne.at("errors/Fixes.txt").begin(), oneByOne.at("errors/Fixes.txt").end(), '\n'), 3);

    std::vector<std::size_t> launchOrder(tasks);
    std::iota(launchOrder.begin(), launchOrder.end(), 0);
    std::vector<std::size_t> reversed(launchOrder.rbegin(), launchOrder.rend());
    std::vector<std::size_t> shuffled = launchOrder;
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(42));
    std::vector<std::size_t> pairsSwapped = launchOrder;
    for (std::size_t i = 0; i + 1 < pairsSwapped.size(); i += 2)
        std::swap(pairsSwapped[i], pairsSwapped[i + 1]);

    const int all = static_cast<int>(tasks);
    EXPECT_EQ(scan(all, launchOrder), oneByOne) << "in launch order";
    EXPECT_EQ(lastEnded, tasks);
    EXPECT_EQ(scan(all, reversed), oneByOne) << "the last launched ending first";
    EXPECT_EQ(scan(all, shuffled), oneByOne) << "in a shuffled order";
    EXPECT_EQ(scan(2, pairsSwapped), oneByOne) << "two at a time, the second of each pair first";
    EXPECT_TRUE(liveryList.empty());
    EXPECT_TRUE(scannedTitles.empty());
}

} // namespace
} // namespace twk::testing
