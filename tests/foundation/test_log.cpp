// Log.txt: rotation, header, the line writers and writing from many threads.
#include "foundation/log.h"

#include "foundation/catalogue.h"
#include "foundation/exceptions.h"
#include "foundation/timeutil.h"
#include "support/filelimit.h"
#include "support/testing.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using namespace twk;

namespace {

// Files are read in text mode: the log's line ends are the system's (CR LF
// on Windows).
std::string readFile(const fs::path& path)
{
    // A missing file can't be told from an empty one here: both give an empty text. Tests that
    // care ask fs::exists.
    std::ifstream in(path);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::vector<std::string> readLines(const fs::path& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    // A line end at the end of the file doesn't add an empty last line, so the count equals the
    // number of lines written.
    while (std::getline(in, line))
        lines.push_back(line);
    return lines;
}

// Runs each case in its own working folder (Log.txt is relative) with the
// PC clock fixed at Mon Jan  8 14:03:27 2024.
class LogFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // A log still open from an earlier test would belong to that test's folder, so it is
        // closed before the working folder changes.
        gf_closeLog();
        previous = fs::current_path();
        folder = twk::testing::makeTempFolder("twk_log");
        ASSERT_FALSE(folder.empty());
        fs::current_path(folder);
        // The header carries the time of opening; with a fixed clock whole lines can be compared.
        gf_setClockSource([] { return std::int64_t{1704722607}; });
    }
    void TearDown() override
    {
        // The log is closed and the folder left before it is removed, because Windows deletes
        // neither an open file nor a process's current folder.
        gf_closeLog();
        gf_setClockSource({});
        fs::current_path(previous);
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }

    // The whole expected first line, version included, so a new version number has to be entered
    // here and in the 2024 header below.
    static constexpr const char* header = "Mon Jan  8 14:03:27 2024 (utc) Tarnwick version 9.0.1 for MSFS 2020";
    fs::path previous;
    fs::path folder;
};

} // namespace

TEST_F(LogFile, FirstRunCreatesLogWithTheHeaderAsItsOnlyLine)
{
    gf_openLog();
    EXPECT_TRUE(gf_logIsOpen());
    gf_closeLog();
    EXPECT_FALSE(gf_logIsOpen());
    // Comparing the complete contents also proves that closing adds no line of its own.
    EXPECT_EQ(readFile("Log.txt"), std::string(header) + "\n");
    EXPECT_FALSE(fs::exists("Log0.txt"));
    EXPECT_FALSE(fs::exists("Log00.txt"));
}

TEST_F(LogFile, HeaderNamesTheSimulatorOfTheSetting)
{
    MSFS_2020.value = false;
    gf_openLog();
    // The setting is a global that other tests read. It is needed only while gf_openLog writes the
    // header, so it is put back before anything is checked.
    MSFS_2020.value = MSFS_2020.defaultValue;
    gf_closeLog();
    EXPECT_EQ(readLines("Log.txt"),
              std::vector<std::string>{"Mon Jan  8 14:03:27 2024 (utc) Tarnwick version 9.0.1 for MSFS 2024"});
    EXPECT_TRUE(MSFS_2020.defaultValue);
}

TEST_F(LogFile, EachOpenKeepsThePreviousTwoRunsAsCopies)
{
    // Three runs are traced here. The second open copies the first log to Log0.txt; the third
    // moves that on to Log00.txt and puts the second log into Log0.txt.
    gf_openLog();
    gf_log("first run");
    gf_closeLog();
    const std::string first = readFile("Log.txt");

    gf_openLog();
    gf_log("second run");
    gf_closeLog();
    const std::string second = readFile("Log.txt");
    EXPECT_EQ(readFile("Log0.txt"), first);
    EXPECT_FALSE(fs::exists("Log00.txt"));

    gf_openLog();
    gf_closeLog();
    EXPECT_EQ(readFile("Log00.txt"), first);
    EXPECT_EQ(readFile("Log0.txt"), second);
    // The new log starts over with its header; nothing of the earlier runs is left in it.
    EXPECT_EQ(readFile("Log.txt"), std::string(header) + "\n");
}

// A death by SIGXFSZ, POSIX's signal of a file size limit: Linux only.
#ifndef _WIN32
TEST_F(LogFile, RotationCutShortKeepsTheOlderCopies)
{
    { std::ofstream("Log.txt") << std::string(4000, 'c'); }
    { std::ofstream("Log0.txt") << std::string(3000, 'b'); }
    { std::ofstream("Log00.txt") << "oldest"; }
    // The disk fills while the previous log is copied over Log00.txt.
    EXPECT_EXIT(
        {
            twk::testing::limitFileSize(1000, true);
            lf_rotateBackups("Log.txt");
            _exit(0);
        },
        ::testing::KilledBySignal(SIGXFSZ), "");
    // The rotation ran in the child process of the death test and its files are looked at here, in
    // the parent. Both logs are longer than the limit of 1000 bytes, so the first copy is cut off.
    // Log00.txt survives only if the copy is not written straight into it.
    EXPECT_EQ(readFile("Log00.txt"), "oldest");
    EXPECT_EQ(readFile("Log0.txt"), std::string(3000, 'b'));
    EXPECT_EQ(readFile("Log.txt"), std::string(4000, 'c'));
}
#endif

