// Exit and restart on the headless main window, and the report of
// exceptions that end a run's thread.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <fstream>
#include <functional>
#include <mutex>
#include <new>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/mainloop.h"
#include "app/runcontrol.h"
#include "app/startup.h"
#include "app_fixture.h"
#include "foundation/exceptions.h"
#include "foundation/settings.h"
#include "run_fixture.h"
#include "simlink/flightplan.h"
#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "support/logcapture.h"
#include "traffic/manager.h"
#include "traffic/parser.h"
#include "traffic/readers.h"
#include "traffic/rtlink.h"

namespace twk {
namespace {

using namespace std::chrono_literals;
using testing::FakeRunClock;
using testing::waitFor;

// Fixture for the end of a run. A test creates the headless window, requests an exit, waits until
// finalExitActive falls and then checks the flags, parameters.xml and the private message left for
// the window: WM_END_PROGRAM for an exit, WM_START_RUN for a restart. The exit works on a thread
// of its own, and its waits go through the fake clock, so a countdown of 45 seconds costs no real
// time and clock.onSleep lets a test step in at a chosen moment. The exit flags are globals and
// are therefore reset before and after each test.
class RunControlTest : public testing::WindowTest {
protected:
    void SetUp() override
    {
        WindowTest::SetUp();
        lf_resetState();
        gf_initParameters(); // parameters.xml of defaults in the temporary folder
        gf_resetMessageLine();
    }

    void TearDown() override
    {
        // The exit and the threads of the run must be over before the hook, the flags and the
        // window's state are taken away, because they still use them.
        waitFor([] { return !finalExitActive.load() && runningThreads.load() == 0; });
        clock.onSleep = nullptr;
        lf_resetState();
        WindowTest::TearDown();
    }

    // An exit that ends the program leaves exitInProgress set, and a further request would then be
    // dropped. The test that runs several exits in a loop therefore calls this before each of
    // them.
    static void lf_resetState()
    {
        exitInProgress = false;
        userClosed = false;
        exitReason = ExitReason::NOT_YET_SET;
        laterExitReason = ExitReason::NOT_YET_SET;
    }

    // False means that the exit did not finish within the time of waitFor. When no exit was
    // started the wait succeeds at once, which the exception tests use for errors that leave the
    // run going.
    bool waitForFinalExit() { return waitFor([] { return !finalExitActive.load(); }); }

    // Reads the file anew on each call, so the tests see what was really saved and not just the
    // values in memory.
    std::string parametersText() const
    {
        std::ifstream in(parametersFile);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }

    // The main window's private message at the head of the queue, left there.
    UINT nextPrivateMessage()
    {
        MSG message{};
        // The filter limits the look to the private messages, so another waiting message does not
        // hide them. 0 can stand for none, as it lies outside that range.
        if (!PeekMessageW(&message, nullptr, WM_APP, WM_APP + 2, PM_NOREMOVE))
            return 0;
        return message.message;
    }

