// The process entry and the window procedure: a single running copy, the
// private messages, the close box, and the program run as a process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "app/runcontrol.h"
#include "app/versioncheck.h"
#include "app_fixture.h"
#include "foundation/log.h"
#include "refdata/download.h"
#include "run_fixture.h"

namespace twk::testing {
namespace {

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class WindowProcedure : public WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        previous = fs::current_path();
        fs::current_path(root / "program");
        gf_openLog();
        hwnd = createMainWindow();
        ASSERT_NE(hwnd, nullptr);
        exitInProgress = false;
        userClosed = false;
        exitReason = ExitReason::NOT_YET_SET;
    }
    void TearDown() override
    {
        exitInProgress = false;
        userClosed = false;
        exitReason = ExitReason::NOT_YET_SET;
        gf_closeLog();
        fs::current_path(previous);
        WindowTest::TearDown();
    }
    fs::path previous;
    HWND hwnd = nullptr;
};

TEST_F(WindowProcedure, CloseBoxAsksForTheExitAndKeepsTheWindow)
{
    EXPECT_EQ(win32test::closeBox(hwnd), 0);
    EXPECT_TRUE(IsWindow(hwnd));
    EXPECT_EQ(gf_messageLineState().messageText, "Close window button clicked, closing Tarnwick ...");
    EXPECT_TRUE(exitInProgress.load());
    EXPECT_EQ(exitReason.load(), ExitReason::USER_CLOSED_SIM);
    gf_flushLog();
    EXPECT_EQ(readText(root / "program" / "Log.txt").find("Close window button"), std::string::npos)
        << "the close message is not logged";
}

TEST_F(WindowProcedure, CloseBoxDuringAnExitOnlyShowsTheMessage)
{
    exitInProgress = true;
    exitReason = ExitReason::RESTART;
    win32test::closeBox(hwnd);
    EXPECT_EQ(exitReason.load(), ExitReason::RESTART);
    EXPECT_EQ(gf_messageLineState().messageText, "Close window button clicked, closing Tarnwick ...");
}

TEST_F(WindowProcedure, EveryCallRecordsItsWindow)
{
    wndProcHwnd = nullptr;
    SendMessageW(hwnd, WM_NULL, 0, 0);
    EXPECT_EQ(wndProcHwnd.load(), hwnd);
}

TEST_F(WindowProcedure, CommandsOfNoControlAreAnsweredAtOnce)
{
    EXPECT_TRUE(lf_onCommand(hwnd, MAKEWPARAM(1, BN_CLICKED)));
    EXPECT_TRUE(lf_onCommand(hwnd, MAKEWPARAM(40000, EN_CHANGE)));
    // The notifications of an edit box match no command either.
    for (const ParameterControl* box : {static_cast<ParameterControl*>(&MAX_LIVE), static_cast<ParameterControl*>(&BLOCK_CALLSIGN)})
        EXPECT_TRUE(lf_onCommand(hwnd, MAKEWPARAM(box->controlId, EN_CHANGE))) << box->controlId;
}

TEST_F(WindowProcedure, EndOfProgramStoresThePositionClosesTheLogAndQuits)
{
    MoveWindow(hwnd, 321, 123, mainWindowWidth, mainWindowHeight, TRUE);
    win32test::pump();
    ASSERT_TRUE(PostMessageW(hwnd, WM_END_PROGRAM, 0, 0));
    const win32test::PumpResult result = win32test::pump();
    EXPECT_TRUE(result.quit);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_FALSE(gf_logIsOpen());
    EXPECT_EQ(MAIN_WINDOW_X.value, 321);
    EXPECT_EQ(MAIN_WINDOW_Y.value, 123);
    const std::string parameters = readText(parametersFile);
    EXPECT_NE(parameters.find("\"MAIN_WINDOW_X\" value=\"321\""), std::string::npos) << parameters;
    EXPECT_NE(parameters.find("\"MAIN_WINDOW_Y\" value=\"123\""), std::string::npos) << parameters;
    // The last line is the UTC time of the end, in asctime form.
    const std::string log = readText(root / "program" / "Log.txt");
    ASSERT_GE(log.size(), 25u);
    const std::string last = log.substr(log.rfind('\n', log.size() - 2) + 1);
    EXPECT_EQ(last.size(), 25u) << last;
}

