#pragma once
// Shared set-up of the simulator-link tests: the link's globals back at their
// start values, the hooks recording what the link asks of the rest of the
// program, and a clock that only moves when the tests say so.
#include "simlink/objects.h"
#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"
#include "simlink/managermessage.h"

#include "foundation/status.h"
#include "foundation/runstate.h"
#include "foundation/catalogue.h"
#include "foundation/log.h"

#include <simstandin/engine.h>

#include <gtest/gtest.h>

#include "support/testing.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>


namespace twk::test {

using Clock = std::chrono::steady_clock;

// Sends Log.txt's lines to a file of a fresh temporary folder for the life of
// the object, so a test can read what was logged.
class LogCapture {
public:
    LogCapture()
    {
        static int counter = 0;
        folder_ = std::filesystem::temp_directory_path() /
                  ("twk-simlink-" + std::to_string(::getpid()) + "-" + std::to_string(++counter));
        std::filesystem::create_directories(folder_);
        std::lock_guard lock(logMutex);
        if (logFile.is_open())
            logFile.close();
        logFile.clear();
        logFile.open(folder_ / "Log.txt", std::ios::out | std::ios::trunc);
    }
    ~LogCapture()
    {
        {
            std::lock_guard lock(logMutex);
            logFile.close();
        }
        std::error_code ignored;
        std::filesystem::remove_all(folder_, ignored);
    }
    std::string text()
    {
        {
            std::lock_guard lock(logMutex);
            logFile.flush();
        }
        std::ifstream in(folder_ / "Log.txt");
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }
    bool contains(const std::string& part) { return text().find(part) != std::string::npos; }

private:
    std::filesystem::path folder_;
};

// The traffic manager's inbox as the link's tests see it: every message the
// link posts, in arrival order.
inline std::mutex postedMutex;
inline std::vector<ManagerMessage> postedMessages;
inline void lf_captureManagerMessage(const ManagerMessage& message)
{
    std::lock_guard lock(postedMutex);
    postedMessages.push_back(message);
}

class SimLinkTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        exitInProgress = false;
        userClosed = false;
        gf_resetSimLinkHooks();
        // Our client, linked in, reaches the stand-in simulators of the tests
        // (on Windows the program's own load would look for SimConnect.dll).
        simLinkHooks.loadSimConnect = simconnect::loadLinked;
        gf_resetSimLink();
        gf_forgetSimConnectLibrary(); // each case loads the library at its first attempt
        simConnectDisabled = false;
        simUnixTime = 0;
        mainWindow.simConnected = false;
        mainWindow.simRunningShown = false;
        mainWindow.userSpanKnown = true;
        mainWindow.simStatusText = "";
        mainWindow.userTitleText = "";
        mainWindow.userStandText = "";
        {
            std::lock_guard lock(postedMutex);
            postedMessages.clear();
        }
        gf_setManagerMessageSink(&lf_captureManagerMessage);
        MSFS_2020.value = true;
        simLinkHooks.requestExit = [this](ExitReason reason, int delay) { exits.emplace_back(reason, delay); };
        simLinkHooks.showMessage = [this](const std::string& text, bool log) { messages.emplace_back(text, log); };
        simLinkHooks.showError = [this](const std::string& text) { errors.push_back(text); };
        simLinkHooks.repaintStatus = [this] { ++repaints; };
        simLinkHooks.now = [this] { return now; };
        simLinkHooks.sleepUntil = [this](Clock::time_point t) {
            sleeps.push_back(t - now);
            now = t;
        };
    }

    void TearDown() override
    {
        gf_resetSimLink();
        gf_forgetSimConnectLibrary();
        gf_resetSimLinkHooks();
        simConnectDisabled = false;
        exitInProgress = false;
        gf_setManagerMessageSink(nullptr);
        std::lock_guard lock(postedMutex);
        postedMessages.clear();
    }

    std::vector<ManagerMessage> takeInbox()
    {
        std::lock_guard lock(postedMutex);
        std::vector<ManagerMessage> all;
        all.swap(postedMessages);
        return all;
    }

    bool messageShown(const std::string& text) const
    {
        for (const auto& [shown, logged] : messages)
            if (shown == text)
                return true;
        return false;
    }

    std::vector<std::pair<ExitReason, int>> exits;
    std::vector<std::pair<std::string, bool>> messages;
    std::vector<std::string> errors;
    std::vector<Clock::duration> sleeps;
    int repaints = 0;
    Clock::time_point now{std::chrono::hours(1)};
};

// A create request for the stand-in's one installed title, unless told.
inline CreateRequest createRequest(std::string callsign, std::uint32_t id,
                                   std::string_view title = "Test Livery A320")
{
    CreateRequest r;
    r.position = {52.31, 4.76, 0.0, 0.0, 0.0, 90.0, 1, 0};
    r.callsign = std::move(callsign);
    r.liveryTitle = title;
    r.id = id;
    return r;
}

// TWK_SIM_PORT for the life of the object.
class SimPortEnv {
public:
    explicit SimPortEnv(int port)
    {
        if (const char* old = std::getenv("TWK_SIM_PORT"))
            old_ = old;
        twk::testing::setEnvironment("TWK_SIM_PORT", std::to_string(port));
    }
    ~SimPortEnv()
    {
        if (old_)
            twk::testing::setEnvironment("TWK_SIM_PORT", *old_);
        else
            twk::testing::setEnvironment("TWK_SIM_PORT", std::nullopt);
    }

private:
    std::optional<std::string> old_;
};

// A SimClient run against the in-process stand-in simulator, stepped by hand.
class EngineTest : public SimLinkTest {
protected:
    static simstandin::Config defaultConfig()
    {
        simstandin::Config config;
        config.installedTitles.push_back({"Test Livery A320", "A320", "AIRBUS", 8.0, 0.0});
        simstandin::Keyframe parked;
        parked.lat = 52.3086;
        parked.lon = 4.7639;
        parked.altFt = 0.0;
        parked.onGround = true;
        config.timeline.push_back(parked);
        return config;
    }

    void start(simstandin::Config config = defaultConfig())
    {
        engine = std::make_unique<simstandin::Engine>(std::move(config));
        registration = std::make_unique<simstandin::InProcessRegistration>(*engine);
    }

    void TearDown() override
    {
        gf_resetSimLink(); // closes the connection while the engine still lives
        registration.reset();
        engine.reset();
        SimLinkTest::TearDown();
    }

    // Connects: opens and handles the open message.
    void connect()
    {
        ASSERT_EQ(session.step(stop.get_token()), SimClientSession::Step::dispatched);
        ASSERT_TRUE(session.connected());
    }

    // Lets the simulator run ms milliseconds, then one dispatch.
    SimClientSession::Step pump(std::uint32_t ms = 1)
    {
        engine->step(ms);
        return session.step(stop.get_token());
    }

    // The traffic manager's by-type request.
    void requestByType(DWORD radiusMetres = 20000)
    {
        std::lock_guard lock(simCommandMutex);
        ASSERT_EQ(SimConnect_RequestDataOnSimObjectType(simConnectHandle, REQ_AC_WITHIN_RANGE, DEF_BY_TYPE,
                                                        radiusMetres, SIMCONNECT_SIMOBJECT_TYPE_AIRCRAFT),
                  S_OK);
    }

    std::unique_ptr<simstandin::Engine> engine;
    std::unique_ptr<simstandin::InProcessRegistration> registration;
    SimClientSession session;
    std::stop_source stop;
};

} // namespace twk::test