    // Each sleep advances this clock and calls onSleep on the sleeping thread. A hook that blocks
    // therefore holds the exit at that point.
    FakeRunClock clock;
};

TEST_F(RunControlTest, UserClosedEmptiesBlockCallsignAndEndsWithThePositionSaved)
{
    const HWND hwnd = createMainWindow();
    ASSERT_NE(hwnd, nullptr);
    // Saved with a callsign first, and checked in the file, so that its absence after the exit
    // proves that it was emptied and stored.
    BLOCK_CALLSIGN.value = std::string("KLM1234");
    BLOCK_CALLSIGN.save();
    ASSERT_NE(parametersText().find("value=\"KLM1234\""), std::string::npos);
    // The defaults file already holds a position: only a moved window shows
    // that the end of the program stored it.
    ASSERT_TRUE(MoveWindow(hwnd, 123, 45, 880, 516, FALSE));

    win32test::closeBox(hwnd);
    ASSERT_TRUE(waitForFinalExit());
    EXPECT_TRUE(userClosed.load());
    EXPECT_EQ(exitReason.load(), ExitReason::USER_CLOSED_SIM);
    EXPECT_TRUE(exitInProgress.load()) << "an ending program takes no further request";
    EXPECT_EQ(parametersText().find("KLM1234"), std::string::npos);
    EXPECT_EQ(BLOCK_CALLSIGN.value.get(), "");
    // Reasons, readers and aircraft took their 1.5 s on the injected clock.
    EXPECT_GE(clock.elapsed(), 1500ms);

    // The exit only posts the message. The program ends when this thread pumps it, so the saved
    // position is checked after the pump.
    EXPECT_EQ(nextPrivateMessage(), WM_END_PROGRAM);
    const win32test::PumpResult result = win32test::pump();
    EXPECT_TRUE(result.quit);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(parametersText().find("name=\"MAIN_WINDOW_X\" value=\"123\""), std::string::npos) << parametersText();
    EXPECT_NE(parametersText().find("name=\"MAIN_WINDOW_Y\" value=\"45\""), std::string::npos);
}

TEST_F(RunControlTest, ExitRemovesTheFlightPlanFolderWithItsPlans)
{
    const HWND hwnd = createMainWindow();
    ASSERT_NE(hwnd, nullptr);
    ASSERT_TRUE(gf_createFlightPlanFolder());
    // With a plan inside, the folder is not empty, so the exit has to remove the contents as well.
    ASSERT_TRUE(gf_writeFlightPlan(flightPlanFolder / "120.pln", AircraftCategory::Large, "EHAM", "EGLL"));
    win32test::closeBox(hwnd);
    ASSERT_TRUE(waitForFinalExit());
    EXPECT_FALSE(std::filesystem::exists(appDataFolder / "orig_dest"));
    win32test::pump();
}

TEST_F(RunControlTest, SecondRequestDuringAnExitChangesOnlyTheMessageLine)
{
    const HWND hwnd = createMainWindow();
    std::mutex mutex;
    std::condition_variable released;
    bool holding = false;
    bool release = false;
    // Holds the exit thread at its first sleep until the test lets it go, so that the further
    // requests arrive for certain while the exit is under way. The one condition variable serves
    // both directions: holding tells the test that the exit has stopped here, release tells the
    // exit to go on.
    clock.onSleep = [&] {
        std::unique_lock lock(mutex);
        holding = true;
        released.notify_all();
        released.wait(lock, [&] { return release; });
    };
    gf_requestExit(ExitReason::SIM_WAS_CLOSED, 0);
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(released.wait_for(lock, 10s, [&] { return holding; }));
    }
    win32test::closeBox(hwnd);
    gf_requestExit(ExitReason::RESTART, 45);
    // The click reaches the message line, and the restart request after it leaves that text as it
    // is.
    EXPECT_EQ(gf_messageLineState().messageText, "Close window button clicked, closing Tarnwick ...");
    EXPECT_EQ(exitReason.load(), ExitReason::SIM_WAS_CLOSED);
    EXPECT_EQ(laterExitReason.load(), ExitReason::NOT_YET_SET) << "an exit takes no later exit";
    {
        std::lock_guard lock(mutex);
        release = true;
        clock.onSleep = nullptr;
    }
    released.notify_all();
    ASSERT_TRUE(waitForFinalExit());
    EXPECT_FALSE(userClosed.load()) << "the dropped close request did not turn into USER_CLOSED_SIM";
    // One exit posts one message, and neither of the two dropped requests added another.
    EXPECT_EQ(win32test::postedCount(), 1);
    EXPECT_EQ(nextPrivateMessage(), WM_END_PROGRAM);
}

TEST_F(RunControlTest, RestartCountsDownAndStartsANewRun)
{
    const HWND hwnd = createMainWindow();
    SCAN_LIVERIES.setChecked(true);
    SCAN_LIVERIES.save();
    SCAN_AIRPORTS.setChecked(true);
    SCAN_AIRPORTS.save();
    // The restart must clear this text. If it stayed, the wait for an error text further down
    // would end at once and the comparison would meet the old error.
    gf_showError("an error of the old run");
    std::vector<std::string> shown;
    std::mutex shownMutex;
    clock.onSleep = [&] {
        std::lock_guard lock(shownMutex);
        const std::string text = gf_messageLineState().messageText;
        // The hook runs at every sleep and a text stays up over several of them, so only a change
        // is recorded.
        if (shown.empty() || shown.back() != text)
            shown.push_back(text);
    };
    gf_requestExit(ExitReason::RESTART, 3);
    ASSERT_TRUE(waitForFinalExit());
    {
        std::lock_guard lock(shownMutex);
        ASSERT_GE(shown.size(), 3u);
        // Earlier texts of the restart come first in the list, so the countdown is taken from its
        // end. The size check above keeps this range valid.
        const std::vector<std::string> countdown(shown.end() - 3, shown.end());
        EXPECT_EQ(countdown, (std::vector<std::string>{"Restarting after 3 seconds", "Restarting after 2 seconds",
                                                       "Restarting after 1 second"}));
    }
    EXPECT_FALSE(exitInProgress.load());
    EXPECT_EQ(exitReason.load(), ExitReason::NOT_YET_SET);
    EXPECT_FALSE(SCAN_LIVERIES.value);
    EXPECT_FALSE(SCAN_AIRPORTS.value);
    EXPECT_NE(parametersText().find("name=\"SCAN_LIVERIES\" value=\"false\""), std::string::npos);
    EXPECT_NE(parametersText().find("name=\"SCAN_AIRPORTS\" value=\"false\""), std::string::npos);
    // The ended run must have given up its window handle before the next run starts.
    EXPECT_EQ(wndProcHwnd.load(), nullptr);
    EXPECT_EQ(nextPrivateMessage(), WM_START_RUN);

    // The new run starts: from a folder without docs it stops at its first check.
    std::filesystem::remove_all(root / "program" / "docs");
    // The hook is removed before the pump starts the new run, since it was meant only for the
    // countdown of the old one.
    clock.onSleep = nullptr;
    win32test::pump();
    // Waiting for the threads as well makes sure that nothing of the new run is still at work when
    // the test ends.
    ASSERT_TRUE(waitFor([] { return !gf_messageLineState().errorText.empty() && runningThreads.load() == 0; }));
    EXPECT_EQ(gf_messageLineState().errorText, "41: Tarnwick must be run from the Tarnwick folder!");
    (void)hwnd;
}

// FinalExit stops the readers of the ended run; the readers of the next one
// receive again.
TEST_F(RunControlTest, ReadersOfTheRunAfterARestartReceive)
{
    createMainWindow();
    const bool savedLocal = rtLocal.load();
    rtLocal = true; // the readers listen on the loopback address only
    gf_requestExit(ExitReason::RESTART, 0);
    ASSERT_TRUE(waitForFinalExit());
    ASSERT_EQ(nextPrivateMessage(), WM_START_RUN);

    // One row for each reader: the function its thread runs, the receiver that tells the port and
    // stops it, the datagram to send and the test for its arrival.
    struct Reader {
        const char* name;
        UdpReceiver& receiver;
        void (*body)(int port);
        std::string datagram;
        std::function<bool()> received;
    };
    // The counter may already stand above zero, so arrival is judged by an increase over this
    // value.
    const std::uint32_t trafficBefore = trafficReceiver.datagramCount.load();
    const Reader readers[] = {
        {"weather", qnhReceiver, &WeatherReader, R"({"QNH": 1000})", [] { return currentQnh.load() == 1000; }},
        {"traffic", trafficReceiver, &TrafficReader, "GROUND VEH",
         [trafficBefore] { return trafficReceiver.datagramCount.load() > trafficBefore; }},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        std::thread thread(reader.body, 0); // an ephemeral port
        int port = 0;
        // The system chooses the port, and boundPort returns 0 until the socket is bound, so the
        // datagrams can be addressed only after this wait.
        const bool bound = waitFor([&] { return (port = reader.receiver.boundPort()) != 0; }, 60s);
        const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);
        bool received = false;
        if (bound && sender >= 0) {
            sockaddr_in to{};
            to.sin_family = AF_INET;
            to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            to.sin_port = htons(static_cast<std::uint16_t>(port));
            // Sent again until it arrives: a datagram is not sure to.
            received = waitFor(
                [&] {
                    ::sendto(sender, reader.datagram.data(), reader.datagram.size(), 0,
                             reinterpret_cast<const sockaddr*>(&to), sizeof(to));
                    return reader.received();
                },
                60s);
        }
        if (sender >= 0)
            ::close(sender);
        // The reader is stopped and joined before the results are checked, and the checks do not
        // leave the test. Destroying a thread that is still joinable would end the whole test
        // program.
        reader.receiver.stop();
        thread.join();
        EXPECT_TRUE(bound) << "the reader did not get to its socket";
        EXPECT_TRUE(received) << "the reader did not receive";
    }
    // The loopback setting, the stopped readers and the pressure set by the weather datagram are
    // globals, so they are put back for the tests that follow.
    rtLocal = savedLocal;
    gf_resetReaders();
    currentQnh = 1013;
}