// A "Check version" that still waits on a server when the program ends is
// told to give up and joined, and its last word reaches Log.txt before it
// closes.
TEST_F(WindowProcedure, EndOfProgramEndsAVersionCheckBeforeTheLogCloses)
{
    gf_setVersionsFetch([]() -> std::string {
        // A fetch stalled until the downloads are abandoned.
        if (!waitFor([] { return gf_downloadsAbandoned(); }, std::chrono::milliseconds(20000)))
            return "never told to give up";
        throw std::runtime_error("download abandoned");
    });
    ASSERT_TRUE(gf_startVersionCheck());
    SendMessageW(hwnd, WM_END_PROGRAM, 0, 0);
    EXPECT_FALSE(gf_versionCheckRunning()) << "joined";
    EXPECT_FALSE(gf_logIsOpen());
    const std::string log = readText(root / "program" / "Log.txt");
    const auto failed = log.find("Check version failed: download abandoned");
    ASSERT_NE(failed, std::string::npos) << log;
    EXPECT_GT(log.rfind('\n', log.size() - 2), failed) << "the time of the end comes after it";
    gf_joinVersionCheck();
    gf_setVersionsFetch({});
}

// FinalExit waits for the threads of the run only so long; a start-up thread
// still in its scan then. The program ends after it, and its last lines
// reach the log.
TEST_F(WindowProcedure, EndOfProgramWaitsForTheRunsThreadsBeforeTheLogCloses)
{
    FakeRunClock clock;
    std::mutex mutex;
    std::condition_variable opened;
    bool open = false;
    const auto openGate = [&] {
        {
            const std::lock_guard lock(mutex);
            open = true;
        }
        opened.notify_all();
    };
    ++runningThreads; // counted in as the start-up thread counts itself
    startUpThread = std::jthread([&] {
        {
            std::unique_lock lock(mutex);
            opened.wait(lock, [&] { return open; });
        }
        gf_logLine("the scan's last line");
        --runningThreads;
    });
    // The end of the program waits in sleeps of the run clock: the thread
    // goes on once it waits.
    clock.onSleep = openGate;
    SendMessageW(hwnd, WM_END_PROGRAM, 0, 0);
    clock.onSleep = nullptr;
    const bool joinedByTheEnd = !startUpThread.joinable();
    openGate();
    if (startUpThread.joinable())
        startUpThread.join();
    EXPECT_TRUE(joinedByTheEnd) << "the start-up thread was left running";
    EXPECT_FALSE(gf_logIsOpen());
    const std::string log = readText(root / "program" / "Log.txt");
    EXPECT_NE(log.find("the scan's last line"), std::string::npos) << "written before the log closed: " << log;
    EXPECT_TRUE(win32test::pump().quit);
}

TEST_F(WindowProcedure, EndOfProgramOffTheScreenKeepsThePreviousPosition)
{
    MAIN_WINDOW_X.value = 555;
    MAIN_WINDOW_Y.value = 66;
    MoveWindow(hwnd, -32000, -32000, mainWindowWidth, mainWindowHeight, TRUE);
    SendMessageW(hwnd, WM_END_PROGRAM, 0, 0);
    EXPECT_EQ(MAIN_WINDOW_X.value, 555);
    EXPECT_EQ(MAIN_WINDOW_Y.value, 66);
}

TEST_F(WindowProcedure, StartOfARunKeepsItsThreadForTheNextRunOrTheEnd)
{
    // The run this starts ends at its first check (no docs folder): its
    // error shows once the thread has counted itself in, and the count drops
    // as it ends.
    const int before = runningThreads.load();
    const fs::path docs = docsFolder;
    docsFolder = root / "no docs here";
    gf_clearError();
    SendMessageW(hwnd, WM_START_RUN, 0, 0);
    EXPECT_TRUE(startUpThread.joinable()) << "the start-up thread is held, so that the end can wait for it";
    EXPECT_TRUE(waitUntil(
        [&] { return !gf_messageLineState().errorText.empty() && runningThreads.load() == before; },
        std::chrono::seconds(30)));
    // The next run's start takes the place of the ended one.
    gf_clearError();
    SendMessageW(hwnd, WM_START_RUN, 0, 0);
    EXPECT_TRUE(waitUntil(
        [&] { return !gf_messageLineState().errorText.empty() && runningThreads.load() == before; },
        std::chrono::seconds(30)));
    startUpThread.join();
    docsFolder = docs;
    gf_clearError();
}

