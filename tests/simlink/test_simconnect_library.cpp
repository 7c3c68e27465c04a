// The SimConnect library as the simulator link loads it: the line that says
// what is wrong when it cannot, the waiting that goes on meanwhile, and the
// connection once it is there.
#include "simlink_fixture.h"

#include "support/fakedll.h"
#include "support/testing.h"

#include <atomic>
#include <thread>

namespace twk::test {
namespace {

using Outcome = simconnect::LoadResult::Outcome;
using twk::testing::FakeDll;
using twk::testing::countOf;

// The fake's file table is keyed by this path, and the expected lines name its folder, so the
// folder part has to stay equal to the one in kNotFound and in the results' second field.
const std::u16string kBeside = u"C:\\Games\\Tarnwick\\SimConnect.dll";
// Problem lines are compared whole, so the shared ending stands here once. It must be defined
// before the constants below that append it: objects at namespace scope in one file are
// initialised in order of definition.
const std::string kRemedy = ": put the simulator SDK's SimConnect.dll beside tarnwick.exe";
const std::string kNotFound =
    "SimConnect.dll not found in C:\\Games\\Tarnwick nor through the DLL search" + kRemedy;
const std::string kLacksFlightPlan =
    "C:\\Games\\Tarnwick\\SimConnect.dll lacks SimConnect_AISetAircraftFlightPlan" + kRemedy;

struct ProblemCase {
    const char* name;
    simconnect::LoadResult result;
    std::string line;
};

TEST(SimConnectLoadProblem, SaysWhichFileWhereAndWhatToDo)
{
    // The fields after the outcome are the program folder, the file tried, the lacking function
    // and the system error; an empty folder drops the "in ... nor" part of the line. Folder names
    // go from UTF-16 to UTF-8: U+00EB becomes C3 AB, while a lone 0xD800 has no UTF-8 form and
    // becomes U+FFFD, written EF BF BD. A default result means loaded and gives an empty line.
    const std::vector<ProblemCase> cases = {
        {"missing", {Outcome::fileMissing, u"C:\\Games\\Tarnwick", u"", "", 0}, kNotFound},
        {"missing, program folder unknown", {Outcome::fileMissing, u"", u"", "", 0},
         "SimConnect.dll not found through the DLL search" + kRemedy},
        {"refused beside the program", {Outcome::fileUnusable, u"C:\\Games\\Tarnwick", kBeside, "", 193},
         "C:\\Games\\Tarnwick\\SimConnect.dll cannot be loaded (system error 193)" + kRemedy},
        {"refused through the search", {Outcome::fileUnusable, u"C:\\Games\\Tarnwick", u"SimConnect.dll", "", 126},
         "SimConnect.dll found through the DLL search cannot be loaded (system error 126)" + kRemedy},
        {"lacks a function", {Outcome::functionMissing, u"C:\\Games\\Tarnwick", kBeside,
                              "SimConnect_AISetAircraftFlightPlan", 0},
         kLacksFlightPlan},
        {"folder name beyond ASCII", {Outcome::fileMissing, u"C:\\Users\\Zo\u00eb\\\u822a\u7a7a", u"", "", 0},
         "SimConnect.dll not found in C:\\Users\\Zo\xc3\xab\\\xe8\x88\xaa\xe7\xa9\xba nor through the DLL search" +
             kRemedy},
        {"unpaired surrogate in a folder name", {Outcome::fileMissing, std::u16string(u"C:\\x") + char16_t(0xD800), u"",
                                                  "", 0},
         "SimConnect.dll not found in C:\\x\xef\xbf\xbd nor through the DLL search" + kRemedy},
        {"loaded", {}, ""},
    };
    for (const ProblemCase& c : cases) {
        // The checks do not stop the loop, so the trace is what tells which case a failure belongs
        // to.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(gf_simConnectLoadProblem(c.result), c.line);
    }
}

// A run on a machine whose DLL search is the fake's.
class LibraryTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        // Only the system underneath is faked: loadFrom still does the search, checks the
        // functions and fills the table. The hook captures the fixture, so it must not be called
        // once the fixture is gone.
        simLinkHooks.loadSimConnect = [this](simconnect::Functions& functions) {
            ++loads;
            return simconnect::loadFrom(dll.system(), functions);
        };
    }

    // The marker goes in front of the line so that only its appearance as a warning counts, not
    // the same words logged some other way.
    int linesLogged(const std::string& line) { return countOf(log.text(), std::string(warningMarker) + line); }

