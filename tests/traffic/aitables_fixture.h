#pragma once
// Shared set-up of the tests of the AI aircraft tables: the manager's tables
// and queues, the simulator link's command queues and the inbox empty, the
// settings these operations read at known values, Log.txt captured, a
// flight-plan folder of the test's own and a clock that stands still. No
// simulator is connected unless a test opens the in-process stand-in.
#include "traffic/inbox.h"
#include "traffic/liveries_refused.h"
#include "traffic/manager.h"

#include "foundation/catalogue.h"
#include "foundation/folders.h"
#include "foundation/messageline.h"
#include "foundation/status.h"
#include "foundation/timeutil.h"
#include "simlink/queues.h"
#include "simlink/simclient.h"
#include "simlink/simconnect_calls.h"
#include "simlink/userdata.h"
#include "support/logcapture.h"
#include "support/testing.h"

#include <simstandin/engine.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace twk::testing {

// 2024-06-24 10:00:00 UTC, a Monday.
inline constexpr std::int64_t fixedNow = 1719223200;

class AITablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = makeTempFolder("twk-aitables");
        ASSERT_FALSE(root.empty());
        savedFlightPlanFolder = flightPlanFolder;
        flightPlanFolder = root / "orig_dest";
        std::filesystem::create_directories(flightPlanFolder);
        log.open(root / "Log.txt");
        gf_setClockSource([] { return fixedNow; });
        rtProfessional = false;
        clearTables();
        userObjectId = 1;
        simConnectDisabled = false;
        requestErrorCount = 0;
        simLinkHooks.requestExit = [this](ExitReason, int) { ++exitRequests; };
        LOG.value = true;
        NAV_LIGHTS_WHILE_PARKED.value = false;
        RANDOM.value = false;
        MSFS_2020.value = false;
        CALLSIGN_2_OBJECTID.value = std::string();
        callsignLookupObjectId = 0;
        mainWindow.callsignLookupText.clear();
        gf_resetMessageLine();
    }

    void TearDown() override
    {
        closeSimulator();
        clearTables();
        userObjectId = 2;
        requestErrorCount = 0;
        simConnectDisabled = false;
        gf_resetSimLinkHooks();
        gf_setClockSource({});
        CALLSIGN_2_OBJECTID.value = std::string();
        LOG.value = LOG.defaultValue;
        NAV_LIGHTS_WHILE_PARKED.value = NAV_LIGHTS_WHILE_PARKED.defaultValue;
        RANDOM.value = RANDOM.defaultValue;
        MSFS_2020.value = MSFS_2020.defaultValue;
        gf_resetMessageLine();
        log.close();
        flightPlanFolder = savedFlightPlanFolder;
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

public:
    // The table helpers are static so that tables of cases can use them.
    static void clearTables()
    {
        liveAircraft.clear();
        staticAircraft.clear();
        // The tests hold references to entries while they add more.
        liveAircraft.reserve(64);
        staticAircraft.reserve(64);
        activationList.clear();
        liveCreateQueue.clear();
        staticCreateQueue.clear();
        removalQueue.clear();
        arrivalCheckList.clear();
        plannedStatics.clear();
        standList.clear();
        uncreatableTitles.clear();
        uncreatableLiveries.clear();
        {
            std::lock_guard lock(inboxMutex);
            managerInbox.clear();
            postCreateList.clear();
        }
        std::lock_guard lock(simCommandMutex);
        eventCommands.clear();
        createCommands.clear();
        removeCommands.clear();
    }

    // A live aircraft as the tables hold it once activated; its one report is
    // airborne or on the ground.
    static LiveAircraft& addLive(std::uint32_t hexid, const std::string& callsign, std::uint32_t objectId = 0,
                                 AircraftState state = AircraftState::inSim, bool airborne = true)
    {
        LiveAircraft aircraft;
        aircraft.hexid = hexid;
        aircraft.callsign = callsign;
        aircraft.callsignPre = callsign;
        aircraft.type = "A320";
        aircraft.operatorCode = callsign.substr(0, 3);
        aircraft.registration = "PH-" + callsign.substr(callsign.size() > 3 ? 3 : 0);
        aircraft.objectId = objectId;
        aircraft.state = state;
        aircraft.derotateTicks = 350;
        PositionRecord front;
        front.airborne = airborne ? 1 : 0;
        front.altitude = airborne ? 5000.0 : 0.0;
        aircraft.stream.push_back(front);
        aircraft.phase = airborne ? FlightPhase::airborne : FlightPhase::taxi;
        aircraft.altitude = front.altitude;
        liveAircraft.push_back(std::move(aircraft));
        return liveAircraft.back();
    }

    static AIAircraft& addStatic(std::uint32_t id, const std::string& callsign, std::uint32_t objectId = 0,
                                 AircraftState state = AircraftState::inSim, std::int32_t standNumber = 0)
    {
        AIAircraft aircraft;
        aircraft.hexid = id;
        aircraft.callsign = callsign;
        aircraft.objectId = objectId;
        aircraft.state = state;
        aircraft.standNumber = standNumber;
        staticAircraft.push_back(std::move(aircraft));
        return staticAircraft.back();
    }

    static CreateRequest request(std::uint32_t id, const std::string& callsign)
    {
        CreateRequest r;
        r.id = id;
        r.callsign = callsign;
        return r;
    }

    static Stand& addStand(const std::string& id, std::int32_t number, bool occupied = false)
    {
        Stand stand;
        stand.id = id;
        stand.number = number;
        stand.occupied = occupied;
        standList.push_back(std::move(stand));
        return standList.back();
    }

    static std::vector<ClientEventCommand> takeEvents()
    {
        std::lock_guard lock(simCommandMutex);
        std::vector<ClientEventCommand> events;
        events.swap(eventCommands);
        return events;
    }

    static void post(const ManagerMessage& message)
    {
        std::lock_guard lock(inboxMutex);
        managerInbox.push_back(message);
    }

    static std::vector<ManagerMessage> postCreateEntries()
    {
        std::lock_guard lock(inboxMutex);
        return postCreateList;
    }

    // Pumps the inbox count times, as that many ticks would.
    static void pump(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            gf_pumpManagerInbox();
    }

protected:
    std::string takeLog() { return log.take(); }

    // The in-process stand-in simulator with the program's definitions and
    // events registered, so that direct requests and events reach it.
    void openSimulator()
    {
        simstandin::Config config;
        config.installedTitles.push_back({"Test Livery A320", "A320", "AIRBUS", 8.0, 0.0});
        engine = std::make_unique<simstandin::Engine>(std::move(config));
        registration = std::make_unique<simstandin::InProcessRegistration>(*engine);
        // Our client, linked in, reaches the in-process simulator.
        simLinkHooks.loadSimConnect = simconnect::loadLinked;
        ASSERT_EQ(gf_loadSimConnectLibrary().outcome, simconnect::LoadResult::Outcome::loaded);
        HANDLE handle = nullptr;
        ASSERT_EQ(SimConnect_Open(&handle, simClientName, nullptr, 0, nullptr, 0), S_OK);
        std::lock_guard lock(simCommandMutex);
        simConnectHandle = handle;
        lf_registerSimDefinitions();
    }

    // Creates one AI object in the stand-in and returns its id.
    std::uint32_t createObject(const std::string& callsign)
    {
        SIMCONNECT_DATA_INITPOSITION position{52.31, 4.76, 5000.0, 0.0, 0.0, 90.0, 0, 250};
        {
            std::lock_guard lock(simCommandMutex);
            EXPECT_EQ(SimConnect_AICreateNonATCAircraft(simConnectHandle, "Test Livery A320", callsign.c_str(),
                                                        position, REQ_CREATE),
                      S_OK);
        }
        engine->step(10);
        const std::vector<DWORD> ids = engine->objectIds();
        EXPECT_FALSE(ids.empty());
        return ids.empty() ? 0 : ids.back();
    }

    // The names of the client events the stand-in's object received.
    std::vector<std::string> objectEvents(std::uint32_t objectId) const
    {
        std::vector<std::string> names;
        if (const auto object = engine->object(objectId))
            for (const auto& [name, data] : object->events)
                names.push_back(name);
        return names;
    }

    void closeSimulator()
    {
        {
            std::lock_guard lock(simCommandMutex);
            if (simConnectHandle != nullptr)
                SimConnect_Close(simConnectHandle);
            simConnectHandle = nullptr;
        }
        registration.reset();
        engine.reset();
    }

    std::filesystem::path root;
    std::filesystem::path savedFlightPlanFolder;
    LogCapture log;
    int exitRequests = 0;
    std::unique_ptr<simstandin::Engine> engine;
    std::unique_ptr<simstandin::InProcessRegistration> registration;
};

} // namespace twk::testing