TEST_F(WindowTest, NoWindowCreatedMakesInitInstanceFail)
{
    // The class was never registered, so no window can be made of it.
    mainWindow.mainHwnd = reinterpret_cast<HWND>(&root);
    EXPECT_FALSE(initInstance(nullptr, lf_programTitle(nullptr)));
    EXPECT_EQ(mainWindow.mainHwnd.load(), nullptr);
}

// --- the entry as a second copy --------------------------------------------------------

TEST_F(WindowTest, SecondInstanceInTheSameProcessEndsAtOnce)
{
    fs::create_directories(root / "locks");
    const fs::path previous = fs::current_path();
    fs::current_path(root / "program");
    SetLastError(ERROR_SUCCESS);
    const HANDLE held = CreateMutexW(nullptr, FALSE, singleInstanceMutexName);
    EXPECT_NE(held, nullptr);
    EXPECT_EQ(wWinMain(nullptr, nullptr, nullptr, SW_SHOW), -1);
    EXPECT_FALSE(fs::exists(root / "program" / "Log.txt"));
    fs::current_path(previous);
    if (held != nullptr)
        CloseHandle(held);
}

TEST_F(WindowTest, LockThatCannotBeTakenEndsTheStartWithAMessage)
{
    // The lock's folder cannot be made: a file stands where it would go.
    std::ofstream(root / "not-a-folder") << "x";
    win32test::setMutexFolder((root / "not-a-folder" / "locks").string());
    const fs::path previous = fs::current_path();
    fs::current_path(root / "program");
    ::testing::internal::CaptureStderr();
    const int result = wWinMain(nullptr, nullptr, nullptr, SW_SHOW);
    const std::string error = ::testing::internal::GetCapturedStderr();
    fs::current_path(previous);
    EXPECT_EQ(result, -1);
    EXPECT_NE(error.find("Tarnwick: the single-instance lock cannot be taken"), std::string::npos) << error;
    EXPECT_FALSE(fs::exists(root / "program" / "Log.txt")) << "the program did not start";
}

// --- the program as a process ---------------------------------------------------------

class ProgramProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTempFolder("twk-proc");
        ASSERT_FALSE(root.empty());
        program = root / "program";
        fs::create_directories(program);
        fs::copy(fs::path(TWK_PROGRAM_DIR) / "docs", program / "docs", fs::copy_options::recursive);
        fs::create_directories(root / "runtime");
        fs::permissions(root / "runtime", fs::perms::owner_all, fs::perm_options::replace);
        const fs::path staged = fs::path(TWK_PROGRAM_DIR) / "tarnwick";
        if (!fs::exists(staged))
            GTEST_SKIP() << "the program is not built: " << staged;
        // A program installation of this test's own: the single-instance
        // lock belongs to the user and the installation, so tests running
        // side by side do not meet each other's lock.
        binary = program / "tarnwick";
        fs::copy_file(staged, binary);
    }
    void TearDown() override
    {
        for (pid_t pid : running) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }

    // Starts the program in a program folder with its own application-data
    // folders (root/<home>/config and root/<home>/data) and the runtime
    // folder root/<runtime> (by default one that all copies share). Standard
    // error goes to root/stderr-<n>.txt.
    pid_t start(const fs::path& programFolder, const std::string& home, const std::string& runtime = "runtime")
    {
        const std::string errPath = (root / ("stderr-" + std::to_string(started++) + ".txt")).string();
        fs::create_directories(root / home / "config");
        fs::create_directories(root / home / "data");
        fs::create_directories(root / runtime);
        fs::permissions(root / runtime, fs::perms::owner_all, fs::perm_options::replace);
        const std::vector<std::string> env = {
            "TWK_HEADLESS=1",
            "HOME=" + (root / home).string(),
            "XDG_CONFIG_HOME=" + (root / home / "config").string(),
            "XDG_DATA_HOME=" + (root / home / "data").string(),
            "XDG_RUNTIME_DIR=" + (root / runtime).string(),
            "PATH=/usr/bin:/bin",
        };
        std::vector<char*> envp;
        for (const std::string& entry : env)
            envp.push_back(const_cast<char*>(entry.c_str()));
        envp.push_back(nullptr);
        const std::string path = binary.string();
        char* argv[] = {const_cast<char*>(path.c_str()), nullptr};
        const std::string cwd = programFolder.string();
        const pid_t pid = fork();
        if (pid == 0) {
            if (chdir(cwd.c_str()) != 0)
                _exit(120);
            const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (err >= 0)
                dup2(err, 2);
            execve(argv[0], argv, envp.data());
            _exit(121);
        }
        return pid;
    }
    pid_t start() { return start(program, "home"); }

    // Waits (bounded) for the process to end; its exit status, or -1.
    int waitForExit(pid_t pid, std::chrono::seconds limit)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(pid, &status, WNOHANG) == pid)
                return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

    // Every file and folder below a folder, with the files' contents.
    static std::map<std::string, std::string> snapshot(const fs::path& folder)
    {
        std::map<std::string, std::string> files;
        for (const auto& entry : fs::recursive_directory_iterator(folder))
            if (entry.is_regular_file())
                files[entry.path().string()] = readText(entry.path());
            else if (entry.is_directory())
                files[entry.path().string() + "/"] = "";
        return files;
    }

    // Waits (bounded) until the copy is up: once its window exists it creates
    // its application-data folder and posts the start of its run.
    void waitUntilUp(pid_t pid, const std::string& home)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!fs::exists(root / home / "config" / "Tarnwick")) {
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << readText(root / "stderr-0.txt");
            int status = 0;
            ASSERT_NE(waitpid(pid, &status, WNOHANG), pid) << "the first copy ended early";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }

    // A fresh program folder of its own, holding docs/.
    fs::path makeProgramFolder(const std::string& name)
    {
        const fs::path folder = root / name;
        fs::create_directories(folder);
        fs::copy(program / "docs", folder / "docs", fs::copy_options::recursive);
        return folder;
    }

    fs::path root;
    fs::path program;
    fs::path binary;
    std::vector<pid_t> running;
    int started = 0;
};