    LogCapture log;
    FakeDll dll;
    // Counts attempts, failed ones included. It is atomic because the hook also runs on the client
    // threads some tests start.
    std::atomic<int> loads{0};
};

// An empty files map means there is no DLL anywhere; missing names functions that a file which is
// present does not export.
struct MissingCase {
    const char* name;
    std::map<std::u16string, FakeDll::File> files;
    std::set<std::string> missing;
    std::string line;
};

// GoogleTest finds this overload by the parameter's type and prints the name in its reports;
// without it the struct would be shown as raw bytes.
void PrintTo(const MissingCase& c, std::ostream* os)
{
    *os << c.name;
}

class MissingLibraryTest : public LibraryTest, public ::testing::WithParamInterface<MissingCase> {};

TEST_P(MissingLibraryTest, ToldOnceWhileEveryAttemptLooksAgainEverySecond)
{
    start();
    // start() loads nothing: the first step below brings the count to 1, so the fake can still be
    // arranged here.
    dll.files = GetParam().files;
    dll.missing = GetParam().missing;
    for (int attempt = 1; attempt <= 5; ++attempt) {
        ASSERT_EQ(session.step(stop.get_token()), SimClientSession::Step::retryLater);
        EXPECT_EQ(session.wakeTime() - now, std::chrono::seconds(1));
        // The test owns the clock. Moving it to the wake time makes the next step due at once,
        // without real waiting.
        now = session.wakeTime();
        EXPECT_EQ(loads, attempt);
    }
    ASSERT_EQ(messages.size(), 2u);
    // The flag tells whether the message is logged too. The problem line carries false because it
    // reaches the log separately, as a warning.
    EXPECT_EQ(messages[0], std::make_pair(std::string("Waiting for MSFS 2020 ..."), true));
    EXPECT_EQ(messages[1], std::make_pair(GetParam().line, false)); // logged once, below
    EXPECT_EQ(linesLogged(GetParam().line), 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(exits.empty());
    EXPECT_FALSE(mainWindow.simConnected);
    EXPECT_EQ(engine->sessionCount(), 0u);

    // Other threads' requests meanwhile fail as they do without a simulator.
    {
        std::lock_guard lock(simCommandMutex);
        // Even with no library the table can be called through: the request comes back with E_FAIL
        // instead of needing a check at each caller.
        EXPECT_EQ(simConnect().RequestDataOnSimObjectType(simConnectHandle, REQ_AC_WITHIN_RANGE, DEF_BY_TYPE, 20000,
                                                          SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT),
                  E_FAIL);
    }

    stop.request_stop();
    // A stop is seen before another load is tried, so the count stays at 5, and finish() adds no
    // message of its own.
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::ended);
    session.finish();
    EXPECT_EQ(loads, 5);
    EXPECT_EQ(messages.size(), 2u);
    EXPECT_TRUE(errors.empty());
}

// The case names become part of the test names, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Library, MissingLibraryTest,
    ::testing::Values(MissingCase{"NoFile", {}, {}, kNotFound},
                      MissingCase{"LacksAFunction", {{kBeside, {}}}, {"SimConnect_AISetAircraftFlightPlan"},
                                  kLacksFlightPlan},
                      MissingCase{"Refused",
                                  {{kBeside, {FakeDll::Status::refused, 193}}},
                                  {},
                                  "C:\\Games\\Tarnwick\\SimConnect.dll cannot be loaded (system error 193)" + kRemedy}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LibraryTest, FilePutInPlaceLaterConnectsAtTheNextAttempt)
{
    start();
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::retryLater);
    now = session.wakeTime();
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::retryLater);
    now = session.wakeTime();

    dll.files = {{kBeside, {}}};
    // One step does it all once the file is there: it loads the library, opens the connection and
    // dispatches. This is the third load, after two failures.
    EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::dispatched);
    EXPECT_TRUE(session.connected());
    EXPECT_TRUE(mainWindow.simConnected);
    EXPECT_EQ(engine->sessionCount(), 1u);
    EXPECT_EQ(loads, 3);
    // The problem, then the wait for the simulator again, cleared by its open.
    std::vector<std::string> shown;
    for (const auto& [text, logged] : messages)
        shown.push_back(text);
    const std::string waiting = "Waiting for MSFS 2020 ...";
    EXPECT_EQ(shown, (std::vector<std::string>{waiting, kNotFound, waiting, ""}));
    EXPECT_EQ(linesLogged(kNotFound), 1);

    // The table stays: the next run of the thread loads nothing.
    gf_resetSimLink();
    SimClientSession next;
    EXPECT_EQ(next.step(stop.get_token()), SimClientSession::Step::dispatched);
    EXPECT_EQ(loads, 3);
    // The module stays open after the reset because the table's function pointers lead into it;
    // closing it would leave them dangling for the next session.
    EXPECT_EQ(dll.closed, 0);
}