TEST_F(RunControlTest, RestartAfterAStoppedAirportScanKeepsItsRequest)
{
    createMainWindow();
    SCAN_LIVERIES.setChecked(true);
    SCAN_LIVERIES.save();
    SCAN_AIRPORTS.setChecked(true);
    SCAN_AIRPORTS.save();
    airportScanStopped = true; // the restart stopped the scan part way
    gf_requestExit(ExitReason::RESTART, 0);
    ASSERT_TRUE(waitForFinalExit());
    // The request for the liveries is cleared as after any plain restart. The one for the airports
    // stays, in memory and in the file, so that the next run does the interrupted scan again.
    EXPECT_FALSE(SCAN_LIVERIES.value);
    EXPECT_TRUE(SCAN_AIRPORTS.value);
    EXPECT_NE(parametersText().find("name=\"SCAN_AIRPORTS\" value=\"true\""), std::string::npos);
    EXPECT_FALSE(airportScanStopped.load()) << "once: the next run's scan tells anew";
    EXPECT_EQ(nextPrivateMessage(), WM_START_RUN);
}

TEST_F(RunControlTest, RestartIppKeepsTheScanRequestsAndShowsNoPrepareMessage)
{
    createMainWindow();
    SCAN_LIVERIES.setChecked(true);
    SCAN_LIVERIES.save();
    SCAN_AIRPORTS.setChecked(true);
    SCAN_AIRPORTS.save();
    bool prepareShown = false;
    // Looks at the message line at each sleep of the exit, because the text would be gone by the
    // time the exit has finished.
    clock.onSleep = [&] {
        if (gf_messageLineState().messageText == "Prepare for a restart ...")
            prepareShown = true;
    };
    gf_requestExit(ExitReason::RESTART_IPP, 7);
    ASSERT_TRUE(waitForFinalExit());
    EXPECT_FALSE(prepareShown);
    EXPECT_TRUE(SCAN_LIVERIES.value);
    EXPECT_TRUE(SCAN_AIRPORTS.value);
    EXPECT_NE(parametersText().find("name=\"SCAN_LIVERIES\" value=\"true\""), std::string::npos);
    EXPECT_NE(parametersText().find("name=\"SCAN_AIRPORTS\" value=\"true\""), std::string::npos);
    // The 1.5 s of the ordinary end of a run plus the requested 7 s: this kind of restart still
    // waits for its delay.
    EXPECT_GE(clock.elapsed(), 1500ms + 7s);
    EXPECT_EQ(nextPrivateMessage(), WM_START_RUN);
}

