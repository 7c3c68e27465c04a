#pragma once
// A program folder of the test's own with airports\ in it, a small airports
// list, the stands of the parking files as a table the stand check answers
// from, and the park airport's state emptied before and after each test.
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "airports/parkairports.h"
#include "airports/services.h"
#include "foundation/folders.h"
#include "foundation/messageline.h"
#include "foundation/status.h"
#include "simlink/userdata.h"
#include "simlink/userstand.h"
#include "support/programfolders.h"
#include "support/testing.h"
#include "traffic/manager.h"
#include "traffic/parkstate.h"

namespace twk::testing {

// The airports the tests know, with their positions.
inline const std::vector<Airport> parkTestAirports = {
    {"EDDF", "FRA", 50.033333, 8.570556, 364.0f}, {"EDDM", "MUC", 48.353802, 11.7861, 1487.0f},
    {"EGLL", "LHR", 51.4706, -0.461941, 83.0f},   {"EHAM", "AMS", 52.308601, 4.76389, -11.0f},
    {"LIRF", "FCO", 41.8003, 12.2389, 13.0f},
};

// The stands that the airports' parking files hold.
inline const std::set<std::pair<std::string, std::string>> parkTestStands = {
    {"EDDF", "A1"}, {"EDDF", "A2"}, {"EDDF", "A12"}, {"EDDF", "B7"}, {"EHAM", "B3"},
    {"EHAM", "S1"}, {"EHAM", "S2"},
};

inline bool parkTestStandCheck(const std::string& code, const std::string& standId)
{
    return parkTestStands.count({code, standId}) > 0;
}

class ParkAirportsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folders.open("parkairports"));
        std::filesystem::create_directories(airportsFolder);
        savedAirports = airportList;
        airportList = parkTestAirports;
        savedCheck = parkStandCheck;
        parkStandCheck = &parkTestStandCheck;
        savedServices = gf_userStandServices();
        gf_setUserStandServices({&gf_nearestStandName, &gf_keepUserStand});
        clearParkState();
        placeUser({52.3, 4.76});
    }

    void TearDown() override
    {
        clearParkState();
        gf_setUserStandServices(savedServices);
        parkStandCheck = savedCheck;
        airportList = savedAirports;
        folders.close();
    }

    void clearParkState()
    {
        {
            const auto tables = gf_lockParkTables();
            parkAirportList.clear();
            standList.clear();
        }
        gf_setParkAirportCode({}, {});
        gf_setReservedStandId({});
        parkAirportPosition = {};
        parkAirportsSortPosition = {};
        staticAircraft.clear();
        removalQueue.clear();
        staticParkingActive = false;
        userOnGroundKnown = false;
        userOnGround = false;
        {
            std::lock_guard lock(userStandMutex);
            userStand.clear();
        }
        {
            std::lock_guard lock(userDataMutex);
            simUserAircraft = UserAircraftData{};
        }
        userAircraft = UserAircraftData{};
        mainWindow.parkAirportsListOk = true;
        gf_resetMessageLine();
    }

    // The user aircraft there, standing still, as both the simulator link's
    // last answer and the main loop's copy have it.
    static void placeUser(const LatLon& position)
    {
        userAircraft.latitude = position.lat;
        userAircraft.longitude = position.lon;
        std::lock_guard lock(userDataMutex);
        simUserAircraft.latitude = position.lat;
        simUserAircraft.longitude = position.lon;
        simUserAircraft.groundVelocity = 0.0;
    }

    static void writeList(const std::string& bytes)
    {
        std::ofstream out(parkAirportsListPath, std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    static std::string listFile() { return readTextFile(parkAirportsListPath); }

    // The list as "CODE:STAND" texts, in order.
    static std::vector<std::string> listed()
    {
        const auto tables = gf_lockParkTables();
        std::vector<std::string> entries;
        for (const ParkAirport& entry : parkAirportList)
            entries.push_back(entry.code + ":" + entry.stand);
        return entries;
    }

    static std::string message() { return gf_messageLineState().messageText; }

    std::string takeLog() { return folders.log().take(); }

    ProgramFolders folders;
    std::vector<Airport> savedAirports;
    StandCheck savedCheck = nullptr;
    UserStandServices savedServices;
};

} // namespace twk::testing