TEST_F(LogFile, RotationInsertsBeforeTheLastDotAndIgnoresNamesWithoutOne)
{
    { std::ofstream("a.b.txt") << "current"; }
    { std::ofstream("a.b0.txt") << "older"; }
    // The older copy has to move to a.b00.txt before the current file is copied over a.b0.txt, or
    // its contents would be lost.
    lf_rotateBackups("a.b.txt");
    EXPECT_EQ(readFile("a.b0.txt"), "current");
    EXPECT_EQ(readFile("a.b00.txt"), "older");
    // The current file is copied, not renamed, so it is still there after the rotation.
    EXPECT_EQ(readFile("a.b.txt"), "current");

    { std::ofstream("nodot") << "x"; }
    lf_rotateBackups("nodot");
    // Four files: a.b.txt, its two copies and nodot, which got no copy.
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 4);
}

TEST_F(LogFile, WritersProduceTheirLineKinds)
{
    gf_openLog();
    gf_log("plain view");
    gf_logLine(std::string("plain string"));
    gf_logWarning("careful");
    gf_logIndented("detail");
    // An empty text still gets its ten blanks, while gf_log below writes a truly empty line for
    // one.
    gf_logIndented("");
    lf_logFlush("flushed");
    gf_log("");
    // A line break inside the text is written as it stands, so one call gives two lines in the
    // file.
    gf_log("two\nlines");
    gf_closeLog();
    const std::vector<std::string> expected = {
        header, "plain view", "plain string", "===> careful", "          detail", "          ",
        "flushed", "", "two", "lines"};
    EXPECT_EQ(readLines("Log.txt"), expected);
}

TEST_F(LogFile, WarningsAndFlushedLinesReachTheFileAtOnce)
{
    gf_openLog();
    gf_logWarning("now");
    // Read while the log is still open: warnings and lf_logFlush don't leave their line in a
    // buffer, so it is on disk even if the program dies right after.
    EXPECT_EQ(readLines("Log.txt").back(), "===> now");
    lf_logFlush("also now");
    EXPECT_EQ(readLines("Log.txt").back(), "also now");
    gf_log("buffered");
    // A line of gf_log is only certain to be in the file after this call or after closing.
    gf_flushLog();
    EXPECT_EQ(readLines("Log.txt").back(), "buffered");
}

TEST_F(LogFile, LinesWhileClosedAreDroppedSilently)
{
    gf_log("before");
    gf_logWarning("before");
    // Writing doesn't open the log by itself, so not even an empty file appears.
    EXPECT_FALSE(fs::exists("Log.txt"));
    gf_openLog();
    gf_closeLog();
    gf_log("after");
    gf_logWarning("after");
    lf_logFlush("after");
    // Flushing without an open log must be harmless, like the writers above it.
    gf_flushLog();
    EXPECT_EQ(readLines("Log.txt"), std::vector<std::string>{header});
}

TEST_F(LogFile, OpenFailureThrowsSysError40AndWritesNothing)
{
#ifdef _WIN32
    GTEST_SKIP() << "symbolic links are for administrators on Windows (and missing under Wine)";
#endif
    // A link into a missing folder: nothing to back up, and nothing can be created.
    fs::create_symlink(folder / "missing" / "Log.txt", "Log.txt");
    try {
        gf_openLog();
        FAIL() << "no exception";
    } catch (const SysErrorException& e) {
        // The exact text is compared, number and file name included, since the exception carries
        // both in its message.
        EXPECT_STREQ(e.what(), "sys error 40: Failed to write file Log.txt");
    }
    // A failed open leaves the log closed, so later lines are dropped as before the first open.
    EXPECT_FALSE(gf_logIsOpen());
    EXPECT_FALSE(fs::exists(folder / "missing"));
}

TEST_F(LogFile, LinesFromManyThreadsStayWhole)
{
    gf_openLog();
    constexpr int threads = 8;
    constexpr int perThread = 500;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) {
        // t is captured by value, because the loop changes it while the threads are already
        // running.
        writers.emplace_back([t] {
            // Each thread writes 40 times its own letter, a to h, so a line mixed from two threads
            // shows a second letter or a wrong length.
            const std::string line(40, static_cast<char>('a' + t));
            for (int i = 0; i < perThread; ++i) {
                // Every third line is a warning, so lines written through at once mix with
                // buffered ones.
                if (i % 3 == 0)
                    gf_logWarning(line);
                else
                    gf_log(line);
            }
        });
    }
    for (std::thread& writer : writers)
        writer.join();
    gf_closeLog();

    const std::vector<std::string> lines = readLines("Log.txt");
    // The header and 8 * 500 lines make 4001: none may be lost or split.
    ASSERT_EQ(lines.size(), 1u + threads * perThread);
    for (std::size_t i = 1; i < lines.size(); ++i) {
        std::string body = lines[i];
        if (body.rfind("===> ", 0) == 0)
            body.erase(0, 5);
        // Fatal, because the next check reads body[0] and needs a line that isn't empty.
        ASSERT_EQ(body.size(), 40u) << lines[i];
        EXPECT_EQ(body.find_first_not_of(body[0]), std::string::npos) << lines[i];
    }
}

TEST_F(LogFile, WritingWhileTheLogClosesNeitherCrashesNorTearsALine)
{
    gf_openLog();
    std::atomic<int> written{0};
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            gf_log("0123456789");
            // Counted after gf_log has returned, so a count of 100 means that 100 lines have been
            // handed over.
            written.fetch_add(1);
        }
    });
    // Waits until the writer is well under way, so the log is closed with most of the 20000 lines
    // normally still to come.
    while (written.load() < 100)
        std::this_thread::yield();
    gf_closeLog();
    writer.join();

    const std::vector<std::string> lines = readLines("Log.txt");
    // The header and the 100 lines counted before closing are certain. How many more got in
    // depends on timing, and the rest are dropped.
    ASSERT_GE(lines.size(), 101u);
    for (std::size_t i = 1; i < lines.size(); ++i)
        ASSERT_EQ(lines[i], "0123456789");
}