TEST_F(RunControlTest, EveryEndForgetsTheRememberedLiveriesAndOnlyAnExitReportsTheNoMatches)
{
    struct Case {
        ExitReason reason;
        bool reported;
    };
    createMainWindow();
    for (const Case& c : {Case{ExitReason::RESTART, false}, Case{ExitReason::RESTART_IPP, false},
                          Case{ExitReason::SIM_WAS_CLOSED, true}}) {
        SCOPED_TRACE(std::string(gf_exitReasonText(c.reason)));
        // The third case can run only because the flags are fresh, and each case must find no
        // reason left over from the one before.
        lf_resetState();
        testing::LogCapture log;
        log.open(root / "Log.txt");
        // Titles given in this run are views into its livery database, which
        // the next run builds anew.
        liveryByHexid[4735001] = "KLM Embraer 190";
        // One title without a match, so that an exit has something to report and a restart
        // something to keep quiet about.
        noMatchSet = {"KLM E190"};
        gf_requestExit(c.reason, 0);
        ASSERT_TRUE(waitForFinalExit());
        const std::string text = log.take();
        log.close();
        EXPECT_TRUE(liveryByHexid.empty());
        // The comparison works both ways: the line has to be in the log for the exit and must be
        // missing for the two restarts.
        EXPECT_EQ(text.find("No match found for: ") != std::string::npos, c.reported) << text;
        noMatchSet.clear();
    }
}