TEST_F(ProgramProcess, SecondCopyEndsWithStatus255AndChangesNoFile)
{
    const pid_t first = start();
    running.push_back(first);
    // The first copy is up once its window exists: it then creates its
    // application-data folder and posts the start of its run.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!fs::exists(root / "home" / "config" / "Tarnwick")) {
        ASSERT_LT(std::chrono::steady_clock::now(), deadline) << readText(root / "stderr-0.txt");
        int status = 0;
        ASSERT_NE(waitpid(first, &status, WNOHANG), first) << "the first copy ended early";
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    ASSERT_TRUE(fs::exists(program / "Log.txt"));

    // A second copy in the same folder: the first copy's log is neither
    // rotated nor rewritten. (The first copy's own run may still write, so
    // only what a second copy would touch is compared.)
    struct stat logBefore {};
    ASSERT_EQ(stat((program / "Log.txt").c_str(), &logBefore), 0);
    const std::string logTextBefore = readText(program / "Log.txt");
    const pid_t second = start();
    EXPECT_EQ(waitForExit(second, std::chrono::seconds(20)), 255);
    struct stat logAfter {};
    ASSERT_EQ(stat((program / "Log.txt").c_str(), &logAfter), 0);
    EXPECT_EQ(logAfter.st_ino, logBefore.st_ino);
    EXPECT_EQ(readText(program / "Log.txt").compare(0, logTextBefore.size(), logTextBefore), 0);
    EXPECT_FALSE(fs::exists(program / "Log0.txt"));
    EXPECT_EQ(readText(root / "stderr-1.txt"), "");

    // A second copy in a folder of its own, with application-data folders of
    // its own: nothing at all is written there.
    const fs::path other = makeProgramFolder("other");
    fs::create_directories(root / "otherhome" / "config");
    fs::create_directories(root / "otherhome" / "data");
    const std::map<std::string, std::string> otherBefore = snapshot(other);
    const std::map<std::string, std::string> homeBefore = snapshot(root / "otherhome");
    const pid_t third = start(other, "otherhome");
    EXPECT_EQ(waitForExit(third, std::chrono::seconds(20)), 255);
    EXPECT_EQ(snapshot(other), otherBefore);
    EXPECT_EQ(snapshot(root / "otherhome"), homeBefore);
    EXPECT_EQ(readText(root / "stderr-2.txt"), "");
}