// A problem is compared with the last one told, not with all told before. The seven attempts give
// not found twice, lacking twice, refused once, not found twice: four changes, so not found is
// logged two times and the others once.
TEST_F(LibraryTest, ProblemIsToldAgainOnlyWhenItChanges)
{
    start();
    const std::string refused = "C:\\Games\\Tarnwick\\SimConnect.dll cannot be loaded (system error 193)" + kRemedy;
    auto attempt = [&] {
        EXPECT_EQ(session.step(stop.get_token()), SimClientSession::Step::retryLater);
        now = session.wakeTime();
    };
    attempt();
    attempt();
    dll.files = {{kBeside, {}}};
    dll.missing = {"SimConnect_AISetAircraftFlightPlan"};
    attempt();
    attempt();
    dll.files = {{kBeside, {FakeDll::Status::refused, 193}}};
    attempt();
    dll.files = {};
    attempt();
    attempt();
    EXPECT_EQ(linesLogged(kNotFound), 2);
    EXPECT_EQ(linesLogged(kLacksFlightPlan), 1);
    EXPECT_EQ(linesLogged(refused), 1);
    EXPECT_EQ(messages.size(), 5u); // the waiting message and four problems
    EXPECT_EQ(dll.closed, 2);       // the incomplete module, at each of its attempts
}

TEST_F(LibraryTest, ThreadWithoutTheLibraryStaysUpAndEndsAtTheStop)
{
    start();
    int attempts = 0;
    // Jumps the clock instead of sleeping. Each failed attempt is followed by one sleep, so the
    // stop at the tenth sleep leaves exactly ten loads.
    simLinkHooks.sleepUntil = [&](Clock::time_point t) {
        // The length is taken before the clock moves; afterwards it would come out as zero.
        sleeps.push_back(t - now);
        now = t;
        if (++attempts == 10)
            stop.request_stop();
    };
    const int before = runningThreads;
    std::thread client([&] { SimClient(stop.get_token()); });
    client.join();
    // The client thread must take itself off the count on its way out, also when it never
    // connected.
    EXPECT_EQ(runningThreads, before);
    EXPECT_EQ(loads, 10);
    ASSERT_EQ(sleeps.size(), 10u);
    for (auto d : sleeps)
        EXPECT_EQ(d, std::chrono::seconds(1));
    EXPECT_EQ(linesLogged(kNotFound), 1);
    EXPECT_TRUE(errors.empty());
    EXPECT_TRUE(exits.empty());
}

TEST_F(LibraryTest, OtherThreadsCallThroughTheTableWhileItIsLoaded)
{
    start();
    // The file arrives after three attempts; the stop comes once connected.
    int attempts = 0;
    // Runs on the client thread. Three failed loads each lead to a sleep, the third sleep puts the
    // file in place, and the fourth load succeeds; a later sleep then finds the link connected and
    // asks for the stop.
    simLinkHooks.sleepUntil = [&](Clock::time_point t) {
        now = t;
        if (++attempts == 3)
            dll.files = {{kBeside, {}}};
        if (mainWindow.simConnected)
            stop.request_stop();
    };
    std::atomic<bool> finished{false};
    std::thread client([&] {
        SimClient(stop.get_token());
        finished = true;
    });
    while (!finished) {
        // Taken anew in each round, so the client thread gets its turn to fill the table between
        // calls. The result is not checked here, since it depends on whether the library has
        // arrived yet.
        std::lock_guard lock(simCommandMutex);
        simConnect().RequestDataOnSimObjectType(simConnectHandle, REQ_AC_WITHIN_RANGE, DEF_BY_TYPE, 20000,
                                                SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT);
    }
    client.join();
    EXPECT_EQ(loads, 4);
    EXPECT_EQ(engine->sessionCount(), 1u);
    EXPECT_TRUE(errors.empty());
    {
        std::lock_guard lock(simCommandMutex);
        // The thread has ended, yet the table and the handle still serve other threads, so the
        // same request now succeeds.
        EXPECT_EQ(simConnect().RequestDataOnSimObjectType(simConnectHandle, REQ_AC_WITHIN_RANGE, DEF_BY_TYPE, 20000,
                                                          SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT),
                  S_OK);
    }
}

} // namespace
} // namespace twk::test