TEST_F(RunControlTest, SystemErrorHoldsTheExitFiveSeconds)
{
    createMainWindow();
    gf_requestExit(ExitReason::SYSTEM_ERROR, 0);
    ASSERT_TRUE(waitForFinalExit());
    // The 1.5 s that any end of a run takes plus 5 s for a system error make 6.5 s.
    EXPECT_GE(clock.elapsed(), 6500ms);
    EXPECT_EQ(nextPrivateMessage(), WM_END_PROGRAM);
}

TEST_F(RunControlTest, TheEndOfARunWalksTheAircraftTablesOnlyBetweenMainLoopSteps)
{
    createMainWindow();
    // Takes the command lock itself, so it must not be called while this thread already holds
    // simCommandMutex.
    const auto removalSent = [] {
        std::lock_guard lock(simCommandMutex);
        return std::find(removeCommands.begin(), removeCommands.end(), 77u) != removeCommands.end();
    };
    {
        std::lock_guard lock(simCommandMutex);
        removeCommands.clear();
    }
    // One aircraft waits for its removal. Its number appearing in removeCommands shows the moment
    // at which the exit walks the tables.
    removalQueue = {77};
    simRunning = true;
    std::atomic<bool> inTick{false};
    // Starts as true so that the test fails if the tick never gets as far as setting it.
    bool removedDuringTick = true;
    // A tick that is still running when the exit starts.
    mainLoopWork.trafficTick = [&] {
        inTick = true;
        waitFor([&] { return managerTablesWaiting.load() > 0 || removalSent(); });
        removedDuringTick = removalSent();
    };
    std::thread loop([] { lf_mainLoopTick(); });
    // The exit is requested only once the tick is known to be running; otherwise it might reach
    // the tables first and the test would show nothing.
    ASSERT_TRUE(waitFor([&] { return inTick.load(); }));
    gf_requestExit(ExitReason::SIM_WAS_CLOSED, 0);
    // After the join the tick has written removedDuringTick, so this thread may read it.
    loop.join();
    ASSERT_TRUE(waitForFinalExit());
    simRunning = false;
    gf_resetMainLoopWork();
    EXPECT_FALSE(removedDuringTick) << "FinalExit walked the tables while the tick ran";
    EXPECT_TRUE(removalSent()) << "and did so once the step had ended";
    EXPECT_TRUE(removalQueue.empty());
    // Taken after the last call of removalSent, which locks the same mutex.
    std::lock_guard lock(simCommandMutex);
    removeCommands.clear();
}