TEST_F(ProgramProcess, SecondCopyWithOtherSessionFoldersStillEndsWithStatus255)
{
    const pid_t first = start(program, "home", "runtime");
    running.push_back(first);
    waitUntilUp(first, "home");
    if (HasFatalFailure())
        return;
    ASSERT_TRUE(fs::exists(program / "Log.txt"));
    struct stat logBefore {};
    ASSERT_EQ(stat((program / "Log.txt").c_str(), &logBefore), 0);
    const std::string logTextBefore = readText(program / "Log.txt");

    // The same program in the same folder, for the same user, with a home,
    // application-data and runtime folders of its own.
    const pid_t second = start(program, "otherhome", "otherruntime");
    const int status = waitForExit(second, std::chrono::seconds(20));
    if (status == -1)
        running.push_back(second); // it runs beside the first: ended at the test's end
    EXPECT_EQ(status, 255);
    struct stat logAfter {};
    ASSERT_EQ(stat((program / "Log.txt").c_str(), &logAfter), 0);
    EXPECT_EQ(logAfter.st_ino, logBefore.st_ino);
    EXPECT_EQ(readText(program / "Log.txt").compare(0, logTextBefore.size(), logTextBefore), 0)
        << "the first copy's log was truncated";
    EXPECT_FALSE(fs::exists(program / "Log0.txt"));
    EXPECT_FALSE(fs::exists(root / "otherhome" / "config" / "Tarnwick"));
    EXPECT_EQ(readText(root / "stderr-1.txt"), "");
}

TEST_F(ProgramProcess, ThreeRunsInARowKeepTheTwoPreviousLogs)
{
    const std::regex headerLine(
        R"([A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3]\d \d\d:\d\d:\d\d \d{4} \(utc\) Tarnwick version \d+\.\d+\.\d+ for MSFS 2020)");
    fs::copy(fs::path(TWK_PROGRAM_DIR) / "input", program / "input", fs::copy_options::recursive);
    std::vector<std::string> logs;
    for (int run = 0; run < 3; ++run) {
        SCOPED_TRACE("run " + std::to_string(run + 1));
        // Each run gets application-data folders of its own, so that its
        // settings file shows when the run's start-up has begun; the logs
        // all lie in the one program folder.
        const std::string home = "home" + std::to_string(run);
        const pid_t pid = start(program, home);
        running.push_back(pid);
        const fs::path settings = root / home / "config" / "Tarnwick" / "parameters.xml";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!fs::exists(settings)) {
            int status = 0;
            ASSERT_NE(waitpid(pid, &status, WNOHANG), pid) << "the run ended early";
            ASSERT_LT(std::chrono::steady_clock::now(), deadline) << "the start-up never began";
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        // Ended from a terminal: the run ends through the program's own exit.
        ASSERT_EQ(kill(pid, SIGTERM), 0);
        EXPECT_EQ(waitForExit(pid, std::chrono::seconds(30)), 0);
        running.pop_back();

        logs.push_back(readText(program / "Log.txt"));
        const std::string& log = logs.back();
        const std::string first = log.substr(0, log.find('\n'));
        EXPECT_TRUE(std::regex_match(first, headerLine)) << first;
        EXPECT_NE(log.find("\nwindow backend: headless\n"), std::string::npos) << log;
        EXPECT_NE(log.find("\nExiting: USER CLOSED SIM\n"), std::string::npos) << log;
        EXPECT_EQ(readText(root / ("stderr-" + std::to_string(run) + ".txt")), "");
        if (run == 0) {
            EXPECT_FALSE(fs::exists(program / "Log0.txt"));
        }
        if (run == 1) {
            EXPECT_EQ(readText(program / "Log0.txt"), logs[0]);
            EXPECT_FALSE(fs::exists(program / "Log00.txt"));
        }
        if (HasFatalFailure())
            return;
    }
    EXPECT_EQ(readText(program / "Log00.txt"), logs[0]);
    EXPECT_EQ(readText(program / "Log0.txt"), logs[1]);
    EXPECT_NE(logs[0], logs[1]) << "each run writes a log of its own";
}

TEST_F(ProgramProcess, LogThatCannotBeOpenedEndsWithAMessage)
{
    fs::create_directories(program / "Log.txt"); // a folder where the log should be
    const pid_t pid = start();
    running.push_back(pid);
    const int status = waitForExit(pid, std::chrono::seconds(20));
    running.clear();
    EXPECT_NE(status, 0);
    EXPECT_NE(status, -1) << "the program did not end";
    EXPECT_NE(readText(root / "stderr-0.txt").find("Log.txt cannot be opened"), std::string::npos)
        << readText(root / "stderr-0.txt");
}

} // namespace
} // namespace twk::testing