TEST_F(RunControlTest, CloseDuringARestartCountdownChangesOnlyTheMessageLine)
{
    createMainWindow();
    BLOCK_CALLSIGN.value = std::string("DLH4");
    BLOCK_CALLSIGN.save();
    bool closed = false;
    clock.onSleep = [&] {
        // The countdown starts at 45, so this text appears five seconds into it. The flag keeps
        // the request from being repeated at the other sleeps of that second.
        if (!closed && gf_messageLineState().messageText == "Restarting after 40 seconds") {
            closed = true; // what the close box asks for
            gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
        }
    };
    gf_requestExit(ExitReason::RESTART, 45);
    ASSERT_TRUE(waitForFinalExit());
    EXPECT_TRUE(closed);
    EXPECT_GE(clock.elapsed(), 1500ms + 45s) << "the countdown ran to its end";
    EXPECT_FALSE(userClosed.load());
    EXPECT_NE(parametersText().find("DLH4"), std::string::npos) << "no exit-only work";
    // The run starts again although a close was asked for: once the countdown shows, a click no
    // longer turns a restart into an exit.
    EXPECT_EQ(nextPrivateMessage(), WM_START_RUN);
}

TEST_F(RunControlTest, TerminationSignalDuringARestartCountdownEndsTheProgramWithItsExitWork)
{
    const HWND hwnd = createMainWindow();
    ASSERT_NE(hwnd, nullptr);
    BLOCK_CALLSIGN.value = std::string("DLH4");
    BLOCK_CALLSIGN.save();
    ASSERT_TRUE(MoveWindow(hwnd, 123, 45, 880, 516, FALSE));
    std::atomic<bool> signalled{false};
    std::atomic<bool> kept{false};
    clock.onSleep = [&] {
        if (!signalled.load() && gf_messageLineState().messageText == "Restarting after 40 seconds") {
            signalled = true;
            // What a stop from the terminal, or the end of the session, posts.
            PostMessageW(hwnd, WM_CLOSE, 0, WIN32EXT_CLOSE_BY_SIGNAL);
            // The countdown goes on only once the window has taken it.
            kept = waitFor([] { return laterExitReason.load() != ExitReason::NOT_YET_SET; });
        }
    };
    gf_requestExit(ExitReason::RESTART, 45);
    // This thread is the window's: it handles the signal's close message and
    // then the end of the program (a new run would never quit).
    bool quit = false;
    // waitForFinalExit would not do here: the hook above holds the exit until this thread has
    // handled the close message, so the window must be pumped while waiting. The result is
    // remembered over the rounds because a later pump need not report the quit again.
    EXPECT_TRUE(waitFor([&] {
        quit = quit || win32test::pump().quit;
        return quit && !finalExitActive.load();
    }));
    ASSERT_TRUE(quit) << "the program did not end";
    EXPECT_TRUE(signalled.load());
    EXPECT_TRUE(kept.load());
    EXPECT_LT(clock.elapsed(), 1500ms + 45s) << "the countdown stopped at the signal";
    EXPECT_TRUE(userClosed.load());
    EXPECT_EQ(exitReason.load(), ExitReason::USER_CLOSED_SIM);
    EXPECT_EQ(parametersText().find("DLH4"), std::string::npos) << "BLOCK_CALLSIGN emptied";
    EXPECT_EQ(gf_messageLineState().messageText.find("Close window button clicked"), std::string::npos)
        << "no click is claimed";
    EXPECT_NE(parametersText().find("name=\"MAIN_WINDOW_X\" value=\"123\""), std::string::npos) << parametersText();
    EXPECT_NE(parametersText().find("name=\"MAIN_WINDOW_Y\" value=\"45\""), std::string::npos);
}

TEST_F(RunControlTest, TerminationWhileARestartRemovesTheAircraftEndsTheProgramWithoutACountdown)
{
    createMainWindow();
    BLOCK_CALLSIGN.value = std::string("DLH4");
    BLOCK_CALLSIGN.save();
    bool requested = false;
    bool countdownShown = false;
    clock.onSleep = [&] {
        if (gf_messageLineState().messageText.rfind("Restarting after", 0) == 0)
            countdownShown = true;
        // The first sleep comes before any countdown text, so the restart has to notice the
        // termination before it begins to count.
        if (!requested) {
            requested = true; // during the first wait of the restart
            gf_requestTermination();
        }
    };
    gf_requestExit(ExitReason::RESTART, 45);
    ASSERT_TRUE(waitForFinalExit());
    EXPECT_TRUE(requested);
    EXPECT_FALSE(countdownShown);
    EXPECT_TRUE(userClosed.load());
    EXPECT_EQ(parametersText().find("DLH4"), std::string::npos);
    // The message is waited for, as the end of finalExitActive alone is not taken as proof that it
    // has been posted.
    ASSERT_TRUE(waitFor([this] { return nextPrivateMessage() != 0; }));
    EXPECT_EQ(nextPrivateMessage(), WM_END_PROGRAM);
}

TEST_F(RunControlTest, TerminationWithoutAnExitEndsAsTheCloseBoxDoes)
{
    createMainWindow();
    gf_requestTermination();
    ASSERT_TRUE(waitForFinalExit());
    // A termination with no exit under way gives the same reason and the same flag as a click on
    // the close box.
    EXPECT_EQ(exitReason.load(), ExitReason::USER_CLOSED_SIM);
    EXPECT_TRUE(userClosed.load());
    ASSERT_TRUE(waitFor([this] { return nextPrivateMessage() != 0; }));
    EXPECT_EQ(nextPrivateMessage(), WM_END_PROGRAM);
}

TEST_F(RunControlTest, CloseWhileARestartWaitsForAStuckThreadEndsTheProgram)
{
    createMainWindow();
    BLOCK_CALLSIGN.value = std::string("DLH4");
    BLOCK_CALLSIGN.save();
    // Only the counter is raised, with no thread behind it, so the restart keeps waiting until
    // something else ends the wait.
    ++runningThreads; // a thread of the old run that never ends
    clock.onSleep = [&] {
        // By the 150th sleep the restart is waiting for the counted thread. A close request counts
        // at this stage, unlike during the countdown, where it changes only the message line.
        if (clock.sleeps.load() == 150)
            gf_requestExit(ExitReason::USER_CLOSED_SIM, 0);
    };
    gf_requestExit(ExitReason::RESTART, 45);
    ASSERT_TRUE(waitForFinalExit());
    // Taken back by hand, because TearDown waits for the counter to reach zero.
    --runningThreads;
    EXPECT_TRUE(userClosed.load());
    EXPECT_EQ(exitReason.load(), ExitReason::USER_CLOSED_SIM);
    EXPECT_EQ(parametersText().find("DLH4"), std::string::npos);
    EXPECT_EQ(nextPrivateMessage(), WM_END_PROGRAM);
}

TEST_F(RunControlTest, RestartWaitsForEveryThreadOfTheOldRun)
{
    createMainWindow();
    ++runningThreads; // a start-up thread of the old run, still waiting
    std::atomic<long> sleepsWhenReleased{0};
    clock.onSleep = [&] {
        // The thread is released only at the 200th sleep, which lies beyond the first wait of 6.1
        // s. The value recorded stays 0 if the restart went ahead without waiting that long.
        if (clock.sleeps.load() == 200) {
            sleepsWhenReleased = clock.sleeps.load();
            --runningThreads;
        }
    };
    gf_requestExit(ExitReason::RESTART, 0);
    ASSERT_TRUE(waitForFinalExit());
    EXPECT_GE(sleepsWhenReleased.load(), 200) << "the reset did not start after the 6.1-s wait";
    EXPECT_FALSE(exitInProgress.load());
    EXPECT_EQ(nextPrivateMessage(), WM_START_RUN);
}

TEST_F(RunControlTest, ExceptionInsideFinalExitStillEndsTheProgram)
{
    createMainWindow();
    // FinalExit has no handling for a reason of 9 and throws. The error must still be shown and
    // the end message posted, or the program would hang with its window open.
    gf_requestExit(static_cast<ExitReason>(9), 0);
    ASSERT_TRUE(waitForFinalExit());
    EXPECT_EQ(gf_messageLineState().errorText, "FinalExit: exit reason 9");
    EXPECT_EQ(nextPrivateMessage(), WM_END_PROGRAM);
    EXPECT_TRUE(win32test::pump().quit);
}

// --- exception reporting -------------------------------------------------------

struct ReportCase {
    // Becomes part of the test's name, so it must be unique in the list and made of letters,
    // digits or underscores.
    const char* name;
    std::function<void()> raise;
    // The name of the function in which the error surfaced. It appears in the text of errors that
    // end the run, and not in that of the ones that leave it going.
    const char* place;
    std::string errorText;
    bool endsRun;
};

// Takes the window fixture along because an unexpected error starts a real exit, which needs the
// reset flags and the fake clock.
class ReportExceptionTest : public RunControlTest, public ::testing::WithParamInterface<ReportCase> {};

TEST_P(ReportExceptionTest, ShowsTheTextAndEndsTheRunOnlyForUnexpectedErrors)
{
    const ReportCase& c = GetParam();
    try {
        c.raise();
    } catch (...) {
        // Called inside the handler because it receives only the place: the exception itself can
        // be found only while it is being handled.
        gf_reportException(c.place);
    }
    EXPECT_EQ(gf_messageLineState().errorText, c.errorText);
    // For the cases that do not end the run no exit is active, so this returns at once and the
    // reason must still be the one set by SetUp.
    ASSERT_TRUE(waitForFinalExit());
    EXPECT_EQ(exitReason.load(), c.endsRun ? ExitReason::SYSTEM_ERROR : ExitReason::NOT_YET_SET);
}

// The cases cover each form of the text. A user error shows its number and text, a system error
// adds the place and the words "sys error", and other standard exceptions give the place and their
// what(). A thrown value that is no exception gets a fixed text and leaves the run going.
INSTANTIATE_TEST_SUITE_P(
    Kinds, ReportExceptionTest,
    ::testing::Values(
        ReportCase{"userError", [] { throw UserErrorException(48, "Set lfolder"); }, "lf_startUpTRWK", "48: Set lfolder",
                   false},
        ReportCase{"formatError", [] { throw fmt::format_error("bad format"); }, "mainLoop",
                   "std::format error: bad format", false},
        ReportCase{"sysError", [] { throw SysErrorException(40, "Log.txt"); }, "mainLoop",
                   "mainLoop: sys error 40: Log.txt", true},
        ReportCase{"badAlloc", [] { throw std::bad_alloc(); }, "mainLoop", "mainLoop: std::bad_alloc", true},
        ReportCase{"outOfRange", [] { throw std::out_of_range("index"); }, "FinalExit", "FinalExit: index", true},
        ReportCase{"filesystem",
                   [] {
                       // The expected text follows the what() of libstdc++ with the system's
                       // wording for an input/output error, so it depends on the platform's
                       // library.
                       throw std::filesystem::filesystem_error("exists", std::make_error_code(std::errc::io_error));
                   },
                   "lf_startUpTRWK", "lf_startUpTRWK: filesystem error: exists: Input/output error", true},
        ReportCase{"logicError", [] { throw std::logic_error("logic"); }, "mainLoop", "mainLoop: logic", true},
        ReportCase{"notStandard", [] { throw 42; }, "mainLoop", "Unknown exception", false}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace twk
